#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "media/particles/ParticleRandom.h"

namespace {

// Written from the definitions, in a different form from the library's:
// the hash with multiplications, the multiply through 128 bits.
uint64_t ReferenceHash(uint64_t k) {
  k = (k << 21) - k - 1;
  k ^= k >> 24;
  k *= 265;
  k ^= k >> 14;
  k *= 21;
  k ^= k >> 28;
  k += k << 31;
  return k;
}

struct ReferenceXorshift {
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const unsigned __int128 product = static_cast<unsigned __int128>(state) * 0x2545F4914F6CDD1Dull;
    return static_cast<uint64_t>(product & 0xFFFFFFFFFFFFFFFFull);
  }
};

TEST(ParticleRandom, SeedAndOutputsMatchTheDefinition) {
  EXPECT_EQ(ReferenceHash(88172645463325252ull), 0x0c2ea4bab1fa6908ull);
  ParticleRandom random;
  EXPECT_EQ(random.GetState(), 0x0c2ea4bab1fa6908ull);
  const uint64_t golden[3] = {0xb096fc78ce69f1f2ull, 0x84297cf9a6252893ull, 0x9d8437bbd863de59ull};
  ReferenceXorshift reference{ReferenceHash(88172645463325252ull)};
  for (uint64_t expected : golden) {
    EXPECT_EQ(reference.Next(), expected);
    EXPECT_EQ(random.Next(), expected);
  }
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(random.Next(), reference.Next());
  // A zero hash is hashed again: the state is never zero.
  EXPECT_NE(ParticleRandom::SeedState(0), 0u);
  EXPECT_EQ(ParticleRandom::WangHash64(0), ReferenceHash(0));
}

TEST(ParticleRandom, UnitIsTheOutputOverTwoToTheSixtyFour) {
  ParticleRandom random;
  ReferenceXorshift reference{random.GetState()};
  for (int i = 0; i < 100; ++i) {
    const double u = random.Unit();
    EXPECT_EQ(u, static_cast<double>(reference.Next()) / 18446744073709551616.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
  }
  ParticleRandom top(0);
  top.SetState(1);
  EXPECT_GE(top.Unit(), 0.0);
}

// The main thread and the audio thread each draw from their own generator,
// so neither disturbs the other's sequence (and ThreadSanitizer sees no
// shared state).
TEST(ParticleRandomThreads, EveryThreadHasItsOwnSequence) {
  constexpr int kDraws = 20000;
  std::vector<float> expected(kDraws);
  {
    ParticleRandom reference;
    for (float& v : expected) v = static_cast<float>(reference.Unit() * 2.0f);
  }
  std::vector<float> seen[3];
  auto draw = [&](std::vector<float>& out) {
    ThreadParticleRandom().Reset();
    out.resize(kDraws);
    for (float& v : out) v = RandomFloat(2.0f);
  };
  std::thread audio(draw, std::ref(seen[0]));
  std::thread other(draw, std::ref(seen[1]));
  draw(seen[2]);
  audio.join();
  other.join();
  for (const auto& s : seen) EXPECT_EQ(s, expected);
}

}  // namespace
