/*
 * Checks the file system helpers against real files in temporary directories: patterns, creating
 * and listing directories, lookup without regard to case, path text, copying, file times and
 * folders taken from the environment. Paths go in with "\" or "/" as separator, and
 * std::filesystem often confirms what is really on disk. The current directory and the environment
 * belong to the whole process, so tests that depend on them change them through scope objects that
 * put the old state back. Several failures are checked by the captured log as well as by the
 * return value.
 */
#include "foundation/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/File.h"
#include "foundation/PathText.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Sets or clears an environment variable for one scope.
class TEnvScope {
 public:
  // A null value clears the variable. The name is kept as a pointer, so it must outlive the scope,
  // as the literals used here do.
  TEnvScope(const char* name, const char* value) : mName(name) {
    // The old value is copied, since the memory returned by getenv may change with the setenv
    // below.
    if (const char* old = std::getenv(name)) mOld = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~TEnvScope() {
    // An empty mOld means that the variable did not exist before, which differs from one set to an
    // empty text.
    if (mOld) ::setenv(mName, mOld->c_str(), 1);
    else ::unsetenv(mName);
  }

 private:
  const char* mName;
  std::optional<std::string> mOld;
};

TEST(FileSystem, MatchesPatternHasOnlyTheStar) {
  // The table fixes the limits of the star: "*.png" takes "a.png" but not "a.b.png", "*" also
  // takes an empty name, and letter case counts.
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool match;
  } cases[] = {
      {u"a.png", u"*.png", true},     {u"a.b.png", u"*.png", false}, {u"a.png", u"*", true},
      {u"", u"*", true},              {u"", u"", true},              {u"a", u"", false},
      {u"a.png", u"a.png", true},     {u"A.png", u"a.png", false},   {u"abc", u"a*", true},
      {u"a.png", u"*.jpg", false},    {u"a.png", u"a.png*", true},   {u"ab", u"a", false},
      {u"save12.sav", u"save*.sav", true},
  };
  for (const Case& c : cases) {
    // An ostream can't print char16_t text, so the names are narrowed character by character for
    // the message.
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match)
        << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) << " vs "
        << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
  }
}

TEST(FileSystem, MakeDirectoryTreeUnderAnAbsolutePath) {
  TTestTempDir dir;
  const std::u16string path = dir.Wide("one/two/three");
  EXPECT_TRUE(MakeDirectoryTree(path, 511));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "one/two/three"));
  // A tree that already exists counts as success.
  EXPECT_TRUE(MakeDirectoryTree(path, 511));
  // The engine's own form of the same path: leading "\" is the root.
  std::u16string engine = dir.Wide("uno\\dos\\tres");
  NormalizePath(engine);
  ASSERT_EQ(engine[0], u'\\');
  EXPECT_TRUE(MakeDirectoryTree(engine, 511));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "uno/dos/tres"));
}

TEST(FileSystem, MakeDirectoryTreeRelativeWithParentSteps) {
  TTestTempDir dir;
  // Declared after dir and so destroyed before it: the process leaves the temporary directory
  // first.
  TCurrentDirScope cwd(dir.Path());
  EXPECT_TRUE(MakeDirectoryTree(u"a\\b\\c", 511));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(MakeDirectoryTree(u"a\\b\\c", 511));
  // The ".." cancels "x" in the text before anything is created, and the doubled separator counts
  // as one. The result is a/y/z, with no a/x left behind.
  EXPECT_TRUE(MakeDirectoryTree(u"a\\x\\..\\y\\\\z", 511));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/y/z"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a/x"));
}

TEST(FileSystem, MakeDirectoryTreeReportsAFailure) {
  TTestTempDir dir;
  // A regular file stands where a directory is needed, so creating "file/sub" must fail.
  WriteBytes(dir / "file", "x");
  TErrorLogCapture log;
  EXPECT_FALSE(MakeDirectoryTree(dir.Wide("file/sub"), 511));
  EXPECT_TRUE(log.Contains("Error creating directory")) << log.All();
}

TEST(FileSystem, DirectoryEnumerationSkipsDotEntriesAndFilters) {
  TTestTempDir dir;
  WriteBytes(dir / "b.png", "");
  WriteBytes(dir / "a.png", "");
  WriteBytes(dir / "c.b.png", "");
  WriteBytes(dir / "notes.txt", "");
  // A directory whose name fits "*.png", to show that the kind filter works apart from the
  // pattern.
  std::filesystem::create_directory(dir / "sub.png");
  std::filesystem::create_symlink(dir / "a.png", dir / "link.png");

  auto list = [&](const std::u16string& pattern, int kind) {
    std::vector<std::u16string> names;
    wxDir d(dir.Wide());
    std::u16string name;
    // GetFirst sets pattern and kind for the whole walk, and GetNext goes on with them.
    for (bool more = d.GetFirst(name, pattern, kind); more; more = d.GetNext(name)) names.push_back(name);
    return names;
  };
  using V = std::vector<std::u16string>;
  // Sorted by name, although b.png was created before a.png. The link counts as a file because its
  // target is one, and c.b.png is absent because the star does not take the extra dot.
  EXPECT_EQ(list(u"*.png", kDirFilesOnly), (V{u"a.png", u"b.png", u"link.png"}));
  EXPECT_EQ(list(u"*", kDirDirectoriesOnly), (V{u"sub.png"}));
  // An empty pattern with kind 0 filters nothing, so files and directories come mixed in name
  // order.
  EXPECT_EQ(list(u"", 0), (V{u"a.png", u"b.png", u"c.b.png", u"link.png", u"notes.txt", u"sub.png"}));

  wxDir missing(dir.Wide("nothing"));
  std::u16string name;
  EXPECT_FALSE(missing.IsOpened());
  EXPECT_FALSE(missing.GetFirst(name, u"*", 0));
}

TEST(FileSystem, ListFilesRecursiveGivesRelativeNamesSubdirectoriesFirst) {
  TTestTempDir dir;
  WriteBytes(dir / "top/b.txt", "");
  WriteBytes(dir / "top/a.txt", "");
  WriteBytes(dir / "top/sub/x.txt", "");
  WriteBytes(dir / "top/sub/deep/y.txt", "");
  WriteBytes(dir / "top/asub/z.txt", "");
  std::filesystem::create_directory(dir / "top/empty");

  using V = std::vector<std::u16string>;
  // Each level lists its subdirectories before its own files, both in name order, so "sub\deep"
  // comes before "sub\x.txt". The directory "empty" holds no files and adds nothing.
  const V expected{u"asub\\z.txt", u"sub\\deep\\y.txt", u"sub\\x.txt", u"a.txt", u"b.txt"};
  V absolute;
  ListFilesRecursive(dir.Wide("top"), absolute);
  EXPECT_EQ(absolute, expected);

  TCurrentDirScope cwd(dir.Path());
  V relative;
  // Names are relative to the listed directory, not to the current one, so the result equals that
  // of the absolute call.
  ListFilesRecursive(u"top", relative);
  EXPECT_EQ(relative, expected);

  V subdirectories;
  ListSubdirectories(u"top", subdirectories);
  EXPECT_EQ(subdirectories, (V{u"asub", u"empty", u"sub"}));
}

TEST(FileSystem, RelativePathsAreFoundWithoutRegardToCase) {
  TTestTempDir dir;
  WriteBytes(dir / "data/pic.png", "PNG");
  TCurrentDirScope cwd(dir.Path());

  wxFile file;
  ASSERT_TRUE(file.OpenForRead(u"Data\\Pic.PNG"));
  char buffer[4] = {};
  // Four bytes are asked for and the file has three, so the count is that of the bytes really
  // read.
  EXPECT_EQ(file.Read(buffer, 4), 3u);
  EXPECT_TRUE(FileExists(u"DATA\\PIC.png"));
  EXPECT_TRUE(DirExists(u"dAtA"));
  EXPECT_FALSE(FileExists(u"Data\\Other.png"));

  // A file that appears later is found too: the cached listing is renewed.
  WriteBytes(dir / "data/later.txt", "L");
  EXPECT_TRUE(FileExists(u"DATA\\LATER.TXT"));
  // Also when files come and go faster than the file system's clock ticks.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "quick" + std::to_string(i) + ".txt";
    WriteBytes(dir / ("data/" + name), "q");
    // Each round creates, finds, removes and misses a name. A cached listing judged by the
    // directory's time stamp alone could still look current here.
    EXPECT_TRUE(FileExists(u"Data\\QUICK" + W(std::to_string(i)) + u".TXT")) << i;
    std::filesystem::remove(dir / ("data/" + name));
    EXPECT_FALSE(FileExists(u"Data\\QUICK" + W(std::to_string(i)) + u".TXT")) << i;
  }

  // A new file goes into the existing directory, not a new "Data".
  {
    wxFile out;
    ASSERT_TRUE(out.Open(u"Data\\New.txt", EFileOpenMode::Write));
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "data/New.txt"));
  // Meaningful on a file system that tells "data" from "Data", where a second directory could
  // otherwise have been created.
  EXPECT_FALSE(std::filesystem::exists(dir / "Data"));

  // An exact match wins over a case variant.
  WriteBytes(dir / "data/Pic.PNG", "EXACT");
  EXPECT_EQ(ReadFileToString("data/Pic.PNG"), "EXACT");
  // Both spellings now exist side by side, and each request must get its own file.
  EXPECT_EQ(ReadFileToString("data/pic.png"), "PNG");

  EXPECT_TRUE(RenameFile(u"DATA\\later.TXT", u"Data\\renamed.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "data/renamed.txt"));
  EXPECT_TRUE(RemoveFile(u"data\\RENAMED.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "data/renamed.txt"));
}

TEST(FileSystem, ExistenceTests) {
  TTestTempDir dir;
  WriteBytes(dir / "f.txt", "x");
  EXPECT_TRUE(FileExists(dir.Wide("f.txt")));
  // A directory is not a file, and below a file is not a directory.
  EXPECT_FALSE(FileExists(dir.Wide()));
  EXPECT_TRUE(DirExists(dir.Wide()));
  EXPECT_FALSE(DirExists(dir.Wide("f.txt")));
  EXPECT_FALSE(FileExists(u""));
  EXPECT_FALSE(DirExists(u""));
  std::u16string engine = dir.Wide("f.txt");
  NormalizePath(engine);
  // Tests the directory part of the path, not the file at its end.
  EXPECT_TRUE(PathDirExists(engine));
  EXPECT_FALSE(PathDirExists(dir.Wide("none/f.txt")));
  EXPECT_TRUE(CheckFileExists(dir.Wide("f.txt")));
}

TEST(FileSystem, PathDirectoryAndRelativePaths) {
  TTestTempDir dir;
  WriteBytes(dir / "game/data/x.png", "");
  // Only "\" separates the directory here, so a path with "/" alone gives an empty one.
  EXPECT_EQ(GetPathDirectory(u"only/slashes/file.txt"), u"");
  EXPECT_EQ(GetPathDirectory(u"dir\\file.txt"), u"dir\\");
  // This path names an existing directory, so it comes back whole and without an added separator.
  EXPECT_EQ(GetPathDirectory(dir.Wide("game")), dir.Wide("game"));

  std::u16string path = u"a\\b\\old.txt";
  SetFileNameInPath(path, u"new.txt");
  EXPECT_EQ(path, u"a\\b\\new.txt");
  // Keeps the file name and replaces the directory, turning "c/d" into the "\" form.
  MoveToDirectory(path, u"c/d");
  EXPECT_EQ(path, u"c\\d\\new.txt");

  std::u16string base = dir.Wide("game");
  NormalizePath(base);
  std::u16string full = dir.Wide("game/data/x.png");
  NormalizePath(full);
  MakeRelativePath(full, base);
  EXPECT_EQ(full, u"data\\x.png");

  TCurrentDirScope cwd(dir / "game");
  std::u16string inCwd = dir.Wide("game/data/x.png");
  NormalizePath(inCwd);
  // Does the same as above with the current directory as the base.
  MakeRelativeToCurrentDir(inCwd);
  EXPECT_EQ(inCwd, u"data\\x.png");
}

TEST(FileSystem, RootedPaths) {
  EXPECT_TRUE(IsRootedPath(u"C:\\game"));
  EXPECT_TRUE(IsRootedPath(u"\\\\server\\share"));
  EXPECT_TRUE(IsRootedPath(u"\\home\\user"));
  EXPECT_TRUE(IsRootedPath(u"/home/user"));
  EXPECT_FALSE(IsRootedPath(u"data\\pic.png"));
  EXPECT_FALSE(IsRootedPath(u""));
  EXPECT_EQ(ToSystemPathText(u"\\home\\a b\\c.txt"), "/home/a b/c.txt");
  EXPECT_EQ(ToSystemPathText(u"save\\..\\new.txt"), "new.txt");
  // "." steps vanish while the separator at the end is kept.
  EXPECT_EQ(ToSystemPathText(u".\\a\\.\\b\\"), "a/b/");
  // The leading ".." steps have nothing before them to cancel and stay, while "x" and the ".."
  // after it cancel each other.
  EXPECT_EQ(ToSystemPathText(u"..\\..\\x\\..\\y"), "../../y");
  // The root has no parent, so ".." directly below it is dropped.
  EXPECT_EQ(ToSystemPathText(u"\\..\\etc"), "/etc");
  // When all steps cancel, the result is "." and not an empty path.
  EXPECT_EQ(ToSystemPathText(u"a\\.."), ".");
  EXPECT_EQ(ToSystemPathText(u"name.with.dots"), "name.with.dots");
}

TEST(FileSystem, RemoveAndRenameReportFailures) {
  TTestTempDir dir;
  TErrorLogCapture log;
  // An engine path ("\\" inside) is shown with one kind of separator.
  EXPECT_FALSE(RemoveFile(dir.Wide("sub") + u"\\missing"));
  EXPECT_TRUE(log.Contains("couldn't unlink " + dir.Path() + "/sub/missing")) << log.All();
  EXPECT_FALSE(RenameFile(dir.Wide("missing"), dir.Wide() + u"\\other"));
  EXPECT_TRUE(log.Contains("couldn't rename " + dir.Path() + "/missing to " + dir.Path() + "/other")) << log.All();
  // No line of the log may show the "\" that the paths were given with.
  EXPECT_FALSE(log.Contains("\\")) << log.All();
}

TEST(FileSystem, CopyFileDataCopiesAndReportsWriteFailures) {
  TTestTempDir dir;
  std::string big(20000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteBytes(dir / "src.bin", big);
  EXPECT_TRUE(CopyFileData(dir.Wide("src.bin"), dir.Wide("dst.bin")));
  EXPECT_EQ(ReadBytes(dir / "dst.bin"), big);
  EXPECT_FALSE(CopyFileData(dir.Wide("missing"), dir.Wide("dst2.bin")));
  EXPECT_FALSE(CopyFileData(dir.Wide("src.bin"), dir.Wide("no/such/dir/dst.bin")));
  // On Linux this device can be opened, but writes to it fail as if the disk were full. That
  // reaches the write failure, which the two calls above do not.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(CopyFileData(dir.Wide("src.bin"), u"/dev/full"));
  }
}

TEST(FileSystem, FileStatAndTimes) {
  TTestTempDir dir;
  WriteBytes(dir / "f.txt", "12345");
  TFileStat st;
  ASSERT_TRUE(FileStat(dir.Wide("f.txt"), st));
  EXPECT_EQ(st.size, 5);
  EXPECT_TRUE(S_ISREG(st.mode));
  EXPECT_GT(st.modificationTime, 0);
  EXPECT_EQ(GetFileModTime(dir.Wide("f.txt")), st.modificationTime);

  const int64_t modified = st.modificationTime;
  TFileStat missing;
  // Filled beforehand to show that a failed call clears the structure instead of leaving old
  // values.
  missing.size = 99;
  EXPECT_FALSE(FileStat(dir.Wide("missing"), missing));
  EXPECT_EQ(missing.size, 0);
  EXPECT_EQ(missing.modificationTime, 0);
  int64_t access = -1, modification = -1, creation = -1;
  // A missing file still gives true here, with all three times set to 0, so the return value does
  // not tell whether the file exists.
  EXPECT_TRUE(GetFileTimes(dir.Wide("missing"), &access, &modification, &creation));
  EXPECT_EQ(access, 0);
  EXPECT_EQ(modification, 0);
  EXPECT_EQ(creation, 0);
  // Times that the caller does not want are passed as null and skipped.
  EXPECT_TRUE(GetFileTimes(dir.Wide("f.txt"), nullptr, &modification, nullptr));
  EXPECT_EQ(modification, modified);
}

TEST(FileSystem, TempDirFollowsTheEnvironment) {
  TTestTempDir dir;
  {
    TEnvScope tmpdir("TMPDIR", nullptr);
    // With TMPDIR unset TMP is used, and the result ends in "/" though the variable does not.
    TEnvScope tmp("TMP", dir.Path().c_str());
    EXPECT_EQ(GetTempDir(), dir.Wide() + u"/");
  }
  {
    // A variable that names a directory which does not exist is passed over, and "/tmp/" is the
    // last resort.
    TEnvScope tmpdir("TMPDIR", (dir / "missing").c_str());
    TEnvScope tmp("TMP", nullptr);
    TEnvScope temp("TEMP", nullptr);
    EXPECT_EQ(GetTempDir(), u"/tmp/");
  }
  {
    TEnvScope tmpdir("TMPDIR", dir.Path().c_str());
    // Both variables name existing directories, so this shows that TMPDIR goes before TMP.
    TEnvScope tmp("TMP", "/");
    EXPECT_EQ(GetTempDir(), dir.Wide() + u"/");
  }
}

TEST(FileSystem, PerUserFoldersFollowXdg) {
  {
    TEnvScope home("HOME", "/home/tester");
    TEnvScope config("XDG_CONFIG_HOME", nullptr);
    TEnvScope data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetAppDataDir(), u"/home/tester/.config");
    EXPECT_EQ(GetLocalAppDataDir(), u"/home/tester/.local/share");
  }
  {
    TEnvScope home("HOME", "/home/tester");
    // The "/" at the end is removed from the result. The data variable below holds a relative
    // path, which is ignored in favour of the default under HOME.
    TEnvScope config("XDG_CONFIG_HOME", "/cfg/");
    TEnvScope data("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(GetShellFolder(kCsidlAppData), u"/cfg");
    EXPECT_EQ(GetShellFolder(kCsidlLocalAppData), u"/home/tester/.local/share");
    // Starts non-empty to show that a folder number that is not supported clears the output as
    // well as returning false.
    std::u16string out = u"x";
    EXPECT_FALSE(GetShellFolder(out, 5));
    EXPECT_EQ(out, u"");
  }
}

TEST(FileSystem, CurrentDirectory) {
  TTestTempDir dir;
  WriteBytes(dir / "game/start.pel", "");
  // Kept by hand, because the function under test itself changes the directory of the process.
  const std::filesystem::path previous = std::filesystem::current_path();
  EXPECT_TRUE(SetCurrentDirToPathDir(dir.Wide("game\\start.pel")));
  // The system reports the current directory with symbolic links resolved, so the expected path
  // has to be resolved too.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir / "game"));
  EXPECT_EQ(GetCurrentDir(), W(std::filesystem::current_path().string()));
  std::filesystem::current_path(previous);
}

TEST(FileSystem, SystemQueries) {
  EXPECT_GE(GetProcessorCount(), 1);
  EXPECT_GT(GetTimeNow(), 1600000000);
  std::tm out{};
  ASSERT_NE(LocalTimeOf(0, out), nullptr);
  // tm_year counts from 1900. Time 0 is the start of 1970 in UTC, but still 1969 in zones west of
  // it.
  EXPECT_TRUE(out.tm_year == 70 || out.tm_year == 69);
  ASSERT_NE(GetLocalTimeNow(), nullptr);
  // The low 32 bits are all ones, which reads as -1 when signed and 0xFFFFFFFF when unsigned. The
  // bit above them is dropped.
  EXPECT_EQ(LowInt32(int64_t{0x1FFFFFFFF}), -1);
  EXPECT_EQ(LowUInt32(int64_t{0x1FFFFFFFF}), 0xFFFFFFFFu);
  EXPECT_FALSE(GetExecutableDir().empty());
}

}  // namespace
