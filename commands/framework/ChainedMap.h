// TChainedMap: the string-keyed maps of the command layer (the flag maps of
// a syntax, the flag values of a parser, the command registry). A fixed
// number of buckets chosen by the type, never grown; the bucket of a key is
// the one-at-a-time hash of its units (UTF-16 units up to the first zero
// unit; bytes taken as signed chars, sign-extended) modulo the bucket count.
// A new key goes to the end of its bucket's chain; walking visits bucket 0
// to the last and each chain from its head, so the walk order is part of
// what scripts see (which flag is reported first).
//
// The map owns its nodes; values are whatever the owner keeps in them
// (unique_ptr for owned records). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace chained_map {

constexpr uint32_t Mix(uint32_t h, uint32_t unit) {
  h += unit;
  h *= 1025u;
  h ^= h >> 6;
  return h;
}
constexpr uint32_t Finish(uint32_t h) {
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}
constexpr uint32_t Hash(std::u16string_view key) {
  uint32_t h = 0;
  for (char16_t unit : key) {
    if (unit == 0) break;
    h = Mix(h, unit);
  }
  return Finish(h);
}
constexpr uint32_t Hash(std::string_view key) {
  uint32_t h = 0;
  for (char byte : key) h = Mix(h, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte))));
  return Finish(h);
}

}  // namespace chained_map

template <typename Key, typename Value, uint32_t kBuckets>
class TChainedMap {
 public:
  using TKeyView = std::basic_string_view<typename Key::value_type>;
  static constexpr uint32_t kBucketCount = kBuckets;

  TChainedMap() = default;
  ~TChainedMap() { Clear(); }
  TChainedMap(const TChainedMap&) = delete;
  TChainedMap& operator=(const TChainedMap&) = delete;

  static uint32_t BucketOf(TKeyView key) { return chained_map::Hash(key) % kBuckets; }

  // The value under the key, or null. `bucket` may be given when the caller
  // knows it (a name hashed at compile time).
  Value* Find(TKeyView key) const { return FindIn(BucketOf(key), key); }
  Value* FindIn(uint32_t bucket, TKeyView key) const {
    for (TNode* node = mHeads[bucket]; node; node = node->next.get()) {
      if (node->key.size() == key.size() && TKeyView(node->key) == key) return &node->value;
    }
    return nullptr;
  }
  // Appends a new entry without looking for the key.
  Value& Append(TKeyView key, Value value) {
    std::unique_ptr<TNode>* link = &mHeads[BucketOf(key)].owner;
    while (*link) link = &(*link)->next;
    *link = std::make_unique<TNode>(TNode{Key(key), std::move(value), nullptr});
    ++mSize;
    return (*link)->value;
  }
  // Replaces the value of an existing key in place, else appends.
  Value& Set(TKeyView key, Value value) {
    if (Value* held = Find(key)) {
      *held = std::move(value);
      return *held;
    }
    return Append(key, std::move(value));
  }
  // (key, value) in walk order.
  template <typename F>
  void Walk(F&& visit) const {
    for (const THead& head : mHeads) {
      for (TNode* node = head; node; node = node->next.get()) visit(node->key, node->value);
    }
  }
  // Frees the nodes in walk order (each value's destructor runs).
  void Clear() {
    for (THead& head : mHeads) {
      std::unique_ptr<TNode> node = std::move(head.owner);
      while (node) node = std::move(node->next);
    }
    mSize = 0;
  }
  uint32_t Size() const { return mSize; }
  bool Empty() const { return mSize == 0; }

 private:
  struct TNode {
    Key key;
    Value value;
    std::unique_ptr<TNode> next;
  };
  struct THead {
    std::unique_ptr<TNode> owner;
    operator TNode*() const { return owner.get(); }
  };
  std::array<THead, kBuckets> mHeads{};
  uint32_t mSize = 0;
};
