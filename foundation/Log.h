// The engine's log: one function, LogMessage, that writes a time-stamped line
// to standard output, the developer link and the log file.
//
// Callers test the global threshold before they build any arguments; the
// PEL_LOG_* macros do that test:
//   PEL_LOG_ERROR(u"Failed to load ped file %s", path.c_str());
// Levels: 0 error, 1 warning, 2 info, 3 debug. %s takes a const char16_t*.
#pragma once

#include <cstdint>

// Messages of level L are meant to be written when gLogLevel >= L; a negative
// value silences every level. Read without a lock.
extern int32_t gLogLevel;

void SetLogLevel(int32_t level);

// Formats (engine wide printf) and writes one line unconditionally.
void LogMessage(int level, const char16_t* format, ...);

#define PEL_LOG_AT(level, ...)                           \
  do {                                                   \
    if (gLogLevel >= (level)) LogMessage((level), __VA_ARGS__); \
  } while (0)
#define PEL_LOG_ERROR(...) PEL_LOG_AT(0, __VA_ARGS__)
#define PEL_LOG_WARNING(...) PEL_LOG_AT(1, __VA_ARGS__)
#define PEL_LOG_INFO(...) PEL_LOG_AT(2, __VA_ARGS__)
#define PEL_LOG_DEBUG(...) PEL_LOG_AT(3, __VA_ARGS__)
