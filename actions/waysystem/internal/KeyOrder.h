// Stable ordering by 32-bit keys for the bulk sorts of a way system's load
// (the triangulation's points along a curve, the border edges from the
// left): a radix sort, a byte at a time, that skips the bytes every key
// shares. Plain function on caller-owned data; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace pel_waysystem {

// `order` gets the indices 0 .. keys.size() - 1 by ascending key, equal keys
// by ascending index.
void OrderByKey(const std::vector<uint32_t>& keys, std::vector<uint32_t>& order);

}  // namespace pel_waysystem
