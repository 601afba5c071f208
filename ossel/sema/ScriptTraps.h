// The traps of compiled Ossel code and the protected calls they resume.
//
// Compiled code has no exceptions. When a script cannot go on (a null object
// where one is required, an index outside an array, a native's failure with
// a message) it calls a trap: the trap logs one error line and the script
// stack trace, then jumps back to the innermost protected call of the
// calling thread, which returns 0 (null) to the engine code that started the
// script. Only that script call is lost; nothing it changed is rolled back.
//
// Protected calls: each one opens a frame on the calling thread's
// ProtectedCallStack (ten frames; the top is -1 while no script code runs on
// the thread), saves its resumption context there with setjmp and sets the
// thread's StackTraceAnchor to its own stack frame, the upper end of the
// trace scan. The frame, and the previous anchor, are given back when the
// call returns, normally or through a trap. An eleventh nested call is
// refused (logged, 0, the entry is not called); a trap on a thread without
// an open frame ends the process with "script trap outside a protected
// call" rather than jump through a stale context.
//
// THE RULE FOR EVERY CALLER OF A TRAP. The jump skips every frame between the
// trap and the protected call without running anything in them. No C++
// object with a non-trivial destructor may be alive in any of those frames:
// a native releases what it holds (strings, vectors, locks, handles) before
// it calls a trap, typically by checking first and calling the trap from
// the outermost scope of a plain function; a message built at run time goes
// through ScriptFailFormatted, which makes the text itself. The traps themselves are
// extern "C" functions whose own frames hold no such object, so compiled
// code and natives call them through a plain address. The references that
// compiled code held in the abandoned script frames are not dropped: they
// leak, by design (no script code runs between the trap and the resumed
// call).
//
// Threads: the stack and the anchor are per thread, so a trap can only
// resume a frame of its own thread. The rest of the script run time
// (reference counts, the import table, the code table) is process-wide and
// unlocked: the engine's protected calls (the bindings' ProtectedScriptCall,
// made from the main thread and from sound callbacks on the audio thread)
// must hold the one script lock for the whole call, so that script code
// never runs on two threads at once.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <string>

inline constexpr int32_t kProtectedCallDepth = 10;

// Compiled code that takes no arguments and returns one 64-bit value.
using TNoArgsEntry = uint64_t (*)();

extern "C" {
// Log "nullcheck fail" / "rangecheck fail" / "fail: <message>" and the
// trace at error level (nothing when the log level is below 0), then resume
// the innermost protected call of this thread, which returns 0. They never
// return. `message` is UTF-8; null reads as empty.
[[noreturn]] void NullCheckFail();
[[noreturn]] void RangeCheckFail();
[[noreturn]] void ScriptFail(const char* message);

// Runs `entry` under a protected frame: its result, or 0 when a trap ended
// it, when ten protected calls are already open on this thread (logged) or
// when `entry` is null (logged).
uint64_t ProtectedCallNoArgs(TNoArgsEntry entry);
}

// ScriptFail with a message built from the engine's wide printf ("regex
// compile fail at %d: %s"): the text is made and logged inside, so the
// native that fails keeps no string of its own alive across the jump.
[[noreturn]] void ScriptFailFormatted(const char16_t* format, ...);

// The script stack trace, UTF-8: one line per word of the machine stack,
// from this thread's StackTraceAnchor down to this routine's frame, that
// lies inside natively compiled script code ("K::f+0x1C line 42+4\n"),
// outermost function first. The scan is conservative: stale return
// addresses and saved code pointers give lines too. Empty when the anchor is
// not above this routine's frame (no protected call open).
std::string FormatScriptStackTrace();

// Opening and closing a frame, for the protected calls of the bindings; a
// protected call is written like ProtectedCallNoArgs:
//
//   std::jmp_buf* frame = EnterProtectedCall(__builtin_frame_address(0));
//   if (!frame) return 0;                       // ten open: refused, logged
//   if (setjmp(*frame) != 0) {                  // a trap came back here
//     LeaveProtectedCall();
//     return 0;
//   }
//   const uint64_t result = entry(arguments...);
//   LeaveProtectedCall();
//   return result;
//
// setjmp must run in the protected call's own frame, and that frame keeps no
// C++ object with a destructor alive across the call. Enter makes `anchor`
// (the protected call's own frame address: the upper end of the trace scan)
// the thread's anchor and answers the new frame's context, or null (logged)
// when ten frames are open. Leave closes the innermost frame and puts the
// previous anchor back.
[[nodiscard]] std::jmp_buf* EnterProtectedCall(const void* anchor);
void LeaveProtectedCall();

// The innermost open frame of this thread, -1 when none.
int32_t ProtectedCallTop();
// This thread's anchor: the frame of its innermost open protected call, or
// null. Setting it is for the protected calls (and tests).
const void* GetStackTraceAnchor();
void SetStackTraceAnchor(const void* anchor);
