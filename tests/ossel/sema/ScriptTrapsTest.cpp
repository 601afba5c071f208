// The traps, the protected calls they resume and the script stack trace
// taken over real machine stacks. The "compiled functions" here are plain C
// functions, each alone in a section of its own so that the linker's
// __start_/__stop_ symbols give its exact code range for the code table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "TrapsTestSupport.h"
#include "ossel/sema/ScriptTraps.h"
#include "tests/foundation/LogCapture.h"

extern "C" {
extern const char __start_pel_traced_f[];
extern const char __stop_pel_traced_f[];
extern const char __start_pel_trapping_g[];
extern const char __stop_pel_trapping_g[];
}

namespace {

const TFakeNode kClassK{8, "K"};
const TFakeNode kFunctionF{kFunctionDefNodeKind, "f"};
const TFakeNode kFunctionG{kFunctionDefNodeKind, "g"};
const TFakeNode kLambda{kFunctionNodeKind, ""};
const TFakeNode kInnerClass{8, "Inner"};
const LineTable kLinesF{{0, 10}, {16, 42}};

// Stand-ins for code ranges that are never run: a lambda's and a node that is
// not a function. A stack word pointing into them is enough for the scan.
alignas(16) const unsigned char kLambdaCode[64] = {};
alignas(16) const unsigned char kInnerClassCode[64] = {};

uint64_t Address(const void* p) { return reinterpret_cast<uint64_t>(p); }

// The traps are called through a pointer, as compiled code calls them
// through its import table: the call is then not the last instruction of the
// caller, so its return address lies inside the caller's code.
void (*volatile gTrap)() = RangeCheckFail;

// --- the function f whose frame the trace scans -----------------------------

std::string gTrace;
uint64_t gReturnIntoF = 0;

__attribute__((noinline)) void TakeTrace() {
  gReturnIntoF = Address(__builtin_return_address(0));
  gTrace = FormatScriptStackTrace();
}

// Its words stay on the machine stack (no sanitizer frames elsewhere): the
// first byte and the end of its own code, which give no line, and pointers
// into the lambda range (one line) and the range of a class node (none).
__attribute__((section("pel_traced_f"), noinline, no_sanitize("address"))) uint64_t TracedF() {
  volatile uint64_t words[4] = {Address(__start_pel_traced_f), Address(__stop_pel_traced_f), Address(kLambdaCode + 8),
                                Address(kInnerClassCode + 8)};
  TakeTrace();
  return words[0] != 0 ? 1 : 0;
}

// --- the function g that traps ----------------------------------------------

__attribute__((section("pel_trapping_g"), noinline)) uint64_t TrappingG() {
  gTrap();
  return 7;
}

uint64_t Return42() { return 42; }

uint64_t FailRegex() { ScriptFail("regex compile fail at 1"); }
uint64_t FailRegexFormatted() { ScriptFailFormatted(u"regex compile fail at %d: %s", 3, u"missing )"); }

class TTraceTable : public TFakeCodeTableScope {
 public:
  TTraceTable() {
    (*this)->Append(FakeEntry(Address(__start_pel_traced_f), __stop_pel_traced_f - __start_pel_traced_f, &kClassK,
                              &kFunctionF, &kLinesF));
    (*this)->Append(FakeEntry(Address(__start_pel_trapping_g), __stop_pel_trapping_g - __start_pel_trapping_g, &kClassK,
                              &kFunctionG, &kLinesF));
    (*this)->Append(FakeEntry(Address(kLambdaCode), sizeof kLambdaCode, &kClassK, &kLambda));
    (*this)->Append(FakeEntry(Address(kInnerClassCode), sizeof kInnerClassCode, &kClassK, &kInnerClass));
    (*this)->Sort();
  }
};

size_t IndexOf(const std::vector<std::string>& lines, const std::string& part) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(part) != std::string::npos) return i;
  return lines.size();
}

}  // namespace

TEST(OsselTraps, TrapLogsItsTextAndTheTraceThenTheProtectedCallReturnsNull) {
  TTraceTable table;
  struct TCase {
    void (*trap)();
    const char* text;
  };
  for (const TCase& c : {TCase{RangeCheckFail, "rangecheck fail"}, TCase{NullCheckFail, "nullcheck fail"}}) {
    TLogCapture log(0);
    gTrap = c.trap;
    EXPECT_EQ(ProtectedCallNoArgs(TrappingG), 0u) << c.text;
    const std::vector<std::string> lines = log.Take();
    const size_t at = IndexOf(lines, c.text);
    ASSERT_LT(at + 1, lines.size()) << log.Text();
    EXPECT_NE(lines[at + 1].find("K::g+0x"), std::string::npos) << log.Text();
    EXPECT_EQ(ProtectedCallTop(), -1);
    // The next call runs normally.
    EXPECT_EQ(ProtectedCallNoArgs(Return42), 42u);
    EXPECT_EQ(ProtectedCallTop(), -1);
    EXPECT_EQ(GetStackTraceAnchor(), nullptr);
  }
  gTrap = RangeCheckFail;
}

TEST(OsselTraps, ScriptFailLogsItsMessageAndNothingBelowLevelZero) {
  {
    TLogCapture log(0);
    EXPECT_EQ(ProtectedCallNoArgs(FailRegex), 0u);
    EXPECT_TRUE(log.Contains("fail: regex compile fail at 1")) << log.Text();
    EXPECT_EQ(ProtectedCallNoArgs(FailRegexFormatted), 0u);
    EXPECT_TRUE(log.Contains("fail: regex compile fail at 3: missing )")) << log.Text();
  }
  {
    TLogCapture log(-1);
    EXPECT_EQ(ProtectedCallNoArgs(FailRegex), 0u);
    EXPECT_EQ(ProtectedCallNoArgs(FailRegexFormatted), 0u);
    EXPECT_EQ(log.Text(), "");
  }
  EXPECT_EQ(ProtectedCallTop(), -1);
}

TEST(OsselTraps, TraceNamesEveryWordInsideCompiledCodeBetweenAnchorAndItself) {
  TTraceTable table;
  gTrace.clear();
  EXPECT_EQ(ProtectedCallNoArgs(TracedF), 1u);

  const uint64_t offset = gReturnIntoF - Address(__start_pel_traced_f);
  ASSERT_GT(offset, 0u);
  const std::string returnLine = "K::f" + CodeOffsetText(offset, &kLinesF) + "\n";
  ASSERT_NE(returnLine.find(" line 42+"), std::string::npos) << "the call lies past the mark at 16: " << returnLine;
  EXPECT_NE(gTrace.find(returnLine), std::string::npos) << gTrace;
  EXPECT_NE(gTrace.find("K::<anonymous>+0x8 line -1+0\n"), std::string::npos) << gTrace;
  EXPECT_EQ(gTrace.find("Inner"), std::string::npos) << gTrace;
  // One line per word inside f's code: its own start and end give none.
  size_t linesOfF = 0;
  for (size_t at = gTrace.find("K::f+"); at != std::string::npos; at = gTrace.find("K::f+", at + 1)) ++linesOfF;
  EXPECT_EQ(linesOfF, 1u) << gTrace;
  EXPECT_EQ(gTrace.find("K::f+0x0 "), std::string::npos) << gTrace;
  ASSERT_FALSE(gTrace.empty());
  EXPECT_EQ(gTrace.back(), '\n');
}

TEST(OsselTraps, TraceIsEmptyWithoutAnAnchorAboveItsFrame) {
  TTraceTable table;
  ASSERT_EQ(GetStackTraceAnchor(), nullptr);
  EXPECT_EQ(FormatScriptStackTrace(), "");
  SetStackTraceAnchor(static_cast<const char*>(__builtin_frame_address(0)) - 65536);
  EXPECT_EQ(FormatScriptStackTrace(), "");
  SetStackTraceAnchor(nullptr);
  // Called from TracedF outside any protected call.
  gTrace = "not taken";
  EXPECT_EQ(TracedF(), 1u);
  EXPECT_EQ(gTrace, "");
}

namespace {

thread_local int tEntered = 0;
thread_local int tDeepestTop = -1;
thread_local bool tTrapAtTen = false;

// Nests protected calls until one is refused; the innermost may trap. Each
// level answers one more than the level inside it.
uint64_t Nest() {
  const int depth = ++tEntered;
  tDeepestTop = std::max(tDeepestTop, ProtectedCallTop());
  if (tTrapAtTen && depth == kProtectedCallDepth) RangeCheckFail();
  return 1 + ProtectedCallNoArgs(Nest);
}

}  // namespace

TEST(OsselTraps, TenProtectedCallsNestAndAnEleventhIsRefused) {
  {
    TLogCapture log(0);
    tEntered = 0;
    tDeepestTop = -1;
    tTrapAtTen = false;
    EXPECT_EQ(ProtectedCallNoArgs(Nest), 10u);
    EXPECT_EQ(tEntered, 10) << "the eleventh entry is never called";
    EXPECT_EQ(tDeepestTop, kProtectedCallDepth - 1);
    EXPECT_EQ(log.Count("Script call refused: 10 protected calls are already open"), 1) << log.Text();
    EXPECT_EQ(ProtectedCallTop(), -1);
  }
  {
    // A trap at the tenth level resumes the tenth call; the nine around it
    // go on.
    TLogCapture log(0);
    tEntered = 0;
    tTrapAtTen = true;
    EXPECT_EQ(ProtectedCallNoArgs(Nest), 9u);
    EXPECT_EQ(tEntered, 10);
    EXPECT_TRUE(log.Contains("rangecheck fail"));
    EXPECT_FALSE(log.Contains("refused"));
    EXPECT_EQ(ProtectedCallTop(), -1);
    tTrapAtTen = false;
  }
}

namespace {

const void* gOuterAnchor = nullptr;
const void* gAnchorAfterInnerCalls = nullptr;

uint64_t TrapNow() { NullCheckFail(); }

uint64_t OuterOfTwo() {
  gOuterAnchor = GetStackTraceAnchor();
  const uint64_t trapped = ProtectedCallNoArgs(TrapNow);
  const uint64_t returned = ProtectedCallNoArgs(Return42);
  gAnchorAfterInnerCalls = GetStackTraceAnchor();
  return trapped + returned;
}

}  // namespace

TEST(OsselTraps, ProtectedCallPutsTheOuterAnchorBack) {
  TLogLevelScope quiet(-1);
  EXPECT_EQ(ProtectedCallNoArgs(OuterOfTwo), 42u);
  EXPECT_NE(gOuterAnchor, nullptr);
  EXPECT_EQ(gAnchorAfterInnerCalls, gOuterAnchor) << "a trace in the outer call still covers its whole stack";
  EXPECT_EQ(GetStackTraceAnchor(), nullptr);
}

TEST(OsselTraps, NullEntryIsRefused) {
  TLogCapture log(0);
  EXPECT_EQ(ProtectedCallNoArgs(nullptr), 0u);
  EXPECT_TRUE(log.Contains("Script call refused: the function has no compiled code"));
  EXPECT_EQ(ProtectedCallTop(), -1);
}

namespace {

// A script object's reference word, as compiled code counts it.
struct TCountedObject {
  int64_t references;
};
TCountedObject gHeld;

uint64_t HoldAndTrap() {
  ++gHeld.references;
  NullCheckFail();
}

uint64_t HoldAndCall() {
  ++gHeld.references;
  const uint64_t inner = HoldAndTrap();
  --gHeld.references;  // never reached
  return inner;
}

}  // namespace

// The abandoned script frames release nothing: each reference they held
// leaks. This is the count today; unwinding the script frames would make
// it 0.
TEST(OsselTraps, AbandonedFramesLeakTheirReferences) {
  TLogLevelScope quiet(-1);
  gHeld.references = 0;
  EXPECT_EQ(ProtectedCallNoArgs(HoldAndCall), 0u);
  EXPECT_EQ(gHeld.references, 2);
}

TEST(OsselTrapsDeathTest, TrapOutsideAProtectedCallEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(ProtectedCallTop(), -1);
  EXPECT_DEATH(RangeCheckFail(), "script trap outside a protected call");
  EXPECT_DEATH(ScriptFail("links is null"), "script trap outside a protected call");
}

namespace {

std::atomic<int> gThreadStage{0};
const void* gWaiterAnchorBefore = nullptr;
const void* gWaiterAnchorAfter = nullptr;

// Stays inside its protected call until the other thread has trapped many
// times, then returns normally.
uint64_t WaitForTheOtherThread() {
  gWaiterAnchorBefore = GetStackTraceAnchor();
  gThreadStage = 1;
  while (gThreadStage.load() != 2) std::this_thread::yield();
  gWaiterAnchorAfter = GetStackTraceAnchor();
  return 42;
}

}  // namespace

// Each thread has its own frames and anchor: a trap on one thread resumes
// its own protected call, never the one open on the other thread.
TEST(OsselTrapsThreads, TrapResumesAFrameOfItsOwnThread) {
  TTraceTable table;
  TLogCapture log(0);
  gTrap = RangeCheckFail;
  gThreadStage = 0;
  uint64_t waiterResult = 0;
  int waiterTopAfter = 0;
  std::thread waiter([&] {
    waiterResult = ProtectedCallNoArgs(WaitForTheOtherThread);
    waiterTopAfter = ProtectedCallTop();
  });
  while (gThreadStage.load() != 1) std::this_thread::yield();
  constexpr int kTraps = 50;
  int nulls = 0;
  std::thread trapper([&] {
    for (int i = 0; i < kTraps; ++i) {
      nulls += ProtectedCallNoArgs(TrappingG) == 0 && ProtectedCallTop() == -1;
      if (ProtectedCallNoArgs(Return42) != 42) --nulls;
    }
  });
  trapper.join();
  gThreadStage = 2;
  waiter.join();
  EXPECT_EQ(nulls, kTraps);
  EXPECT_EQ(waiterResult, 42u);
  EXPECT_EQ(waiterTopAfter, -1);
  EXPECT_NE(gWaiterAnchorBefore, nullptr);
  EXPECT_EQ(gWaiterAnchorAfter, gWaiterAnchorBefore);
  EXPECT_EQ(log.Count("rangecheck fail"), kTraps);
  EXPECT_EQ(ProtectedCallTop(), -1);
}
