// getObject and getTime through `peltool lua`, as a game script calls them
// over the demo game.
#include <gtest/gtest.h>

#include <string>

#include "tests/storage/StorageTestSupport.h"

using storage_test::RunCommand;

namespace {

std::string Peltool(const std::string& args) { return "\"" + std::string(PEL_PELTOOL) + "\" lua " + args; }
std::string Demo() { return "--project \"" + std::string(PEL_TEST_SOURCE_DIR) + "/demo/demo.ped\" "; }

TEST(CommandPeltool, GetObjectAndGetTimeOverTheDemo) {
  std::string out, err;
  // The demo's Game object has no name of its own (its title is the field
  // GameName).
  ASSERT_EQ(RunCommand(Peltool(Demo() + "-e 'print(getTime(), getObject(\"Game\"):getName(), "
                                        "getObject(\"(-1,-1)\"):isEmpty(), "
                                        "rawequal(getObject(\"Game\"), game), getObject(\"Game\").GameName)'"),
                       out, err),
            0)
      << err << out;
  EXPECT_NE(out.find(": 0\t\ttrue\ttrue\tPellucine Demo\n"), std::string::npos) << out;

  const std::string timing =
      "getTime({flags=1, reset=true}) "
      "local t = os.clock() + 0.06 while os.clock() < t do end "
      "local first = getTime({flags=1, reset=true}) local second = getTime() "
      "print('timing', first >= 50, second < first)";
  ASSERT_EQ(RunCommand(Peltool("-e \"" + timing + "\""), out, err), 0) << err << out;
  EXPECT_NE(out.find(": timing\ttrue\ttrue\n"), std::string::npos) << out;
}

TEST(CommandPeltool, ARejectedCallEndsTheScriptWithItsPosition) {
  std::string out, err;
  EXPECT_EQ(RunCommand(Peltool("-e 'getObject()'"), out, err), 1);
  EXPECT_NE(out.find("Command has too few arguments."), std::string::npos) << out;
  EXPECT_EQ(err, "(command line):1: Invalid syntax for command getObject\n");

  // A call the script catches leaves it running: the message is the same.
  ASSERT_EQ(RunCommand(Peltool("-e 'print(pcall(getObject)) print(\"goes on\")'"), out, err), 0) << err;
  EXPECT_NE(out.find("Invalid syntax for command getObject"), std::string::npos) << out;
  EXPECT_NE(out.find(": goes on\n"), std::string::npos) << out;
}

}  // namespace
