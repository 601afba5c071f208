/*
 * Prints a parse tree as nested names on one line, from either the runtime's context tree or the
 * compact tree. The recursion is written once, in Shape, against a view that tells whether an
 * element is a token, what its children are and what it is called. Each public overload answers
 * "null" for a missing tree and otherwise starts Shape at the root with the matching view. A rule
 * added to Shape therefore applies to both forms, which must keep printing alike.
 */
#include "ossel/parser/TreeShape.h"

#include <typeinfo>
#include <vector>

#include "OsselParser.h"

namespace {

// Consulted for children only: such a token is dropped from its parent's list, but would still
// print if it were the root.
bool IsPunctuation(size_t type) {
  switch (type) {
    case OsselParser::EXP_OPEN:
    case OsselParser::EXP_CLOSE:
    case OsselParser::BLOCK_OPEN:
    case OsselParser::BLOCK_CLOSE:
    case OsselParser::T38:
    case OsselParser::T39:
    case OsselParser::T36:
    case OsselParser::T3:
    case OsselParser::T35:
    case OsselParser::T37:
    case OsselParser::TQIndex:
    case OsselParser::T14:
    case OsselParser::T17:
    case OsselParser::INTERPOLATED_REGULAR_WSTRING_START:
    case OsselParser::INTERPOLATED_VERBATIM_WSTRING_START:
    case OsselParser::INTERPOLATED_REGULAR_STRING_START:
    case OsselParser::INTERPOLATED_VERBATIM_STRING_START:
    case OsselParser::DOUBLE_QUOTE_INSIDE:
      return true;
    default:
      return false;
  }
}

bool IsStringText(size_t type) {
  return type == OsselParser::REGULAR_STRING_INSIDE || type == OsselParser::VERBATIM_INSIDE_STRING ||
         type == OsselParser::REGULAR_CHAR_INSIDE || type == OsselParser::VERBATIM_DOUBLE_QUOTE_INSIDE ||
         type == OsselParser::FORMAT_STRING;
}

// The two trees seen the same way by the printer: an element is a terminal
// (with its token) or a context (with its class and children).
struct TContextView {
  using Element = antlr4::tree::ParseTree*;
  // A null result tells Shape that the element is a context, so this must come before Count,
  // Child, IsString or Name is used on it.
  static antlr4::Token* Terminal(Element e) {
    auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(e);
    return terminal ? terminal->getSymbol() : nullptr;
  }
  static size_t Count(Element e) { return e->children.size(); }
  static Element Child(Element e, size_t i) { return e->children[i]; }
  static bool IsString(Element e) {
    return dynamic_cast<OsselParser::Interpolated_regular_stringContext*>(e) ||
           dynamic_cast<OsselParser::Interpolated_verbatim_stringContext*>(e);
  }
  static std::string Name(Element e) { return OsselContextName(e); }
};

// Keeps a reference to the tree, which must outlive the view. Count, Child, IsString and Name take
// e.Index() as a node number, so they hold only for references where IsNode() is true.
struct TCompactView {
  using Element = TOsselTree::TRef;
  const TOsselTree& tree;
  antlr4::Token* Terminal(Element e) const { return e.IsNode() ? nullptr : tree.RefToken(e); }
  size_t Count(Element e) const { return tree.ChildCount(e.Index()); }
  Element Child(Element e, size_t i) const { return tree.Child(e.Index(), i); }
  bool IsString(Element e) const {
    const TOsselTree::TNode& node = tree.Node(e.Index());
    return tree.Is<OsselParser::Interpolated_regular_stringContext>(node) ||
           tree.Is<OsselParser::Interpolated_verbatim_stringContext>(node);
  }
  std::string Name(Element e) const { return tree.KindName(tree.Node(e.Index()).kind); }
};

template <typename View>
std::string Shape(const View& view, typename View::Element tree) {
  if (antlr4::Token* token = view.Terminal(tree)) {
    if (IsStringText(token->getType())) return "\"" + token->getText() + "\"";
    return token->getText();
  }
  std::vector<std::string> shown;
  const size_t count = view.Count(tree);
  for (size_t i = 0; i < count; ++i) {
    const typename View::Element child = view.Child(tree, i);
    if (antlr4::Token* token = view.Terminal(child)) {
      const size_t type = token->getType();
      if (type == antlr4::Token::EOF || IsPunctuation(type)) continue;
    }
    shown.push_back(Shape(view, child));
  }
  // Both counts matter: a parenthesised "(a)" shows one child out of three, so it keeps its name,
  // while a context wrapping just one sub-rule vanishes. Strings keep their name even with a
  // single part. A context with nothing to show prints as its name and "()".
  if (shown.size() == 1 && count == 1 && !view.IsString(tree)) return shown[0];
  std::string text = view.Name(tree) + "(";
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i) text += ", ";
    text += shown[i];
  }
  return text + ")";
}

}  // namespace

// typeid on the dereferenced pointer yields the dynamic class, so the pointer must not be null.
std::string OsselContextName(const antlr4::tree::ParseTree* tree) { return OsselClassName(typeid(*tree)); }

std::string OsselTreeShape(antlr4::tree::ParseTree* tree) {
  if (!tree) return "null";
  return Shape(TContextView{}, tree);
}

std::string OsselTreeShape(const TOsselTree* tree) {
  if (!tree || !tree->HasRoot()) return "null";
  return Shape(TCompactView{*tree}, TOsselTree::TRef{tree->Root()});
}
