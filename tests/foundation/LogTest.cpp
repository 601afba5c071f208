/*
 * Drives the text log through its real entry points and compares what arrives at standard output,
 * the log file, the error hook and the debugger link. A fixed clock turns the time prefix into a
 * constant, so whole lines can be compared as strings. Level, clock, hook, file and link are
 * process-wide, so the fixture or the test puts them back before the next test runs. Tests with
 * the link connect, accept, log, read the frame and only then disconnect. The last tests log from
 * several threads and change the level while others read it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DebuggerLink.h"
#include "foundation/Log.h"
#include "tests/foundation/LinkTestServer.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Its readings change only when a test assigns the fields. Time of day and ticks are set
// separately: the expected lines take hours, minutes and seconds from the first and the
// milliseconds from the second.
class FixedClock : public TLogClock {
 public:
  int hours = 9, minutes = 5, seconds = 7;
  // The prefix shows the remainder by 1000, so 1042 prints as .042.
  uint32_t ticks = 1042;
  void TimeOfDay(int& h, int& m, int& s) override {
    h = hours;
    m = minutes;
    s = seconds;
  }
  uint32_t Ticks() override { return ticks; }
};

// Installs the fixed clock and restores level and clock afterwards.
class LogTest : public ::testing::Test {
 protected:
  // The level is saved before the test body can change it. The log is given the address of a
  // fixture member, which is why TearDown has to take the clock out again.
  void SetUp() override {
    mSavedLevel = gLogLevel;
    SetLogClock(&clock);
  }
  // The clock goes first because the fixture owns it and is destroyed next; a pointer left behind
  // would dangle for whatever logs later, and LogSystemClock needs the system clock back.
  void TearDown() override {
    SetLogClock(nullptr);
    SetLogErrorHook(nullptr);
    SetLogLevel(mSavedLevel);
  }
  FixedClock clock;

 private:
  int32_t mSavedLevel = 3;
};

// Global because the hook is a plain function with no argument for test state. Its entries outlive
// a test, so each user clears it first. An entry looks like "0|9:05:07.042: bad 1".
std::vector<std::string> gHook;
void RecordLogHook(int level, const char* line) { gHook.push_back(std::to_string(level) + "|" + line); }

// Splits at line feeds and drops them. A final line feed adds no empty entry, so "a\nb\n" gives
// two lines; a last line without one is still returned, and empty lines in between are kept.
std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Reads the 8 header bytes, four of type and four of length, then as many payload bytes as the
// length says, and returns them joined. A failed read returns a marker text, which makes the
// caller's comparison fail with a readable cause.
std::string ReadLinkFrame(TLinkTestServer& server) {
  std::string header, payload;
  if (!server.Read(8, header)) return "<no header>";
  uint32_t length = 0;
  // The cast through unsigned char stops sign extension: 0xB7 as a signed char would be negative
  // and set all higher bits. Bytes B7 86 01 00 give 0xB7 + 0x8600 + 0x10000 = 100023.
  for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<unsigned char>(header[4 + i])) << (8 * i);
  if (!server.Read(length, payload)) return "<short payload>";
  return header + payload;
}

TEST_F(LogTest, LineGoesToStandardOutputFileAndLink) {
  TLinkTestServer server;
  // TCP completes a loopback connection in the listener's backlog, so one thread can connect first
  // and accept afterwards.
  ASSERT_TRUE(gDebuggerLink.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  TLogCapture file;
  testing::internal::CaptureStdout();
  PEL_LOG_INFO(u"%s", u"Hello");
  std::string out = testing::internal::GetCapturedStdout();
  std::string frame = ReadLinkFrame(server);
  gDebuggerLink.Disconnect();

  EXPECT_EQ(out, "9:05:07.042: Hello\n");
  EXPECT_EQ(file.Text(), "9:05:07.042: Hello\n");
  // "LOGM", length 18 least significant byte first, the line without its end.
  EXPECT_EQ(frame, std::string("LOGM\x12\0\0\0", 8) + "9:05:07.042: Hello");
}

TEST_F(LogTest, PrefixFieldsArePaddedButHoursAreNot) {
  TLogCapture file;
  clock.hours = 23;
  clock.minutes = 0;
  clock.seconds = 59;
  clock.ticks = 7;
  testing::internal::CaptureStdout();
  LogMessage(3, u"v=%d %s", -4, u"\u00e9\u20ac");  // non-ASCII text becomes UTF-8
  // Hour 0 prints as a single digit, and of 999999 ticks only 999 shows. Minutes and seconds keep
  // the values set above.
  clock.hours = 0;
  clock.ticks = 999999;
  LogMessage(2, u"x");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(file.Text(), "23:00:59.007: v=-4 \xC3\xA9\xE2\x82\xAC\n0:00:59.999: x\n");
}

// Milliseconds into the day of the local wall clock.
int64_t WallMillisecondsOfDay() {
  // Seconds and nanoseconds come from one call, so they belong to the same instant even when a
  // second is just ending.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // 9:05:07.042 becomes (9 * 60 + 5) * 60 + 7 = 32707 seconds, then 32707042 milliseconds.
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + now.tv_nsec / 1000000;
}

// With the system clock the whole prefix is one wall-clock reading: each line's
// time lies between readings taken around it, so lines never go back in time.
TEST(LogSystemClock, PrefixIsTheWallClockToTheMillisecond) {
  // A plain TEST without the fixture, so no fixed clock is installed.
  TLogCapture file;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20; ++i) {
    const int64_t before = WallMillisecondsOfDay();
    LogMessage(2, u"x");
    const int64_t after = WallMillisecondsOfDay();
    // Exactly one line is demanded per round, so Take must hand over the new line and leave
    // nothing for the next round.
    const std::vector<std::string> lines = file.Take();
    ASSERT_EQ(lines.size(), 1u);
    int h = 0, m = 0, sec = 0, ms = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d:%d:%d.%d: ", &h, &m, &sec, &ms), 4) << lines[0];
    const int64_t stamped = ((h * 60 + m) * 60 + sec) * 1000LL + ms;
    // At midnight the count restarts at 0, so the two readings no longer enclose the stamp.
    if (after < before) continue;  // midnight passed
    EXPECT_GE(stamped, before) << lines[0];
    EXPECT_LE(stamped, after) << lines[0];
    // Moves the clock on, so the 20 rounds meet different millisecond values.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(LogTest, ErrorHookGetsErrorsAndWarningsOnly) {
  gHook.clear();
  // Levels 0 and 1 must reach the hook, 2 and 3 must not. TearDown removes the hook.
  SetLogErrorHook(&RecordLogHook);
  testing::internal::CaptureStdout();
  LogMessage(0, u"bad %d", 1);
  LogMessage(1, u"odd");
  LogMessage(2, u"fine");
  LogMessage(3, u"detail");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gHook, (std::vector<std::string>{"0|9:05:07.042: bad 1", "1|9:05:07.042: odd"}));
}

TEST_F(LogTest, WithoutAFileLinesStillReachStandardOutput) {
  // There are two ways to have no file: no holder at all, and further down a holder whose FILE
  // pointer is null. Both must leave standard output working.
  SetLogFile(nullptr);
  testing::internal::CaptureStdout();
  LogMessage(2, u"alone");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "9:05:07.042: alone\n");
  std::FILE* none = nullptr;  // a holder whose cell is empty
  SetLogFile(&none);
  testing::internal::CaptureStdout();
  LogMessage(2, u"still");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "9:05:07.042: still\n");
  // The holder is a local variable, so it is detached before the function returns.
  SetLogFile(nullptr);
}

TEST_F(LogTest, OverlongLineIsCutAtTheBufferAndReachesEveryDestination) {
  TLinkTestServer server;
  ASSERT_TRUE(gDebuggerLink.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  TLogCapture file;
  std::u16string huge(200000, u'x');
  std::string frame;
  // The frame is about 100 KB and may not fit the socket buffers. Were it read only after
  // LogMessage returned, the logging thread could block in its send with nobody reading.
  std::thread reader([&] { frame = ReadLinkFrame(server); });
  testing::internal::CaptureStdout();
  LogMessage(2, u"%s", huge.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  // After the join the reader's write to frame is visible here. It also comes before the
  // disconnect, so the frame is read completely first.
  reader.join();
  gDebuggerLink.Disconnect();

  // Prefix, message and terminator fill the 100,024 units.
  const std::string prefix = "9:05:07.042: ";
  // 100024 - 1 for the terminator - 13 for the prefix leaves 100010 letters, a line of 100023
  // characters.
  const std::string expected = prefix + std::string(kLogLineCapacity - 1 - prefix.size(), 'x');
  EXPECT_EQ(out, expected + "\n");
  EXPECT_EQ(file.Text(), expected + "\n");
  ASSERT_EQ(frame.size(), 8 + expected.size());
  EXPECT_EQ(frame.substr(0, 8), std::string("LOGM\xB7\x86\x01\0", 8));  // 100023 = 0x0186B7
  // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of 100 KB.
  EXPECT_TRUE(frame.compare(8, std::string::npos, expected) == 0);
}

TEST_F(LogTest, CutThroughASurrogatePairLeavesValidUtf8) {
  TLogCapture file;
  const size_t prefix = 13;  // "9:05:07.042: "
  // The pair's first unit is the last one that fits.
  std::u16string text(kLogLineCapacity - 2 - prefix, u'y');
  // 13 + 100009 units come before the pair, so its first half lands at index 100022 and the
  // terminator at 100023; the second half and "tail" fall outside.
  text += u"\U0001F600tail";
  testing::internal::CaptureStdout();
  LogMessage(2, u"%s", text.c_str());
  testing::internal::GetCapturedStdout();
  std::string line = file.Text();
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  // Surrogates encoded as UTF-8 would begin with byte 0xED, and the rest of the line is ASCII, so
  // one such byte betrays a half pair.
  EXPECT_EQ(line.find('\xED'), std::string::npos);  // no encoded lone surrogate
  // The 6 units of pair and "tail" are gone without a replacement character: 13 + 100015 - 6, plus
  // 1 for the line feed, is 100023 bytes.
  EXPECT_EQ(line.size(), prefix + text.size() - 6 + 1);
}

TEST_F(LogTest, LevelMacrosSkipTheCallAndItsArguments) {
  int evaluated = 0;
  auto count = [&] { return ++evaluated; };
  TLogCapture file;
  testing::internal::CaptureStdout();
  // Threshold 1 lets levels 0 and 1 through. The numbers in the output, w1 and e2, show that the
  // two skipped macros did not call count.
  SetLogLevel(1);
  PEL_LOG_INFO(u"%d", count());
  PEL_LOG_DEBUG(u"%d", count());
  PEL_LOG_WARNING(u"w%d", count());
  PEL_LOG_ERROR(u"e%d", count());
  // Below 0 even errors are silent, and their arguments stay unevaluated.
  SetLogLevel(-1);
  PEL_LOG_ERROR(u"silenced %d", count());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(evaluated, 2);
  EXPECT_EQ(file.Text(), "9:05:07.042: w1\n9:05:07.042: e2\n");
}

TEST_F(LogTest, AssertHandlerLogsOnlyFailuresAtDebugLevel) {
  struct Case {
    bool condition;
    int level;
    const char* expected;
  } cases[] = {
      {true, 3, ""},
      {false, 2, ""},
      {false, 3, "9:05:07.042: assert failed: x > 0 in actions:12\n"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the text of one case cannot satisfy the next.
    TLogCapture file;
    SetLogLevel(c.level);
    testing::internal::CaptureStdout();
    AssertHandler(c.condition, "x > 0", "actions", 12);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(file.Text(), c.expected) << c.condition << " " << c.level;
  }
}

TEST_F(LogTest, HookThatLogsKeepsBothLinesWhole) {
  // Static, so the lambda can use it without a capture; only a lambda without captures converts to
  // the plain function pointer the hook needs.
  static int depth = 0;
  auto hook = [](int, const char*) {
    if (depth++ == 0) LogMessage(2, u"from the hook");
  };
  // A static keeps its value between runs, so a repeated test would otherwise start with the hook
  // already spent.
  depth = 0;
  SetLogErrorHook(hook);
  TLogCapture file;
  testing::internal::CaptureStdout();
  LogMessage(0, u"outer %d", 5);
  std::string out = testing::internal::GetCapturedStdout();
  // The two orders show when the hook runs: after the outer line went to standard output and
  // before it went to the file.
  EXPECT_EQ(out, "9:05:07.042: outer 5\n9:05:07.042: from the hook\n");
  EXPECT_EQ(file.Text(), "9:05:07.042: from the hook\n9:05:07.042: outer 5\n");
}

TEST_F(LogTest, DebugOutputSkipsHookAndLinkAndUsesTheSmallBuffer) {
  TLinkTestServer server;
  ASSERT_TRUE(gDebuggerLink.Connect("127.0.0.1", server.Port()));
  ASSERT_TRUE(server.Accept());
  gHook.clear();
  SetLogErrorHook(&RecordLogHook);
  TLogCapture file;
  std::u16string huge(20000, u'd');
  testing::internal::CaptureStdout();
  // Level 0 would reach the hook through LogMessage, so an empty gHook below shows that this
  // function bypasses it. The text has to be longer than kDebugOutputLineCapacity for the cut to
  // happen.
  LogMessageDebugOutput(0, u"%s", huge.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  // Checked while the link is still open; after the disconnect silence would prove nothing.
  EXPECT_TRUE(server.Silent(100));
  gDebuggerLink.Disconnect();
  const std::string expected = "9:05:07.042: " + std::string(kDebugOutputLineCapacity - 1 - 13, 'd') + "\n";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(file.Text(), expected);
  EXPECT_TRUE(gHook.empty());
}

TEST_F(LogTest, TimingFunctionsUseTheClockAndLogAtDebugLevel) {
  TLogCapture file;
  testing::internal::CaptureStdout();
  uint32_t cell = 0;
  clock.ticks = 5000;
  EXPECT_EQ(StartTiming(cell), 5000u);
  EXPECT_EQ(cell, 5000u);
  clock.ticks = 5250;
  // Logs the difference, 5250 - 5000 = 250, stores the new tick in the cell and returns that tick,
  // ready for the next measurement.
  EXPECT_EQ(LogElapsed(cell, "load took %d ms"), 5250u);
  EXPECT_EQ(cell, 5250u);
  EXPECT_EQ(LogElapsedIfChanged(cell, "%s: %d ms", "scene"), 0u);  // no time passed: nothing logged
  clock.ticks = 5255;
  // Unlike LogElapsed this returns the difference, 5255 - 5250, not the tick.
  EXPECT_EQ(LogElapsedIfChanged(cell, "%s: %d ms", "scene"), 5u);
  // The formatted text is cut at 55 bytes and never used as a format.
  LogElapsed(cell, "%%s 0123456789012345678901234567890123456789012345678901234567890123456789 %d");
  testing::internal::GetCapturedStdout();
  const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123456789";
  // In the last line "%%s " became "%s ", 3 bytes, so 52 digits fill the 55 and the trailing
  // number is cut off. Used as a format again, that %s would have been replaced.
  EXPECT_EQ(file.Text(), "9:05:07.250: load took 250 ms\n"
                         "9:05:07.255: scene: 5 ms\n"
                         "9:05:07.255: %s " + digits.substr(0, 52) + "\n");
}

TEST_F(LogTest, FourThreadsWriteWholeLines) {
  constexpr int kThreads = 4, kLines = 10000;
  TLogCapture file;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LogMessage(2, u"thread %d line %d %s", t, i, u"-- payload --");
    });
  for (auto& th : threads) th.join();
  std::string out = testing::internal::GetCapturedStdout();

  for (const std::string& text : {file.Text(), out}) {
    std::vector<std::string> lines = LogLines(text);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // The line number expected next from each thread. Threads may interleave freely, but the lines
    // of one thread must keep their order.
    std::vector<int> next(kThreads, 0);
    int bad = 0;
    for (const std::string& line : lines) {
      int t = -1, i = -1;
      char tail[32] = {};
      // The scan stores at most 31 characters and a zero, which fits tail. A torn or mixed line
      // yields fewer fields or another tail.
      int fields = std::sscanf(line.c_str(), "9:05:07.042: thread %d line %d %31[^\n]", &t, &i, tail);
      // The range of t is tested before it indexes next. A bad line does not advance the count, so
      // after a lost line the rest of that thread's lines count as bad too.
      if (fields != 3 || t < 0 || t >= kThreads || i != next[t] || std::string(tail) != "-- payload --") {
        ++bad;
        continue;
      }
      ++next[t];
    }
    EXPECT_EQ(bad, 0);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
  }
}

// The threshold is changed on one thread while others test it; under
// ThreadSanitizer a plain integer here was a data race.
TEST_F(LogTest, LevelChangesWhileOtherThreadsTestIt) {
  SetLogLevel(-1);
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<int> seen{0};
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        PEL_LOG_DEBUG(u"never written: the level stays below 3");
        seen.fetch_add(gLogLevel >= 0 ? 1 : 0);
      }
    });
  // Alternates between -1 and 0, both below the 3 that a debug line needs, so the readers test the
  // level without writing.
  for (int i = 0; i < 2000; ++i) SetLogLevel(i % 2 ? 0 : -1);
  // The readers loop until they see this, so it must come before the joins.
  stop = true;
  for (auto& th : readers) th.join();
  EXPECT_GE(seen.load(), 0);
}

}  // namespace
