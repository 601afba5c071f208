// bpType: the value that describes an Ossel type wherever the syntax tree or
// the compiler needs one (the written type of a parameter or variable, the
// result and signature of a function, the element of an array, the resolved
// type of an expression).
//
// A plain value: nodes hold it by value (or through a pointer they alone
// own); it owns its argument list and its name, never the class or record it
// links to. A type as the tree creator writes it or the stored-code reader
// reads it carries a kind and a name; resolution completes it with its class.
//
// The kind numbers are stored in the stored-code format and compared
// everywhere: ETypeKind defines them once. A kind read from stored code may
// lie outside the table (23 and above); such a type has size 0 and no text.
//
// Threads: types are made and compared on the compiling thread (the main
// thread during game load); the shared constants below are made on first use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/ast/NodeMemory.h"

class ClassDef;
struct ValueTypeRecord;

enum class ETypeKind : int32_t {
  Void = 0,         // "void": the empty type
  Infer = 1,        // "<>": result still to be inferred (lambdas)
  Placeholder = 2,  // "<>"
  Any = 3,
  Bool = 4,
  Int = 5,
  Char = 6,
  Float = 7,
  Double = 8,
  Long = 9,        // 64-bit integer
  Enum = 10,       // enumeration value, printed by its enumeration's name
  String = 11,     // the 32-byte string value
  Object = 12,     // counted reference to an object of a class
  Struct = 13,     // value of a struct
  Array = 14,      // one argument: the element type
  Unnamed15 = 15,  // no storage, no source text
  FuncPtr = 16,    // arguments: parameter types, then the result type
  MemFuncPtr = 17,
  Closure = 18,
  Range = 19,
  TypeValue = 20,  // a type used as a value
  Native = 21,     // unmanaged engine object: plain reference, not counted
  Byte = 22,
};
inline constexpr int32_t kTypeKindCount = 23;

// The one-at-a-time hash of a byte string up to its first zero byte, each
// byte taken as a signed 8-bit value, in 32-bit unsigned arithmetic (the
// foundation's narrow text hash). The name tables and bpType::Hash use it.
uint32_t NameHash(std::string_view key);

// A name in the tree (a type's, a variable's): one pointer to its text in
// the process's pool of names, which keeps each distinct text once and for
// the process's life (a program uses few names, and its types and names are
// copied by the hundred thousand). Copying a name copies the pointer, and two
// names are equal when their pointers are; setting one from a text looks the
// text up (under a lock: names are set on every compiling thread). It reads
// like the std::string it stands for, and is one where a string is wanted.
// Moving a name leaves the other empty, as moving a string does.
class PooledName {
 public:
  PooledName() noexcept : mText(&EmptyText()) {}
  explicit PooledName(std::string_view text) : mText(text.empty() ? &EmptyText() : &Intern(text)) {}
  PooledName(const PooledName&) noexcept = default;
  PooledName(PooledName&& other) noexcept : mText(other.mText) { other.mText = &EmptyText(); }
  PooledName& operator=(const PooledName&) noexcept = default;
  PooledName& operator=(PooledName&& other) noexcept {
    mText = other.mText;
    if (&other != this) other.mText = &EmptyText();
    return *this;
  }
  PooledName& operator=(std::string_view text) { return *this = PooledName(text); }
  PooledName& operator=(const std::string& text) { return *this = PooledName(text); }
  PooledName& operator=(const char* text) { return *this = PooledName(text); }

  const std::string& str() const { return *mText; }
  operator const std::string&() const { return *mText; }  // NOLINT: a name is read as its text
  operator std::string_view() const { return *mText; }    // NOLINT: a name is read as its text
  const char* c_str() const { return mText->c_str(); }
  const char* data() const { return mText->data(); }
  size_t size() const { return mText->size(); }
  size_t length() const { return mText->size(); }
  bool empty() const { return mText->empty(); }
  char front() const { return mText->front(); }
  char back() const { return mText->back(); }
  char operator[](size_t i) const { return (*mText)[i]; }
  std::string::const_iterator begin() const { return mText->begin(); }
  std::string::const_iterator end() const { return mText->end(); }
  bool starts_with(std::string_view text) const { return std::string_view(*mText).starts_with(text); }
  bool ends_with(std::string_view text) const { return std::string_view(*mText).ends_with(text); }
  size_t find(std::string_view text, size_t from = 0) const { return mText->find(text, from); }
  size_t find(char c, size_t from = 0) const { return mText->find(c, from); }
  size_t rfind(char c, size_t from = std::string::npos) const { return mText->rfind(c, from); }
  std::string substr(size_t from, size_t count = std::string::npos) const { return mText->substr(from, count); }
  int compare(std::string_view text) const { return std::string_view(*mText).compare(text); }
  void clear() { mText = &EmptyText(); }

  friend bool operator==(const PooledName& a, const PooledName& b) { return a.mText == b.mText; }
  friend bool operator==(const PooledName& a, std::string_view b) { return std::string_view(*a.mText) == b; }
  friend bool operator==(const PooledName& a, const std::string& b) { return *a.mText == b; }
  friend bool operator==(const PooledName& a, const char* b) { return *a.mText == b; }
  friend auto operator<=>(const PooledName& a, const PooledName& b) { return a.str() <=> b.str(); }
  friend std::string operator+(const PooledName& a, std::string_view b) { return std::string(a.str()).append(b); }
  friend std::string operator+(const PooledName& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const PooledName& a, const char* b) { return a.str() + b; }
  friend std::string operator+(const PooledName& a, char b) { return a.str() + b; }
  friend std::string operator+(std::string_view a, const PooledName& b) { return std::string(a).append(b.str()); }
  friend std::string operator+(const std::string& a, const PooledName& b) { return a + b.str(); }
  friend std::string operator+(std::string&& a, const PooledName& b) { return std::move(a.append(b.str())); }
  friend std::string operator+(const char* a, const PooledName& b) { return a + b.str(); }
  friend std::string operator+(char a, const PooledName& b) { return a + b.str(); }
  friend std::string operator+(const PooledName& a, const PooledName& b) { return a.str() + b.str(); }
  friend std::string& operator+=(std::string& a, const PooledName& b) { return a.append(b.str()); }

 private:
  // The one empty text, never destroyed (names may be read by static
  // destructors).
  static const std::string& EmptyText() {
    static const std::string* const empty = new std::string;
    return *empty;
  }
  // The pool's copy of the text (not empty), added on first use.
  static const std::string& Intern(std::string_view text);

  const std::string* mText;
};

class bpType;

// The template arguments of a type. Most types have none (a tree holds tens
// of thousands of types, resolution copies them by the hundred thousand), so
// the list is one pointer wide, null while empty, and its arguments live in
// one block with their count and room in front. It offers the vector
// operations the compiler uses; ToVector gives a vector where one is wanted.
//
// Copies share the block (a signature copied into every call of its
// function costs a count, not a block): a list is a value all the same,
// since every operation that may change the arguments, or hands out a
// changeable one (the non-const accessors and iterators), first gives the
// list a block of its own when another list shares it. A changeable
// argument reached that way is therefore never seen through a copy made
// before; keep it no longer than the list is left unchanged and uncopied.
// Assigning to a list that holds a block of its own reuses that block, as a
// vector would. The count is atomic: lists on different threads may share
// a block (the engine's global classes), each list on one thread at a time.
// Blocks come from the node memory, as the nodes whose types hold most of
// them do; a block lives as long as a list holds it, whatever becomes of the
// tree it was read or made for (a resolved type copied out of a tree keeps
// its arguments when the tree is freed).
class TypeArgumentList {
 public:
  using value_type = bpType;
  using iterator = bpType*;
  using const_iterator = const bpType*;

  TypeArgumentList() = default;
  TypeArgumentList(std::initializer_list<bpType> items);
  TypeArgumentList(const std::vector<bpType>& items);  // NOLINT: a vector stands where a list is wanted
  TypeArgumentList(const TypeArgumentList& other) noexcept;
  TypeArgumentList(TypeArgumentList&& other) noexcept : mBlock(other.mBlock) { other.mBlock = nullptr; }
  TypeArgumentList& operator=(const TypeArgumentList& other);
  TypeArgumentList& operator=(TypeArgumentList&& other) noexcept;
  ~TypeArgumentList() { clear(); }

  size_t size() const { return mBlock ? mBlock->size : 0; }
  bool empty() const { return size() == 0; }
  bpType& operator[](size_t i);
  const bpType& operator[](size_t i) const;
  bpType& front();
  const bpType& front() const;
  bpType& back();
  const bpType& back() const;
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  void push_back(const bpType& item);
  void push_back(bpType&& item);
  template <typename... A>
  bpType& emplace_back(A&&... args);
  iterator insert(const_iterator position, bpType item);
  iterator erase(const_iterator position);
  void pop_back();
  void resize(size_t count);
  void reserve(size_t count);
  // Gives the block up: its arguments are destroyed with its last list.
  void clear();

  std::vector<bpType> ToVector() const;
  // Whether both lists hold the very same block (copies not changed since).
  bool SharesBlockWith(const TypeArgumentList& other) const { return mBlock == other.mBlock; }

 private:
  struct Block {
    std::atomic<uint32_t> lists;  // the lists sharing the block
    uint32_t size;
    uint32_t capacity;
    uint32_t unused;
  };
  bpType* Data() const;
  bool Shared() const { return mBlock && mBlock->lists.load(std::memory_order_acquire) > 1; }
  // A block of its own before a change (a copy of the shared arguments).
  void Detach() {
    if (Shared()) Reserve(mBlock->capacity);
  }
  // One list fewer on the block; the last one destroys the arguments.
  static void Release(Block* block) noexcept;
  // A block of its own with room for at least `count` arguments (the ones
  // held moved over, or copied from a shared block).
  void Reserve(size_t count);
  // Copies of the items into an empty list; a throwing copy leaves it empty.
  void CopyFrom(const bpType* items, size_t count);

  Block* mBlock = nullptr;
};

class bpType {
 public:
  ETypeKind kind = ETypeKind::Void;
  uint8_t isRef = 0;              // written with "ref"
  TypeArgumentList arguments;     // template arguments, owned
  PooledName name;                  // UTF-8; empty for built-in kinds
  ClassDef* classDef = nullptr;   // set by resolution; not owned
  const void* record = nullptr;   // run-time type record of a type value; not owned

  // A type held through a pointer (a variable's written type) comes from
  // the node memory with the node that holds it.
  static void* operator new(std::size_t size) { return node_memory_detail::New(size); }
  static void operator delete(void* pointer, std::size_t size) { node_memory_detail::Free(pointer, size); }
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}

  bpType() = default;
  bpType(const bpType&) = default;
  bpType(bpType&&) noexcept = default;
  bpType& operator=(const bpType&) = default;
  // Takes the argument list and the name over (the other is left with
  // neither); kind, links and mark are copied. Moving a type into itself
  // leaves it unchanged.
  bpType& operator=(bpType&& other) noexcept;
  ~bpType() = default;

  static bpType FromKind(ETypeKind kind);
  // Kind 12 with that name; the reference mark is set when mode is 1.
  static bpType ObjectType(std::string_view name, int32_t mode);
  // A type of that kind whose arguments are the given types, in order (the
  // builders take them over).
  static bpType WithArgument(ETypeKind kind, bpType argument);
  static bpType WithTwoArguments(ETypeKind kind, bpType first, bpType second);
  static bpType WithThreeArguments(ETypeKind kind, bpType first, bpType second, bpType third);

  // The bucket of a type in a table keyed by types: its kind, name and
  // argument count and, of its arguments, only their kinds and names.
  static uint32_t Hash(const bpType& type, uint32_t bucketCount);

  // The type's Ossel source text; "ref " in front of a reference-marked type
  // unless withoutRef is set (arguments always print their own mark).
  std::string GetName(bool withoutRef) const;
  // Storage size of a value in bytes (a struct: its class's value size).
  int32_t GetSize() const;
  // Same kind, pairwise equal arguments and, for object, struct and native
  // types, the same name ("null" on the other side equals "object" here).
  // The reference mark is not compared.
  bool Equals(const bpType& other) const;
  // A copy with every object or struct type named like the i-th template
  // parameter replaced by the i-th argument type; links are cleared on every
  // other level, for the caller to resolve the result again.
  bpType Substitute(const std::vector<std::string>& parameterNames, const std::vector<bpType>& argumentTypes) const;

  bool IsEmpty() const { return kind == ETypeKind::Void; }

  // Defined with the value routines (ValueTypes.cpp).
  // The routine that drops a value of the type, or null: string clean-up,
  // object (weak) reference drop unless reference-marked (evenIfRef
  // overrides), a struct class's own release, closure drop.
  void* GetReleaseFunction(bool evenIfRef, bool weak) const;
  // The shared value-type (boxing) record of the type: ValueTypeRecordFor.
  const ValueTypeRecord* GetBoxInfo() const;
};

// The process-wide constant types: literal nodes and nodes without a type
// answer with these.
const bpType& EmptyType();
const bpType& SharedType(ETypeKind kind);  // a built-in kind without name
const bpType& NullType();                  // kind 12 named "null"
const bpType& WideStringType();            // the struct "wstring"

// ---- TypeArgumentList (inline: every layer walks type arguments) ----
inline bpType* TypeArgumentList::Data() const { return mBlock ? reinterpret_cast<bpType*>(mBlock + 1) : nullptr; }
inline bpType& TypeArgumentList::operator[](size_t i) {
  Detach();
  return Data()[i];
}
inline const bpType& TypeArgumentList::operator[](size_t i) const { return Data()[i]; }
inline bpType& TypeArgumentList::front() {
  Detach();
  return Data()[0];
}
inline const bpType& TypeArgumentList::front() const { return Data()[0]; }
inline bpType& TypeArgumentList::back() {
  Detach();
  return Data()[size() - 1];
}
inline const bpType& TypeArgumentList::back() const { return Data()[size() - 1]; }
inline TypeArgumentList::iterator TypeArgumentList::begin() {
  Detach();
  return Data();
}
inline TypeArgumentList::iterator TypeArgumentList::end() {
  Detach();
  return Data() + size();
}
inline TypeArgumentList::const_iterator TypeArgumentList::begin() const { return Data(); }
inline TypeArgumentList::const_iterator TypeArgumentList::end() const { return Data() + size(); }

inline void TypeArgumentList::CopyFrom(const bpType* items, size_t count) {
  if (count == 0) return;
  reserve(count);
  try {
    for (size_t i = 0; i < count; ++i) {
      new (Data() + i) bpType(items[i]);
      ++mBlock->size;
    }
  } catch (...) {
    clear();  // a constructor's list has no destructor to run yet
    throw;
  }
}
inline TypeArgumentList::TypeArgumentList(std::initializer_list<bpType> items) { CopyFrom(items.begin(), items.size()); }
inline TypeArgumentList::TypeArgumentList(const std::vector<bpType>& items) { CopyFrom(items.data(), items.size()); }
inline TypeArgumentList::TypeArgumentList(const TypeArgumentList& other) noexcept : mBlock(other.mBlock) {
  if (mBlock) mBlock->lists.fetch_add(1, std::memory_order_relaxed);
}
inline TypeArgumentList& TypeArgumentList::operator=(const TypeArgumentList& other) {
  if (this == &other || mBlock == other.mBlock) return *this;
  if (other.empty()) {
    clear();
    return *this;
  }
  if (!mBlock || Shared()) {
    // Shares the other block; `other` may live in the block given up.
    Block* old = mBlock;
    mBlock = other.mBlock;
    mBlock->lists.fetch_add(1, std::memory_order_relaxed);
    if (old) Release(old);
    return *this;
  }
  const size_t common = std::min(size(), other.size());
  for (size_t i = 0; i < common; ++i) (*this)[i] = other[i];
  while (size() > other.size()) pop_back();
  reserve(other.size());
  for (size_t i = common; i < other.size(); ++i) push_back(other[i]);
  return *this;
}
inline TypeArgumentList& TypeArgumentList::operator=(TypeArgumentList&& other) noexcept {
  if (this != &other) {
    clear();
    mBlock = other.mBlock;
    other.mBlock = nullptr;
  }
  return *this;
}
inline void TypeArgumentList::Release(Block* block) noexcept {
  if (block->lists.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  auto* items = reinterpret_cast<bpType*>(block + 1);
  for (size_t i = block->size; i-- > 0;) items[i].~bpType();
  const size_t bytes = sizeof(Block) + size_t{block->capacity} * sizeof(bpType);
  block->~Block();
  node_memory_detail::Free(block, bytes);
}
inline void TypeArgumentList::clear() {
  if (!mBlock) return;
  Block* old = mBlock;
  mBlock = nullptr;
  Release(old);
}
inline void TypeArgumentList::Reserve(size_t count) {
  static_assert(sizeof(Block) % alignof(bpType) == 0, "the arguments follow the header aligned");
  if (count > UINT32_MAX) throw std::bad_alloc();
  if (count == 0) count = 1;
  auto* block =
      new (node_memory_detail::New(sizeof(Block) + count * sizeof(bpType))) Block{{1}, 0, static_cast<uint32_t>(count), 0};
  auto* items = reinterpret_cast<bpType*>(block + 1);
  if (Shared()) {
    try {
      for (size_t i = 0; i < size(); ++i) {
        new (items + i) bpType(Data()[i]);
        ++block->size;
      }
    } catch (...) {
      Release(block);
      throw;
    }
  } else {
    for (size_t i = 0; i < size(); ++i) {
      new (items + i) bpType(std::move(Data()[i]));
      ++block->size;
    }
  }
  Block* old = mBlock;
  mBlock = block;
  if (old) Release(old);
}
inline void TypeArgumentList::reserve(size_t count) {
  if (count > (mBlock ? mBlock->capacity : 0)) Reserve(count);
}
inline void TypeArgumentList::push_back(const bpType& item) {
  if (mBlock && mBlock->size < mBlock->capacity && !Shared()) {
    new (Data() + mBlock->size) bpType(item);
    ++mBlock->size;
  } else {
    push_back(bpType(item));
  }
}
inline void TypeArgumentList::push_back(bpType&& item) {
  if (!mBlock || mBlock->size == mBlock->capacity || Shared()) {
    bpType kept(std::move(item));  // the item may be one of the arguments
    Reserve(!mBlock ? 1 : mBlock->size == mBlock->capacity ? 2 * size_t{mBlock->capacity} : mBlock->capacity);
    new (Data() + mBlock->size) bpType(std::move(kept));
  } else {
    new (Data() + mBlock->size) bpType(std::move(item));
  }
  ++mBlock->size;
}
template <typename... A>
bpType& TypeArgumentList::emplace_back(A&&... args) {
  push_back(bpType(std::forward<A>(args)...));
  return back();
}
inline TypeArgumentList::iterator TypeArgumentList::insert(const_iterator position, bpType item) {
  const size_t index = mBlock ? static_cast<size_t>(position - Data()) : 0;
  push_back(std::move(item));
  std::rotate(begin() + index, end() - 1, end());
  return begin() + index;
}
inline TypeArgumentList::iterator TypeArgumentList::erase(const_iterator position) {
  const size_t index = static_cast<size_t>(position - Data());
  Detach();
  std::move(begin() + index + 1, end(), begin() + index);
  pop_back();
  return begin() + index;
}
inline void TypeArgumentList::pop_back() {
  Detach();
  Data()[mBlock->size - 1].~bpType();
  --mBlock->size;
}
inline void TypeArgumentList::resize(size_t count) {
  if (count == 0) {
    clear();
    return;
  }
  while (size() > count) pop_back();
  reserve(count);
  while (size() < count) push_back(bpType());
}
inline std::vector<bpType> TypeArgumentList::ToVector() const { return std::vector<bpType>(begin(), end()); }
