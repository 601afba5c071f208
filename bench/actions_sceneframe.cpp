// A whole scene frame of the player against LÖVE 11.4 (bench/LovePeer.h).
// The player's side is the game control with the demo game loaded (its
// command interface, cursor, fonts and texts), standing in a scene of its
// own: 1,000 objects, each showing an endless animation of four 32 × 32
// frames (100 ms a frame, object i starting at frame i % 4), and 5
// characters walking to and fro along their rows on the scene's way system,
// in walk animations of two frames a direction. One frame is what the
// player's main loop does: the game control's per-frame update and its
// frame paint (game/FramePaint.cpp) with the present, the clock advanced
// 16 ms a frame. SceneFrameRatio has no scene background (the frame starts
// on the clear colour); SceneFrameBackgroundRatio has the demo's harbour
// (1280 × 720, opaque) as the scene's background. LÖVE draws the same
// pictures (bench/peers/sprites/scene.lua; the pictures written by
// make_scene_pictures.py there) from one atlas through quads, nearest
// filtered, at the same places from the same clock, the background and the
// demo's command bar and cursor included. Both present without vsync on one
// private Xvfb with llvmpipe; each reports the wall time from one present to
// the next. The two take turns (the order swapped every pair) and the ratio
// is the median of the engine's frame medians over the median of LÖVE's
// (goals: ratio <= 1.0 without a background, <= 0.7 with one). The engine's
// main-thread CPU time a frame and its update and paint shares are given
// beside it.
//
// PEL_BENCH_PAIRS sets the pairs per repetition (default 5);
// PEL_BENCH_SCENE_PICTURE=FILE.ppm writes the last frame of the engine's
// first run there, to look at; PEL_BENCH_COMPOSED=1 tells the back end that
// its back buffer keeps no alpha, so that every frame goes through the
// render target and the compose pass (to measure what that costs).
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>

#include "actions/character/Character.h"
#include "actions/runtime/ActionRuntimeService.h"
#include "bench/LovePeer.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "game/CharacterList.h"
#include "game/GameControl.h"
#include "game/GameSceneHost.h"
#include "game/SceneControl.h"
#include "media/fonts/FontManager.h"
#include "media/pictures/PictureIO.h"
#include "scene/SceneRuntimeService.h"
#include "scene/animation/RunningAnimations.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/game/PresentReader.h"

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

TSprite Picture(const std::string& path, int32_t width, int32_t height) {
  TSprite sprite;
  sprite.SetPath(TCompactString(path.c_str()));
  sprite.SetSize(width, height);
  return sprite;
}
TSprite PeerPicture(const std::string& name, int32_t width, int32_t height) {
  return Picture(kPeer + "/" + name, width, height);
}

// The objects' places, as bench/peers/sprites/scene.lua has them.
TPoint ObjectPosition(int i) { return TPoint((i * 37) % (kWidth - 32), (i * 53) % (kHeight - 32)); }
// The characters' rows and the ends of their walks.
TPoint CharacterStart(int k) { return TPoint(100 + k * 200, 150 + k * 120); }
constexpr int kWalkLeft = 100;
constexpr int kWalkRight = 1180;
// Where the mouse stands (the cursor drawn there), as LÖVE's side has it.
constexpr TPoint kMouse{640, 400};

class TBenchClock final : public TFrameClock {
 public:
  uint32_t Ticks() override { return now; }
  uint32_t now = 1000;
};

// The demo game in the player's game control, its services as the player
// installs them, and the scene of the benchmark; kept for the whole program
// (the window first, so that it goes last).
class TSceneFrames {
 public:
  static TSceneFrames& Get() {
    static TSceneFrames frames;
    return frames;
  }
  const std::string& Failure() const { return mWindow.Failure(); }
  // The back end's draws and clears a frame in the last run.
  double DrawsPerFrame() const { return mDrawsPerFrame; }

  // The median frame time (ms) of kFrames frames, the scene with or without
  // its background; adds the main thread's CPU time a frame (ms) to `cpuMs`,
  // that of the game control's update to `updateMs` and that of the frame
  // paint (with the present) to `paintMs`.
  double Run(bool background, double& cpuMs, double& updateMs, double& paintMs) {
    ShowBackground(background);
    const int64_t writes0 = int64_t(GetGraphicsSubSystem()->writes);
    std::vector<double> times;
    double update = 0;
    double paint = 0;
    const double cpu0 = love_peer::ThreadCpuMs();
    auto last = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kWarmup + kFrames; ++frame) {
      SDL_PumpEvents();
      const double u0 = love_peer::ThreadCpuMs();
      KeepWalking();
      mClock.now += kStepMs;
      mControl->MainLoop();
      const double p0 = love_peer::ThreadCpuMs();
      update += p0 - u0;
      mPictureDue = frame == kWarmup + kFrames - 1 && !mPictureWritten;
      mControl->Paint();
      paint += love_peer::ThreadCpuMs() - p0;
      const auto now = std::chrono::steady_clock::now();
      if (frame >= kWarmup) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    mDrawsPerFrame = double(int64_t(GetGraphicsSubSystem()->writes) - writes0) / double(kWarmup + kFrames);
    cpuMs += (love_peer::ThreadCpuMs() - cpu0) / double(kWarmup + kFrames);
    updateMs += update / double(kWarmup + kFrames);
    paintMs += paint / double(kWarmup + kFrames);
    return Median(times);
  }

 private:
  TSceneFrames() {
    if (!mWindow.Failure().empty()) return;
    for (const std::string name : {"frame0.png", "walk_90_0.png"}) {
      TPictureIO probe;
      probe.SetPath(TCompactString((kPeer + "/" + name).c_str()));
      if (!probe.EnsureLoaded(0)) {
        mWindow.Fail("bench/peers/sprites/" + name + " did not load (run make_scene_pictures.py there)");
        return;
      }
    }
    if (const char* composed = std::getenv("PEL_BENCH_COMPOSED"); composed && std::string(composed) == "1")
      GetGraphicsSubSystem()->backBufferAlpha = false;
    // The player records its frames to leave out the still ones; every
    // frame here changes, so the record's copy and compare are counted.
    GetGraphicsSubSystem()->LeaveOutStillFrames(true);
    // The demo's pictures are found from its own folder, as the player
    // finds them next to the game.
    std::error_code error;
    std::filesystem::current_path(PEL_DEMO_SOURCE, error);
    mControl = std::make_unique<THGameControl>();
    mActions = std::make_unique<TActionRuntimeService>(*mControl->GetGame());
    mActionsScope.emplace(mActions.get());
    mControl->SetFontManager(std::make_unique<TFontManager>());
    std::u16string path = u"demo.ped";
    std::u16string password;
    if (error || !mControl->PreloadGame(path, password, false) || !mControl->LoadGameData(path, password, u"", false)) {
      mWindow.Fail("the demo game (" + std::string(PEL_DEMO_SOURCE) + "/demo.ped) did not load");
      return;
    }
    mControl->AttachToGameObject();
    BuildScene();
    for (int k = 0; k < kCharacters; ++k) AddCharacter(k);
    mControl->GetMousePosition() = kMouse;
    mControl->Hover(kMouse);
    // Every picture loaded before the frames, as the preloader has them.
    for (const bool background : {true, false}) {
      ShowBackground(background);
      for (int frame = 0; frame < 3; ++frame) {
        mClock.now += kStepMs;
        mControl->MainLoop();
        mControl->Paint();
      }
    }
  }
  ~TSceneFrames() {
    mControl.reset();
    mActionsScope.reset();
    mActions.reset();
    ClearRunningAnimations();
    ResetAllContainers();
    TPictureIO::ResetAll();
  }

  // The scene's background: the demo's harbour, or none; the scene entered
  // again when that changes.
  void ShowBackground(bool background) {
    if (mBackgroundShown == int(background)) return;
    mBackgroundShown = int(background);
    mScene.SetSprite(fid::SceneSprite, background ? Picture("gfx\\harbour.png", kWidth, kHeight) : TSprite(),
                     ENotifyMode::Never);
    // The scene takes its background when it is entered; the walkers start
    // their rows again.
    mControl->GetSceneControl().ChangeScene(mScene, false, false);
    for (size_t k = 0; k < mWalkers.size(); ++k) mWalkers[k]->PlaceOnScene(mScene, CharacterStart(int(k)), 90);
  }

  // The last frame of the first run, when asked for: the back buffer as a
  // binary PPM (rows top down).
  void WritePicture() {
    mPictureWritten = true;
    mPictureDue = false;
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

  // The scene, its way system over the whole view, and its objects, each
  // with an animation of its own.
  void BuildScene() {
    TPellucineGame& game = *mControl->GetGame();
    mScene = game.CreateObject(eScenes, TPelObjRef(), -1, false);
    mScene.SetName(u"Bench");
    mScene.SetInt(fid::SceneBrightness, 100, ENotifyMode::Never);
    TPelObjRef ways = game.CreateObject(eWaySystems, mScene, fid::SceneWaySystems, false);
    ways.SetPointList(fid::WaySystemBorder, TPointList{{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}},
                      ENotifyMode::Never);
    mScene.SetLink(fid::SceneCurrentWaySystem, ways, false);

    // Object i starts at frame i % 4 (its list turned by that much), as
    // LÖVE's side has it: neighbours are out of step.
    TSpriteList turned[4];
    for (int start = 0; start < 4; ++start)
      for (int i = 0; i < 4; ++i)
        turned[start].push_back(PeerPicture("frame" + std::to_string((start + i) % 4) + ".png", 32, 32));
    for (int i = 0; i < kObjects; ++i) {
      TPelObjRef object = game.CreateObject(eObjects, mScene, fid::SceneObjects, false);
      object.SetName(u"Sprite " + FromUtf8(std::to_string(i)));
      if (TPellucineObject* raw = object.Get()) raw->GetTypeGroup()->RunStateCallback(raw);
      const TPoint at = ObjectPosition(i);
      object.SetPoint(fid::ObjectPosition, at, ENotifyMode::Never);
      object.SetInt(fid::ObjectCenter, at.y + 32, ENotifyMode::Never);
      object.SetInt(fid::ObjectVisibility, 100, ENotifyMode::Never);
      TPelObjRef animation = game.CreateObject(eAnimations, object, fid::ObjectAnimations, false);
      animation.SetName(u"Turning");
      animation.SetSpriteList(fid::AnimationSprites, turned[i % 4], ENotifyMode::Never);
      animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
      animation.SetInt(fid::AnimationPause, 100, ENotifyMode::Never);
      animation.SetPoint(fid::AnimationPosition, at, ENotifyMode::Never);
      object.SetLink(fid::ObjectAnimation, animation, false);
    }
  }

  // A character of its own, with an outfit of walk and standing animations
  // a direction, on the scene and in the game control's list.
  void AddCharacter(int k) {
    TPellucineGame& game = *mControl->GetGame();
    TPelObjRef character = game.CreateObject(eCharacters, game.GetGame(), fid::GameCharacterLinks, false);
    character.SetName(u"Walker " + FromUtf8(std::to_string(k)));
    character.SetLink(fid::CharacterScene, mScene, false);
    character.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
    character.SetInt(fid::CharacterTint, 0xFFFFFF, ENotifyMode::Never);
    character.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
    character.SetInt(fid::CharacterDirection, 90, ENotifyMode::Never);
    character.SetPoint(fid::CharacterPosition, CharacterStart(k), ENotifyMode::Never);
    character.SetPoint(fid::CharacterDestination, CharacterStart(k), ENotifyMode::Never);
    TPelObjRef outfit = game.CreateObject(eOutfits, character, fid::CharacterOutfits, false);
    outfit.SetName(u"Walking");
    for (int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations, fid::OutfitTalkAnimations,
                         fid::OutfitTurnAnimations})
      outfit.SetLinks(list, TPellucineObjectList(), false);
    for (const int direction : kDirections) {
      const std::string stem = "walk_" + std::to_string(direction) + "_";
      for (const int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations}) {
        TPelObjRef animation = game.CreateObject(eAnimations, outfit, list, false);
        animation.SetName(FromUtf8(stem + (list == fid::OutfitWalkAnimations ? "walk" : "stand")));
        animation.SetInt(fid::AnimationDirection, direction, ENotifyMode::Never);
        TSpriteList frames{PeerPicture(stem + "0.png", 24, 48)};
        if (list == fid::OutfitWalkAnimations) frames.push_back(PeerPicture(stem + "1.png", 24, 48));
        animation.SetSpriteList(fid::AnimationSprites, frames, ENotifyMode::Never);
        animation.SetInt(fid::AnimationPause, 150, ENotifyMode::Never);
        animation.SetPoint(fid::AnimationCenter, TPoint(12, 48), ENotifyMode::Never);
      }
    }
    outfit.SetInt(fid::OutfitCharacterSpeed, 100, ENotifyMode::Never);
    outfit.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
    character.SetLink(fid::CharacterCurrentOutfit, outfit, false);
    std::unique_ptr<TShellCharacter> made = mActions->CreateCharacter(character, mScene);
    mWalkers.push_back(static_cast<THCharacter*>(made.get()));
    mCharacterObjects.push_back(character);
    mControl->GetCharacterList().Add(std::move(made));
  }

  // A character that has arrived walks to the other end of its row.
  void KeepWalking() {
    for (size_t k = 0; k < mWalkers.size(); ++k) {
      if (mWalkers[k]->GetState() == eStateWalking) continue;
      const TPoint at = mWalkers[k]->GetPosition();
      const int x = at.x >= (kWalkLeft + kWalkRight) / 2 ? kWalkLeft : kWalkRight;
      mCharacterObjects[k].SetPoint(fid::CharacterDestination, TPoint(x, at.y), ENotifyMode::IfChanged);
    }
  }

  love_peer::TBenchWindow mWindow;
  TBenchClock mClock;
  // The player's presentation, the picture of the frame taken first when
  // one is due.
  TPresentReader mPresenter{[this] {
                              if (mPictureDue) WritePicture();
                            },
                            true};
  TGameSceneHost mHost;
  std::unique_ptr<TSceneRuntimeService> mRuntime = MakeSceneSystemsRuntime(mHost);
  TProcessWideScope<TSceneRuntimeService> mRuntimeScope{mRuntime.get()};
  TServicesScope mServices{[this](TServices& s) {
    AddStorageServices(s);
    AddAppServices(s);
    AddActionServices(s);
    s.renderer = &mPresenter;
    s.frameClock = &mClock;
  }};
  std::unique_ptr<THGameControl> mControl;
  std::unique_ptr<TActionRuntimeService> mActions;
  std::optional<TProcessWideScope<TActionService>> mActionsScope;
  TPelObjRef mScene;
  int mBackgroundShown = -1;
  std::vector<THCharacter*> mWalkers;
  std::vector<TPelObjRef> mCharacterObjects;
  bool mPictureDue = false;
  bool mPictureWritten = false;
  double mDrawsPerFrame = 0;
};

// The engine against LÖVE, `background` telling whether the scene has one.
void SceneFrameRatio(benchmark::State& state, bool background, double goal) {
  TSceneFrames& engine = TSceneFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  std::vector<double> ours, theirs;
  double cpuMs = 0, updateMs = 0, paintMs = 0;
  std::string error;
  const std::vector<std::string> args{"scene", std::to_string(kFrames), std::to_string(kWarmup),
                                      background ? "background" : "plain", PEL_DEMO_SOURCE};
  for (auto _ : state) {
    for (int pair = 0; pair < love_peer::Pairs(); ++pair) {
      const bool engineFirst = pair % 2 == 0;
      if (engineFirst) ours.push_back(engine.Run(background, cpuMs, updateMs, paintMs));
      const double love = Median(love_peer::RunLove(kPeer, args, kFrames, error));
      if (love <= 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      theirs.push_back(love);
      if (!engineFirst) ours.push_back(engine.Run(background, cpuMs, updateMs, paintMs));
    }
  }
  const double engineMs = Median(ours), loveMs = Median(theirs);
  const double runs = ours.empty() ? 1.0 : double(ours.size());
  state.counters["engine_ms_per_frame"] = engineMs;
  state.counters["engine_main_thread_cpu_ms_per_frame"] = cpuMs / runs;
  state.counters["engine_update_cpu_ms_per_frame"] = updateMs / runs;
  state.counters["engine_paint_cpu_ms_per_frame"] = paintMs / runs;
  state.counters["engine_draws_per_frame"] = engine.DrawsPerFrame();
  state.counters["love_ms_per_frame"] = loveMs;
  state.counters["ratio"] = loveMs > 0 ? engineMs / loveMs : 0;
  state.counters["goal"] = goal;
  state.SetLabel("goal: ratio <= " + std::string(goal < 1.0 ? "0.7" : "1.0") +
                 " (player frame paint / LÖVE 11.4 wall time a frame)");
}

void BM_SceneFrameRatio(benchmark::State& state) { SceneFrameRatio(state, false, 1.0); }
void BM_SceneFrameBackgroundRatio(benchmark::State& state) { SceneFrameRatio(state, true, 0.7); }

BENCHMARK(BM_SceneFrameRatio)->Name("SceneFrameRatio")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrameBackgroundRatio)
    ->Name("SceneFrameBackgroundRatio")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The engine's frames alone (no peer): its main-thread CPU time a frame, to
// compare changes of the engine side, or to run under a profiler; argument 1
// with the background.
void BM_SceneFrameEngine(benchmark::State& state) {
  TSceneFrames& engine = TSceneFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  double cpuMs = 0, updateMs = 0, paintMs = 0, runs = 0;
  for (auto _ : state) {
    state.counters["engine_ms_per_frame"] = engine.Run(state.range(0) != 0, cpuMs, updateMs, paintMs);
    ++runs;
  }
  state.counters["engine_main_thread_cpu_ms_per_frame"] = cpuMs / runs;
  state.counters["engine_update_cpu_ms_per_frame"] = updateMs / runs;
  state.counters["engine_paint_cpu_ms_per_frame"] = paintMs / runs;
  state.counters["engine_draws_per_frame"] = engine.DrawsPerFrame();
}

BENCHMARK(BM_SceneFrameEngine)->Name("SceneFrameEngine")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
