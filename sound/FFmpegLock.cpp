#include "sound/FFmpegLock.h"

#include "foundation/Thread.h"

TMutex& FFmpegLock() {
  // A lock, not state: nothing to swap in tests, and it must exist for
  // whichever thread opens a decoder first.
  static TMutex lock;
  return lock;
}
