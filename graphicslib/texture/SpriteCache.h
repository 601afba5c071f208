// The sprite cache keeps uploaded pictures on the GPU after the pictures that
// loaded them are gone, so loading the same picture again costs nothing. It
// maps a cache key (a picture file plus the settings that change its pixels)
// to the picture's TTextureEntry and holds one reference on each entry.
// Entries that only the cache still holds ("idle": reference count 1) are
// released oldest first when their total size passes the limit.
//
// Keys are unique ignoring letter case (each UTF-16 unit lowered with
// towlower): Add refuses a key that differs from a stored one only in case,
// Remove takes it, and Find answers only the exact key.
//
// Ownership: the graphics interface owns the cache; the texture memory it
// frees entries through must outlive it. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTextureEntry;
class TTextureMemory;

class TSpriteCache {
 public:
  static constexpr int32_t kMegabyte = 1048576;

  explicit TSpriteCache(TTextureMemory& memory);
  ~TSpriteCache();
  TSpriteCache(const TSpriteCache&) = delete;
  TSpriteCache& operator=(const TSpriteCache&) = delete;

  // Stores the entry and takes a reference, unless the key is present
  // (exactly or ignoring case); then nothing changes.
  void Add(std::u16string_view key, TTextureEntry* entry);
  // The entry under exactly this key, or null; takes no reference.
  TTextureEntry* Find(std::u16string_view key) const;
  // Drops the key (ignoring case) and the cache's reference, freeing the
  // entry when that was the last; false when no key matched.
  bool Remove(std::u16string_view key);
  // Evicts idle entries, oldest first, down to the low-water mark; true when
  // the idle total was above the limit and the cache was not empty.
  bool Trim();
  // Limit m MB (clamped to 20..500 with a warning), low-water mark 90 %.
  void SetSizeMB(int32_t megabytes);
  // Frees every cached entry, whatever its count, and empties the cache.
  void Clear();
  void GetStatistics(std::vector<std::u16string>& lines) const;

  uint64_t GetIdleBytes() const;
  uint64_t GetUsedBytes() const;
  int32_t GetLimit() const { return mLimit; }
  int32_t GetLowWaterMark() const { return mLowWater; }
  int32_t GetCount() const { return static_cast<int32_t>(mMap.size()); }

 private:
  struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view key) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };
  using Map = std::unordered_map<std::u16string, TTextureEntry*, NoCaseHash, NoCaseEqual>;
  using Node = Map::value_type;

  void Erase(Node* node);

  TTextureMemory& mMemory;
  Map mMap;
  // The map's nodes in insertion order, the newest at the front.
  std::deque<Node*> mQueue;
  int32_t mLimit = 40 * kMegabyte;
  int32_t mLowWater = 30 * kMegabyte;
};
