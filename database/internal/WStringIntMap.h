// A chained hash map from a wide string to an int32, used for the table-name
// lookups of the database root. Keys compare by their UTF-16 units exactly
// (letter case matters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TWStringIntMap {
 public:
  explicit TWStringIntMap(uint32_t bucketCount = 128);

  // Assigning to an existing key replaces its value; a new key goes to the
  // end of its chain.
  void Set(std::u16string_view key, int32_t value);
  bool Find(std::u16string_view key, int32_t& value) const;
  size_t Size() const { return mSize; }
  void Clear();

  // One-at-a-time hash over the UTF-16 units.
  static uint32_t Hash(std::u16string_view key);

 private:
  struct TNode {
    std::u16string key;
    int32_t value;
  };
  std::vector<std::vector<TNode>> mBuckets;
  size_t mSize = 0;
};
