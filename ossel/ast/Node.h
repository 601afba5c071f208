// INode: the base of every node of an Ossel syntax tree, and the table of
// the 44 node kinds.
//
// A tree comes from the tree creator (parsed source), the stored-code reader
// (nodes made empty by kind, then filled), the engine bindings (definition
// nodes describing native classes and functions) and the semantic analysis
// (auxiliary nodes made while it resolves and lowers). It is then resolved
// and lowered to code through the node's virtual operations; storing,
// cloning, printing and walking are virtual operations too. The slot order of
// those operations is fixed (below); where a later layer supplies a body, the
// base body here does what a node without one does.
//
// Ownership: a node owns its children, its lists of children, its strings and
// the types it holds; fields documented as links are not released. Each node
// has exactly one owner. `parent` names that owner where the language
// service's walk has set it, and is never followed for releasing.
//
// Strings held by nodes are UTF-8 byte strings. Trees live on the compiling
// thread and take no locks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/ast/NodeMemory.h"
#include "ossel/ast/Type.h"

class CodeBuffer;         // the stored-code byte buffer
class GenerationContext;  // the MIR generation of a module
class Generator;          // the word-code generator of one function
struct MirLabels;         // the branch targets of a condition
struct MirAddress;        // the address of an assignable expression
class INode;

// The part of the compile scope that the tree layer itself calls: the
// semantic analysis' scope implements it.
class ICompileScope {
 public:
  // Appends an error record {message, severity 1, the node's first and last
  // token (0, 0 without a node)} to the scope's error list.
  virtual void ReportError(const INode* node, std::string_view message) = 0;

 protected:
  ~ICompileScope() = default;
};

enum class ENodeKind : uint32_t {
  IndexNode = 0,
  bpCapture = 1,
  bpParam = 2,
  OverloadNode = 3,
  FunctionDef = 4,
  VariableDef = 5,
  FieldDef = 6,
  IFunctionDef = 7,
  ClassDef = 8,
  StringNode = 9,
  BoolNode = 10,
  IntNode = 11,
  CharNode = 12,
  FloatNode = 13,
  VarDefNode = 14,
  VarNode = 15,
  FunctionCallNode = 16,
  FunctionNode = 17,
  SwitchNode = 18,
  MapConstructor = 19,
  ArrayConstructor = 20,
  ReturnNode = 21,
  BlockNode = 22,
  BreakNode = 23,
  ContinueNode = 24,
  WhileNode = 25,
  BranchNode = 26,
  RangeNode = 27,
  NullNode = 28,
  ForeachNode = 29,
  ForNode = 30,
  AssignNode = 31,
  LocalNode = 32,
  NewNode = 33,
  IsNode = 34,
  AsNode = 35,
  TernaryNode = 36,
  NewClassNode = 37,
  OptNode = 38,
  DoubleNode = 39,
  ExtensionDef = 40,
  Int64Node = 41,
  EnumDef = 42,
  DefaultNode = 43,
};
inline constexpr uint32_t kNodeKindCount = 44;

// The statement mark of each kind: the kinds that may stand as a statement of
// a block.
inline constexpr std::array<uint8_t, kNodeKindCount> kNodeKindIsStatement = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0-9
    0, 0, 0, 0, 1, 0, 1, 0, 1, 0,  // 10-19: VarDefNode, FunctionCallNode, SwitchNode
    0, 1, 1, 1, 1, 1, 1, 0, 0, 1,  // 20-29: ReturnNode .. BranchNode, ForeachNode
    1, 1, 0, 0, 1, 1, 0, 0, 0, 0,  // 30-39: ForNode, AssignNode, IsNode, AsNode
    0, 0, 0, 0};                   // 40-43

inline uint8_t IsStatementKind(ENodeKind kind) {
  const auto k = static_cast<uint32_t>(kind);
  return k < kNodeKindCount ? kNodeKindIsStatement[k] : 0;
}

// The class name of a kind ("IndexNode"), "" outside the table.
const char* NodeKindName(ENodeKind kind);

// The source position of a node: its first and last token index in the token
// stream of its source; (-1, -1) is none.
struct TokenSpan {
  int32_t firstToken = -1;
  int32_t lastToken = -1;
  bool operator==(const TokenSpan&) const = default;
};
inline constexpr TokenSpan kNoSpan{};

// The callback of a walk: parent first (null at the root), then the node.
using WalkCallback = std::function<void(INode* parent, INode& node)>;

class INode {
 public:
  // The parent link first: the kind, span and statement mark then fill the
  // second word pair, and a node class's own small fields take the bytes
  // after the mark (a tree holds some 140,000 nodes for 20,000 lines).
  INode* parent = nullptr;  // set only by the language service's walk
  ENodeKind kind;
  TokenSpan span;
  uint8_t isStatement;

  INode(const INode&) = delete;
  INode& operator=(const INode&) = delete;

  // Nodes come from the tree layer's node memory (NodeMemory.h).
  static void* operator new(std::size_t size) { return node_memory_detail::New(size); }
  static void operator delete(void* pointer, std::size_t size) { node_memory_detail::Free(pointer, size); }

  // The operations in slot order.
  virtual ~INode() = default;
  virtual bool Resolve(ICompileScope& scope);
  // Unless quiet, reports "node is not a reference" on the node; false.
  virtual bool MakeAssignable(ICompileScope& scope, bool quiet);
  virtual void EmitAddress(Generator& generator);
  virtual bool AlwaysReturns();
  virtual const bpType& GetType();  // the shared empty type
  virtual INode* GetReceiver();
  virtual void Emit(Generator& generator);
  // A new node owned by the caller; null for a kind that is not cloned.
  virtual std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                                       const std::vector<bpType>& argumentTypes);
  virtual std::string PrintSource(int32_t indentation);
  // Calls the callback for this node, then walks its children.
  virtual void Walk(INode* parentNode, WalkCallback& callback);
  virtual void Serialize(CodeBuffer& buffer);
  [[nodiscard]] virtual bool Deserialize(CodeBuffer& buffer, size_t& position);
  // True when the node has itself emitted the transfer of control that ends
  // its flow; labels are a condition's branch targets (null otherwise).
  virtual bool GenerateMir(GenerationContext& context, const MirLabels* labels);
  virtual void GenerateMirAddress(GenerationContext& context, MirAddress* address);

 protected:
  INode(ENodeKind nodeKind, TokenSpan nodeSpan)
      : kind(nodeKind), span(nodeSpan), isStatement(IsStatementKind(nodeKind)) {}
};

// The base of a node's side record: it comes from the node memory, as the
// nodes do (no heap bookkeeping per record), and goes with them.
struct NodeSideRecord {
  static void* operator new(std::size_t size) { return INode::operator new(size); }
  static void operator delete(void* pointer, std::size_t size) { INode::operator delete(pointer, size); }
};

// A node's record of rarely set fields, kept apart and made on first use:
// the read gives a shared empty record while the node has none.
template <typename T>
const T& SideRecord(const std::unique_ptr<T>& record) {
  static const T kNone{};
  return record ? *record : kNone;
}
template <typename T>
T& EditSideRecord(std::unique_ptr<T>& record) {
  if (!record) record = std::make_unique<T>();
  return *record;
}

// The allocator of the arrays of node lists: they come from the node memory,
// as the nodes do, and go with them.
template <typename T>
struct NodeMemoryAllocator {
  using value_type = T;
  NodeMemoryAllocator() = default;
  template <typename U>
  NodeMemoryAllocator(const NodeMemoryAllocator<U>&) noexcept {}  // NOLINT: rebinding converts implicitly
  T* allocate(std::size_t count) { return static_cast<T*>(INode::operator new(count * sizeof(T))); }
  void deallocate(T* pointer, std::size_t count) noexcept { INode::operator delete(pointer, count * sizeof(T)); }
  template <typename U>
  bool operator==(const NodeMemoryAllocator<U>&) const noexcept {
    return true;
  }
};

// A node's vector of its own records (switch cases, member initialisers,
// names and formats), kept in the node memory as its lists are.
template <typename T>
using NodeVector = std::vector<T, NodeMemoryAllocator<T>>;

// Owning lists of child nodes.
template <typename T = INode>
using NodeList = NodeVector<std::unique_ptr<T>>;

// A node's vector of records that most nodes of its class leave empty (the
// template parameters of functions and classes, a constructor's
// initialisers, a class's written bases): one pointer wide, null while
// empty, its vector made in the node memory on first use. It reads as that
// vector (an empty one while there is none) and offers the vector
// operations the compiler uses; Edit() gives the vector itself to fill.
template <typename T>
class RareVector {
 public:
  using Vector = NodeVector<T>;
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  RareVector() = default;
  RareVector(const RareVector& other) { *this = other; }
  RareVector(RareVector&&) noexcept = default;
  RareVector& operator=(const RareVector& other) {
    if (this != &other) *this = other.Get();
    return *this;
  }
  RareVector& operator=(RareVector&&) noexcept = default;
  RareVector& operator=(const Vector& items) {
    if (items.empty()) {
      clear();
    } else {
      Edit() = items;
    }
    return *this;
  }
  RareVector& operator=(Vector&& items) {
    if (items.empty()) {
      clear();
    } else {
      Edit() = std::move(items);
    }
    return *this;
  }
  RareVector& operator=(std::initializer_list<T> items) { return *this = Vector(items); }
  ~RareVector() = default;

  const Vector& Get() const { return SideRecord(mBox).items; }
  operator const Vector&() const { return Get(); }  // NOLINT: read as the vector it stands for
  Vector& Edit() { return EditSideRecord(mBox).items; }

  size_t size() const { return mBox ? mBox->items.size() : 0; }
  bool empty() const { return size() == 0; }
  T* begin() { return mBox ? mBox->items.data() : nullptr; }
  T* end() { return begin() + size(); }
  const T* begin() const { return mBox ? mBox->items.data() : nullptr; }
  const T* end() const { return begin() + size(); }
  T& operator[](size_t i) { return mBox->items[i]; }
  const T& operator[](size_t i) const { return mBox->items[i]; }
  T& front() { return mBox->items.front(); }
  const T& front() const { return mBox->items.front(); }
  T& back() { return mBox->items.back(); }
  const T& back() const { return mBox->items.back(); }
  void push_back(T item) { Edit().push_back(std::move(item)); }
  void reserve(size_t count) {
    if (count > 0) Edit().reserve(count);
  }
  void resize(size_t count) {
    if (count == 0) {
      clear();
    } else {
      Edit().resize(count);
    }
  }
  void clear() { mBox.reset(); }

  friend bool operator==(const RareVector& a, const Vector& b) { return a.Get() == b; }
  friend bool operator==(const RareVector& a, const RareVector& b) { return a.Get() == b.Get(); }

 private:
  struct Box : NodeSideRecord {
    Vector items;
  };
  std::unique_ptr<Box> mBox;
};
