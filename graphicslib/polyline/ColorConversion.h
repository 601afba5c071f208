// Colour utilities of the drawing library: RGB and HSV, gamma curves,
// packing and mixing. Colours are RGBA floats 0..1 unless said otherwise;
// hue is in degrees.
#pragma once

#include <cstdint>

#include "graphicslib/polyline/PolylineTypes.h"

// value = max channel; saturation = (max - min) / max. Black gives hue -1 and
// saturation 0; a grey (all channels equal, not zero) gives hue 0.
void RgbToHsv(float r, float g, float b, float& hue, float& saturation, float& value);
void HsvToRgb(float hue, float saturation, float value, float& r, float& g, float& b);
// r + 256 g + 65536 b + 16777216 a, r, g and b taken modulo 256.
uint32_t PackRgba(int32_t r, int32_t g, int32_t b, int32_t a);
// a (1 - w) + b w per channel, w clamped to 0..1 first.
TColorRGBA LerpColorRgba(const TColorRGBA& a, const TColorRGBA& b, float w);
// Channel 1 (green) or 2 (blue) for k = 1 or 2, channel 0 (red) otherwise.
float* ColorChannel(TColorRGBA& colour, int32_t k);
inline bool IsUnitValue(double x) { return x >= 0.0 && x <= 1.0; }
// Red, green and blue in place; alpha untouched. sRGB uses the piecewise
// sRGB curve, otherwise the plain 2.2 power.
void LinearToGamma(TColorRGBA& colour, bool sRGB);
void GammaToLinear(TColorRGBA& colour, bool sRGB);

inline double SquaredDistance(const TPointD& a, const TPointD& b) {
  const TPointD d = a - b;
  return d.Dot(d);
}
inline float Max3(float a, float b, float c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
inline float Min3(float a, float b, float c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }
// (a (d - c) + b c) / d.
inline double WeightedMean(double a, double b, double c, double d) { return (a * (d - c) + b * c) / d; }
inline void ClearPoint(TPointD& p) { p = TPointD(); }
