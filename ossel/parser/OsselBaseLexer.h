// The hand-written base of the generated Ossel lexer (OsselLexer, made from
// "OsselLexer.g4"). It remembers the last token handed out on the default
// channel, which the regular-expression predicate of the grammar reads, and
// drains the lexer into an owning token vector for TTokenStream.
//
// One lexer per source text, used by one thread. The generated class shares
// its ATN, DFA cache and name tables with every other instance; that sharing
// is the runtime's.
#pragma once

#include <antlr4-runtime.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class TOsselArena;

class OsselBaseLexer : public antlr4::Lexer {
 public:
  explicit OsselBaseLexer(antlr4::CharStream* input);
  ~OsselBaseLexer() override;

  // The runtime's next token, recording it when it is on the default channel.
  std::unique_ptr<antlr4::Token> nextToken() override;

  // With an arena, the tokens the lexer makes are TOsselCompactTokens in it
  // (the arena outlives them); without one (the default) they come from the
  // token factory.
  void UseArena(TOsselArena* arena) { mArena = arena; }
  // The code points of the input stream, which the lexer's own scanning
  // then reads in place (they outlive the lexing).
  void UseCodePoints(const std::u32string* codePoints) { mCodePoints = codePoints; }
  antlr4::Token* emit() override;

  // The grammar's string state and the actions of its rules, which the
  // base's own lexing calls for the same tokens: whether the innermost open
  // string is verbatim; a string's opening and closing quote; the '|' that
  // may start a hole's format part (called with the input after it);
  // braces; a hole's '${'; the '}' that ends a format part.
  virtual bool InVerbatimString() const { return false; }
  virtual void OpenString(bool /*verbatim*/) {}
  virtual void CloseString() {}
  virtual void AfterBar() {}
  virtual void OpenBrace() {}
  virtual void CloseBrace() {}
  virtual void OpenHole() {}
  virtual void CloseFormat() {}

  // Every remaining token in order, the end-of-file token last. Each token
  // before it gets its position in the vector as its index; the end-of-file
  // token keeps the index it was made with.
  std::vector<std::unique_ptr<antlr4::Token>> getAllTokens() override;

  // True unless the last default-channel token ends an operand (a name, a
  // literal, ')' and the like), after which '/' is division.
  bool isRegexAllowed() const;

  bool hasLastTokenRecord() const { return hasLastToken; }
  size_t lastTokenTypeRecord() const { return lastTokenType; }

  // Strict-mode scopes. No rule of the grammar calls these; they are kept
  // for callers that track "use strict" directives.
  bool isStrict() const { return strictCurrent; }
  bool getStrictDefault() const { return strictDefault; }
  void setStrictDefault(bool value);
  void onScopeOpen();
  void onScopeClose();
  void onStringLiteral();

 private:
  std::deque<bool> strictScopes;
  bool hasLastToken = false;
  size_t lastTokenType = 0;
  bool strictDefault = false;
  bool strictCurrent = false;
  TOsselArena* mArena = nullptr;
  const std::u32string* mCodePoints = nullptr;

  // The tokens that need no ATN: in the default mode white space, names
  // and keywords, decimal integers and plain decimal fractions, the fixed
  // punctuation tokens (where no other kind of token begins with the same
  // character), braces, the bars and the quotes that open strings; inside a
  // string its text runs, '$' names, '$$', a verbatim string's '""', the
  // '${' of a hole and the closing quote; a hole's format text and its end.
  // Their rules' actions run as the runtime would run them. Null when the
  // next token is anything else; the runtime lexes it then.
  std::unique_ptr<antlr4::Token> NextPlainToken();
  size_t NextStringToken(size_t& length);
  antlr4::atn::LexerATNSimulator* mSimulator = nullptr;
};
