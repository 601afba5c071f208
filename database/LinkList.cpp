/*
 * Allocates, fills, shifts and compares the one heap block behind a link list. Grow at least
 * doubles the room and keeps the entries, while Assign allocates exactly what it needs and
 * replaces them. Both obtain the new block before freeing the old one, so a failed allocation
 * throws with the list unchanged. Once a block is replaced, earlier entry pointers and iterators
 * are invalid.
 */
#include "database/LinkList.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

// Entries move with the block by their bytes (realloc, memmove).
static_assert(std::is_trivially_copyable_v<TLinkValue> && std::is_trivially_destructible_v<TLinkValue>);

namespace {

// Size and capacity are stored as uint32_t, so a larger count is refused before it is narrowed.
constexpr size_t kMostEntries = UINT32_MAX;

}  // namespace

void TLinkList::Release(TBlock* block) { std::free(block); }

void TLinkList::Grow(size_t count) {
  if (count > kMostEntries) throw std::length_error("link list too long");
  const size_t old = capacity();
  // Doubling stops at the limit. Without a block old is 0 and room becomes count, so appending one
  // by one gives capacities 1, 2, 4, 8.
  size_t room = old > kMostEntries / 2 ? kMostEntries : old * 2;
  if (room < count) room = count;
  // A new block and a copy: realloc, growing blocks in place among the
  // others, made filling many lists one entry at a time slower.
  auto* grown = static_cast<TBlock*>(std::malloc(BlockBytes(room)));
  if (!grown) throw std::bad_alloc();
  grown->size = 0;
  if (mBlock) {
    grown->size = mBlock->size;
    std::memcpy(Values(grown), Values(mBlock), mBlock->size * sizeof(TLinkValue));
    Release(mBlock);
  }
  mBlock = grown;
  mBlock->capacity = static_cast<uint32_t>(room);
}

void TLinkList::Assign(const TLinkValue* values, size_t count) {
  if (count > capacity()) {
    // The old entries are not kept: a new block, not a moved one.
    if (count > kMostEntries) throw std::length_error("link list too long");
    void* block = std::malloc(BlockBytes(count));
    if (!block) throw std::bad_alloc();
    if (mBlock) Release(mBlock);
    mBlock = static_cast<TBlock*>(block);
    mBlock->capacity = static_cast<uint32_t>(count);
  }
  if (mBlock) {
    // With count 0 the source may be null, which memcpy must not be given.
    if (count > 0) std::memcpy(Values(mBlock), values, count * sizeof(TLinkValue));
    mBlock->size = static_cast<uint32_t>(count);
  }
}

TLinkList::iterator TLinkList::insert(const_iterator position, TLinkValue value) {
  // The index is taken first because Grow may free the block that position points into.
  const size_t at = static_cast<size_t>(position - begin());
  if (!mBlock || mBlock->size == mBlock->capacity) Grow(size() + 1);
  TLinkValue* values = Values(mBlock);
  std::memmove(values + at + 1, values + at, (mBlock->size - at) * sizeof(TLinkValue));
  values[at] = value;
  ++mBlock->size;
  return values + at;
}

TLinkList::iterator TLinkList::erase(const_iterator first, const_iterator last) {
  TLinkValue* values = data();
  const size_t from = static_cast<size_t>(first - values);
  const size_t to = static_cast<size_t>(last - values);
  // This also covers a list without a block, where mBlock must not be read below.
  if (from == to) return values + from;
  // Erasing [1, 3) from five entries moves the last 2 down to index 1 and leaves size 3.
  std::memmove(values + from, values + to, (mBlock->size - to) * sizeof(TLinkValue));
  mBlock->size -= static_cast<uint32_t>(to - from);
  return values + from;
}

void TLinkList::resize(size_t count, TLinkValue value) {
  const size_t old = size();
  if (count <= old) {
    if (mBlock) mBlock->size = static_cast<uint32_t>(count);
    return;
  }
  reserve(count);
  TLinkValue* values = Values(mBlock);
  for (size_t i = old; i < count; ++i) values[i] = value;
  mBlock->size = static_cast<uint32_t>(count);
}

void TLinkList::shrink_to_fit() {
  if (!mBlock || mBlock->size == mBlock->capacity) return;
  if (mBlock->size == 0) {
    Release(std::exchange(mBlock, nullptr));
    return;
  }
  // When realloc fails the old block is still valid, so the list just keeps its spare room.
  if (void* shrunk = std::realloc(mBlock, BlockBytes(mBlock->size))) {
    mBlock = static_cast<TBlock*>(shrunk);
    mBlock->capacity = mBlock->size;
  }
}

bool operator==(const TLinkList& a, const TLinkList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const TLinkValue& x = a[i];
    const TLinkValue& y = b[i];
    if (x.link != y.link || x.fieldId != y.fieldId || x.flags != y.flags) return false;
  }
  return true;
}
