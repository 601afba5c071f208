// INode::Clone of every kind: a deep copy of what the source said, with the
// written types passed through bpType::Substitute, and every result of
// resolution and generation left at its default (the clone is resolved
// again before use). Where resolution has rewritten a node in place (wrapped
// interpolation parts, lowered lambdas, resolved member initialisers, a
// lowered coroutine body) the clone copies the written form, as the
// stored-code writer does.
#include <algorithm>

#include "ossel/ast/Nodes.h"
#include "ossel/ast/WrittenForm.h"

namespace {

using Names = std::vector<std::string>;
using Types = std::vector<bpType>;

// A child's clone; null stays null.
template <typename T = INode>
std::unique_ptr<T> CloneOf(INode* node, const Names& names, const Types& types) {
  if (!node) return nullptr;
  // May return null for a kind that has no clone, and the null is passed on. The cast below is
  // unchecked, so T has to be the type that the node's Clone really creates.
  std::unique_ptr<INode> copy = node->Clone(names, types);
  return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

// Takes only pointers declared as INode. A pointer to a more specific node type does not convert
// to this parameter, which is why such members are passed with get() and an explicit T.
template <typename T = INode>
std::unique_ptr<T> CloneOf(const std::unique_ptr<INode>& node, const Names& names, const Types& types) {
  return CloneOf<T>(node.get(), names, types);
}

// A list cloned entry by entry; null entries (and kinds without a clone)
// stay in place as null so parallel lists keep their positions.
template <typename T>
NodeList<T> CloneList(const NodeList<T>& list, const Names& names, const Types& types) {
  NodeList<T> copy;
  copy.reserve(list.size());
  // Each entry yields exactly one entry, null or not. Callers whose lists have no partner list
  // erase the nulls afterwards.
  for (const std::unique_ptr<T>& entry : list) copy.push_back(CloneOf<T>(entry.get(), names, types));
  return copy;
}

// A missing type stays missing instead of turning into a default bpType.
std::unique_ptr<bpType> SubstituteOwned(const std::unique_ptr<bpType>& type, const Names& names, const Types& types) {
  return type ? std::make_unique<bpType>(type->Substitute(names, types)) : nullptr;
}

// A fresh empty block without source position, for a loop that has no body.
std::unique_ptr<BlockNode> EmptyBody() { return std::make_unique<BlockNode>(); }

// Copies the span and nothing else. A field added to a node kind therefore has to be copied in
// that kind's Clone too, or the clone silently gets its default.
template <typename T>
std::unique_ptr<T> Fresh(const INode& source) {
  auto copy = std::make_unique<T>();
  copy->span = source.span;
  return copy;
}

}  // namespace

// Kind 0.
std::unique_ptr<INode> IndexNode::Clone(const Names& names, const Types& types) {
  auto copy =
      std::make_unique<IndexNode>(CloneOf(receiver, names, types), CloneOf(operand, names, types), span, isMember);
  copy->isRef = isRef;
  copy->storedIsRef = storedIsRef;
  copy->optionalChain = optionalChain;
  // Each argument is substituted by itself: with T given as int, the arguments T and string become
  // int and string.
  const TypeArgumentList& arguments = TypeArguments();
  if (!arguments.empty()) {
    TypeArgumentList& copied = copy->EditTypeArguments();
    copied.reserve(arguments.size());
    for (const bpType& argument : arguments) copied.push_back(argument.Substitute(names, types));
  }
  return copy;
}

// Kinds 1 to 7.
std::unique_ptr<INode> bpCapture::Clone(const Names&, const Types&) {
  // A capture holds neither a type nor a child, so the substitution has nothing to change in it.
  return std::make_unique<bpCapture>(name, hasModifier, refMode, span);
}

std::unique_ptr<INode> bpParam::Clone(const Names& names, const Types& types) {
  return std::make_unique<bpParam>(name, type.Substitute(names, types), span);
}

std::unique_ptr<INode> OverloadNode::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<OverloadNode>();  // an overload set never has a span
  copy->functions = CloneList(functions, names, types);
  // No other list runs parallel to the functions, so null entries can go; the remaining overloads
  // keep their order.
  std::erase(copy->functions, nullptr);
  return copy;
}

std::unique_ptr<INode> FunctionDef::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<FunctionDef>(span);
  // A lowered coroutine keeps its body as written in writtenBody.
  copy->body = CloneOf(writtenBody ? writtenBody.get() : body.get(), names, types);
  // Parameters that this substitution binds disappear from the clone and the others stay open: T
  // and U cloned with the name T leave U. With no names given, the clone keeps both and is as
  // generic as its source.
  for (const std::string& parameter : templateParams) {
    if (std::find(names.begin(), names.end(), parameter) == names.end()) copy->templateParams.push_back(parameter);
  }
  copy->specialKind = specialKind;
  copy->isVirtual = isVirtual;
  copy->isOverride = isOverride;
  copy->isStatic = isStatic;
  copy->name = name;
  copy->params = CloneList(params, names, types);
  copy->initializers.reserve(initializers.size());
  for (const FunctionInitializer& entry : initializers) {
    // The arguments of an initializer keep their null entries, unlike those of a call.
    copy->initializers.push_back({entry.name, CloneList(entry.args, names, types)});
  }
  copy->returnType = returnType.Substitute(names, types);
  // Taken over as it is: the owner is not cloned along with its function.
  copy->owner = owner;
  return copy;
}

std::unique_ptr<INode> VariableDef::Clone(const Names& names, const Types& types) {
  // isGenerated is not carried over, so the clone counts as a written variable.
  auto copy = Fresh<VariableDef>(*this);
  copy->name = name;
  copy->type = SubstituteOwned(type, names, types);
  copy->initialValue = CloneOf(initialValue, names, types);
  copy->isStatic = isStatic;
  copy->isOutlet = isOutlet;
  copy->refMode = refMode;
  return copy;
}

std::unique_ptr<INode> FieldDef::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<FieldDef>(*this);
  copy->isInstance = isInstance;
  copy->type = type.Substitute(names, types);
  copy->name = name;
  // A missing accessor stays null. Accessors are full FunctionDef clones, so their bodies and
  // types are substituted as well.
  copy->getter = CloneOf<FunctionDef>(getter.get(), names, types);
  copy->setter = CloneOf<FunctionDef>(setter.get(), names, types);
  copy->initialValue = CloneOf(initialValue, names, types);
  copy->isVirtual = isVirtual;
  copy->isOverride = isOverride;
  copy->isStatic = isStatic;
  copy->isAutomatic = isAutomatic;
  copy->isReadOnly = isReadOnly;
  return copy;
}

std::unique_ptr<INode> IFunctionDef::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<IFunctionDef>();
  copy->span = span;
  copy->name = name;
  copy->params = CloneList(params, names, types);
  copy->returnType = returnType.Substitute(names, types);
  // The signature repeats what params and returnType say, so all three go through the same names
  // and types; leaving one out would make them disagree.
  copy->signature = signature.Substitute(names, types);
  return copy;
}

// Kind 9.
std::unique_ptr<INode> StringNode::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<StringNode>(text, span);
  copy->isWide = isWide;
  // A plain string is finished here and gets no interpolation record.
  if (!HasParts()) return copy;
  const auto& [parts, formats, wrapped] = *interpolation;
  StringInterpolation& copied = copy->EditInterpolation();
  copied.parts.reserve(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    // A part that resolution wrapped is cloned in its written form, since resolving the clone
    // would otherwise wrap it a second time. wrapped can be shorter than parts, hence the bounds
    // check; parts beyond its end are cloned as they stand.
    INode* part = isResolved && i < wrapped.size() && wrapped[i] ? WrittenPart(parts[i].get()) : parts[i].get();
    std::unique_ptr<INode> partCopy = CloneOf(part, names, types);
    // With parts a, null, c and formats f0, f1, f2 the clone gets a, c and f0, f2. Dropping only
    // the part would give c the format f1.
    if (!partCopy) continue;
    copied.parts.push_back(std::move(partCopy));
    // The formats run parallel to the parts: a part left out takes its format along.
    if (i < formats.size()) copied.formats.push_back(formats[i]);
  }
  // EditInterpolation has already made a record above; when every part was dropped it is removed
  // again, so the clone is a plain string.
  if (copied.parts.empty() && copied.formats.empty()) copy->interpolation.reset();
  return copy;
}

// Literals.
std::unique_ptr<INode> BoolNode::Clone(const Names&, const Types&) { return std::make_unique<BoolNode>(value, span); }
// Literals have no type and no child, so names and types do not matter and only value and span are
// passed on.
std::unique_ptr<INode> CharNode::Clone(const Names&, const Types&) { return std::make_unique<CharNode>(value, span); }
std::unique_ptr<INode> FloatNode::Clone(const Names&, const Types&) { return std::make_unique<FloatNode>(value, span); }
std::unique_ptr<INode> DoubleNode::Clone(const Names&, const Types&) {
  return std::make_unique<DoubleNode>(value, span);
}
std::unique_ptr<INode> Int64Node::Clone(const Names&, const Types&) { return std::make_unique<Int64Node>(value, span); }
// asFloat is resolution's: the clone starts without it.
std::unique_ptr<INode> IntNode::Clone(const Names&, const Types&) { return std::make_unique<IntNode>(value, span); }
std::unique_ptr<INode> NullNode::Clone(const Names&, const Types&) { return std::make_unique<NullNode>(span); }

// Kinds 14, 34 and 35.
std::unique_ptr<INode> VarDefNode::Clone(const Names& names, const Types& types) {
  return std::make_unique<VarDefNode>(SubstituteOwned(type, names, types), name, CloneOf(initialValue, names, types),
                                      span, refMode);
}

// The tested type is substituted: a test against T, with T given as Foo, becomes a test against
// Foo in the clone.
std::unique_ptr<INode> IsNode::Clone(const Names& names, const Types& types) {
  return std::make_unique<IsNode>(SubstituteOwned(type, names, types), name, CloneOf(initialValue, names, types), span);
}

std::unique_ptr<INode> AsNode::Clone(const Names& names, const Types& types) {
  return std::make_unique<AsNode>(SubstituteOwned(type, names, types), name, CloneOf(initialValue, names, types), span);
}

// Kind 15: a reference to a template parameter becomes the argument type's name.
std::unique_ptr<INode> VarNode::Clone(const Names& names, const Types& types) {
  std::string copyName = name;
  // A name without a matching type is ignored: with names T, U and the single type int, a
  // reference to T is replaced and one to U stays.
  const size_t count = std::min(names.size(), types.size());
  for (size_t i = 0; i < count; ++i) {
    // The comparison is by name alone, without regard to scope, and the first match wins.
    if (names[i] == name) {
      copyName = types[i].GetName(false);
      break;
    }
  }
  // Of the target only isImplicit is carried over; the rest is found again when the clone is
  // resolved.
  auto copy = std::make_unique<VarNode>(std::move(copyName), span, Target().isImplicit);
  // isRef follows storedIsRef here. An isRef that is set without storedIsRef is not copied.
  if (storedIsRef) {
    copy->storedIsRef = 1;
    copy->isRef = 1;
  }
  return copy;
}

// Kinds 16 to 20.
std::unique_ptr<INode> FunctionCallNode::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<FunctionCallNode>(CloneOf(callee, names, types), CloneList(args, names, types), span);
  std::erase(copy->args, nullptr);
  // The arguments are copied as they stand, so the flag goes with them to keep list and flag in
  // agreement.
  copy->hiddenArgInserted = hiddenArgInserted;
  return copy;
}

std::unique_ptr<INode> FunctionNode::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<FunctionNode>(span);
  // A lambda that was already lowered gives its body as written, so that the clone can be lowered
  // afresh.
  copy->body = CloneOf(WrittenLambdaBody(*this), names, types);
  copy->captures = CloneList(captures, names, types);
  copy->params = CloneList(params, names, types);
  copy->returnType = returnType.Substitute(names, types);
  return copy;
}

std::unique_ptr<INode> SwitchNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<SwitchNode>(*this);
  copy->subject = CloneOf(subject, names, types);
  copy->defaultBlock = CloneOf<BlockNode>(defaultBlock.get(), names, types);
  // Labels and bodies run parallel: a case without a body is left out whole.
  for (size_t i = 0; i < caseBodies.size(); ++i) {
    // With bodies b0, null, b2 and labels L0, L1, L2 the clone gets b0, b2 and L0, L2; erasing
    // nulls from the bodies alone would put L1 on b2.
    std::unique_ptr<INode> bodyCopy = CloneOf(caseBodies[i], names, types);
    if (!bodyCopy) continue;
    NodeList<> labels;
    // A body beyond the end of caseLabels gets an empty label list, so both lists of the clone
    // have the same length.
    if (i < caseLabels.size()) {
      labels = CloneList(caseLabels[i], names, types);
      std::erase(labels, nullptr);
    }
    copy->caseLabels.push_back(std::move(labels));
    copy->caseBodies.push_back(std::move(bodyCopy));
  }
  return copy;
}

std::unique_ptr<INode> MapConstructor::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<MapConstructor>(*this);
  // Keys and values pair up by index, so null entries stay in both lists; erasing them from one
  // would shift every later pair.
  copy->keys = CloneList(keys, names, types);
  copy->values = CloneList(values, names, types);
  return copy;
}

std::unique_ptr<INode> ArrayConstructor::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<ArrayConstructor>(*this);
  // Null elements stay too, so each element keeps its index.
  copy->elements = CloneList(elements, names, types);
  return copy;
}

// Kinds 21 to 31.
std::unique_ptr<INode> ReturnNode::Clone(const Names& names, const Types& types) {
  // A return without a value has a null child, which stays null.
  return std::make_unique<ReturnNode>(CloneOf(value, names, types), isYield, span);
}

std::unique_ptr<INode> BlockNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<BlockNode>(*this);
  copy->statements = CloneList(statements, names, types);
  // Order matters in a block but positions do not, so a statement that has no clone simply drops
  // out.
  std::erase(copy->statements, nullptr);
  return copy;
}

std::unique_ptr<INode> BreakNode::Clone(const Names&, const Types&) {
  auto copy = std::make_unique<BreakNode>(span);
  copy->isYield = isYield;
  return copy;
}

std::unique_ptr<INode> ContinueNode::Clone(const Names&, const Types&) { return std::make_unique<ContinueNode>(span); }

std::unique_ptr<INode> WhileNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<WhileNode>(*this);
  copy->condition = CloneOf(condition, names, types);
  // A missing body stays null here, whereas ForeachNode and ForNode put an empty block in its
  // place.
  copy->body = CloneOf(body, names, types);
  copy->isDoWhile = isDoWhile;
  return copy;
}

std::unique_ptr<INode> BranchNode::Clone(const Names& names, const Types& types) {
  // A branch without an else keeps a null elseBlock, which is not the same as an empty one.
  return std::make_unique<BranchNode>(CloneOf(condition, names, types),
                                      CloneOf<BlockNode>(thenBlock.get(), names, types),
                                      CloneOf<BlockNode>(elseBlock.get(), names, types), span);
}

std::unique_ptr<INode> RangeNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<RangeNode>(*this);
  copy->form = form;
  // A bound that is absent stays null; form is copied beside it, so the two still match.
  copy->start = CloneOf(start, names, types);
  copy->end = CloneOf(end, names, types);
  return copy;
}

std::unique_ptr<INode> ForeachNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<ForeachNode>(*this);
  copy->name = name;
  copy->collection = CloneOf(collection, names, types);
  copy->body = body ? CloneOf<BlockNode>(body.get(), names, types) : EmptyBody();
  return copy;
}

std::unique_ptr<INode> ForNode::Clone(const Names& names, const Types& types) {
  // Cloned ahead of the constructor call because the null entries have to be gone before the list
  // is moved in. A missing condition or step is passed on as null.
  NodeList<> initCopy = CloneList(init, names, types);
  std::erase(initCopy, nullptr);
  return std::make_unique<ForNode>(std::move(initCopy), CloneOf(condition, names, types), CloneOf(step, names, types),
                                   body ? CloneOf<BlockNode>(body.get(), names, types) : EmptyBody(), span);
}

std::unique_ptr<INode> AssignNode::Clone(const Names& names, const Types& types) {
  return std::make_unique<AssignNode>(CloneOf(target, names, types), CloneOf(value, names, types), span);
}

// Kinds 33 to 43.
std::unique_ptr<INode> NewNode::Clone(const Names& names, const Types& types) {
  auto copy = std::make_unique<NewNode>(span);
  copy->type = type.Substitute(names, types);
  copy->args = CloneList(args, names, types);
  std::erase(copy->args, nullptr);
  // The first initializer speaks for all: if it has an assignment, resolution has been through the
  // whole list.
  const bool resolved = !initializers.empty() && initializers.front().assignment;
  copy->initializers.reserve(initializers.size());
  for (const NewInitializer& entry : initializers) {
    INode* written = resolved ? WrittenInitializerValue(entry) : entry.value.get();
    // The null assignment marks the entry as unresolved, so resolving the clone builds its own
    // instead of sharing one with the source.
    copy->initializers.push_back({entry.name, CloneOf(written, names, types), nullptr});
  }
  return copy;
}

std::unique_ptr<INode> TernaryNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<TernaryNode>(*this);
  copy->condition = CloneOf(condition, names, types);
  copy->thenValue = CloneOf(thenValue, names, types);
  copy->elseValue = CloneOf(elseValue, names, types);
  return copy;
}

// Builds a ClassDef member by member. Types inside the members are substituted, while name,
// baseNames and templateParams are copied as written, so bound parameters are not removed here as
// they are in FunctionDef::Clone.
std::unique_ptr<ClassDef> CloneClassMembers(const ClassDef& source, const Names& names, const Types& types) {
  auto cls = std::make_unique<ClassDef>(source.span);
  cls->name = source.name;
  cls->isSealed = source.isSealed;
  cls->isInterface = source.isInterface;
  cls->isStruct = source.isStruct;
  cls->baseNames = source.baseNames;
  cls->templateParams = source.templateParams;
  // Interface methods and properties are cloned and freed of nulls as locals, then assigned whole,
  // because the class holds these lists behind a wrapper that is read through Get().
  NodeList<IFunctionDef> interfaceMethods = CloneList(source.interfaceMethods.Get(), names, types);
  NodeList<FieldDef> properties = CloneList(source.properties.Get(), names, types);
  cls->functions = CloneList(source.functions, names, types);
  std::erase(interfaceMethods, nullptr);
  std::erase(properties, nullptr);
  std::erase(cls->functions, nullptr);
  cls->interfaceMethods = std::move(interfaceMethods);
  cls->properties = std::move(properties);
  // Variables that resolution generated (property backing stores) are made again.
  for (const std::unique_ptr<VariableDef>& variable : source.variables) {
    // Copying a generated variable would leave the class with two of them once resolution has made
    // its own.
    if (!variable || variable->isGenerated) continue;
    cls->variables.push_back(CloneOf<VariableDef>(variable.get(), names, types));
  }
  // Constructors, destructor and the static pair are optional, and one that the source lacks stays
  // null.
  cls->constructors = CloneOf<OverloadNode>(source.constructors.get(), names, types);
  cls->destructor = CloneOf<FunctionDef>(source.destructor.get(), names, types);
  cls->staticConstructor = CloneOf<FunctionDef>(source.staticConstructor.get(), names, types);
  cls->staticDestructor = CloneOf<FunctionDef>(source.staticDestructor.get(), names, types);
  return cls;
}

// An anonymous class has no clone of its own: the copy gets a class of the
// same name and marks whose members are clones, and the creation's arguments,
// so that resolving the copy finds the class it needs.
std::unique_ptr<INode> NewClassNode::Clone(const Names& names, const Types& types) {
  // The type is left empty in the copy, which is also what makes the copy the owner of the class
  // it receives below.
  auto copy = Fresh<NewClassNode>(*this);
  copy->args = CloneList(args, names, types);
  std::erase(copy->args, nullptr);
  if (!classDef) return copy;
  auto cls = CloneClassMembers(*classDef, names, types);
  copy->classDef = cls.release();  // owned by the copy while its type is empty
  return copy;
}

std::unique_ptr<INode> OptNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<OptNode>(*this);
  // Either operand may be null and then stays null.
  copy->value = CloneOf(value, names, types);
  copy->fallback = CloneOf(fallback, names, types);
  return copy;
}

std::unique_ptr<INode> DefaultNode::Clone(const Names& names, const Types& types) {
  auto copy = Fresh<DefaultNode>(*this);
  // The default of T becomes the default of the type given for T.
  copy->type = type.Substitute(names, types);
  return copy;
}
