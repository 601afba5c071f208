#include "foundation/XmlNames.h"

#include <cstring>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace {

constexpr uint32_t kXMLNameBuckets = 1024;

constexpr const char* kBuiltInNames[] = {
#define PEL_XML_NAME_TEXT(id, name) #name,
    PEL_XML_BUILTIN_NAMES(PEL_XML_NAME_TEXT)
#undef PEL_XML_NAME_TEXT
};
static_assert(sizeof kBuiltInNames / sizeof kBuiltInNames[0] == 58);
#define PEL_XML_NAME_IN_ORDER(id, name) static_assert(eXMLName_##name == id);
PEL_XML_BUILTIN_NAMES(PEL_XML_NAME_IN_ORDER)
#undef PEL_XML_NAME_IN_ORDER

struct XMLNameTable {
  std::vector<const char*> names;
  StringIdMap index{kXMLNameBuckets};
  bool registered = false;
};

XMLNameTable& Table() {
  static XMLNameTable table;
  return table;
}

}  // namespace

StringIdMap::StringIdMap(uint32_t bucketCount) : mBuckets(bucketCount ? bucketCount : 1) {}

StringIdMap::~StringIdMap() {
  // Chains are unlinked one node at a time so a long chain cannot exhaust
  // the stack through nested destructors.
  for (auto& head : mBuckets) {
    while (head) head = std::move(head->next);
  }
}

uint32_t StringIdMap::Hash(std::string_view key) {
  uint32_t h = 0;
  for (const char c : key) {
    h += uint32_t(int32_t(static_cast<signed char>(c)));
    h *= 1025;
    h ^= h >> 6;
  }
  h *= 9;
  h ^= h >> 11;
  h *= 32769;
  return h;
}

bool StringIdMap::Find(std::string_view key, int32_t& id) const {
  for (const Node* node = mBuckets[Hash(key) % mBuckets.size()].get(); node; node = node->next.get()) {
    if (node->key == key) {
      id = node->id;
      return true;
    }
  }
  return false;
}

void StringIdMap::Insert(std::string_view key, int32_t id) {
  std::unique_ptr<Node>* link = &mBuckets[Hash(key) % mBuckets.size()];
  for (; *link; link = &(*link)->next) {
    if ((*link)->key == key) {
      (*link)->id = id;
      return;
    }
  }
  *link = std::make_unique<Node>(Node{std::string(key), id, nullptr});
  ++mCount;
}

bool AddXMLName(const char* name, int32_t id, int32_t /*flag*/) {
  XMLNameTable& table = Table();
  if (!name || id != int32_t(table.names.size()) + 1) {
    PEL_LOG_ERROR(u"AddXMLName failed: %s", FromUtf8(name ? name : "").c_str());
    return false;
  }
  table.names.push_back(name);
  table.index.Insert(name, id);
  return true;
}

void RegisterXMLNames() {
  XMLNameTable& table = Table();
  if (table.registered) return;
  table.registered = true;
  if (table.names.capacity() < 1000) table.names.reserve(1000);
  int32_t id = 1;
  for (const char* name : kBuiltInNames) AddXMLName(name, id++);
  while (id <= eXMLName_LastBuiltIn) AddXMLName("DSunused", id++);
}

int32_t GetXMLNameId(const char* name, size_t length) {
  if (!name) return -1;
  const std::string_view text(name, length);
  if (length > 2 && text[0] == 'T' && text[1] >= '0' && text[1] <= '9') {
    // "T" and nothing but digits stands for the id written after the T; a
    // number beyond the table is no id at all. Any other name starting with
    // "T<digit>" is an ordinary name.
    size_t end = 1;
    while (end < length && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == length) {
      int64_t value = 0;
      for (size_t i = 1; i < end && value <= kLastXMLNameId; ++i) value = value * 10 + (text[i] - '0');
      return value >= 1 && value <= kLastXMLNameId ? int32_t(value) : -1;
    }
  }
  // Project text names the same few hundred attributes and elements again and
  // again: a small per-thread cache of found ids (checked against the table's
  // own text; an entry made before the table last grew is not trusted, since a
  // later name may have taken its text over) spares the hash over every byte.
  struct TCachedName {
    int32_t id = 0;
    uint32_t length = 0;
    size_t tableSize = 0;
  };
  thread_local TCachedName cache[512];
  if (length == 0) return -1;
  const uint32_t slot = (uint32_t(length) * 31u + uint8_t(name[0]) * 7u + uint8_t(name[length - 1]) * 13u +
                         uint8_t(name[length / 2])) & 511u;
  const XMLNameTable& table = Table();
  const int32_t cached = cache[slot].id;
  if (cached > 0 && cache[slot].length == length && cache[slot].tableSize == table.names.size() &&
      std::memcmp(table.names[size_t(cached - 1)], name, length) == 0)
    return cached;
  int32_t id = -1;
  if (!table.index.Find(text, id)) return -1;
  if (length <= UINT32_MAX) cache[slot] = {id, uint32_t(length), table.names.size()};
  return id;
}

int32_t GetXMLNameId(std::string_view name) { return GetXMLNameId(name.data(), name.size()); }

int32_t GetXMLNameIdW(std::u16string_view name) {
  int32_t id = -1;
  return Table().index.Find(ToUtf8(name), id) ? id : -1;
}

const char* GetXMLName(int32_t id) {
  const XMLNameTable& table = Table();
  if (id <= 0 || id > int32_t(table.names.size())) return "";
  return table.names[size_t(id - 1)];
}

std::u16string GetXMLNameW(int32_t id) { return FromUtf8(GetXMLName(id)); }

int32_t GetXMLNameCount() { return int32_t(Table().names.size()); }
