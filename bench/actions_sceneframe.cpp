// A whole scene frame against LÖVE 11.4 (bench/LovePeer.h): a scene of the
// test world (tests/support/TestWorld.h) given 1,000 objects, each showing an
// endless animation of four 32 × 32 frames (100 ms a frame), and 5 characters
// (the world's hero and sailor and three more) walking to and fro along their
// rows on the scene's way system, in walk animations of two frames a
// direction. One frame of the engine is what the game control does for the
// scene: the characters' update, the running animations, UpdateScene,
// RenderEntities of the scene and the present, with the clock advanced 16 ms
// a frame. LÖVE draws the same pictures (bench/peers/sprites/scene.lua; the
// pictures written by make_scene_pictures.py there) at the same places from
// the same clock. Both clear to black and present without vsync on one
// private Xvfb with llvmpipe; each reports the wall time from one present to
// the next. The two take turns (the order swapped every pair) and the ratio
// is the median of the engine's frame medians over the median of LÖVE's
// (goal: ratio <= 1). The engine's main-thread CPU time a frame and its
// update and RenderEntities shares are given beside it.
//
// PEL_BENCH_PAIRS sets the pairs per repetition (default 5);
// PEL_BENCH_SCENE_PICTURE=FILE.ppm writes the last frame of the engine's
// first run there, to look at.
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "bench/LovePeer.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "storage/StorageServices.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

using love_peer::kHeight;
using love_peer::kWidth;
using love_peer::Median;

constexpr int kObjects = 1000;
constexpr int kCharacters = 5;
constexpr int kStepMs = 16;
constexpr int kWarmup = 10;
constexpr int kFrames = 150;
constexpr int kDirections[4] = {0, 90, 180, 270};

const std::string kPeer = std::string(PEL_BENCH_PEERS) + "/sprites";

TSprite Picture(const std::string& name, int32_t width, int32_t height) {
  TSprite sprite;
  sprite.SetPath(TCompactString((kPeer + "/" + name).c_str()));
  sprite.SetSize(width, height);
  return sprite;
}

// The objects' places, as bench/peers/sprites/scene.lua has them.
TPoint ObjectPosition(int i) { return TPoint((i * 37) % (kWidth - 32), (i * 53) % (kHeight - 32)); }
// The characters' rows and the ends of their walks.
TPoint CharacterStart(int k) { return TPoint(100 + k * 200, 150 + k * 120); }
constexpr int kWalkLeft = 100;
constexpr int kWalkRight = 1180;

// The game data and its run-time objects, kept for the whole program (the
// window first, so that it goes last).
class TSceneFrames {
 public:
  static TSceneFrames& Get() {
    static TSceneFrames frames;
    return frames;
  }
  const std::string& Failure() const { return mWindow.Failure(); }

  // The median frame time (ms) of kFrames frames; adds the main thread's CPU
  // time a frame (ms) to `cpuMs`, that of the update to `updateMs` and that
  // of RenderEntities (the draw submission) to `renderMs`.
  double Run(double& cpuMs, double& updateMs, double& renderMs) {
    TGraphicsInterface& renderer = mWindow.Renderer();
    std::vector<double> times;
    double update = 0;
    double render = 0;
    const double cpu0 = love_peer::ThreadCpuMs();
    auto last = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kWarmup + kFrames; ++frame) {
      SDL_PumpEvents();
      const double u0 = love_peer::ThreadCpuMs();
      KeepWalking();
      for (auto& character : mCharacters) character->Update(kStepMs);
      UpdateRunningAnimations(kStepMs);
      UpdateScene(kStepMs, TPoint(0, 0));
      update += love_peer::ThreadCpuMs() - u0;
      renderer.BeginFrame(true, 0, EFrameEnd::kComposed);
      const double r0 = love_peer::ThreadCpuMs();
      RenderEntities(mSceneEntity);
      render += love_peer::ThreadCpuMs() - r0;
      renderer.EndFrame(false, true);
      if (frame == kWarmup + kFrames - 1 && !mPictureWritten) WritePicture();
      renderer.Present();
      const auto now = std::chrono::steady_clock::now();
      if (frame >= kWarmup) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    cpuMs += (love_peer::ThreadCpuMs() - cpu0) / double(kWarmup + kFrames);
    updateMs += update / double(kWarmup + kFrames);
    renderMs += render / double(kWarmup + kFrames);
    return Median(times);
  }

 private:
  TSceneFrames() : mWorld(mGame) {
    if (!mWindow.Failure().empty()) return;
    for (const std::string name : {"frame0.png", "walk_90_0.png"}) {
      TPictureIO probe;
      probe.SetPath(TCompactString((kPeer + "/" + name).c_str()));
      if (!probe.EnsureLoaded(0)) {
        mWindow.Fail("bench/peers/sprites/" + name + " did not load (run make_scene_pictures.py there)");
        return;
      }
    }
    InstallSceneSystems();
    BuildScene();
    for (int k = 0; k < kCharacters; ++k) AddCharacter(k);
    // Every picture loaded before the frames, as the preloader has them.
    for (int frame = 0; frame < 3; ++frame) {
      for (auto& character : mCharacters) character->Update(kStepMs);
      UpdateRunningAnimations(kStepMs);
      UpdateScene(kStepMs, TPoint(0, 0));
      mWindow.Renderer().BeginFrame(true, 0, EFrameEnd::kComposed);
      RenderEntities(mSceneEntity);
      mWindow.Renderer().EndFrame(false, true);
    }
  }

  // The last frame of the first run, when asked for: the back buffer as a
  // binary PPM (rows top down).
  void WritePicture() {
    mPictureWritten = true;
    const char* path = std::getenv("PEL_BENCH_SCENE_PICTURE");
    if (!path) return;
    std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    FILE* out = std::fopen(path, "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int y = kHeight - 1; y >= 0; --y) std::fwrite(&rgb[size_t(y) * kWidth * 3], 1, size_t(kWidth) * 3, out);
    std::fclose(out);
  }
  ~TSceneFrames() {
    mCharacters.clear();
    mObjects.clear();
    ClearRunningAnimations();
    TPictureIO::ResetAll();
  }

  // The scene's entity (no background: both sides clear to black) and its
  // objects, each with an animation of its own.
  void BuildScene() {
    ERegistry& registry = GetRegistry();
    mSceneEntity = registry.CreateEntity();
    registry.Emplace<ERenderable>(mSceneEntity);
    registry.Emplace<EActive>(mSceneEntity);
    registry.Emplace<RTransform>(mSceneEntity);
    registry.Emplace<RColor>(mSceneEntity);
    RSceneScroll& scroll = registry.Emplace<RSceneScroll>(mSceneEntity);
    scroll.viewWidth = kWidth;
    scroll.viewHeight = kHeight;
    scroll.sceneWidth = kWidth;
    scroll.sceneHeight = kHeight;

    TPelObjRef& street = mWorld.street;
    TPelObjRef ways = mGame.CreateObject(eWaySystems, street, fid::SceneWaySystems, false);
    ways.SetPointList(fid::WaySystemBorder, TPointList{{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}},
                      ENotifyMode::Never);
    street.SetLink(fid::SceneCurrentWaySystem, ways, false);
    mGame.GetGame().SetLink(fid::GameCurrentScene, street, false);

    TSpriteList frames;
    for (int i = 0; i < 4; ++i) frames.push_back(Picture("frame" + std::to_string(i) + ".png", 32, 32));
    registry.SetCurrentParent(int32_t(mSceneEntity));
    for (int i = 0; i < kObjects; ++i) {
      TPelObjRef object = mGame.CreateObject(eObjects, street, fid::SceneObjects, false);
      object.SetName(u"Sprite " + FromUtf8(std::to_string(i)));
      if (TPellucineObject* raw = object.Get()) raw->GetTypeGroup()->RunStateCallback(raw);
      const TPoint at = ObjectPosition(i);
      object.SetPoint(fid::ObjectPosition, at, ENotifyMode::Never);
      object.SetInt(fid::ObjectCenter, at.y + 32, ENotifyMode::Never);
      TPelObjRef animation = mGame.CreateObject(eAnimations, object, fid::ObjectAnimations, false);
      animation.SetName(u"Turning");
      animation.SetSpriteList(fid::AnimationSprites, frames, ENotifyMode::Never);
      animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
      animation.SetInt(fid::AnimationPause, 100, ENotifyMode::Never);
      animation.SetPoint(fid::AnimationPosition, at, ENotifyMode::Never);
      object.SetLink(fid::ObjectAnimation, animation, false);
      mObjects.push_back(std::make_unique<TObject>(object));
    }
    registry.SetCurrentParent(-1);
  }

  // The world's hero and sailor, then characters of their own, each with an
  // outfit of walk and standing animations a direction.
  void AddCharacter(int k) {
    TPelObjRef character =
        k == 0 ? mWorld.hero
        : k == 1
            ? mWorld.sailor
            : mGame.CreateObject(eCharacters, mGame.GetGame(), fid::GameCharacterLinks, false);
    if (k >= 2) character.SetName(u"Walker " + FromUtf8(std::to_string(k)));
    character.SetLink(fid::CharacterScene, mWorld.street, false);
    character.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
    character.SetInt(fid::CharacterTint, 0xFFFFFF, ENotifyMode::Never);
    character.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
    character.SetInt(fid::CharacterDirection, 90, ENotifyMode::Never);
    TPelObjRef outfit = mGame.CreateObject(eOutfits, character, fid::CharacterOutfits, false);
    outfit.SetName(u"Walking");
    for (int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations, fid::OutfitTalkAnimations,
                         fid::OutfitTurnAnimations})
      outfit.SetLinks(list, TPellucineObjectList(), false);
    for (const int direction : kDirections) {
      const std::string stem = "walk_" + std::to_string(direction) + "_";
      for (const int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations}) {
        TPelObjRef animation = mGame.CreateObject(eAnimations, outfit, list, false);
        animation.SetName(FromUtf8(stem + (list == fid::OutfitWalkAnimations ? "walk" : "stand")));
        animation.SetInt(fid::AnimationDirection, direction, ENotifyMode::Never);
        TSpriteList frames{Picture(stem + "0.png", 24, 48)};
        if (list == fid::OutfitWalkAnimations) frames.push_back(Picture(stem + "1.png", 24, 48));
        animation.SetSpriteList(fid::AnimationSprites, frames, ENotifyMode::Never);
        animation.SetInt(fid::AnimationPause, 150, ENotifyMode::Never);
        animation.SetPoint(fid::AnimationCenter, TPoint(12, 48), ENotifyMode::Never);
      }
    }
    outfit.SetInt(fid::OutfitCharacterSpeed, 100, ENotifyMode::Never);
    outfit.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
    character.SetLink(fid::CharacterCurrentOutfit, outfit, false);
    GetRegistry().SetCurrentParent(int32_t(mSceneEntity));
    auto walker = std::make_unique<THCharacter>(character, mWorld.street);
    GetRegistry().SetCurrentParent(-1);
    walker->ApplyCharacterData();
    walker->PlaceOnScene(mWorld.street, CharacterStart(k), 90);
    mCharacters.push_back(std::move(walker));
    mCharacterObjects.push_back(character);
  }

  // A character that has arrived walks to the other end of its row.
  void KeepWalking() {
    for (size_t k = 0; k < mCharacters.size(); ++k) {
      if (mCharacters[k]->GetState() == eStateWalking) continue;
      const TPoint at = mCharacters[k]->GetPosition();
      const int x = at.x >= (kWalkLeft + kWalkRight) / 2 ? kWalkLeft : kWalkRight;
      mCharacterObjects[k].SetPoint(fid::CharacterDestination, TPoint(x, at.y), ENotifyMode::IfChanged);
    }
  }

  love_peer::TBenchWindow mWindow;
  TServicesScope mStorage{[](TServices& s) { AddStorageServices(s); }};
  TProcessWideScope<ERegistry> mRegistry;
  TProcessWideScope<EPhysicsSystem> mPhysics;
  TProcessWideScope<TRunningAnimationList> mAnimations;
  TPellucineGame mGame;
  TTestWorld mWorld;
  TEntity mSceneEntity = 0;
  std::vector<std::unique_ptr<TObject>> mObjects;
  std::vector<std::unique_ptr<THCharacter>> mCharacters;
  std::vector<TPelObjRef> mCharacterObjects;
  bool mPictureWritten = false;
};

void BM_SceneFrameRatio(benchmark::State& state) {
  TSceneFrames& engine = TSceneFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  std::vector<double> ours, theirs;
  double cpuMs = 0, updateMs = 0, renderMs = 0;
  std::string error;
  for (auto _ : state) {
    for (int pair = 0; pair < love_peer::Pairs(); ++pair) {
      const bool engineFirst = pair % 2 == 0;
      if (engineFirst) ours.push_back(engine.Run(cpuMs, updateMs, renderMs));
      const double love =
          Median(love_peer::RunLove(kPeer, {"scene", std::to_string(kFrames), std::to_string(kWarmup)}, kFrames, error));
      if (love <= 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      theirs.push_back(love);
      if (!engineFirst) ours.push_back(engine.Run(cpuMs, updateMs, renderMs));
    }
  }
  const double engineMs = Median(ours), loveMs = Median(theirs);
  const double runs = ours.empty() ? 1.0 : double(ours.size());
  state.counters["engine_ms_per_frame"] = engineMs;
  state.counters["engine_main_thread_cpu_ms_per_frame"] = cpuMs / runs;
  state.counters["engine_update_cpu_ms_per_frame"] = updateMs / runs;
  state.counters["engine_render_cpu_ms_per_frame"] = renderMs / runs;
  state.counters["love_ms_per_frame"] = loveMs;
  state.counters["ratio"] = loveMs > 0 ? engineMs / loveMs : 0;
  state.counters["goal"] = 1.0;
  state.SetLabel("goal: ratio <= 1.0 (engine / LÖVE 11.4 wall time a frame)");
}

BENCHMARK(BM_SceneFrameRatio)->Name("SceneFrameRatio")->Iterations(1)->Unit(benchmark::kMillisecond);

// The engine's frames alone (no peer): its main-thread CPU time a frame, to
// compare changes of the engine side, or to run under a profiler.
void BM_SceneFrameEngine(benchmark::State& state) {
  TSceneFrames& engine = TSceneFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  double cpuMs = 0, updateMs = 0, renderMs = 0, runs = 0;
  for (auto _ : state) {
    engine.Run(cpuMs, updateMs, renderMs);
    ++runs;
  }
  state.counters["engine_main_thread_cpu_ms_per_frame"] = cpuMs / runs;
  state.counters["engine_update_cpu_ms_per_frame"] = updateMs / runs;
  state.counters["engine_render_cpu_ms_per_frame"] = renderMs / runs;
}

BENCHMARK(BM_SceneFrameEngine)->Name("SceneFrameEngine")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
