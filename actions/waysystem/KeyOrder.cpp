/*
 * Fills order with the indices of keys in ascending key order, equal keys by index, through a
 * radix sort from the lowest byte up.
 */
#include "actions/waysystem/internal/KeyOrder.h"

#include <array>
#include <cstddef>

namespace pel_waysystem {

void OrderByKey(const std::vector<uint32_t>& keys, std::vector<uint32_t>& order) {
  const size_t n = keys.size();
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  uint32_t common = ~0u, any = 0;
  for (const uint32_t k : keys) common &= k, any |= k;
  const uint32_t varying = common ^ any;  // the bits that differ between some keys
  std::vector<uint32_t> sorted = keys, scratch(n), other(n);
  for (int shift = 0; shift < 32; shift += 8) {
    // Keys 0x105 and 0x205 take one pass, at shift 8.
    if (((varying >> shift) & 0xFF) == 0) continue;
    std::array<uint32_t, 257> start{};
    // Counted one slot on, so the sums make start[b] the first place for byte b.
    for (const uint32_t k : sorted) ++start[((k >> shift) & 0xFF) + 1];
    for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    // Going forward keeps ties in the order of earlier passes.
    for (size_t i = 0; i < n; ++i) {
      const uint32_t at = start[(sorted[i] >> shift) & 0xFF]++;
      scratch[at] = sorted[i];
      other[at] = order[i];
    }
    sorted.swap(scratch);
    order.swap(other);
  }
}

}  // namespace pel_waysystem
