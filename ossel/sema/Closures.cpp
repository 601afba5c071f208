// Lambdas: a lambda whose value is a function pointer is a plain function
// of its class (its captures arrive as further parameters); every other
// lambda becomes a closure, an object of a class made for it ("ScopeNode…")
// with one field per capture, a constructor storing them and a virtual
// "Call" that forwards to the plain-function implementation of the body.
// A method taken where a closure is expected becomes such a lambda first.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "ossel/sema/ResolveNodes.h"

namespace {

// An omitted type is held as the empty type. ResolvePlain and ResolveClosure fill it from the
// expected type where they can and report an error where they can't.
bool IsUnwritten(const bpParam& param) { return param.type.IsEmpty(); }

// Builds an unresolved `receiver.name`: the name travels as a StringNode operand, and the field is
// looked up when the tree holding it is resolved.
std::unique_ptr<IndexNode> MemberOf(std::unique_ptr<INode> receiver, const std::string& name, TokenSpan span) {
  return std::make_unique<IndexNode>(std::move(receiver), std::make_unique<StringNode>(name, span), span, 1);
}

// The lambda, its implementation and "Call" each own their parameters, so each needs its own node.
// The type is copied as it stands, which is why ResolveClosure resolves the parameter types before
// copying.
std::unique_ptr<bpParam> CopyOf(const bpParam& param) {
  return std::make_unique<bpParam>(param.name, param.type, param.span);
}

// The field of a capture: "_this" for "this", else the capture's own name.
std::string FieldName(const bpCapture& capture) { return capture.name == "this" ? "_this" : capture.name.str(); }

// The capture's value type: a captured reference parameter stores the value.
bpType StoredType(const bpCapture& capture) {
  bpType type = capture.type;
  // Cleared on the copy, so the capture itself keeps its reference type.
  type.isRef = 0;
  return type;
}

// `new K(c1, c2, ...)` with one name per capture, at the lambda's span.
std::unique_ptr<NewNode> Creation(const FunctionNode& lambda, const ClassDef& cls) {
  // The arguments follow the order of the captures, as do the constructor parameters that
  // ResolveClosure adds, and the two must stay in step. They are the captures' own names, so a
  // captured "this" is passed as `this` although its field is `_this`.
  auto creation = std::make_unique<NewNode>(lambda.span);
  creation->type = ClassType(cls);
  for (const auto& capture : lambda.captures) {
    creation->args.push_back(std::make_unique<VarNode>(capture->name, lambda.span, 0));
  }
  return creation;
}

// Kind 18 over the parameter types and the result.
bool SetClosureType(FunctionNode& lambda, const bpType& result, CompileScope& scope) {
  // Starts from a fresh type, so a second call does not append to the first one's arguments.
  // `(int, string) -> bool` becomes the arguments int, string, bool. The result goes last even
  // when it is empty, because CheckCallArguments takes the parameter count as the size less one.
  lambda.type = bpType::FromKind(ETypeKind::Closure);
  for (const auto& param : lambda.params) {
    if (param) lambda.type.arguments.push_back(param->type);
  }
  lambda.type.arguments.push_back(result);
  return ResolveType(lambda.type, scope, &lambda);
}

// Declares parameters and captures as locals, resolves the body against them and builds the
// function type last, when the result is known. It returns true even after errors, which are left
// to the diagnostics. A type of kind FuncPtr marks a lambda already done, so a second visit does
// not list it in the class again.
bool ResolvePlain(FunctionNode& lambda, const bpType* expected, CompileScope& scope) {
  if (lambda.type.kind == ETypeKind::FuncPtr) return true;
  if (!scope.classStack.empty() && scope.classStack.back()) scope.classStack.back()->lambdas.push_back(&lambda);
  const bool fromContext = expected && expected->kind == ETypeKind::FuncPtr;
  Enclosing enclosing(scope, &lambda);
  {
    ScopeLevel level(scope, true);  // outer locals are not seen: captures come as parameters
    int32_t slot = 0;
    for (size_t i = 0; i < lambda.params.size(); ++i) {
      bpParam* param = lambda.params[i].get();
      if (!param) continue;
      // The last expected argument is the result and must not be taken for a parameter type: with
      // int, string, bool expected, only indices 0 and 1 may be filled from it.
      if (IsUnwritten(*param) && fromContext && i + 1 < expected->arguments.size()) {
        param->type = expected->arguments[i];
      }
      if (!IsUnwritten(*param)) ResolveType(param->type, scope, param);
      if (IsUnwritten(*param)) {
        // Goes on with the next parameter, so each one without a type is reported. The untyped one
        // is not declared and takes no slot.
        scope.AddError(&lambda, "Can't resolve type of param");
        continue;
      }
      scope.DeclareLocal(param, &param->type, slot++, param->name);
    }
    for (const auto& capture : lambda.captures) {
      // Capture slots go on from the parameters: after two typed parameters the first capture gets
      // slot 2.
      if (capture) scope.DeclareLocal(capture.get(), &capture->type, slot++, capture->name);
    }
    // Infer lets the first `return` in the body fix the type through CheckReturn. If it is still
    // Infer after the body, no return has set it and the result becomes empty.
    if (lambda.returnType.IsEmpty()) lambda.returnType = bpType::FromKind(ETypeKind::Infer);
    // A failure inside the body fails the module through its reports, not the lambda.
    if (lambda.body) ResolveNode(lambda.body.get(), scope);
  }
  if (lambda.returnType.kind == ETypeKind::Infer) lambda.returnType = bpType();
  lambda.type = bpType::FromKind(ETypeKind::FuncPtr);
  for (const auto& param : lambda.params) {
    if (param && !IsUnwritten(*param)) lambda.type.arguments.push_back(param->type);
  }
  lambda.type.arguments.push_back(lambda.returnType);
  ResolveType(lambda.type, scope, &lambda);
  return true;
}

// A method binding whose body is a call (a method without result): the
// body is resolved first to find the method. The class made for it earlier
// is taken again; otherwise `bindingName` and `target` are set for the new one.
enum class EBinding { None, Reused, Failed };
// None sends ResolveClosure on to build a class; Reused means the lambda is complete; Failed means
// the body did not resolve. On None, `target` is set only if the body proved to be a call of a
// method on a receiver.
EBinding ResolveBinding(FunctionNode& lambda, CompileScope& scope, std::string& bindingName, FunctionDef*& target) {
  if (!lambda.isMethodRef || !lambda.body || lambda.body->kind != ENodeKind::FunctionCallNode) return EBinding::None;
  {
    // This level has to close before the creation is resolved below, so that the creation's names
    // mean the surrounding variables and not the captures declared here.
    ScopeLevel level(scope, true);
    for (size_t i = 0; i < lambda.params.size(); ++i) {
      if (bpParam* param = lambda.params[i].get()) {
        scope.DeclareLocal(param, &param->type, static_cast<int32_t>(i), param->name);
      }
    }
    for (const auto& capture : lambda.captures) {
      // Uses the slot stored by ResolveCapture, so ResolveLambda must have resolved the captures
      // first.
      if (capture) scope.DeclareLocal(capture.get(), &capture->type, capture->slot, capture->name);
    }
    if (!ResolveNode(lambda.body.get(), scope)) return EBinding::Failed;
  }
  const INode* callee = static_cast<FunctionCallNode&>(*lambda.body).callee.get();
  if (!callee || callee->kind != ENodeKind::IndexNode) return EBinding::None;
  const auto& access = static_cast<const IndexNode&>(*callee);
  if (!access.Member() || access.Member()->kind != ENodeKind::FunctionDef || !access.receiver) return EBinding::None;
  target = static_cast<FunctionDef*>(access.Member());
  // A receiver type named Player and a method Hit give "Player_Hit", from which the class becomes
  // "ScopeNodePlayer_Hit".
  bindingName = access.receiver->GetType().GetName(false) + "_" + target->name;
  const auto cached = scope.bindingClosures.find(target);
  if (cached == scope.bindingClosures.end()) return EBinding::None;
  lambda.closureClass = cached->second;
  lambda.creation = Creation(lambda, *lambda.closureClass);
  ResolveNode(lambda.creation.get(), scope);
  SetClosureType(lambda, target->returnType, scope);
  // The reused class already has an implementation of this call, so the lambda's own body is
  // dropped.
  lambda.body.reset();
  return EBinding::Reused;
}

bool ResolveClosure(FunctionNode& lambda, const bpType* expected, CompileScope& scope) {
  // Building the class moves the body out of the lambda, so a second run would wrap an empty one.
  // The reuse path sets only `closureClass`, hence the two tests.
  if (lambda.inner || lambda.closureClass) return true;
  const bool closureExpected = expected && expected->kind == ETypeKind::Closure;
  if (lambda.params.size() == 1 && lambda.params[0] && IsUnwritten(*lambda.params[0])) {
    // Two arguments are the least that hold a parameter and a result; with one, the entry at 0
    // would be the result.
    if (closureExpected && expected->arguments.size() >= 2) lambda.params[0]->type = expected->arguments[0];
    if (IsUnwritten(*lambda.params[0])) {
      scope.AddError(&lambda, "Can't resolve type of param from context");
      return false;
    }
  }
  for (const auto& param : lambda.params) {
    if (param && !IsUnwritten(*param)) ResolveType(param->type, scope, param.get());
  }

  std::string bindingName;
  FunctionDef* target = nullptr;
  switch (ResolveBinding(lambda, scope, bindingName, target)) {
    case EBinding::Reused:
      return true;
    case EBinding::Failed:
      return false;
    case EBinding::None:
      break;
  }

  const TokenSpan span = lambda.span;
  auto implementation = std::make_unique<FunctionNode>(span);
  // Makes ResolveLambda treat the implementation as a plain function whatever type is expected
  // around it.
  implementation->isPlain = 1;
  implementation->isLowered = 1;
  implementation->body = std::move(lambda.body);
  implementation->returnType = lambda.returnType;
  for (const auto& param : lambda.params) {
    if (param) implementation->params.push_back(CopyOf(*param));
  }

  auto made = std::make_unique<ClassDef>(span);
  made->isBuiltin = 0;
  if (bindingName.empty()) {
    char name[48];
    // The address keeps the name apart from those of other living classes, and `madeClasses` keeps
    // this one alive. Nine letters, up to 16 hex digits and the terminator need 26 bytes, so 48
    // are enough.
    std::snprintf(name, sizeof name, "ScopeNode%" PRIxPTR, reinterpret_cast<uintptr_t>(made.get()));
    made->name = name;
  } else {
    made->name = "ScopeNode" + bindingName;
  }
  ClassDef& cls = *made;
  auto constructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kConstructor);
  constructor->body = std::make_unique<BlockNode>();
  FunctionDef& construct = *constructor;
  cls.constructors = std::make_unique<OverloadNode>(std::move(constructor));
  cls.destructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kDestructor);
  cls.destructor->body = std::make_unique<BlockNode>();
  auto call = std::make_unique<FunctionDef>(span);
  call->name = "Call";
  call->isVirtual = 1;
  // The result the context expects goes before the lambda's own. If the chosen one is empty, it is
  // inferred further down from the body of "Call".
  call->returnType = closureExpected && !expected->arguments.empty() ? expected->arguments.back() : lambda.returnType;
  call->params.push_back(std::make_unique<bpParam>("this", ClassType(cls), kNoSpan));
  for (const auto& param : lambda.params) {
    if (param) call->params.push_back(CopyOf(*param));
  }

  // The callee is filled in after the capture loop, since the implementation is still gaining
  // parameters. Arguments and parameters are added in the same order: a lambda `(a)` capturing
  // `this` and `n` gives an implementation `(a, this, n)`, called as `(a, this._this, this.n)`.
  auto forward = std::make_unique<FunctionCallNode>(nullptr, NodeList<>(), span);
  for (const auto& param : lambda.params) {
    if (param) forward->args.push_back(std::make_unique<VarNode>(param->name, span, 0));
  }
  auto& assignments = static_cast<BlockNode&>(*construct.body).statements;
  for (const auto& capture : lambda.captures) {
    if (!capture) continue;
    const std::string field = FieldName(*capture);
    auto variable = std::make_unique<VariableDef>(field, std::make_unique<bpType>(StoredType(*capture)), 0);
    variable->span = span;
    variable->refMode = capture->refMode;
    cls.variables.push_back(std::move(variable));
    construct.params.push_back(std::make_unique<bpParam>(field, StoredType(*capture), span));
    // The constructor parameter has the same name as the field, so the left side must go through
    // `this`.
    assignments.push_back(
        std::make_unique<AssignNode>(MemberOf(std::make_unique<VarNode>("this", span, 1), field, span),
                                     std::make_unique<VarNode>(field, span, 0), span));
    // Keeps the capture's own name, not the field's, so that the body finds its captures
    // unchanged.
    implementation->params.push_back(std::make_unique<bpParam>(capture->name, StoredType(*capture), span));
    forward->args.push_back(MemberOf(std::make_unique<VarNode>("this", span, 1), field, span));
  }
  // Taken before the move: from here on the call expression inside "Call" owns the implementation,
  // and `inner` only points to it.
  FunctionNode* implementationLink = implementation.get();
  forward->callee = std::move(implementation);
  auto callBody = std::make_unique<BlockNode>();
  callBody->statements.push_back(std::make_unique<ReturnNode>(std::move(forward), 0, span));
  call->body = std::move(callBody);
  FunctionDef& callMethod = *call;
  cls.functions.push_back(std::move(call));
  lambda.inner = implementationLink;
  lambda.closureClass = &cls;

  // The class belongs to this analysis: named in the scope's table, owned by it.
  scope.classes.At(cls.name) = &cls;
  // `cls` refers to the object and not to the pointer, so it stays valid after this move.
  scope.madeClasses.push_back(std::move(made));
  {
    const int32_t phase = scope.phase;
    // The new class gets its declarations and fields resolved in the declaration phase whatever
    // phase the lambda was met in. The old phase is back before ResolveClass runs.
    scope.phase = CompileScope::kDeclarationPhase;
    ResolveDeclarations(cls, scope);
    ResolveVariables(cls, scope);
    scope.phase = phase;
  }
  if (callMethod.returnType.IsEmpty()) callMethod.returnType = bpType::FromKind(ETypeKind::Infer);
  ResolveClass(cls, scope);
  if (callMethod.returnType.kind == ETypeKind::Infer) callMethod.returnType = bpType();
  lambda.returnType = callMethod.returnType;
  // The signature may have been built with the result still open, so its last entry is brought up
  // to date here.
  if (!callMethod.signature.arguments.empty()) callMethod.signature.arguments.back() = callMethod.returnType;

  lambda.creation = Creation(lambda, cls);
  ResolveNode(lambda.creation.get(), scope);
  {
    // The type expected of the whole lambda must not reach the implementation. If resolving the
    // class has already resolved it, ResolvePlain returns at once.
    ExpectedType none(scope, nullptr);
    ResolvePlain(*implementationLink, nullptr, scope);
  }
  SetClosureType(lambda, implementationLink->returnType, scope);
  // Later bindings of the same method find this class in ResolveBinding and only need a new
  // creation.
  if (target) scope.bindingClosures[target] = &cls;
  return true;
}

}  // namespace

// Captures are resolved first, while the surrounding scope is still the innermost one. Their slots
// follow the parameters: with two parameters, the captures get 2, 3 and so on. The first capture
// that can't be found ends the work.
bool ResolveLambda(FunctionNode& node, CompileScope& scope) {
  const bpType* expected = scope.expectedType;
  for (size_t i = 0; i < node.captures.size(); ++i) {
    bpCapture* capture = node.captures[i].get();
    if (!capture || !capture->ResolveCapture(scope, &node, static_cast<int32_t>(node.params.size() + i))) return false;
  }
  if (node.isPlain || (expected && expected->kind == ETypeKind::FuncPtr)) return ResolvePlain(node, expected, scope);
  return ResolveClosure(node, expected, scope);
}

// Turns `receiver.method` into a lambda `(_arg1, ...)` that calls the method on a weakly captured
// receiver. It answers false for a receiver that is not a plain variable, since a capture needs a
// name.
bool TakeMethodAsClosure(IndexNode& access, FunctionDef& method, bool overloaded, CompileScope& scope) {
  if (!access.receiver || access.receiver->kind != ENodeKind::VarNode || !access.operand) return false;
  if (access.Resolution().methodRef && access.Resolution().methodRef->type.kind == ETypeKind::Closure) {  // resolved before
    access.SetAccessType(scope.resolvedTypes.Share(access.Resolution().methodRef->type));
    access.member = &method;
    return true;
  }
  const std::string& receiverName = static_cast<VarNode&>(*access.receiver).name;
  const TokenSpan span = access.span;
  auto lambda = std::make_unique<FunctionNode>(span);
  lambda->captures.push_back(std::make_unique<bpCapture>(receiverName, 0, bpCapture::kWeak, span));
  // The method's own type: receiver, parameters, result.
  const TypeArgumentList& types = method.signature.arguments;
  // A non-static method's signature begins with the receiver, which is captured instead of passed.
  // For C, int, string, result the loop takes indices 1 and 2 and names them _arg1 and _arg2.
  const size_t first = method.isStatic ? 0 : 1;
  auto copy = std::make_unique<IndexNode>(std::make_unique<VarNode>(receiverName, span, 0),
                                          access.operand->Clone({}, {}), span, 1);
  auto call = std::make_unique<FunctionCallNode>(std::move(copy), NodeList<>(), span);
  for (size_t i = first; i + 1 < types.size(); ++i) {
    const std::string name = "_arg" + std::to_string(i - first + 1);
    lambda->params.push_back(std::make_unique<bpParam>(name, types[i], span));
    call->args.push_back(std::make_unique<VarNode>(name, span, 0));
  }
  const bool withResult = !types.empty() && !types.back().IsEmpty();
  if (withResult) {
    lambda->body = std::make_unique<ReturnNode>(std::move(call), 0, span);
  } else {
    // The bare call is the form ResolveBinding looks for, so only methods without a result can
    // share a closure class. A wrapped call gets a class of its own, as does an overloaded method,
    // whose `isMethodRef` stays 0.
    lambda->body = std::move(call);
  }
  lambda->isMethodRef = overloaded ? 0 : 1;
  // The access owns the lambda even if resolving fails. The check at the top therefore asks for a
  // closure type and not just for a lambda.
  FunctionNode& closure = *(access.EditResolution().methodRef = std::move(lambda));
  if (!ResolveLambda(closure, scope)) return false;
  access.SetAccessType(scope.resolvedTypes.Share(closure.type));
  access.member = &method;
  return true;
}
