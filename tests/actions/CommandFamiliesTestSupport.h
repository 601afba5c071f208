// The fixture of the interface, animation and game-control command tests:
// the character fixture with the street as a recording run-time scene, the
// hero as the shell's run-time character (with interfaces a test gives it),
// a marker value that a part sets, and helpers that run an action.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "database/ActionPartCommands.h"
#include "scene/SceneRuntimeService.h"
#include "scene/interaction/InteractionState.h"
#include "tests/actions/CharacterTestSupport.h"

// A run-time scene and interface that record what the action parts ask of
// them ("scene.<call> ..."): the light-map fade, the hotspot markers, the
// savegame slots. `menu` answers IsMenu.
class TCommandScene final : public TGScene {
 public:
  TCommandScene(TCallLog& log, TPelObjRef scene) : mLog(log), mScene(std::move(scene)) {}
  const TPelObjRef& GetSceneObject() const override { return mScene; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return menu; }
  void UpdateSnoopFade(int32_t dt) override { mLog.Add("scene.UpdateSnoopFade " + std::to_string(dt)); }
  void SetLightmapFade(int32_t duration) override { mLog.Add("scene.SetLightmapFade " + std::to_string(duration)); }
  void ShowSnoopMarkers(bool show, int32_t duration) override {
    mLog.Add(std::string("scene.ShowSnoopMarkers ") + (show ? "show " : "hide ") + std::to_string(duration));
  }
  void ScrollSavegames(bool up) override { mLog.Add(std::string("scene.ScrollSavegames ") + (up ? "up" : "down")); }

  bool menu = false;

 private:
  TCallLog& mLog;
  TPelObjRef mScene;
};

// An interface that is only its Interfaces object.
class TCommandInterface final : public THInterface {
 public:
  explicit TCommandInterface(TPelObjRef interface) : mInterface(std::move(interface)) {}
  const TPelObjRef& GetInterfaceObject() const override { return mInterface; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint) const override { return false; }

 private:
  TPelObjRef mInterface;
};

// A scene runtime whose current scene is `scene` (null: none); the rest
// does nothing.
class TCommandSceneRuntime final : public TSceneRuntimeService {
 public:
  void SetUpSceneSystems() override {}
  void UpdateAnimations(int32_t) override {}
  bool IsActiveCursorTarget(const TInteractionState&) override { return false; }
  void UpdateSceneSystems(int32_t, TPoint) override {}
  void DeleteRunningAnimations() override {}
  void DeleteActionAreas() override {}
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
  TGScene* GetCurrentScene() override { return scene; }

  TGScene* scene = nullptr;
};

// A character whose interface list a test sets (what the game control's
// interface loading would give it).
class TInterfacesCharacter final : public TGCharacter {
 public:
  using TGCharacter::TGCharacter;
  void SetInterfaces(std::vector<THInterface*> interfaces) { mInterfaces = std::move(interfaces); }
};

class TCommandFamiliesTest : public TCharacterTest {
 protected:
  TCommandFamiliesTest() : marker(MakeValue(u"marker", 0)) {
    runtime.scene = &scene;
    shell.characters = {{world.hero, hero.get()}};
    shell.currentCharacter = hero.get();
    world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  }

  // A part that sets the marker to `value`.
  TPartSpec Mark(int32_t value = 1) { return {.command = acmd::SetValue, .i = 0, .altInt = value, .link = marker}; }
  int32_t Marker() const { return marker.GetInt(fid::ValueInt); }
  // Starts an action of these parts and runs one frame; the run (null once
  // it finished and was removed).
  TGAction* Run(std::initializer_list<TPartSpec> parts, const std::u16string& name = u"a") {
    last = MakeAction(name, parts);
    StartAction(last);
    Frame(16);
    return RunningActions().FindFirstUnfinished(last);
  }
  bool Logged(const std::string& call) const { return seams.log.Contains(call); }
  // The calls of the game control and the scene, in order (not the
  // profiler's).
  std::vector<std::string> ShellCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : seams.log.Calls())
      if (call.starts_with("shell.") || call.starts_with("scene.")) calls.push_back(call);
    return calls;
  }
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }

  TPelObjRef marker;
  TPelObjRef last;  // the action Run made
  TCommandSceneRuntime runtime;
  TCommandScene scene{seams.log, world.street};
  TProcessWideScope<TSceneRuntimeService> runtimeScope{&runtime};
  std::unique_ptr<TInterfacesCharacter> hero = std::make_unique<TInterfacesCharacter>(world.hero, world.street);
};
