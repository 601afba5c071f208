#include "ossel/parser/TreeShape.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "OsselParser.h"

namespace {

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

}  // namespace

std::string OsselContextName(const antlr4::tree::ParseTree* tree) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(*tree).name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : typeid(*tree).name();
  std::free(demangled);
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  const std::string suffix = "Context";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.resize(name.size() - suffix.size());
  }
  return name;
}

std::string OsselTreeShape(antlr4::tree::ParseTree* tree) {
  if (!tree) return "null";
  if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(tree)) {
    antlr4::Token* token = terminal->getSymbol();
    if (IsStringText(token->getType())) return "\"" + token->getText() + "\"";
    return token->getText();
  }
  std::vector<std::string> shown;
  for (antlr4::tree::ParseTree* child : tree->children) {
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(child)) {
      const size_t type = terminal->getSymbol()->getType();
      if (type == antlr4::Token::EOF || IsPunctuation(type)) continue;
    }
    shown.push_back(OsselTreeShape(child));
  }
  const bool isString = dynamic_cast<OsselParser::Interpolated_regular_stringContext*>(tree) ||
                        dynamic_cast<OsselParser::Interpolated_verbatim_stringContext*>(tree);
  if (shown.size() == 1 && tree->children.size() == 1 && !isString) return shown[0];
  std::string text = OsselContextName(tree) + "(";
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i) text += ", ";
    text += shown[i];
  }
  return text + ")";
}
