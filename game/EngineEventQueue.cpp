/*
 * Gathers events under a mutex and hands them over as one batch by swapping vectors.
 */
#include "game/EngineEventQueue.h"

void EngineEventQueue::Queue(std::string name, std::string argument) {
  TMutexLocker lock(mMutex);
  mEvents.emplace_back(std::move(name), std::move(argument));
}

void EngineEventQueue::TakeAll(std::vector<Event>& out) {
  // Emptied first, because the swap puts the old contents of `out` into the queue.
  out.clear();
  TMutexLocker lock(mMutex);
  out.swap(mEvents);
}

bool EngineEventQueue::IsEmpty() {
  TMutexLocker lock(mMutex);
  return mEvents.empty();
}

EngineEventQueue& GetEngineEventQueue() {
  static EngineEventQueue queue;
  return queue;
}

void QueueEngineEvent(std::string name, std::string argument) {
  GetEngineEventQueue().Queue(std::move(name), std::move(argument));
}
