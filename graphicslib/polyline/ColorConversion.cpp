/*
 * Converts, packs and mixes colours by plain arithmetic, with no state and no required order of
 * calls. RGB/HSV and linear/gamma come as pairs of opposite conversions; results go to reference
 * parameters or overwrite the colour in place.
 */
#include "graphicslib/polyline/ColorConversion.h"

#include <algorithm>
#include <cmath>

void RgbToHsv(float r, float g, float b, float& hue, float& saturation, float& value) {
  value = Max3(r, g, b);
  const float delta = value - Min3(r, g, b);
  if (value == 0.0f) {
    saturation = 0.0f;
    hue = -1.0f;
    return;
  }
  saturation = delta / value;
  if (delta == 0.0f) {
    hue = 0.0f;  // grey: every hue is the same colour
    return;
  }
  if (r == value) {
    hue = 60.0f * ((g - b) / delta);
  } else if (g == value) {
    hue = 60.0f * (2.0f + (b - r) / delta);
  } else {
    hue = 60.0f * (4.0f + (r - g) / delta);
  }
  // Only the red case can go negative, when blue exceeds green: (1, 0, 0.5) gives -30, which wraps
  // to 330.
  if (hue < 0.0f) hue += 360.0f;
}

void HsvToRgb(float hue, float saturation, float value, float& r, float& g, float& b) {
  if (saturation == 0.0f) {
    r = g = b = value;
    return;
  }
  const float sector = std::floor(hue / 60.0f);
  const float f = hue / 60.0f - sector;
  const float p = value * (1.0f - saturation);
  const float q = value * (1.0f - saturation * f);
  const float u = value * (1.0f - saturation * (1.0f - f));
  // The sector is limited before the cast, since converting an out-of-range float to int is
  // undefined; one that is not finite takes the default case. Hue 90 at full saturation and value
  // gives sector 1 and f = q = 0.5, hence (0.5, 1, 0).
  const int i = std::isfinite(sector) ? static_cast<int>(std::clamp(sector, -1.0f, 6.0f)) : 5;
  switch (i) {
    case 0: r = value; g = u; b = p; break;
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = u; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = u; g = p; b = value; break;
    default: r = value; g = p; b = q; break;
  }
}

uint32_t PackRgba(int32_t r, int32_t g, int32_t b, int32_t a) {
  // Alpha needs no mask: the unsigned product wraps modulo 2^32, so only the low 8 bits of a
  // survive.
  return (static_cast<uint32_t>(r) & 0xFF) + 256u * (static_cast<uint32_t>(g) & 0xFF) +
         65536u * (static_cast<uint32_t>(b) & 0xFF) + 16777216u * static_cast<uint32_t>(a);
}

TColorRGBA LerpColorRgba(const TColorRGBA& a, const TColorRGBA& b, float w) {
  w = std::clamp(w, 0.0f, 1.0f);
  const float v = 1.0f - w;
  return {a.r * v + b.r * w, a.g * v + b.g * w, a.b * v + b.b * w, a.a * v + b.a * w};
}

float* ColorChannel(TColorRGBA& colour, int32_t k) {
  if (k == 1) return &colour.g;
  if (k == 2) return &colour.b;
  return &colour.r;
}

namespace {
float ToGamma(float c, bool sRGB) {
  // The plain power needs c >= 0, since pow of a negative base with a fractional exponent is NaN;
  // the sRGB branch sends such values to its linear piece.
  if (!sRGB) return std::pow(c, 1.0f / 2.2f);
  return c > 0.0031308f ? 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f : 12.92f * c;
}
float ToLinear(float c, bool sRGB) {
  if (!sRGB) return std::pow(c, 2.2f);
  return c > 0.04045f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}
}  // namespace

void LinearToGamma(TColorRGBA& colour, bool sRGB) {
  colour.r = ToGamma(colour.r, sRGB);
  colour.g = ToGamma(colour.g, sRGB);
  colour.b = ToGamma(colour.b, sRGB);
}

void GammaToLinear(TColorRGBA& colour, bool sRGB) {
  colour.r = ToLinear(colour.r, sRGB);
  colour.g = ToLinear(colour.g, sRGB);
  colour.b = ToLinear(colour.b, sRGB);
}
