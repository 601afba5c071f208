// The running-animation list against plain loops:
//  - UpdateRatio: one UpdateRunningAnimations(100) over 1,000 running sprite
//    animations of 8 frames (pause 100 ms, endless), against a plain loop
//    that advances the same counters (elapsed, index, wrap) in a vector of
//    structs (goal: ratio <= 3);
//  - FindRunningAnimation and ShowAnimation (of animations already running):
//    1,000 calls, each for another Animation, on lists of 10, 100 and 1,000
//    entries; the time per call should not grow with the list;
//  - HideLastAnimation: the last entry of a list of 10, 100, 1,000 and
//    10,000 entries hidden (as a scene hides its objects' animations when it
//    clears them, last made first) and shown again, 100 times; the list's
//    part of the time does not grow with the list (what grows at 10,000 is
//    the ActiveAnimations' id index: each show makes a new active object,
//    whose id wraps into the run of the ids that stay, database/internal/
//    IdIndex.h).
// ratio = engine time / reference time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Modes.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/Sprite.h"
#include "scene/animation/RunningAnimations.h"

namespace {

constexpr int32_t kFrames = 8;

// A game with `count` running animations under one scene object, in a
// running-animation list of its own.
class TAnimationGame {
 public:
  explicit TAnimationGame(int32_t count) : mGame(std::make_unique<TPellucineGame>()) {
    SetLogLevel(0);
    TPelObjRef scene = mGame->CreateObject(eScenes, mGame->GetGame(), fid::GameSceneLinks, false);
    TPelObjRef object = mGame->CreateObject(eObjects, scene, fid::SceneObjects, false);
    TSpriteList sprites(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) sprites[i].SetPath(TCompactString(("f" + std::to_string(i) + ".png").c_str()));
    for (int32_t i = 0; i < count; ++i) {
      TPelObjRef animation = mGame->CreateObject(eAnimations, object, fid::ObjectAnimations, false);
      animation.SetName(u"A" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
      animation.SetSpriteList(fid::AnimationSprites, sprites, ENotifyMode::Never);
      animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
      animation.SetInt(fid::AnimationPause, 100, ENotifyMode::Never);
      mAnimations.push_back(animation);
      ShowAnimation(animation, -1, false, 100.0f, -1);
    }
  }
  ~TAnimationGame() { ClearRunningAnimations(); }
  const std::vector<TPelObjRef>& Animations() const { return mAnimations; }

 private:
  std::unique_ptr<TPellucineGame> mGame;
  // Declared after the game: its entries go first.
  TProcessWideScope<TRunningAnimationList> mList;
  std::vector<TPelObjRef> mAnimations;
};

class TUpdateList {
 public:
  TUpdateList() : mWorld(1000) {}
  void operator()() {
    UpdateRunningAnimations(100);
    benchmark::DoNotOptimize(GetRunningAnimationCount());
  }

 private:
  TAnimationGame mWorld;
};

class TPlainCounters {
 public:
  TPlainCounters() : mRows(1000) {}
  void operator()() {
    for (TRow& row : mRows) {
      row.elapsed += 100;
      if (row.elapsed < row.pause) continue;
      row.elapsed = 0;
      if (++row.index >= row.frames) row.index = 0;
      row.shown = &row;
    }
    benchmark::DoNotOptimize(mRows[7].index);
  }

 private:
  struct TRow {
    int32_t elapsed = 0;
    int32_t index = 0;
    int32_t pause = 100;
    int32_t frames = kFrames;
    const void* shown = nullptr;
  };
  std::vector<TRow> mRows;
};

// 1,000 lookups (or shows of running animations) on a list of
// state.range(0) entries, each for another Animation.
template <bool Show>
void BM_Lookups(benchmark::State& state) {
  TAnimationGame world(static_cast<int32_t>(state.range(0)));
  const auto& animations = world.Animations();
  const size_t n = animations.size();
  for (auto _ : state) {
    intptr_t sum = 0;
    for (size_t i = 0; i < 1000; ++i) {
      const TPelObjRef& animation = animations[(i * 7919) % n];
      sum += reinterpret_cast<intptr_t>(Show ? ShowAnimation(animation, -1, false, 100.0f, -1)
                                             : FindRunningAnimation(animation));
    }
    benchmark::DoNotOptimize(sum);
  }
}

// 100 times: the list's last entry hidden and shown again (at the end), on a
// list of state.range(0) entries.
void BM_HideLast(benchmark::State& state) {
  TAnimationGame world(static_cast<int32_t>(state.range(0)));
  const TPelObjRef& last = world.Animations().back();
  for (auto _ : state) {
    intptr_t sum = 0;
    for (int32_t i = 0; i < 100; ++i) {
      HideAnimation(last);
      sum += reinterpret_cast<intptr_t>(ShowAnimation(last, -1, false, 100.0f, -1));
    }
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

PEL_BENCH_RATIO(UpdateRatio, 3.0, TUpdateList, TPlainCounters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookups<false>)->Name("FindRunningAnimation")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookups<true>)->Name("ShowAnimation")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HideLast)
    ->Name("HideLastAnimation")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
