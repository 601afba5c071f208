// ossel-lex [--tables] FILE|-
// Prints one token per line, "index TYPE_NAME ch=N L:C 'text'", and the lexer
// errors on stderr ("line L:C message"). With --tables it prints the token
// vocabulary and the recognizer's figures instead. Exit 0 without errors,
// 1 with lexer errors, 2 on a usage or file error.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "OsselLexer.h"
#include "ossel/parser/OsselSource.h"
#include "ossel/parser/SourceFile.h"

namespace {

// Gets the figures from a lexer built over empty input: the names, rules and ATN come from the
// generated grammar, so no text has to be lexed. The lexer keeps a pointer to the input, so the
// input is declared first and outlives it.
void PrintTables() {
  antlr4::ANTLRInputStream input("");
  OsselLexer lexer(&input);
  const auto& names = lexer.getTokenNames();
  std::printf("token names: %zu\n", names.size());
  // The index doubles as the token type, the number the vocabulary lookups below take.
  for (size_t i = 0; i < names.size(); ++i) std::printf("  %zu %s\n", i, names[i].c_str());
  const antlr4::atn::ATN& atn = lexer.getATN();
  const antlr4::dfa::Vocabulary& vocabulary = lexer.getVocabulary();
  std::printf("max token type: %zu\n", vocabulary.getMaxTokenType());
  std::printf("rules: %zu\n", lexer.getRuleNames().size());
  std::printf("channels: %zu\n", lexer.getChannelNames().size());
  for (const auto& name : lexer.getChannelNames()) std::printf("  %s\n", name.c_str());
  std::printf("modes: %zu\n", lexer.getModeNames().size());
  for (const auto& name : lexer.getModeNames()) std::printf("  %s\n", name.c_str());
  std::printf("decisions: %zu\n", atn.getNumberOfDecisions());
  std::printf("lexer actions: %zu\n", atn.lexerActions.size());
  std::printf("serialized ATN words: %zu\n", lexer.getSerializedATN().size());
  // A display name is the literal if the type has one, else the symbolic name, else the number
  // itself as text, so a type without names still prints something.
  std::printf("display name 0: %s\n", vocabulary.getDisplayName(0).c_str());
  std::printf("display name EOF: %s\n", vocabulary.getDisplayName(antlr4::Token::EOF).c_str());
  std::printf("display name 118: %s\n", vocabulary.getDisplayName(118).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool tables = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tables") == 0) {
      tables = true;
    } else if (!path) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  // The tables need no source, so --tables alone succeeds here; with a file, they are printed
  // ahead of its tokens.
  if (tables && !path) {
    PrintTables();
    return 0;
  }
  if (!path) {
    std::fprintf(stderr, "usage: ossel-lex [--tables] FILE|-\n");
    return 2;
  }
  if (tables) PrintTables();
  std::string text;
  // Status 2 keeps an unreadable file apart from lexer errors, which give 1. With --tables, the
  // tables are already out by now.
  if (!ReadOsselSourceFile(path, text)) {
    std::fprintf(stderr, "ossel-lex: cannot read %s\n", path);
    return 2;
  }
  TOsselLexing lexing;
  // The result decides only the exit status: tokens and errors are printed either way, so a source
  // with errors still shows the tokens found.
  const bool ok = lexing.Lex(text);
  const antlr4::dfa::Vocabulary& vocabulary = lexing.Lexer()->getVocabulary();
  for (const auto& token : lexing.Tokens()) {
    std::printf("%s\n", DescribeOsselToken(*token, vocabulary).c_str());
  }
  // With both streams sent to one file, these lines can land ahead of the tokens, which may still
  // wait in stdout's buffer.
  for (const TOsselDiagnostic& error : lexing.Errors()) {
    std::fprintf(stderr, "line %zu:%zu %s\n", error.line, error.column, error.message.c_str());
  }
  return ok ? 0 : 1;
}
