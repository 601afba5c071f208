#include "ossel/sema/ScriptTraps.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "ossel/sema/CodeTable.h"

namespace {

// The protected calls open on one thread.
struct ProtectedCallStack {
  std::jmp_buf frames[kProtectedCallDepth];
  const void* outerAnchors[kProtectedCallDepth];  // the thread's anchor before frame i was opened
  int32_t top = -1;                               // the innermost open frame; -1: none
};

// Per thread: a trap can only resume a frame of its own thread.
constinit thread_local ProtectedCallStack tProtectedCalls{};
constinit thread_local const void* tStackTraceAnchor = nullptr;

__attribute__((noinline, cold)) void LogRefusedCall() {
  PEL_LOG_ERROR(
      u"Script call refused: %d protected calls are already open (scripts calling back into the engine "
      u"nest too deep); the call returns null",
      kProtectedCallDepth);
}

__attribute__((noinline, cold)) void LogNullEntry() {
  PEL_LOG_ERROR(u"Script call refused: the function has no compiled code; the call returns null");
}

// The two log lines of a trap. Every C++ object made here is gone when it
// returns, before the trap jumps.
__attribute__((noinline, cold)) void LogTrace() { LogMessage(0, u"%s", FromUtf8(FormatScriptStackTrace()).c_str()); }

__attribute__((noinline, cold)) void LogTrap(const char16_t* fixedText, const char* message) {
  if (gLogLevel.load(std::memory_order_relaxed) < 0) return;
  if (fixedText)
    LogMessage(0, fixedText);
  else
    LogMessage(0, u"fail: %s", FromUtf8(message ? message : "").c_str());
  LogTrace();
}

__attribute__((noinline, cold)) void LogFormattedFail(const char16_t* format, va_list args) {
  if (gLogLevel.load(std::memory_order_relaxed) < 0) return;
  LogMessage(0, u"fail: %s", FormatStringV(format ? format : u"", args).c_str());
  LogTrace();
}

[[noreturn]] __attribute__((noinline, cold)) void EndOutsideProtectedCall() {
  static const char kText[] = "script trap outside a protected call";
  PEL_LOG_ERROR(u"script trap outside a protected call");
  std::fputs(kText, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] void ResumeInnermostProtectedCall() {
  ProtectedCallStack& stack = tProtectedCalls;
  if (stack.top < 0 || stack.top >= kProtectedCallDepth) EndOutsideProtectedCall();
  std::longjmp(stack.frames[stack.top], 1);
}

// Reads the words from `anchor` down to just above `limit`. Not
// instrumented: the scan crosses the redzones the address sanitizer keeps
// between stack objects of other frames.
__attribute__((noinline, no_sanitize("address"))) void ScanStack(const uintptr_t* anchor, const uintptr_t* limit,
                                                                 const CodeTable& table, std::string& text) {
  for (const volatile uintptr_t* word = anchor; word > limit; --word) table.AppendTraceLine(text, *word);
}

}  // namespace

std::jmp_buf* EnterProtectedCall(const void* anchor) {
  ProtectedCallStack& stack = tProtectedCalls;
  if (stack.top >= kProtectedCallDepth - 1) {
    LogRefusedCall();
    return nullptr;
  }
  ++stack.top;
  stack.outerAnchors[stack.top] = tStackTraceAnchor;
  tStackTraceAnchor = anchor;
  return &stack.frames[stack.top];
}

void LeaveProtectedCall() {
  ProtectedCallStack& stack = tProtectedCalls;
  if (stack.top < 0) return;
  tStackTraceAnchor = stack.outerAnchors[stack.top];
  --stack.top;
}

int32_t ProtectedCallTop() { return tProtectedCalls.top; }
const void* GetStackTraceAnchor() { return tStackTraceAnchor; }
void SetStackTraceAnchor(const void* anchor) { tStackTraceAnchor = anchor; }

extern "C" {

void NullCheckFail() {
  LogTrap(u"nullcheck fail", nullptr);
  ResumeInnermostProtectedCall();
}

void RangeCheckFail() {
  LogTrap(u"rangecheck fail", nullptr);
  ResumeInnermostProtectedCall();
}

void ScriptFail(const char* message) {
  LogTrap(nullptr, message);
  ResumeInnermostProtectedCall();
}

uint64_t ProtectedCallNoArgs(TNoArgsEntry entry) {
  if (!entry) {
    LogNullEntry();
    return 0;
  }
  std::jmp_buf* frame = EnterProtectedCall(__builtin_frame_address(0));
  if (!frame) return 0;
  if (setjmp(*frame) != 0) {
    LeaveProtectedCall();
    return 0;
  }
  const uint64_t result = entry();
  LeaveProtectedCall();
  return result;
}

}  // extern "C"

void ScriptFailFormatted(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormattedFail(format, args);
  va_end(args);
  ResumeInnermostProtectedCall();
}

std::string FormatScriptStackTrace() {
  std::string text;
  // The lower end is this routine's own frame; the anchor is the frame of
  // the innermost protected call, above it on the same (downward) stack.
  const auto* limit = static_cast<const uintptr_t*>(__builtin_frame_address(0));
  const auto anchorAddress = reinterpret_cast<uintptr_t>(tStackTraceAnchor) & ~uintptr_t{7};
  const auto* anchor = reinterpret_cast<const uintptr_t*>(anchorAddress);
  const CodeTable* table = TProcessWide<CodeTable>::Get();
  if (!table || anchorAddress <= reinterpret_cast<uintptr_t>(limit)) return text;
  ScanStack(anchor, limit, *table, text);
  return text;
}
