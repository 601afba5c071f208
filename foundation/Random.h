// The engine's own small linear congruential generator. Games expect its
// exact sequence, so it is not a standard-library engine. Meant for one
// thread (the main thread): the seed is shared and updated without a lock.
#pragma once

#include <cstdint>

// The process's one seed, 0x12345678 at start; without SeedRandom every run
// gives the same sequence. It lives in TProcessWide<TRandomSeed>, made on
// first use (a test swaps in a fresh one with TProcessWideScope).
struct TRandomSeed {
  int32_t value = 0x12345678;
};
int32_t& RandomSeed();

// Next value, 0..65535.
int32_t Rand();
// floor(Rand() * n / 65536): 0 <= result < n for n > 0. The seed advances
// for every n; n <= 0 gives 0.
int32_t Random(int32_t n);
// Seeds from the calendar time in seconds.
void SeedRandom();
