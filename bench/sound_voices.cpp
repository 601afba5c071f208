// The sound system's voices against OpenAL Soft's own mixer, on 12 s of a
// 16-bit mono 44100 Hz WAVE (a tone under pink noise) written when the
// program starts, each side on a loopback device of its own (float stereo
// 44100 Hz).
//
// AudioPassRatio: 1 s of output as the audio thread makes it: one pass over
// 32 playing items (bus pitch +3, low-pass amount 30, looping) and the
// device rendering 1024 frames, 43 times; against OpenAL Soft rendering the
// same 43 x 1024 frames of 32 looping sources of the same PCM at pitch
// 1.1892 through an AL_FILTER_LOWPASS each. Goal: ratio <= 1.0 (the engine's
// side includes the reference's mixing, so the ratio is at least 1).
//
// ItemListWait: the main thread's wait for the item-list mutex while the
// audio thread runs over 32 playing items and the device renders at real
// pace; 2000 waits 1 ms apart, p50 and p99 reported in microseconds. Goal:
// p99 <= 1000.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/BenchTone.h"
#include "bench/ToneSources.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "sound/SoundFFMPEG.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioVoice.h"
#include "sound/graph/RenderBuffers.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kPasses = 43;
constexpr int32_t kFrames = 1024;
constexpr int32_t kItems = 32;

const TBenchTone& Tone() { return TBenchTone::Get("pel-bench-voices"); }

// A loopback device with its context; made current by Use.
struct Loopback {
  Loopback() {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    device = open ? open(nullptr) : nullptr;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, kRate, ALC_HRTF_SOFT, ALC_FALSE, ALC_MAX_AUXILIARY_SENDS, 5, 0};
    context = device ? alcCreateContext(device, attributes) : nullptr;
    Use();
  }
  ~Loopback() {
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
  }
  void Use() const {
    if (context) alcMakeContextCurrent(context);
  }
  void Render(int32_t frames) {
    if (context) render(device, mix.data(), frames);
    benchmark::DoNotOptimize(mix.data());
  }
  LPALCRENDERSAMPLESSOFT render = nullptr;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<float> mix = std::vector<float>(2 * kFrames);
};

// 32 playing items on a sound system over `loopback`.
struct Items {
  Items(Loopback& loopback, bool thread) : scope(std::make_unique<TAudioDevice>(loopback.device, loopback.context)) {
    soundengine::PrepareMixer();
    sound = std::make_unique<TSoundFFMPEG>(thread);
    for (int i = 0; i < kItems; ++i) {
      const int32_t id =
          sound->PlaySoundFile(FromUtf8(Tone().path), TPelObjRef(), -30, 0, true, false, 0, 1, 0);
      TMutexLocker lock(sound->GetItemListMutex());
      if (TFFMPEGSoundItem* item = sound->GetItem(id); item && item->Voice && item->Voice->Bus) {
        item->Voice->Bus->Pitch = 3;
        item->Voice->Bus->Lpf = 30;
      }
    }
  }
  TProcessWideScope<TAudioDevice> scope;
  std::unique_ptr<TSoundFFMPEG> sound;
};

struct EnginePass {
  EnginePass() : items(loopback, false) {}
  void operator()() {
    loopback.Use();
    for (int32_t pass = 0; pass < kPasses; ++pass) {
      items.sound->RunAudioPass();
      loopback.Render(kFrames);
    }
  }
  Loopback loopback;
  Items items;
};

struct OpenALSources {
  OpenALSources() {
    const TBenchTone& fixture = Tone();
    if (!loopback.context) return;
    loopback.Use();
    tone.Start(fixture, kItems, kRate);
  }
  ~OpenALSources() {
    if (!loopback.context) return;
    loopback.Use();
    tone.Release();
  }
  void operator()() {
    loopback.Use();
    for (int32_t pass = 0; pass < kPasses; ++pass) loopback.Render(kFrames);
  }
  Loopback loopback;
  TToneSources tone;
};

void ItemListWait(benchmark::State& state) {
  Loopback loopback;
  Items items(loopback, true);
  std::atomic<bool> rendering{true};
  // The device at real pace: a block of 1024 frames every 23 ms.
  std::thread device([&] {
    while (rendering.load()) {
      loopback.Render(kFrames);
      std::this_thread::sleep_for(std::chrono::microseconds(23220));
    }
  });
  std::vector<double> waits;
  for (auto _ : state) {
    waits.clear();
    for (int i = 0; i < 2000; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      items.sound->GetItemListMutex().Lock();
      const auto t1 = std::chrono::steady_clock::now();
      items.sound->GetItemListMutex().Unlock();
      waits.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  rendering.store(false);
  device.join();
  std::sort(waits.begin(), waits.end());
  state.counters["p50_us"] = waits[waits.size() / 2];
  state.counters["p99_us"] = waits[waits.size() * 99 / 100];
  state.counters["goal_p99_us"] = 1000;
}

}  // namespace

PEL_BENCH_RATIO(AudioPassRatio, 1.0, EnginePass, OpenALSources)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemListWait)->Iterations(1)->Unit(benchmark::kMillisecond);
