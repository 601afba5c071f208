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
// The bucket array is made on the first insertion (a class's member table
// stays empty until resolution fills it). A bucket keeps its chain as an array of node links beside an array of the
// keys' hashes, in chain order: a look-up scans the hashes and compares the
// bytes of a node only when its hash matches.
//
// Ownership: the table owns its nodes and their key copies, never what its
// values point to; destroying it frees every node, then the buckets. Each node
// is allocated on its own with its key, so a value slot stays where it is
// until its key is erased. Not synchronised: the compiling thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    if (mBuckets.empty()) return End();
    const uint32_t hash = NameHash(key);
    const uint32_t bucket = BucketOf(hash);
    const Chain& chain = mBuckets[bucket];
    const size_t at = chain.Search(hash, key);
    return at == kNone ? End() : Position{bucket, chain.nodes[at], this};
  }
  // Find for a zero-terminated text.
  Position FindText(const char* text) const { return Find(std::string_view(text, std::strlen(text))); }
  Position End() const { return {BucketCount(), nullptr, this}; }

  // The value slot of the key; a missing key gets a node with a copy of the
  // key and an empty value at the end of its chain.
  V& At(std::string_view key) {
    if (mBuckets.empty()) mBuckets.resize(mBucketCount);
    const uint32_t hash = NameHash(key);
    Chain& chain = mBuckets[BucketOf(hash)];
    const size_t at = chain.Search(hash, key);
    if (at != kNone) return chain.nodes[at]->value;
    chain.hashes.reserve(chain.hashes.size() + 1);
    chain.nodes.reserve(chain.nodes.size() + 1);
    void* memory = ::operator new(sizeof(Node) + key.size());
    Node* node = new (memory) Node;
    node->hash = hash;
    node->length = static_cast<uint32_t>(key.size());
    if (!key.empty()) std::memcpy(node + 1, key.data(), key.size());
    chain.hashes.push_back(hash);  // cannot throw: reserved above
    chain.nodes.push_back(node);
    ++mCount;
    return node->value;
  }

  // Removes the key's node; false when the key is absent. The nodes behind
  // it keep their order.
  bool Erase(std::string_view key) {
    if (mBuckets.empty()) return false;
    const uint32_t hash = NameHash(key);
    Chain& chain = mBuckets[BucketOf(hash)];
    const size_t at = chain.Search(hash, key);
    if (at == kNone) return false;
    FreeNode(chain.nodes[at]);
    chain.hashes.erase(chain.hashes.begin() + static_cast<std::ptrdiff_t>(at));
    chain.nodes.erase(chain.nodes.begin() + static_cast<std::ptrdiff_t>(at));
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
    for (const Chain& chain : mBuckets) {
      for (Node* node : chain.nodes) f(node->KeyView(), node->value);
    }
  }

  // The nodes of a bucket's chain, first to last.
  const std::vector<Node*>& ChainOf(uint32_t bucket) const {
    static const std::vector<Node*> kEmptyChain;
    return mBuckets.empty() ? kEmptyChain : mBuckets[bucket].nodes;
  }

  void Clear() {
    for (Chain& chain : mBuckets) {
      for (Node* node : chain.nodes) FreeNode(node);
      chain.nodes.clear();
      chain.hashes.clear();
    }
    mCount = 0;
  }

  uint32_t Count() const { return mCount; }
  uint32_t BucketCount() const { return mBucketCount; }

 private:
  static constexpr size_t kNone = ~size_t{0};

  // A chain in order, its keys' hashes kept apart from the nodes so that a
  // search reads one small array and touches a node only on a likely match.
  struct Chain {
    std::vector<uint32_t> hashes;
    std::vector<Node*> nodes;
    size_t Search(uint32_t hash, std::string_view key) const {
      const uint32_t* h = hashes.data();
      const size_t n = hashes.size();
      size_t i = 0;
#if defined(__SSE2__)
      // Four hashes at a time; a chain of the class table holds about eight.
      const __m128i wanted = _mm_set1_epi32(static_cast<int>(hash));
      for (; i + 4 <= n; i += 4) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(group, wanted))));
        while (mask) {
          const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
          if (SameKey(*nodes[at], key)) return at;
          mask &= mask - 1;
        }
      }
#endif
      for (; i < n; ++i) {
        if (h[i] == hash && SameKey(*nodes[i], key)) return i;
      }
      return kNone;
    }
    static bool SameKey(const Node& node, std::string_view key) {
      return node.length == key.size() && std::memcmp(node.Key(), key.data(), key.size()) == 0;
    }
  };

  // hash modulo the bucket count; a power of two (every table of the
  // compiler has 128) takes the mask instead of a division.
  uint32_t BucketOf(uint32_t hash) const { return mMask ? hash & mMask : hash % BucketCount(); }

  static void FreeNode(Node* node) {
    node->~Node();
    ::operator delete(node);
  }

  std::vector<Chain> mBuckets;  // made on the first insertion: most tables stay empty
  uint32_t mBucketCount;
  uint32_t mMask;  // bucket count - 1 when it is a power of two above 1, else 0
  uint32_t mCount = 0;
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
