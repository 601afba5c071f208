/*
 * Builds the linked type records of one class: a vtable record for the class itself and one for
 * each interface, and a hierarchy listing the base chain followed by the interfaces. The class
 * must already carry its descriptor and hierarchy records, which are filled in or pointed to here.
 * The blocks allocated along the way are owned by the class.
 */
#include "ossel/sema/TypeRecords.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ossel/ast/Definitions.h"

namespace {

// A zeroed block of the record's size, kept by the class; the record is
// written into it in place.
template <typename Record>
Record* OwnedRecord(ClassDef& cls, size_t count = 1) {
  auto block = std::make_unique<uint8_t[]>(sizeof(Record) * count);
  std::memset(block.get(), 0, sizeof(Record) * count);
  auto* record = reinterpret_cast<Record*>(block.get());
  // Moving the block into the list, or the list growing later, moves the owning pointer and not
  // the bytes, so the returned address stays valid.
  cls.typeInfoBlocks.push_back(std::move(block));
  return record;
}

BaseClassEntry* MakeEntry(ClassDef& cls, const ClassDef* named, uint32_t containedBases, int32_t memberOffset) {
  BaseClassEntry* entry = OwnedRecord<BaseClassEntry>(cls);
  // The descriptor is copied at this moment, so a base or interface that has no typeRecord yet
  // leaves a null here.
  entry->descriptor = named ? static_cast<ClassDescriptor*>(named->typeRecord) : nullptr;
  entry->containedBases = containedBases;
  entry->memberOffset = memberOffset;
  entry->virtualBaseOffset = -1;
  return entry;
}

VTableRecord* MakeVTableRecord(ClassDef& cls, uint32_t offset, uint32_t index) {
  VTableRecord* record = OwnedRecord<VTableRecord>(cls);
  record->offset = offset;
  record->descriptor = static_cast<ClassDescriptor*>(cls.typeRecord);
  record->hierarchy = static_cast<ClassHierarchy*>(cls.hierarchyRecord);
  record->index = index;
  record->owner = &cls;
  // BuildTypeInfo returns early once this list is non-empty, so a second call adds nothing.
  cls.EditExtras().vtableLocators.push_back(record);
  return record;
}

}  // namespace

void BuildTypeInfo(ClassDef& cls) {
  if (!cls.Extras().vtableLocators.empty() || cls.isStruct || !cls.typeRecord || !cls.hierarchyRecord) return;
  MakeVTableRecord(cls, 0, 0);

  // The chain from the class to its root; the walk stops at a class seen
  // before, so a broken base graph cannot loop.
  std::vector<const ClassDef*> chain;
  for (const ClassDef* c = &cls; c; c = c->baseClass) {
    bool seen = false;
    for (const ClassDef* earlier : chain) seen = seen || earlier == c;
    if (seen) break;
    chain.push_back(c);
  }
  // For a class with two bases and one interface, chain holds 3 and count is 4: entries 0 to 2 are
  // the chain, entry 3 the interface.
  const size_t count = chain.size() + cls.interfaces.size();
  auto* hierarchy = static_cast<ClassHierarchy*>(cls.hierarchyRecord);
  hierarchy->attributes = 1;
  hierarchy->entryCount = static_cast<uint32_t>(count);
  BaseClassEntry** entries = OwnedRecord<BaseClassEntry*>(cls, count);
  void** cell = OwnedRecord<void*>(cls);
  *cell = entries;
  hierarchy->entries = cell;

  size_t next = 0;
  for (const ClassDef* c : chain) entries[next++] = MakeEntry(cls, c, 1, 0);
  for (size_t j = 0; j < cls.interfaces.size(); ++j) {
    const std::vector<int32_t>& offsets = cls.Extras().interfaceOffsets;
    const int32_t offset = j < offsets.size() ? offsets[j] : 0;
    entries[next++] = MakeEntry(cls, cls.interfaces[j], 0, offset);
    MakeVTableRecord(cls, static_cast<uint32_t>(offset), static_cast<uint32_t>(j + 1));
  }
}
