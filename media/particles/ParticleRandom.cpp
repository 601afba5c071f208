/*
 * Turns a fixed number into a nonzero generator state by hashing, and gives each thread its own
 * generator for the free draw functions.
 */
#include "media/particles/ParticleRandom.h"

uint64_t ParticleRandom::WangHash64(uint64_t key) {
  key = (~key) + (key << 21);
  key = key ^ (key >> 24);
  key = (key + (key << 3)) + (key << 8);
  key = key ^ (key >> 14);
  key = (key + (key << 2)) + (key << 4);
  key = key ^ (key >> 28);
  key = key + (key << 31);
  return key;
}

uint64_t ParticleRandom::SeedState(uint64_t input) {
  uint64_t state = WangHash64(input);
  while (state == 0) state = WangHash64(state);
  return state;
}

ParticleRandom& ThreadParticleRandom() {
  thread_local ParticleRandom generator;
  return generator;
}

double RandomUnit() { return ThreadParticleRandom().Unit(); }

// The product is formed in double and rounded once, so it can equal max.
float RandomFloat(float max) { return static_cast<float>(RandomUnit() * max); }
