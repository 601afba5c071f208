/*
 * Reads and writes record trees as RapidJSON objects through one set of calls. Both classes keep a
 * stack of records, and the top one is where a key is looked up or added; BeginItem pushes a
 * record, EndItem pops it, and a second stack holds the open lists. The reader turns missing or
 * mistyped fields into defaults, while the writer attaches a list to its record only when the list
 * ends.
 */
#include "foundation/JsonSync.h"

#include <cfloat>
#include <cstdint>

#include "foundation/Geometry.h"

namespace {

using JsonValue = rapidjson::Value;

// Clamps first, because converting a double outside the float range is undefined: 1e300 gives
// FLT_MAX.
float ToFloat(double value) {
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

int32_t ToInt32(const JsonValue& v) {
  if (v.IsInt()) return v.GetInt();
  // Truncates and saturates: 2.9 gives 2, 3000000000 gives 2147483647.
  return pel_geometry::SaturateToInt32(v.GetDouble());  // fractional or out-of-range integers
}

}  // namespace

// ---- reader ----

TJsonSyncReader::TJsonSyncReader(const JsonValue& object, int32_t version) : TSyncer(version) {
  mRecords.push_back(&object);
}

const JsonValue* TJsonSyncReader::Find(const char* key) const {
  const JsonValue& object = *mRecords.back();
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(key);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

ESyncKind TJsonSyncReader::KindOf(const char* key) const {
  const JsonValue* v = Find(key);
  if (!v) return ESyncKind::Absent;
  // Tested before IsNumber, which holds for integers too; 3.0 or an integer beyond int32 is
  // reported as Number.
  if (v->IsInt()) return ESyncKind::Integer;
  if (v->IsNumber()) return ESyncKind::Number;
  if (v->IsBool()) return ESyncKind::Bool;
  if (v->IsString()) return ESyncKind::String;
  if (v->IsArray()) return ESyncKind::List;
  if (v->IsObject()) return ESyncKind::Record;
  return ESyncKind::Other;
}

void TJsonSyncReader::SyncInt(const char* key, int32_t& value, int32_t fallback) {
  const JsonValue* v = Find(key);
  value = v && v->IsNumber() ? ToInt32(*v) : fallback;
}

void TJsonSyncReader::Sync(const char* key, float& value) {
  const JsonValue* v = Find(key);
  value = v && v->IsNumber() ? ToFloat(v->GetDouble()) : 0.0f;
}

void TJsonSyncReader::Sync(const char* key, double& value) {
  const JsonValue* v = Find(key);
  value = v && v->IsNumber() ? v->GetDouble() : 0.0;
}

void TJsonSyncReader::Sync(const char* key, bool& value) {
  const JsonValue* v = Find(key);
  // Only a JSON true counts: the number 1 or the string "true" reads as false.
  value = v && v->IsTrue();
}

void TJsonSyncReader::Sync(const char* key, std::string& value) {
  const JsonValue* v = Find(key);
  if (v && v->IsString())
    value.assign(v->GetString(), v->GetStringLength());
  else
    value.clear();
}

void TJsonSyncReader::Sync(const char* key, std::vector<float>& values) {
  values.clear();
  const JsonValue* a = Find(key);
  if (!a || !a->IsArray()) return;
  values.reserve(a->Size());
  // A non-number becomes 0 rather than being skipped, so the later elements keep their positions.
  for (const JsonValue& v : a->GetArray()) values.push_back(v.IsNumber() ? ToFloat(v.GetDouble()) : 0.0f);
}

void TJsonSyncReader::Sync(const char* key, std::vector<TSyncNamedNumber>& members) {
  members.clear();
  const JsonValue* object = Find(key);
  if (!object || !object->IsObject()) return;
  for (const auto& m : object->GetObject())
    members.push_back({std::string(m.name.GetString(), m.name.GetStringLength()),
                       m.value.IsNumber() ? ToFloat(m.value.GetDouble()) : 0.0f});
}

size_t TJsonSyncReader::BeginList(const char* key, size_t) {
  const JsonValue* a = Find(key);
  if (!a || !a->IsArray()) a = nullptr;
  // A missing list is pushed as null so that EndList still has an entry to pop; the returned count
  // of 0 means that BeginItem must not be called for it.
  mLists.push_back(a);
  return a ? a->Size() : 0;
}

bool TJsonSyncReader::BeginItem(size_t index) {
  const JsonValue& element = (*mLists.back())[static_cast<rapidjson::SizeType>(index)];
  // Nothing is pushed for a non-object, so EndItem may follow only a BeginItem that returned true;
  // otherwise it would pop the enclosing record.
  if (!element.IsObject()) return false;
  mRecords.push_back(&element);
  return true;
}

void TJsonSyncReader::EndItem() { mRecords.pop_back(); }
void TJsonSyncReader::EndList() { mLists.pop_back(); }

// ---- writer ----

TJsonSyncWriter::TJsonSyncWriter(JsonValue& object, rapidjson::Document::AllocatorType& allocator,
                                 int32_t version)
    : TSyncer(version), mAllocator(allocator) {
  mRecords.push_back(&object);
}

void TJsonSyncWriter::Put(const char* key, JsonValue value) {
  mRecords.back()->AddMember(rapidjson::StringRef(key), value, mAllocator);
}

void TJsonSyncWriter::SyncInt(const char* key, int32_t& value, int32_t) { Put(key, JsonValue(value)); }
// Widening to double is exact, so a finite float reads back through ToFloat as the same value.
void TJsonSyncWriter::Sync(const char* key, float& value) { Put(key, JsonValue(static_cast<double>(value))); }
void TJsonSyncWriter::Sync(const char* key, double& value) { Put(key, JsonValue(value)); }
void TJsonSyncWriter::Sync(const char* key, bool& value) { Put(key, JsonValue(value)); }

void TJsonSyncWriter::Sync(const char* key, std::string& value) {
  // Copies the text with the allocator, so the document does not depend on the caller's string.
  Put(key, JsonValue(value.data(), static_cast<rapidjson::SizeType>(value.size()), mAllocator));
}

void TJsonSyncWriter::Sync(const char* key, std::vector<float>& values) {
  JsonValue a(rapidjson::kArrayType);
  for (float v : values) a.PushBack(JsonValue(static_cast<double>(v)), mAllocator);
  Put(key, std::move(a));
}

void TJsonSyncWriter::Sync(const char* key, std::vector<TSyncNamedNumber>& members) {
  JsonValue object(rapidjson::kObjectType);
  for (const TSyncNamedNumber& m : members)
    object.AddMember(JsonValue(m.name.data(), static_cast<rapidjson::SizeType>(m.name.size()), mAllocator),
                     JsonValue(static_cast<double>(m.value)), mAllocator);
  Put(key, std::move(object));
}

size_t TJsonSyncWriter::BeginList(const char* key, size_t count) {
  mLists.push_back({key, JsonValue(rapidjson::kArrayType), JsonValue()});
  return count;
}

bool TJsonSyncWriter::BeginItem(size_t) {
  TOpenList& list = mLists.back();
  list.item.SetObject();
  mRecords.push_back(&list.item);
  return true;
}

void TJsonSyncWriter::EndItem() {
  mRecords.pop_back();
  TOpenList& list = mLists.back();
  list.array.PushBack(list.item, mAllocator);  // moves; the item is null again
}

void TJsonSyncWriter::EndList() {
  // Moved out before the pop destroys the entry. The list's items are closed by now, so Put adds
  // the array to the record that was current at BeginList, even when the array is empty.
  TOpenList list = std::move(mLists.back());
  mLists.pop_back();
  Put(list.key, std::move(list.array));
}
