// Entry points of the Ossel front end for callers that hold source text:
// text in, tokens (TOsselLexing) or a parse tree (TOsselParse) and the
// errors out. Nothing here throws: the runtime's exceptions are caught at the
// call and become errors, and inputs nested deeper than the parser can take
// on its stack are refused with an error instead of overflowing it.
//
// Both objects own everything the result points into (the decoded input, the
// lexer, the tokens and, for a parse, the parser that owns the tree), so a
// token or context stays valid exactly as long as its object. One thread per
// object; objects on different threads share only the recognizers' static
// tables, whose locking is the runtime's.
#pragma once

#include <antlr4-runtime.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OsselLexer;
class TOsselArena;
class TOsselTokenFactory;

// One lexical or syntax error: 1-based line, 0-based column (in code points),
// and the runtime's message ("token recognition error at: '@'").
struct TOsselDiagnostic {
  size_t line = 0;
  size_t column = 0;
  std::string message;
};

// Collects the errors reported to a recognizer instead of printing them.
class TOsselErrorCollector : public antlr4::BaseErrorListener {
 public:
  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;
  std::vector<TOsselDiagnostic> errors;
};

// Source text lexed in full.
class TOsselLexing {
 public:
  using TokenVector = std::vector<std::unique_ptr<antlr4::Token>>;

  TOsselLexing();
  ~TOsselLexing();
  TOsselLexing(const TOsselLexing&) = delete;
  TOsselLexing& operator=(const TOsselLexing&) = delete;

  // Decodes `utf8` (a leading byte-order mark is dropped) and lexes all of
  // it. Invalid UTF-8 gives one error naming the byte offset and no tokens
  // but EOF. True when no error was reported. Call once per object.
  [[nodiscard]] bool Lex(std::string_view utf8);

  const TokenVector& Tokens() const { return mTokens; }
  const std::vector<TOsselDiagnostic>& Errors() const { return mErrors.errors; }
  OsselLexer* Lexer() const { return mLexer.get(); }
  // The source as the lexer read it, one code point per element; empty
  // once lexed when the source is all ASCII (its tokens' texts are then
  // kept as bytes) and once the texts are released.
  const std::u32string& CodePoints() const;
  // Whether the text was refused as invalid UTF-8 (no tokens but EOF).
  bool Undecodable() const { return mUndecodable; }

 private:
  friend class TOsselParse;
  class TInput;

  // Frees the code points (TOsselParse::ReleaseTokenTexts).
  void ReleaseText();

  // The tokens' memory; it outlives them.
  std::unique_ptr<TOsselArena> mArena;
  std::unique_ptr<TOsselTokenFactory> mFactory;
  std::unique_ptr<TInput> mInput;
  std::unique_ptr<OsselLexer> mLexer;
  TokenVector mTokens;
  TOsselErrorCollector mErrors;
  bool mUndecodable = false;
};
