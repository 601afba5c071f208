/*
 * Computes gradient noise by hashing the lattice corners around a point through the permutation
 * table and summing each corner's gradient contribution. The classic functions share one template,
 * which hashes all corners of the cell and blends them with a fade curve. The simplex functions
 * visit fewer corners and weight each by a falloff with distance instead. Both kinds find their
 * cell with FastFloor, and the table is the only shared data and is constant.
 */
#include "lua/system/Noise.h"

#include <cmath>

#include "foundation/Geometry.h"

#define PEL_NOISE_PERMUTATION                                                                                          \
  151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,    \
      21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, \
      237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231,   \
      83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1,  \
      216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198,     \
      173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227,    \
      47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155,    \
      167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228,   \
      251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, \
      181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29,  \
      24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

const uint8_t NoisePermutation[512] = {PEL_NOISE_PERMUTATION, PEL_NOISE_PERMUTATION};

#undef PEL_NOISE_PERMUTATION

namespace {

// The integer part, saturated at the ends of the 32-bit range.
int32_t Truncate(float value) { return pel_geometry::SaturateToInt32(value); }

// The two cell indices and fractions of one coordinate.
struct TCell {
  uint32_t index[2];
  float fraction[2];
  // The blend weight of the upper corner, 0 at the lower one and 1 at the upper.
  float fade;
};

// The slope is zero at t = 0 and t = 1, so neighbouring cells join smoothly; Fade(0.5) is 0.5.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float Lerp(float t, float a, float b) { return a + t * (b - a); }

TCell CellOf(float c) {
  const int32_t i = FastFloor(c);
  TCell cell;
  // Unsigned arithmetic wraps negative cells and keeps i + 1 from overflowing. For c = 0, i is -1:
  // the indices are 255 and 0, the fractions 1 and 0, and the fade 1, so the upper corner takes
  // the whole weight.
  cell.index[0] = static_cast<uint32_t>(i) & 255u;
  cell.index[1] = (static_cast<uint32_t>(i) + 1u) & 255u;
  cell.fraction[0] = c - static_cast<float>(i);
  cell.fraction[1] = cell.fraction[0] - 1.0f;
  cell.fade = Fade(cell.fraction[0]);
  return cell;
}

float Grad1(uint32_t h, float x) {
  // Slopes run from 1 to 8, with bit 3 as the sign: h = 10 gives -3 * x.
  const float g = static_cast<float>(1 + (h & 7));
  return ((h & 8) ? -g : g) * x;
}

float Grad2(uint32_t h, float x, float y) {
  // Eight gradients: h = 5 gives -y + 2x.
  h &= 7;
  const float a = h < 4 ? x : y;
  const float b = h < 4 ? y : x;
  return ((h & 1) ? -a : a) + ((h & 2) ? -2.0f * b : 2.0f * b);
}

float Grad3(uint32_t h, float x, float y, float z) {
  h &= 15;
  const float a = h < 8 ? x : y;
  // Codes 12 to 15 repeat the gradients of 0, 9, 1 and 11, filling sixteen codes from twelve
  // directions.
  const float b = h < 4 ? y : (h == 12 || h == 14) ? x : z;
  return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

float Grad4(uint32_t h, float x, float y, float z, float w) {
  h &= 31;
  // Each group of eight codes leaves out one coordinate (w, z, y, then x); the low three bits are
  // the signs.
  const float a = h < 24 ? x : y;
  const float b = h < 16 ? y : z;
  const float c = h < 8 ? z : w;
  return ((h & 1) ? -a : a) + ((h & 2) ? -b : b) + ((h & 4) ? -c : c);
}

// Classic noise over N coordinates: corner k takes, for coordinate d, the
// upper index when bit d of k is set. The hash nests the last coordinate
// innermost; the corners blend the last coordinate first.
template <int N>
float Classic(const float (&coordinates)[N], float scale) {
  TCell cells[N];
  for (int d = 0; d < N; ++d) cells[d] = CellOf(coordinates[d]);
  float values[1 << N];
  for (int k = 0; k < (1 << N); ++k) {
    float f[N];
    uint32_t hash = 0;
    for (int d = N - 1; d >= 0; --d) {
      const int upper = (k >> d) & 1;
      f[d] = cells[d].fraction[upper];
      hash = NoisePermutation[cells[d].index[upper] + (d == N - 1 ? 0 : hash)];
    }
    if constexpr (N == 1) values[k] = Grad1(hash, f[0]);
    if constexpr (N == 2) values[k] = Grad2(hash, f[0], f[1]);
    if constexpr (N == 3) values[k] = Grad3(hash, f[0], f[1], f[2]);
    if constexpr (N == 4) values[k] = Grad4(hash, f[0], f[1], f[2], f[3]);
  }
  for (int d = N - 1; d >= 0; --d) {
    // Each pass halves the corners in place. For N = 2, d = 1 merges 0 with 2 and 1 with 3, then d
    // = 0 merges the two results. Writes stay below 1 << d, so the upper half is still unchanged
    // when read.
    for (int k = 0; k < (1 << d); ++k) values[k] = Lerp(cells[d].fade, values[k], values[k | (1 << d)]);
  }
  return scale * values[0];
}

}  // namespace

int32_t FastFloor(float value) {
  if (std::isnan(value)) return -1;
  const int32_t whole = Truncate(value);
  // INT32_MIN is not lowered further, as the subtraction would overflow. 2.7 gives 2, and -2.0
  // gives -3.
  return value > 0.0f || whole == INT32_MIN ? whole : whole - 1;
}

float PerlinNoise1(float x) { return Classic<1>({x}, 0.188f); }
float PerlinNoise2(float x, float y) { return Classic<2>({x, y}, 0.507f); }
float PerlinNoise3(float x, float y, float z) { return Classic<3>({x, y, z}, 0.936f); }
float PerlinNoise4(float x, float y, float z, float w) { return Classic<4>({x, y, z, w}, 0.87f); }

float SimplexNoise1(float x) {
  const int32_t i0 = FastFloor(x);
  const float x0 = x - static_cast<float>(i0);
  const float x1 = x0 - 1.0f;
  // The weight (1 - d * d)^4 reaches zero at distance 1, so the two corners are simply added; at x
  // = 0.5 each weighs about 0.316.
  float t0 = 1.0f - x0 * x0;
  t0 *= t0;
  const float q0 = t0 * t0 * Grad1(NoisePermutation[static_cast<uint32_t>(i0) & 255u], x0);
  float t1 = 1.0f - x1 * x1;
  t1 *= t1;
  const float q1 = t1 * t1 * Grad1(NoisePermutation[(static_cast<uint32_t>(i0) + 1u) & 255u], x1);
  return 0.395f * (q0 + q1);
}

float SimplexNoise2(float x, float y) {
  constexpr double kF2 = 0.366025403;
  constexpr double kG2 = 0.211324865;
  constexpr double kTwoG2 = 0.42264973;
  const float s = static_cast<float>((x + y) * kF2);
  const int32_t i = FastFloor(x + s);
  const int32_t j = FastFloor(y + s);
  // Adding as doubles avoids integer overflow when both cells are saturated.
  const float t = static_cast<float>((static_cast<double>(i) + static_cast<double>(j)) * kG2);
  const float x0 = x - (static_cast<float>(i) - t);
  const float y0 = y - (static_cast<float>(j) - t);
  // Picks the triangle's middle corner: (0.6, 0.3) in cell (0, 0) steps along i first, while equal
  // offsets step along j.
  const uint32_t i1 = x0 > y0 ? 1 : 0;
  const uint32_t j1 = x0 > y0 ? 0 : 1;
  const float x1 = static_cast<float>((x0 - static_cast<float>(i1)) + kG2);
  const float y1 = static_cast<float>((y0 - static_cast<float>(j1)) + kG2);
  const float x2 = static_cast<float>((x0 - 1.0f) + kTwoG2);
  const float y2 = static_cast<float>((y0 - 1.0f) + kTwoG2);
  const uint32_t ii = static_cast<uint32_t>(i) & 255u;
  const uint32_t jj = static_cast<uint32_t>(j) & 255u;
  // The largest index is 255 + 1 + 255 = 511, the table's last entry.
  const uint32_t hashes[3] = {NoisePermutation[ii + NoisePermutation[jj]],
                              NoisePermutation[ii + i1 + NoisePermutation[jj + j1]],
                              NoisePermutation[ii + 1 + NoisePermutation[jj + 1]]};
  const float xs[3] = {x0, x1, x2};
  const float ys[3] = {y0, y1, y2};
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    float c = 0.5f - xs[k] * xs[k] - ys[k] * ys[k];
    // A corner out of reach must be skipped before squaring, which would turn its negative weight
    // positive.
    if (c < 0.0f) continue;
    c *= c;
    sum += c * c * Grad2(hashes[k], xs[k], ys[k]);
  }
  return 45.23f * sum;
}
