#include "ossel/parser/SourceFile.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

bool ReadOsselSourceFile(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    text = buffer.str();
    return !std::cin.bad();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

std::string DescribeOsselToken(const antlr4::Token& token, const antlr4::dfa::Vocabulary& vocabulary) {
  std::string text;
  for (char c : token.getText()) {
    switch (c) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      default: text += c;
    }
  }
  const size_t type = token.getType();
  std::string name = vocabulary.getSymbolicName(type);
  if (name.empty()) name = std::to_string(type);
  const long long index = token.getTokenIndex() == INVALID_INDEX ? -1 : static_cast<long long>(token.getTokenIndex());
  char head[160];
  std::snprintf(head, sizeof head, "%lld %s ch=%zu %zu:%zu '", index, name.c_str(), token.getChannel(),
                token.getLine(), token.getCharPositionInLine());
  return head + text + "'";
}
