// The one chain the player's input goes through: consumers registered with
// a priority are offered each SDL event in turn, highest priority first
// (equal priorities in the order they were registered), until one answers
// that it consumed the event. The player's chain (app/MainLoopIteration.h):
// the developer windows, the movie player while a video plays, the video's
// own events while it plays (controller bookkeeping and the scripts'
// "movieEvent", which take nothing), then the game's input, which takes
// every event that reaches it.
//
// Owned by the main loop. Main thread only; a consumer does not register
// others from inside Offer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

union SDL_Event;

// The priorities of the player's consumers; others go between them.
enum EInputPriority : int32_t {
  kInputGame = 0,
  kInputVideoEvents = 100,
  kInputMovie = 200,
  kInputDeveloperWindows = 300,
};

class TInputChain {
 public:
  // True when the consumer took the event: nothing below it sees it.
  using TConsumer = std::function<bool(const SDL_Event& event)>;

  void Register(int32_t priority, TConsumer consumer);
  // Whether a consumer took the event.
  bool Offer(const SDL_Event& event) const;
  size_t GetSize() const { return mConsumers.size(); }

 private:
  struct TEntry {
    int32_t priority;
    TConsumer consume;
  };
  std::vector<TEntry> mConsumers;  // highest priority first
};
