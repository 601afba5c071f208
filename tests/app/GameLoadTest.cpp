/*
 * Loads a small fixture project into a game control, as plain project text and as a packed file,
 * and counts the objects of some tables to see what each stage brought in. Loading has two stages
 * that share a path and a password variable: PreloadGame reads the game with its loading screen
 * and may rewrite both variables, then LoadGameData takes them and loads the rest. ChangeGame
 * exchanges a loaded game for another file. The files are written into a temporary directory of
 * the test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/GameControl.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/FileSystem.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"

namespace {

const std::string kProject = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";

class GameLoadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The control goes first, so that no container is reset while it is still in use.
    control.reset();
    ResetAllContainers();
  }
  size_t Count(int32_t table) {
    TPellucineObjectList list;
    control->GetGame()->GetAllObjects(table, list, false);
    return list.Size();
  }
  // Packs the project with the fixture writer under `name`.
  std::string Pack(const std::string& name) {
    const std::string out = dir / name;
    // Each path is quoted, so that blanks in a directory name do not split the shell's arguments.
    const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                                "/tests/fixtures/make_pel3.py\" --pack \"" + out + "\" --password \"" +
                                ToUtf8(std::u16string(kDefaultPackagePassword)) + "\" \"" + kProject + "\"";
    // Not an ASSERT, since gtest's fatal assertions cannot be used in a function that returns a
    // value.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }

  TServicesScope services{[](TServices& s) {
    AddStorageServices(s);
    AddAppServices(s);
  }};
  TTestTempDir dir;
  // Preloading moves the process into the game's directory, and this scope leads it back. Declared
  // after dir, it is destroyed first, so the process has left the temporary directory before that
  // goes.
  TCurrentDirScope keepDirectory{std::filesystem::current_path().string()};
  std::unique_ptr<THGameControl> control = std::make_unique<THGameControl>();
};

TEST_F(GameLoadTest, UnpackedProjectPreloadsOnlyTheGameAndItsLoadingScreen) {
  WriteBytes(dir / "small.ped", ReadBytes(kProject));
  std::u16string path = dir.Wide("small.ped");
  // Any text would do: it shows that the password is overwritten with an empty one for an unpacked
  // game.
  std::u16string password = u"untouched";
  ASSERT_TRUE(control->PreloadGame(path, password, true));
  EXPECT_EQ(path, control->GetGamePath());
  EXPECT_EQ(password, u"");
  EXPECT_EQ(Count(eLoadings), 1u);
  EXPECT_EQ(Count(eCharacters), 0u);
  EXPECT_EQ(Count(eScenes), 0u);
  EXPECT_FALSE(control->GetLoadingSettings().background.IsEmpty());
  EXPECT_EQ(std::filesystem::current_path().string(), dir.Path());

  TLogCapture log;
  ASSERT_TRUE(control->LoadGameData(path, password, u"", true));
  EXPECT_EQ(Count(eCharacters), 1u);
  EXPECT_EQ(Count(eScenes), 2u);
  int32_t width = 0;
  int32_t height = 0;
  control->GetResolution(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  // The call answers true because the data is loaded; that the set-up was not possible is told by
  // the log alone.
  EXPECT_TRUE(log.Contains("The game cannot be set up yet"));
}

TEST_F(GameLoadTest, RelativePathBecomesAbsoluteWithALogLine) {
  WriteBytes(dir / "small.ped", ReadBytes(kProject));
  // A relative path is resolved against the current directory, so the test enters the one that
  // holds the file.
  TCurrentDirScope inside(dir.Path());
  TLogCapture log(2);
  std::u16string path = u"small.ped";
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  EXPECT_TRUE(IsAbsolutePath(control->GetGamePath()));
  EXPECT_TRUE(log.Contains("m_gamePath: "));
  EXPECT_TRUE(control->GetLoadingSettings().background.IsEmpty());  // not asked for
}

TEST_F(GameLoadTest, PackedGameInCapitalsGivesTheMainEntryKey) {
  Pack("GAME.PEL");
  std::u16string path = dir.Wide("GAME.PEL");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, true));
  EXPECT_EQ(password, kDefaultPackagePassword);
  // The path comes back with an entry key behind the file name, whose capitals are kept.
  // LoadGameData needs this longer path together with the password.
  EXPECT_TRUE(path.ends_with(u".PEL#p#-01#00000#")) << ToUtf8(path);
  EXPECT_EQ(Count(eLoadings), 1u);
  EXPECT_EQ(Count(eCharacters), 0u);
  ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
  EXPECT_EQ(Count(eCharacters), 1u);
}

TEST_F(GameLoadTest, PackedByContentWhateverTheExtension) {
  const std::string packed = Pack("game.pel");
  // Renamed after packing, so only the content can still tell that the file is packed; the key at
  // the end of the path shows that it was recognized.
  std::filesystem::rename(packed, dir / "game.bin");
  std::u16string path = dir.Wide("game.bin");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  EXPECT_TRUE(path.ends_with(u"#p#-01#00000#"));
}

TEST_F(GameLoadTest, XmlTextUnderAnotherExtensionIsReadAsProjectText) {
  WriteBytes(dir / "game.dat", ReadBytes(kProject));
  std::u16string path = dir.Wide("game.dat");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  // Plain project text gets no entry key, so the path stays the plain file path.
  EXPECT_EQ(path, control->GetGamePath());
  EXPECT_EQ(Count(eLoadings), 1u);
}

TEST_F(GameLoadTest, MissingOrEmptyGameFails) {
  std::u16string path = dir.Wide("absent.ped");
  std::u16string password;
  EXPECT_FALSE(control->PreloadGame(path, password, true));
  std::u16string empty;
  EXPECT_FALSE(control->PreloadGame(empty, password, true));
}

TEST_F(GameLoadTest, ChangeToAMissingGameChangesNothing) {
  WriteBytes(dir / "small.ped", ReadBytes(kProject));
  std::u16string path = dir.Wide("small.ped");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
  TLogCapture log;
  EXPECT_FALSE(control->ChangeGame(u"missing.pel", true));
  EXPECT_TRUE(log.Contains("game file does not exists "));
  EXPECT_TRUE(log.Contains("missing.pel"));
  // The missing file is noticed before the running game is given up, so its character and path are
  // still there.
  EXPECT_EQ(Count(eCharacters), 1u);
  EXPECT_EQ(control->GetGamePath(), path);
}

TEST_F(GameLoadTest, ChangeGameLoadsTheOtherFileOfTheDirectory) {
  WriteBytes(dir / "small.ped", ReadBytes(kProject));
  WriteBytes(dir / "other.ped", ReadBytes(kProject));
  std::u16string path = dir.Wide("small.ped");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
  ASSERT_TRUE(control->ChangeGame(u"other.ped", false));
  EXPECT_TRUE(control->GetGamePath().ends_with(u"other.ped"));
  // Both files are copies of one project: a count of 1 shows that the old objects were replaced,
  // as 2 would mean they were kept beside the new ones.
  EXPECT_EQ(Count(eCharacters), 1u);
}

}  // namespace
