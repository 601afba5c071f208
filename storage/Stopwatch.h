// Millisecond timer for load times, frame timing and mouse gestures. Starts
// at construction; a plain value owned by whoever times something.
#pragma once

#include <cstdint>

class TStopwatch {
 public:
  TStopwatch() { Start(); }

  // Takes the current time as the start; returns the stopwatch.
  TStopwatch& Start();
  // Milliseconds since the start, as the low 32 bits (wraps after ~49.7 days).
  uint32_t ElapsedMs() const;
  // New start = now; returns it (milliseconds of the monotonic clock).
  int64_t Restart();
  // Moves the start later by `ms` (earlier when negative); returns ms.
  int32_t AddToStart(int32_t ms);

 private:
  int64_t mStart = 0;
  int64_t mTicksPerMs = 1;
};

// Suspends the calling thread for `ms` milliseconds (nothing for ms <= 0).
void SleepMs(int32_t ms);
