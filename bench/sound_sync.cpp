// The sync bus's time line against plain mixing of the same leaves.
//
// SyncTimeLineRatio: a SyncBus of 20 tracks (each a looping leaf over 100 s of
// a 16-bit mono 44100 Hz tone written when the program starts) and 50
// markers — 10 tempo regions (120 bpm, 4/4, every 6 s), 20 beat-synchronised
// jump windows (every 3 s, 0.5 s long, to the next beat) and the 20 markers
// they jump to (0.5 s after each window) — rendered for 60 s in requests of 2048
// values, against a MixBus mixing the same 20 leaves for 60 s. Goal: ratio
// <= 1.2 (the time line costs at most 20 % over plain mixing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/Thread.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/RenderBuffers.h"

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kSeconds = 60;
constexpr int32_t kRequest = 2048;
constexpr int32_t kTracks = 20;

const std::string& TonePath() {
  static const std::string path = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "pel-bench-sync100").string();
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/tone.wav";
    const std::string line =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=330:sample_rate=44100:duration=100\" "
        "-ac 1 -c:a pcm_s16le '" + file + "'";
    if (std::system(line.c_str()) != 0) std::fprintf(stderr, "bench: %s failed\n", line.c_str());
    return file;
  }();
  return path;
}

void AddLeaves(soundengine::AudioBus& bus) {
  for (int32_t i = 0; i < kTracks; ++i) {
    auto leaf = std::make_unique<soundengine::AudioSourceBus>();
    leaf->SetSource(TonePath());
    leaf->Looping = true;
    leaf->Volume = -26.0f;
    bus.AddChild(std::move(leaf));
  }
}

void RenderFor(soundengine::AudioBus& bus, std::vector<float>& block) {
  TMutexLocker lock(soundengine::RenderLock());
  for (int32_t frame = 0; frame < kRate * kSeconds; frame += kRequest / 2) {
    std::fill(block.begin(), block.end(), 0.0f);
    benchmark::DoNotOptimize(bus.Render(block.data(), kRequest));
    benchmark::DoNotOptimize(block.data());
  }
}

soundengine::SyncMarker Marker(int32_t type, double position, double length, int32_t id, int32_t target) {
  soundengine::SyncMarker m;
  m.Type = type;
  m.Position = position;
  m.Length = length;
  m.Id = id;
  m.TargetId = target;
  return m;
}

struct EngineSync {
  EngineSync() { soundengine::PrepareMixer(); }
  void operator()() {
    soundengine::SyncBus bus;
    AddLeaves(bus);
    for (int32_t i = 0; i < kTracks; ++i) {
      soundengine::SyncTrack t;
      t.Length = 100;  // the jumps skip 20 s of the line
      t.ChildIndex = i;
      t.Tag = i;
      bus.Tracks.push_back(t);
    }
    for (int32_t k = 0; k < 10; ++k) {
      soundengine::SyncMarker region = Marker(3, 6.0 * k, 0, 100 + k, 0);
      region.Tempo = 120;
      region.Bar = 4;
      region.Beat = 4;
      bus.Markers.push_back(region);
    }
    for (int32_t k = 0; k < 20; ++k) {
      soundengine::SyncMarker window = Marker(4, 3.0 * k + 1.0, 0.5, 200 + k, 300 + k);
      window.Beat = 1;
      bus.Markers.push_back(window);
      bus.Markers.push_back(Marker(0, 3.0 * k + 2.0, 0, 300 + k, 0));
    }
    RenderFor(bus, block);
  }
  std::vector<float> block = std::vector<float>(kRequest);
};

struct EngineMix {
  EngineMix() { soundengine::PrepareMixer(); }
  void operator()() {
    soundengine::MixBus bus;
    AddLeaves(bus);
    RenderFor(bus, block);
  }
  std::vector<float> block = std::vector<float>(kRequest);
};

}  // namespace

PEL_BENCH_RATIO(SyncTimeLineRatio, 1.2, EngineSync, EngineMix)->Unit(benchmark::kMillisecond);
