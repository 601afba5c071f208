// Settings files in a small INI-like form: "[section]" lines and "key=value"
// lines (split at the first '=', nothing trimmed, no comments). Values are
// typed on reading unless every value is to stay text: "0"/"1" bool, digits
// int, digits with a '.' double, everything else text. Keys inside a section
// are stored as "section/key". Every setter saves the whole file through
// path + ".tmp", keeping the previous file as path + ".bak".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kKeyValueNone = 0;
inline constexpr int32_t kKeyValueText = 1;
inline constexpr int32_t kKeyValueBool = 2;
inline constexpr int32_t kKeyValueInt = 3;
inline constexpr int32_t kKeyValueDouble = 4;

struct KeyValueEntry {
  int32_t kind = kKeyValueNone;
  std::u16string key;
  bool boolValue = false;
  int32_t intValue = 0;
  double doubleValue = 0.0;
  std::u16string text;
};

class KeyValueTable {
 public:
  KeyValueTable() = default;

  // The first entry with the key, whatever its kind, as text (int "%d",
  // double as its shortest exact text, bool 0/1). A missing key copies the
  // default when given.
  bool GetString(const std::u16string& key, std::u16string& out, const char16_t* defaultValue = nullptr) const;
  // Kinds int and bool (as 0/1).
  bool GetInt(const std::u16string& key, int32_t& out) const;
  bool GetDouble(const std::u16string& key, double& out) const;
  bool GetBool(const std::u16string& key, bool& out) const;
  int32_t GetKind(const std::u16string& key) const;

  // Change the first entry with the key (or append one), then Save; the
  // result is Save's.
  bool SetString(const std::u16string& key, const std::u16string& value);
  bool SetInt(const std::u16string& key, int32_t value);
  bool SetDouble(const std::u16string& key, double value);
  bool SetBool(const std::u16string& key, bool value);

  // Sorts the entries by key and writes the file. The old file is replaced
  // only after the whole new one was written; false (and the old file and
  // its backup untouched) when that fails. A table without a path (read from
  // memory) is not saved.
  [[nodiscard]] bool Save();

  const std::vector<KeyValueEntry>& Entries() const { return mEntries; }
  std::vector<KeyValueEntry>& Entries() { return mEntries; }
  const std::u16string& Path() const { return mPath; }
  void SetPath(const std::u16string& path) { mPath = path; }

 private:
  const KeyValueEntry* Find(const std::u16string& key) const;
  KeyValueEntry& FindOrAppend(const std::u16string& key);

  std::vector<KeyValueEntry> mEntries;
  std::u16string mPath;
};

// A missing or empty file gives an empty table (with the path kept).
KeyValueTable ReadKeyValueFile(const std::u16string& path, bool allStrings);
// UTF-8 text of `length` bytes (a NUL byte ends it earlier); the buffer is
// only read.
KeyValueTable ReadKeyValueBuffer(const char* bytes, size_t length, bool allStrings);
