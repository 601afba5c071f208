// The definition nodes of an Ossel tree: classes, structs and interfaces
// (ClassDef), functions (FunctionDef), interface methods (IFunctionDef),
// properties (FieldDef), member variables (VariableDef), enumerations
// (EnumDef), extensions (ExtensionDef), overload sets (OverloadNode),
// parameters (bpParam) and lambda captures (bpCapture).
//
// Fields marked "stored" are those the stored-code format writes
// (StoredNodes.cpp); the others are working fields that resolution and code
// generation fill, starting empty unless an initial value is given. Links (raw pointers documented as links)
// are never released by the node; everything else the node holds it owns.
//
// Two places hold functions they do not own: an overload set registered in
// its class's `memberNodes` (its functions belong to the class's `functions`
// list or its constructor set), and the `vtable` and interface tables. A
// ClassDef empties each such overload set before it deletes it, so every
// function is deleted exactly once. A class's member table names members
// and never releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ossel/ast/Generator.h"
#include "ossel/ast/NameTable.h"
#include "ossel/ast/Node.h"
#include "ossel/ast/Type.h"

class CompileScope;
class FunctionNode;
class IntNode;
class VarDefNode;

// The address of a native routine (a function of the engine bindings or the
// run time); null for script code.
using NativeAddress = void*;

// bpParam (kind 2): one parameter of a function, interface method or lambda.
class bpParam : public INode {
 public:
  bpType type;
  PooledName name;

  bpParam();
  bpParam(std::string paramName, bpType paramType, TokenSpan nodeSpan);
  ~bpParam() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// bpCapture (kind 1): one captured variable of a lambda.
class bpCapture : public INode {
 public:
  enum ERefMode : int32_t { kStrong = 0, kUnowned = 1, kWeak = 2 };

  bpType type;                   // copied from the declaration by resolution
  PooledName name;               // stored
  INode* declaration = nullptr;  // link
  uint8_t hasModifier = 0;       // stored
  int32_t declarationSlot = -1;
  int32_t slot = -1;
  int32_t refMode = kStrong;  // stored

  bpCapture();
  bpCapture(std::string captureName, uint8_t modifier, int32_t mode, TokenSpan nodeSpan);
  ~bpCapture() override;
  // Defined by the semantic analysis (ossel/sema/CompileScope.cpp): binds the
  // capture to the local or definition of its name in the scope's open levels.
  bool ResolveCapture(CompileScope& scope, INode* node, int32_t captureSlot);
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

class FunctionDef;

// OverloadNode (kind 3): the functions of one name. It never has a span.
class OverloadNode : public INode {
 public:
  NodeList<FunctionDef> functions;  // stored; owned except in a class's memberNodes
  FunctionDef* chosen = nullptr;    // link
  bpType chosenType;

  OverloadNode();
  explicit OverloadNode(std::unique_ptr<FunctionDef> first);
  ~OverloadNode() override;

  // Puts the function at the front unless the set already holds it (then
  // the set keeps its own and the given one is left to the caller: the
  // result is then false and `function` still holds it).
  bool AddFunction(std::unique_ptr<FunctionDef>& function);
  bool Contains(const FunctionDef* function) const;
  // Gives up the functions without deleting them (a member-table set, whose
  // functions another list owns).
  void ReleaseFunctions();
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// One entry of a constructor's initialiser list: a member variable or
// property, the base class or "this", with its argument expressions.
struct FunctionInitializer {
  std::string name;
  NodeList<> args;
  FunctionDef* constructorCall = nullptr;  // link: the constructor a "this" or base entry calls
};

class ClassDef;

// What a function has only once it is native, lowered to a coroutine, or
// linked and generated: kept apart from the function, since a module's
// functions are made, printed and resolved without any of it, and made
// when first set.
struct FunctionCode : NodeSideRecord {
  NativeAddress nativeEntry = nullptr;
  NativeAddress codeAddress = nullptr;
  // What linking writes for the code table: the code record and code size.
  void* codeRecord = nullptr;
  void* coroutine = nullptr;  // link to the coroutine record
  // A constructor without a constructor call: the base constructor it calls.
  FunctionDef* implicitBaseCall = nullptr;  // link
  // Generation: the compiled entry (null until generated).
  NativeAddress compiledEntry = nullptr;
  int32_t codeSize = 0;
};

// FunctionDef (kind 4): a function, method, constructor or destructor.
class FunctionDef : public INode {
 public:
  enum ESpecialKind : int32_t {
    kNativeSpecial = -2,  // native constructor or destructor of an engine class
    kOrdinary = -1,
    kConstructor = 0,
    kDestructor = 1,
    kStaticConstructor = 2,
    kStaticDestructor = 3,
  };
  static constexpr size_t kMaxNativeParameters = 7;

  // The small fields first, packed into the bytes after the node's base
  // and one word more (a module holds thousands of functions).
  uint8_t isVirtual = 0;   // stored
  uint8_t isOverride = 0;  // stored
  uint8_t isStatic = 0;    // stored
  int32_t vtableIndex = -1;
  int32_t specialKind = kOrdinary;  // stored
  std::unique_ptr<VarDefNode> thisVariable;
  std::unique_ptr<FunctionCode> code;  // absent: every field null or 0
  uint8_t resolving = 0;
  // Generation: the generated mark (set when the function is lowered).
  uint8_t generated = 0;
  uint8_t isCoroutine = 0;
  int32_t registrationNumber = -1;
  PooledName name;                                // stored
  NodeList<bpParam> params;                       // stored
  RareVector<FunctionInitializer> initializers;  // stored
  RareVector<std::string> templateParams;        // stored
  std::unique_ptr<INode> body;         // stored (unless writtenBody is set)
  std::unique_ptr<INode> writtenBody;  // stored in place of body when set
  bpType returnType;                   // stored
  bpType signature;                    // parameter types, then the result type
  ClassDef* owner = nullptr;           // link

  // The reader's empty node.
  FunctionDef();
  // An empty script function.
  explicit FunctionDef(TokenSpan nodeSpan);
  // An implicit special function of a class, without span or name.
  FunctionDef(ClassDef* ownerClass, int32_t special);
  // A generated method: virtual, signature of kind 17 holding the result.
  FunctionDef(std::string functionName, bpType resultType);
  // A native function of up to seven parameters: signature of kind 16 with
  // the parameter types, then the result type.
  template <typename... P>
  requires(sizeof...(P) <= kMaxNativeParameters && (std::is_convertible_v<P, bpType> && ...))
      FunctionDef(std::string functionName, NativeAddress entry, bpType resultType, P&&... parameterTypes)
      : FunctionDef(std::move(functionName), entry, std::move(resultType),
                    std::vector<bpType>{bpType(std::forward<P>(parameterTypes))...}) {}
  ~FunctionDef() override;

  // The native entry, the code and the links above; all null or 0 while
  // nothing set them.
  const FunctionCode& Code() const { return SideRecord(code); }
  // The same, made on first use, for filling in.
  FunctionCode& EditCode() { return EditSideRecord(code); }
  const bpType& GetType() override;
  // "(" + the texts of the signature's types without "ref ", joined by ","
  // + ")" (defined by the semantic analysis, ossel/sema/TypeAnalysis.cpp).
  std::string GetSignatureText() const;

  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;

 private:
  FunctionDef(std::string functionName, NativeAddress entry, bpType resultType, std::vector<bpType> parameterTypes);
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// IFunctionDef (kind 7): a method declared by an interface.
class IFunctionDef : public INode {
 public:
  PooledName name;           // stored
  NodeList<bpParam> params;  // stored
  bpType returnType;         // stored
  bpType signature;          // kind 17: the parameter types (resolution appends the result)
  int32_t slotIndex = -1;

  IFunctionDef();
  template <typename... P>
  requires(sizeof...(P) <= FunctionDef::kMaxNativeParameters && (std::is_convertible_v<P, bpType> && ...))
      IFunctionDef(std::string methodName, bpType resultType, P&&... parameterTypes)
      : IFunctionDef(std::move(methodName), std::move(resultType),
                     std::vector<bpType>{bpType(std::forward<P>(parameterTypes))...}) {}
  ~IFunctionDef() override;
  const bpType& GetType() override;

  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;

 private:
  IFunctionDef(std::string methodName, bpType resultType, std::vector<bpType> parameterTypes);
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// VariableDef (kind 5): a member or module variable.
class VariableDef : public INode {
 public:
  ClassDef* owner = nullptr;            // link
  std::unique_ptr<bpType> type;         // stored; absent when inferred
  PooledName name;                      // stored
  std::unique_ptr<INode> initialValue;  // stored
  uint8_t isStatic = 0;                 // stored
  uint8_t isOutlet = 0;                 // stored
  int32_t index = 0;                    // byte offset (see ClassDef::instanceSize)
  void* staticAddress = nullptr;
  uint8_t isGenerated = 0;
  int32_t refMode = 0;  // stored: 0 strong, 1 unowned, 2 weak

  VariableDef();
  VariableDef(std::string_view variableName, std::unique_ptr<bpType> variableType, int32_t variableIndex);
  ~VariableDef() override;

  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// FieldDef (kind 6): a property with get and set accessors.
class FieldDef : public INode {
 public:
  ClassDef* owner = nullptr;  // link
  uint8_t isInstance = 1;
  bpType type;                          // stored
  PooledName name;                      // stored
  std::unique_ptr<FunctionDef> getter;  // stored
  std::unique_ptr<FunctionDef> setter;  // stored
  std::unique_ptr<INode> initialValue;
  NativeAddress nativeGetter = nullptr;
  NativeAddress nativeSetter = nullptr;
  uint8_t isVirtual = 0;    // stored
  uint8_t isOverride = 0;   // stored
  uint8_t isStatic = 0;     // stored
  uint8_t isAutomatic = 0;  // stored
  uint8_t isReadOnly = 0;   // stored
  uint8_t generated = 0;    // accessors generated: resolution skips the property
  int32_t registrationNumber = -1;
  int32_t vtableIndex = -1;

  FieldDef();
  // A property of an engine class; read-only exactly when no setter is given.
  FieldDef(std::string fieldName, bpType fieldType, NativeAddress getterEntry, NativeAddress setterEntry,
           uint8_t instance);
  ~FieldDef() override;
  const bpType& GetType() override;
  std::unique_ptr<INode> Clone(const std::vector<std::string>& parameterNames,
                               const std::vector<bpType>& argumentTypes) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// ClassDef (kind 8): a class, struct or interface.
// What only some classes have: an array class's element, a value class's
// routines, the bindings' method table, the interface tables of a class
// that implements interfaces, the generators of a generated class. Kept
// apart from the class, since most classes of a module (one per lambda
// among them) have none of it, and made when first set.
struct ClassExtras : NodeSideRecord {
  std::vector<int32_t> interfaceOffsets;
  std::vector<std::vector<FunctionDef*>> interfaceTables;  // links
  std::vector<std::unique_ptr<Generator>> generators;
  NativeAddress valueRelease = nullptr;
  NativeAddress valueAssign = nullptr;
  NativeAddress valueCopy = nullptr;
  bpType elementType;
  int32_t elementSize = 0;
  // A native class whose script subclasses override its methods: the
  // bindings' own table of its methods' entry points, in method order
  // (method i takes slot i + 1; slot 0 is the destructor).
  std::vector<NativeAddress> nativeMethodTable;
  // The records of the class's virtual tables (a native class's at
  // declaration, a script class's at generation), a native class's own table
  // of entry points, and the storage of the static variables (when there are
  // any).
  std::vector<void*> vtableLocators;
  std::vector<std::unique_ptr<uint8_t[]>> vtableBlocks;
  std::unique_ptr<uint8_t[]> staticData;

  ClassExtras();
  ~ClassExtras();
};

class ClassDef : public INode {
 public:
  // The small fields first: three in the bytes after the node's base, the
  // rest in one word after the name. The lists most classes leave empty
  // (an anonymous class's above all) are one word each.
  uint8_t isSealed = 0;  // stored (format 4 on)
  uint8_t resolveStarted = 0;
  uint8_t variablesResolved = 0;
  std::string name;  // stored
  uint8_t generationStarted = 0;
  uint8_t isBuiltin = 0;
  uint8_t isInterface = 0;  // stored
  uint8_t reservesFirstSlot = 0;
  uint8_t isStruct = 0;  // stored (format 2 on)
  uint8_t isUnmanaged = 0;
  uint8_t isArray = 0;
  // Declaration pass: the declared mark (the next free virtual slot and the
  // depths are at the end).
  uint8_t declared = 0;
  void* typeRecord = nullptr;       // run-time type descriptor (link)
  void* hierarchyRecord = nullptr;  // link into typeInfoBlocks
  ClassDef* baseClass = nullptr;    // link
  int32_t instanceSize = 0;
  int32_t staticSize = 0;
  RareVector<FunctionDef*> vtable;                    // links
  RareVector<ClassDef*> interfaces;                   // links
  RareVector<std::unique_ptr<IFunctionDef>> interfaceMethods;  // stored
  RareVector<std::unique_ptr<FieldDef>> properties;            // stored
  NodeList<VariableDef> variables;                    // stored
  NodeList<FunctionDef> functions;                    // stored
  std::unique_ptr<OverloadNode> constructors;         // stored
  std::unique_ptr<FunctionDef> destructor;            // stored
  std::unique_ptr<FunctionDef> staticConstructor;     // stored
  std::unique_ptr<FunctionDef> staticDestructor;      // stored
  RareVector<std::string> baseNames;                  // stored
  RareVector<std::string> templateParams;             // stored
  RareVector<FunctionNode*> lambdas;                  // links
  std::unique_ptr<ClassExtras> extras;  // absent: every field empty, null or 0
  NodeMap memberTable{kNameTableBuckets};
  RareVector<std::unique_ptr<INode>> memberNodes;  // overload sets here do not own their functions
  RareVector<std::unique_ptr<uint8_t[]>> typeInfoBlocks;
  int32_t valueSize = 0;
  int32_t generationState = -2;
  // The next free virtual slot, how deep a generic instance stands inside
  // other instances (0 for written classes).
  int32_t slotCount = 0;
  int32_t instanceDepth = 0;
  int32_t baseDepth = 0;  // classes up the base chain

  // A built-in class (no source); the program keeps one such, "Array".
  ClassDef();
  // A class from source; a span with first token -1 makes a built-in class.
  explicit ClassDef(TokenSpan nodeSpan);
  ~ClassDef() override;

  // The rarer fields (all empty before anything set them), and the same
  // made on first use, for filling in.
  const ClassExtras& Extras() const { return SideRecord(extras); }
  ClassExtras& EditExtras() { return EditSideRecord(extras); }

  // The member of that name, or null; on an array class (a name ending in
  // "[]") a miss is looked up in the built-in class "Array" of the global
  // tables, when they exist.
  INode* FindMember(std::string_view memberName) const;
  // Defined by the semantic analysis (ossel/sema/TypeAnalysis.cpp): bytes of
  // an instance, 8 more per implemented interface when withInterfaces is set.
  int32_t GetInstanceSize(bool withInterfaces) const;
  // Whether the class stands in this class's own interface list (defined
  // with GetInstanceSize).
  bool HasInterface(const ClassDef* interfaceClass) const;
  std::string PrintSource(int32_t indentation) override;
  void Walk(INode* parentNode, WalkCallback& callback) override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// A class of the same name and marks whose members are clones for the
// given template arguments (generated backing variables are left out: the
// declaration pass makes them again). Defined with the clones (Clone.cpp).
std::unique_ptr<ClassDef> CloneClassMembers(const ClassDef& source, const std::vector<std::string>& parameterNames,
                                            const std::vector<bpType>& argumentTypes);

// One enumerator: its name, its value and the value as an expression.
struct EnumEntry {
  std::string name;
  int32_t value = 0;
  std::unique_ptr<IntNode> valueNode;

  EnumEntry();
  EnumEntry(std::string entryName, int32_t entryValue);
  EnumEntry(EnumEntry&&) noexcept;
  EnumEntry& operator=(EnumEntry&&) noexcept;
  ~EnumEntry();
};

// EnumDef (kind 42): an enumeration.
class EnumDef : public INode {
 public:
  std::string name;                // stored
  std::vector<EnumEntry> entries;  // stored (name and value)
  std::vector<void*> resolved;

  EnumDef();
  ~EnumDef() override;

  // Appends an enumerator with its value node.
  void AddEntry(std::string entryName, int32_t entryValue);
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};

// ExtensionDef (kind 40): functions added to an existing type.
class ExtensionDef : public INode {
 public:
  ClassDef* target = nullptr;  // link
  TokenSpan sourceSpan;        // where the block is written; the node's own span stays empty
  std::string typeName;        // stored
  NodeList<> members;          // stored

  ExtensionDef();
  ~ExtensionDef() override;
  void Serialize(CodeBuffer& buffer) override;
  bool Deserialize(CodeBuffer& buffer, size_t& position) override;
};
