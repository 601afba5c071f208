// The engine-event queue: (event name, argument) pairs of UTF-8 text, the one
// structure of the game control that other threads touch. Any thread may
// queue (a container that misses its file posts "ComposedFileMissing" from
// whatever thread reads it); the per-frame update takes the pending pairs out
// under the mutex and dispatches them after releasing it, so a handler may
// queue further events (they arrive next frame) and take other locks
// without a lock-order deadlock.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/Thread.h"

class EngineEventQueue {
 public:
  using Event = std::pair<std::string, std::string>;

  void Queue(std::string name, std::string argument);
  // Moves every pending pair, in arrival order, into `out` (cleared first).
  void TakeAll(std::vector<Event>& out);
  bool IsEmpty();

 private:
  TMutex mMutex;
  std::vector<Event> mEvents;
};

// The process-wide queue.
EngineEventQueue& GetEngineEventQueue();
void QueueEngineEvent(std::string name, std::string argument);
