/*
 * Builds and tears down the definition nodes and answers the simple questions about them, such as
 * a class member by name. Constructors fill the fields that identify a node and leave the working
 * fields at their initial values. Ownership is the main concern: functions can be named by several
 * lists but are deleted by one, so overload sets must let go of functions that a class owns
 * elsewhere. Destructors are defined here, where the node classes that the header only declares
 * are included.
 */
#include "ossel/ast/Definitions.h"

#include <algorithm>

#include "foundation/ProcessWide.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/Nodes.h"

bpParam::bpParam() : INode(ENodeKind::bpParam, kNoSpan) {}

bpParam::bpParam(std::string paramName, bpType paramType, TokenSpan nodeSpan)
    : INode(ENodeKind::bpParam, nodeSpan), type(std::move(paramType)), name(std::move(paramName)) {}

bpParam::~bpParam() = default;

bpCapture::bpCapture() : INode(ENodeKind::bpCapture, kNoSpan) {}

bpCapture::bpCapture(std::string captureName, uint8_t modifier, int32_t mode, TokenSpan nodeSpan)
    : INode(ENodeKind::bpCapture, nodeSpan), name(std::move(captureName)), hasModifier(modifier), refMode(mode) {}

bpCapture::~bpCapture() = default;

OverloadNode::OverloadNode() : INode(ENodeKind::OverloadNode, kNoSpan) {}

OverloadNode::OverloadNode(std::unique_ptr<FunctionDef> first) : OverloadNode() {
  if (first) functions.push_back(std::move(first));
}

OverloadNode::~OverloadNode() = default;

// Compares addresses, not names or signatures, so two equal overloads count as different
// functions.
bool OverloadNode::Contains(const FunctionDef* function) const {
  return std::any_of(functions.begin(), functions.end(),
                     [function](const std::unique_ptr<FunctionDef>& f) { return f.get() == function; });
}

bool OverloadNode::AddFunction(std::unique_ptr<FunctionDef>& function) {
  if (!function || Contains(function.get())) return false;
  // The newest function comes first: adding B to a set holding A gives B, A. The move leaves the
  // caller's pointer null.
  functions.insert(functions.begin(), std::move(function));
  return true;
}

void OverloadNode::ReleaseFunctions() {
  // Each function stays with the list that owns it.
  for (std::unique_ptr<FunctionDef>& function : functions) function.release();
  // The pointers are null by now, so clearing deletes nothing.
  functions.clear();
}

FunctionDef::FunctionDef() : INode(ENodeKind::FunctionDef, kNoSpan) {}

FunctionDef::FunctionDef(TokenSpan nodeSpan) : INode(ENodeKind::FunctionDef, nodeSpan) {}

// Sets only the link to the class; the function is not entered in any of the class's lists.
FunctionDef::FunctionDef(ClassDef* ownerClass, int32_t special) : FunctionDef() {
  owner = ownerClass;
  specialKind = special;
}

FunctionDef::FunctionDef(std::string functionName, bpType resultType) : FunctionDef() {
  name = std::move(functionName);
  isVirtual = 1;
  // Copied here because the signature below takes the original by move.
  returnType = resultType;
  signature = bpType::WithArgument(ETypeKind::MemFuncPtr, std::move(resultType));
}

FunctionDef::FunctionDef(std::string functionName, NativeAddress entry, bpType resultType,
                         std::vector<bpType> parameterTypes)
    : FunctionDef() {
  name = std::move(functionName);
  // A null entry makes no code record, and Code() still reports a null entry.
  if (entry) EditCode().nativeEntry = entry;
  returnType = resultType;
  signature.kind = ETypeKind::FuncPtr;
  signature.arguments = std::move(parameterTypes);
  // The result is always last: parameters (int, string) with result bool give the arguments int,
  // string, bool.
  signature.arguments.push_back(std::move(resultType));
}

FunctionDef::~FunctionDef() = default;

IFunctionDef::IFunctionDef() : INode(ENodeKind::IFunctionDef, kNoSpan) {}

// Unlike a native FunctionDef, the signature starts without the result: two parameters give two
// arguments, not three.
IFunctionDef::IFunctionDef(std::string methodName, bpType resultType, std::vector<bpType> parameterTypes)
    : IFunctionDef() {
  name = std::move(methodName);
  returnType = std::move(resultType);
  signature.kind = ETypeKind::MemFuncPtr;
  signature.arguments = std::move(parameterTypes);
}

IFunctionDef::~IFunctionDef() = default;

VariableDef::VariableDef() : INode(ENodeKind::VariableDef, kNoSpan) {}

VariableDef::VariableDef(std::string_view variableName, std::unique_ptr<bpType> variableType, int32_t variableIndex)
    : VariableDef() {
  name = variableName;
  type = std::move(variableType);
  index = variableIndex;
}

VariableDef::~VariableDef() = default;

// The reference points into the node's own type when there is one, so it must not be kept after
// that type is replaced.
const bpType& VariableDef::GetType() { return type ? *type : EmptyType(); }

FieldDef::FieldDef() : INode(ENodeKind::FieldDef, kNoSpan) {}

// Native accessors are held as bare addresses; the getter and setter function nodes stay empty.
FieldDef::FieldDef(std::string fieldName, bpType fieldType, NativeAddress getterEntry, NativeAddress setterEntry,
                   uint8_t instance)
    : FieldDef() {
  name = std::move(fieldName);
  type = std::move(fieldType);
  nativeGetter = getterEntry;
  nativeSetter = setterEntry;
  isInstance = instance;
  isReadOnly = setterEntry == nullptr ? 1 : 0;
}

FieldDef::~FieldDef() = default;

ClassExtras::ClassExtras() = default;
ClassExtras::~ClassExtras() = default;

ClassDef::ClassDef() : INode(ENodeKind::ClassDef, kNoSpan) { isBuiltin = 1; }

ClassDef::ClassDef(TokenSpan nodeSpan) : INode(ENodeKind::ClassDef, nodeSpan) {
  isBuiltin = nodeSpan.firstToken == -1 ? 1 : 0;
}

// The release has to happen in this body. Members are destroyed after it in reverse order of
// declaration, memberNodes before the constructor set and `functions`, so an unreleased set would
// delete functions that their owners then delete again.
ClassDef::~ClassDef() {
  // The overload sets of the member table name functions that `functions`
  // or the constructor set own: empty them first.
  for (std::unique_ptr<INode>& node : memberNodes) {
    // Other kinds of node in the list are left as they are and are deleted with it.
    if (node && node->kind == ENodeKind::OverloadNode) static_cast<OverloadNode&>(*node).ReleaseFunctions();
  }
}

INode* ClassDef::FindMember(std::string_view memberName) const {
  if (INode* const* member = memberTable.Lookup(memberName)) return *member;
  // The class's own table wins. For "int[]", a name missing there is tried in the Array class; for
  // a class without the suffix, a miss ends here. Base classes are not searched.
  if (!name.ends_with("[]")) return nullptr;
  OsselGlobalTables* globals = TProcessWide<OsselGlobalTables>::Get();
  // Stops the Array class from asking itself again without end.
  if (!globals || &globals->ArrayClass() == this) return nullptr;
  return globals->ArrayClass().FindMember(memberName);
}

EnumEntry::EnumEntry() = default;

// The number is held twice, as value and inside valueNode, so a change to one must be made to the
// other.
EnumEntry::EnumEntry(std::string entryName, int32_t entryValue)
    : name(std::move(entryName)), value(entryValue), valueNode(std::make_unique<IntNode>(entryValue, kNoSpan)) {}

// An entry owns its value node and cannot be copied; a growing entry list moves its entries
// instead.
EnumEntry::EnumEntry(EnumEntry&&) noexcept = default;
EnumEntry& EnumEntry::operator=(EnumEntry&&) noexcept = default;
EnumEntry::~EnumEntry() = default;

EnumDef::EnumDef() : INode(ENodeKind::EnumDef, kNoSpan) {}

EnumDef::~EnumDef() = default;

// Earlier entries are not compared, so a repeated name or value stays as a separate entry. Growth
// may move the entries, so references to them must not be kept across this call.
void EnumDef::AddEntry(std::string entryName, int32_t entryValue) {
  entries.emplace_back(std::move(entryName), entryValue);
}

ExtensionDef::ExtensionDef() : INode(ENodeKind::ExtensionDef, kNoSpan) {}

ExtensionDef::~ExtensionDef() = default;
