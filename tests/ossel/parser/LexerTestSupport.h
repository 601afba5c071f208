// Helpers of the Ossel lexer and parser tests.
#pragma once

#include <string>
#include <string_view>

#include "OsselLexer.h"
#include "ossel/parser/OsselSource.h"

// The tokens of `source` as "TYPE:text" separated by blanks, end of file
// left out; hidden tokens are marked with a leading '~' when `withHidden`.
inline std::string LexShape(std::string_view source, bool withHidden = false) {
  TOsselLexing lexing;
  (void)lexing.Lex(source);
  const antlr4::dfa::Vocabulary& vocabulary = lexing.Lexer()->getVocabulary();
  std::string shape;
  for (const auto& token : lexing.Tokens()) {
    if (token->getType() == antlr4::Token::EOF) break;
    const bool hidden = token->getChannel() != antlr4::Token::DEFAULT_CHANNEL;
    if (hidden && !withHidden) continue;
    if (!shape.empty()) shape += ' ';
    if (hidden) shape += '~';
    shape += vocabulary.getSymbolicName(token->getType()) + ":" + token->getText();
  }
  return shape;
}
