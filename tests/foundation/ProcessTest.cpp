/*
 * Exercises starting programs, opening addresses and files with the desktop's opener, and loading
 * shared libraries, using real child processes. Programs that run on their own report through
 * files, which the tests poll for a limited time. FakeOpener puts a recording script in front of
 * the real xdg-open by changing PATH, so no browser is started. The environment is shared by the
 * whole process, so the tests that change it put it back before they end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/Process.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

const std::u16string kPython = FromUtf8(PEL_PYTHON);

// Waits (bounded) for a file that a started program writes.
// Generous: a child Python start can take many seconds on a loaded CI machine.
std::string WaitForFile(const std::string& path) {
  // 6000 rounds of 10 ms make about 60 seconds of sleeping; after that an empty text tells the
  // caller that nothing complete arrived.
  for (int i = 0; i < 6000; ++i) {
    std::string text = ReadBytes(path);
    // The closing newline marks a finished write, so a file that exists but is still empty or half
    // written is read again.
    if (!text.empty() && text.back() == '\n') return text;
    SleepMilliseconds(10);
  }
  return std::string();
}

// A private folder with a stand-in "xdg-open" that records its arguments,
// put first on PATH for the life of the object.
class FakeOpener {
 public:
  explicit FakeOpener(bool install = true) {
    mDir = mTemp.Path();
    mRecord = mDir + "/args.txt";
    if (install) {
      std::string script = mDir + "/xdg-open";
      // printf repeats its format for each argument, giving one line apiece. The script writes to
      // a .part file and renames it, so a reader polling for args.txt finds the complete record or
      // no file at all. The temporary stream closes at the end of this statement, before anything
      // can run the script.
      std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << mRecord << ".part && mv " << mRecord
                            << ".part " << mRecord << "\n";
      chmod(script.c_str(), 0700);
    }
    const char* path = std::getenv("PATH");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    mSavedPath = path ? path : "";
    // Without the opener, PATH holds only the empty folder.
    std::string newPath = install ? mDir + ":" + mSavedPath : mDir;
    setenv("PATH", newPath.c_str(), 1);
  }
  ~FakeOpener() {
    setenv("PATH", mSavedPath.c_str(), 1);
  }
  std::string Arguments() { return WaitForFile(mRecord); }
  // Looks once and does not wait, for the cases in which no record is expected.
  bool Called() { return access(mRecord.c_str(), F_OK) == 0; }
  const std::string& Dir() const { return mDir; }

 private:
  // Members are destroyed after the destructor body has run, so PATH no longer names the folder
  // when mTemp goes.
  TTestTempDir mTemp;
  std::string mDir, mRecord, mSavedPath;
};

TEST(Process, CapturesEveryByteInOrder) {
  std::string output = "kept:";
  int status = -1;
  ASSERT_EQ(RunProcessCaptured({kPython, u"-c",
                                u"import sys; sys.stdout.buffer.write(bytes(i % 251 for i in range(100000)))"},
                               output, &status),
            0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(output.size(), 5u + 100000u);  // appended to what the string held
  EXPECT_EQ(output.substr(0, 5), "kept:");
  bool same = true;
  // The pattern repeats every 251 bytes, which does not divide the usual buffer sizes: a lost
  // block of 4096 bytes would shift it by 80 and show up. The 100000 bytes also exceed the usual
  // 64 KiB of a Linux pipe, so the output has to be read while the program is still writing.
  for (size_t i = 0; i < 100000 && same; ++i) same = static_cast<unsigned char>(output[5 + i]) == i % 251;
  EXPECT_TRUE(same);
}

TEST(Process, CapturesStandardErrorAndExitStatus) {
  std::string output;
  int status = -1;
  // Python buffers standard output when it goes to a pipe; without the flush "out;" would be
  // written only at exit, after "err;".
  ASSERT_EQ(RunProcessCaptured({kPython, u"-c",
                                u"import sys; sys.stdout.write('out;'); sys.stdout.flush(); "
                                u"sys.stderr.write('err;'); sys.exit(7)"},
                               output, &status),
            0);
  EXPECT_EQ(output, "out;err;");
  EXPECT_EQ(status, 7);
}

TEST(Process, ArgumentsReachTheProgramVerbatim) {
  // No shell in between: blanks, quotes and shell syntax are plain text.
  std::string output;
  ASSERT_EQ(RunProcessCaptured({kPython, u"-c", u"import sys; print('|'.join(sys.argv[1:]))", u"a b",
                                u"; touch /tmp/pel-should-not-exist", u"$(id)", u"'\"", u"\u00e9"},
                               output),
            0);
  EXPECT_EQ(output, "a b|; touch /tmp/pel-should-not-exist|$(id)|'\"|\xC3\xA9\n");
  EXPECT_NE(access("/tmp/pel-should-not-exist", F_OK), 0);
}

TEST(Process, ProgramReadingStandardInputSeesItsEnd) {
  std::string output;
  int status = -1;
  ASSERT_EQ(RunProcessCaptured({u"cat"}, output, &status), 0);  // would wait for ever on an open pipe
  EXPECT_EQ(output, "");
  EXPECT_EQ(status, 0);
}

TEST(Process, MissingProgramLogsAndFails) {
  TLogCapture log;
  std::string output = "unchanged";
  EXPECT_EQ(RunProcessCaptured({u"pel-no-such-program-here"}, output), -1);
  EXPECT_EQ(output, "unchanged");
  std::string text = log.Text();
  EXPECT_NE(text.find(": CreateProcess\n"), std::string::npos) << text;
  // An empty command list has no program to start and fails in the same way.
  EXPECT_EQ(RunProcessCaptured({}, output), -1);
  EXPECT_NE(RunProgram({u"pel-no-such-program-here"}), 0);
}

TEST(Process, RunProgramStartsWithoutWaiting) {
  TTestTempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string mark = dir / "ran.txt";
  // The doubled backslash leaves \n for Python to interpret, and the newline it then writes is
  // what WaitForFile waits for.
  EXPECT_EQ(RunProgram({kPython, u"-c", FromUtf8("open('" + mark + "', 'w').write('yes\\n')")}), 0);
  EXPECT_EQ(WaitForFile(mark), "yes\n");
}

TEST(Process, ShellOpensOnlyWebAddresses) {
  struct Case {
    std::u16string address;
    bool accepted;
  } cases[] = {
      {u"file:///etc/passwd", false},
      {u"/usr/bin/xterm", false},
      {u"-e", false},
      {u"javascript:alert(1)", false},
      {u"ftp://example.org/", false},
      {u"http://", false},
      {u"https://example.org/a b", false},
      {u"https://example.org/\n--help", false},
      {u"", false},
  };
  // One capture spans all the cases, so the check after the loop needs the message from at least
  // one refusal, not from each.
  TLogCapture log;
  for (const Case& c : cases) {
    FakeOpener opener;
    EXPECT_EQ(OpenWithShell(c.address), c.accepted) << ToUtf8(c.address);
    SleepMilliseconds(5);
    EXPECT_FALSE(opener.Called()) << ToUtf8(c.address);
  }
  EXPECT_NE(log.Text().find("only http and https"), std::string::npos);
}

TEST(Process, ShellGetsTheWebAddressAsOneArgument) {
  // The first address shows that ; and $(id) arrive as plain text. The second shows that the
  // scheme is accepted in capitals and that the address is passed on with its case unchanged.
  for (std::u16string address : {u"https://example.org/?q=a;b&c=$(id)", u"HTTP://Example.org/"}) {
    FakeOpener opener;
    EXPECT_TRUE(OpenWithShell(address));
    EXPECT_EQ(opener.Arguments(), ToUtf8(address) + "\n");
  }
}

TEST(Process, ShellOpenWithoutOpenerFails) {
  FakeOpener none(false);
  TLogCapture log;
  EXPECT_FALSE(OpenWithShell(u"https://example.org/"));
  EXPECT_NE(log.Text().find("xdg-open"), std::string::npos);
}

TEST(Process, ShellOpensAnExistingEngineFile) {
  FakeOpener opener;
  std::string file = opener.Dir() + "/messages.log";
  std::ofstream(file) << "x\n";
  std::u16string enginePath = FromUtf8(file);
  // Turns the path into the backslash form; the opener must still receive it with forward slashes,
  // as the comparison with file shows.
  for (char16_t& c : enginePath)
    if (c == u'/') c = u'\\';
  EXPECT_TRUE(OpenFileWithShell(enginePath));
  EXPECT_EQ(opener.Arguments(), file + "\n");
  EXPECT_FALSE(OpenFileWithShell(u"\\no\\such\\file.log"));
}

TEST(Process, LoginNameComesFromTheEnvironment) {
  const char* user = std::getenv("USER");
  const char* logname = std::getenv("LOGNAME");
  // Copies are taken before the environment changes, since the pointers from getenv may not
  // survive setenv.
  std::string savedUser = user ? user : "", savedLogname = logname ? logname : "";
  setenv("USER", "tester", 1);
  EXPECT_EQ(GetLoginUserName(), u"tester");
  unsetenv("USER");
  unsetenv("LOGNAME");
  EXPECT_EQ(GetLoginUserName(), u"");
  // Only variables that existed are set again; one that was missing at the start stays unset.
  if (user) setenv("USER", savedUser.c_str(), 1);
  if (logname) setenv("LOGNAME", savedLogname.c_str(), 1);
}

TEST(Process, TicksAdvanceWhileSleeping) {
  uint32_t before = GetTicks();
  SleepMilliseconds(20);
  // The unsigned difference stays right when the 32-bit counter wraps: from 0xFFFFFFF6 to 10 is
  // 20.
  EXPECT_GE(GetTicks() - before, 20u);
}

TEST(DynamicLibrary, FindsAFunctionAndReportsAMissingOne) {
  void* z = LoadDynamicLibrary(u"libz", 0);  // ".so" is appended
  ASSERT_NE(z, nullptr);
  bool found = false;
  auto version = reinterpret_cast<const char* (*)()>(GetLibrarySymbol(z, u"zlibVersion", &found));
  ASSERT_NE(version, nullptr);
  EXPECT_TRUE(found);
  EXPECT_EQ(version()[0], '1');
  // Set to true first, so the check below proves that a failed lookup clears the flag.
  found = true;
  EXPECT_EQ(GetLibrarySymbol(z, u"noSuchFunctionInZlib", &found), nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(GetLibrarySymbol(nullptr, u"zlibVersion"), nullptr);
  EXPECT_TRUE(FreeDynamicLibrary(z));
  // A made-up non-null value, so the null check afterwards proves that a failed load overwrites
  // the handle.
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_FALSE(LoadLibraryHandle(handle, u"libpel-no-such-library", 0));
  EXPECT_EQ(handle, nullptr);
}

TEST(DynamicLibrary, AlreadyLoadedFlagNeverLoads) {
  // SDL is in use by this program; libbz2 is installed but not used by it.
  void* sdl = LoadDynamicLibrary(u"libSDL2-2.0.so.0", kLibraryAlreadyLoaded);
  EXPECT_NE(sdl, nullptr);
  if (sdl) FreeDynamicLibrary(sdl);
  // This path is the Debian-style layout for x86-64; where the file is absent the rest is skipped,
  // because a null result would then prove nothing about the flag.
  if (access("/usr/lib/x86_64-linux-gnu/libbz2.so.1.0", F_OK) != 0) GTEST_SKIP() << "libbz2 not installed";
  EXPECT_EQ(LoadDynamicLibrary(u"libbz2.so.1.0", kLibraryAlreadyLoaded), nullptr);
  EXPECT_EQ(LoadDynamicLibrary(u"libbz2.so.1.0", kLibraryAlreadyLoaded), nullptr);  // still not loaded
}

TEST(DynamicLibrary, LibraryFileNameAppendsTheSuffix) {
  EXPECT_EQ(LibraryFileName(u""), u".so");
  EXPECT_EQ(LibraryFileName(u"steam_api64"), u"steam_api64.so");
}

}  // namespace
