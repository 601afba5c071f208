// ossel-parse --rule compileUnit|block|typeEof|typeList [--sll|--ll|--exact]
//             [--sll-only] [--contexts] [--shape] [--tables] FILE|-
// Parses FILE from the start rule (compileUnit by default; SLL prediction
// by default, parsing again with full context when SLL finds an error;
// --sll-only keeps the single SLL pass) and prints each error as "L:C message" on stderr; --shape
// prints the tree in the shape notation, --tables the parser's figures. The
// tree is the compact one; --contexts builds the runtime's contexts instead
// (the same shape).
// Exit 0 without errors, 1 with, 2 on a usage or file error.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "OsselLexer.h"
#include "OsselParser.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/SourceFile.h"
#include "ossel/parser/TokenStream.h"
#include "ossel/parser/TreeShape.h"

namespace {

void PrintTables() {
  TOsselLexing lexing;
  (void)lexing.Lex("");
  TTokenStream stream(lexing.Lexer(), &lexing.Tokens());
  OsselParser parser(&stream);
  const auto& rules = parser.getRuleNames();
  std::printf("rules: %zu\n", rules.size());
  for (size_t i = 0; i < rules.size(); ++i) std::printf("  %zu %s\n", i, rules[i].c_str());
  const antlr4::atn::ATN& atn = parser.getATN();
  std::printf("max token type: %zu\n", atn.maxTokenType);
  std::printf("ATN states: %zu\n", atn.states.size());
  std::printf("decisions: %zu\n", atn.getNumberOfDecisions());
  std::printf("precedence start states:");
  for (size_t i = 0; i < atn.ruleToStartState.size(); ++i) {
    if (atn.ruleToStartState[i]->isLeftRecursiveRule) {
      std::printf(" %zu (%s)", atn.ruleToStartState[i]->stateNumber, rules[i].c_str());
    }
  }
  std::printf("\n");
  std::printf("token names: %zu\n", parser.getTokenNames().size());
  std::printf("grammar file: %s\n", parser.getGrammarFileName().c_str());
  try {
    std::printf("serialized ATN words: %zu\n", parser.getSerializedATN().size());
  } catch (const char* text) {
    std::printf("serialized ATN: throws \"%s\"\n", text);
  }
  std::printf("serialized ATN words: %zu\n", OsselParser::serializedAtnWordCount());
}

bool ParseRule(const char* name, EOsselStartRule& rule) {
  const struct {
    const char* name;
    EOsselStartRule rule;
  } rules[] = {{"compileUnit", EOsselStartRule::CompileUnit},
               {"block", EOsselStartRule::Block},
               {"typeEof", EOsselStartRule::TypeEof},
               {"typeList", EOsselStartRule::TypeList}};
  for (const auto& entry : rules) {
    if (std::strcmp(name, entry.name) == 0) {
      rule = entry.rule;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  EOsselStartRule rule = EOsselStartRule::CompileUnit;
  EOsselPrediction prediction = EOsselPrediction::Sll;
  bool shape = false;
  EOsselTreeForm form = EOsselTreeForm::Compact;
  bool tables = false;
  const char* path = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--rule") == 0 && i + 1 < argc) {
      usage |= !ParseRule(argv[++i], rule);
    } else if (std::strcmp(arg, "--sll") == 0) {
      prediction = EOsselPrediction::Sll;
    } else if (std::strcmp(arg, "--sll-only") == 0) {
      prediction = EOsselPrediction::SllOnly;
    } else if (std::strcmp(arg, "--ll") == 0) {
      prediction = EOsselPrediction::Ll;
    } else if (std::strcmp(arg, "--exact") == 0) {
      prediction = EOsselPrediction::LlExactAmbiguity;
    } else if (std::strcmp(arg, "--contexts") == 0) {
      form = EOsselTreeForm::Contexts;
    } else if (std::strcmp(arg, "--shape") == 0) {
      shape = true;
    } else if (std::strcmp(arg, "--tables") == 0) {
      tables = true;
    } else if (!path && (arg[0] != '-' || arg[1] == '\0')) {
      path = arg;
    } else {
      usage = true;
    }
  }
  if (usage || (!path && !tables)) {
    std::fprintf(stderr,
                 "usage: ossel-parse --rule compileUnit|block|typeEof|typeList [--sll|--ll|--exact] "
                 "[--sll-only] [--contexts] [--shape] [--tables] FILE|-\n");
    return 2;
  }
  if (tables) PrintTables();
  if (!path) return 0;
  std::string text;
  if (!ReadOsselSourceFile(path, text)) {
    std::fprintf(stderr, "ossel-parse: cannot read %s\n", path);
    return 2;
  }
  TOsselParse parse(form);
  const bool ok = parse.ParseTaking(std::move(text), rule, prediction);
  if (shape && parse.Tree()) std::printf("%s\n", OsselTreeShape(parse.Tree()).c_str());
  if (shape && parse.CompactTree()) std::printf("%s\n", OsselTreeShape(parse.CompactTree()).c_str());
  for (const TOsselDiagnostic& error : parse.Errors()) {
    std::fprintf(stderr, "%zu:%zu %s\n", error.line, error.column, error.message.c_str());
  }
  return ok ? 0 : 1;
}
