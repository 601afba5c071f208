// The Ossel lexer over script source: decoded, lexed in full, every token's
// text and name asked for as the parser and the error messages do.
#include <cstdint>
#include <string>

#include "OsselLexer.h"
#include "fuzz/FuzzSupport.h"
#include "ossel/parser/OsselSource.h"
#include "ossel/parser/SourceFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 64 * 1024) return 0;
  TOsselLexing lexing;
  (void)lexing.Lex(fuzz::Bytes(data, size));
  fuzz::Check(!lexing.Tokens().empty() && lexing.Tokens().back()->getType() == antlr4::Token::EOF,
              "the tokens end with end of file");
  const antlr4::dfa::Vocabulary& vocabulary = lexing.Lexer()->getVocabulary();
  for (const auto& token : lexing.Tokens()) {
    token->getText();
    DescribeOsselToken(*token, vocabulary);
  }
  for (const TOsselDiagnostic& error : lexing.Errors()) fuzz::Check(error.line >= 1, "errors name a line");
  return 0;
}
