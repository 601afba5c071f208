// Statements, local variables, and the member definitions a class resolves
// one by one (class variables, properties, extension blocks).
#include "ossel/sema/ResolveNodes.h"

namespace {

// A missing block, such as an absent else or default, counts as resolved. The callers in this code
// drop the result, so a body that stops at a failing statement does not stop the statement holding
// it, and the parts after it are still resolved.
bool ResolveInLevel(INode* block, CompileScope& scope) {
  if (!block) return true;
  ScopeLevel level(scope, false);
  return ResolveNode(block, scope);
}

bool ResolveBranch(BranchNode& node, CompileScope& scope) {
  if (!node.condition) {
    scope.AddError(&node, "the condition is missing");
    return false;
  }
  // The result is not tested: even when the condition fails to resolve, both blocks are still
  // resolved, so their errors show up in the same compile.
  ResolveNode(node.condition.get(), scope);
  if (node.condition->kind == ENodeKind::IsNode) {
    const EStaticTest outcome = StaticResult(static_cast<IsNode&>(*node.condition));
    // When the "is" test is already decided, errors in the block that cannot run are not reported,
    // since it is not visited at all. A False outcome without an else block resolves nothing, and
    // the bool check below is skipped.
    if (outcome != EStaticTest::Undecided) {
      // Only the branch that can run is resolved (and later generated).
      ResolveInLevel(outcome == EStaticTest::True ? node.thenBlock.get() : node.elseBlock.get(), scope);
      return true;
    }
  }
  ResolveInLevel(node.thenBlock.get(), scope);
  ResolveInLevel(node.elseBlock.get(), scope);
  CheckConvertible(scope, &SharedType(ETypeKind::Bool), &node.condition->GetType(), node.condition.get(), false);
  return true;
}

bool ResolveWhile(WhileNode& node, CompileScope& scope) {
  if (!node.condition) {
    scope.AddError(&node, "the condition is missing");
    return false;
  }
  Enclosing enclosing(scope, &node);
  // Checked as for "if" and "for": a condition that is not a bool would
  // never end the loop.
  if (ResolveNode(node.condition.get(), scope)) {
    CheckConvertible(scope, &SharedType(ETypeKind::Bool), &node.condition->GetType(), node.condition.get(), false);
  }
  // The body is resolved even after a failed condition. ResolveFor differs: there a failing init,
  // condition or step ends the statement before its body is reached.
  ResolveInLevel(node.body.get(), scope);
  return true;
}

bool ResolveFor(ForNode& node, CompileScope& scope) {
  Enclosing enclosing(scope, &node);
  // This level opens before the init parts, so what they declare belongs to the loop and is in
  // reach of the condition, the step and the body, which gets a further level inside this one.
  ScopeLevel level(scope, false);
  for (const auto& init : node.init) {
    if (init && !ResolveNode(init.get(), scope)) return false;
  }
  if (node.condition && !ResolveNode(node.condition.get(), scope)) return false;
  // The step runs after the body but is resolved before it, outside the body's level, so it cannot
  // refer to a variable the body declares.
  if (node.step && !ResolveNode(node.step.get(), scope)) return false;
  if (node.condition) {
    CheckConvertible(scope, &SharedType(ETypeKind::Bool), &node.condition->GetType(), node.condition.get(), false);
  }
  ResolveInLevel(node.body.get(), scope);
  return true;
}

// Declares the loop variable with the type of that link.
void DeclareLoopVariable(ForeachNode& node, CompileScope& scope, const bpType* type) {
  scope.DeclareOrFindLocal(type, &node, node.name);
}

bool ResolveForeach(ForeachNode& node, CompileScope& scope) {
  INode* collection = node.collection.get();
  if (!collection) {
    scope.AddError(&node, "the collection is missing");
    return false;
  }
  // The collection is resolved before the loop is entered as enclosing and before its variable is
  // declared, so the collection expression belongs to the code around the loop.
  if (!ResolveNode(collection, scope)) return false;
  Enclosing enclosing(scope, &node);
  node.type = collection->GetType();
  ClassDef* cls = ClassOfType(node.type);
  const ETypeKind kind = node.type.kind;
  if (kind == ETypeKind::String || kind == ETypeKind::Object || kind == ETypeKind::Array ||
      kind == ETypeKind::TypeValue) {
    // Three ways to enumerate are tried in order: GetEnumerator whose result has MoveNext, then
    // direct array elements, then Len with Index. A non-null moveNextMember marks the first as
    // taken; enumeratorMember alone does not, as it is set before MoveNext is looked up.
    INode* enumerator = cls ? cls->FindMember("GetEnumerator") : nullptr;
    if (enumerator && enumerator->kind == ENodeKind::FunctionDef) {
      node.enumeratorMember = enumerator;
      const bpType& result = static_cast<FunctionDef*>(enumerator)->returnType;
      node.moveNextMember = result.classDef ? result.classDef->FindMember("MoveNext") : nullptr;
      if (node.moveNextMember) {
        // The type is replaced only once MoveNext is found. Until then node.type still holds the
        // collection's type, which the array test below depends on.
        node.type = result;
        DeclareLoopVariable(node, scope, &node.type);
      }
    }
    if (!node.moveNextMember && node.type.kind == ETypeKind::Array && cls && cls->isArray) {
      DeclareLoopVariable(node, scope, &cls->Extras().elementType);
    } else if (!node.moveNextMember) {
      node.lenMember = cls ? cls->FindMember("Len") : nullptr;
      INode* index = cls ? cls->FindMember("Index") : nullptr;
      if (index && index->kind == ENodeKind::OverloadNode) {
        auto& set = static_cast<OverloadNode&>(*index);
        // A literal 0 stands for the position, so that the overload taking an int is chosen.
        // Whether the collection goes in front of it as the receiver is judged by the first
        // function of the set alone.
        IntNode zero(0, kNoSpan);
        std::vector<INode*> arguments;
        if (set.functions.empty() || !set.functions.front()->isStatic) arguments.push_back(collection);
        arguments.push_back(&zero);
        index = ChooseByArguments(set, arguments);
      }
      node.indexMember = index;
      // Index may come from the overload choice above or be a single function found directly; both
      // end here. On failure no loop variable is declared, yet the body is still resolved.
      if (node.lenMember && index && index->kind == ENodeKind::FunctionDef) {
        node.type = static_cast<FunctionDef*>(index)->returnType;
        DeclareLoopVariable(node, scope, &node.type);
      } else {
        scope.AddError(collection, "can't enumerate: no Len or no IndexInt member");
      }
    }
  } else if (kind == ETypeKind::Range) {
    node.type = SharedType(ETypeKind::Int);
    DeclareLoopVariable(node, scope, &node.type);
  } else {
    scope.AddError(collection, "can't enumerate");
  }
  ResolveInLevel(node.body.get(), scope);
  // The loop variable was declared in the surrounding level, not in the body's, so closing the
  // body's level does not drop it. It is removed by hand, also after an enumeration error.
  scope.RemoveLocal(node.name);
  return true;
}

// Whether a case value is written as a constant of the switch's kind.
bool IsConstantCase(const INode& value, ETypeKind switchKind) {
  // The test looks at how the value is written, not at what it would compute to: for an int switch
  // 3 and 'a' pass, while 1 + 2 is refused although its result is fixed.
  switch (switchKind) {
    case ETypeKind::Int:
      return value.kind == ENodeKind::IntNode || value.kind == ENodeKind::CharNode;
    case ETypeKind::String:
      return value.kind == ENodeKind::StringNode && !static_cast<const StringNode&>(value).HasParts();
    case ETypeKind::Enum:
      return value.kind == ENodeKind::IndexNode && static_cast<const IndexNode&>(value).isMember;
    default:
      // Other kinds have already been refused by ResolveSwitch, so no second error is added for
      // each of their case values.
      return true;
  }
}

bool ResolveSwitch(SwitchNode& node, CompileScope& scope) {
  Enclosing enclosing(scope, &node);
  if (!node.subject) {
    scope.AddError(&node, "requires a value");
    return false;
  }
  if (!ResolveNode(node.subject.get(), scope)) return false;
  const bpType valueType = node.subject->GetType();
  node.subjectType = valueType.classDef;
  const ETypeKind kind = valueType.kind;
  if (kind != ETypeKind::Int && kind != ETypeKind::Enum && kind != ETypeKind::String) {
    scope.AddError(node.subject.get(), FormatMessage("can't switch on type %s", valueType.GetName(false)));
  }
  for (const auto& labels : node.caseLabels) {
    for (const auto& value : labels) {
      if (!value) {
        scope.AddError(&node, "case requires a value");
        continue;
      }
      {
        // The switch's type is expected, so an int literal can stand for a float.
        ExpectedType expected(scope, &valueType);
        if (!ResolveNode(value.get(), scope)) return false;
      }
      // A char case in an int switch passes here, because CheckConvertible lets a char stand for
      // an int, and IsConstantCase accepts it too. A char case in a string switch fails both
      // checks and gives two errors.
      CheckConvertible(scope, &valueType, &value->GetType(), value.get(), false);
      if (!IsConstantCase(*value, kind)) scope.AddError(value.get(), "switch value must not be calculated");
    }
  }
  for (const auto& body : node.caseBodies) ResolveInLevel(body.get(), scope);
  ResolveInLevel(node.defaultBlock.get(), scope);
  return true;
}

bool ResolveReturn(ReturnNode& node, CompileScope& scope) {
  if (node.value && !ResolveNode(node.value.get(), scope)) return false;
  // The function is marked as a coroutine before CheckReturn runs, so the check already sees that
  // state. A return without a value is checked with the empty type.
  if (node.isYield) MarkCoroutine(scope);
  scope.CheckReturn(&node, node.value ? node.value->GetType() : EmptyType());
  return true;
}

bool ResolveVarDef(VarDefNode& node, CompileScope& scope) {
  scope.DeclareName(&node, node.name);
  // An empty written type is treated like no type at all, so the variable takes its type from the
  // initial value below.
  if (node.type && node.type->IsEmpty()) node.type.reset();
  INode* value = node.initialValue.get();
  if (node.type) {
    ResolveType(*node.type, scope, &node);
    if (value) {
      // The declared type is expected only while the initial value is resolved; the guard ends
      // with this block, before the conversion check.
      ExpectedType expected(scope, node.type.get());
      if (!ResolveNode(value, scope)) return false;
    }
  } else if (value && !ResolveNode(value, scope)) {
    return false;
  }
  if (!node.type) {
    if (value) {
      const bpType& valueType = value->GetType();
      if (valueType.IsEmpty()) {
        scope.AddError(&node, "type can't be infered");
        return false;
      }
      node.type = std::make_unique<bpType>(valueType);
      node.type->isRef = 0;
      ResolveType(*node.type, scope, &node);
    } else {
      // With neither type nor value the variable gets an empty type instead of a null pointer,
      // since the code below reads node.type->kind.
      node.type = std::make_unique<bpType>();
    }
  }
  if (value) {
    CheckConvertible(scope, node.type.get(), &value->GetType(), &node, false);
  } else if (node.type->kind == ETypeKind::Struct && node.type->classDef) {
    // A struct declared without a value is constructed in place, so its construction is resolved
    // here with an empty argument list.
    ResolveConstruction(*node.type->classDef, scope, {}, &node, nullptr);
  }
  return true;
}

bool ResolveProperty(FieldDef& field, CompileScope& scope) {
  if (field.generated) return true;
  // A property without a getter fails without adding an error here.
  if (!field.getter) return false;
  field.isInstance = field.isStatic ? 0 : 1;
  ResolveFunction(*field.getter, scope);
  if (field.setter) ResolveFunction(*field.setter, scope);
  if (field.initialValue) {
    if (!field.isAutomatic) scope.AddError(field.initialValue.get(), "non auto-property cannot have a default value");
    // The value is resolved even after the error above, so mistakes inside it are reported as
    // well.
    ResolveNode(field.initialValue.get(), scope);
  }
  return true;
}

}  // namespace

bool ResolveBlock(BlockNode& node, CompileScope& scope) {
  for (const auto& statement : node.statements) {
    if (!statement) continue;
    // A failing statement ends the block and leaves the later ones unresolved, whereas one that is
    // merely not executable adds an error and the walk goes on.
    if (!ResolveNode(statement.get(), scope)) return false;
    if (!statement->isStatement) scope.AddError(statement.get(), "statement is not executable");
  }
  return true;
}

bool ResolveStatement(INode& node, CompileScope& scope) {
  switch (node.kind) {
    case ENodeKind::BlockNode:
      return ResolveBlock(static_cast<BlockNode&>(node), scope);
    case ENodeKind::BranchNode:
      return ResolveBranch(static_cast<BranchNode&>(node), scope);
    case ENodeKind::WhileNode:
      return ResolveWhile(static_cast<WhileNode&>(node), scope);
    case ENodeKind::ForNode:
      return ResolveFor(static_cast<ForNode&>(node), scope);
    case ENodeKind::ForeachNode:
      return ResolveForeach(static_cast<ForeachNode&>(node), scope);
    case ENodeKind::SwitchNode:
      return ResolveSwitch(static_cast<SwitchNode&>(node), scope);
    case ENodeKind::ReturnNode:
      return ResolveReturn(static_cast<ReturnNode&>(node), scope);
    case ENodeKind::BreakNode: {
      auto& jump = static_cast<BreakNode&>(node);
      // With isYield set this node ends no loop: it makes the function a coroutine and its loop
      // link is left untouched.
      if (jump.isYield) {
        MarkCoroutine(scope);
      } else {
        jump.loop = scope.FindBreakTarget(&node);
      }
      return true;
    }
    case ENodeKind::ContinueNode:
      static_cast<ContinueNode&>(node).loop = scope.FindContinueTarget(&node);
      return true;
    case ENodeKind::VarDefNode:
      return ResolveVarDef(static_cast<VarDefNode&>(node), scope);
    case ENodeKind::VariableDef: {
      auto& variable = static_cast<VariableDef&>(node);
      if (variable.type) ResolveType(*variable.type, scope, &node);
      if (variable.initialValue) ResolveNode(variable.initialValue.get(), scope);
      return true;
    }
    case ENodeKind::FieldDef:
      return ResolveProperty(static_cast<FieldDef&>(node), scope);
    case ENodeKind::ExtensionDef:
      for (const auto& member : static_cast<ExtensionDef&>(node).members) {
        // The result is dropped, so one failing member does not keep the others from being
        // resolved.
        if (member) ResolveNode(member.get(), scope);
      }
      return true;
    default:
      return true;  // literals, parameters, captures, enumerations
  }
}
