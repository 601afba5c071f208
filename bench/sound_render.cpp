// The leaf buses of the mixer graph against OpenAL Soft's own mixer and a
// plain loop, on 12 s of a 16-bit mono 44100 Hz WAVE (a tone under pink
// noise) written when the program starts.
//
// RenderLeavesRatio: 32 AudioSourceBus leaves (pitch +3, low-pass amount 30,
// equaliser mid 1 gain 2.0, looping) rendered for 10 s and summed into one
// stereo buffer, against OpenAL Soft on a loopback device (float stereo
// 44100 Hz) mixing 32 looping sources of the same PCM at pitch 1.1892
// through an AL_FILTER_LOWPASS each. Goal: ratio <= 1.0.
//
// PlainLeafRatio: one leaf at pitch 0 without filters for 10 s against a
// plain loop that scales the same 16-bit values to float on both channels.
// Goal: ratio <= 1.5.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchTone.h"
#include "bench/ToneSources.h"
#include "foundation/Thread.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/RenderBuffers.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 10;
constexpr int32_t kRequest = 2048;  // values: what a voice asks for
constexpr int32_t kLeaves = 32;

const TBenchTone& Tone() { return TBenchTone::Get("pel-bench-render"); }

std::unique_ptr<soundengine::AudioSourceBus> MakeLeaf(float pitch, float lpf, float mid) {
  auto bus = std::make_unique<soundengine::AudioSourceBus>();
  bus->SetSource(Tone().path);
  bus->Pitch = pitch;
  bus->Lpf = lpf;
  bus->EqParams[0] = mid;
  bus->Looping = true;
  return bus;
}

struct EngineLeaves {
  EngineLeaves() {
    soundengine::PrepareMixer();
    for (int i = 0; i < kLeaves; ++i) leaves.push_back(MakeLeaf(3, 30, 2.0f));
  }
  void operator()() {
    TMutexLocker lock(soundengine::RenderLock());
    for (int32_t frame = 0; frame < kRate * kSeconds; frame += kRequest / 2) {
      std::fill(mix.begin(), mix.end(), 0.0f);
      for (auto& leaf : leaves) {
        const int32_t got = leaf->Render(block.data(), kRequest);
        for (int32_t i = 0; i < got; ++i) mix[static_cast<size_t>(i)] += block[static_cast<size_t>(i)];
      }
      benchmark::DoNotOptimize(mix.data());
    }
  }
  std::vector<std::unique_ptr<soundengine::AudioSourceBus>> leaves;
  std::vector<float> block = std::vector<float>(kRequest), mix = std::vector<float>(kRequest);
};

struct OpenALLeaves {
  OpenALLeaves() {
    const TBenchTone& fixture = Tone();
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    device = open ? open(nullptr) : nullptr;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 kRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 0};
    context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context) return;
    alcMakeContextCurrent(context);
    tone.Start(fixture, kLeaves, kRate);
  }
  ~OpenALLeaves() {
    if (!context) return;
    tone.Release();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }
  void operator()() {
    if (!context) return;
    for (int32_t frame = 0; frame < kRate * kSeconds; frame += kRequest / 2) {
      render(device, mix.data(), kRequest / 2);
      benchmark::DoNotOptimize(mix.data());
    }
  }
  LPALCRENDERSAMPLESSOFT render = nullptr;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  TToneSources tone;
  std::vector<float> mix = std::vector<float>(kRequest);
};

struct EnginePlain {
  EnginePlain() {
    soundengine::PrepareMixer();
    leaf = MakeLeaf(0, 0, 1.0f);
  }
  void operator()() {
    TMutexLocker lock(soundengine::RenderLock());
    leaf->Seek(0);
    for (int32_t frame = 0; frame < kRate * kSeconds; frame += kRequest / 2) {
      benchmark::DoNotOptimize(leaf->Render(block.data(), kRequest));
      benchmark::DoNotOptimize(block.data());
    }
  }
  std::unique_ptr<soundengine::AudioSourceBus> leaf;
  std::vector<float> block = std::vector<float>(kRequest);
};

struct PlainScale {
  PlainScale() { Tone(); }
  void operator()() {
    const std::vector<int16_t>& pcm = Tone().pcm;
    size_t at = 0;
    for (int32_t frame = 0; frame < kRate * kSeconds; frame += kRequest / 2) {
      for (int32_t i = 0; i < kRequest / 2; ++i, ++at) {
        const float v = pcm[at % pcm.size()] * (1.0f / 32767.0f);
        block[static_cast<size_t>(2 * i)] = v;
        block[static_cast<size_t>(2 * i + 1)] = v;
      }
      benchmark::DoNotOptimize(block.data());
    }
  }
  std::vector<float> block = std::vector<float>(kRequest);
};

}  // namespace

PEL_BENCH_RATIO(RenderLeavesRatio, 1.0, EngineLeaves, OpenALLeaves)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(PlainLeafRatio, 1.5, EnginePlain, PlainScale)->Unit(benchmark::kMillisecond);
