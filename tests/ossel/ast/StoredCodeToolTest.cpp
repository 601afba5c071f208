// ossel-stored on a blob the Python fixture writer made.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/foundation/CommandOutput.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Runs the command-line tool on files in a temporary directory, made by a Python script or written
// by the test, and checks the printed text or the exit status. StoredTool quotes the tool's path,
// and the tests quote their file paths, so blanks in a path do not split it in the shell.
std::string StoredTool(const std::string& arguments) { return std::string("\"") + PEL_OSSEL_STORED + "\" " + arguments; }

TEST(OsselStoredTool, RoundTripIsStable) {
  TTestTempDir dir;
  CommandOutput(PythonFixtureCommand("make_stored_code.py") + " fixtures \"" + dir.Path() + "\"");
  const std::string first = CommandOutput(StoredTool("roundtrip \"" + dir.Path() + "/door_v4.txt\""));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), '#');
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the tool reads it.
  std::ofstream(dir.Path() + "/first.txt") << first;
  EXPECT_EQ(CommandOutput(StoredTool("roundtrip \"" + dir.Path() + "/first.txt\"")), first);
  // A raw blob of version 1 reads too, and print shows each definition as source.
  EXPECT_EQ(CommandOutput(StoredTool("print \"" + dir.Path() + "/strings_v1.bin\"")),
            "class Old\n{\nstring text = \"w\";\n\n}\n");
}

TEST(OsselStoredTool, PrintShowsTopLevelStatementsAsSource) {
  TTestTempDir dir;
  CommandOutput(PythonFixtureCommand("make_stored_code.py") + " fixtures \"" + dir.Path() + "\"");
  EXPECT_EQ(CommandOutput(StoredTool("print \"" + dir.Path() + "/if_return.bin\"")), "if (true)\n{\n  return 7;\n}\n");
}

TEST(OsselStoredTool, BadInputExitsWithOne) {
  TTestTempDir dir;
  std::ofstream(dir.Path() + "/bad.txt") << "#AAAA$";
  const int status = std::system(StoredTool("print \"" + dir.Path() + "/bad.txt\" 2>/dev/null").c_str());
  // std::system returns a wait status, from which the exit code has to be extracted.
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
