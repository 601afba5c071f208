// INode::Serialize and INode::Deserialize of every kind: the payloads of the
// stored-code format (StoredCode.h), field by field in stored order; then
// the node factory (NodeFactory.h), whose readers are made here, where each
// kind's payload read can be inlined into its reader.
#include <type_traits>

#include "ossel/ast/NodeFactory.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/StoredCode.h"
#include "ossel/ast/WrittenForm.h"

namespace {

// Writes the first byte of a stored node. The Deserialize methods do not read it back: it has been
// consumed by the time they run, since it is what picks the reader. The kind's number must fit in
// eight bits, as the cast keeps only the low ones.
void WriteKind(CodeBuffer& buffer, const INode& node) {
  buffer.WriteByte(static_cast<uint8_t>(static_cast<uint32_t>(node.kind)));
}

// A type a node holds through a pointer reads into a fresh type.
std::unique_ptr<bpType> ReadOwnedType(CodeBuffer& buffer, size_t& position) {
  auto type = std::make_unique<bpType>();
  buffer.ReadTypeInto(position, *type);
  return type;
}

}  // namespace

// Undoes the call put around a string part: for a part of the shape x.m(), a call whose callee is
// an IndexNode, it returns the node of x. Any other shape, null included, comes back unchanged.
// The result is still owned by the tree and must not be freed.
INode* WrittenPart(INode* part) {
  if (!part || part->kind != ENodeKind::FunctionCallNode) return part;
  INode* callee = static_cast<FunctionCallNode*>(part)->callee.get();
  if (!callee || callee->kind != ENodeKind::IndexNode) return part;
  return static_cast<IndexNode*>(callee)->receiver.get();
}

// Finds the body to store for a lambda. Without a closure class it is the lambda's own; with one,
// the body is looked for in a FunctionNode held by the class's Call method, then in inner, then in
// the lambda itself. The pointer is borrowed from whichever node owns it.
INode* WrittenLambdaBody(const FunctionNode& lambda) {
  if (!lambda.closureClass) return lambda.body.get();
  // Searches from the back, so that of several methods named Call the one added last is taken.
  for (auto it = lambda.closureClass->functions.rbegin(); it != lambda.closureClass->functions.rend(); ++it) {
    const FunctionDef* method = it->get();
    if (!method || method->name != "Call") continue;
    if (method->body && method->body->kind == ENodeKind::FunctionNode) {
      return static_cast<FunctionNode*>(method->body.get())->body.get();
    }
    // The last Call settles the search even when its body is not a FunctionNode: earlier methods
    // of that name are not tried, and the fallback below applies.
    break;
  }
  return lambda.inner ? lambda.inner->body.get() : lambda.body.get();
}

// Once an initialiser has an assignment node, its value is taken from there; before that it is in
// the entry itself. The pointer is borrowed and may be null.
INode* WrittenInitializerValue(const NewInitializer& entry) {
  return entry.assignment ? entry.assignment->value.get() : entry.value.get();
}

// Literals.
template <typename T, ENodeKind Kind, ETypeKind Type>
void LiteralNode<T, Kind, Type>::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  // The branch is chosen at compile time from T and must match the one in Deserialize, since no
  // width is stored: a float written with four bytes and read as a double would shift everything
  // after it.
  if constexpr (std::is_same_v<T, uint8_t>) {
    buffer.WriteByte(value);
  } else if constexpr (std::is_same_v<T, float>) {
    buffer.WriteFloat(value);
  } else if constexpr (std::is_same_v<T, double>) {
    buffer.WriteDouble(value);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    buffer.WriteInt64(value);
  } else {
    // Takes the 32-bit types. A uint32_t goes through the signed form without loss: 4294967295 is
    // written as -1, and the cast back in Deserialize makes it 4294967295 again.
    buffer.WriteInt32(static_cast<int32_t>(value));
  }
}

template <typename T, ENodeKind Kind, ETypeKind Type>
bool LiteralNode<T, Kind, Type>::Deserialize(CodeBuffer& buffer, size_t& position) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    value = buffer.ReadByte(position);
  } else if constexpr (std::is_same_v<T, float>) {
    value = buffer.ReadFloat(position);
  } else if constexpr (std::is_same_v<T, double>) {
    value = buffer.ReadDouble(position);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    value = buffer.ReadInt64(position);
  } else {
    value = static_cast<T>(buffer.ReadInt32(position));
  }
  // The reads are not checked one by one. The buffer remembers a failure, so one test at the end
  // covers them all; the other Deserialize methods rely on this too.
  return !buffer.Failed();
}

// The member templates are defined in this source file, so other files can link only to the
// instantiations named here. A new literal type needs its own line.
template class LiteralNode<uint8_t, ENodeKind::BoolNode, ETypeKind::Bool>;
template class LiteralNode<uint32_t, ENodeKind::CharNode, ETypeKind::Char>;
template class LiteralNode<float, ENodeKind::FloatNode, ETypeKind::Float>;
template class LiteralNode<double, ENodeKind::DoubleNode, ETypeKind::Double>;
template class LiteralNode<int64_t, ENodeKind::Int64Node, ETypeKind::Long>;
template class LiteralNode<int32_t, ENodeKind::IntNode, ETypeKind::Int>;

// An IntNode needs its own pair of methods because its payload has one more byte than the plain
// literal's: asFloat, after the value. Reading it with the template's method would leave that byte
// to be taken for the start of the next item.
void IntNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteInt32(value);
  buffer.WriteByte(asFloat);
}

bool IntNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  value = buffer.ReadInt32(position);
  asFloat = buffer.ReadByte(position);
  return !buffer.Failed();
}

void NullNode::Serialize(CodeBuffer& buffer) { WriteKind(buffer, *this); }
// The kind byte is the whole record, so the position does not move. The result only passes on
// whether the buffer had already failed.
bool NullNode::Deserialize(CodeBuffer& buffer, size_t&) { return !buffer.Failed(); }

void LocalNode::Serialize(CodeBuffer& buffer) { WriteKind(buffer, *this); }
bool LocalNode::Deserialize(CodeBuffer& buffer, size_t&) { return !buffer.Failed(); }

void ContinueNode::Serialize(CodeBuffer& buffer) { WriteKind(buffer, *this); }
bool ContinueNode::Deserialize(CodeBuffer& buffer, size_t&) { return !buffer.Failed(); }

// Definitions.
void bpParam::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteType(&type);
  buffer.WriteString(name);
}

bool bpParam::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadTypeInto(position, type);
  buffer.ReadStringInto(position, name);
  return !buffer.Failed();
}

void bpCapture::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteString(name);
  buffer.WriteByte(hasModifier);
  buffer.WriteInt32(refMode);
}

bool bpCapture::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadStringInto(position, name);
  hasModifier = buffer.ReadByte(position);
  refMode = buffer.ReadInt32(position);
  return !buffer.Failed();
}

void OverloadNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNodeList(functions, "of overloads");
}

bool OverloadNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  // The list is read with the kind its elements must have, because functions holds FunctionDef
  // pointers and not plain nodes. Lists that may mix kinds use ReadAnyNodeListInto instead.
  buffer.ReadNodeListInto(position, ENodeKind::FunctionDef, functions);
  return !buffer.Failed();
}

void FunctionDef::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteInt32(specialKind);
  buffer.WriteString(name);
  buffer.WriteByte(isVirtual);
  buffer.WriteByte(isOverride);
  buffer.WriteByte(isStatic);
  buffer.WriteNodeList(params, "of parameters");
  // WriteCount is paired with a one-byte read in Deserialize, so a list written this way can hold
  // at most 255 entries. The text passed along only describes the list.
  buffer.WriteCount(initializers.size(), "of initialisers");
  for (FunctionInitializer& entry : initializers) {
    buffer.WriteString(entry.name);
    buffer.WriteNodeList(entry.args, "of initialiser arguments");
  }
  buffer.WriteStringList(templateParams, "of template parameters");
  buffer.WriteType(&returnType);
  // When writtenBody is set it is stored in place of body, and body is left out of the stored
  // code. Deserialize puts whichever was stored into body, so a function that has been read starts
  // with its written form there.
  buffer.WriteNode(writtenBody ? writtenBody.get() : body.get());
}

bool FunctionDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  specialKind = buffer.ReadInt32(position);
  buffer.ReadStringInto(position, name);
  isVirtual = buffer.ReadByte(position);
  isOverride = buffer.ReadByte(position);
  isStatic = buffer.ReadByte(position);
  buffer.ReadNodeListInto(position, ENodeKind::bpParam, params);
  const uint8_t count = buffer.ReadByte(position);
  // Checks the smallest possible size before making room: 3 initialisers need at least 15 bytes,
  // an empty name taking 4 for its length and an empty argument list 1. If the bytes are not
  // there, the list stays as it was.
  if (buffer.HasBytes(position, uint64_t{count} * 5)) {  // a name and a count byte each
    initializers.resize(count);
    for (FunctionInitializer& entry : initializers) {
      // After a failure the position can no longer be relied on, so the remaining entries are left
      // as resize made them.
      if (buffer.Failed()) break;
      buffer.ReadStringInto(position, entry.name);
      buffer.ReadAnyNodeListInto(position, entry.args);
    }
  }
  buffer.ReadStringListInto(position, templateParams);
  buffer.ReadTypeInto(position, returnType);
  body = buffer.ReadNode(position);
  return !buffer.Failed();
}

void IFunctionDef::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteString(name);
  buffer.WriteNodeList(params, "of parameters");
  buffer.WriteType(&returnType);
}

bool IFunctionDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadStringInto(position, name);
  buffer.ReadNodeListInto(position, ENodeKind::bpParam, params);
  buffer.ReadTypeInto(position, returnType);
  return !buffer.Failed();
}

void VariableDef::Serialize(CodeBuffer& buffer) {
  // Not even a kind byte is written, so whoever writes a count before its variables must leave the
  // generated ones out of it, as ClassDef::Serialize does.
  if (isGenerated) return;  // made again by resolution when read
  WriteKind(buffer, *this);
  buffer.WriteType(type.get());
  buffer.WriteString(name);
  buffer.WriteNode(initialValue.get());
  buffer.WriteByte(isStatic);
  buffer.WriteInt32(refMode);
  buffer.WriteByte(isOutlet);
}

bool VariableDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  // The type is held by pointer here, unlike in FieldDef and bpParam, which read straight into
  // their own member. After this line the pointer is set even if the read failed.
  type = ReadOwnedType(buffer, position);
  buffer.ReadStringInto(position, name);
  initialValue = buffer.ReadNode(position);
  isStatic = buffer.ReadByte(position);
  refMode = buffer.ReadInt32(position);
  isOutlet = buffer.ReadByte(position);
  return !buffer.Failed();
}

void FieldDef::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteType(&type);
  buffer.WriteString(name);
  buffer.WriteByte(isVirtual);
  buffer.WriteByte(isOverride);
  buffer.WriteByte(isStatic);
  buffer.WriteByte(isAutomatic);
  buffer.WriteByte(isReadOnly);
  buffer.WriteNode(getter.get());
  buffer.WriteNode(setter.get());
}

bool FieldDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadTypeInto(position, type);
  buffer.ReadStringInto(position, name);
  isVirtual = buffer.ReadByte(position);
  isOverride = buffer.ReadByte(position);
  isStatic = buffer.ReadByte(position);
  isAutomatic = buffer.ReadByte(position);
  isReadOnly = buffer.ReadByte(position);
  // The getter comes before the setter, and both have the same kind. Swapping the two reads would
  // exchange the accessors without causing a read failure.
  getter = buffer.ReadNodeOf<FunctionDef>(position, ENodeKind::FunctionDef);
  setter = buffer.ReadNodeOf<FunctionDef>(position, ENodeKind::FunctionDef);
  return !buffer.Failed();
}

// While a class is being written, currentClass points at its name. Classes can nest, as a
// NewClassNode inside a method body holds a whole ClassDef, so the previous pointer is saved and
// put back at the end. A return added in between would have to restore it as well, or the buffer
// would keep a pointer into this node.
void ClassDef::Serialize(CodeBuffer& buffer) {
  const std::string* outerClass = buffer.currentClass;
  buffer.currentClass = &name;
  WriteKind(buffer, *this);
  buffer.WriteString(name);
  buffer.WriteByte(isSealed);
  buffer.WriteByte(isStruct);
  buffer.WriteByte(isInterface);
  buffer.WriteNodeList(interfaceMethods.Get(), "interfaceMethods");
  buffer.WriteNodeList(properties.Get(), "properties");
  // Only the variables that are written count: generated backing variables
  // are left out.
  size_t written = 0;
  // A null slot counts as written, and each test adds 1 or 0: a null, a plain and a generated
  // variable give 2.
  for (const auto& variable : variables) written += !variable || !variable->isGenerated;
  buffer.WriteCount(written, "variables");
  // Runs over all the variables, including the generated ones that the count leaves out. The two
  // agree only because VariableDef::Serialize writes nothing for those; a byte written there would
  // put the reader out of step.
  for (const auto& variable : variables) buffer.WriteNode(variable.get());
  buffer.WriteNodeList(functions, "functions");
  buffer.WriteNode(constructors.get());
  buffer.WriteNode(destructor.get());
  buffer.WriteNode(staticConstructor.get());
  buffer.WriteNode(staticDestructor.get());
  buffer.WriteStringList(baseNames, "baseNames");
  buffer.WriteStringList(templateParams, "templateParams");
  buffer.currentClass = outerClass;
}

bool ClassDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  // Not part of the payload: a class that comes from stored code is marked here as not built in.
  isBuiltin = 0;
  buffer.ReadStringInto(position, name);
  // The newest flag comes first in the stored order, so the versions differ in the middle of the
  // record. Before version 2 the name is followed by isInterface alone, in versions 2 and 3 by
  // isStruct and isInterface, and from 4 by isSealed, isStruct and isInterface. A flag that is not
  // stored keeps the value the constructor gave it.
  if (buffer.Version() >= 4) isSealed = buffer.ReadByte(position);
  if (buffer.Version() >= 2) isStruct = buffer.ReadByte(position);
  isInterface = buffer.ReadByte(position);
  buffer.ReadNodeListInto(position, ENodeKind::IFunctionDef, interfaceMethods);
  buffer.ReadNodeListInto(position, ENodeKind::FieldDef, properties);
  buffer.ReadNodeListInto(position, ENodeKind::VariableDef, variables);
  buffer.ReadNodeListInto(position, ENodeKind::FunctionDef, functions);
  // These four are single nodes without a count, read in the order in which they were written. The
  // last three share one kind, so a changed order would pass the kind check and give the class the
  // wrong function in each place.
  constructors = buffer.ReadNodeOf<OverloadNode>(position, ENodeKind::OverloadNode);
  destructor = buffer.ReadNodeOf<FunctionDef>(position, ENodeKind::FunctionDef);
  staticConstructor = buffer.ReadNodeOf<FunctionDef>(position, ENodeKind::FunctionDef);
  staticDestructor = buffer.ReadNodeOf<FunctionDef>(position, ENodeKind::FunctionDef);
  buffer.ReadStringListInto(position, baseNames);
  buffer.ReadStringListInto(position, templateParams);
  return !buffer.Failed();
}

void EnumDef::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteString(name);
  // This count takes four bytes, not the single byte used for most lists, so an enumeration may
  // have more than 255 entries. The reader must then deal with negative and very large counts
  // itself.
  buffer.WriteInt32(static_cast<int32_t>(entries.size()));
  for (const EnumEntry& entry : entries) {
    buffer.WriteString(entry.name);
    buffer.WriteInt32(entry.value);
  }
}

bool EnumDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadStringInto(position, name);
  // Reading the count moves the position, so its start is kept for the failure message to point at
  // the count itself.
  const size_t start = position;
  const int32_t count = buffer.ReadInt32(position);
  if (count < 0) {
    buffer.Fail(start, "a negative enumerator count " + std::to_string(count));
    return false;
  }
  // Must come before reserve, so that a wrong count cannot ask for a huge allocation: 1000 entries
  // need at least 8000 bytes left in the buffer. The product is taken in 64 bits because a large
  // count times 8 overflows 32.
  if (!buffer.HasBytes(position, uint64_t(count) * 8)) return false;  // a name and a value each
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count && !buffer.Failed(); ++i) {
    std::string entryName;
    buffer.ReadStringInto(position, entryName);
    const int32_t entryValue = buffer.ReadInt32(position);
    AddEntry(std::move(entryName), entryValue);
  }
  return !buffer.Failed();
}

void ExtensionDef::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteString(typeName);
  buffer.WriteNodeList(members, "members");
}

bool ExtensionDef::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadStringInto(position, typeName);
  buffer.ReadAnyNodeListInto(position, members);
  return !buffer.Failed();
}

// Expressions.
void StringNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteByte(isWide);
  buffer.WriteString(text);
  const auto& [parts, formats, wrapped] = Interpolation();
  buffer.WriteCount(parts.size(), "of string parts");
  for (size_t i = 0; i < parts.size(); ++i) {
    INode* part = parts[i].get();
    // A resolved string may hold a part inside a call that the source did not have. With parts a
    // and b.m(), and only the second flagged, a and b are written. The size test lets wrapped be
    // shorter than parts; a part without a flag is written as it stands.
    if (isResolved && i < wrapped.size() && wrapped[i]) part = WrittenPart(part);
    buffer.WriteNode(part);
  }
  buffer.WriteStringList(formats, "of string formats");
}

bool StringNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  if (buffer.Version() >= 1) isWide = buffer.ReadByte(position);
  // A short literal is kept as the pool's copy: read it as a name, through
  // this read's table of names; a longer one gets a string of its own.
  const int32_t length = buffer.PeekInt32(position);
  if (length >= 0 && static_cast<size_t>(length) <= LiteralText::kLongestPooled) {
    PooledName literal;
    buffer.ReadStringInto(position, literal);
    text.SetPooled(literal);
  } else {
    std::string literal;
    buffer.ReadStringInto(position, literal);
    text = literal;
  }
  NodeList<> parts;
  NodeVector<std::string> formats;
  buffer.ReadAnyNodeListInto(position, parts);
  buffer.ReadStringListInto(position, formats);
  // The lists are read into locals first, so that a plain literal, whose two lists are empty,
  // never calls EditInterpolation.
  if (!parts.empty() || !formats.empty()) {
    StringInterpolation& read = EditInterpolation();
    read.parts = std::move(parts);
    read.formats = std::move(formats);
  }
  return !buffer.Failed();
}

// Shared by VarDefNode, IsNode and AsNode, which differ in field order; the kind set on the node
// chooses the layout. A field added to one branch has to be added to the same branch of
// Deserialize.
void VarDefNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  if (kind == ENodeKind::VarDefNode) {
    buffer.WriteType(type.get());
    buffer.WriteString(name);
    buffer.WriteNode(initialValue.get());
    buffer.WriteInt32(refMode);
  } else {
    // IsNode and AsNode: the name before the type, no reference mode.
    buffer.WriteString(name);
    buffer.WriteType(type.get());
    buffer.WriteNode(initialValue.get());
  }
}

bool VarDefNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  // The kind is not read here, so it must be right from construction on. For IsNode and AsNode,
  // refMode is not stored and keeps its initial value.
  if (kind == ENodeKind::VarDefNode) {
    type = ReadOwnedType(buffer, position);
    buffer.ReadStringInto(position, name);
    initialValue = buffer.ReadNode(position);
    refMode = buffer.ReadInt32(position);
  } else {
    buffer.ReadStringInto(position, name);
    type = ReadOwnedType(buffer, position);
    initialValue = buffer.ReadNode(position);
  }
  return !buffer.Failed();
}

// The qualified name makes this a direct call to the base method; a virtual call would come
// straight back here.
void IsNode::Serialize(CodeBuffer& buffer) { VarDefNode::Serialize(buffer); }
bool IsNode::Deserialize(CodeBuffer& buffer, size_t& position) { return VarDefNode::Deserialize(buffer, position); }
void AsNode::Serialize(CodeBuffer& buffer) { VarDefNode::Serialize(buffer); }
bool AsNode::Deserialize(CodeBuffer& buffer, size_t& position) { return VarDefNode::Deserialize(buffer, position); }

void VarNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteString(name);
  // The stored flag is written and not isRef, so a change made to isRef after reading does not
  // reach the stored code.
  buffer.WriteByte(storedIsRef);
}

bool VarNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadStringInto(position, name);
  storedIsRef = buffer.ReadByte(position);
  // isRef starts out equal to the stored flag, and from then on the two are separate.
  isRef = storedIsRef;
  return !buffer.Failed();
}

void IndexNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(receiver.get());
  buffer.WriteNode(operand.get());
  buffer.WriteByte(isMember);
  const TypeArgumentList& arguments = TypeArguments();
  // A four-byte count, written even when there are no type arguments, as the reader expects it in
  // every IndexNode.
  buffer.WriteInt32(static_cast<int32_t>(arguments.size()));
  for (const bpType& argument : arguments) buffer.WriteType(&argument);
  buffer.WriteByte(storedIsRef);
}

bool IndexNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  receiver = buffer.ReadNode(position);
  operand = buffer.ReadNode(position);
  isMember = buffer.ReadByte(position);
  const size_t start = position;
  const int32_t count = buffer.ReadInt32(position);
  if (count < 0) {
    buffer.Fail(start, "a negative type-argument count " + std::to_string(count));
    return false;
  }
  // Comes after the sign test, because a negative count would turn into a huge unsigned number,
  // and before resize, which it bounds: 2 arguments need at least 14 bytes.
  if (!buffer.HasBytes(position, uint64_t(count) * 7)) return false;  // a type takes at least seven bytes
  // Most accesses have none, and no record for them.
  if (count > 0) {
    TypeArgumentList& arguments = EditTypeArguments();
    arguments.resize(static_cast<size_t>(count));
    for (bpType& argument : arguments) {
      if (buffer.Failed()) break;
      buffer.ReadTypeInto(position, argument);
    }
  }
  // Before version 3 the record ends with the type arguments. Reading a flag there would take the
  // first byte of the next item, so storedIsRef keeps its initial value and isRef follows it.
  if (buffer.Version() >= 3) storedIsRef = buffer.ReadByte(position);
  isRef = storedIsRef != 0;
  return !buffer.Failed();
}

void AssignNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  // The value is stored before the target. Both are read as nodes of any kind, so exchanging them
  // on one side only would turn the assignment round without a read failure.
  buffer.WriteNode(value.get());
  buffer.WriteNode(target.get());
}

bool AssignNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  value = buffer.ReadNode(position);
  target = buffer.ReadNode(position);
  return !buffer.Failed();
}

void TernaryNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(condition.get());
  buffer.WriteNode(thenValue.get());
  buffer.WriteNode(elseValue.get());
}

bool TernaryNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  condition = buffer.ReadNode(position);
  thenValue = buffer.ReadNode(position);
  elseValue = buffer.ReadNode(position);
  return !buffer.Failed();
}

void OptNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(value.get());
  buffer.WriteNode(fallback.get());
}

bool OptNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  value = buffer.ReadNode(position);
  fallback = buffer.ReadNode(position);
  return !buffer.Failed();
}

void RangeNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteInt32(form);
  // The end is stored before the start, and either order would read without complaint, so both
  // methods must keep to it.
  buffer.WriteNode(end.get());
  buffer.WriteNode(start.get());
}

bool RangeNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  form = buffer.ReadInt32(position);
  end = buffer.ReadNode(position);
  start = buffer.ReadNode(position);
  return !buffer.Failed();
}

void DefaultNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteType(&type);
}

bool DefaultNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadTypeInto(position, type);
  return !buffer.Failed();
}

void FunctionCallNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(callee.get());
  buffer.WriteNodeList(args, "of call arguments");
}

bool FunctionCallNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  // The flag has no place in the payload. Serialize writes the arguments as they stand, so an
  // argument inserted earlier is already among them and must not be inserted a second time.
  hiddenArgInserted = 1;  // a stored call already holds it
  callee = buffer.ReadNode(position);
  buffer.ReadAnyNodeListInto(position, args);
  return !buffer.Failed();
}

void NewNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteType(&type);
  buffer.WriteNodeList(args, "of constructor arguments");
  // The first entry decides for the whole list. If it has an assignment, each value is looked up
  // through WrittenInitializerValue, which falls back to the entry's own value where there is no
  // assignment.
  const bool resolved = !initializers.empty() && initializers.front().assignment;
  buffer.WriteCount(initializers.size(), "of member initialisers");
  for (NewInitializer& entry : initializers) {
    buffer.WriteString(entry.name);
    buffer.WriteNode(resolved ? WrittenInitializerValue(entry) : entry.value.get());
  }
}

bool NewNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadTypeInto(position, type);
  buffer.ReadAnyNodeListInto(position, args);
  const uint8_t count = buffer.ReadByte(position);
  // Two initialisers need at least 10 bytes: 4 for the length of each name and 1 for each node. If
  // fewer are left, the list is not resized and no entry is read.
  if (buffer.HasBytes(position, uint64_t{count} * 5)) {  // a name and a node each
    initializers.resize(count);
    for (NewInitializer& entry : initializers) {
      if (buffer.Failed()) break;
      buffer.ReadStringInto(position, entry.name);
      entry.value = buffer.ReadNode(position);
    }
  }
  return !buffer.Failed();
}

void NewClassNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(classDef);
  buffer.WriteNodeList(args, "of constructor arguments");
}

bool NewClassNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  // classDef is a plain pointer, so release hands the class over to this node, and no smart
  // pointer frees it from here on.
  classDef = buffer.ReadNodeOf<ClassDef>(position, ENodeKind::ClassDef).release();  // owned: no type yet
  if (buffer.Version() >= 4) buffer.ReadAnyNodeListInto(position, args);
  return !buffer.Failed();
}

void ArrayConstructor::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNodeList(elements, "of array elements");
}

bool ArrayConstructor::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadAnyNodeListInto(position, elements);
  return !buffer.Failed();
}

void MapConstructor::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNodeList(keys, "of map keys");
  buffer.WriteNodeList(values, "of map values");
}

bool MapConstructor::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadAnyNodeListInto(position, keys);
  buffer.ReadAnyNodeListInto(position, values);
  return !buffer.Failed();
}

void FunctionNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  // The closure class is not stored. The body is fetched from wherever it now is, so the lambda
  // reads back as a plain FunctionNode with its body in place.
  buffer.WriteNode(WrittenLambdaBody(*this));
  buffer.WriteNodeList(params, "of lambda parameters");
  buffer.WriteNodeList(captures, "of captures");
  buffer.WriteType(&returnType);
}

bool FunctionNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  body = buffer.ReadNode(position);
  buffer.ReadNodeListInto(position, ENodeKind::bpParam, params);
  buffer.ReadNodeListInto(position, ENodeKind::bpCapture, captures);
  buffer.ReadTypeInto(position, returnType);
  return !buffer.Failed();
}

// Statements.
void BlockNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNodeList(statements, "of block statements");
}

bool BlockNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadAnyNodeListInto(position, statements);
  return !buffer.Failed();
}

void BranchNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(condition.get());
  buffer.WriteNode(thenBlock.get());
  buffer.WriteNode(elseBlock.get());
}

bool BranchNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  condition = buffer.ReadNode(position);
  // Both branches must be blocks, as the fields hold BlockNode pointers, whereas the body of a
  // WhileNode may be a node of any kind.
  thenBlock = buffer.ReadNodeOf<BlockNode>(position, ENodeKind::BlockNode);
  elseBlock = buffer.ReadNodeOf<BlockNode>(position, ENodeKind::BlockNode);
  return !buffer.Failed();
}

void WhileNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(condition.get());
  buffer.WriteNode(body.get());
  buffer.WriteByte(isDoWhile);
}

bool WhileNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  condition = buffer.ReadNode(position);
  body = buffer.ReadNode(position);
  isDoWhile = buffer.ReadByte(position);
  return !buffer.Failed();
}

void ForNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNodeList(init, "of loop initialisers");
  buffer.WriteNode(condition.get());
  buffer.WriteNode(step.get());
  buffer.WriteNode(body.get());
}

bool ForNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadAnyNodeListInto(position, init);
  condition = buffer.ReadNode(position);
  step = buffer.ReadNode(position);
  body = buffer.ReadNodeOf<BlockNode>(position, ENodeKind::BlockNode);
  return !buffer.Failed();
}

void ForeachNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteString(name);
  buffer.WriteNode(collection.get());
  buffer.WriteNode(body.get());
}

bool ForeachNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  buffer.ReadStringInto(position, name);
  collection = buffer.ReadNode(position);
  body = buffer.ReadNodeOf<BlockNode>(position, ENodeKind::BlockNode);
  return !buffer.Failed();
}

void SwitchNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(subject.get());
  buffer.WriteCount(caseLabels.size(), "of switch cases");
  // All the label lists come first, each with its own count, and then all the bodies as one list.
  // Labels and bodies are therefore not interleaved case by case.
  for (const NodeList<>& labels : caseLabels) buffer.WriteNodeList(labels, "of case labels");
  buffer.WriteNodeList(caseBodies, "of case bodies");
  buffer.WriteNode(defaultBlock.get());
}

bool SwitchNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  subject = buffer.ReadNode(position);
  const uint8_t count = buffer.ReadByte(position);
  // An empty label list still takes its count byte, so 3 cases need at least 3 bytes. The check
  // keeps the resize within what the buffer can hold.
  if (buffer.HasBytes(position, count)) {
    caseLabels.resize(count);
    for (NodeList<>& labels : caseLabels) {
      if (buffer.Failed()) break;
      buffer.ReadAnyNodeListInto(position, labels);
    }
  }
  buffer.ReadAnyNodeListInto(position, caseBodies);
  defaultBlock = buffer.ReadNodeOf<BlockNode>(position, ENodeKind::BlockNode);
  return !buffer.Failed();
}

void ReturnNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteNode(value.get());
  buffer.WriteByte(isYield);
}

bool ReturnNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  value = buffer.ReadNode(position);
  // Older data has no such byte, and reading one would consume the start of whatever follows the
  // return. isYield then keeps its initial value.
  if (buffer.Version() >= 4) isYield = buffer.ReadByte(position);
  return !buffer.Failed();
}

void BreakNode::Serialize(CodeBuffer& buffer) {
  WriteKind(buffer, *this);
  buffer.WriteByte(isYield);
}

bool BreakNode::Deserialize(CodeBuffer& buffer, size_t& position) {
  // Before version 4 a break is its kind byte alone, so nothing is read and the position stays
  // where it is.
  if (buffer.Version() >= 4) isYield = buffer.ReadByte(position);
  return !buffer.Failed();
}

// The node factory.
namespace {

// Makes an empty node with its kind set and no payload read, for callers that fill it in
// themselves.
template <typename T>
std::unique_ptr<INode> Make() {
  return std::make_unique<T>();
}

// The node's class is known here, and its payload's read is defined above:
// the read is one call per node, with the payload read inlined into it.
// The kinds whose payload holds neither nodes nor types (literals, names and
// the payloads of a byte or none): the most of a tree's nodes, read without
// a count of their nesting.
template <typename T>
inline constexpr bool kIsLeafKind =
    std::is_same_v<T, BoolNode> || std::is_same_v<T, CharNode> || std::is_same_v<T, FloatNode> ||
    std::is_same_v<T, DoubleNode> || std::is_same_v<T, Int64Node> || std::is_same_v<T, IntNode> ||
    std::is_same_v<T, NullNode> || std::is_same_v<T, LocalNode> || std::is_same_v<T, BreakNode> ||
    std::is_same_v<T, ContinueNode> || std::is_same_v<T, VarNode>;

template <typename T>
INode* MakeAndRead(CodeBuffer& buffer, size_t& position) {
  // The caller has already read the kind byte to choose this function, so the node began one byte
  // earlier. Failures are reported at that place.
  const size_t start = position - 1;  // the kind byte
  // Nodes that can hold others are counted on entry, since Deserialize comes back here for each
  // child and the recursion needs a limit. A leaf kind skips the count, so a payload that gains a
  // node or a type must also leave kIsLeafKind. A refusal returns before anything is allocated and
  // needs no LeaveNode.
  if (!(kIsLeafKind<T> ? buffer.EnterLeafNode(start) : buffer.EnterNode(start))) [[unlikely]]
    return nullptr;
  T* node = new T();
  const bool read = static_cast<INode&>(*node).Deserialize(buffer, position);
  // Comes before the failure test so that each successful EnterNode is matched on both ways out. A
  // leaf never raised the count and must not lower it.
  if constexpr (!kIsLeafKind<T>) buffer.LeaveNode();
  if (!read || buffer.Failed()) [[unlikely]] {
    // The kind is read from the node, so the report has to come before the delete.
    buffer.FailUnreadNode(start, node->kind);
    delete node;
    return nullptr;
  }
  // The node passes to the caller as a plain pointer, which the caller must take into ownership.
  return node;
}

// The two ways to make a node of one kind: empty, or read from a buffer. Both pointers are filled
// in by Entry from the same class, so they cannot disagree.
struct TKindEntry {
  std::unique_ptr<INode> (*make)();
  NodeReader makeAndRead;
};

// Being constexpr, it lets the table be built at compile time, so the table is ready before any
// code runs. The entries are found by position alone: a new kind has to stand at the index equal
// to its number, or stored code would be read as another class.
template <typename T>
constexpr TKindEntry Entry() {
  return {&Make<T>, &MakeAndRead<T>};
}

// One entry per kind, in kind order.
constexpr TKindEntry kKinds[kNodeKindCount] = {
    Entry<IndexNode>(),         // 0
    Entry<bpCapture>(),         // 1
    Entry<bpParam>(),           // 2
    Entry<OverloadNode>(),      // 3
    Entry<FunctionDef>(),       // 4
    Entry<VariableDef>(),       // 5
    Entry<FieldDef>(),          // 6
    Entry<IFunctionDef>(),      // 7
    Entry<ClassDef>(),          // 8
    Entry<StringNode>(),        // 9
    Entry<BoolNode>(),          // 10
    Entry<IntNode>(),           // 11
    Entry<CharNode>(),          // 12
    Entry<FloatNode>(),         // 13
    Entry<VarDefNode>(),        // 14
    Entry<VarNode>(),           // 15
    Entry<FunctionCallNode>(),  // 16
    Entry<FunctionNode>(),      // 17
    Entry<SwitchNode>(),        // 18
    Entry<MapConstructor>(),    // 19
    Entry<ArrayConstructor>(),  // 20
    Entry<ReturnNode>(),        // 21
    Entry<BlockNode>(),         // 22
    Entry<BreakNode>(),         // 23
    Entry<ContinueNode>(),      // 24
    Entry<WhileNode>(),         // 25
    Entry<BranchNode>(),        // 26
    Entry<RangeNode>(),         // 27
    Entry<NullNode>(),          // 28
    Entry<ForeachNode>(),       // 29
    Entry<ForNode>(),           // 30
    Entry<AssignNode>(),        // 31
    Entry<LocalNode>(),         // 32
    Entry<NewNode>(),           // 33
    Entry<IsNode>(),            // 34
    Entry<AsNode>(),            // 35
    Entry<TernaryNode>(),       // 36
    Entry<NewClassNode>(),      // 37
    Entry<OptNode>(),           // 38
    Entry<DoubleNode>(),        // 39
    Entry<ExtensionDef>(),      // 40
    Entry<Int64Node>(),         // 41
    Entry<EnumDef>(),           // 42
    Entry<DefaultNode>(),       // 43
};

}  // namespace

// Copies the reading half of the table into an array of its own, indexed by the kind byte. It is
// computed at compile time and cannot drift from kKinds. It has no range check, so the kind must
// be tested against kNodeKindCount before indexing.
constexpr std::array<NodeReader, kNodeKindCount> kNodeReaders = [] {
  std::array<NodeReader, kNodeKindCount> readers{};
  for (uint32_t kind = 0; kind < kNodeKindCount; ++kind) readers[kind] = kKinds[kind].makeAndRead;
  return readers;
}();

// The range test comes before the table is touched, so an unknown number gives null: kind 43 makes
// a DefaultNode, while kNodeKindCount and above make nothing.
std::unique_ptr<INode> MakeNodeOfKind(uint32_t kind) { return kind < kNodeKindCount ? kKinds[kind].make() : nullptr; }
