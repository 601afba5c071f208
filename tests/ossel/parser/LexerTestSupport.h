// Helpers of the Ossel lexer and parser tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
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

// Checks every token of `source` as TOsselLexing gives it against the
// generated automaton lexing alone (every figure); returns how many.
inline size_t ExpectTokensOfTheAutomaton(const std::string& source) {
  antlr4::ANTLRInputStream input(source);
  OsselLexer automaton(&input);
  automaton.removeErrorListeners();
  TOsselLexing lexing;
  (void)lexing.Lex(source);
  size_t count = 0;
  for (const auto& token : lexing.Tokens()) {
    const std::unique_ptr<antlr4::Token> expected = automaton.antlr4::Lexer::nextToken();
    EXPECT_EQ(token->getType(), expected->getType()) << "token " << count << " '" << expected->getText() << "'";
    if (token->getType() != expected->getType()) return count;
    EXPECT_EQ(token->getText(), expected->getText()) << "token " << count;
    EXPECT_EQ(token->getChannel(), expected->getChannel()) << "token " << count;
    EXPECT_EQ(token->getStartIndex(), expected->getStartIndex()) << "token " << count;
    EXPECT_EQ(token->getStopIndex(), expected->getStopIndex()) << "token " << count;
    EXPECT_EQ(token->getLine(), expected->getLine()) << "token " << count;
    EXPECT_EQ(token->getCharPositionInLine(), expected->getCharPositionInLine()) << "token " << count;
    ++count;
  }
  return count;
}
