// The player started on a copy of the demo beside a "controller.lua" that
// does not compile (the player works in its game's folder): the error is
// logged with the chunk's name and line, and the game plays on, its own Lua
// included.
#include <filesystem>
#include <fstream>

#include "tests/e2e/DemoScreenTest.h"

namespace {

class DemoBrokenController : public TDemoScreenTest {};

TEST_F(DemoBrokenController, LogsTheErrorAndPlaysOn) {
  const std::string folder = home / "work";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/controller.lua") << "x = = 1\n";
  // The demo's folder as it is built (the package and what lies beside it).
  std::filesystem::copy(std::filesystem::path(DemoPackage()).parent_path(), folder,
                        std::filesystem::copy_options::recursive);
  const std::string package = folder + "/demo.pel";
  StartOptions options;
  options.err = Errors();
  options.cwd = folder;
  player = Start({"-w", "-r", "1280x720", package}, options);
  ASSERT_GT(player, 0);

  EXPECT_TRUE(WaitForLog("Failed to run string in Lua: [string \"controller\"]:1: unexpected symbol near '='"))
      << AllLogs();
  EXPECT_TRUE(WaitForLog("String content: x = = 1"));
  ASSERT_TRUE(See("start_bar", {0, 0, 1280, 96}, ERecord::AsLeft));
  LookAtTheBoatTwice();

  QuitPlayer();
  EXPECT_EQ(SanitizerReports(), "");
}

}  // namespace
