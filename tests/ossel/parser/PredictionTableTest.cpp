// The build's prediction table: made for this parser, well formed, with the
// runtime's follow sets, and a parse that reads it gives what the runtime's
// own prediction and recovery give.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "OsselParser.h"
#include "ParserTestSupport.h"
#include "ossel/parser/OsselTree.h"
#include "ossel/parser/PredictionTable.h"

namespace {

// A file that cannot be opened gives an empty string, so callers must check for that. Binary mode
// keeps line endings as they are in the file.
std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(PEL_TEST_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `source` parsed with the table and without it: the same result, errors
// and tree.
void ExpectSameWithoutTable(const std::string& source, EOsselStartRule rule, EOsselPrediction prediction) {
  const std::string where = source.substr(0, 60);
  TOsselParse runtime(EOsselTreeForm::Compact);
  // Has to come before Parse. The other object keeps its default setting, so the comparison means
  // something only while the table is on by default.
  runtime.UsePredictionTable(false);
  TOsselParse table(EOsselTreeForm::Compact);
  const bool runtimeOk = runtime.Parse(source, rule, prediction);
  EXPECT_EQ(table.Parse(source, rule, prediction), runtimeOk) << where;
  EXPECT_EQ(table.UsedFullContext(), runtime.UsedFullContext()) << where;
  ExpectSameErrors(table, runtime, where);
  // Fatal, so that a tree missing on one side only is reported here and its null never reaches
  // OsselTreeShape.
  ASSERT_EQ(table.CompactTree() != nullptr, runtime.CompactTree() != nullptr) << where;
  if (runtime.CompactTree()) {
    EXPECT_EQ(OsselTreeShape(table.CompactTree()), OsselTreeShape(runtime.CompactTree())) << where;
  }
}

// The scrambled sources below pick from this array with i % 4, so a change in its length needs a
// change there.
const EOsselStartRule kStartRules[] = {EOsselStartRule::CompileUnit, EOsselStartRule::Block, EOsselStartRule::TypeEof,
                                  EOsselStartRule::TypeList};

}  // namespace

TEST(OsselPredictionTable, IsMadeForThisParserAndWellFormed) {
  const TOsselPredictionTable& table = OsselPredictionTable();
  // With equal counts, a decision below decisionCount is also a valid index into decisionDfas(),
  // which the loop below relies on.
  ASSERT_EQ(table.decisionCount, OsselParser::decisionDfas().size());
  ASSERT_GT(table.startCount, 0u);
  ASSERT_GT(table.stateCount, table.startCount);
  for (size_t i = 0; i < table.startCount; ++i) {
    const TOsselPredictionTable::TStart& start = table.starts[i];
    EXPECT_LT(start.decision, table.decisionCount);
    EXPECT_LT(start.state, table.stateCount);
    // A precedence per start only in the DFAs of left-recursive rules.
    EXPECT_EQ(start.precedence >= 0, OsselParser::decisionDfas()[start.decision].isPrecedenceDfa()) << i;
    // Starts rise strictly by decision, then by precedence, so no pair occurs twice. For example
    // (5, 0), (5, 2), (6, -1) passes, while a second (5, 2) fails because neither half of the
    // condition holds.
    if (i > 0) {
      const TOsselPredictionTable::TStart& before = table.starts[i - 1];
      EXPECT_TRUE(before.decision < start.decision ||
                  (before.decision == start.decision && before.precedence < start.precedence))
          << i;
    }
  }
  // The source does not matter: the parse is run for the parser it leaves behind, and it must stay
  // alive while the ATN is read.
  TOsselParse parse;
  (void)parse.Parse("", EOsselStartRule::CompileUnit);
  // EOF is -1 in the runtime, so the shift makes it 0 and the largest token type maxTokenType + 1.
  const size_t maxSymbol = parse.Parser()->getATN().maxTokenType + 1;  // types move up by one
  for (size_t i = 0; i < table.stateCount; ++i) {
    const TOsselPredictionTable::TState& state = table.states[i];
    // Fatal, because the inner loop reads this range. The sum may equal edgeCount, when the
    // state's edges are the last ones of the table.
    ASSERT_LE(state.firstEdge + state.edgeCount, table.edgeCount) << i;
    for (size_t e = 0; e < state.edgeCount; ++e) {
      const TOsselPredictionTable::TEdge& edge = table.edges[state.firstEdge + e];
      EXPECT_LT(edge.target, table.stateCount) << i;
      EXPECT_LE(edge.symbol, maxSymbol) << i;
      if (e > 0) {
        // Strictly rising symbols mean at most one edge per symbol: 3, 7, 9 passes and 3, 7, 7
        // fails.
        EXPECT_LT(table.edges[state.firstEdge + e - 1].symbol, edge.symbol) << i;
      }
    }
    ASSERT_LE(state.firstPredicate + state.predicateCount, table.predicateCount) << i;
    // Accept states that carry predicates are not held to this, so their prediction field may be 0
    // here.
    if (state.kind == TOsselPredictionTable::kAccept && state.predicateCount == 0) {
      EXPECT_GE(state.prediction, 1u) << i;  // alternatives count from 1
    }
  }
}

// The follow set of every ATN state is the runtime's own.
TEST(OsselPredictionTable, FollowSetsAreTheRuntimesNextTokens) {
  const TOsselPredictionTable& table = OsselPredictionTable();
  TOsselParse parse;
  (void)parse.Parse("", EOsselStartRule::CompileUnit);
  const antlr4::atn::ATN& atn = parse.Parser()->getATN();
  // follows[i] is compared with atn.states[i], so the lengths must agree before the loop indexes
  // both.
  ASSERT_EQ(table.followCount, atn.states.size());
  // The types of a follow set are bits in 64-bit words, and the loop below reads two of them,
  // which hold types 0 to 127.
  ASSERT_LE(atn.maxTokenType, 127u);
  for (size_t i = 0; i < atn.states.size(); ++i) {
    const antlr4::misc::IntervalSet& next = atn.nextTokens(atn.states[i]);
    const TOsselPredictionTable::TFollow& follow = table.follows[i];
    // EPSILON and EOF are negative in the runtime and have no place among the bits, hence a flag
    // for each. EPSILON is in the set when the end of the rule can be reached from the state
    // without a token.
    EXPECT_EQ(follow.epsilon, next.contains(antlr4::Token::EPSILON)) << i;
    EXPECT_EQ(follow.eof, next.contains(antlr4::Token::EOF)) << i;
    for (size_t type = 0; type < 128; ++type) {
      // Type 70, for example, is bit 6 of word 1. The loop runs to 127 whatever maxTokenType is,
      // so a stray bit above the grammar's last type fails too.
      EXPECT_EQ(((follow.types[type / 64] >> (type % 64)) & 1) != 0, next.contains(type)) << i << " " << type;
    }
  }
}

TEST(OsselPredictionTable, FixturesParseAsWithTheRuntimeAlone) {
  const char* const paths[] = {"ossel/parser/prediction/Training.ossel",
                               "tests/ossel/parser/fixtures/declarations.ossel",
                               "tests/ossel/parser/fixtures/statements.ossel",
                               "tests/ossel/parser/fixtures/expressions.ossel",
                               "tests/ossel/parser/fixtures/strings.ossel",
                               "tests/ossel/parser/fixtures/error_bad_for.ossel",
                               "tests/ossel/parser/fixtures/error_yield.ossel"};
  for (const char* path : paths) {
    const std::string source = ReadSource(path);
    // Without this a missing fixture would pass, as two parses of an empty source agree.
    ASSERT_FALSE(source.empty()) << path;
    for (EOsselPrediction prediction : {EOsselPrediction::Sll, EOsselPrediction::SllOnly}) {
      ExpectSameWithoutTable(source, EOsselStartRule::CompileUnit, prediction);
    }
  }
  // The table's precedence predicates settle these operators as the
  // runtime does, in every order of precedence.
  for (const char* block : {"x = a + b * c - d / e % f;", "x = a * b + c << d < e == f & g ^ h | i && j || k ?? l;",
                            "x = a ? b : c ? d : e;", "x = -a.b(c)[d] as T is U;", "x = a ... b + c;",
                            "x = (a ?? b) + (c || d) * -e;"}) {
    ExpectSameWithoutTable(block, EOsselStartRule::Block, EOsselPrediction::SllOnly);
    ExpectSameWithoutTable(block, EOsselStartRule::Block, EOsselPrediction::Sll);
  }
}

// Broken and partial sources: where the table stops, the runtime goes on
// and reports the same errors.
TEST(OsselPredictionTable, ScrambledSourcesParseAsWithTheRuntimeAlone) {
  // Pieces are joined without separators, so neighbours can fuse into other tokens: "A" and "x"
  // become the name Ax, "1" and "1.5" the number 11.5.
  const char* const pieces[] = {"class ", "A", " { ", " } ", "(", ")", "[", "]", "[]", "{", "}", ";", ",", ".",
                                "<", ">", "=", "=>", "\"", "${", "$x", "|", "1", "1.5", "..", "...", "?", ":",
                                "?.", "-", "++", "+", "*", "&&", "??", "!", "ref ", "new ", "var ", "if ", "else ",
                                "for ", "in ", "switch ", "case ", "default", "return ", "static ", "get ", "set ",
                                "int ", "x", " is ", " as ", "while ", "List<int> "};
  // The standard fixes the output of mt19937 for a given seed, and plain % keeps it so, where the
  // results of a library distribution may differ. A failure therefore comes back on the next run.
  std::mt19937 random(4647);
  for (int i = 0; i < 300; ++i) {
    std::string source;
    // Between 0 and 29 pieces; 0 gives the empty source.
    const size_t length = random() % 30;
    for (size_t k = 0; k < length; ++k) source += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    // Both choices follow i: even i runs CompileUnit and TypeEof with SllOnly, odd i runs Block
    // and TypeList with Sll. The 300 sources give each start rule 75.
    ExpectSameWithoutTable(source, kStartRules[i % 4], i % 2 ? EOsselPrediction::Sll : EOsselPrediction::SllOnly);
  }
}
