#include "foundation/Log.h"

#include <SDL.h>
#include <atomic>
#include <cstdarg>
#include <ctime>
#include <memory>
#include <string>

#include "foundation/DebuggerLink.h"
#include "foundation/Format.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"

std::atomic<int32_t> gLogLevel{3};

namespace {

// Everything below except the clock is used under LogMutex. The buffers are
// plain heap blocks kept for the life of the process, so that objects whose
// destructors log at exit still find them.
char16_t* gLineBuffer = nullptr;
// UTF-8 form of a full line: at most 3 bytes per unit, plus the line end.
char* gUtf8Buffer = nullptr;
constexpr int32_t kUtf8Capacity = kLogLineCapacity * 3 + 2;
int gDepth = 0;  // > 0 while a line is being written (a hook may log again)
std::FILE** gLogFileCell = nullptr;
LogErrorHook gErrorHook = nullptr;
std::atomic<TLogClock*> gClock{nullptr};

// The prefix's time of day: seconds and milliseconds from one reading of the
// wall clock, so consecutive lines never go back in time (a tick counter's
// milliseconds beside the wall clock's seconds would wrap at another moment).
void ReadClock(int& hours, int& minutes, int& seconds, int& milliseconds) {
  if (TLogClock* clock = gClock.load(std::memory_order_acquire)) {
    clock->TimeOfDay(hours, minutes, seconds);
    milliseconds = static_cast<int>(clock->Ticks() % 1000);
    return;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  hours = local.tm_hour;
  minutes = local.tm_min;
  seconds = local.tm_sec;
  milliseconds = static_cast<int>(now.tv_nsec / 1000000);
}

uint32_t CurrentTicks() {
  if (TLogClock* clock = gClock.load(std::memory_order_acquire)) return clock->Ticks();
  return SDL_GetTicks();
}

enum class Route { Everywhere, ConsoleAndFile };

// Formats "h:mm:ss.mmm: message" into `line` (capacity units, terminator
// included) and returns the units stored.
int32_t FormatLine(char16_t* line, int32_t capacity, const char16_t* format, va_list args) {
  int hours, minutes, seconds, milliseconds;
  ReadClock(hours, minutes, seconds, milliseconds);
  int32_t n = FormatToBuffer(line, capacity, u"%d:%02d:%02d.%03d: ", hours, minutes, seconds, milliseconds);
  if (n < capacity - 1) n += FormatToBufferV(line + n, capacity - n, format, args);
  return n;
}

void WriteLine(int level, const char16_t* format, va_list args, int32_t capacity, Route route) {
  TMutexLocker lock(LogMutex);
  if (!gLineBuffer) {
    gLineBuffer = new char16_t[kLogLineCapacity];
    gUtf8Buffer = new char[kUtf8Capacity];
  }
  // A hook that logs comes back here on the same thread (the mutex is
  // recursive); it gets buffers of its own so the outer line stays intact.
  std::unique_ptr<char16_t[]> ownLine;
  std::unique_ptr<char[]> ownUtf8;
  char16_t* line = gLineBuffer;
  char* utf8 = gUtf8Buffer;
  if (gDepth > 0) {
    ownLine.reset(new char16_t[kLogLineCapacity]);
    ownUtf8.reset(new char[kUtf8Capacity]);
    line = ownLine.get();
    utf8 = ownUtf8.get();
  }
  ++gDepth;

  int32_t units = FormatLine(line, capacity, format, args);
  int32_t bytes = units > 0 ? Utf16ToUtf8(0, line, units, utf8, kUtf8Capacity - 2) : 0;
  if (bytes < 0) bytes = 0;
  utf8[bytes] = '\n';
  utf8[bytes + 1] = '\0';
  const size_t withEnd = static_cast<size_t>(bytes) + 1;

  std::fwrite(utf8, 1, withEnd, stdout);

  if (route == Route::Everywhere && level < 2 && gErrorHook) {
    utf8[bytes] = '\0';
    gErrorHook(level, utf8);
    utf8[bytes] = '\n';
  }

  {
    TMutexLocker linkLock(NetworkFileMutex);
    if (route == Route::Everywhere) gDebuggerLink.SendData(LinkType("LOGM"), utf8, static_cast<size_t>(bytes));
    if (gLogFileCell && *gLogFileCell) {
      std::fwrite(utf8, 1, withEnd, *gLogFileCell);
      std::fflush(*gLogFileCell);
    }
  }
  --gDepth;
}

void LogText(int level, const char* utf8) {
  std::u16string text;
  AssignFromUtf8(text, utf8);
  LogMessage(level, u"%s", text.c_str());
}

}  // namespace

void SetLogLevel(int32_t level) { gLogLevel.store(level, std::memory_order_relaxed); }

void LogMessage(int level, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(level, format, args, kLogLineCapacity, Route::Everywhere);
  va_end(args);
}

void LogMessageDebugOutput(int level, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(level, format, args, kDebugOutputLineCapacity, Route::ConsoleAndFile);
  va_end(args);
}

void SetLogFile(std::FILE** cell) {
  TMutexLocker lock(LogMutex);
  gLogFileCell = cell;
}

std::FILE** GetLogFile() {
  TMutexLocker lock(LogMutex);
  return gLogFileCell;
}

void SetLogErrorHook(LogErrorHook hook) {
  TMutexLocker lock(LogMutex);
  gErrorHook = hook;
}

void SetLogClock(TLogClock* clock) { gClock.store(clock, std::memory_order_release); }

void AssertHandler(bool condition, const char* expression, const char* file, int line) {
  if (condition || gLogLevel < 3) return;
  std::u16string expr, where;
  AssignFromUtf8(expr, expression);
  AssignFromUtf8(where, file);
  LogMessage(3, u"assert failed: %s in %s:%d", expr.c_str(), where.c_str(), line);
}

uint32_t StartTiming(uint32_t& cell) {
  cell = CurrentTicks();
  return cell;
}

uint32_t LogElapsed(uint32_t& cell, const char* format) {
  uint32_t now = CurrentTicks();
  char text[56];
  std::snprintf(text, sizeof text, format, static_cast<int>(now - cell));
  LogText(3, text);
  cell = now;
  return now;
}

uint32_t LogElapsedIfChanged(uint32_t& cell, const char* format, const char* argument) {
  uint32_t now = CurrentTicks();
  uint32_t elapsed = now - cell;
  if (now != cell) {
    char text[56];
    std::snprintf(text, sizeof text, format, argument, static_cast<int>(elapsed));
    LogText(3, text);
  }
  cell = now;
  return elapsed;
}

void PrintConsole(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}
