/*
 * Keeps consumers sorted by descending priority on insertion, so offering an event is a
 * front-to-back walk that stops at the first taker.
 */
#include "game/InputChain.h"

#include <algorithm>
#include <utility>

void TInputChain::Register(int32_t priority, TConsumer consumer) {
  // After every entry of the same or a higher priority.
  const auto at = std::find_if(mConsumers.begin(), mConsumers.end(),
                               [priority](const TEntry& entry) { return entry.priority < priority; });
  mConsumers.insert(at, TEntry{priority, std::move(consumer)});
}

bool TInputChain::Offer(const SDL_Event& event) const {
  for (const TEntry& entry : mConsumers) {
    // Calling an empty std::function would throw, so such an entry is passed over.
    if (entry.consume && entry.consume(event)) return true;
  }
  return false;
}
