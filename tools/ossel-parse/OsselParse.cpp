// ossel-parse --rule compileUnit|block|typeEof|typeList [--sll|--ll|--exact]
//             [--sll-only] [--contexts] [--shape] [--tables] [--ast] FILE|-
// Parses FILE from the start rule (compileUnit by default; SLL prediction
// by default, parsing again with full context when SLL finds an error;
// --sll-only keeps the single SLL pass) and prints each error as "L:C message" on stderr; --shape
// prints the tree in the shape notation, --tables the parser's figures. The
// tree is the compact one; --contexts builds the runtime's contexts instead
// (the same shape). --ast builds the syntax tree of a parse without errors
// and prints it as source; with errors it prints the syntax-error
// listener's diagnostics as "L:C message".
// Exit 0 without errors, 1 with, 2 on a usage or file error.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "OsselLexer.h"
#include "OsselParser.h"
#include "foundation/Log.h"
#include "ossel/ast/TreeCreator.h"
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

// The token at a line and column, or null.
const antlr4::Token* TokenAt(const TOsselParse& parse, size_t line, size_t column) {
  for (const auto& token : parse.Lexing().Tokens()) {
    if (token->getLine() == line && token->getCharPositionInLine() == column) return token.get();
  }
  return nullptr;
}

void PrintDiagnostic(const TOsselParse& parse, const Diagnostic& diagnostic) {
  const TTokenFigures tokens = parse.Lexing().Figures();
  if (diagnostic.first >= 0 && static_cast<size_t>(diagnostic.first) < tokens.size()) {
    const auto token = static_cast<size_t>(diagnostic.first);
    std::fprintf(stderr, "%zu:%zu %s\n", tokens.Line(token), tokens.Column(token), diagnostic.message().c_str());
  } else {
    std::fprintf(stderr, "%s: <unknown>\n", diagnostic.message().c_str());
  }
}

// Builds and prints the syntax tree; the exit status. The parse has taken
// the text over: a file is read again for the listener's lines when the
// parse has errors, standard input is kept in `keptInput`.
int PrintAst(TOsselParse& parse, const char* path, std::string keptInput, EOsselStartRule rule, bool ok) {
  std::vector<Diagnostic> diagnostics;
  if (!ok || !parse.CompactTree()) {
    std::string source = std::move(keptInput);
    if (std::strcmp(path, "-") != 0 && !ReadOsselSourceFile(path, source)) source.clear();
    ErrorListener listener(source, &diagnostics);
    for (const TOsselDiagnostic& error : parse.Errors()) {
      antlr4::Token* token = const_cast<antlr4::Token*>(TokenAt(parse, error.line, error.column));
      listener.syntaxError(nullptr, token, error.line, error.column, error.message, nullptr);
      if (!token) std::fprintf(stderr, "%zu:%zu %s\n", error.line, error.column, error.message.c_str());
    }
    for (const Diagnostic& diagnostic : diagnostics) {
      if (diagnostic.first >= 0) PrintDiagnostic(parse, diagnostic);
    }
    return 1;
  }
  OsselTreeCreator creator;
  creator.recordTokenTypes = false;  // nothing here reads the written types back
  std::string text;
  switch (rule) {
    case EOsselStartRule::CompileUnit:
      // The parse tree goes as the definitions are made: it is not read again.
      if (auto unit = creator.CreateCompileUnitReleasing(*parse.CompactTreeToRelease(), diagnostics)) {
        // One definition at a time: the printed text of a whole unit is large.
        for (auto& definition : unit->classes) {
          if (definition) std::fputs(definition->PrintSource(0).c_str(), stdout);
        }
      }
      break;
    case EOsselStartRule::Block:
      if (auto block = creator.CreateBlock(*parse.CompactTree(), diagnostics)) {
        text = block->PrintSource(0);
      }
      break;
    case EOsselStartRule::TypeEof:
    case EOsselStartRule::TypeList:
      if (auto type = creator.CreateType(*parse.CompactTree(), diagnostics)) text = type->GetName(false) + "\n";
      break;
  }
  std::fputs(text.c_str(), stdout);
  for (const Diagnostic& diagnostic : diagnostics) PrintDiagnostic(parse, diagnostic);
  return diagnostics.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  EOsselStartRule rule = EOsselStartRule::CompileUnit;
  EOsselPrediction prediction = EOsselPrediction::Sll;
  bool shape = false;
  EOsselTreeForm form = EOsselTreeForm::Compact;
  bool tables = false;
  bool ast = false;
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
    } else if (std::strcmp(arg, "--ast") == 0) {
      ast = true;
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
                 "[--sll-only] [--contexts] [--shape] [--tables] [--ast] FILE|-\n");
    return 2;
  }
  if (tables) PrintTables();
  if (!path) return 0;
  std::string text;
  if (!ReadOsselSourceFile(path, text)) {
    std::fprintf(stderr, "ossel-parse: cannot read %s\n", path);
    return 2;
  }
  if (ast) {
    // Syntax errors are printed below, not logged.
    SetLogLevel(1);
    TOsselParse parse(EOsselTreeForm::Compact);
    std::string keptInput = std::strcmp(path, "-") == 0 ? text : std::string();
    const bool ok = parse.ParseTaking(std::move(text), rule, prediction);
    // The syntax tree reads the compact tree alone, and the tokens through
    // what the lexing keeps of them.
    parse.CompactTokens();
    parse.ReleaseParser();
    return PrintAst(parse, path, std::move(keptInput), rule, ok);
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
