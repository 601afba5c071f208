/*
 * Checks what a crashing process leaves behind: a report file, a line in the log and, if one is
 * set, a started updater that gets the report's path. The crash happens in a forked child that
 * installs the handler; the parent waits for it to end, then looks at its wait status and the
 * files in a temporary folder. Further tests cover the report path, the system name and message
 * boxes without a display.
 */
#include "app/CrashHandler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Runs `crash` in a child process that installed the handler; answers the
// child's wait status.
template <typename Crash>
int RunCrashingChild(const TTestTempDir& dir, bool withUpdater, Crash crash) {
  // The signal ends the process that receives it, so only the child crashes and the test process
  // lives on to read the files.
  const pid_t child = ::fork();
  if (child == 0) {
    InstallCrashHandler(u"pnplayer");
    SetCrashDumpDirectory(dir.Wide());
    SetCrashLogFile(dir.Wide("messages.log"));
    if (withUpdater) SetCrashUpdater(dir.Wide("updater"));
    // Should this return, the child leaves with code 0 and without running the test framework's
    // exit code a second time. The callers then fail at WIFSIGNALED.
    crash();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir / "messages.log", "0:00:00.000: earlier line\n");
    WriteBytes(dir / "updater", "#!/bin/sh\necho \"$1\" > \"" + (dir / "updater.out") + "\"\n");
    ::chmod((dir / "updater").c_str(), 0755);
  }
  // The updater may still be running after the child has ended. This waits up to 250 times 20 ms,
  // 5 seconds, for the file, then up to 1 second for its content, because the shell creates the
  // file before echo writes to it.
  bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 250 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int i = 0; i < 50 && ReadBytes(path).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(path);
  }
  TTestTempDir dir;
};

TEST_F(CrashHandlerTest, SignalWritesTheReportTheLogLineAndStartsTheUpdater) {
  // The handler must not swallow the signal: after the report is written the child still ends by
  // SIGSEGV, as its parent would see without a handler.
  const int status = RunCrashingChild(dir, true, [] { ::kill(::getpid(), SIGSEGV); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  const std::string reportPath = dir / "pnplayer.dmp";
  const std::string report = ReadBytes(reportPath);
  EXPECT_NE(report.find("Abnormal program termination: SIGSEGV (signal 11)"), std::string::npos) << report;
  EXPECT_NE(report.find("Backtrace:"), std::string::npos);
  EXPECT_NE(report.find("Loaded objects:"), std::string::npos);

  const std::string log = ReadBytes(dir / "messages.log");
  EXPECT_NE(log.find("earlier line"), std::string::npos);
  EXPECT_NE(log.find("Abnormal program termination. Saved dump file to '" + reportPath + "'"), std::string::npos)
      << log;

  ASSERT_TRUE(WaitForFile(dir / "updater.out"));
  EXPECT_EQ(ReadBytes(dir / "updater.out"), reportPath + "\n");
}

TEST_F(CrashHandlerTest, AbortIsCaughtAndNoUpdaterRunsWithoutOne) {
  const int status = RunCrashingChild(dir, false, [] { std::abort(); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(ReadBytes(dir / "pnplayer.dmp").find("SIGABRT"), std::string::npos);
  // Nothing signals that an updater did not start, so the test gives a wrongly started one 100 ms
  // to write its file.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(dir / "updater.out"));
}

TEST_F(CrashHandlerTest, UnwritableDirectoryIsReportedInTheLog) {
  const pid_t child = ::fork();
  if (child == 0) {
    InstallCrashHandler(u"pnplayer");
    SetCrashDumpDirectory(dir.Wide("missing/folder"));
    SetCrashLogFile(dir.Wide("messages.log"));
    ::kill(::getpid(), SIGBUS);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGBUS);
  EXPECT_NE(ReadBytes(dir / "messages.log").find("Failed to create dump file '"), std::string::npos);
}

// Installing the handler changes the whole process, so this runs in a child too. A failed EXPECT
// there would not reach the parent, hence the result travels as the exit code.
TEST(CrashReportPath, FollowsNameAndDirectory) {
  const pid_t child = ::fork();
  if (child == 0) {
    InstallCrashHandler(u"");
    const bool defaultName = GetCrashReportPath() == "Application.dmp";
    InstallCrashHandler(u"pnplayer");
    SetCrashDumpDirectory(u"\\home\\me\\logs\\");
    ::_exit(defaultName && GetCrashReportPath() == "/home/me/logs/pnplayer.dmp" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OSName, FromOsReleaseAndKernel) {
  struct Case {
    const char* osRelease;
    bool is64Bit;
    const char* expected;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n", true,
       "Debian GNU/Linux 12 (bookworm) 6.1.0 64bit"},
      {"NAME=Fedora\n", false, "Fedora 6.1.0 32bit"},
      {"", true, "Linux 6.1.0 64bit"},
      {"PRETTY_NAME='Quoted'\n", true, "Quoted 6.1.0 64bit"},
  };
  // PRETTY_NAME goes before NAME, and "Linux" stands in when neither is found. Single or double
  // quotes around the value are removed.
  for (const Case& c : cases) EXPECT_EQ(MakeOSName(c.osRelease, "6.1.0", c.is64Bit), c.expected);
  EXPECT_NE(GetOSName().find("bit"), std::string::npos);
}

TEST(MessageBox, WithoutADisplayItIsOnlyLogged) {
  ::setenv("PEL_NO_MESSAGE_BOXES", "1", 1);
  TLogCapture log(2);
  ShowMessageBox(u"Init failed", u"Init failed, could not load game.");
  EXPECT_TRUE(log.Contains("Init failed, could not load game."));
  ::unsetenv("PEL_NO_MESSAGE_BOXES");
}

}  // namespace
