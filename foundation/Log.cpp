// Temporary logger: prints the format text (ASCII only, arguments ignored) to
// standard output until the real logger lands.
#include "foundation/Log.h"

#include <cstdio>

int32_t gLogLevel = 3;

void SetLogLevel(int32_t level) { gLogLevel = level; }

void LogMessage(int, const char16_t* format, ...) {
  for (const char16_t* p = format; p && *p; ++p) std::putchar(*p < 0x80 ? static_cast<char>(*p) : '?');
  std::putchar('\n');
}
