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

// The names as keys of an open-addressed table. A key is the length and two
// 64-bit words of the name's bytes: up to 16 bytes the words hold the whole
// name (overlapping loads), so a lookup of a short name needs no byte
// comparison; a longer one compares its text once the words match.
struct TNameKey {
  uint64_t first = 0;
  uint64_t second = 0;
  size_t length = 0;

  bool operator==(const TNameKey& other) const {
    return first == other.first && second == other.second && length == other.length;
  }
};

uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t Load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TNameKey MakeKey(const char* name, size_t length) {
  TNameKey key;
  key.length = length;
  if (length >= 8) {
    key.first = Load8(name);
    key.second = Load8(name + length - 8);
  } else if (length >= 4) {
    key.first = Load4(name) | uint64_t(Load4(name + length - 4)) << 32;
  } else if (length > 0) {
    key.first = uint64_t(uint8_t(name[0])) | uint64_t(uint8_t(name[length / 2])) << 8 |
                uint64_t(uint8_t(name[length - 1])) << 16;
  }
  return key;
}

uint64_t HashKey(const TNameKey& key) {
  uint64_t h = key.first * 0x9E3779B97F4A7C15ull ^ (key.second + key.length) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 31);
}

struct TNameSlot {
  TNameKey key;
  int32_t id = 0;  // 0: empty slot
};

struct XMLNameTable {
  std::vector<const char*> names;
  std::vector<TNameSlot> slots;  // a power of two, at most half full
  size_t mask = 0;               // slots.size() - 1
  size_t used = 0;
  StringIdMap index{kXMLNameBuckets};
  bool registered = false;

  size_t SlotOf(const TNameKey& key, const char* name) const {
    for (size_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
      const TNameSlot& slot = slots[i];
      if (slot.id == 0) return i;
      if (slot.key == key && (key.length <= 16 || std::memcmp(names[size_t(slot.id - 1)], name, key.length) == 0))
        return i;
    }
  }

  // A name already there takes the new id, as in the chained index.
  void Place(const char* name, int32_t id) {
    const TNameKey key = MakeKey(name, std::strlen(name));
    TNameSlot& slot = slots[SlotOf(key, name)];
    if (slot.id == 0) ++used;
    slot = {key, id};
  }

  void Add(const char* name, int32_t id) {
    if (2 * (used + 1) > slots.size()) {
      slots.assign(slots.empty() ? 2048 : 2 * slots.size(), TNameSlot());
      mask = slots.size() - 1;
      used = 0;
      for (size_t i = 0; i < names.size(); ++i) Place(names[i], int32_t(i + 1));
    }
    Place(name, id);
  }

  int32_t Find(const char* name, size_t length) const {
    if (slots.empty()) return -1;
    const TNameKey key = MakeKey(name, length);
    const int32_t id = slots[SlotOf(key, name)].id;
    return id ? id : -1;
  }
};

// Inline, as every name lookup goes through it.
[[gnu::always_inline]] inline XMLNameTable& Table() {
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
  table.Add(name, id);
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
  if (length == 0) return -1;
  return Table().Find(name, length);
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
