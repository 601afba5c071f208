/*
 * Keeps one record per Ossel type that tells how its values are sized, released, assigned and
 * copied, and answers which routine releases a value. A lookup hashes a canonical form of the type
 * to a bucket, compares the entries there with Equals and makes a record on a miss. Records and
 * release lookups both draw on the process-wide TypeRoutines, which starts out holding the
 * placeholder addresses. A record copies the addresses it finds when it is made, so routines
 * installed later do not reach it.
 */
#include "ossel/ast/ValueTypes.h"

#include <array>
#include <memory>
#include <vector>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Type.h"

namespace {

// The placeholders: one distinct routine per entry (their bodies differ, so
// the linker cannot fold them into one address).
int PendingStringCleanUp(void*) { return 1; }
int PendingStringAssign(void*, const void*) { return 2; }
int PendingStringCopyConstruct(void*, const void*) { return 3; }
int PendingObjectDecRef(void*) { return 4; }
int PendingObjectWeakDecRef(void*) { return 5; }
int PendingClosureDecRef(void*) { return 6; }

// Lets routines of different signatures share one table and the void* fields of TypeRoutines.
template <typename F>
void* Address(F* routine) {
  return reinterpret_cast<void*>(routine);
}

struct PlaceholderEntry {
  void* address;
  std::string_view name;
};

const std::array<PlaceholderEntry, 6>& PlaceholderNames() {
  static const std::array<PlaceholderEntry, 6> names = {{
      {Address(&PendingStringCleanUp), "stringCleanUp"},
      {Address(&PendingStringAssign), "stringAssign"},
      {Address(&PendingStringCopyConstruct), "stringCopyConstruct"},
      {Address(&PendingObjectDecRef), "objectDecRef"},
      {Address(&PendingObjectWeakDecRef), "objectWeakDecRef"},
      {Address(&PendingClosureDecRef), "closureDecRef"},
  }};
  return names;
}

struct ValueTypeTable {
  struct Entry {
    bpType type;
    // Held by pointer so that the record's address, which callers keep, survives when the bucket's
    // vector grows and moves its entries.
    std::unique_ptr<ValueTypeRecord> record;
  };
  std::array<std::vector<Entry>, kValueTypeRecordBuckets> buckets;
  uint32_t count = 0;
};

// The kinds whose name tells types apart; for the rest a name must not influence the bucket.
bool NameCounts(ETypeKind kind) {
  return kind == ETypeKind::Object || kind == ETypeKind::Struct || kind == ETypeKind::Native;
}

// The type as equality sees it at the levels the hash reads: names only
// where they count, "null" as "object". Equal types then share a bucket.
bool IsCanonical(const bpType& type) {
  // An Object named "null" fails here, and so does an Int with any name at all.
  if (NameCounts(type.kind) ? type.name == "null" : !type.name.empty()) return false;
  for (const bpType& argument : type.arguments) {
    if (NameCounts(argument.kind) ? argument.name == "null" : !argument.name.empty()) return false;
  }
  return true;
}

void Canonicalize(bpType& type) {
  if (!NameCounts(type.kind)) {
    type.name.clear();
  } else if (type.name == "null") {
    type.name = "object";
  }
}

// A canonical type is hashed as it stands, which spares the copy. An Object named "null" is hashed
// as "object", so a lookup for either one searches the same bucket.
uint32_t BucketOf(const bpType& type) {
  if (IsCanonical(type)) return bpType::Hash(type, kValueTypeRecordBuckets);
  bpType key = type;
  Canonicalize(key);
  for (bpType& argument : key.arguments) Canonicalize(argument);
  return bpType::Hash(key, kValueTypeRecordBuckets);
}

std::unique_ptr<ValueTypeRecord> MakeRecord(const bpType& type) {
  auto record = std::make_unique<ValueTypeRecord>();
  const TypeRoutines& routines = TProcessWide<TypeRoutines>::Instance();
  switch (type.kind) {
    case ETypeKind::String:
      record->release = routines.stringCleanUp;
      record->assign = routines.stringAssign;
      record->copyConstruct = routines.stringCopyConstruct;
      record->size = 32;
      break;
    case ETypeKind::Struct:
    case ETypeKind::Range:
      if (type.classDef) {
        const ClassExtras& extras = type.classDef->Extras();
        record->release = extras.valueRelease;
        record->assign = extras.valueAssign;
        record->copyConstruct = extras.valueCopy;
        record->size = type.classDef->valueSize;
      }
      // Reached with no class or with a class whose valueSize is 0; the type then supplies the
      // size itself.
      if (record->size == 0) record->size = type.GetSize();
      break;
    case ETypeKind::Closure:
      record->release = routines.closureDecRef;
      record->byPointer = 1;
      record->size = 8;
      break;
    case ETypeKind::Bool:
    case ETypeKind::Int:
    case ETypeKind::Char:
    case ETypeKind::Float:
    case ETypeKind::Enum:
      record->size = 4;
      break;
    // Objects and arrays land here, so their records carry no release routine; GetReleaseFunction
    // names one for them.
    default:
      record->size = 8;
      break;
  }
  return record;
}

}  // namespace

TypeRoutines::TypeRoutines()
    : stringCleanUp(Address(&PendingStringCleanUp)), stringAssign(Address(&PendingStringAssign)),
      stringCopyConstruct(Address(&PendingStringCopyConstruct)), objectDecRef(Address(&PendingObjectDecRef)),
      objectWeakDecRef(Address(&PendingObjectWeakDecRef)), closureDecRef(Address(&PendingClosureDecRef)) {}

// Matches by address alone: an installed routine that is not a placeholder gets an empty name.
std::string_view RoutineName(const void* routine) {
  if (!routine) return {};
  for (const PlaceholderEntry& entry : PlaceholderNames()) {
    if (entry.address == routine) return entry.name;
  }
  return {};
}

const ValueTypeRecord* ValueTypeRecordFor(const bpType& type) {
  ValueTypeTable& table = TProcessWide<ValueTypeTable>::Instance();
  std::vector<ValueTypeTable::Entry>& bucket = table.buckets[BucketOf(type)];
  for (const ValueTypeTable::Entry& entry : bucket) {
    if (entry.type.Equals(type)) return entry.record.get();
  }
  // The entry holds its own copy of the type, so the caller's need not outlive the call.
  ValueTypeTable::Entry& entry = bucket.emplace_back(ValueTypeTable::Entry{type, MakeRecord(type)});
  ++table.count;
  return entry.record.get();
}

// Reads the table through Get and counts a null one as zero records.
uint32_t ValueTypeRecordCount() {
  const ValueTypeTable* table = TProcessWide<ValueTypeTable>::Get();
  return table ? table->count : 0;
}

const ValueTypeRecord* bpType::GetBoxInfo() const { return ValueTypeRecordFor(*this); }

// A reference yields null for objects, arrays and closures unless evenIfRef is set. The weak flag
// matters only for objects and arrays, and strings and structs ignore both flags.
void* bpType::GetReleaseFunction(bool evenIfRef, bool weak) const {
  const TypeRoutines& routines = TProcessWide<TypeRoutines>::Instance();
  switch (kind) {
    case ETypeKind::String:
      return routines.stringCleanUp;
    case ETypeKind::Object:
    case ETypeKind::Array:
      if (isRef && !evenIfRef) return nullptr;
      return weak ? routines.objectWeakDecRef : routines.objectDecRef;
    case ETypeKind::Struct:
      return classDef ? classDef->Extras().valueRelease : nullptr;
    case ETypeKind::Closure:
      if (isRef && !evenIfRef) return nullptr;
      return routines.closureDecRef;
    default:
      return nullptr;
  }
}
