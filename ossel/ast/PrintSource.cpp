// INode::PrintSource of every kind that has a printed form: Ossel source
// text for people. Blocks write the indentation before each statement and
// nested blocks print two spaces deeper; a statement never starts with
// spaces. Numbers go through the engine's wide formatter, so the texts match
// what the rest of the engine prints. What resolution added is not shown:
// wrapped interpolation parts and lowered lambdas print as written.
#include "foundation/Format.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/WrittenForm.h"

namespace {

// The print of a child; an absent child prints as nothing.
std::string P(INode* node, int32_t indentation) { return node ? node->PrintSource(indentation) : std::string(); }
std::string P(const std::unique_ptr<INode>& node, int32_t indentation) { return P(node.get(), indentation); }

std::string S(int32_t indentation) { return std::string(indentation > 0 ? static_cast<size_t>(indentation) : 0, ' '); }

// The printed entries of a list joined by separator; null entries are skipped.
template <typename T>
std::string Joined(const NodeList<T>& list, int32_t indentation, const char* separator) {
  std::string text;
  bool first = true;
  for (const std::unique_ptr<T>& entry : list) {
    if (!entry) continue;
    if (!first) text += separator;
    text += entry->PrintSource(indentation);
    first = false;
  }
  return text;
}

std::string Formatted(const char16_t* format, auto value) { return ToUtf8(FormatString(format, value)); }

// "{\n" + body at indentation + 2 + "}\n", the braces at indentation.
std::string Braced(INode* body, int32_t indentation, const char* afterBody = "") {
  return S(indentation) + "{\n" + P(body, indentation + 2) + afterBody + S(indentation) + "}\n";
}

// Statements that end their own lines take no ";\n" in a block.
bool EndsItsOwnLine(ENodeKind kind) {
  switch (kind) {
    case ENodeKind::SwitchNode:
    case ENodeKind::WhileNode:
    case ENodeKind::BranchNode:
    case ENodeKind::ForeachNode:
    case ENodeKind::ForNode:
      return true;
    default:
      return false;
  }
}

std::string TypeOrVar(const std::unique_ptr<bpType>& type) { return type ? type->GetName(false) : "var"; }

}  // namespace

// Statements.
std::string BlockNode::PrintSource(int32_t indentation) {
  std::string text;
  for (const std::unique_ptr<INode>& statement : statements) {
    if (!statement) continue;
    text += S(indentation) + statement->PrintSource(indentation);
    if (!EndsItsOwnLine(statement->kind)) text += ";\n";
  }
  return text;
}

std::string BranchNode::PrintSource(int32_t indentation) {
  std::string text = "if (" + P(condition, indentation) + ")\n" + Braced(thenBlock.get(), indentation);
  if (elseBlock) text += S(indentation) + "else\n" + Braced(elseBlock.get(), indentation);
  return text;
}

// A do-while loop prints as a while loop.
std::string WhileNode::PrintSource(int32_t indentation) {
  return "while (" + P(condition, 0) + ")\n" + Braced(body.get(), indentation);
}

std::string ForNode::PrintSource(int32_t indentation) {
  std::string text = "for (";
  for (const std::unique_ptr<INode>& entry : init) text += P(entry, 0);
  return text + "; " + P(condition, 0) + "; " + P(step, 0) + ")\n" + Braced(body.get(), indentation, "\n");
}

std::string ForeachNode::PrintSource(int32_t indentation) {
  return "for " + name + " in " + P(collection, 0) + "\n" + Braced(body.get(), indentation, "\n");
}

// The default block is not printed.
std::string SwitchNode::PrintSource(int32_t indentation) {
  std::string text = "switch (" + P(subject, indentation) + ")\n" + S(indentation) + "{\n";
  for (size_t i = 0; i < caseBodies.size(); ++i) {
    const std::string labels = i < caseLabels.size() ? Joined(caseLabels[i], 0, ", ") : std::string();
    text += S(indentation) + "case " + labels + ":\n" + P(caseBodies[i], indentation + 2);
  }
  return text + S(indentation) + "}\n";
}

std::string ReturnNode::PrintSource(int32_t indentation) { return "return " + P(value, indentation); }
std::string BreakNode::PrintSource(int32_t) { return "break"; }
std::string ContinueNode::PrintSource(int32_t) { return "continue"; }

std::string AssignNode::PrintSource(int32_t indentation) {
  return P(target, indentation) + " = " + P(value, indentation);
}

// IsNode and AsNode print as the variable definition they are.
std::string VarDefNode::PrintSource(int32_t indentation) {
  std::string text = TypeOrVar(type) + " " + name;
  if (initialValue) text += " = " + P(initialValue, indentation);
  return text;
}

// Definitions.
std::string ClassDef::PrintSource(int32_t indentation) {
  std::string text = "class " + name;
  for (size_t i = 0; i < baseNames.size(); ++i) text += (i == 0 ? " : " : ", ") + baseNames[i];
  text += "\n{\n";
  for (const std::unique_ptr<VariableDef>& variable : variables) text += P(variable.get(), indentation);
  for (const std::unique_ptr<FunctionDef>& function : functions) text += P(function.get(), indentation);
  return text + "\n}\n";
}

std::string VariableDef::PrintSource(int32_t indentation) {
  std::string text = TypeOrVar(type) + " " + name;
  if (initialValue) text += " = " + P(initialValue, indentation);
  return text + ";\n";
}

// The result type is the last entry of the signature; a function not yet
// resolved has none there and shows its declared result type.
std::string FunctionDef::PrintSource(int32_t indentation) {
  std::string text;
  if (isVirtual) text += "virtual ";
  if (isOverride) text += "override ";
  if (isStatic) text += "static ";
  const bpType& result = signature.arguments.empty() ? returnType : signature.arguments.back();
  text += result.GetName(false) + " " + name + "(" + Joined(params, 0, ", ") + ")\n";
  return text + Braced(body.get(), indentation);
}

std::string bpParam::PrintSource(int32_t) { return type.GetName(false) + " " + name; }
std::string bpCapture::PrintSource(int32_t) { return name; }

// Expressions.
std::string IntNode::PrintSource(int32_t) { return Formatted(u"%d", value); }
std::string Int64Node::PrintSource(int32_t) { return Formatted(u"%lld", static_cast<long long>(value)); }
std::string FloatNode::PrintSource(int32_t) { return Formatted(u"%g", static_cast<double>(value)); }
std::string DoubleNode::PrintSource(int32_t) { return Formatted(u"%g", value); }
std::string BoolNode::PrintSource(int32_t) { return value ? "true" : "false"; }
std::string NullNode::PrintSource(int32_t) { return "null"; }

// One UTF-16 unit between single quotes, nothing escaped.
std::string CharNode::PrintSource(int32_t) {
  const char16_t unit[2] = {static_cast<char16_t>(value), u'\0'};
  return Formatted(u"'%s'", static_cast<const char16_t*>(unit));
}

// Nothing inside is escaped; the wide mark and the formats are not shown.
std::string StringNode::PrintSource(int32_t indentation) {
  std::string text = "\"" + this->text;
  const auto& [parts, formats, wrapped] = Interpolation();
  for (size_t i = 0; i < parts.size(); ++i) {
    INode* part = isResolved && i < wrapped.size() && wrapped[i] ? WrittenPart(parts[i].get()) : parts[i].get();
    if (!part) continue;
    if (part->kind == ENodeKind::StringNode) {
      text += static_cast<StringNode*>(part)->text;
    } else {
      text += "${" + part->PrintSource(indentation) + "}";
    }
  }
  return text + "\"";
}

// A name that resolution replaced by a member access prints as that access.
std::string VarNode::PrintSource(int32_t indentation) { return Rewrite() ? Rewrite()->PrintSource(indentation) : name; }

std::string IndexNode::PrintSource(int32_t indentation) {
  if (!isMember) return P(receiver, indentation) + "[" + P(operand, indentation) + "]";
  // The operand of a member access holds the member's name.
  const bool named = operand && operand->kind == ENodeKind::StringNode;
  return P(receiver, indentation) + "." + (named ? static_cast<StringNode&>(*operand).text : P(operand, indentation));
}

// A call of a type that resolution made a creation prints as the creation.
std::string FunctionCallNode::PrintSource(int32_t) {
  if (NewNode* construction = Construction()) return construction->PrintSource(0);
  return P(callee, 0) + "(" + Joined(args, 0, ", ") + ")";
}

// The named initialisers are only hinted at.
std::string NewNode::PrintSource(int32_t) {
  std::string text = "new " + type.GetName(true) + "(" + Joined(args, 0, ", ") + ")";
  if (!initializers.empty()) text += "{ ...}";
  return text;
}

std::string ArrayConstructor::PrintSource(int32_t) { return "[" + Joined(elements, 0, ", ") + "]"; }

// A null key or value prints as nothing between its separators.
std::string MapConstructor::PrintSource(int32_t) {
  std::string text = "[";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ", ";
    text += P(keys[i], 0) + " : " + (i < values.size() ? P(values[i], 0) : std::string());
  }
  return text + "]";
}

std::string RangeNode::PrintSource(int32_t indentation) {
  const char* joint = form == kInclusive ? "..." : form == kExclusive ? "..<" : form == kDownward ? "..>" : "";
  return P(start, indentation) + joint + P(end, indentation);
}

std::string TernaryNode::PrintSource(int32_t indentation) {
  return P(condition, indentation) + " ? " + P(thenValue, indentation) + " : " + P(elseValue, indentation);
}

std::string OptNode::PrintSource(int32_t indentation) {
  return P(value, indentation) + " ?? " + P(fallback, indentation);
}

std::string DefaultNode::PrintSource(int32_t indentation) {
  return valueNode ? valueNode->PrintSource(indentation) : "default(" + type.GetName(false) + ")";
}

// A lowered lambda has given its body to its closure class: it shows the
// first statement of that class's last function ("Call").
std::string FunctionNode::PrintSource(int32_t indentation) {
  std::string text;
  if (!captures.empty()) text += "[" + Joined(captures, indentation, ", ") + "] ";
  if (!params.empty()) text += "(" + Joined(params, indentation, ", ") + ") ";
  INode* shown = body.get();
  if (!shown && closureClass && !closureClass->functions.empty() && closureClass->functions.back()) {
    INode* callBody = closureClass->functions.back()->body.get();
    shown = callBody;
    if (callBody && callBody->kind == ENodeKind::BlockNode) {
      const NodeList<>& statements = static_cast<BlockNode*>(callBody)->statements;
      shown = statements.empty() ? nullptr : statements.front().get();
    }
  }
  return text + "{ " + P(shown, indentation) + "}";
}
