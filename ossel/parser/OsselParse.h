// TOsselParse: Ossel source text parsed from one start rule, for callers
// that hold text (the tools, the tests, the fuzz targets). See OsselSource.h
// for what the objects own and how errors come out.
#pragma once

#include "ossel/parser/OsselSource.h"

class OsselParser;
class TOsselArena;
class TOsselTree;
class TTokenStream;

enum class EOsselStartRule { CompileUnit, Block, TypeEof, TypeList };
// Sll predicts with local lookahead only, and parses again with full
// context (Ll) when that reports a syntax error: SLL alone rejects some valid
// sources (a + b ... c), and the second pass runs only on inputs with errors.
// SllOnly is the single SLL pass.
enum class EOsselPrediction { Sll, SllOnly, Ll, LlExactAmbiguity };
// Contexts: the runtime's tree of generated contexts (Tree()). Compact: our
// own tree (CompactTree()), with the same shape, in a fraction of the
// memory and time; the contexts are then gone once their rules finish.
enum class EOsselTreeForm { Contexts, Compact };

// Source text parsed from one start rule.
class TOsselParse {
 public:
  // Deepest bracket, string and generic-argument nesting of the source that
  // is parsed at all, and deepest parse tree handed out.
  static constexpr size_t kMaxNesting = 256;
  static constexpr size_t kMaxTreeDepth = 4096;

  explicit TOsselParse(EOsselTreeForm form = EOsselTreeForm::Contexts);
  ~TOsselParse();
  TOsselParse(const TOsselParse&) = delete;
  TOsselParse& operator=(const TOsselParse&) = delete;

  // Lexes and parses; true when neither the lexer nor the parser reported
  // an error. Call once per object.
  [[nodiscard]] bool Parse(std::string_view utf8, EOsselStartRule rule,
                           EOsselPrediction prediction = EOsselPrediction::Sll);
  // The same, freeing the text once it is lexed (the tokens and the tree
  // read the decoded input): less memory at the parse's peak.
  [[nodiscard]] bool ParseTaking(std::string&& utf8, EOsselStartRule rule,
                                 EOsselPrediction prediction = EOsselPrediction::Sll);

  // Whether SLL prediction reads the build's prediction table first (the
  // default); without it every prediction is the runtime's, with the same
  // result.
  void UsePredictionTable(bool use) { mUsePredictionTable = use; }

  // Whether the result comes from the second, full-context pass of Sll.
  bool UsedFullContext() const { return mUsedFullContext; }

  // The start rule's context, or null when the input was refused before or
  // during the parse (invalid UTF-8, nesting too deep) or the tree is
  // compact.
  antlr4::ParserRuleContext* Tree() const { return mTree; }
  // The compact tree, or null when the input was refused or the tree is
  // made of contexts.
  const TOsselTree* CompactTree() const { return mCompactDone ? mCompact.get() : nullptr; }
  // The compact tree handed to a reader that frees it on the way (the tree
  // creator's releasing entry), or null as CompactTree(); CompactTree() is
  // null from then on, and the tree goes for good with ReleaseTree() or the
  // parse.
  TOsselTree* CompactTreeToRelease() {
    TOsselTree* tree = mCompactDone ? mCompact.get() : nullptr;
    mCompactDone = false;
    return tree;
  }
  // Lexer errors first, then syntax errors, each group in input order.
  const std::vector<TOsselDiagnostic>& Errors() const { return mErrors; }
  size_t ErrorCount() const { return mErrors.size(); }
  const TOsselLexing& Lexing() const { return mLexing; }
  OsselParser* Parser() const { return mParser.get(); }

  // Frees the parse tree (either form) and the parser once the syntax tree
  // has been made from it: what an analysis keeps reading (the lexing, its
  // tokens and the errors) stays. Tree(), CompactTree() and Parser() are null
  // afterwards.
  void ReleaseTree();
  // Frees only the parser and its token stream, keeping the compact tree
  // (and the tokens it reads) for the syntax tree still to be made from it:
  // less memory while that tree is built. Parser() is null afterwards. A
  // parse of contexts, or one with syntax errors (the tree may hold tokens
  // the parser conjured), keeps its parser.
  void ReleaseParser();
  // Empties the prediction tables every parser of the process shares (later
  // parses fill them again as they predict): for a process that parses once
  // and goes on to analyse, their memory is free for the analysis. Only while
  // no parser exists on any thread; false, forgetting nothing, while this
  // parse's parser does.
  bool ForgetSharedPredictions();
  // Frees the decoded source the tokens' texts are read from, once nothing
  // reads them any more (an analysis that reports positions only): every
  // token keeps its type, positions, index and line, but its text reads
  // "<EOF>" afterwards. A parse still to be made needs the text.
  void ReleaseTokenTexts();
  // Frees the tree (as ReleaseTree), the tokens, the lexer and their memory,
  // keeping what reports read of the tokens: Lexing().Figures() (line,
  // column, first and last code point of each); Lexing().Tokens() is empty
  // afterwards.
  void ReleaseTokens();
  // Once the tokens are released: frees their last code points too, for an
  // analysis whose reports place its diagnostics and never mark a token's
  // extent; Lexing().Figures().Stop then reads start - 1, as for an empty
  // token.
  void ReleaseTokenStops();
  // After a parse without errors: frees the parser and the token objects,
  // keeping what the syntax tree's creation and the reports read of them
  // (each token's type, its text through the input, which stays, and its
  // position); the compact tree reads them through the lexing from then on
  // (TOsselTree::ReadTokensThrough), and Lexing().Tokens() is empty. With
  // errors nothing happens: the tree may hold tokens the parser conjured.
  void CompactTokens();

 private:
  bool Lex(std::string_view utf8);
  bool ParseLexed(EOsselStartRule rule, EOsselPrediction prediction);
  bool RefuseDeepNesting();
  void RunParser(EOsselStartRule rule, EOsselPrediction prediction);
  void CheckTreeDepth();
  void CheckCompactTreeDepth();
  void Refuse(uint32_t startPosition);

  // Destroyed in reverse: parser, the tree's memory, token stream, then the
  // lexing.
  EOsselTreeForm mForm;
  TOsselLexing mLexing;
  std::unique_ptr<TTokenStream> mStream;
  std::unique_ptr<TOsselArena> mArena;
  std::unique_ptr<TOsselTree> mCompact;
  std::unique_ptr<OsselParser> mParser;
  TOsselErrorCollector mSyntaxErrors;
  std::vector<TOsselDiagnostic> mErrors;
  antlr4::ParserRuleContext* mTree = nullptr;
  bool mNestingTooDeep = false;
  bool mCompactDone = false;
  bool mUsedFullContext = false;
  bool mUsePredictionTable = true;
};
