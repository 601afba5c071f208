#include "actions/waysystem/internal/KeyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

namespace {

// Against a stable sort of the indices by key: keys that differ in one
// byte only (each of the four), keys that share every byte, repeated keys,
// none and one.
TEST(WaySystem, OrderByKeyIsAStableSortOfTheKeys) {
  std::mt19937 rng(7);
  struct TCase {
    std::string name;
    std::vector<uint32_t> keys;
  };
  std::vector<TCase> cases = {{"none", {}}, {"one", {42}}, {"all equal", std::vector<uint32_t>(50, 0x80001234u)}};
  for (int shift = 0; shift < 32; shift += 8) {
    TCase c{"byte " + std::to_string(shift / 8) + " differs", {}};
    for (int i = 0; i < 300; ++i) c.keys.push_back(0x5A5A5A5Au ^ ((rng() & 0xFFu) << shift));
    cases.push_back(c);
  }
  TCase wide{"random, repeated", {}};
  for (int i = 0; i < 3000; ++i)
    wide.keys.push_back(rng() % 2 ? rng() : wide.keys.empty() ? 0 : wide.keys[rng() % wide.keys.size()]);
  cases.push_back(wide);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> expected(c.keys.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return c.keys[a] < c.keys[b]; });
    std::vector<uint32_t> order = {9, 9, 9};  // replaced, not appended to
    pel_waysystem::OrderByKey(c.keys, order);
    EXPECT_EQ(order, expected);
  }
}

}  // namespace
