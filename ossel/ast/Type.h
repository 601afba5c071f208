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

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

class bpType;

// The template arguments of a type. Most types have none (a tree holds tens
// of thousands of types, resolution copies them by the hundred thousand), so
// the list is one pointer wide and holds its vector only while it has
// arguments. It offers the vector operations the compiler uses and reads as
// a `const std::vector<bpType>&` wherever one is wanted.
class TypeArgumentList {
 public:
  using Vector = std::vector<bpType>;
  using value_type = bpType;
  using iterator = Vector::iterator;
  using const_iterator = Vector::const_iterator;

  TypeArgumentList() = default;
  TypeArgumentList(std::initializer_list<bpType> items);
  TypeArgumentList(Vector items);  // NOLINT: a vector stands where a list is wanted
  TypeArgumentList(const TypeArgumentList& other);
  TypeArgumentList(TypeArgumentList&& other) noexcept = default;
  TypeArgumentList& operator=(const TypeArgumentList& other);
  TypeArgumentList& operator=(TypeArgumentList&& other) noexcept = default;
  ~TypeArgumentList();

  size_t size() const;
  bool empty() const;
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
  void clear() { mItems.reset(); }

  // The arguments as a vector (a shared empty one without arguments).
  const Vector& Items() const;
  operator const Vector&() const { return Items(); }  // NOLINT: read where a vector is wanted

 private:
  Vector& Grown();

  std::unique_ptr<Vector> mItems;  // null while empty
};

class bpType {
 public:
  ETypeKind kind = ETypeKind::Void;
  uint8_t isRef = 0;              // written with "ref"
  TypeArgumentList arguments;     // template arguments, owned
  std::string name;               // UTF-8; empty for built-in kinds
  ClassDef* classDef = nullptr;   // set by resolution; not owned
  const void* record = nullptr;   // run-time type record of a type value; not owned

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
  static bpType ObjectType(std::string name, int32_t mode);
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
inline TypeArgumentList::TypeArgumentList(std::initializer_list<bpType> items)
    : mItems(items.size() ? std::make_unique<Vector>(items) : nullptr) {}
inline TypeArgumentList::TypeArgumentList(Vector items)
    : mItems(items.empty() ? nullptr : std::make_unique<Vector>(std::move(items))) {}
inline TypeArgumentList::TypeArgumentList(const TypeArgumentList& other)
    : mItems(other.empty() ? nullptr : std::make_unique<Vector>(*other.mItems)) {}
inline TypeArgumentList& TypeArgumentList::operator=(const TypeArgumentList& other) {
  if (this == &other) return *this;
  if (other.empty()) {
    mItems.reset();
  } else if (mItems) {
    *mItems = *other.mItems;
  } else {
    mItems = std::make_unique<Vector>(*other.mItems);
  }
  return *this;
}
inline TypeArgumentList::~TypeArgumentList() = default;
inline const TypeArgumentList::Vector& TypeArgumentList::Items() const {
  static const Vector none;
  return mItems ? *mItems : none;
}
inline TypeArgumentList::Vector& TypeArgumentList::Grown() {
  if (!mItems) mItems = std::make_unique<Vector>();
  return *mItems;
}
inline size_t TypeArgumentList::size() const { return mItems ? mItems->size() : 0; }
inline bool TypeArgumentList::empty() const { return !mItems || mItems->empty(); }
inline bpType& TypeArgumentList::operator[](size_t i) { return (*mItems)[i]; }
inline const bpType& TypeArgumentList::operator[](size_t i) const { return (*mItems)[i]; }
inline bpType& TypeArgumentList::front() { return mItems->front(); }
inline const bpType& TypeArgumentList::front() const { return mItems->front(); }
inline bpType& TypeArgumentList::back() { return mItems->back(); }
inline const bpType& TypeArgumentList::back() const { return mItems->back(); }
// Without arguments the range is that of a shared empty vector, which no
// one writes to: an empty range has no element to write.
inline TypeArgumentList::iterator TypeArgumentList::begin() {
  static Vector none;
  return mItems ? mItems->begin() : none.begin();
}
inline TypeArgumentList::iterator TypeArgumentList::end() {
  static Vector none;
  return mItems ? mItems->end() : none.end();
}
inline TypeArgumentList::const_iterator TypeArgumentList::begin() const { return Items().begin(); }
inline TypeArgumentList::const_iterator TypeArgumentList::end() const { return Items().end(); }
inline void TypeArgumentList::push_back(const bpType& item) { Grown().push_back(item); }
inline void TypeArgumentList::push_back(bpType&& item) { Grown().push_back(std::move(item)); }
template <typename... A>
bpType& TypeArgumentList::emplace_back(A&&... args) {
  return Grown().emplace_back(std::forward<A>(args)...);
}
inline TypeArgumentList::iterator TypeArgumentList::insert(const_iterator position, bpType item) {
  const auto offset = mItems ? position - mItems->cbegin() : 0;
  Vector& items = Grown();
  return items.insert(items.cbegin() + offset, std::move(item));
}
inline TypeArgumentList::iterator TypeArgumentList::erase(const_iterator position) { return mItems->erase(position); }
inline void TypeArgumentList::pop_back() { mItems->pop_back(); }
inline void TypeArgumentList::resize(size_t count) {
  if (count == 0) {
    mItems.reset();
  } else {
    Grown().resize(count);
  }
}
inline void TypeArgumentList::reserve(size_t count) {
  if (count) Grown().reserve(count);
}
