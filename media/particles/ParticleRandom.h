// The particle generator: xorshift64* over a 64-bit state seeded by Thomas
// Wang's 64-bit hash of a fixed number, so particle patterns repeat from one
// run to the next.
//
// Threads: every thread has its own generator (thread_local), each starting
// from the same seed. The main thread's particle systems draw from the main
// thread's; the sound mixer's random bus, which calls RandomFloat on the
// audio thread, draws from the audio thread's. No state is shared, so no
// lock is needed and the main thread's sequence does not depend on audio.
#pragma once

#include <cstdint>

class ParticleRandom {
 public:
  static constexpr uint64_t kSeedInput = 88172645463325252ull;

  ParticleRandom() : mState(SeedState()) {}
  explicit ParticleRandom(uint64_t state) : mState(state) {}

  // Thomas Wang's 64-bit hash, repeated while it gives 0 (a zero state
  // would stay zero).
  static uint64_t SeedState(uint64_t input = kSeedInput);
  static uint64_t WangHash64(uint64_t key);

  uint64_t Next() {
    mState ^= mState >> 12;
    mState ^= mState << 25;
    mState ^= mState >> 27;
    return mState * 0x2545F4914F6CDD1Dull;
  }
  // Next() / 2^64: 0..1, both ends included (the division rounds).
  double Unit() { return static_cast<double>(Next()) / 18446744073709551616.0; }

  uint64_t GetState() const { return mState; }
  void SetState(uint64_t state) { mState = state; }
  // Back to the start-of-process state.
  void Reset() { mState = SeedState(); }

 private:
  uint64_t mState;
};

// The calling thread's generator.
ParticleRandom& ThreadParticleRandom();
// Draws from the calling thread's generator.
double RandomUnit();
// RandomUnit() * max as a float; the sound mixer's random bus uses it.
float RandomFloat(float max);
