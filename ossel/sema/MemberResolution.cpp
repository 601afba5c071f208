// Member access (receiver.name) and indexing (receiver[operand]): member
// lookup, static and instance checks, overload choice, generic methods,
// indexers through "Index", "Refindex" and "Newindex", and the rules for
// writing to an access.
#include "ossel/sema/ResolveNodes.h"

namespace {

// True when the receiver is a type and not an object. Such an access has no receiver argument, so
// the argument lists below leave that entry out.
bool IsTypeReceiver(const bpType& type) { return type.kind == ETypeKind::TypeValue; }

// A method of a variable read where a closure is expected (never a call's
// callee: that resolves with no expected type).
bool TakenAsClosure(const IndexNode& node, const CompileScope& scope) {
  return scope.expectedType && scope.expectedType->kind == ETypeKind::Closure && node.receiver &&
         node.receiver->kind == ENodeKind::VarNode;
}

FunctionDef* AsFunction(INode* node) {
  return node && node->kind == ENodeKind::FunctionDef ? static_cast<FunctionDef*>(node) : nullptr;
}

// The function of a single member, or the one an overload set gives for
// the arguments.
FunctionDef* FunctionFor(INode* member, const std::vector<INode*>& arguments) {
  if (member && member->kind == ENodeKind::OverloadNode) {
    return ChooseByArguments(static_cast<OverloadNode&>(*member), arguments);
  }
  return AsFunction(member);
}

// Checks a call of an indexer: its own type against [receiver, index...,
// result] built from what the access has.
bool CheckIndexerCall(CompileScope& scope, IndexNode& node, const FunctionDef& function, const bpType& receiver,
                      std::vector<bpType> rest) {
  // For an object of class C indexed by int with a string result the built type is [C, int,
  // string]; for a type receiver it is [int, string]. The kind follows the function's own, so the
  // comparison is about the entries.
  bpType built =
      bpType::FromKind(function.signature.kind == ETypeKind::MemFuncPtr ? ETypeKind::MemFuncPtr : ETypeKind::FuncPtr);
  if (!IsTypeReceiver(receiver)) built.arguments.push_back(receiver);
  for (bpType& type : rest) built.arguments.push_back(std::move(type));
  return CheckConvertible(scope, &function.signature, &built, &node, false);
}

// The last entry of a signature is the result; with an empty signature the declared return type
// serves instead.
const bpType& ResultOf(const FunctionDef& function) {
  return function.signature.arguments.empty() ? function.returnType : function.signature.arguments.back();
}

// Tries the built-in indexing of arrays first, then the class's "Index" or "Refindex", and for a
// write without "Refindex" the pair of "Index" and "Newindex".
bool ResolveIndexing(IndexNode& node, CompileScope& scope) {
  // Copies, because the receiver may be resolved again further down, which replaces its type.
  const bpType receiverType = node.receiver->GetType();
  const bpType operandType = node.operand->GetType();
  ClassDef* cls = ClassOfType(receiverType);
  if (cls && cls->isArray) {
    // On an array of strings an int operand gives a string and a range gives an array of strings.
    // Other operand types go on to the class's indexers.
    if (operandType.kind == ETypeKind::Int || operandType.kind == ETypeKind::Range) {
      bpType type = operandType.kind == ETypeKind::Int ? cls->Extras().elementType : receiverType;
      type.isRef = 0;
      ResolveType(type, scope, &node);
      if (node.isRef) type.isRef = 1;
      node.SetAccessType(scope.resolvedTypes.Share(type));
      // The class itself as the member marks built-in array access, as opposed to a call of an
      // indexer function.
      node.member = cls;
      return true;
    }
  }
  const char* wanted = node.isRef ? "Refindex" : "Index";
  std::vector<INode*> arguments;
  // An object is the first argument of its own indexer, so it takes part in the overload choice.
  if (!IsTypeReceiver(receiverType)) arguments.push_back(node.receiver.get());
  arguments.push_back(node.operand.get());
  INode* found = cls ? cls->FindMember(wanted) : nullptr;
  if (found) {
    if (FunctionDef* function = FunctionFor(found, arguments)) {
      CheckIndexerCall(scope, node, *function, receiverType, {operandType, ResultOf(*function)});
      bpType type = ResultOf(*function);
      ResolveType(type, scope, &node);
      node.SetAccessType(scope.resolvedTypes.Share(type));
      node.member = function;
      return true;
    }
  } else if (node.isRef && cls) {
    // Without "Refindex" there is no reference to hand out. Only an access meant for storing can
    // make do with a getter and a setter.
    if (!node.forWrite) {
      scope.AddError(&node, "can't ref function/field");
      return false;
    }
    FunctionDef* getter = FunctionFor(cls->FindMember("Index"), arguments);
    INode* setterMember = cls->FindMember("Newindex");
    FunctionDef* setter = AsFunction(setterMember);
    if (!setter && setterMember && setterMember->kind == ENodeKind::OverloadNode) {
      auto& set = static_cast<OverloadNode&>(*setterMember);
      setter = set.functions.empty() ? nullptr : set.functions.back().get();
    }
    if (!getter || !setter) {
      scope.AddError(&node, FormatMessage("type %s has no %s function", receiverType.GetName(false), "Index"));
      return false;
    }
    if (!CheckIndexerCall(scope, node, *getter, receiverType, {operandType, ResultOf(*getter)})) return false;
    bpType receiver = receiverType;
    // A setter that takes its object by reference needs a receiver that is a place. The receiver
    // is resolved again as a reference and its new type used for the check.
    if (!setter->signature.arguments.empty() && setter->signature.arguments[0].isRef && !receiver.isRef) {
      if (!MakeReceiverAddressable(node.receiver.get(), scope)) return false;
      receiver = node.receiver->GetType();
    }
    // The setter's shape is [receiver, index, value, nothing]. The value type is the getter's
    // result, so the two functions must agree on what is stored.
    if (!CheckIndexerCall(scope, node, *setter, receiver, {operandType, ResultOf(*getter), bpType()})) return false;
    // Both functions are kept: the getter as the indexer, the setter as the member.
    // MakeIndexAssignable recognises the setter by its name.
    node.EditResolution().indexer = getter;
    bpType type = ResultOf(*getter);
    type.isRef = 1;
    ResolveType(type, scope, &node);
    node.SetAccessType(scope.resolvedTypes.Share(type));
    node.member = setter;
    return true;
  }
  // Also reached when the indexer exists but none of its overloads fits the operand.
  scope.AddError(&node, FormatMessage("type %s has no %s function", receiverType.GetName(false), wanted));
  return false;
}


// The instance of a generic method for the access: written template
// arguments, those taken from the receiver, those inferred from the call.
FunctionDef* InstantiateMethod(IndexNode& node, FunctionDef& generic, CompileScope& scope) {
  const size_t count = generic.templateParams.size();
  std::vector<bpType> arguments = node.TypeArguments().ToVector();
  const bpType receiverType = node.receiver->GetType();
  // Some arguments were written and the rest come from the receiver, by matching the first
  // parameter's type against it. With one of two written, only the second is looked for; if it is
  // not found the count stays short and is reported.
  if (!arguments.empty() && arguments.size() < count) {
    const bpType* first = generic.params.empty() ? nullptr : &generic.params.front()->type;
    for (size_t i = arguments.size(); i < count && first; ++i) {
      const bpType* taken = PairedWalk(*first, receiverType, generic.templateParams[i], false);
      if (!taken) break;
      arguments.push_back(*taken);
      // Added to the access as well, so resolving it again finds a full list and skips this step.
      node.EditTypeArguments().push_back(bpType::ObjectType(taken->GetName(false), 0));
    }
    if (arguments.size() < count) {
      scope.AddError(&node, "wrong number of template arguments");
      return nullptr;
    }
  }
  if (arguments.empty()) {
    // Each parameter starts as a placeholder, an object type bearing the parameter's own name. An
    // entry still in that form has not been inferred yet.
    for (const std::string& name : generic.templateParams) arguments.push_back(bpType::ObjectType(name, 0));
    const std::vector<INode*>* call = scope.callArguments.empty() ? nullptr : &scope.callArguments.back();
    // Parameters and call arguments are paired by position, up to the end of the shorter list.
    for (size_t j = 0; call && j < generic.params.size() && j < call->size(); ++j) {
      INode* argument = (*call)[j];
      if (!argument) continue;
      for (size_t i = 0; i < count; ++i) {
        // The first match settles a parameter. If two parameters are both of type T and the call
        // passes int and then string, T becomes int and the second pair is skipped.
        if (arguments[i].kind != ETypeKind::Object || arguments[i].name != generic.templateParams[i]) continue;
        if (const bpType* inferred = PairedWalk(generic.params[j]->type, argument->GetType(), arguments[i].name, false)) {
          arguments[i] = *inferred;
        }
      }
    }
    // What the call did not determine becomes "object".
    for (size_t i = 0; i < count; ++i) {
      if (arguments[i].kind == ETypeKind::Object && arguments[i].name == generic.templateParams[i]) {
        arguments[i] = bpType::ObjectType("object", 0);
      }
    }
  }
  // From here on there is exactly one entry per template parameter.
  arguments.resize(count);
  // The substitution and the clone take the parameter names as a plain list.
  const std::vector<std::string> parameters(generic.templateParams.begin(), generic.templateParams.end());
  // The name doubles as the lookup key. For a method pick with one parameter of type T and result
  // T, where T is a type printed as int, it reads pick<int>(int,int).
  std::string name = generic.name + "<";
  for (size_t i = 0; i < count; ++i) name += (i ? "," : "") + arguments[i].GetName(false);
  name += ">(";
  for (const auto& param : generic.params) {
    name += param->type.Substitute(parameters, arguments).GetName(false) + ",";
  }
  name += generic.returnType.Substitute(parameters, arguments).GetName(false) + ")";
  ClassDef* cls = ClassOfType(receiverType);
  if (!cls) return nullptr;
  // An instance made earlier for the same class and types is reused, so repeated resolution does
  // not clone again.
  if (FunctionDef* existing = AsFunction(cls->FindMember(name))) return existing;
  std::unique_ptr<INode> clone = generic.Clone(parameters, arguments);
  if (!clone || clone->kind != ENodeKind::FunctionDef) return nullptr;
  std::unique_ptr<FunctionDef> instance(static_cast<FunctionDef*>(clone.release()));
  // With parameters left in place the instance would itself be taken for a generic method at its
  // next access. The signature is emptied as well, to be built again for the substituted types.
  instance->templateParams.clear();
  instance->name = name;
  instance->owner = cls;
  instance->signature = bpType();
  FunctionDef* made = instance.get();
  cls->functions.push_back(std::move(instance));
  // Entered before the body is resolved: a recursive call inside it then finds this instance by
  // name instead of making another clone.
  cls->memberTable.At(name) = made;
  ResolveSignature(*made, scope);
  ResolveFunction(*made, scope);
  return made;
}

// Looks a name up on the receiver, enumeration entries first, then an array's "Len", then the
// class's members. An overload set is narrowed to one function and a generic method replaced by
// its instance before the access gets its type.
bool ResolveMemberAccess(IndexNode& node, CompileScope& scope) {
  // ResolveIndex has already checked that the operand of a member access is a StringNode.
  const std::string& name = static_cast<StringNode&>(*node.operand).text;
  const bpType receiverType = node.receiver->GetType();
  // ResolveVar sets this record for the name of an enumeration. A member that is not one of its
  // entries goes on to the ordinary class lookup.
  if (node.receiver->kind == ENodeKind::VarNode && static_cast<VarNode&>(*node.receiver).Target().typeRecord) {
    auto* enumeration =
        static_cast<EnumDef*>(const_cast<void*>(static_cast<VarNode&>(*node.receiver).Target().typeRecord));
    for (EnumEntry& entry : enumeration->entries) {
      if (entry.name != name) continue;
      node.member = entry.valueNode.get();
      // Keeps the enumeration's name and record from the receiver and changes the kind from a type
      // to a value of it.
      bpType type = receiverType;
      type.kind = ETypeKind::Enum;
      node.SetAccessType(scope.resolvedTypes.Share(type));
      return true;
    }
  }
  ClassDef* cls = ClassOfType(receiverType);
  if (!cls) {
    scope.AddError(&node, "can't index field");
    return false;
  }
  INode* member = cls->FindMember(name);
  // An array's length hides any declared member of that name. Together with isMember, the class as
  // member is how MakeIndexAssignable knows the length and refuses to change it.
  if (cls->isArray && name == "Len") {
    node.SetAccessType(scope.resolvedTypes.Share(SharedType(ETypeKind::Int)));
    node.member = cls;
    return true;
  }
  if (!member) {
    scope.AddError(&node, FormatMessage("%s has no field %s", receiverType.GetName(false), name));
    return false;
  }
  if (member->kind == ENodeKind::OverloadNode) {
    auto& set = static_cast<OverloadNode&>(*member);
    FunctionDef* chosen = nullptr;
    // The arguments of the innermost pending call decide if there are any, otherwise the expected
    // type. With neither there is nothing to choose by.
    if (!scope.callArguments.empty()) {
      chosen = ChooseByCall(set, scope.callArguments.back());
    } else if (!scope.expectedType) {
      node.member = member;
      scope.AddError(&node, "could not decide overloaded function");
      return false;
    } else if (scope.expectedType->kind == ETypeKind::Closure && node.receiver->kind == ENodeKind::VarNode) {
      // A closure type does not list the receiver but a method's signature does, so it is put in
      // front: for an object of class C, [int, result] becomes [C, int, result].
      bpType wanted = bpType::FromKind(ETypeKind::MemFuncPtr);
      wanted.arguments.push_back(receiverType);
      for (const bpType& argument : scope.expectedType->arguments) wanted.arguments.push_back(argument);
      chosen = ChooseByType(set, wanted);
    } else {
      chosen = ChooseByType(set, *scope.expectedType);
    }
    if (!chosen) {
      node.member = member;
      scope.AddError(&node, "no overloaded function matches arguments");
      return false;
    }
    if (node.isRef) scope.AddError(&node, "can't ref function");
    member = chosen;
    if (chosen->templateParams.empty() && TakenAsClosure(node, scope)) {
      return TakeMethodAsClosure(node, *chosen, true, scope);
    }
    // A chosen generic method does not end here; it goes on below to be instantiated.
    if (chosen->templateParams.empty()) {
      bpType type = chosen->signature;
      ResolveType(type, scope, &node);
      node.SetAccessType(scope.resolvedTypes.Share(type));
      node.member = chosen;
      return true;
    }
  }
  const bool typeReceiver = IsTypeReceiver(receiverType);
  if (member->kind == ENodeKind::VariableDef) {
    // A mismatch between static and instance access is reported without stopping, so the access
    // still gets a type and a member.
    const bool isStatic = static_cast<VariableDef*>(member)->isStatic != 0;
    if (isStatic && !typeReceiver) scope.AddError(&node, "var is static, cannot be accessed with object");
    if (!isStatic && typeReceiver) scope.AddError(&node, "var cannot be accessed without an object");
  } else if (member->kind == ENodeKind::FieldDef) {
    const bool isStatic = static_cast<FieldDef*>(member)->isStatic != 0;
    if (isStatic && !typeReceiver) scope.AddError(&node, "field is static, cannot be accessed with object");
    if (!isStatic && typeReceiver) scope.AddError(&node, "field cannot be accessed without an object");
  }
  if (FunctionDef* function = AsFunction(member); function && !function->templateParams.empty()) {
    member = InstantiateMethod(node, *function, scope);
    if (!member) return false;
  }
  if (FunctionDef* function = AsFunction(member); function && !typeReceiver && TakenAsClosure(node, scope)) {
    return TakeMethodAsClosure(node, *function, false, scope);
  }
  bpType accessType = member->GetType();
  // A variable can be referred to directly. A FieldDef accepts it only for storing and if it is
  // not read-only; for functions it is an error.
  if (node.isRef) {
    if (member->kind == ENodeKind::VariableDef) {
      accessType.isRef = 1;
    } else if (member->kind == ENodeKind::FieldDef && node.forWrite) {
      if (static_cast<FieldDef*>(member)->isReadOnly) scope.AddError(&node, "field is readonly");
      accessType.isRef = 1;
    } else {
      scope.AddError(&node, "can't ref function/field");
    }
  }
  ResolveType(accessType, scope, &node);
  node.SetAccessType(scope.resolvedTypes.Share(accessType));
  const bpType& type = node.AccessTypeOf();
  // The last argument of a function type is its result, and only an empty one passes.
  if (node.optionalChain && !type.arguments.empty() && !type.arguments.back().IsEmpty()) {
    scope.AddError(&node, "optional chaining does currently only work with void functions");
  }
  node.member = member;
  return true;
}

}  // namespace

// Resolves receiver and operand, then hands over to member access or indexing. It may run
// repeatedly on one node, as when an assignment marks the access for writing, so the earlier
// member and indexer are dropped first.
bool ResolveIndex(IndexNode& node, CompileScope& scope) {
  if (!node.receiver || !node.operand) {
    scope.AddError(&node, "the access has no receiver or no member");
    return false;
  }
  if (node.isMember && node.operand->kind != ENodeKind::StringNode) {
    scope.AddError(&node, "the member name is missing");
    return false;
  }
  node.member = nullptr;
  if (node.resolution) node.resolution->indexer = nullptr;
  {
    // The expected type describes the whole access, not its parts. The block ends before the
    // lookup below, which needs the outer expectation back to choose overloads and detect
    // closures.
    ExpectedType none(scope, nullptr);
    // A call's look at its target resolved the receiver already: resolving
    // it again at every level of a chain of calls would double the work per
    // level.
    const bool receiverDone = node.receiverResolved != 0;
    // Good for one pass only; a later resolution handles the receiver again.
    node.receiverResolved = 0;
    if ((!receiverDone && !ResolveNode(node.receiver.get(), scope)) || !ResolveNode(node.operand.get(), scope)) {
      return false;
    }
  }
  return node.isMember ? ResolveMemberAccess(node, scope) : ResolveIndexing(node, scope);
}

// Turns an already resolved receiver into a reference by marking it and resolving it again. An
// access is also marked for storing, which permits FieldDef members and the getter and setter
// pair. Other expressions, such as a call's result, are no place: the answer is false, with no
// report made here.
bool MakeReceiverAddressable(INode* receiver, CompileScope& scope) {
  if (!receiver) return false;
  if (receiver->kind == ENodeKind::IndexNode) {
    auto& access = static_cast<IndexNode&>(*receiver);
    access.isRef = 1;
    access.forWrite = 1;
    return ResolveIndex(access, scope);
  }
  if (receiver->kind == ENodeKind::VarNode) {
    auto& name = static_cast<VarNode&>(*receiver);
    name.isRef = 1;
    if (IndexNode* access = name.Rewrite()) access->isRef = 1;
    return ResolveVar(name, scope);
  }
  return false;
}

// Tells whether a resolved access can be stored to and, unless quiet, prepares it: the receiver
// may be made a reference and the member switched to the setter. A quiet call neither reports nor
// makes these changes, so it suits a mere question.
bool MakeIndexAssignable(IndexNode& node, CompileScope& scope, bool quiet) {
  if (node.Resolution().methodRef) return MakeAssignable(node.Resolution().methodRef.get(), scope, quiet);
  const bpType receiverType = node.receiver ? node.receiver->GetType() : bpType();
  const ClassDef* receiverClass = ClassOfType(receiverType);
  if (receiverClass && receiverClass->isArray) {
    // An array's elements are places; its length is not (no store exists).
    if (node.isMember && node.Member() == receiverClass) {
      if (!quiet) scope.AddError(&node, "value is not changable");
      return false;
    }
    return true;
  }
  INode* member = node.Member();
  if (FunctionDef* function = AsFunction(member)) {
    // A method reached by its name cannot be replaced, while a function reached through indexing
    // may have a setter beside it.
    if (node.isMember) {
      if (!quiet) scope.AddError(&node, "can't change node");
      return false;
    }
    if (function->name == "Newindex") return true;
    const bool typeReceiver = IsTypeReceiver(receiverType);
    INode* found = receiverClass ? receiverClass->FindMember("Newindex") : nullptr;
    FunctionDef* setter = AsFunction(found);
    const bpType operandType = node.operand ? node.operand->GetType() : bpType();
    if (found && found->kind == ENodeKind::OverloadNode) {
      for (const auto& candidate : static_cast<OverloadNode&>(*found).functions) {
        const auto& entries = candidate->signature.arguments;
        // A setter on an object has four entries, [receiver, index, value, result], with the index
        // at position 1; on a type it has three, with the index at 0. If several overloads match
        // the operand type exactly, the last one is kept.
        const size_t wanted = typeReceiver ? 3 : 4;
        const size_t indexAt = typeReceiver ? 0 : 1;
        if (entries.size() == wanted && entries[indexAt].Equals(operandType)) setter = candidate.get();
      }
    }
    // The size check also protects the access to the second entry from the end further down.
    if (!setter || setter->signature.arguments.size() < 2) {
      if (!quiet) {
        scope.AddError(&node, FormatMessage("type %s has no %s function", receiverType.GetName(false), "Newindex"));
      }
      return false;
    }
    bpType receiver = receiverType;
    if (setter->signature.arguments[0].isRef && !receiver.isRef && !quiet && !typeReceiver) {
      if (!MakeReceiverAddressable(node.receiver.get(), scope)) return false;
      receiver = node.receiver->GetType();
    }
    const auto& entries = setter->signature.arguments;
    bpType built = bpType::FromKind(setter->signature.kind);
    if (!typeReceiver) built.arguments.push_back(receiver);
    built.arguments.push_back(operandType);
    // The value type is copied from the setter itself, so the check concerns the receiver, the
    // index and the empty result. The assigned value is checked in ResolveAssign.
    built.arguments.push_back(entries[entries.size() - 2]);
    built.arguments.push_back(bpType());
    if (!CheckConvertible(scope, &setter->signature, &built, &node, quiet)) return false;
    if (!quiet) node.member = setter;
    return true;
  }
  if (member && member->kind == ENodeKind::VariableDef && node.isMember) {
    const ETypeKind kind = receiverType.kind;
    // These kinds live inside their holder, so changing a member of one means changing the holder,
    // which must itself be a place. For s.x = 1 with a struct s, s is made a reference as well.
    // For other receivers the member is accepted without this step.
    if (kind == ETypeKind::String || kind == ETypeKind::Struct || kind == ETypeKind::Range) {
      if (quiet) return true;
      return MakeReceiverAddressable(node.receiver.get(), scope);
    }
    return true;
  }
  if (member && member->kind == ENodeKind::FieldDef && node.isMember) {
    if (!static_cast<FieldDef*>(member)->isReadOnly) return true;
    if (!quiet) scope.AddError(&node, "field is readonly");
    return false;
  }
  if (!quiet) scope.AddError(&node, "can't assign");
  return false;
}
