// Calls, overload sets, creations and constructor choice, and the overload
// choice and static type test shared by the resolution.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/ResolveNodes.h"

namespace {

// For these kinds `arguments` is the signature: the parameter types in order, then the result as
// the last entry. A method's receiver, where there is one, stands first.
bool IsFunctionKind(ETypeKind kind) {
  return kind == ETypeKind::FuncPtr || kind == ETypeKind::MemFuncPtr || kind == ETypeKind::Closure;
}

// EqualsIgnoringReceiver uses this to tell whether a signature's first entry can be a receiver.
bool IsObjectKind(ETypeKind kind) { return kind == ETypeKind::Object || kind == ETypeKind::Struct; }

// An object, array or closure argument of a class that is, implements or
// derives from the entry's class (an array class also fits the array base).
bool ClassFits(const bpType& entry, const bpType& argument) {
  if (!IsObjectLikeKind(entry.kind) || !IsObjectLikeKind(argument.kind)) return false;
  const ClassDef* want = entry.classDef;
  const ClassDef* have = argument.classDef;
  // A type whose class has not been linked fits nothing here, even if both types carry the same
  // name, so the argument has to be resolved first.
  if (!want || !have) return false;
  return have == want || ClassDerivesFrom(have, want);
}

// Equal types, or a float entry given an int literal.
bool AcceptsExactly(const bpType& entry, const INode* argument) {
  if (!argument) return false;
  // The test is on the node, not on its type: `f(1)` fits an entry of type float, while `f(n)`
  // with an int variable n goes on to the type comparison below.
  if (entry.kind == ETypeKind::Float && argument->kind == ENodeKind::IntNode) return true;
  return entry.Equals(const_cast<INode*>(argument)->GetType());
}

// The result entry is not counted but a receiver is: (Object, int) -> bool has three entries and
// gives 2. An empty signature gives 0, since subtracting 1 from an unsigned 0 would wrap.
size_t ArgumentCount(const FunctionDef& function) {
  const size_t entries = function.signature.arguments.size();
  return entries == 0 ? 0 : entries - 1;
}

// The parameter arity of a closure entry against a lambda argument.
bool LambdaArityFits(const bpType& entry, const INode* argument) {
  // Anything but a lambda given for a closure passes, so a true result only means that the arity
  // does not rule the function out.
  if (entry.kind != ETypeKind::Closure || !argument || argument->kind != ENodeKind::FunctionNode) return true;
  const auto* lambda = static_cast<const FunctionNode*>(argument);
  // A closure entry (int, int) -> void holds three entries and takes a lambda of two parameters.
  // The emptiness test comes first to keep the subtraction from wrapping.
  return !entry.arguments.empty() && entry.arguments.size() - 1 == lambda->params.size();
}

// Pairs arguments and entries by position, so a receiver must already stand at the front of
// `arguments`. Surplus items on either side are ignored; callers compare the counts with
// ArgumentCount beforehand.
bool LambdaAritiesFit(const FunctionDef& function, const std::vector<INode*>& arguments) {
  for (size_t i = 0; i < arguments.size() && i < function.signature.arguments.size(); ++i) {
    if (!LambdaArityFits(function.signature.arguments[i], arguments[i])) return false;
  }
  return true;
}

// The construction of a call of a type.
bool ConstructFromCall(FunctionCallNode& node, VarNode& callee, CompileScope& scope) {
  // A call resolved a second time keeps the construction made the first time.
  if (node.Construction()) return true;
  bpType created;
  if (std::optional<bpType> keyword = TypeOfKeyword(callee.name)) {
    created = *keyword;
  } else {
    created = bpType::ObjectType(callee.name, 0);
    if (!ResolveType(created, scope, &node)) return false;
    // The kind is read after ResolveType, because the type made from the name starts as a plain
    // object type and shows itself as a struct only once its class is known. Keyword types skip
    // this test.
    if (created.kind != ETypeKind::Struct) {
      scope.AddError(&node, "refcount type must be instantiated with new");
      return false;
    }
  }
  node.MakeConstruction(std::move(created));
  return ResolveNew(*node.Construction(), scope);
}

// The expected type of argument i of a call of the generic function: only a
// lambda of one unwritten parameter given for a closure parameter over the
// function's first template parameter gets one, that closure type with the
// inferred parameter type and a void result (the lambda infers its own).
std::optional<bpType> ExpectedLambdaType(const FunctionDef& generic, const IndexNode& access,
                                         const NodeList<>& arguments, size_t i, bool instanceCall) {
  if (generic.templateParams.empty() || generic.params.empty()) return std::nullopt;
  const INode* argument = arguments[i].get();
  if (!argument || argument->kind != ENodeKind::FunctionNode) return std::nullopt;
  const auto& lambda = static_cast<const FunctionNode&>(*argument);
  if (lambda.params.size() != 1 || !lambda.params[0] || !lambda.params[0]->type.IsEmpty()) return std::nullopt;
  // In an instance call params[0] is the receiver, so argument 0 belongs to params[1]. In a call
  // through a type the positions agree.
  const size_t at = instanceCall ? i + 1 : i;
  if (at >= generic.params.size() || !generic.params[at]) return std::nullopt;
  const bpType& parameter = generic.params[at]->type;
  const std::string& name = generic.templateParams.front();
  // Two entries are the least a closure with one parameter can have, that parameter and the
  // result. The parameter must be the bare template parameter, as nothing else is replaced below.
  if (parameter.kind != ETypeKind::Closure || parameter.arguments.size() < 2 ||
      parameter.arguments[0].kind != ETypeKind::Object || parameter.arguments[0].name != name) {
    return std::nullopt;
  }
  // Through an instance the receiver's type tells; through a type, the
  // first argument's (resolved before any later argument).
  INode* source = instanceCall ? access.receiver.get() : (i > 0 ? arguments[0].get() : nullptr);
  // Argument 0 of a call through a type has no earlier argument to infer from, so it gets no
  // expected type.
  if (!source || !generic.params.front()) return std::nullopt;
  const bpType sourceType = source->GetType();
  const bpType* inferred = PairedWalk(generic.params.front()->type, sourceType, name, true);
  if (!inferred) return std::nullopt;
  // With T inferred as int, a parameter of closure type (T) -> R is expected as (int) -> void. The
  // reference mark is cleared because the inferred type may come from a receiver or argument held
  // by reference.
  bpType expected = parameter;
  expected.arguments[0] = *inferred;
  expected.arguments[0].isRef = 0;
  expected.arguments.back() = bpType::FromKind(ETypeKind::Void);
  return expected;
}

// The member access of a call's callee made from a name that became one.
bool ResolveNamedCallee(FunctionCallNode& node, CompileScope& scope) {
  auto& name = static_cast<VarNode&>(*node.callee);
  name.isCallee = 1;
  if (!ResolveVar(name, scope)) return false;
  if (name.Rewrite()) {
    // The rewrite is moved out before the callee is replaced, because `name` refers into
    // node.callee. The old name node lives on as writtenCallee; overwriting node.callee directly
    // would destroy it while it is still in use.
    std::unique_ptr<IndexNode> access = std::move(name.EditRewrite());
    node.EditResolution().writtenCallee = std::move(node.callee);
    node.callee = std::move(access);
    return true;
  }
  name.isCallee = 0;
  if (name.Target().isSuspending) {
    // A suspending function takes a hidden first argument, so `f(a)` becomes `f(null, a)`. The
    // flag keeps a second resolution of the same call from inserting another one.
    if (!node.hiddenArgInserted) node.args.insert(node.args.begin(), std::make_unique<NullNode>());
    node.hiddenArgInserted = 1;
    MarkCoroutine(scope);
  }
  return true;
}

}  // namespace

// Works in one of two orders. A member that needs no choice is resolved first, and its parameter
// types then guide the arguments. For overloads, generic members and plain names the arguments
// come first, and their list is put on scope.callArguments for ResolveOverload to read. Both ways
// end in the same check of the arguments against the signature.
bool ResolveCall(FunctionCallNode& node, CompileScope& scope) {
  if (!node.callee) {
    scope.AddError(&node, "the call has nothing to call");
    return false;
  }
  // Missing arguments are refused up front, since the steps below hand each pointer on without
  // testing it.
  for (const auto& argument : node.args) {
    if (!argument) {
      scope.AddError(&node, "a call argument is missing");
      return false;
    }
  }
  if (node.callee->kind == ENodeKind::VarNode) {
    if (!ResolveNamedCallee(node, scope)) return false;
    // The kind is tested again because ResolveNamedCallee may have put a member access in the
    // name's place. A name that stands for a type makes the call a creation, and none of the steps
    // below apply.
    if (node.callee->kind == ENodeKind::VarNode && node.callee->GetType().kind == ETypeKind::TypeValue) {
      return ConstructFromCall(node, static_cast<VarNode&>(*node.callee), scope);
    }
  }
  INode* callee = node.callee.get();
  auto* access = callee->kind == ENodeKind::IndexNode ? static_cast<IndexNode*>(callee) : nullptr;
  bool preselected = false;
  FunctionDef* chosen = nullptr;
  if (access && access->isMember && access->receiver) {
    // The receiver is resolved once, here: a failure ends the call (trying
    // it again at every level of a chain would double the work per level).
    ExpectedType none(scope, nullptr);
    if (!ResolveNode(access->receiver.get(), scope)) return false;
    access->receiverResolved = 1;
  }
  // True means that the arguments must be resolved before the callee. `chosen` may still be null
  // then, when more than one overload is possible or none is.
  if (access) preselected = PreselectForCall(*access, scope, NodePointers(node.args), chosen);
  // A receiver that is itself a type gives the call no instance, so argument positions shift by
  // one only for the other receivers.
  const bool instanceCall = access && access->receiver && access->receiver->GetType().kind != ETypeKind::TypeValue;
  if (access && !preselected) {
    {
      // Hides whatever type the surrounding expression expects while the callee is resolved. The
      // braces end this before the arguments set expectations of their own.
      ExpectedType none(scope, nullptr);
      if (!ResolveNode(callee, scope)) return false;
    }
    // The copy keeps the expected types in place while the arguments are resolved, as the loop
    // hands out pointers into it.
    const bpType calleeType = callee->GetType();
    for (size_t i = 0; i < node.args.size(); ++i) {
      // For a method (Object, int) -> bool the entries are receiver, int and result, so argument 0
      // expects entry 1. An argument past the end of the list gets no expectation.
      const size_t at = instanceCall ? i + 1 : i;
      ExpectedType expected(scope, at < calleeType.arguments.size() ? &calleeType.arguments[at] : nullptr);
      if (!ResolveNode(node.args[i].get(), scope)) return false;
    }
  } else {
    for (size_t i = 0; i < node.args.size(); ++i) {
      // The arguments must be resolved from left to right: for a later lambda ExpectedLambdaType
      // reads the type of argument 0.
      const std::optional<bpType> lambdaType =
          chosen && access ? ExpectedLambdaType(*chosen, *access, node.args, i, instanceCall) : std::nullopt;
      if (lambdaType) {
        ExpectedType expected(scope, &*lambdaType);
        if (!ResolveNode(node.args[i].get(), scope)) return false;
      } else if (!ResolveNode(node.args[i].get(), scope)) {
        return false;
      }
    }
    std::vector<INode*> list;
    const bool withReceiver = access && access->receiver && access->receiver->GetType().kind != ETypeKind::TypeValue;
    if (withReceiver) list.push_back(access->receiver.get());
    for (const auto& argument : node.args) list.push_back(argument.get());
    ExpectedType none(scope, nullptr);
    // The lists form a stack, so a call nested in the callee pushes its own and leaves this one as
    // it was. The pop comes before the failure test, otherwise a failed callee would leave a stale
    // list for the next overload set.
    scope.callArguments.push_back(std::move(list));
    const bool resolved = ResolveNode(callee, scope);
    scope.callArguments.pop_back();
    if (!resolved) return false;
  }
  const bpType function = callee->GetType();
  // An empty list is refused here because entry 0 is read below without another test.
  if (!IsFunctionKind(function.kind) || function.arguments.empty()) {
    scope.AddError(&node, "can't call on left node");
    return false;
  }
  std::vector<INode*> list;
  if (INode* receiver = callee->GetReceiver()) {
    // A method that takes its receiver by reference needs something with an address, so a receiver
    // that is a plain value is made addressable first.
    if (function.arguments[0].isRef && !receiver->GetType().isRef) {
      if (!MakeReceiverAddressable(receiver, scope)) return false;
    }
    // The receiver joins the list only if the signature has room for it: one written argument, the
    // receiver and the result make three entries. With two entries the function has no receiver
    // parameter, and the argument is checked against entry 0.
    if (receiver->GetType().kind != ETypeKind::TypeValue && function.kind != ETypeKind::Closure &&
        node.args.size() + 2 == function.arguments.size()) {
      list.push_back(receiver);
    }
  }
  for (const auto& argument : node.args) list.push_back(argument.get());
  scope.CheckCallArguments(function, list, &node, false);
  // Only this copy is resolved and recorded on the node. A failure to resolve it does not turn the
  // call's result into false.
  bpType calleeType = function;
  ResolveType(calleeType, scope, &node);
  node.SetCalleeType(scope.resolvedTypes.Share(calleeType));
  return true;
}

// Chooses by the innermost argument list, which ResolveCall pushes around its callee with the
// receiver first. Outside a call the list is empty and there is nothing to decide by.
bool ResolveOverload(OverloadNode& node, CompileScope& scope) {
  if (scope.callArguments.empty()) {
    scope.AddError(&node, "could not decide overloaded function");
    return false;
  }
  // This choice wants equal types or an int literal for a float; an argument of a derived class
  // does not fit.
  FunctionDef* chosen = ChooseByArguments(node, scope.callArguments.back());
  if (!chosen) {
    scope.AddError(&node, "no overloaded function matches arguments");
    return false;
  }
  node.chosen = chosen;
  node.chosenType = chosen->signature;
  ResolveType(node.chosenType, scope, &node);
  return true;
}

// Resolves the type, the initialiser values and the arguments before it picks a constructor, since
// the choice compares argument types. A missing class is reported only after the arguments, so
// their errors are reported as well.
bool ResolveNew(NewNode& node, CompileScope& scope) {
  if (!ResolveType(node.type, scope, &node)) return false;
  ClassDef* cls = node.type.classDef;
  for (NewInitializer& initializer : node.initializers) {
    // Written assignments are left to ResolveConstruction, which resolves them whole. Names that
    // match no variable are skipped without a message, because ResolveConstruction reports them.
    if (!initializer.value || initializer.value->kind == ENodeKind::AssignNode) continue;
    INode* member = cls ? cls->FindMember(initializer.name) : nullptr;
    if (!member || member->kind != ENodeKind::VariableDef) continue;
    ExpectedType expected(scope, &member->GetType());
    if (!ResolveNode(initializer.value.get(), scope)) return false;
  }
  for (const auto& argument : node.args) {
    if (!ResolveNode(argument.get(), scope)) return false;
  }
  if (!cls) {
    scope.AddError(&node, "Type can't be nil on new");
    return false;
  }
  NodeVector<NewInitializer>* initializers = node.initializers.empty() ? nullptr : &node.initializers.Edit();
  ResolveConstruction(*cls, scope, NodePointers(node.args), &node, initializers);
  return true;
}

bool ResolveNewClass(NewClassNode& node, CompileScope& scope) {
  if (!node.classDef) {
    scope.AddError(&node, "the created class is missing");
    return false;
  }
  for (const auto& argument : node.args) {
    if (!ResolveNode(argument.get(), scope)) return false;
  }
  ClassDef* cls = node.classDef;
  // The type is empty until the first pass sets it, so resolving the node again does not hand the
  // same class to a second owner.
  if (node.type.IsEmpty() && !GameClassTable().Lookup(cls->name)) {
    // The scope takes the class over from the node.
    scope.madeClasses.emplace_back(cls);
    scope.classes.At(cls->name) = cls;
    node.type = ClassType(*cls);
  }
  // Names are declared first, then the variables get their types, and only then are the layout and
  // the bodies resolved, which need both.
  ResolveDeclarations(*cls, scope);
  ResolveVariables(*cls, scope);
  ResolveClass(*cls, scope);
  // A class without constructors is accepted here, whereas ResolveConstruction reports it. A
  // failed choice adds an error, but the node still gets its type and the result stays true.
  if (cls->constructors && !cls->constructors->functions.empty() &&
      !ChooseConstructor(*cls->constructors, NodePointers(node.args))) {
    scope.AddError(&node, "no overloaded constructor found");
  }
  node.type = ClassType(*cls);
  return true;
}

// Checks a creation whose arguments are already resolved and reports problems on `node`.
// `initializers` may be null, as it is for base constructor calls; otherwise each entry is turned
// into an assignment on the new object once a constructor is found.
void ResolveConstruction(ClassDef& cls, CompileScope& scope, const std::vector<INode*>& arguments, INode* node,
                         NodeVector<NewInitializer>* initializers) {
  // An array has no constructor choice: it takes one argument, its size, which must convert to
  // int.
  if (cls.isArray) {
    if (initializers && !initializers->empty()) scope.AddError(node, "array can't have values, use [ ... , ... ]");
    if (arguments.size() != 1) {
      scope.AddError(node, "can only take size as argument");
    } else if (arguments[0]) {
      CheckConvertible(scope, &SharedType(ETypeKind::Int), &arguments[0]->GetType(), node, false);
    }
    return;
  }
  if (!cls.constructors || cls.constructors->functions.empty()) {
    scope.AddError(node, "no constructor found");
    return;
  }
  if (!ChooseConstructor(*cls.constructors, arguments)) {
    scope.AddError(node, "no overloaded constructor found");
    return;
  }
  if (!initializers) return;
  for (NewInitializer& initializer : *initializers) {
    INode* member = cls.FindMember(initializer.name);
    if (!member || member->kind != ENodeKind::VariableDef) {
      scope.AddError(initializer.value ? initializer.value.get() : node, "can't resolve name");
      continue;
    }
    // The assignment is built once and takes the value over. A later pass finds it in place and
    // only resolves it again.
    if (!initializer.assignment) {
      if (!initializer.value) continue;
      // An entry `x` with value 5 becomes an assignment of 5 to member x of a LocalNode typed as
      // the class, which stands for the object being created.
      auto object = std::make_unique<LocalNode>();
      object->slot = -1;
      object->type = std::make_unique<bpType>(ClassType(cls));
      // The span is read now because the value is moved into the assignment below.
      const TokenSpan span = initializer.value->span;
      auto target = std::make_unique<IndexNode>(std::move(object),
                                                std::make_unique<StringNode>(initializer.name, kNoSpan), span, 1);
      if (initializer.value->kind == ENodeKind::AssignNode) {
        initializer.assignment.reset(static_cast<AssignNode*>(initializer.value.release()));
      } else {
        initializer.assignment = std::make_unique<AssignNode>(std::move(target), std::move(initializer.value), span);
      }
      initializer.assignment->isStatement = 1;
    }
    ExpectedType expected(scope, &member->GetType());
    // The result is not tested, so an error in one initialiser does not keep the following ones
    // from being resolved and reported.
    ResolveNode(initializer.assignment.get(), scope);
  }
}

// Returns the first function in list order whose count and entries all accept the arguments, or
// null. `arguments` includes the receiver for an instance call, as ArgumentCount does.
FunctionDef* ChooseByArguments(OverloadNode& set, const std::vector<INode*>& arguments) {
  for (const auto& function : set.functions) {
    if (!function || ArgumentCount(*function) != arguments.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < arguments.size() && fits; ++i) {
      fits = AcceptsExactly(function->signature.arguments[i], arguments[i]);
    }
    if (fits) return function.get();
  }
  return nullptr;
}

// Compares whole signatures, receiver and result included. ChooseBySignature is the variant for
// methods of different classes.
FunctionDef* ChooseByType(OverloadNode& set, const bpType& wanted) {
  for (const auto& function : set.functions) {
    if (!function) continue;
    const bpType& own = function->signature;
    if (own.kind != wanted.kind || own.arguments.size() != wanted.arguments.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < own.arguments.size() && fits; ++i) fits = own.arguments[i].Equals(wanted.arguments[i]);
    if (fits) return function.get();
  }
  return nullptr;
}

// Tries the argument types first, accepting derived classes, and falls back to generic functions.
// Null means that neither pass found a function.
FunctionDef* ChooseByCall(OverloadNode& set, const std::vector<INode*>& arguments) {
  for (const auto& function : set.functions) {
    if (!function || ArgumentCount(*function) != arguments.size()) continue;
    const auto& entries = function->signature.arguments;
    size_t first = 0;
    bool fits = true;
    // An object in the first entry is matched by kind alone, without comparing classes; the loop
    // then starts at argument 1.
    if (!entries.empty() && entries[0].kind == ETypeKind::Object) {
      fits = !arguments.empty() && arguments[0] && arguments[0]->GetType().kind == ETypeKind::Object;
      first = 1;
    }
    for (size_t i = first; i < arguments.size() && fits; ++i) {
      if (!arguments[i]) {
        fits = false;
        break;
      }
      const bpType& type = arguments[i]->GetType();
      fits = entries[i].Equals(type) || ClassFits(entries[i], type);
    }
    if (fits) return function.get();
  }
  // A template's entries name its parameters and can't be compared with real types, so the count
  // and the lambda arities decide. As a second pass, it lets a function that fits by type win over
  // a generic one listed earlier.
  for (const auto& function : set.functions) {
    if (!function || function->templateParams.empty() || ArgumentCount(*function) != arguments.size()) continue;
    if (LambdaAritiesFit(*function, arguments)) return function.get();
  }
  return nullptr;
}

FunctionDef* ChooseBySignature(OverloadNode& set, const bpType& wanted) {
  for (const auto& function : set.functions) {
    if (function && EqualsIgnoringReceiver(function->signature, wanted)) return function.get();
  }
  return nullptr;
}

// Picks the first constructor that fits in list order, not the closest: if one taking a base class
// stands before one taking the derived class, a derived argument selects the former.
FunctionDef* ChooseConstructor(OverloadNode& set, const std::vector<INode*>& arguments) {
  for (const auto& function : set.functions) {
    if (!function) continue;
    const auto& entries = function->signature.arguments;
    if (entries.empty()) continue;
    const bpType& first = entries.front();
    const std::string ownerName = function->owner ? function->owner->name : std::string();
    const bool inlineFirst =
        first.kind == ETypeKind::String || first.kind == ETypeKind::Struct || first.kind == ETypeKind::Range;
    // Tells whether the first entry is the object under construction rather than a parameter. It
    // is when the last entry is the same object type, or when an inline type carries the owner's
    // name.
    const bool skip = (entries.back().kind == ETypeKind::Object && entries.back().Equals(first)) ||
                      (inlineFirst && entries.size() > 1 &&
                       (first.name == ownerName || (ownerName == "string" && first.kind == ETypeKind::String)));
    const size_t offset = skip ? 1 : 0;
    // Entries are the skipped receiver, the parameters and the result. A constructor (Foo, int) ->
    // Foo has three, which fits one argument with offset 1; (int) -> void has two and fits one
    // argument with offset 0.
    if (arguments.size() + 1 + offset != entries.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < arguments.size() && fits; ++i) {
      const bpType& entry = entries[i + offset];
      fits = AcceptsExactly(entry, arguments[i]) || (arguments[i] && ClassFits(entry, arguments[i]->GetType()));
    }
    if (fits) return function.get();
  }
  return nullptr;
}

bool EqualsIgnoringReceiver(const bpType& a, const bpType& b) {
  // The kind of `b`, the wanted type, decides: objects and structs are compared by name, not as
  // signatures.
  if (b.kind == ETypeKind::Object || b.kind == ETypeKind::Struct) return a.kind == b.kind && a.name == b.name;
  if (a.kind == ETypeKind::Native && b.kind == ETypeKind::Native) return a.name == b.name;
  if (a.kind != b.kind || a.arguments.size() != b.arguments.size()) return false;
  // With fewer than two entries there is no receiver followed by a result, so equal kind and
  // length are enough.
  if (a.arguments.size() < 2) return true;
  if (!IsObjectKind(a.arguments[0].kind) || !IsObjectKind(b.arguments[0].kind)) return false;
  // Starts after the receiver and runs through the result: (Animal, int) -> bool equals (Dog, int)
  // -> bool but not (Dog, int) -> int.
  for (size_t i = 1; i < a.arguments.size(); ++i) {
    if (!a.arguments[i].Equals(b.arguments[i])) return false;
  }
  return true;
}

EStaticTest StaticResult(IsNode& test) {
  if (test.checksValueType || !test.type || !test.initialValue) return EStaticTest::Undecided;
  const ClassDef* tested = test.type->classDef;
  const bpType& operandType = test.initialValue->GetType();
  const ClassDef* have = operandType.classDef;
  if (tested && have) {
    // The operand's class is the tested one or derives from it: a Dog tested for Animal is true
    // whatever the value.
    if (have == tested || ClassDerivesFrom(have, tested)) {
      return EStaticTest::True;
    }
    if (ClassDerivesFrom(tested, have)) {
      // An Animal value may turn out to be a Dog, which only the running program can tell. A type
      // value names exactly its class, so there the answer is already no.
      return operandType.kind == ETypeKind::TypeValue ? EStaticTest::False : EStaticTest::Undecided;
    }
  }
  // Reached for unrelated classes and also when either type has no class.
  return EStaticTest::False;
}

// A true result makes ResolveCall resolve the arguments before the callee. `chosen` is set only if
// one function is left, and then supplies the expected types of lambdas. A receiver that can't be
// resolved gives false as well.
bool PreselectForCall(IndexNode& access, CompileScope& scope, const std::vector<INode*>& arguments,
                      FunctionDef*& chosen) {
  chosen = nullptr;
  if (!access.isMember || !access.receiver || !access.operand || access.operand->kind != ENodeKind::StringNode) {
    return false;
  }
  // ResolveCall has normally resolved the receiver by now; the flag keeps that work from being
  // done twice.
  if (!access.receiverResolved) {
    ExpectedType none(scope, nullptr);
    if (!ResolveNode(access.receiver.get(), scope)) return false;
    access.receiverResolved = 1;
  }
  const bpType& receiverType = access.receiver->GetType();
  ClassDef* cls = ClassOfType(receiverType);
  if (!cls) return false;
  INode* member = cls->FindMember(static_cast<StringNode&>(*access.operand).text);
  if (!member) return false;
  if (member->kind == ENodeKind::OverloadNode) {
    std::vector<INode*> list;
    // The receiver goes first, as in the list ResolveCall pushes, so that the counts agree with
    // ArgumentCount.
    if (receiverType.kind != ETypeKind::TypeValue) list.push_back(access.receiver.get());
    list.insert(list.end(), arguments.begin(), arguments.end());
    std::vector<FunctionDef*> candidates;
    for (const auto& function : static_cast<OverloadNode&>(*member).functions) {
      if (function && ArgumentCount(*function) == list.size()) candidates.push_back(function.get());
    }
    // Lambda arities are used only to separate several candidates. A single one is kept even if
    // its lambda does not fit, and a mismatch is left to the later checks.
    if (candidates.size() > 1) {
      std::vector<FunctionDef*> fitting;
      for (FunctionDef* function : candidates) {
        if (LambdaAritiesFit(*function, list)) fitting.push_back(function);
      }
      candidates = std::move(fitting);
    }
    if (candidates.size() == 1) chosen = candidates.front();
    return true;
  }
  // A generic method called without type arguments needs its argument types for inference. With
  // type arguments written out the function returns false, and the callee is resolved first.
  if (member->kind == ENodeKind::FunctionDef && !static_cast<FunctionDef*>(member)->templateParams.empty() &&
      access.TypeArguments().empty()) {
    chosen = static_cast<FunctionDef*>(member);
    return true;
  }
  return false;
}
