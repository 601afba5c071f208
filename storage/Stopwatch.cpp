#include "storage/Stopwatch.h"

#include <cerrno>
#include <time.h>

namespace {
// The monotonic clock stands in for the performance counter: its "counter" is
// nanoseconds, so its frequency is 10^9 ticks per second.
constexpr int64_t kCounterFrequency = 1000000000;

int64_t ReadCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kCounterFrequency + now.tv_nsec;
}
}  // namespace

TStopwatch& TStopwatch::Start() {
  mTicksPerMs = kCounterFrequency / 1000;
  mStart = ReadCounter() / mTicksPerMs;
  return *this;
}

uint32_t TStopwatch::ElapsedMs() const {
  return static_cast<uint32_t>(static_cast<uint64_t>(ReadCounter() / mTicksPerMs - mStart));
}

int64_t TStopwatch::Restart() {
  mStart = ReadCounter() / mTicksPerMs;
  return mStart;
}

int32_t TStopwatch::AddToStart(int32_t ms) {
  mStart += ms;
  return ms;
}

void SleepMs(int32_t ms) {
  if (ms <= 0) return;
  timespec wait{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}
