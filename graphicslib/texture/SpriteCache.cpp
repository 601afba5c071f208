/*
 * Keeps a map and a queue in step: the map owns the keys and finds entries without regard to case,
 * while the queue points at the same map nodes, so both must change together. Add takes a
 * reference and Remove gives it back; Trim and Clear hand entries to the texture memory without
 * counting down. Byte totals are worked out afresh from the map, so the cache need not be told
 * when a picture drops its reference.
 */
#include "graphicslib/texture/SpriteCache.h"

#include <algorithm>
#include <cwctype>

#include "foundation/Log.h"
#include "foundation/WideString.h"
#include "graphicslib/texture/TextureEntry.h"
#include "graphicslib/texture/TextureMemory.h"

namespace {

// The lowering of CompareStringsNoCase (towlower), with a shortcut for ASCII
// that hashing and equality share.
inline char16_t LowerUnit(char16_t c) {
  // Adding 32 turns 'A' (65) into 'a' (97). Units from 0x80 on follow the C locale, which must not
  // change while keys are stored, or their hashes would no longer match.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return static_cast<char16_t>(std::towlower(c));
}

// A null entry is neither idle nor in use, so code looking for entries in use tests for null as
// well.
bool IsIdle(const TTextureEntry* entry) { return entry && entry->GetRefCount() == 1; }

std::u16string SizeLine(std::u16string_view key, const TTextureEntry* entry) {
  std::u16string line(key);
  line += u" (";
  line += IntToWideString(static_cast<int32_t>(entry->GetByteSize() >> 10));
  line += u" KB)";
  return line;
}

}  // namespace

size_t TSpriteCache::NoCaseHash::operator()(std::u16string_view key) const {
  // FNV-1a over the lowered units, up to the first NUL as the comparison does.
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : key) {
    if (c == 0) break;
    h = (h ^ LowerUnit(c)) * 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool TSpriteCache::NoCaseEqual::operator()(std::u16string_view a, std::u16string_view b) const {
  // CompareStringsNoCase(a, b) == 0 with the hash's lowering.
  for (size_t i = 0;; ++i) {
    // Reading past the end gives 0, so a key's length and a NUL end it alike: "Ab" equals "ab",
    // while "a" against "ab" stops at 0 versus 'b'.
    const char16_t ca = i < a.size() ? LowerUnit(a[i]) : 0;
    const char16_t cb = i < b.size() ? LowerUnit(b[i]) : 0;
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

TSpriteCache::TSpriteCache(TTextureMemory& memory) : mMemory(memory) {}

TSpriteCache::~TSpriteCache() { Clear(); }

void TSpriteCache::Add(std::u16string_view key, TTextureEntry* entry) {
  if (mMap.find(key) != mMap.end()) return;
  if (entry) entry->AddRef();
  auto [it, inserted] = mMap.emplace(std::u16string(key), entry);
  // Pointers to unordered_map nodes survive a rehash, so the queue can keep them until the node is
  // erased.
  mQueue.push_front(&*it);
}

TTextureEntry* TSpriteCache::Find(std::u16string_view key) const {
  auto it = mMap.find(key);
  if (it == mMap.end() || CompareStrings(it->first, key) != 0) return nullptr;
  return it->second;
}

void TSpriteCache::Erase(Node* node) {
  // The queue's pointer goes first, since erasing from the map destroys the node it points to.
  auto q = std::find(mQueue.begin(), mQueue.end(), node);
  if (q != mQueue.end()) mQueue.erase(q);
  mMap.erase(node->first);
}

bool TSpriteCache::Remove(std::u16string_view key) {
  auto it = mMap.find(key);
  if (it == mMap.end()) return false;
  TTextureEntry* entry = it->second;
  Erase(&*it);
  if (entry && entry->Release() == 0) mMemory.FreeTexture(entry);
  return true;
}

uint64_t TSpriteCache::GetIdleBytes() const {
  uint64_t bytes = 0;
  for (const Node& node : mMap) {
    if (IsIdle(node.second)) bytes += node.second->GetByteSize();
  }
  return bytes;
}

uint64_t TSpriteCache::GetUsedBytes() const {
  uint64_t bytes = 0;
  for (const Node& node : mMap) {
    if (node.second && !IsIdle(node.second)) bytes += node.second->GetByteSize();
  }
  return bytes;
}

bool TSpriteCache::Trim() {
  uint64_t idle = GetIdleBytes();
  // The limit starts a trim and the low-water mark ends it: with the defaults, 45 MB idle passes
  // 40 MB and is evicted until 30 MB or less is left.
  if (idle <= static_cast<uint64_t>(mLimit) || mQueue.empty()) return false;
  const uint64_t lowWater = static_cast<uint64_t>(mLowWater);
  size_t a = 1;
  while (idle > lowWater) {
    // a counts from the back: the oldest node first, passing those in use.
    Node* node = mQueue[mQueue.size() - a];
    TTextureEntry* entry = node->second;
    if (!entry) {
      PEL_LOG_WARNING(u"Cache contains empty entry!");
      Erase(node);
    } else if (IsIdle(entry)) {
      idle -= entry->GetByteSize();
      // The queue gets shorter by one, so the same a now names the next newer node.
      Erase(node);
      mMemory.FreeTexture(entry);
    } else {
      ++a;
    }
    // Keeps a from running past the front; when the queue starts with two or more nodes, the
    // newest is not reached.
    if (a >= mQueue.size() || idle <= lowWater) break;
  }
  return true;
}

void TSpriteCache::SetSizeMB(int32_t megabytes) {
  if (megabytes < 20) {
    PEL_LOG_WARNING(u"Invalid cache size. Cache size set to minimum size of 20 MB.");
    megabytes = 20;
  } else if (megabytes > 500) {
    PEL_LOG_WARNING(u"Invalid cache size. Cache size set to maximum size of 500 MB.");
    megabytes = 500;
  }
  // 50 MB gives a low-water mark of 45 MB. The clamp to 500 keeps the product (524,288,000) inside
  // int32_t.
  mLimit = megabytes * kMegabyte;
  mLowWater = std::max(10, static_cast<int32_t>(megabytes * 0.9)) * kMegabyte;
}

void TSpriteCache::Clear() {
  if (mMap.empty()) return;
  mMemory.ResetPagePackers();
  std::vector<Node*> nodes;
  nodes.reserve(mMap.size());
  for (Node& node : mMap) nodes.push_back(&node);
  // The map's own order is unspecified; sorting makes the order of the FreeTexture calls depend on
  // the keys.
  std::sort(nodes.begin(), nodes.end(),
            [](const Node* a, const Node* b) { return CompareStringsNoCase(a->first, b->first) < 0; });
  for (Node* node : nodes) mMemory.FreeTexture(node->second);
  mQueue.clear();
  mMap.clear();
}

void TSpriteCache::GetStatistics(std::vector<std::u16string>& lines) const {
  const uint64_t idle = GetIdleBytes();
  lines.push_back(u"Total number of sprites in cache: " + IntToWideString(GetCount()));
  lines.push_back(u"");
  lines.push_back(u"Sprites which are not used anymore but still in cache:");
  // Signed, because the idle total can be above the limit until the next Trim.
  const int64_t free = static_cast<int64_t>(mLimit) - static_cast<int64_t>(idle);
  lines.push_back(u"Used: " + IntToWideString(static_cast<int32_t>(idle >> 10)) + u" KB, Free: " +
                  IntToWideString(static_cast<int32_t>(free >> 10)) + u" KB");
  for (const Node* node : mQueue) {
    if (IsIdle(node->second)) lines.push_back(SizeLine(node->first, node->second));
  }
  lines.push_back(u"");
  lines.push_back(u"Sprites which are currently used:");
  int64_t usedKb = 0;
  for (const Node& node : mMap) {
    // Rounds down per entry, as the listed lines do: two entries of 1536 bytes count as 2 KB, not
    // 3.
    if (node.second && !IsIdle(node.second)) usedKb += node.second->GetByteSize() >> 10;
  }
  lines.push_back(u"Used: " + IntToWideString(static_cast<int32_t>(usedKb)) + u" KB");
  for (const Node* node : mQueue) {
    if (node->second && !IsIdle(node->second)) lines.push_back(SizeLine(node->first, node->second));
  }
}
