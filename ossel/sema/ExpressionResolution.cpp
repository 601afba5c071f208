// Names, assignment, type tests and casts, the conditional and "??"
// operators, ranges, interpolated strings, array and map literals, default
// values and the typing of lambdas.
#include <algorithm>

#include "ossel/ast/GlobalTables.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/ResolveNodes.h"

namespace {

// VarNode's working fields under the names resolution gives them.
inline bool WantsWrite(const VarNode& node) { return node.isRef != 0; }
// When set, ResolveVar stops after preparing an implicit member access and leaves that access
// unresolved.
inline bool Defers(const VarNode& node) { return node.isCallee != 0; }
// Names with this mark skip the search through "this" in FindImplicitMember and go straight to the
// static members of the enclosing classes.
inline bool IsQualified(const VarNode& node) { return node.Target().isImplicit != 0; }

// A missing entry and an entry holding a null class both give null, so callers test one result.
ClassDef* LookupClass(const ClassMap& table, std::string_view name) {
  ClassDef* const* found = table.Lookup(name);
  return found ? *found : nullptr;
}

// Null counts as not static, so a FindMember result can be passed in unchecked. An overload set is
// judged by its first function alone; an empty set is not static.
bool IsStaticMember(const INode* member) {
  if (!member) return false;
  switch (member->kind) {
    case ENodeKind::VariableDef:
      return static_cast<const VariableDef*>(member)->isStatic != 0;
    case ENodeKind::FunctionDef:
      return static_cast<const FunctionDef*>(member)->isStatic != 0;
    case ENodeKind::FieldDef:
      return static_cast<const FieldDef*>(member)->isStatic != 0;
    case ENodeKind::OverloadNode: {
      const auto& set = static_cast<const OverloadNode&>(*member);
      return !set.functions.empty() && set.functions.front() && set.functions.front()->isStatic;
    }
    default:
      return false;
  }
}

std::unique_ptr<VarNode> QualifiedName(const std::string& name, TokenSpan span) {
  return std::make_unique<VarNode>(name, span, 1);
}

// Takes ownership of the receiver and stores the member name as a StringNode operand, the form
// ResolveMemberAccess reads the name from. Calls nest: two of them build this.__this.name.
std::unique_ptr<IndexNode> MemberOf(std::unique_ptr<INode> receiver, const std::string& member, TokenSpan span) {
  return std::make_unique<IndexNode>(std::move(receiver), std::make_unique<StringNode>(member, span), span, 1);
}

// Gives a name the type of a class used as a value. The TypeValue kind is what member access later
// tests to tell C.name from object.name. A class is no place to store into, so a wanted write is
// an error.
bool ClassReference(VarNode& node, ClassDef* cls, CompileScope& scope) {
  if (WantsWrite(node)) {
    scope.AddError(&node, "class cannot be converted to ref");
    return false;
  }
  VarNodeTarget& target = node.EditTarget();
  target.classTarget = cls;
  bpType type = bpType::FromKind(ETypeKind::TypeValue);
  type.classDef = cls;
  type.name = cls->name;
  target.type = scope.resolvedTypes.Share(type);
  return true;
}

// Steps 8 and 9 of a name: an implicit member access through "this", or a
// static member of an enclosing class.
bool FindImplicitMember(VarNode& node, CompileScope& scope) {
  // An access built by an earlier resolution is kept; the caller resolves it again with the
  // current flags.
  if (node.Rewrite()) return true;
  if (!IsQualified(node)) {
    // Counts down without going below zero: with three tables the levels visited are 2, 1, 0,
    // innermost first. A level that has no typed "this" is passed over.
    for (size_t level = scope.bindingTables.size(); level-- > 0;) {
      if (const Binding* self = scope.bindingTables[level]->Lookup("this"); self && self->type) {
        ClassDef* cls = self->type->classDef;
        if (INode* member = cls ? cls->FindMember(node.name) : nullptr) {
          // A static member has to be reached through the class name, because ResolveMemberAccess
          // reports a static variable or field accessed with an object.
          const bool isStatic = IsStaticMember(member);
          node.EditRewrite() =
              MemberOf(QualifiedName(isStatic ? cls->name : std::string("this"), node.span), node.name, node.span);
          return true;
        }
        // A class with an instance variable "__this" also lends the members of that variable's
        // class. One such step is tried per "this", giving this.__this.name.
        INode* outer = cls ? cls->FindMember("__this") : nullptr;
        if (outer && outer->kind == ENodeKind::VariableDef && !IsStaticMember(outer)) {
          ClassDef* outerClass = outer->GetType().classDef;
          if (outerClass && outerClass->FindMember(node.name)) {
            node.EditRewrite() =
                MemberOf(MemberOf(QualifiedName("this", node.span), "__this", node.span), node.name, node.span);
            return true;
          }
        }
      }
      // The boundary is tested after the lookup, so the boundary level itself is still searched
      // and the levels outside it are not.
      if (scope.boundaries[level]) break;
    }
  }
  // Runs for qualified names too, and regardless of any boundary met above. There is no object
  // here, so instance members of these classes do not count.
  for (auto it = scope.classStack.rbegin(); it != scope.classStack.rend(); ++it) {
    if (!*it) continue;
    if (IsStaticMember((*it)->FindMember(node.name))) {
      node.EditRewrite() = MemberOf(QualifiedName((*it)->name, node.span), node.name, node.span);
      return true;
    }
  }
  return false;
}

}  // namespace

// Finds what a name stands for; the first hit wins. Scope levels are searched from the innermost
// out to a boundary, then the program's classes, global classes, global values, type keywords,
// enumerations and game classes, and last the implicit members. The result lands in the
// declaration, the target record or the rewritten access.
bool ResolveVar(VarNode& node, CompileScope& scope) {
  if (node.span.firstToken >= 0 && scope.recordsVariableReferences) {
    VariableReferences().Insert(node.span.firstToken, &node);
  }
  // A name can be resolved several times, for example first as a read and then as a write by
  // ResolveAssign. Results of the earlier pass are cleared, or a read's derefed mark would survive
  // into the write.
  node.declaration = nullptr;
  if (node.target) {
    node.target->derefed = 0;
    node.target->type = ResolvedTypeRef();
    node.target->classTarget = nullptr;
    node.target->typeRecord = nullptr;
  }
  // A name already rewritten to a member access skips the whole search and goes on to resolve that
  // access.
  if (!node.Rewrite()) {
    for (size_t level = scope.bindingTables.size(); level-- > 0;) {
      // Within one level a binding hides a variable definition of the same name.
      if (const Binding* binding = scope.bindingTables[level]->Lookup(node.name)) {
        const bpType& bound = binding->type ? *binding->type : EmptyType();
        // Only a binding that is itself a reference can be written. A binding of type reference to
        // int read as a value gives type int with derefed set; wanted for writing, it keeps the
        // reference type and derefed stays 0. A plain int binding wanted for writing is refused.
        if (WantsWrite(node) && !bound.isRef) {
          scope.AddError(&node, "arg cannot be converted to ref");
          return false;
        }
        VarNodeTarget& target = node.EditTarget();
        bpType type = bound;
        if (!WantsWrite(node) && bound.isRef) {
          target.derefed = 1;
          type.isRef = 0;
        }
        target.type = scope.resolvedTypes.Share(type);
        target.bindingOwner = binding->owner;
        target.bindingSlot = binding->slot;
        return true;
      }
      if (INode* const* definition = scope.variableTables[level]->Lookup(node.name); definition && *definition) {
        INode* bound = *definition;
        node.declaration = bound;
        if (bound->kind == ENodeKind::VarDefNode || bound->kind == ENodeKind::IsNode ||
            bound->kind == ENodeKind::AsNode) {
          auto& uses = static_cast<VarDefNode*>(bound)->uses;
          // The use is recorded once however often the name is resolved, hence the search before
          // the append.
          if (std::find(uses.begin(), uses.end(), &node) == uses.end()) uses.push_back(&node);
          // A type test's variable has the tested type (the test itself is a bool).
          if (bound->kind == ENodeKind::IsNode && static_cast<IsNode*>(bound)->type) {
            node.EditTarget().type = scope.resolvedTypes.Share(*static_cast<IsNode*>(bound)->type);
          }
        }
        // A write needs a reference type of its own in the target: the tested type if one was
        // stored just above, otherwise the definition's type. Reads of an ordinary variable store
        // no type here.
        if (WantsWrite(node)) {
          bpType type = node.Target().type.Get();
          if (type.IsEmpty()) type = bound->GetType();
          type.isRef = 1;
          ResolveType(type, scope, &node);
          node.EditTarget().type = scope.resolvedTypes.Share(type);
        }
        return true;
      }
      // Names beyond a boundary are not visible as bindings or variables; the search goes on with
      // the classes below.
      if (scope.boundaries[level]) break;
    }
    // The program's own class is tried before a global class of the same name and so hides it.
    if (ClassDef* cls = LookupClass(scope.classes, node.name)) return ClassReference(node, cls, scope);
    if (ClassDef* cls = LookupClass(GlobalClassTable(), node.name)) return ClassReference(node, cls, scope);
    // A global value carries its constant and its flag into the target. It cannot be written, and
    // an entry without a type is treated as not found.
    if (const GlobalValue* global = GlobalValueTable().Lookup(node.name); global && global->type) {
      if (WantsWrite(node)) {
        scope.AddError(&node, "class cannot be converted to ref");
        return false;
      }
      VarNodeTarget& target = node.EditTarget();
      bpType type = *global->type;
      target.constantValue = global->value;
      target.isSuspending = global->flag;
      const bool resolved = ResolveType(type, scope, &node);
      target.type = scope.resolvedTypes.Share(type);
      return resolved;
    }
    // A type keyword stands for the class registered for its kind. A keyword without such a class
    // falls through to the enumerations.
    if (std::optional<bpType> keyword = TypeOfKeyword(node.name)) {
      if (ClassDef* const* cls = KindClassTable().Find(static_cast<uint32_t>(keyword->kind))) {
        return ClassReference(node, *cls, scope);
      }
    }
    EnumDef* const* enumeration = scope.enumerations.Lookup(node.name);
    if (!enumeration) enumeration = GlobalEnumTable().Lookup(node.name);
    if (enumeration && *enumeration) {
      if (WantsWrite(node)) {
        scope.AddError(&node, "class cannot be converted to ref");
        return false;
      }
      VarNodeTarget& target = node.EditTarget();
      // The record marks the name as an enumeration: ResolveMemberAccess sees it on the receiver
      // and searches the entries before any class member.
      target.typeRecord = *enumeration;
      bpType type = bpType::FromKind(ETypeKind::TypeValue);
      type.name = node.name;
      type.record = *enumeration;
      type.classDef = EnumValueClass();
      target.type = scope.resolvedTypes.Share(type);
      return true;
    }
    // Tried after the other tables, so a game class is hidden by any of them that knows the name.
    if (ClassDef* cls = LookupClass(GameClassTable(), node.name)) return ClassReference(node, cls, scope);
  }
  // Reached with an existing rewrite, which succeeds at once, or when no table knew the name.
  if (!FindImplicitMember(node, scope)) {
    scope.AddError(&node, FormatMessage("Can't resolve %s", node.name));
    return false;
  }
  IndexNode& access = *node.Rewrite();
  // Assigned in both directions, so a rewrite kept from an earlier pass does not hold on to an old
  // write mark.
  access.isRef = node.isRef != 0;
  return Defers(node) || ResolveIndex(access, scope);
}

// Tells whether a resolved name is a place that can be stored to: a rewritten access is asked
// itself, a declared variable is one, and otherwise the type must be a reference or have been read
// through one. A class name is none of these. With quiet set the answer comes without a report.
bool MakeVarAssignable(VarNode& node, CompileScope& scope, bool quiet) {
  if (IndexNode* access = node.Rewrite()) return MakeIndexAssignable(*access, scope, quiet);
  if (node.declaration) return true;
  const bpType& own = node.Target().type.Get();
  if (!own.IsEmpty() && (own.isRef || node.Target().derefed)) return true;
  if (!quiet) scope.AddError(&node, "value is not changable");
  return false;
}

// Resolves the target first as a read, to learn what it refers to, then marks it for writing and
// resolves it again. The value follows, since the target's type is its expected type, then the
// type check and the choice of the assignment function.
bool ResolveAssign(AssignNode& node, CompileScope& scope) {
  INode* target = node.target.get();
  if (!target || !node.value) {
    scope.AddError(&node, "the assignment is incomplete");
    return false;
  }
  if (target->kind == ENodeKind::IndexNode) {
    auto& access = static_cast<IndexNode&>(*target);
    if (!ResolveIndex(access, scope)) return false;
    // A FieldDef member is not marked as a reference here: without forWrite, ResolveMemberAccess
    // would refuse it with "can't ref function/field".
    const bool property = access.Member() && access.Member()->kind == ENodeKind::FieldDef;
    const ClassDef* cls = access.receiver ? access.receiver->GetType().classDef : nullptr;
    // An indexer qualifies only for an array or a class with "Refindex". A class with just "Index"
    // and "Newindex" stays a read here, and MakeIndexAssignable then switches it to the setter.
    if (!property && (access.isMember || (cls && (cls->isArray || cls->FindMember("Refindex"))))) access.isRef = 1;
  } else if (target->kind == ENodeKind::VarNode) {
    auto& name = static_cast<VarNode&>(*target);
    if (!ResolveVar(name, scope)) return false;
    const IndexNode* access = name.Rewrite();
    const bool property = access && access->Member() && access->Member()->kind == ENodeKind::FieldDef;
    if (!property) {
      // The name and its rewrite get the same mark, so the second resolution below yields a
      // reference type.
      name.isRef = 1;
      if (IndexNode* written = name.Rewrite()) written->isRef = 1;
    }
  }
  if (!ResolveNode(target, scope) || !MakeAssignable(target, scope, false)) return false;
  // Lets the value depend on the target: an empty array literal takes its element type from here,
  // which it could not infer alone.
  bpType expected = target->GetType();
  {
    ExpectedType pushed(scope, &expected);
    if (!ResolveNode(node.value.get(), scope)) return false;
  }
  // Compared without the reference mark, so an int assigned to a variable is checked against int
  // and not against a reference to int. The type is read anew, after the value was resolved.
  bpType plain = target->GetType();
  plain.isRef = 0;
  CheckConvertible(scope, &plain, &node.value->GetType(), &node, false);
  // An access bound to "Newindex" stores through that setter, so no "Assign" function is looked
  // up.
  if (target->kind == ENodeKind::IndexNode) {
    const INode* member = static_cast<IndexNode*>(target)->Member();
    if (member && member->kind == ENodeKind::FunctionDef &&
        static_cast<const FunctionDef*>(member)->name == "Newindex") {
      return true;
    }
  }
  const ETypeKind kind = target->GetType().kind;
  // Strings, structs and ranges must have an "Assign" member; object-like kinds may lack one. For
  // the other kinds assignFunction is left untouched.
  const bool inlineValue = kind == ETypeKind::String || kind == ETypeKind::Struct || kind == ETypeKind::Range;
  if (inlineValue || IsObjectLikeKind(kind)) {
    if (!ResolveNode(target, scope)) return false;
    const ClassDef* cls = ClassOfType(target->GetType());
    node.assignFunction = cls ? cls->FindMember("Assign") : nullptr;
    // References are stored with their counts by the code generator; only
    // inline values need their class's assignment.
    if (!node.assignFunction && inlineValue) scope.AddError(&node, "left has no assign operator");
  }
  return true;
}

bool ResolveIs(IsNode& node, CompileScope& scope) {
  // Declared before the checks, so later uses of the name find a definition even if the test is
  // rejected.
  if (!node.name.empty()) scope.DeclareName(&node, node.name);
  if (!node.initialValue || !node.type) {
    scope.AddError(&node, "the type test is incomplete");
    return false;
  }
  ResolveNode(node.initialValue.get(), scope);
  ResolveType(*node.type, scope, &node);
  const ETypeKind e = node.initialValue->GetType().kind;
  const ETypeKind u = node.type->kind;
  const bool eObject = e == ETypeKind::Object || e == ETypeKind::Array;
  // Between objects and arrays the test is accepted whatever their classes; how the classes relate
  // is not looked at here.
  if (eObject && (u == ETypeKind::Object || u == ETypeKind::Array)) return true;
  // A value type can be tested on an expression typed "object" and nothing narrower. For a test
  // against int, checksValueType is set and the record is that of int.
  if (IsValueKind(u) && e == ETypeKind::Object && node.initialValue->GetType().name == "object") {
    node.checksValueType = 1;
    node.valueTypeRecord = node.type->GetBoxInfo();
    return true;
  }
  if (e == ETypeKind::TypeValue) return true;
  scope.AddError(&node, "cannot check unrelated types");
  return false;
}

bool ResolveAs(AsNode& node, CompileScope& scope) {
  if (!node.name.empty()) scope.DeclareName(&node, node.name);
  if (!node.initialValue || !node.type) {
    scope.AddError(&node, "the cast is incomplete");
    return false;
  }
  // The type comes before the operand because it serves as the operand's expected type: an empty
  // array literal can be cast to an array type this way.
  if (!ResolveType(*node.type, scope, &node)) return false;
  {
    ExpectedType expected(scope, node.type.get());
    if (!ResolveNode(node.initialValue.get(), scope)) return false;
  }
  const bpType& source = node.initialValue->GetType();
  const bpType& target = *node.type;
  const auto objectOrArray = [](ETypeKind k) { return k == ETypeKind::Object || k == ETypeKind::Array; };
  if (objectOrArray(source.kind) && objectOrArray(target.kind)) return true;
  // Boxing and unboxing both go through the class named "object". Casting int to object sets boxes
  // with the record of the source, int; casting object to int sets unboxes with the record of the
  // target, again int.
  if (IsValueKind(source.kind) && target.kind == ETypeKind::Object && target.name == "object") {
    node.boxes = 1;
    node.valueTypeRecord = source.GetBoxInfo();
    return true;
  }
  if (IsValueKind(target.kind) && source.kind == ETypeKind::Object && source.name == "object") {
    node.unboxes = 1;
    node.valueTypeRecord = target.GetBoxInfo();
    return true;
  }
  // What is left is a cast toward a base class; the opposite direction is accepted only for the
  // object and array kinds handled above.
  if (source.classDef && target.classDef && ClassDerivesFrom(source.classDef, target.classDef)) return true;
  scope.AddError(&node, "types cannot be coerced");
  return false;
}

// The "then" value sets the type: the other value must convert to it, not the reverse, so swapping
// the two can change whether the expression passes.
bool ResolveTernary(TernaryNode& node, CompileScope& scope) {
  if (!node.condition || !node.thenValue || !node.elseValue) {
    scope.AddError(&node, "the conditional expression is incomplete");
    return false;
  }
  if (!ResolveNode(node.condition.get(), scope) || !ResolveNode(node.thenValue.get(), scope) ||
      !ResolveNode(node.elseValue.get(), scope)) {
    return false;
  }
  CheckConvertible(scope, &SharedType(ETypeKind::Bool), &node.condition->GetType(), node.condition.get(), false);
  CheckConvertible(scope, &node.thenValue->GetType(), &node.elseValue->GetType(), node.elseValue.get(), false);
  return true;
}

bool ResolveOpt(OptNode& node, CompileScope& scope) {
  if (!node.value || !node.fallback) {
    scope.AddError(&node, "the \"??\" expression is incomplete");
    return false;
  }
  if (!ResolveNode(node.value.get(), scope) || !ResolveNode(node.fallback.get(), scope)) return false;
  const bpType& left = node.value->GetType();
  // The left type has to accept null, the case the fallback is there for. The whole expression
  // then has the left type, and the fallback must convert to it.
  CheckConvertible(scope, &left, &NullType(), node.fallback.get(), false);
  if (!ClassOfType(left)) {
    scope.AddError(&node, "node has no class");
    return false;
  }
  node.type = left;
  // The first function of an overloaded "Eq" is taken. A class without one leaves equalsFunction
  // null and is not an error here.
  INode* equals = ClassOfType(left)->FindMember("Eq");
  if (equals && equals->kind == ENodeKind::OverloadNode) {
    auto& set = static_cast<OverloadNode&>(*equals);
    equals = set.functions.empty() ? nullptr : set.functions.front().get();
  }
  node.equalsFunction = equals && equals->kind == ENodeKind::FunctionDef ? static_cast<FunctionDef*>(equals) : nullptr;
  CheckConvertible(scope, &left, &node.fallback->GetType(), node.fallback.get(), false);
  return true;
}

// Either bound may be absent and is then simply not checked; one that is present is resolved with
// int expected and checked against int.
bool ResolveRange(RangeNode& node, CompileScope& scope) {
  {
    ExpectedType expected(scope, &SharedType(ETypeKind::Int));
    if (node.start) ResolveNode(node.start.get(), scope);
    if (node.end) ResolveNode(node.end.get(), scope);
  }
  if (node.end) CheckConvertible(scope, &SharedType(ETypeKind::Int), &node.end->GetType(), node.end.get(), false);
  if (node.start) {
    CheckConvertible(scope, &SharedType(ETypeKind::Int), &node.start->GetType(), node.start.get(), false);
  }
  node.type = bpType::FromKind(ETypeKind::Range);
  ResolveType(node.type, scope, &node);
  return true;
}

// The first pass turns parts that are not strings into ToString calls inside the parts list; later
// passes only resolve what is there. Without the isResolved mark a second pass would treat the
// calls as fresh parts.
bool ResolveString(StringNode& node, CompileScope& scope) {
  if (node.isResolved) {
    for (const auto& part : node.Interpolation().parts) {
      if (part) ResolveNode(part.get(), scope);
    }
    return true;
  }
  node.isResolved = 1;
  if (!node.interpolation) return true;
  StringInterpolation& interpolation = *node.interpolation;
  // Runs parallel to the parts: every path through the loop appends exactly one entry, including
  // those for null and failed parts.
  std::vector<bool>& wrapped = interpolation.wrapped;
  wrapped.clear();
  for (size_t i = 0; i < interpolation.parts.size(); ++i) {
    std::unique_ptr<INode>& part = interpolation.parts[i];
    // The list of formats may be shorter than the list of parts; a part beyond its end has no
    // format.
    const std::string format = i < interpolation.formats.size() ? interpolation.formats[i] : std::string();
    if (!part) {
      wrapped.push_back(false);
      continue;
    }
    if (!ResolveNode(part.get(), scope)) {
      wrapped.push_back(false);  // reported; a call on it would only report again
      continue;
    }
    const bpType& type = part->GetType();
    // A wide string takes a wstring part as it is, even when a format was written.
    if (node.isWide && type.kind == ETypeKind::Struct && type.name == "wstring") {
      wrapped.push_back(false);
      continue;
    }
    // A string needs the call only if it has a format. A part x with the format "02d" becomes
    // x.ToString("%02d").
    if (type.kind != ETypeKind::String || !format.empty()) {
      // Copied first, because the part is moved into the callee on the next statement.
      const TokenSpan span = part->span;
      auto callee =
          std::make_unique<IndexNode>(std::move(part), std::make_unique<StringNode>("ToString", kNoSpan), span, 1);
      NodeList<> args;
      if (!format.empty()) args.push_back(std::make_unique<StringNode>("%" + format, span));
      auto call = std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), span);
      ResolveCall(*call, scope);
      part = std::move(call);
      wrapped.push_back(true);
    } else {
      wrapped.push_back(false);
    }
  }
  return true;
}

// The element type is the first element's own type. A type expected from outside guides how that
// element is resolved but does not replace the result; only an empty literal takes its element
// type directly from it.
bool ResolveArray(ArrayConstructor& node, CompileScope& scope) {
  // Kept before the nested expectations below change the scope's own pointer.
  const bpType* expected = scope.expectedType;
  const bool expectsArray = expected && expected->kind == ETypeKind::Array && expected->arguments.size() == 1;
  if (node.elements.empty()) {
    if (!expectsArray) {
      scope.AddError(&node, "can't infer type of empty array");
      return false;
    }
    node.elementType = expected->arguments[0];
    node.type = bpType::WithArgument(ETypeKind::Array, node.elementType);
    return ResolveType(node.type, scope, &node);
  }
  for (const auto& element : node.elements) {
    if (!element) {
      scope.AddError(&node, "an array element is missing");
      return false;
    }
  }
  {
    // Two steps: the first element is resolved under the outer expectation and fixes the element
    // type, then all elements, the first again included, are resolved with that type expected. The
    // outer expectation returns at the end of the block.
    ExpectedType outer(scope, expectsArray ? &expected->arguments[0] : nullptr);
    if (!ResolveNode(node.elements[0].get(), scope)) return false;
    node.elementType = node.elements[0]->GetType();
    // An array holds values, so a first element that is a reference does not make the element type
    // one.
    node.elementType.isRef = 0;
    ExpectedType inner(scope, &node.elementType);
    for (const auto& element : node.elements) {
      if (!ResolveNode(element.get(), scope)) return false;
    }
  }
  for (const auto& element : node.elements) {
    CheckConvertible(scope, &node.elementType, &element->GetType(), element.get(), false);
  }
  node.type = bpType::WithArgument(ETypeKind::Array, node.elementType);
  return ResolveType(node.type, scope, &node);
}

// Here, unlike in an array literal, expected key and value types win over those of the entries.
// Without them the first key and the first value decide, and the remaining entries must convert to
// these.
bool ResolveMap(MapConstructor& node, CompileScope& scope) {
  const bpType* expected = scope.expectedType;
  const bool expectsMap =
      expected && expected->kind == ETypeKind::Object && expected->name == "Map" && expected->arguments.size() == 2;
  if (node.keys.empty()) {
    if (!expectsMap) {
      scope.AddError(&node, "can't infer type of empty map");
      return false;
    }
    node.keyType = expected->arguments[0];
    node.valueType = expected->arguments[1];
  } else {
    // Keys and values are parallel lists. Equal sizes also guarantee that a first value exists
    // once there is a first key.
    if (node.keys.size() != node.values.size()) {
      scope.AddError(&node, "a map entry is incomplete");
      return false;
    }
    // Entries are resolved with no expected type, since the one in scope describes the map and not
    // its keys or values.
    ExpectedType none(scope, nullptr);
    for (const auto& key : node.keys) {
      if (!ResolveNode(key.get(), scope)) return false;
    }
    for (const auto& value : node.values) {
      if (!ResolveNode(value.get(), scope)) return false;
    }
    node.keyType = expectsMap ? expected->arguments[0] : node.keys[0]->GetType();
    node.valueType = expectsMap ? expected->arguments[1] : node.values[0]->GetType();
  }
  node.keyType.isRef = node.valueType.isRef = 0;
  node.type = bpType::ObjectType("Map", 0);
  node.type.arguments = {node.keyType, node.valueType};
  // The literal needs the class of this particular Map, so a type that resolves without one fails
  // as well.
  if (!ResolveType(node.type, scope, &node) || !node.type.classDef) return false;
  for (const auto& key : node.keys) CheckConvertible(scope, &node.keyType, &key->GetType(), key.get(), false);
  for (const auto& value : node.values) {
    CheckConvertible(scope, &node.valueType, &value->GetType(), value.get(), false);
  }
  return true;
}

// Builds the literal that stands for a type's default value once and keeps it; further passes
// resolve the kept node again.
bool ResolveDefault(DefaultNode& node, CompileScope& scope) {
  if (!node.valueNode) {
    ResolveType(node.type, scope, &node);
    const TokenSpan span = node.span;
    switch (node.type.kind) {
      case ETypeKind::Bool:
        node.valueNode = std::make_unique<BoolNode>(uint8_t{0}, span);
        break;
      case ETypeKind::Int:
      // An enumeration defaults to the integer 0, without a check that an entry has this value.
      case ETypeKind::Enum:
        node.valueNode = std::make_unique<IntNode>(0, span);
        break;
      case ETypeKind::Char:
        node.valueNode = std::make_unique<CharNode>(0u, span);
        break;
      case ETypeKind::Float:
        node.valueNode = std::make_unique<FloatNode>(0.0f, span);
        break;
      case ETypeKind::Double:
        node.valueNode = std::make_unique<DoubleNode>(0.0, span);
        break;
      case ETypeKind::Long:
        node.valueNode = std::make_unique<Int64Node>(int64_t{0}, span);
        break;
      // These inline kinds have no literal here; their default is a new value of the type, created
      // without arguments.
      case ETypeKind::String:
      case ETypeKind::Struct:
      case ETypeKind::Range: {
        auto creation = std::make_unique<NewNode>(span);
        creation->type = node.type;
        node.valueNode = std::move(creation);
        break;
      }
      // These two kinds get no value node, and the function still reports success for them.
      case ETypeKind::Unnamed15:
      case ETypeKind::TypeValue:
        break;
      default: {
        // Depends on the numbering of ETypeKind: kinds from 4 to 21, both included, that have no
        // case above default to null, and others get no node. Renumbering the kinds changes this
        // choice.
        const auto k = static_cast<int32_t>(node.type.kind);
        if (k >= 4 && k <= 21) node.valueNode = std::make_unique<NullNode>(span);
        break;
      }
    }
  }
  return !node.valueNode || ResolveNode(node.valueNode.get(), scope);
}
