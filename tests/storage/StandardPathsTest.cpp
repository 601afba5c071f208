/*
 * Checks the folders and temporary file names that TStandardPaths and its free functions produce,
 * and the elapsed times a TStopwatch reports. The path tests share a fixture that points HOME and
 * TMPDIR at a fresh folder, so expected results can be spelled out from that folder's path.
 * Settings go in through static setters and are read back through an instance's getters. Because
 * those settings outlive any one instance, the fixture puts them back after each test. The
 * stopwatch test needs no fixture and compares against a steady clock.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/FileSystem.h"
#include "storage/StandardPaths.h"
#include "storage/Stopwatch.h"

using namespace storage_test;

namespace {
// Sets or unsets an environment variable for one scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : mName(name) {
    // The old value is copied because the pointer from getenv may become invalid once setenv or
    // unsetenv runs.
    if (const char* old = std::getenv(name)) mOld = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~TScopedEnv() {
    if (mOld) {
      ::setenv(mName, mOld->c_str(), 1);
    } else {
      ::unsetenv(mName);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the fixture passes string
  // literals.
  const char* mName;
  std::optional<std::string> mOld;
};

// A home folder of its own, no XDG variables, and default settings again at
// the end.
class StandardPaths : public ::testing::Test {
 protected:
  StandardPaths()
      : mHome("HOME", mFolder.Path().c_str()),
        mConfig("XDG_CONFIG_HOME", nullptr),
        mData("XDG_DATA_HOME", nullptr),
        mTemp("TMPDIR", mFolder.Path().c_str()) {}
  ~StandardPaths() override {
    TStandardPaths::SetNames(u"", u"", u"");
    TStandardPaths::SetConfigDirOverride(u"");
    TStandardPaths::SetEditorMode(false);
    TStandardPaths::SetUseLocalAppData(false);
  }
  std::u16string Config() const { return FromUtf8(mFolder.Path() + "/.config"); }

  // Must stay declared before the TScopedEnv members: their initializers use its path, and reverse
  // destruction restores the environment before the folder is removed. It is also created before
  // TMPDIR changes, so it lands in the original temporary directory.
  TTempFolder mFolder;
  TScopedEnv mHome, mConfig, mData, mTemp;
};
}  // namespace

TEST_F(StandardPaths, ConfigDirectoryByNames) {
  struct Case {
    const char16_t* company;
    const char16_t* game;
    // Matters only when company and game are both empty: the last row then gives
    // /PellucineStudio/quest/, while a single empty name just drops its level.
    const char16_t* fallback;
    const char16_t* tail;
  };
  const Case cases[] = {
      {u"ACME", u"Quest", u"quest", u"/ACME/Quest/"},
      {u"", u"Quest", u"quest", u"/Quest/"},
      {u"ACME", u"", u"quest", u"/ACME/"},
      {u"", u"", u"quest", u"/PellucineStudio/quest/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.tail));
    TStandardPaths::SetNames(c.company, c.game, c.fallback);
    TStandardPaths paths;
    const std::u16string dir = paths.GetConfigDir();
    EXPECT_EQ(dir, Config() + c.tail);
    EXPECT_TRUE(DirExists(dir));
    EXPECT_EQ(paths.GetSavegameDir(), dir + u"Savegames");
    EXPECT_EQ(paths.GetLogDir(), dir);
  }
}

TEST_F(StandardPaths, LocalDataEditorModeAndOverride) {
  TStandardPaths::SetNames(u"ACME", u"Quest", u"");
  // Built once, before the settings below change, so the getters have to follow the current
  // settings at each call.
  TStandardPaths paths;
  TStandardPaths::SetUseLocalAppData(true);
  EXPECT_EQ(paths.GetConfigDir(), FromUtf8(mFolder.Path() + "/.local/share/ACME/Quest/"));
  TStandardPaths::SetUseLocalAppData(false);

  TStandardPaths::SetEditorMode(true);
  EXPECT_EQ(paths.GetConfigDir(), Config() + u"/Pellucine Editor/");
  EXPECT_EQ(paths.GetLogDir(), Config() + u"/Pellucine Editor/");
  TStandardPaths::SetEditorMode(false);

  // A trailing backslash already counts as a separator, so this override comes back unchanged,
  // while "/plain" gains a "/".
  const std::u16string withSlash = FromUtf8(mFolder.Path() + "/override\\");
  TStandardPaths::SetConfigDirOverride(withSlash);
  EXPECT_EQ(paths.GetConfigDir(), withSlash);
  const std::u16string plain = FromUtf8(mFolder.Path() + "/plain");
  TStandardPaths::SetConfigDirOverride(plain);
  EXPECT_EQ(paths.GetConfigDir(), plain + u"/");
  EXPECT_TRUE(DirExists(plain));
}

TEST_F(StandardPaths, UncreatableDirectoryIsLoggedAndReturned) {
  // A regular file in the parent's place makes creating "blocker/sub" fail whatever the user's
  // permissions.
  WriteWholeFile(mFolder / "blocker", "a file where a folder should be");
  const std::u16string dir = FromUtf8(mFolder.Path() + "/blocker/sub");
  TStandardPaths::SetConfigDirOverride(dir);
  TLogCapture log;
  TStandardPaths paths;
  EXPECT_EQ(paths.GetConfigDir(), dir + u"/");
  EXPECT_EQ(log.Count("for config"), 1);
  EXPECT_EQ(paths.GetLogDir(), dir + u"/");
  EXPECT_EQ(log.Count("for logfile"), 1);
}

TEST_F(StandardPaths, TemporaryFiles) {
  TStandardPaths paths;
  EXPECT_EQ(paths.GetTempDir(), FromUtf8(mFolder.Path() + "/"));
  std::u16string first, second;
  EXPECT_EQ(&MakeTempPath(first, u"snap", u"webp"), &first);
  MakeTempPath(second, u"data", u".xml");
  // No dot is inserted before the extension: "snap" and "webp" give "snapwebp". Separators come
  // back as backslashes, hence the ToSystemPath calls before touching the disk.
  std::u16string expected = FromUtf8(mFolder.Path() + "/snapwebp");
  for (char16_t& c : expected) c = c == u'/' ? u'\\' : c;
  EXPECT_EQ(first, expected);
  EXPECT_TRUE(second.ends_with(u"\\data.xml"));
  EXPECT_FALSE(std::filesystem::exists(ToSystemPath(first)));  // nothing created

  // MakeTempPath only hands out names, so the files are made here to give DeleteTempFiles
  // something to remove.
  WriteWholeFile(ToSystemPath(first), "picture");
  WriteWholeFile(ToSystemPath(second), "text");
  DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::exists(ToSystemPath(first)));
  EXPECT_FALSE(std::filesystem::exists(ToSystemPath(second)));
  DeleteTempFiles();  // the list is empty now: nothing to remove, nothing logged
}

// Milliseconds that really passed since `since`, rounded up, plus one for
// the stopwatch's own rounding to whole ms: the most that a stopwatch started
// at or after `since` and read before this call may show, however loaded the
// machine is.
static uint32_t PassedMsBound(std::chrono::steady_clock::time_point since) {
  const auto passed = std::chrono::steady_clock::now() - since;
  // For example, 3.2 ms passed rounds up to 4 and gives a bound of 5.
  return static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(passed).count()) + 1;
}

TEST(Stopwatch, CountsFromItsStart) {
  TStopwatch watch;
  auto before = std::chrono::steady_clock::now();
  watch.Restart();
  uint32_t elapsed = watch.ElapsedMs();
  EXPECT_LE(elapsed, PassedMsBound(before));
  // A negative amount moves the start back, so the watch at once shows at least 250 ms.
  EXPECT_EQ(watch.AddToStart(-250), -250);
  elapsed = watch.ElapsedMs();
  EXPECT_GE(elapsed, 250u);
  EXPECT_LE(elapsed, 250u + PassedMsBound(before));
  // Taken afresh because Restart must also drop the 250 ms shift; otherwise the bound below would
  // be exceeded.
  before = std::chrono::steady_clock::now();
  const int64_t start = watch.Restart();
  EXPECT_GT(start, 0);
  elapsed = watch.ElapsedMs();
  EXPECT_LE(elapsed, PassedMsBound(before));
  SleepMs(0);
}
