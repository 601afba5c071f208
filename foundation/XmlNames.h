// The process-wide XML name table: every element and attribute name that the
// engine's XML uses is a small integer id. Ids 1-58 are fixed names, 59-99
// "DSunused", 100-910 the field and table names that the field-name
// dictionary adds. Filled once on the main thread before any document is
// read or written, read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The highest id a document may name (the field-name dictionary's end).
inline constexpr int32_t kLastXMLNameId = 910;

// Built-in ids the writers and readers use by name.
enum XMLNameId : int32_t {
  eXMLName_x = 1,
  eXMLName_y = 2,
  eXMLName_top = 3,
  eXMLName_left = 4,
  eXMLName_bottom = 5,
  eXMLName_right = 6,
  eXMLName_path = 7,
  eXMLName_position = 8,
  eXMLName_name = 12,
  eXMLName_id = 13,
  eXMLName_order = 14,
  eXMLName_Link = 15,
  eXMLName_Links = 16,
  eXMLName_version = 17,
  eXMLName_tableId = 19,
  eXMLName_parentLink = 21,
  eXMLName_rect = 22,
  eXMLName_point = 24,
  eXMLName_string = 25,
  eXMLName_text = 26,
  eXMLName_int = 27,
  eXMLName_sprite = 29,
  eXMLName_pause = 32,
  eXMLName_SaveGame = 33,
  eXMLName_float = 34,
  eXMLName_LinkAny = 36,
  eXMLName_value = 44,
  eXMLName_Transparency = 50,
  eXMLName_TranspColor = 51,
  eXMLName_Text = 58,
  eXMLName_LastBuiltIn = 99,
};

// Chained hash map from a narrow name to an id; never rehashes.
class StringIdMap {
 public:
  explicit StringIdMap(uint32_t bucketCount);
  ~StringIdMap();
  StringIdMap(const StringIdMap&) = delete;
  StringIdMap& operator=(const StringIdMap&) = delete;

  bool Find(std::string_view key, int32_t& id) const;
  // Adds the key, or gives an existing key the new id.
  void Insert(std::string_view key, int32_t id);
  size_t GetCount() const { return mCount; }

  // Bytes are taken as signed 8-bit values.
  static uint32_t Hash(std::string_view key);

 private:
  struct Node {
    std::string key;
    int32_t id;
    std::unique_ptr<Node> next;
  };
  std::vector<std::unique_ptr<Node>> mBuckets;
  size_t mCount = 0;
};

// Registers name under id, which must be the next free id; the name is not
// copied and must live for the whole process (a string literal). Logs and
// answers false otherwise. flag is accepted and ignored.
bool AddXMLName(const char* name, int32_t id, int32_t flag = 0);
// Once per process: ids 1-99. Later calls return at once.
void RegisterXMLNames();

// "T" followed by decimal digits only names the id written after the T (1 to
// 910); any other name is looked up in the table. -1 when unknown.
int32_t GetXMLNameId(const char* name, size_t length);
int32_t GetXMLNameId(std::string_view name);
// The UTF-8 form looked up in the table (no "T" rule).
int32_t GetXMLNameIdW(std::u16string_view name);
// "" for an id that is not registered.
const char* GetXMLName(int32_t id);
std::u16string GetXMLNameW(int32_t id);
int32_t GetXMLNameCount();
