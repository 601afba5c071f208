// Helpers of the Ossel parser tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "OsselParser.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/TreeShape.h"

// Filled by ParseText from a parse that ends with that call, so everything here is a copy and
// nothing points into the tree. shape and top stay empty when the parse leaves no tree, firstError
// when it reports nothing.
struct TParsed {
  bool ok = false;
  std::string shape;   // of the whole tree
  std::string top;     // class name of the start rule's first child context
  std::string firstError;  // "L:C message"
  size_t errorCount = 0;
};

inline TParsed ParseText(std::string_view source, EOsselStartRule rule = EOsselStartRule::CompileUnit,
                         EOsselPrediction prediction = EOsselPrediction::Sll) {
  TOsselParse parse;
  TParsed result;
  result.ok = parse.Parse(source, rule, prediction);
  result.errorCount = parse.ErrorCount();
  if (!parse.Errors().empty()) {
    const TOsselDiagnostic& error = parse.Errors()[0];
    result.firstError = std::to_string(error.line) + ":" + std::to_string(error.column) + " " + error.message;
  }
  // The compact tree of the same parse prints the same.
  TOsselParse compact(EOsselTreeForm::Compact);
  // The checks are EXPECT, not ASSERT: a fatal assertion returns without a value and does not
  // compile in a function that returns TParsed.
  EXPECT_EQ(compact.Parse(source, rule, prediction), result.ok) << source;
  EXPECT_EQ(compact.ErrorCount(), result.errorCount) << source;
  if (parse.Tree() || compact.CompactTree()) {
    EXPECT_EQ(OsselTreeShape(compact.CompactTree()), OsselTreeShape(parse.Tree())) << source;
  }
  if (antlr4::ParserRuleContext* tree = parse.Tree()) {
    result.shape = OsselTreeShape(tree);
    for (antlr4::tree::ParseTree* child : tree->children) {
      // Tokens are terminal nodes, not rule contexts, so the cast passes over those that come
      // first.
      if (dynamic_cast<antlr4::ParserRuleContext*>(child)) {
        result.top = OsselContextName(child);
        break;
      }
    }
  }
  return result;
}

// Two parses of one source report the same errors, in the same order.
inline void ExpectSameErrors(const TOsselParse& actual, const TOsselParse& expected, const std::string& where) {
  // Fatal, so the loop below cannot index past the end of the shorter list. It leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(actual.ErrorCount(), expected.ErrorCount()) << where;
  for (size_t i = 0; i < expected.ErrorCount(); ++i) {
    EXPECT_EQ(actual.Errors()[i].line, expected.Errors()[i].line) << where;
    EXPECT_EQ(actual.Errors()[i].column, expected.Errors()[i].column) << where;
    EXPECT_EQ(actual.Errors()[i].message, expected.Errors()[i].message) << where;
  }
}

// Shape of the expression assigned in "x = <expression>;".
inline std::string ExpressionShape(std::string_view expression,
                                   EOsselPrediction prediction = EOsselPrediction::Sll) {
  TOsselParse parse;
  const std::string source = "x = " + std::string(expression) + ";";
  // Reading Errors()[0] relies on a failed parse having reported at least one error. The column
  // counts the four characters of "x = " as well.
  if (!parse.Parse(source, EOsselStartRule::Block, prediction)) {
    return "error " + std::to_string(parse.Errors()[0].line) + ":" + std::to_string(parse.Errors()[0].column) +
           " " + parse.Errors()[0].message;
  }
  auto* block = dynamic_cast<OsselParser::BlockContext*>(parse.Tree());
  // A cast of null is null, so an empty block also ends in "not an assignment".
  auto* statement = block ? dynamic_cast<OsselParser::OuterfunctioncallContext*>(block->stat(0)) : nullptr;
  if (!statement || !statement->value) return "not an assignment";
  return OsselTreeShape(statement->value);
}
