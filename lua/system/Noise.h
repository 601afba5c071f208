// Gradient noise for scripts: classic Perlin noise in one to four
// dimensions and simplex noise in one and two, pure functions of floats
// (single precision throughout) over the permutation of Perlin's improved
// noise. Results lie about within -1 to 1; the same arguments give the same
// value on every run and machine. Any thread.
#pragma once

#include <cstdint>

// The 256-entry permutation written twice, so an index up to 511 needs no
// wrap.
extern const uint8_t NoisePermutation[512];

// The cell of a coordinate: the integer part for values above 0, the
// integer part minus one otherwise, so 0 and the negative integers lie one
// cell lower than the floor would put them (with a fraction of 1). Values
// beyond the 32-bit range saturate; NaN gives -1.
int32_t FastFloor(float value);

float PerlinNoise1(float x);
float PerlinNoise2(float x, float y);
float PerlinNoise3(float x, float y, float z);
float PerlinNoise4(float x, float y, float z, float w);
float SimplexNoise1(float x);
float SimplexNoise2(float x, float y);
