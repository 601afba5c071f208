// The work buffers every bus render shares, and the one lock that keeps two
// renders from running at once.
//
// A render happens on the audio thread, on the main thread when a starting
// voice primes its buffers, and on the main thread for graphs that hold a
// script generator; the buffers (and the random history of the containers)
// are shared, so whoever renders a voice's graph holds RenderLock() for the
// whole render. The lock is recursive (an SDL mutex): a bus may render its
// children under it.
//
// PrepareMixer makes the buffers (the audio thread's first step); they live
// until process exit.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class TMutex;

namespace soundengine {

struct TRenderBuffers {
  static constexpr int32_t kWorkValues = 2076;
  static constexpr int32_t kVoiceValues = 2048;
  // Kept history frames followed by freshly read interleaved source values.
  alignas(16) float Source[kWorkValues];
  alignas(16) float Channel[kWorkValues];
  alignas(16) float Resample[kWorkValues];
  // What a voice renders into.
  alignas(16) float Voice[kVoiceValues];
};

// The recent picks of the random buses, by bus object id (clones carry the
// id, so they share their entry). Touched by renders only.
struct TRandomHistory {
  std::unordered_map<int32_t, std::vector<int32_t>> Picks;
};

// Makes the work buffers when they do not exist yet and fills the effect
// parameter maps (sound/graph/RuntimeMixers.h).
void PrepareMixer();
// The work buffers (made on first use when PrepareMixer was not called).
TRenderBuffers& GetRenderBuffers();
TMutex& RenderLock();
TRandomHistory& GetRandomHistory();

}  // namespace soundengine
