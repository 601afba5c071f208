/*
 * Loads source text from a path or from standard input into a string, and separately formats a
 * token as a single printable line for listings.
 */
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
  // Room for its size when it has one (a pipe has none): no doubling on the way.
  text.clear();
  if (file.seekg(0, std::ios::end)) {
    const std::streamoff size = file.tellg();
    if (size > 0) text.reserve(static_cast<size_t>(size));
  }
  // Seeking on a pipe fails and leaves failbit set, which would make every later read fail at
  // once; the flags are cleared before the rewind and again after it, since the rewind fails on a
  // pipe too.
  file.clear();
  file.seekg(0);
  file.clear();
  char buffer[64 * 1024];
  // A short last chunk sets failbit, yet gcount() still tells how much arrived: 70000 bytes come
  // as 65536 and then 4464.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
  }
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
