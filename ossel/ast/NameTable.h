// The Ossel compiler's name tables: one chained hash table from byte-string
// names to values (NameTable), used for the global class, template,
// enumeration and type-keyword tables, every class's member table and the
// tables of each compile scope; the number-keyed table from a type kind to
// its built-in class; and the token-position map (TokenNodeMap.h).
//
// A name table has a bucket count fixed when it is made (128 for every table
// of the compiler) and never grows: chains get longer. A key's bucket is
// NameHash of its bytes up to the first zero byte modulo the bucket count;
// keys are told apart by their whole bytes (length and content), so keys that
// differ only after an embedded zero share a bucket and stay distinct. A new
// key goes to the end of its chain, so chain order is insertion order.
//
// The bucket array is made only once a table holds more than 16 keys (most
// class member tables never do): until then its nodes are one list in
// insertion order, and the bucket and chain order is worked out from it when
// asked for; the 17th key spreads them into their chains, in that order.
// A listed table is looked up through one byte of a quicker hash of each key
// (a tag), kept in the table itself and compared 16 at a time; the list is
// one array of node pointers (room for 4, 8, then 16), nothing more.
// Past that, a bucket is an array of its nodes in chain order, read for that
// order alone: a look-up by key does not walk the chains. Beside them the
// table keeps an index of its nodes, open addressing over the quicker hash of
// all the key's bytes (grown as the table fills, so a probe stays short
// however long the chains are); a slot holds that hash and the key's length,
// compared before the bytes. The one-at-a-time hash is computed only to
// place a new key.
//
// Ownership: the table owns its nodes and their key copies, never what its
// values point to; destroying it frees every node, then the buckets. Each node
// is allocated on its own with its key, so a value slot stays where it is
// until its key is erased. Not synchronised: the compiling thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/HashTable.h"
#include "ossel/ast/Type.h"

class ClassDef;
class EnumDef;
class INode;

inline constexpr uint32_t kNameTableBuckets = 128;

template <typename V>
class NameTable {
 public:
  struct Node {
    uint32_t hash = 0;    // NameHash of the key
    uint32_t length = 0;  // key length in bytes
    V value{};
    // The key's bytes follow the node in the same allocation.
    const char* Key() const { return reinterpret_cast<const char*>(this + 1); }
    std::string_view KeyView() const { return {Key(), length}; }
  };

  // Where a key stands: its bucket and node; a miss is (bucket count, null).
  struct Position {
    uint32_t bucket = 0;
    Node* node = nullptr;
    const NameTable* table = nullptr;
    bool operator==(const Position& other) const {
      return bucket == other.bucket && node == other.node && table == other.table;
    }
  };

  explicit NameTable(uint32_t bucketCount = kNameTableBuckets)
      : mBucketCount(bucketCount == 0 ? 1 : bucketCount),
        mMask((mBucketCount & (mBucketCount - 1)) == 0 ? mBucketCount - 1 : 0) {}
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;
  ~NameTable() { Clear(); }

  Position Find(std::string_view key) const {
    const uint32_t indexHash = IndexHash(key);
    Node* node = nullptr;
    if (!mBuckets) {
      const uint32_t at = ListedSlotOf(key, indexHash);
      if (at != kNone) node = mListed[at];
    } else {
      node = mIndex[IndexSlotOf(key, indexHash)].node;
    }
    return node ? Position{BucketOf(node->hash), node, this} : End();
  }
  // Find for a zero-terminated text.
  Position FindText(const char* text) const { return Find(std::string_view(text, std::strlen(text))); }
  Position End() const { return {BucketCount(), nullptr, this}; }

  // The value slot of the key; a missing key gets a node with a copy of the
  // key and an empty value at the end of its chain.
  V& At(std::string_view key) {
    const uint32_t indexHash = IndexHash(key);
    if (!mBuckets) {
      if (const uint32_t at = ListedSlotOf(key, indexHash); at != kNone) return mListed[at]->value;
      if (mCount < kListedKeys) {
        if (mCount == mListedCapacity) GrowListed();
      } else {
        SpreadListed();
      }
    } else if (Node* found = mIndex[IndexSlotOf(key, indexHash)].node) {
      return found->value;
    }
    if (mBuckets && (mCount + 1) * 2 > mIndexMask + 1) GrowIndex();  // at most half full
    const uint32_t hash = NameHash(key);
    Bucket* chain = mBuckets ? &mBuckets[BucketOf(hash)] : nullptr;
    if (chain && chain->count == chain->capacity) chain->Reserve(chain->capacity == 0 ? 4 : chain->capacity * 2);
    void* memory = ::operator new(sizeof(Node) + key.size());
    Node* node = new (memory) Node;  // nothing below throws
    node->hash = hash;
    node->length = static_cast<uint32_t>(key.size());
    if (!key.empty()) std::memcpy(node + 1, key.data(), key.size());
    if (chain) {
      chain->Append(node);
      mIndex[IndexSlotOf(key, indexHash)] = {node, indexHash, node->length};
    } else {
      mListed[mCount] = node;  // room made above
      mTags[mCount] = TagOf(indexHash);
    }
    ++mCount;
    return node->value;
  }

  // Removes the key's node; false when the key is absent. The nodes behind
  // it keep their order.
  bool Erase(std::string_view key) {
    if (!mBuckets) {
      const uint32_t at = ListedSlotOf(key, IndexHash(key));
      if (at == kNone) return false;
      FreeNode(mListed[at]);
      std::memmove(mListed + at, mListed + at + 1, (mCount - at - 1) * sizeof(Node*));
      std::memmove(mTags + at, mTags + at + 1, mCount - at - 1);
      --mCount;
      return true;
    }
    const uint32_t slot = IndexSlotOf(key, IndexHash(key));
    Node* node = mIndex[slot].node;
    if (!node) return false;
    UnindexSlot(slot);
    mBuckets[BucketOf(node->hash)].Remove(node);
    FreeNode(node);
    --mCount;
    return true;
  }

  // The value of a key, or null (a shorthand of Find).
  V* Lookup(std::string_view key) const {
    Node* node = Find(key).node;
    return node ? &node->value : nullptr;
  }

  // Calls f(key, value) for every node, bucket by bucket in chain order.
  template <typename F>
  void ForEach(F&& f) const {
    if (!mBuckets) {
      Node* ordered[kListedKeys];
      const uint32_t count = ChainOrder(ordered);
      for (uint32_t i = 0; i < count; ++i) f(ordered[i]->KeyView(), ordered[i]->value);
      return;
    }
    for (uint32_t b = 0; b < mBucketCount; ++b) {
      const Bucket& chain = mBuckets[b];
      for (uint32_t i = 0; i < chain.count; ++i) f(chain.nodes[i]->KeyView(), chain.nodes[i]->value);
    }
  }

  // The nodes of a bucket's chain, first to last.
  std::vector<Node*> ChainOf(uint32_t bucket) const {
    std::vector<Node*> nodes;
    if (!mBuckets) {
      for (uint32_t i = 0; i < mCount; ++i) {
        if (BucketOf(mListed[i]->hash) == bucket) nodes.push_back(mListed[i]);
      }
    } else {
      const Bucket& chain = mBuckets[bucket];
      for (uint32_t i = 0; i < chain.count; ++i) nodes.push_back(chain.nodes[i]);
    }
    return nodes;
  }

  void Clear() {
    if (!mBuckets) {
      for (uint32_t i = 0; i < mCount; ++i) FreeNode(mListed[i]);
      ::operator delete(mListed);
      mListed = nullptr;
      mListedCapacity = 0;
      mCount = 0;
      return;
    }
    for (uint32_t b = 0; b < mBucketCount; ++b) {
      Bucket& chain = mBuckets[b];
      for (uint32_t i = 0; i < chain.count; ++i) FreeNode(chain.nodes[i]);
      chain.Release();
    }
    mBuckets.reset();  // small again: the next keys are listed
    mIndex.reset();
    mIndexMask = 0;
    mCount = 0;
  }

  // Empties the table as Clear does but keeps the room of its chains and of
  // its index for the keys to come: a compile scope's levels are emptied and
  // taken again for every block.
  void ClearKeepingRoom() {
    if (!mBuckets) {
      for (uint32_t i = 0; i < mCount; ++i) FreeNode(mListed[i]);
      mCount = 0;
      return;
    }
    for (uint32_t b = 0; b < mBucketCount; ++b) {
      Bucket& chain = mBuckets[b];
      for (uint32_t i = 0; i < chain.count; ++i) FreeNode(chain.nodes[i]);
      chain.count = 0;
    }
    if (mIndex) std::fill(mIndex.get(), mIndex.get() + mIndexMask + 1, IndexSlot{});
    mCount = 0;
  }

  uint32_t Count() const { return mCount; }
  uint32_t BucketCount() const { return mBucketCount; }

 private:
  static constexpr uint32_t kNone = ~uint32_t{0};
  static constexpr uint32_t kListedKeys = 16;  // keys held in the list before the buckets are made
  static constexpr uint32_t kTagged = 16;  // tags compared at once

  static uint8_t TagOf(uint32_t hash) { return static_cast<uint8_t>(hash >> 24); }
  static constexpr uint32_t kFirstListed = 4;  // the list's first room, doubled up to kListedKeys

  // Bit i set where tags[i] == tag, for the first `count` of 16 tags.
  static uint32_t MatchTags(const uint8_t* tags, uint8_t tag, uint32_t count) {
    const uint32_t live = 0xFFFFu >> (kTagged - (count < kTagged ? count : kTagged));
#if defined(__SSE2__)
    const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags));
    const __m128i same = _mm_cmpeq_epi8(group, _mm_set1_epi8(static_cast<char>(tag)));
    return static_cast<uint32_t>(_mm_movemask_epi8(same)) & live;
#else
    uint32_t mask = 0;
    for (uint32_t i = 0; i < kTagged; ++i) mask |= uint32_t{tags[i] == tag} << i;
    return mask & live;
#endif
  }

  // Equal bytes of two ranges of n <= 16 bytes, each read only inside itself.
  static bool SameShortBytes(const char* a, const char* b, size_t n) {
    if (n >= 8)
      return (Load<uint64_t>(a) == Load<uint64_t>(b)) & (Load<uint64_t>(a + n - 8) == Load<uint64_t>(b + n - 8));
    if (n >= 4)
      return (Load<uint32_t>(a) == Load<uint32_t>(b)) & (Load<uint32_t>(a + n - 4) == Load<uint32_t>(b + n - 4));
    if (n == 0) return true;
    return (a[0] == b[0]) & (a[n / 2] == b[n / 2]) & (a[n - 1] == b[n - 1]);
  }
  template <typename T>
  static T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }

  // A chain: its nodes in chain order. Only the order is read from it (a
  // look-up goes through the index).
  struct Bucket {
    Node** nodes;
    uint32_t count;
    uint32_t capacity;

    void Reserve(uint32_t newCapacity) {
      Node** grown = static_cast<Node**>(::operator new(newCapacity * sizeof(Node*)));
      if (count) std::memcpy(grown, nodes, count * sizeof(Node*));
      ::operator delete(nodes);
      nodes = grown;
      capacity = newCapacity;
    }

    void Append(Node* node) { nodes[count++] = node; }

    void Remove(const Node* node) {
      const uint32_t at = static_cast<uint32_t>(std::find(nodes, nodes + count, node) - nodes);
      std::memmove(nodes + at, nodes + at + 1, (count - at - 1) * sizeof(Node*));
      --count;
    }

    void Release() {
      ::operator delete(nodes);
      nodes = nullptr;
      count = capacity = 0;
    }
  };

  // The index: a slot names a node (null: empty) with the key's index hash
  // and length; linear probing from the hash's slot.
  struct IndexSlot {
    Node* node;
    uint32_t hash;
    uint32_t length;
  };

  static uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  }
  // Every byte of the key counts, a zero byte too: two loads cover a key of
  // up to 16 bytes, longer keys are mixed 16 bytes at a time.
  static uint32_t IndexHash(std::string_view key) {
    constexpr uint64_t kOdd1 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kOdd2 = 0xC2B2AE3D27D4EB4Full;
    const char* p = key.data();
    const size_t n = key.size();
    uint64_t seed = n * kOdd2;
    uint64_t a = 0;
    uint64_t b = 0;
    if (n > 16) {
      size_t i = 0;
      for (; i + 16 < n; i += 16) seed = Mix(Load<uint64_t>(p + i) ^ kOdd1, Load<uint64_t>(p + i + 8) ^ seed);
      a = Load<uint64_t>(p + n - 16);
      b = Load<uint64_t>(p + n - 8);
    } else if (n >= 8) {
      a = Load<uint64_t>(p);
      b = Load<uint64_t>(p + n - 8);
    } else if (n >= 4) {
      a = Load<uint32_t>(p);
      b = Load<uint32_t>(p + n - 4);
    } else if (n > 0) {
      a = (uint64_t{static_cast<uint8_t>(p[0])} << 16) | (uint64_t{static_cast<uint8_t>(p[n / 2])} << 8) |
          static_cast<uint8_t>(p[n - 1]);
    }
    return static_cast<uint32_t>(Mix(a ^ kOdd1, b ^ seed));
  }
  static bool SameBytes(const char* stored, std::string_view key) {
    return key.size() <= kTagged ? SameShortBytes(stored, key.data(), key.size())
                                 : std::memcmp(stored, key.data(), key.size()) == 0;
  }
  // The key's slot, or the empty slot where it would go.
  uint32_t IndexSlotOf(std::string_view key, uint32_t hash) const {
    for (uint32_t i = hash & mIndexMask;; i = (i + 1) & mIndexMask) {
      const IndexSlot& slot = mIndex[i];
      if (!slot.node) return i;
      if (slot.hash == hash && slot.length == key.size() && SameBytes(slot.node->Key(), key)) return i;
    }
  }
  void GrowIndex() {
    const uint32_t capacity = mIndexMask ? (mIndexMask + 1) * 2 : 8;
    std::unique_ptr<IndexSlot[]> old = std::move(mIndex);
    const uint32_t oldCapacity = old ? mIndexMask + 1 : 0;
    mIndex = std::make_unique<IndexSlot[]>(capacity);  // value-initialised: every slot empty
    mIndexMask = capacity - 1;
    for (uint32_t k = 0; k < oldCapacity; ++k) {
      if (!old[k].node) continue;
      uint32_t i = old[k].hash & mIndexMask;
      while (mIndex[i].node) i = (i + 1) & mIndexMask;
      mIndex[i] = old[k];
    }
  }
  // Empties a slot, moving back the slots behind it that their probe would
  // otherwise no longer reach.
  void UnindexSlot(uint32_t hole) {
    for (uint32_t i = (hole + 1) & mIndexMask; mIndex[i].node; i = (i + 1) & mIndexMask) {
      const uint32_t home = mIndex[i].hash & mIndexMask;
      // The entry at i may fill the hole when its home is not inside (hole, i].
      const bool homeInside = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (homeInside) continue;
      mIndex[hole] = mIndex[i];
      hole = i;
    }
    mIndex[hole].node = nullptr;
  }

  // hash modulo the bucket count; a power of two (every table of the
  // compiler has 128) takes the mask instead of a division.
  uint32_t BucketOf(uint32_t hash) const { return mMask ? hash & mMask : hash % BucketCount(); }

  // The listed nodes in bucket order, each bucket's in insertion order (a
  // stable insertion sort of at most 16 nodes); their count.
  uint32_t ChainOrder(Node** ordered) const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < mCount; ++i) {
      Node* node = mListed[i];
      const uint32_t bucket = BucketOf(node->hash);
      uint32_t at = count;
      while (at > 0 && BucketOf(ordered[at - 1]->hash) > bucket) {
        ordered[at] = ordered[at - 1];
        --at;
      }
      ordered[at] = node;
      ++count;
    }
    return count;
  }

  // The listed key's place in the list, or kNone: the tags of the list
  // are compared at once, the nodes only where the tag matches.
  uint32_t ListedSlotOf(std::string_view key, uint32_t indexHash) const {
    for (uint32_t mask = MatchTags(mTags, TagOf(indexHash), mCount); mask; mask &= mask - 1) {
      const uint32_t at = static_cast<uint32_t>(__builtin_ctz(mask));
      const Node* node = mListed[at];
      if (node->length == key.size() && SameBytes(node->Key(), key)) return at;
    }
    return kNone;
  }

  void GrowListed() {
    const uint32_t capacity = mListedCapacity == 0 ? kFirstListed : mListedCapacity * 2;
    Node** grown = static_cast<Node**>(::operator new(capacity * sizeof(Node*)));
    if (mCount) std::memcpy(grown, mListed, mCount * sizeof(Node*));
    ::operator delete(mListed);
    mListed = grown;
    mListedCapacity = static_cast<uint8_t>(capacity);
  }

  // Makes the buckets and the index and moves the listed nodes into them.
  void SpreadListed() {
    mBuckets = std::make_unique<Bucket[]>(mBucketCount);
    mIndexMask = 0;
    while ((mCount + 1) * 2 > mIndexMask + 1) GrowIndex();
    for (uint32_t i = 0; i < mCount; ++i) {
      Node* node = mListed[i];
      Bucket& chain = mBuckets[BucketOf(node->hash)];
      if (chain.count == chain.capacity) chain.Reserve(chain.capacity == 0 ? 4 : chain.capacity * 2);
      chain.Append(node);
      const std::string_view key = node->KeyView();
      const uint32_t indexHash = IndexHash(key);
      mIndex[IndexSlotOf(key, indexHash)] = {node, indexHash, node->length};
    }
    ::operator delete(mListed);
    mListed = nullptr;
    mListedCapacity = 0;
  }

  static void FreeNode(Node* node) {
    node->~Node();
    ::operator delete(node);
  }

  std::unique_ptr<Bucket[]> mBuckets;   // made past 16 keys: most tables stay small
  std::unique_ptr<IndexSlot[]> mIndex;  // made with the buckets
  Node** mListed = nullptr;             // the nodes in insertion order while there are no buckets
  uint32_t mIndexMask = 0;              // slot count - 1; 0 without an index
  uint32_t mBucketCount;
  uint32_t mMask;  // bucket count - 1 when it is a power of two above 1, else 0
  uint32_t mCount = 0;
  uint8_t mListedCapacity = 0;
  uint8_t mTags[kListedKeys] = {};  // the listed keys' tags, in the list's order
};

// A scope's record of a declared symbol.
struct ScopeSymbol {
  INode* definition = nullptr;
  INode* node = nullptr;
  int32_t number = -1;
};

// The instances.
using ClassMap = NameTable<ClassDef*>;        // class names, template names
using NodeMap = NameTable<INode*>;            // a class's members
using EnumMap = NameTable<EnumDef*>;          // enumerations
using TypeKeywordMap = NameTable<ETypeKind>;  // built-in type names
using ScopeVariableMap = NameTable<INode*>;   // a scope's variable definitions
using ScopeSymbolMap = NameTable<ScopeSymbol>;

// The table from a type kind to the built-in class that carries that kind's
// members: keyed by the kind's number, bucket = number modulo 128.
class TypeKindClassMap : public HashTable<ClassDef*> {
 public:
  TypeKindClassMap() : HashTable<ClassDef*>(kNameTableBuckets) {}
};
