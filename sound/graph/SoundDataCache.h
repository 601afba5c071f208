// The sound data cache: the bytes of each sound file the mixer graph plays,
// loaded once into a memory file and shared by every source bus (and plain
// sound) that plays it.
//
// Acquire adds a reference (loading the file on its first use), Release drops
// one. Files nobody references stay cached until their total passes 5 MiB;
// a trim then evicts unreferenced files, earliest first, until at most
// 10 MiB of them remain. Referenced files are never evicted.
//
// The cache owns the memory files; a caller holds a pointer between its
// Acquire and its Release. Paths are keys as given (UTF-8): "a/b.wav" and
// "a\b.wav" are two entries, though both load the same file.
//
// Threads: the main thread (buses loaded from graph objects, plain sounds)
// and the audio thread (instances that containers clone and delete) both
// use it; one mutex covers each operation whole. The one cache of the
// process is made on first use by GetSoundDataCache (the sound system's
// construction, on the main thread, before the audio thread starts).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Thread.h"

class TMemoryFile;

namespace soundengine {

class SoundDataCache {
 public:
  SoundDataCache();
  ~SoundDataCache();
  SoundDataCache(const SoundDataCache&) = delete;
  SoundDataCache& operator=(const SoundDataCache&) = delete;

  // The memory file of the path, with one more reference; null when the file
  // is missing or empty (nothing is cached then).
  TMemoryFile* Acquire(const std::string& path);
  // Drops one reference of the file, then trims; a file not in the cache is
  // ignored.
  void Release(const TMemoryFile* file);
  void Trim();

  // For tests and the developer tools: the entries, the references of the
  // path's entry (-1 when it is not cached), the unreferenced bytes.
  int32_t GetEntryCount() const;
  int32_t GetReferences(std::string_view path) const;
  int64_t GetUnreferencedBytes() const;

  // The unreferenced total at which a trim starts, and the total at or below
  // which it stops (5 MiB and 10 MiB unless changed).
  void SetTrimThresholds(int64_t startBytes, int64_t stopBytes);

  static constexpr int64_t kTrimStartBytes = 5 * 1024 * 1024;
  static constexpr int64_t kTrimStopBytes = 10 * 1024 * 1024;
  static constexpr uint32_t kBucketCount = 128;

 private:
  struct TIndexNode {
    std::string path;
    int32_t position;
  };
  static uint32_t Bucket(std::string_view path);
  int32_t Find(std::string_view path) const;
  void TrimLocked();
  void Evict(int32_t position);
  int64_t UnreferencedBytesLocked() const;

  mutable TMutex mMutex;
  int64_t mTrimStart = kTrimStartBytes;
  int64_t mTrimStop = kTrimStopBytes;
  // Each bucket's chain in insertion order.
  std::array<std::vector<TIndexNode>, kBucketCount> mIndex;
  std::vector<std::unique_ptr<TMemoryFile>> mFiles;
  std::vector<int32_t> mCounts;
  std::vector<std::string> mPaths;
};

SoundDataCache& GetSoundDataCache();

}  // namespace soundengine
