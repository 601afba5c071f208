// The value of a link-list field: a sequence of TLinkValue with the vector
// operations the database, the readers and the scripts use, held in one
// pointer. Nearly every link list of a project is empty, so the empty list
// is a null pointer: a slot of zero bytes is an empty list without any
// constructor having run, and ending an empty list is one test. A list with
// entries (or with room reserved) owns one heap block: its size, its
// capacity, then the entries.
//
// The in-memory block is never stored: the project and savegame formats
// write the entries one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "database/Link.h"

class TLinkList {
 public:
  using value_type = TLinkValue;
  using size_type = size_t;
  using difference_type = ptrdiff_t;
  using reference = TLinkValue&;
  using const_reference = const TLinkValue&;
  using pointer = TLinkValue*;
  using const_pointer = const TLinkValue*;
  using iterator = TLinkValue*;
  using const_iterator = const TLinkValue*;

  constexpr TLinkList() noexcept = default;
  TLinkList(std::initializer_list<TLinkValue> values) { Assign(values.begin(), values.size()); }
  TLinkList(const TLinkList& other) { Assign(other.data(), other.size()); }
  TLinkList(TLinkList&& other) noexcept : mBlock(std::exchange(other.mBlock, nullptr)) {}
  ~TLinkList() {
    if (mBlock) Release(mBlock);
  }
  TLinkList& operator=(const TLinkList& other) {
    if (this != &other) Assign(other.data(), other.size());
    return *this;
  }
  TLinkList& operator=(TLinkList&& other) noexcept {
    if (this != &other) {
      if (mBlock) Release(mBlock);
      mBlock = std::exchange(other.mBlock, nullptr);
    }
    return *this;
  }
  TLinkList& operator=(std::initializer_list<TLinkValue> values) {
    Assign(values.begin(), values.size());
    return *this;
  }

  size_t size() const { return mBlock ? mBlock->size : 0; }
  bool empty() const { return size() == 0; }
  size_t capacity() const { return mBlock ? mBlock->capacity : 0; }

  TLinkValue* data() { return mBlock ? Values(mBlock) : nullptr; }
  const TLinkValue* data() const { return mBlock ? Values(mBlock) : nullptr; }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  TLinkValue& operator[](size_t index) { return Values(mBlock)[index]; }
  const TLinkValue& operator[](size_t index) const { return Values(mBlock)[index]; }
  TLinkValue& front() { return Values(mBlock)[0]; }
  const TLinkValue& front() const { return Values(mBlock)[0]; }
  TLinkValue& back() { return Values(mBlock)[mBlock->size - 1]; }
  const TLinkValue& back() const { return Values(mBlock)[mBlock->size - 1]; }

  // Values are taken by copy, so an entry of this very list may be passed
  // while the block moves.
  void push_back(TLinkValue value) {
    if (!mBlock || mBlock->size == mBlock->capacity) Grow(size() + 1);
    Values(mBlock)[mBlock->size++] = value;
  }
  template <typename... Args>
  TLinkValue& emplace_back(Args&&... args) {
    push_back(TLinkValue(std::forward<Args>(args)...));
    return back();
  }
  void pop_back() { --mBlock->size; }
  iterator insert(const_iterator position, TLinkValue value);
  iterator erase(const_iterator position) { return erase(position, position + 1); }
  iterator erase(const_iterator first, const_iterator last);

  // Keeps the block, as a list about to be refilled wants.
  void clear() {
    if (mBlock) mBlock->size = 0;
  }
  // Room for `count` entries; a request within the capacity (an empty list
  // asked for none among them) changes nothing.
  void reserve(size_t count) {
    if (count > capacity()) Grow(count);
  }
  // New entries are TLinkValue() (the empty link) unless given.
  void resize(size_t count, TLinkValue value = TLinkValue());
  void shrink_to_fit();
  void swap(TLinkList& other) noexcept { std::swap(mBlock, other.mBlock); }
  friend void swap(TLinkList& a, TLinkList& b) noexcept { a.swap(b); }

  // Removes the entries for which pred(entry) is true, keeping the order of
  // the others; answers how many went (as std::erase_if does for vectors).
  template <typename Pred>
  friend size_t erase_if(TLinkList& list, Pred pred) {
    TLinkValue* kept = list.begin();
    for (const TLinkValue& entry : list)
      if (!pred(entry)) *kept++ = entry;
    const size_t gone = static_cast<size_t>(list.end() - kept);
    list.erase(kept, list.end());
    return gone;
  }

  // Entry by entry, field for field (TLinkValue::Equals is the looser rule
  // the field comparisons use).
  friend bool operator==(const TLinkList& a, const TLinkList& b);

 private:
  struct TBlock {
    uint32_t size;
    uint32_t capacity;
  };
  static_assert(alignof(TLinkValue) <= alignof(TBlock) && sizeof(TBlock) % alignof(TLinkValue) == 0);

  static TLinkValue* Values(TBlock* block) { return reinterpret_cast<TLinkValue*>(block + 1); }
  static const TLinkValue* Values(const TBlock* block) { return reinterpret_cast<const TLinkValue*>(block + 1); }
  static size_t BlockBytes(size_t entries) { return sizeof(TBlock) + entries * sizeof(TLinkValue); }
  static void Release(TBlock* block);
  // Room for at least `count` entries: at least twice the old capacity, so
  // that appending one by one copies each entry a bounded number of times.
  void Grow(size_t count);
  void Assign(const TLinkValue* values, size_t count);

  TBlock* mBlock = nullptr;
};
