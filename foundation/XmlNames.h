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

// The built-in names, the one list of their ids: X(id, name) for ids 1-58.
// The enum below and the name table in XmlNames.cpp are both made from it.
#define PEL_XML_BUILTIN_NAMES(X) \
  X(1, x) \
  X(2, y) \
  X(3, top) \
  X(4, left) \
  X(5, bottom) \
  X(6, right) \
  X(7, path) \
  X(8, position) \
  X(9, cutting) \
  X(10, transparent) \
  X(11, areaInFront) \
  X(12, name) \
  X(13, id) \
  X(14, order) \
  X(15, Link) \
  X(16, Links) \
  X(17, version) \
  X(18, newId) \
  X(19, tableId) \
  X(20, field) \
  X(21, parentLink) \
  X(22, rect) \
  X(23, motiv) \
  X(24, point) \
  X(25, string) \
  X(26, text) \
  X(27, int) \
  X(28, standing) \
  X(29, sprite) \
  X(30, spritepart) \
  X(31, spriteparts) \
  X(32, pause) \
  X(33, SaveGame) \
  X(34, float) \
  X(35, SavedObject) \
  X(36, LinkAny) \
  X(37, Clipboard) \
  X(38, ClipboardObjects) \
  X(39, type) \
  X(40, Structures) \
  X(41, Structure) \
  X(42, Attribute) \
  X(43, Field) \
  X(44, value) \
  X(45, ValidLinks) \
  X(46, tablecount) \
  X(47, ObjFilter) \
  X(48, ObjFilterPair) \
  X(49, ObjFilterArray) \
  X(50, Transparency) \
  X(51, TranspColor) \
  X(52, versionedId) \
  X(53, projectType) \
  X(54, revision) \
  X(55, lastModified) \
  X(56, ClipboardParentTable) \
  X(57, ClipboardParentField) \
  X(58, Text)

enum XMLNameId : int32_t {
#define PEL_XML_NAME_ID(id, name) eXMLName_##name = id,
  PEL_XML_BUILTIN_NAMES(PEL_XML_NAME_ID)
#undef PEL_XML_NAME_ID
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
