// What the player played, read from the wave file of OpenAL Soft's wave
// back end (WriteWaveBackEndConfig, tests/support/AudioCapture.h) while the
// player still writes it: the left channel so far, and the level of single
// frequencies in a window (a Goertzel filter).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/foundation/FileTestSupport.h"

namespace e2e_sound {

struct TCapture {
  int32_t rate = 0;
  std::vector<float> left;
  double Seconds() const { return rate > 0 ? static_cast<double>(left.size()) / rate : 0.0; }
  // The samples of [start, start + seconds), clipped to what there is.
  std::vector<float> Window(double start, double seconds) const {
    const size_t first = static_cast<size_t>(std::max(0.0, start) * rate);
    const size_t count = static_cast<size_t>(seconds * rate);
    if (first >= left.size()) return {};
    return std::vector<float>(left.begin() + static_cast<long>(first),
                              left.begin() + static_cast<long>(std::min(left.size(), first + count)));
  }
};

// The data written so far (the header's sizes are only set at the end):
// 16-bit or 32-bit float samples.
inline TCapture ReadCapture(const std::string& path) {
  TCapture capture;
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return capture;
  const auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
  const auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | uint32_t(u16(at + 2)) << 16); };
  size_t at = 12;
  int32_t channels = 0, bits = 0;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      channels = u16(at + 10);
      capture.rate = static_cast<int32_t>(u32(at + 12));
      bits = u16(at + 22);
    } else if (id == "data") {
      at += 8;
      break;
    }
    at += 8 + size;
  }
  if (channels <= 0 || (bits != 16 && bits != 32)) return capture;
  const size_t frame = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  for (; at + frame <= bytes.size(); at += frame) {
    if (bits == 16) {
      capture.left.push_back(static_cast<int16_t>(u16(at)) / 32768.0f);
    } else {
      float value;
      std::memcpy(&value, bytes.data() + at, sizeof value);
      capture.left.push_back(value);
    }
  }
  return capture;
}

// The amplitude of `frequency` in the window (a sine of amplitude a gives
// about a / 2).
inline double Tone(const std::vector<float>& window, double frequency, int32_t rate) {
  if (window.empty() || rate <= 0) return 0.0;
  const double w = 2.0 * M_PI * frequency / rate;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : window) {
    const double s = v + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / static_cast<double>(window.size());
}

inline double Db(double a, double b) { return 20.0 * std::log10((a + 1e-12) / (b + 1e-12)); }

}  // namespace e2e_sound
