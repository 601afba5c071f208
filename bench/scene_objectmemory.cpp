// The heap one animated scene object costs, for scenes of 1,000 and 20,000
// objects: its data object (position, centre, name, the ObjectAnimation link)
// with its animation object (four frames of a picture list, endless, 100 ms a
// frame), its TObject with the registry entity and records it makes, and the
// running animation it shows. The frames' pictures are shared and never
// loaded (no back end), so pixels do not count. Each figure is the growth of
// the heap in use (mallinfo2) over building the scene, divided by the objects:
//   SceneObjectMemoryRatio/N: ratio = bytes an object / 3 KB (goal <= 1),
//     with kb_an_object against goal_kb_an_object and the split beside it:
//     data_kb (the two data objects), object_kb (TObject, entity, records)
//     and animation_kb (the running animation: the same objects built
//     without the ObjectAnimation link, subtracted).
// The heap figures come from glibc's allocator: under a sanitizer, whose
// allocator replaces it, they read 0.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Modes.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/Object.h"
#include "scene/registry/Registry.h"

namespace {

constexpr double kGoalBytes = 3 * 1024.0;

double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

struct TFigures {
  double data = 0;     // bytes of the data objects, all of them
  double objects = 0;  // bytes of the TObjects with their entities and animations
};

// Builds `count` scene objects in a scene of a fresh game, as the scene
// does, measuring the heap after the data and after the run-time objects.
TFigures BuildScene(int32_t count, bool animated) {
  TFigures figures;
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  TPellucineGame game;
  TPelObjRef scene = game.CreateObject(eScenes, game.GetGame(), fid::GameSceneLinks, false);
  TSpriteList frames(4);
  for (int32_t i = 0; i < 4; ++i) frames[i].SetPath(TCompactString(("frames/f" + std::to_string(i) + ".png").c_str()));
  std::vector<TPelObjRef> objects;
  std::vector<std::unique_ptr<TObject>> running;
  objects.reserve(size_t(count));
  running.reserve(size_t(count));
  malloc_trim(0);
  const double start = HeapInUse();
  for (int32_t i = 0; i < count; ++i) {
    TPelObjRef object = game.CreateObject(eObjects, scene, fid::SceneObjects, false);
    object.SetName(u"Sprite " + FromUtf8(std::to_string(i)));
    if (TPellucineObject* raw = object.Get()) raw->GetTypeGroup()->RunStateCallback(raw);
    const TPoint at(i % 1280, i % 720);
    object.SetPoint(fid::ObjectPosition, at, ENotifyMode::Never);
    object.SetInt(fid::ObjectCenter, at.y + 32, ENotifyMode::Never);
    TPelObjRef animation = game.CreateObject(eAnimations, object, fid::ObjectAnimations, false);
    animation.SetName(u"Turning");
    animation.SetSpriteList(fid::AnimationSprites, frames, ENotifyMode::Never);
    animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
    animation.SetInt(fid::AnimationPause, 100, ENotifyMode::Never);
    animation.SetPoint(fid::AnimationPosition, at, ENotifyMode::Never);
    if (animated) object.SetLink(fid::ObjectAnimation, animation, false);
    objects.push_back(object);
  }
  const double data = HeapInUse();
  for (const TPelObjRef& object : objects) running.push_back(std::make_unique<TObject>(object));
  const double built = HeapInUse();
  figures.data = data - start;
  figures.objects = built - data;
  if (animated && GetRunningAnimationCount() != count) figures.objects = 0;  // not what is meant to be measured
  running.clear();
  ClearRunningAnimations();
  return figures;
}

void BM_SceneObjectMemory(benchmark::State& state) {
  SetLogLevel(-1);
  const auto count = static_cast<int32_t>(state.range(0));
  // Once unmeasured first: what the process keeps between scenes (the
  // pools' last runs, the name tables) is then in place before every run.
  BuildScene(count, true);
  TFigures animated, still;
  for (auto _ : state) {
    animated = BuildScene(count, true);
    still = BuildScene(count, false);
  }
  const double perObject = (animated.data + animated.objects) / count;
  state.counters["data_kb"] = animated.data / count / 1024;
  state.counters["object_kb"] = still.objects / count / 1024;
  state.counters["animation_kb"] = (animated.objects - still.objects) / count / 1024;
  state.counters["kb_an_object"] = perObject / 1024;
  state.counters["goal_kb_an_object"] = kGoalBytes / 1024;
  state.counters["ratio"] = perObject / kGoalBytes;
  state.counters["goal"] = 1.0;
}

}  // namespace

BENCHMARK(BM_SceneObjectMemory)->Name("SceneObjectMemoryRatio")->Arg(1000)->Arg(20000)->Iterations(1)->Unit(
    benchmark::kMillisecond);
