// The engine's log: one function, LogMessage, that writes a time-stamped line
// ("9:05:07.042: text") to standard output, the error hook (levels 0 and 1),
// the developer link (as a "LOGM" frame) and the log file (flushed per line).
//
// Callers test the global threshold before they build any arguments; the
// PEL_LOG_* macros do that test:
//   PEL_LOG_ERROR(u"Failed to load ped file %s", path.c_str());
// Levels: 0 error, 1 warning, 2 info, 3 debug. %s takes a const char16_t*.
//
// Safe from any thread: LogMutex keeps lines whole in every destination, and
// NetworkFileMutex is taken inside it for the link and the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

// Messages of level L are meant to be written when gLogLevel >= L; a negative
// value silences every level. Atomic: any thread reads it without a lock
// while the main thread (or a test) changes it.
extern std::atomic<int32_t> gLogLevel;

void SetLogLevel(int32_t level);

// Formats (engine wide printf) and writes one line unconditionally. The line
// buffer holds kLogLineCapacity units, prefix and terminator included; a
// longer line is cut there and still goes to every destination.
void LogMessage(int level, const char16_t* format, ...);

inline constexpr int32_t kLogLineCapacity = 100024;
inline constexpr int32_t kDebugOutputLineCapacity = 10024;

// The log file: `cell` points to the caller's variable holding the open
// file; the logger writes to whatever it holds at each line. Null (or a null
// file in the cell) writes no file. The caller keeps the file open while it
// is installed and installs null before closing it.
void SetLogFile(std::FILE** cell);
// The cell installed now (null when none), so that a caller that writes a
// report of its own through the log can put the previous one back.
std::FILE** GetLogFile();

// Receives (level, UTF-8 line) for levels 0 and 1, under LogMutex. The
// player installs none.
using LogErrorHook = void (*)(int level, const char* line);
void SetLogErrorHook(LogErrorHook hook);

// The time source of the line prefix and the timing functions. Tests install
// their own (its Ticks give the prefix's milliseconds); null restores the
// system clock: the prefix from one wall-clock reading, timings from SDL ticks.
class TLogClock {
 public:
  virtual ~TLogClock() = default;
  virtual void TimeOfDay(int& hours, int& minutes, int& seconds) = 0;
  virtual uint32_t Ticks() = 0;
};
void SetLogClock(TLogClock* clock);

// One line to standard output and the log file only (not the hook or the
// link), in a buffer of kDebugOutputLineCapacity units. The level is unused.
void LogMessageDebugOutput(int level, const char16_t* format, ...);

// When `condition` is false and the threshold is 3 or more, logs
// "assert failed: <expression> in <file>:<line>" at level 3.
void AssertHandler(bool condition, const char* expression, const char* file, int line);
#define PEL_ASSERT(cond) AssertHandler(static_cast<bool>(cond), #cond, __FILE__, __LINE__)

// Stores the current tick count in `cell` and returns it.
uint32_t StartTiming(uint32_t& cell);
// Logs (level 3) `format` with the milliseconds since `cell` (one integer
// conversion, at most 55 bytes of text), restarts the cell and returns it.
uint32_t LogElapsed(uint32_t& cell, const char* format);
// Like LogElapsed with `format` taking (text, milliseconds), but logs only
// when some time has passed. Restarts the cell; returns the milliseconds.
uint32_t LogElapsedIfChanged(uint32_t& cell, const char* format, const char* text);

// printf to standard output.
void PrintConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define PEL_LOG_AT(level, ...)                           \
  do {                                                   \
    if (gLogLevel.load(std::memory_order_relaxed) >= (level)) LogMessage((level), __VA_ARGS__); \
  } while (0)
#define PEL_LOG_ERROR(...) PEL_LOG_AT(0, __VA_ARGS__)
#define PEL_LOG_WARNING(...) PEL_LOG_AT(1, __VA_ARGS__)
#define PEL_LOG_INFO(...) PEL_LOG_AT(2, __VA_ARGS__)
#define PEL_LOG_DEBUG(...) PEL_LOG_AT(3, __VA_ARGS__)
