/*
 * Shares loaded sound files between callers by path and counts their references. The entries lie
 * in three parallel vectors, and a hash index maps each path to its position in them. Public
 * methods lock mMutex once and then use private helpers that expect it to be held. Evicting an
 * entry shifts the positions after it, so the vectors and the index must change together.
 */
#include "sound/graph/SoundDataCache.h"

#include <algorithm>

#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "storage/MemoryFile.h"

namespace soundengine {

SoundDataCache::SoundDataCache() = default;
SoundDataCache::~SoundDataCache() = default;

// The one-at-a-time hash over the path's bytes, each taken as signed.
uint32_t SoundDataCache::Bucket(std::string_view path) {
  uint32_t h = 0;
  for (const char c : path) {
    // A byte above 127 is sign-extended: 0xC3 counts as -61.
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    h *= 1025;
    h ^= h >> 6;
  }
  h *= 9;
  h ^= h >> 11;
  h *= 32769;
  return h % kBucketCount;
}

int32_t SoundDataCache::Find(std::string_view path) const {
  for (const TIndexNode& node : mIndex[Bucket(path)])
    if (node.path == path) return node.position;
  return -1;
}

TMemoryFile* SoundDataCache::Acquire(const std::string& path) {
  TMutexLocker lock(mMutex);
  const int32_t found = Find(path);
  if (found >= 0) {
    // The load below also runs under the mutex, so two threads asking for a new path cannot load
    // it twice.
    ++mCounts[found];
    return mFiles[found].get();
  }
  auto file = std::make_unique<TMemoryFile>();
  std::u16string wide;
  AssignFromUtf8(wide, path.c_str());
  // Only the path used for loading is normalised; the key stays as the caller gave it.
  NormalizePath(wide);
  // The loader logs its own errors; a short read leaves the file empty.
  if (!file->LoadFromPath(wide) || file->GetSize() <= 0) return nullptr;
  const auto position = static_cast<int32_t>(mFiles.size());
  mFiles.push_back(std::move(file));
  mCounts.push_back(1);
  mPaths.push_back(path);
  mIndex[Bucket(path)].push_back(TIndexNode{path, position});
  TMemoryFile* result = mFiles.back().get();
  // The new file already has one reference, so this trim cannot evict it.
  TrimLocked();
  return result;
}

void SoundDataCache::Release(const TMemoryFile* file) {
  TMutexLocker lock(mMutex);
  for (size_t i = 0; i < mFiles.size(); ++i) {
    // Entries are matched by address, as the caller holds only the pointer.
    if (mFiles[i].get() != file) continue;
    --mCounts[i];
    TrimLocked();
    return;
  }
}

void SoundDataCache::Trim() {
  TMutexLocker lock(mMutex);
  TrimLocked();
}

int64_t SoundDataCache::UnreferencedBytesLocked() const {
  int64_t sum = 0;
  for (size_t i = 0; i < mFiles.size(); ++i)
    if (mCounts[i] == 0) sum += mFiles[i]->GetSize();
  return sum;
}

void SoundDataCache::TrimLocked() {
  int64_t sum = UnreferencedBytesLocked();
  if (sum < mTrimStart) return;
  for (int32_t i = 0; i < static_cast<int32_t>(mFiles.size());) {
    if (mCounts[i] != 0) {
      ++i;
      continue;
    }
    // The size is taken off before the eviction destroys the file.
    sum -= mFiles[i]->GetSize();
    Evict(i);  // the next entry moves into position i
    if (sum <= mTrimStop) return;
  }
}

void SoundDataCache::Evict(int32_t position) {
  // The chain is looked up by path, so this has to happen before mPaths loses the entry.
  std::vector<TIndexNode>& chain = mIndex[Bucket(mPaths[position])];
  const auto node =
      std::find_if(chain.begin(), chain.end(), [&](const TIndexNode& n) { return n.position == position; });
  if (node != chain.end()) chain.erase(node);
  // Every position behind the evicted one drops by one: after evicting 2, node 3 becomes 2 and
  // node 1 stays.
  for (std::vector<TIndexNode>& bucket : mIndex)
    for (TIndexNode& node : bucket)
      if (node.position > position) --node.position;
  mFiles.erase(mFiles.begin() + position);
  mCounts.erase(mCounts.begin() + position);
  mPaths.erase(mPaths.begin() + position);
}

void SoundDataCache::SetTrimThresholds(int64_t startBytes, int64_t stopBytes) {
  TMutexLocker lock(mMutex);
  mTrimStart = startBytes;
  mTrimStop = stopBytes;
}

int32_t SoundDataCache::GetEntryCount() const {
  TMutexLocker lock(mMutex);
  return static_cast<int32_t>(mFiles.size());
}

int32_t SoundDataCache::GetReferences(std::string_view path) const {
  TMutexLocker lock(mMutex);
  const int32_t position = Find(path);
  // A result of 0 means cached but unreferenced.
  return position >= 0 ? mCounts[position] : -1;
}

int64_t SoundDataCache::GetUnreferencedBytes() const {
  TMutexLocker lock(mMutex);
  return UnreferencedBytesLocked();
}

SoundDataCache& GetSoundDataCache() { return TProcessWide<SoundDataCache>::Instance(); }

}  // namespace soundengine
