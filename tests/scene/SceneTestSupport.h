// Helpers of the scene-pass tests: a fixture with a fresh registry, physics
// world and recording seams, and fakes of the run-time objects the passes
// call (texts, animations, characters, way systems, movies, scenes, panes,
// behaviours), each logging its calls into the seams' shared log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ProcessWide.h"
#include "scene/SceneRuntimeService.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "sound/Movie.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace scene_test {

// Pads to at least six digits: 0xFF gives "0000FF" and 0x102030 gives "102030". A value with a top
// byte comes out with eight, such as "FF102030", which still fits the buffer.
inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

class TFakeText final : public TRenderedText {
 public:
  TFakeText(TCallLog& log, std::string name) : mLog(log), mName(std::move(name)) {}
  void ClearRenderEntity(TEntity) override {}
  void Update(int32_t dt) override { mLog.Add(mName + ".Update " + std::to_string(dt)); }
  // std::to_string writes a float with six decimals, so an alpha of 1 is logged as "1.000000" and
  // expected strings have to be spelled that way.
  void Render(const TMatrix3&, float alpha) override { mLog.Add(mName + ".Render " + std::to_string(alpha)); }

 private:
  TCallLog& mLog;
  std::string mName;
};

class TFakeAnimation final : public TOwnedAnimation {
 public:
  TFakeAnimation(TCallLog& log, std::string name) : mLog(log), mName(std::move(name)) {}
  void RemoveOwnerEntity(TEntity) override {}
  bool HasDrawable() const override { return drawable; }
  // Logs alpha, colour and direction. The matrix and the shader are left out, so a test on them
  // needs something other than the log.
  void Draw(const TMatrix3&, float alpha, uint32_t color, int32_t direction, TShader*) override {
    mLog.Add(mName + ".Draw " + std::to_string(alpha) + " " + Hex(color) + " " + std::to_string(direction));
  }
  // Only the width of the size is logged; a wrong height would not show here.
  void SetPositionAndSize(TPoint position, TSize size) override {
    mLog.Add(mName + ".SetPositionAndSize " + std::to_string(position.x) + "," + std::to_string(position.y) + " " +
             std::to_string(size.width));
  }
  TRect GetFrameRect() const override { return frame; }

  // A test sets `drawable` and `frame` before running a pass; the fake only reports them and never
  // changes them itself.
  bool drawable = true;
  TRect frame;

 private:
  TCallLog& mLog;
  std::string mName;
};

class TFakeCharacter final : public TSceneCharacter {
 public:
  explicit TFakeCharacter(TCallLog& log) : mLog(log) {}
  void SyncAnimationOnScene() override { mLog.Add("character.SyncAnimationOnScene"); }
  int32_t GetRenderDirection() const override { return direction; }
  int32_t direction = 90;

 private:
  TCallLog& mLog;
};

// Gives the same scale for every point, so a result does not depend on where the character stands.
class TFakeWaySystem final : public TSceneWaySystem {
 public:
  float GetScaleAt(const TPoint&) const override { return scale; }
  float scale = 100.0f;
};

class TFakeMovie final : public TMovie {
 public:
  explicit TFakeMovie(TCallLog& log) : mLog(log) {}
  // Logged so that a test can see when the movie is destroyed, and whether Close came before. The
  // log therefore has to outlive the movie.
  ~TFakeMovie() override { mLog.Add("movie.~TMovie"); }
  bool Init(bool) override { return true; }
  bool Open(const std::u16string&, const TMovieOpenOptions&) override { return true; }
  void SetBlendMode(int32_t) override {}
  void SetLoop(bool) override {}
  int32_t GetWidth() const override { return 320; }
  int32_t GetHeight() const override { return 200; }
  // Coordinates and sizes are cut to whole numbers for the log, so 10.9 appears as 10. The result
  // is `playing`, which a test sets to false to act out a movie that has ended.
  bool Draw(float x, float y, float width, float height) override {
    mLog.Add("movie.Draw " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(int(width)) +
             "x" + std::to_string(int(height)));
    return playing;
  }
  void Close() override { mLog.Add("movie.Close"); }
  bool playing = true;

 private:
  TCallLog& mLog;
};

// A scene without an entity or objects: lookups give -1 and the scene object is an empty
// reference. Just the light colour and the two savegame draws leave a trace in the log.
class TFakeScene final : public TGScene {
 public:
  explicit TFakeScene(TCallLog& log) : mLog(log) {}
  const TPelObjRef& GetSceneObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return false; }
  void UpdateSnoopFade(int32_t) override {}
  uint32_t GetLightmapColor(TPoint point, const TPelObjRef&) override {
    mLog.Add("scene.GetLightmapColor " + std::to_string(point.x) + "," + std::to_string(point.y));
    return lightmap;
  }
  void DrawSavegamePictures() override { mLog.Add("scene.DrawSavegamePictures"); }
  void DrawSavegameNames() override { mLog.Add("scene.DrawSavegameNames"); }
  uint32_t lightmap = 0x102030;

 private:
  TCallLog& mLog;
  TPelObjRef mObject;
};

class TFakeBehaviours final : public TRenderBehaviours {
 public:
  explicit TFakeBehaviours(TCallLog& log) : mLog(log) {}
  void RenderBehaviours() override { mLog.Add("behaviours.Render"); }

 private:
  TCallLog& mLog;
};

class TFakePane final : public TextScrollPane {
 public:
  explicit TFakePane(TCallLog& log) : mLog(log) {}
  void Draw() override { mLog.Add("pane.Draw"); }

 private:
  TCallLog& mLog;
};

// A fresh registry (with the record callbacks), physics world and seams.
class SceneFixture : public ::testing::Test {
 protected:
  // Runs after all members are built, so the systems are installed into the fresh registry and not
  // into the one that was there before.
  SceneFixture() { InstallSceneSystems(); }

  // A new entity under `parent` (-1 for a root).
  TEntity Create(int32_t parent = -1) {
    // CreateEntity takes the parent from the registry's current parent. It is set back to -1 at
    // once, or the next entity made elsewhere would hang under this one's parent.
    registry.SetCurrentParent(parent);
    const TEntity entity = registry.CreateEntity();
    registry.SetCurrentParent(-1);
    return entity;
  }

  // The seams first: records still holding fakes log into them as the
  // registry goes.
  TRecordingSceneSeams seams;
  TCallLog& log = seams.log;
  TProcessWideScope<ERegistry> freshRegistry;
  // Must stay below freshRegistry: members are built in the order of declaration, and GetRegistry
  // has to be asked once the new registry is in place.
  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  TTestWorld world;
};

}  // namespace scene_test
