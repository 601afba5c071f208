/*
 * Steps one shared seed with wrapping unsigned arithmetic and scales the 16 bits taken from it to
 * a requested range.
 */
#include "foundation/Random.h"

#include <ctime>

#include "foundation/ProcessWide.h"

int32_t& RandomSeed() { return TProcessWide<TRandomSeed>::Instance().value; }

int32_t Rand() {
  int32_t& seed = RandomSeed();
  seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 214013u + 2531011u);
  return static_cast<int32_t>((static_cast<uint32_t>(seed) >> 10) & 0xFFFF);
}

int32_t Random(int32_t n) {
  const uint32_t r = static_cast<uint32_t>(Rand());
  if (n <= 0) return 0;
  // The product is at most 65535 * 32767, which fits 32 bits; r = 32768 with n = 10 gives 5.
  if (n < 32768) return static_cast<int32_t>(r * static_cast<uint32_t>(n) / 65536u);
  return static_cast<int32_t>(static_cast<int64_t>(r) * n / 65536);
}

void SeedRandom() {
  RandomSeed() = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))));
}
