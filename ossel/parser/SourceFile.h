// Small helpers shared by the Ossel tools and tests: reading a source file
// (or standard input for "-") and describing a token on one line.
#pragma once

#include <antlr4-runtime.h>

#include <string>

// Reads the whole file as bytes; "-" reads standard input.
[[nodiscard]] bool ReadOsselSourceFile(const std::string& path, std::string& text);

// "index TYPE_NAME ch=N L:C 'text'", the text with \n, \r, \t and \\ escaped.
std::string DescribeOsselToken(const antlr4::Token& token, const antlr4::dfa::Vocabulary& vocabulary);
