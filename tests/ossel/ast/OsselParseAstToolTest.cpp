// ossel-parse --ast: the syntax tree of a statement list printed as source,
// and syntax errors as "L:C message" with exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/foundation/CommandOutput.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Runs the built ossel-parse program through the shell and compares what it prints. Tool puts the
// quoted program path before the arguments, so a test can pipe source into it or merge its error
// stream.
std::string Tool(const std::string& arguments) { return std::string("\"") + PEL_OSSEL_PARSE + "\" " + arguments; }

TEST(OsselParseAstTool, PrintsTheDesugaredStatements) {
  const std::string output = CommandOutput(
      "printf 'x = a + b * c; y = a - b - c; i++; x += 2; n = #s; r = /ab+c/i; q = a / b / c;' | " +
      Tool("--ast --rule block -"));
  EXPECT_EQ(output,
            "x = a.Add(b.Mul(c));\ny = a.Sub(b).Sub(c);\ni.Inc();\nx.AddAssign(2);\nn = s.Len;\n"
            "r = new Regex(\"ab+c\", \"i\");\nq = a.Div(b).Div(c);\n");
}

TEST(OsselParseAstTool, SyntaxErrorsArePrintedAsErrors) {
  TTestTempDir dir;
  std::ofstream(dir.Path() + "/bad.oss") << "class K {\n  int f( { }\n}\n";
  const std::string output = CommandOutput(Tool("--ast \"" + dir.Path() + "/bad.oss\" 2>&1"));
  EXPECT_EQ(output, "3:0 mismatched input '}' expecting ')'\n");
  // std::system returns a wait status, from which WEXITSTATUS takes the exit code.
  const int status = std::system(Tool("--ast \"" + dir.Path() + "/bad.oss\" >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
