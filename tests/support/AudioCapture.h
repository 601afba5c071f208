// Test support for what OpenAL plays, two ways:
//
// - TAudioCapture: an OpenAL Soft loopback device (ALC_SOFT_loopback) whose
//   context is current while the capture lives. It renders 32-bit float
//   stereo at 44100 Hz, HRTF off, with five effect sends (as the player's
//   context), only when asked (Render), so a test gets a second of output in
//   far less than a second.
// - WriteWaveBackEndConfig: an OpenAL Soft configuration file that sends the
//   default device to a wave file; a test points ALSOFT_CONF at it in the
//   environment of the real player it starts, and reads the file after the
//   player has closed its device.
//
// OpenAL Soft pans its own way (a centred mono source comes out at about
// -4.5 dB a channel): compare against a reference run, not absolute levels.
//
// Main thread only; one capture at a time.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

class TAudioCapture {
 public:
  static constexpr int32_t kRate = 44100;

  TAudioCapture() {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    mRender = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !supported || !mRender) return;
    mDevice = open(nullptr);
    if (!mDevice || !supported(mDevice, kRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) return;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 kRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_MAX_AUXILIARY_SENDS,
                                 5,
                                 0};
    mContext = alcCreateContext(mDevice, attributes);
    mPrevious = alcGetCurrentContext();
    if (mContext) alcMakeContextCurrent(mContext);
  }
  ~TAudioCapture() {
    if (mContext) {
      alcMakeContextCurrent(mPrevious);
      alcDestroyContext(mContext);
    }
    if (mDevice) alcCloseDevice(mDevice);
  }
  TAudioCapture(const TAudioCapture&) = delete;
  TAudioCapture& operator=(const TAudioCapture&) = delete;

  bool IsOpen() const { return mContext != nullptr; }
  ALCdevice* Device() const { return mDevice; }
  ALCcontext* Context() const { return mContext; }

  // The next `frames` frames of the mix, interleaved left, right.
  std::vector<float> Render(int32_t frames) {
    std::vector<float> samples(static_cast<size_t>(frames) * 2, 0.0f);
    if (IsOpen() && frames > 0) mRender(mDevice, samples.data(), frames);
    return samples;
  }

 private:
  LPALCRENDERSAMPLESSOFT mRender = nullptr;
  ALCdevice* mDevice = nullptr;
  ALCcontext* mContext = nullptr;
  ALCcontext* mPrevious = nullptr;
};

// The RMS of one channel (0 left, 1 right) of interleaved stereo.
inline double ChannelRms(const std::vector<float>& stereo, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// Writes an OpenAL Soft configuration whose default device is the wave
// writer, writing to `wavePath`; false when the file cannot be written.
inline bool WriteWaveBackEndConfig(const std::string& configPath, const std::string& wavePath) {
  std::ofstream out(configPath, std::ios::trunc);
  out << "drivers = wave\n\n[wave]\nfile = " << wavePath << "\n";
  out.close();
  return static_cast<bool>(out);
}
