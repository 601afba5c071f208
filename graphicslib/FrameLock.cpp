/*
 * Keeps one frame lock and one present time for the whole process, both in a single shared state.
 */
#include "graphicslib/FrameLock.h"

#include <atomic>

#include "foundation/ProcessWide.h"

namespace {

struct TFrameLockState {
  // Recursive: the thread holding it may lock again, and must unlock as often.
  std::recursive_mutex lock;
  std::atomic<uint32_t> lastPresentTicks{0};
};

TFrameLockState& State() { return TProcessWide<TFrameLockState>::Instance(); }

}  // namespace

std::recursive_mutex& FrameLock() { return State().lock; }
uint32_t LastPresentTicks() { return State().lastPresentTicks; }
void SetLastPresentTicks(uint32_t ticks) { State().lastPresentTicks = ticks; }
