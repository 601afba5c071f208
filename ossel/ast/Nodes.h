// The statement and expression nodes of an Ossel tree (every kind that is not
// a definition node), and BoxClass, the heap box of a value.
//
// Ownership as for every node (Node.h): a node owns its children, lists,
// strings and types; fields documented as links are not released. Three
// nodes share or hand over what they hold:
//  - FunctionCallNode::construction, the creation that resolution builds
//    for a call on a type, holds the call's own argument nodes: the call
//    empties the construction's argument list before deleting it.
//  - NewClassNode owns its class definition while `type` is still empty;
//    once resolution has registered the class in the class table, the table
//    holds it and the node leaves it alone.
//  - VarNode's rewrite (in its target record) and IndexNode::methodRef stand
//    for the node they were made from and are owned by it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Node.h"
#include "ossel/ast/ResolvedType.h"
#include "ossel/ast/Type.h"

class FunctionNode;
struct ValueTypeRecord;
class NewNode;

// Literals: a value of one built-in type. IntNode adds the float mark.
template <typename T, ENodeKind Kind, ETypeKind Type>
class LiteralNode : public INode {
 public:
  T value{};
  LiteralNode() : INode(Kind, kNoSpan) {}
  LiteralNode(T literalValue, TokenSpan nodeSpan) : INode(Kind, nodeSpan), value(literalValue) {}
  const bpType& GetType() override { return SharedType(Type); }
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class BoolNode : public LiteralNode<uint8_t, ENodeKind::BoolNode, ETypeKind::Bool> {
 public:
  using LiteralNode::LiteralNode;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
};
class CharNode : public LiteralNode<uint32_t, ENodeKind::CharNode, ETypeKind::Char> {
 public:
  using LiteralNode::LiteralNode;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
};
class FloatNode : public LiteralNode<float, ENodeKind::FloatNode, ETypeKind::Float> {
 public:
  using LiteralNode::LiteralNode;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
};
class DoubleNode : public LiteralNode<double, ENodeKind::DoubleNode, ETypeKind::Double> {
 public:
  using LiteralNode::LiteralNode;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
};
class Int64Node : public LiteralNode<int64_t, ENodeKind::Int64Node, ETypeKind::Long> {
 public:
  using LiteralNode::LiteralNode;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
};

class IntNode : public LiteralNode<int32_t, ENodeKind::IntNode, ETypeKind::Int> {
 public:
  using LiteralNode::LiteralNode;
  uint8_t asFloat = 0;  // stands where a float is expected: the literal is then a float
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class NullNode : public INode {
 public:
  NullNode();
  explicit NullNode(TokenSpan nodeSpan);
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// The interpolated parts of a string literal ("a ${x|0.0} b"): kept apart
// from the node, since most strings (member names above all) have none.
struct StringInterpolation : NodeSideRecord {
  NodeList<> parts;                  // stored
  NodeVector<std::string> formats;   // stored, parallel to parts
  std::vector<bool> wrapped;         // bit i: part i became a "ToString" call
};

// The text of a string literal: one word, read like the std::string it
// stands for. A short text (most are member names: "Add", "ToString", the
// names of every operator call) is the pool's copy, as a PooledName's is,
// so that the thousands of literals naming the same member share one; a
// longer one is a string of the literal's own, made in the node memory and
// freed with it, so that long texts (messages, dialogue) are not kept for
// the process's life.
class LiteralText {
 public:
  static constexpr size_t kLongestPooled = 32;

  LiteralText() noexcept : mText(&PooledName().str()) {}
  explicit LiteralText(std::string_view text) : mText(Make(text)) {}
  LiteralText(const LiteralText& other) : mText(other.Owned() ? Make(other.str()) : other.mText) {}
  LiteralText& operator=(const LiteralText& other) { return *this = other.str(); }
  LiteralText& operator=(std::string_view text) {
    const std::string* made = Make(text);  // before the release: the text may be this one's
    Release();
    mText = made;
    return *this;
  }
  LiteralText& operator=(const std::string& text) { return *this = std::string_view(text); }
  LiteralText& operator=(const char* text) { return *this = std::string_view(text); }
  // A short text already in the pool (a stored read's names table finds it
  // without a look at the pool); a longer one is copied as above.
  void SetPooled(const PooledName& name) {
    if (name.size() > kLongestPooled) {
      *this = name.str();
      return;
    }
    Release();
    mText = &name.str();
  }
  ~LiteralText() { Release(); }

  const std::string& str() const { return *Text(); }
  operator const std::string&() const { return *Text(); }  // NOLINT: a text is read as a string
  operator std::string_view() const { return *Text(); }    // NOLINT: a text is read as a string
  const char* c_str() const { return Text()->c_str(); }
  const char* data() const { return Text()->data(); }
  size_t size() const { return Text()->size(); }
  size_t length() const { return Text()->size(); }
  bool empty() const { return Text()->empty(); }
  char operator[](size_t i) const { return (*Text())[i]; }
  std::string::const_iterator begin() const { return Text()->begin(); }
  std::string::const_iterator end() const { return Text()->end(); }
  bool starts_with(std::string_view text) const { return std::string_view(*Text()).starts_with(text); }
  size_t find(std::string_view text, size_t from = 0) const { return Text()->find(text, from); }
  std::string substr(size_t from, size_t count = std::string::npos) const { return Text()->substr(from, count); }

  friend bool operator==(const LiteralText& a, std::string_view b) { return std::string_view(a.str()) == b; }
  friend bool operator==(const LiteralText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const LiteralText& a, const char* b) { return a.str() == b; }
  friend std::string operator+(const LiteralText& a, std::string_view b) { return std::string(a.str()).append(b); }
  friend std::string operator+(const LiteralText& a, const char* b) { return a.str() + b; }
  friend std::string operator+(std::string_view a, const LiteralText& b) { return std::string(a).append(b.str()); }
  friend std::string operator+(const char* a, const LiteralText& b) { return a + b.str(); }

 private:
  // The low bit of the pointer marks a string of the literal's own.
  static const std::string* Make(std::string_view text);
  bool Owned() const { return (reinterpret_cast<uintptr_t>(mText) & 1) != 0; }
  const std::string* Text() const {
    return reinterpret_cast<const std::string*>(reinterpret_cast<uintptr_t>(mText) & ~uintptr_t{1});
  }
  void Release() noexcept;

  const std::string* mText;
};

// StringNode (kind 9): a string literal, possibly interpolated.
class StringNode : public INode {
 public:
  uint8_t isResolved = 0;
  uint8_t isWide = 0;                                  // stored (format 1 on)
  LiteralText text;                                    // stored
  std::unique_ptr<StringInterpolation> interpolation;  // absent: no parts and no formats

  StringNode();
  StringNode(std::string literalText, TokenSpan nodeSpan);
  ~StringNode() override;

  // The parts, formats and wrap marks; empty lists when the string has none.
  const StringInterpolation& Interpolation() const;
  // The same, made on first use, for filling in.
  StringInterpolation& EditInterpolation();
  bool HasParts() const { return interpolation && !interpolation->parts.empty(); }

  // Resolves each part and turns every part that is not already a string
  // (or that carries a format) into the call part.ToString() or
  // part.ToString("%" + format).
  bool Resolve(ICompileScope& scope) override;
  const bpType& GetType() override;  // string, or the struct wstring when wide
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// VarDefNode (kind 14): a local variable definition; the base of IsNode and
// AsNode, whose binding name, type and operand live here.
class VarDefNode : public INode {
 public:
  std::unique_ptr<bpType> type;         // stored; absent when inferred
  PooledName name;                      // stored
  std::unique_ptr<INode> initialValue;  // stored
  int32_t parameterCount = 0;
  int32_t refMode = 0;       // stored (not for IsNode and AsNode)
  std::vector<INode*> uses;  // links

  VarDefNode();
  VarDefNode(std::unique_ptr<bpType> variableType, std::string_view variableName, std::unique_ptr<INode> value,
             TokenSpan nodeSpan, int32_t mode, ENodeKind nodeKind = ENodeKind::VarDefNode);
  ~VarDefNode() override;

  const bpType& GetType() override;

  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;

 protected:
  explicit VarDefNode(ENodeKind nodeKind);
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class IsNode : public VarDefNode {
 public:
  uint8_t checksValueType = 0;
  const ValueTypeRecord* valueTypeRecord = nullptr;  // link

  IsNode();
  IsNode(std::unique_ptr<bpType> testedType, std::string_view bindingName, std::unique_ptr<INode> operand,
         TokenSpan nodeSpan);
  const bpType& GetType() override;  // bool
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class AsNode : public VarDefNode {
 public:
  uint8_t boxes = 0;
  uint8_t unboxes = 0;
  const ValueTypeRecord* valueTypeRecord = nullptr;  // link

  AsNode();
  AsNode(std::unique_ptr<bpType> targetType, std::string_view bindingName, std::unique_ptr<INode> operand,
         TokenSpan nodeSpan);
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class IndexNode;

// What resolution finds for a name beyond its definition: its own type (a
// bound name, a name written to, a type test's variable, a class, a global
// value, an enumeration; any other name has its definition's type), the
// links of the rarer kinds of name and their marks (a name resolution made
// itself has one from the start), and the member access a bare member name
// became. Kept apart from the node, since most names are locals and members
// read, and made when first set.
struct VarNodeTarget : NodeSideRecord {
  ResolvedTypeRef type;
  std::unique_ptr<IndexNode> rewrite;  // "this.N" or "K.N" for a bare member name N
  ClassDef* classTarget = nullptr;   // link
  const void* typeRecord = nullptr;  // link
  // A name is bound or global, never both: the two share their word.
  union {
    INode* bindingOwner = nullptr;  // link: the node a bound name belongs to
    uint64_t constantValue;         // a global value's value or native entry
  };
  int32_t bindingSlot = 0;           // the bound name's slot (parameter index)
  uint8_t derefed = 0;               // a reference-bound name read as its value
  uint8_t isSuspending = 0;          // a global suspending function (Delay, NextFrame)
  uint8_t isImplicit = 0;            // a name resolution made ("this", a class's name)
};

// VarNode (kind 15): a name used as a value.
class VarNode : public INode {
 public:
  // The flags first: they sit in the bytes after the node's base (the
  // rarer ones, derefed, isSuspending and isImplicit, are the target's).
  uint8_t isRef = 0;
  uint8_t isCallee = 0;
  uint8_t storedIsRef = 0;  // stored
  PooledName name;          // stored
  INode* declaration = nullptr;  // link
  std::unique_ptr<VarNodeTarget> target;  // absent: every field null or 0

  VarNode();
  VarNode(std::string_view variableName, TokenSpan nodeSpan, int32_t implicit);
  ~VarNode() override;

  // The name's own type and the rarer results; all empty when resolution
  // set none.
  const VarNodeTarget& Target() const;
  // The same, made on first use, for resolution to fill in.
  VarNodeTarget& EditTarget();
  // The member access the name became, or null; the same as an owning slot
  // to set (it makes the target record).
  IndexNode* Rewrite() const { return target ? target->rewrite.get() : nullptr; }
  std::unique_ptr<IndexNode>& EditRewrite() { return EditTarget().rewrite; }
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// LocalNode (kind 32): a compiler temporary in a local slot.
class LocalNode : public INode {
 public:
  int32_t slot = 0;
  std::unique_ptr<bpType> type;

  LocalNode();
  ~LocalNode() override;
  const bpType& GetType() override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class FunctionNode;
class NewNode;

// The rarer parts of an access: the type arguments of a generic method's
// call (written, or taken from the receiver), and what resolution finds for
// the rarer accesses: the indexer of an indexing through a class's indexer,
// the closure a method reference became. Kept apart, since most accesses are
// member calls (every operator is one) and need none of them; their type and
// member are the node's own.
struct ResolvedAccess : NodeSideRecord {
  TypeArgumentList typeArguments;  // stored
  FunctionDef* indexer = nullptr;  // link
  std::unique_ptr<FunctionNode> methodRef;

  ResolvedAccess();
  ~ResolvedAccess();
};

// IndexNode (kind 0): member access a.b (operand: a StringNode holding the
// member name) or indexing a[b].
class IndexNode : public INode {
 public:
  // The flags first: they fill the bytes after the node's base, the four
  // that are never stored sharing the last one.
  uint8_t isMember = 0;          // stored
  uint8_t storedIsRef = 0;       // stored (format 3 on)
  uint8_t isRef : 1 = 0;
  uint8_t forWrite : 1 = 0;          // the place is written through its address
  uint8_t optionalChain : 1 = 0;     // written a?.b
  uint8_t receiverResolved : 1 = 0;  // the receiver was just resolved for the call that resolves this access
  std::unique_ptr<INode> receiver;  // stored
  std::unique_ptr<INode> operand;   // stored
  ResolvedTypeRef accessType;       // none before resolution
  INode* member = nullptr;          // link: the member resolution found
  std::unique_ptr<ResolvedAccess> resolution;  // absent: no type arguments, indexer or method reference

  IndexNode();
  IndexNode(std::unique_ptr<INode> receiverNode, std::unique_ptr<INode> operandNode, TokenSpan nodeSpan,
            uint8_t memberAccess);
  ~IndexNode() override;

  // The rarer results (all empty before), and the same made on first use,
  // for resolution to set.
  const ResolvedAccess& Resolution() const;
  ResolvedAccess& EditResolution() { return EditSideRecord(resolution); }
  // The type arguments (empty without the record), and the same made on
  // first use, to set.
  const TypeArgumentList& TypeArguments() const { return Resolution().typeArguments; }
  TypeArgumentList& EditTypeArguments() { return EditResolution().typeArguments; }
  const bpType& AccessTypeOf() const { return accessType.Get(); }
  void SetAccessType(ResolvedTypeRef type) { accessType = std::move(type); }
  INode* Member() const { return member; }

  INode* GetReceiver() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class AssignNode : public INode {
 public:
  std::unique_ptr<INode> value;     // stored first
  std::unique_ptr<INode> target;    // stored second
  INode* assignFunction = nullptr;  // link: the target class's "Assign", or null

  AssignNode();
  AssignNode(std::unique_ptr<INode> targetNode, std::unique_ptr<INode> valueNode, TokenSpan nodeSpan);
  ~AssignNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class TernaryNode : public INode {
 public:
  std::unique_ptr<INode> thenValue;
  std::unique_ptr<INode> elseValue;
  std::unique_ptr<INode> condition;  // stored first, then thenValue, elseValue

  TernaryNode();
  ~TernaryNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class OptNode : public INode {
 public:
  std::unique_ptr<INode> value;     // stored first
  std::unique_ptr<INode> fallback;  // stored second
  bpType type;
  FunctionDef* equalsFunction = nullptr;  // link

  OptNode();
  ~OptNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class RangeNode : public INode {
 public:
  enum EForm : int32_t { kInclusive = 0, kExclusive = 1, kDownward = 2 };  // a...b, a..<b, a..>b
  int32_t form = kInclusive;                                               // stored first
  std::unique_ptr<INode> end;                                              // stored second
  std::unique_ptr<INode> start;                                            // stored third
  bpType type;

  RangeNode();
  ~RangeNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class DefaultNode : public INode {
 public:
  std::unique_ptr<INode> valueNode;  // the literal or creation resolution made
  bpType type;                       // stored: the T of default(T)

  DefaultNode();
  ~DefaultNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};


// The rarer results of a call's resolution: the callee as written when
// resolution put another in its place, and the creation a call of a type
// became (it shares the call's arguments). Kept apart, since most calls
// need neither (the callee's type, which every resolved call has, is the
// node's own).
struct ResolvedCall : NodeSideRecord {
  std::unique_ptr<INode> writtenCallee;
  std::unique_ptr<NewNode> construction;

  ResolvedCall();
  ~ResolvedCall();
};

// FunctionCallNode (kind 16).
class FunctionCallNode : public INode {
 public:
  uint8_t hiddenArgInserted = 0;
  std::unique_ptr<INode> callee;              // stored
  NodeList<> args;                            // stored
  std::unique_ptr<ResolvedCall> resolution;  // absent: every field empty
  ResolvedTypeRef calleeType;                 // none before resolution

  FunctionCallNode();
  FunctionCallNode(std::unique_ptr<INode> calleeNode, NodeList<> arguments, TokenSpan nodeSpan);
  ~FunctionCallNode() override;

  // Makes `construction` a creation of the given type over the call's own
  // argument nodes (they stay in `args`; the construction only borrows them).
  void MakeConstruction(bpType createdType);
  // What resolution made of the call (all empty before), and the same made
  // on first use, for resolution to set.
  const ResolvedCall& Resolution() const;
  ResolvedCall& EditResolution() { return EditSideRecord(resolution); }
  const bpType& CalleeTypeOf() const { return calleeType.Get(); }
  void SetCalleeType(ResolvedTypeRef type) { calleeType = std::move(type); }
  NewNode* Construction() const;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// One named member initialiser of a creation: the written value and, after
// resolution, the assignment member = value made from it.
struct NewInitializer {
  std::string name;
  std::unique_ptr<INode> value;
  std::unique_ptr<AssignNode> assignment;
};

class NewNode : public INode {
 public:
  bpType type;                               // stored first
  NodeList<> args;                           // stored second
  RareVector<NewInitializer> initializers;  // stored third

  NewNode();
  explicit NewNode(TokenSpan nodeSpan);
  ~NewNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// NewClassNode (kind 37): creation of an anonymous class.
class NewClassNode : public INode {
 public:
  bpType type;
  ClassDef* classDef = nullptr;  // stored first; owned while `type` is empty
  NodeList<> args;               // stored second (format 4 on)

  NewClassNode();
  ~NewClassNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class ArrayConstructor : public INode {
 public:
  NodeList<> elements;  // stored
  bpType elementType;
  bpType type;

  ArrayConstructor();
  ~ArrayConstructor() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class MapConstructor : public INode {
 public:
  NodeList<> keys;    // stored first
  NodeList<> values;  // stored second, parallel to keys
  bpType keyType;
  bpType valueType;
  bpType type;

  MapConstructor();
  ~MapConstructor() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// FunctionNode (kind 17): a lambda.
class FunctionNode : public INode {
 public:
  uint8_t isLowered = 0;          // the implementation of a closure: its class's "Call" calls it
  uint8_t isPlain = 0;            // compiled as a plain function, never as a closure
  uint8_t isMethodRef = 0;
  FunctionNode* inner = nullptr;  // link
  std::unique_ptr<NewNode> creation;
  ClassDef* closureClass = nullptr;  // link
  bpType returnType;  // stored
  bpType type;
  std::unique_ptr<INode> body;   // stored
  NodeList<bpParam> params;      // stored
  NodeList<bpCapture> captures;  // stored
  RareVector<void*> scratch;

  FunctionNode();
  explicit FunctionNode(TokenSpan nodeSpan);
  ~FunctionNode() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// Statements.
class BlockNode : public INode {
 public:
  NodeList<> statements;  // stored

  BlockNode();
  ~BlockNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class BranchNode : public INode {
 public:
  std::unique_ptr<INode> condition;      // stored first
  std::unique_ptr<BlockNode> thenBlock;  // stored second
  std::unique_ptr<BlockNode> elseBlock;  // stored third; null without else

  BranchNode();
  BranchNode(std::unique_ptr<INode> conditionNode, std::unique_ptr<BlockNode> thenNode,
             std::unique_ptr<BlockNode> elseNode, TokenSpan nodeSpan);
  ~BranchNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class WhileNode : public INode {
 public:
  uint8_t isDoWhile = 0;             // stored third (in the bytes after the node's base)
  std::unique_ptr<INode> condition;  // stored first
  std::unique_ptr<INode> body;       // stored second
  int32_t breakLabel = -1;
  int32_t continueLabel = -1;

  WhileNode();
  ~WhileNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class ForNode : public INode {
 public:
  NodeList<> init;                   // stored first
  std::unique_ptr<INode> condition;  // stored second
  std::unique_ptr<INode> step;       // stored third
  std::unique_ptr<BlockNode> body;   // stored fourth
  std::array<int32_t, 2> workingInts = {};
  std::array<int32_t, 2> labels = {-1, -1};

  ForNode();
  ForNode(NodeList<> initNodes, std::unique_ptr<INode> conditionNode, std::unique_ptr<INode> stepNode,
          std::unique_ptr<BlockNode> bodyNode, TokenSpan nodeSpan);
  ~ForNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class ForeachNode : public INode {
 public:
  bpType type;                        // of the loop variable
  std::string name;                   // stored first
  std::unique_ptr<INode> collection;  // stored second
  INode* lenMember = nullptr;         // links
  INode* indexMember = nullptr;
  INode* enumeratorMember = nullptr;
  INode* moveNextMember = nullptr;
  std::unique_ptr<BlockNode> body;  // stored third
  std::array<int32_t, 3> slots = {-1, -1, -1};
  std::array<int32_t, 2> labels = {-1, -1};

  ForeachNode();
  ~ForeachNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class SwitchNode : public INode {
 public:
  std::unique_ptr<INode> subject;           // stored first
  NodeVector<NodeList<>> caseLabels;        // stored second
  NodeList<> caseBodies;                    // stored third, parallel to caseLabels
  std::unique_ptr<BlockNode> defaultBlock;  // stored fourth; may be null
  ClassDef* subjectType = nullptr;          // link
  int32_t labelNumber = -1;
  int32_t endLabel = -1;

  SwitchNode();
  ~SwitchNode() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class ReturnNode : public INode {
 public:
  uint8_t isYield = 0;           // stored second (format 4 on), in the bytes after the node's base
  std::unique_ptr<INode> value;  // stored first; null without value

  ReturnNode();
  ReturnNode(std::unique_ptr<INode> returnValue, uint8_t yield, TokenSpan nodeSpan);
  ~ReturnNode() override;

  const bpType& GetType() override;  // the value's type; empty without one
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class BreakNode : public INode {
 public:
  uint8_t isYield = 0;    // stored (format 4 on), in the bytes after the node's base
  INode* loop = nullptr;  // link

  BreakNode();
  explicit BreakNode(TokenSpan nodeSpan);
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class ContinueNode : public INode {
 public:
  INode* loop = nullptr;  // link

  ContinueNode();
  explicit ContinueNode(TokenSpan nodeSpan);
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// BoxClass: the heap box of a value of a value type (not a node). Its one
// virtual operation is the deleting destructor, which releases the boxed
// value through its value-type record's routine (a `void (void*)` routine).
class BoxClass {
 public:
  // The object header of a script object: the virtual-table pointer (this
  // class's own) and the reference word.
  int64_t referenceCount = 1;
  const ValueTypeRecord* record = nullptr;  // link
  // The value inline, or through a pointer (record->byPointer).
  alignas(16) std::array<uint8_t, 32> value = {};

  explicit BoxClass(const ValueTypeRecord* boxRecord) : record(boxRecord) {}
  BoxClass(const BoxClass&) = delete;
  BoxClass& operator=(const BoxClass&) = delete;
  virtual ~BoxClass();

  // Where the boxed value lies.
  void* ValueAddress();
};
