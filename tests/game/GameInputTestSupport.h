// Shared by the input tests (GameInputTest, GameInputClickTest,
// InputDispatchTest): a game control over the recording service fakes with a
// current scene and displayed interfaces of chosen shapes, an interaction
// and behaviour listeners that record into the same call log, and text
// scroll panes that may consume the mouse.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/GameControl.h"
#include "game/CharacterList.h"
#include "game/GameScroll.h"
#include "game/GameTimers.h"
#include "game/ScriptEventHandlers.h"
#include "game/SceneControl.h"
#include "game/InterfaceList.h"
#include "game/GameInput.h"
#include "game/InputDispatch.h"
#include "game/MainLoopState.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "scene/registry/Components.h"
#include "tests/game/RecordingServices.h"
#include "tests/game/RunningTextsSupport.h"
#include "tests/foundation/LogLevelScope.h"

namespace input_test {

inline std::string PointText(TPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// A scene whose entity under every point is `entityAt`; scene pixels are
// the screen point moved by `scroll`.
class TInputScene final : public TGScene {
 public:
  TInputScene(TPelObjRef object, TCallLog& log) : mObject(std::move(object)), mLog(log) {}
  const TPelObjRef& GetSceneObject() const override { return mObject; }
  int32_t GetEntity() const override { return 1; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return mObject.GetBool(fid::SceneIsMenu); }
  void UpdateSnoopFade(int32_t) override {}
  int32_t FindEntityAt(TPoint, bool, bool, int32_t) override { return entityAt; }
  TPoint ScreenToScene(TPoint screen) const override { return TPoint(screen.x + scroll.x, screen.y + scroll.y); }
  void SelectSavegameAt(TPoint point) override { mLog.Add("scene.SelectSavegameAt " + PointText(point)); }

  int32_t entityAt = -1;
  TPoint scroll;

 private:
  TPelObjRef mObject;
  TCallLog& mLog;
};

// A displayed interface over a rectangle that answers `entityAt` inside it.
class TInputInterface final : public THInterface {
 public:
  TInputInterface(TPelObjRef object, TRect area, int32_t entityAt)
      : mObject(std::move(object)), mArea(area), mEntityAt(entityAt) {}
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return 50; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint p) const override {
    return p.x >= mArea.x && p.y >= mArea.y && p.x < mArea.x + mArea.width && p.y < mArea.y + mArea.height;
  }
  bool IsShown() const override { return true; }
  int32_t FindEntityAt(TPoint p) const override { return ContainsPoint(p) ? mEntityAt : -1; }

 private:
  TPelObjRef mObject;
  TRect mArea;
  int32_t mEntityAt;
};

// Records what the clicks and hover ask of the interaction; the current
// entity goes to the game control's command state.
class TRecordingInteraction final : public TInteraction {
 public:
  TRecordingInteraction(TCallLog& log, TGameControl& control) : mLog(log), mControl(control) {}
  void SetCurrentEntity(int32_t entity) override {
    mLog.Add("interaction.SetCurrentEntity " + std::to_string(entity));
    mControl.GetCommandState().SetCurrentEntity(entity);
  }
  bool HasNoObject() override { return mControl.GetCommandState().GetCurrentEntity() < 0; }
  bool IsWalkTarget() override { return walkTarget; }
  void ExecuteCommand(int32_t trigger) override { mLog.Add("interaction.ExecuteCommand " + std::to_string(trigger)); }
  void DropUsedItem(bool pickedOnly) override {
    mLog.Add(std::string("interaction.DropUsedItem") + (pickedOnly ? " picked" : ""));
  }
  int32_t SceneEntityAt(TGScene& scene, TPoint point) override { return scene.FindEntityAt(point, true, true, -1); }
  bool walkTarget = false;

 private:
  TCallLog& mLog;
  TGameControl& mControl;
};

// Behaviours are opaque pointers to these tags; the listeners answer the
// lists set here.
struct TBehaviourTag {
  std::string name;
};
inline TScriptObject* AsBehaviour(TBehaviourTag& tag) { return reinterpret_cast<TScriptObject*>(&tag); }

class TListedBehaviours final : public TMouseListeners {
 public:
  void SceneBehaviours(const TGScene&, std::vector<TScriptObject*>& out) override { Append(scene, out); }
  void InterfaceBehaviours(const THInterface&, std::vector<TScriptObject*>& out) override { Append(interface, out); }
  void EntityBehaviours(int32_t, std::vector<TScriptObject*>& out) override { Append(entity, out); }
  std::vector<TBehaviourTag*> scene;
  std::vector<TBehaviourTag*> interface;
  std::vector<TBehaviourTag*> entity;

 private:
  static void Append(const std::vector<TBehaviourTag*>& tags, std::vector<TScriptObject*>& out) {
    for (TBehaviourTag* tag : tags) out.push_back(AsBehaviour(*tag));
  }
};

class TInputPane final : public TextScrollPane {
 public:
  TInputPane(TCallLog& log, bool consumes) : mLog(log), mConsumes(consumes) {}
  void Draw() override {}
  bool HandleMouse(int32_t code, TPoint position) override {
    mLog.Add("pane.HandleMouse " + std::to_string(code) + " " + PointText(position));
    return mConsumes;
  }

 private:
  TCallLog& mLog;
  bool mConsumes;
};

// A game control whose own mouse operations, with `recordOwn` set, are
// only recorded (the dispatch tests), else run.
class TInputGameControl final : public THGameControl {
 public:
  explicit TInputGameControl(TCallLog& log) : mLog(log) {}
  void Hover(TPoint position) override {
    if (!recordOwn) return THGameControl::Hover(position);
    mLog.Add("own.Hover " + PointText(position));
  }
  void Click(int32_t code) override {
    if (!recordOwn) return THGameControl::Click(code);
    mLog.Add("own.Click " + std::to_string(code));
  }
  void Holding() override {
    if (!recordOwn) return THGameControl::Holding();
    mLog.Add("own.Holding");
  }
  void SetVideoPlaying(bool playing) { mVideoPlaying = playing; }
  bool recordOwn = false;

 private:
  TCallLog& mLog;
};

class InputTest : public ::testing::Test {
 protected:
  InputTest() {
    services.scripts.onMouseEvent = [this](TScriptObject* instance, const TScriptMouseEvent& event) {
      services.log.Add("behaviour " + reinterpret_cast<TBehaviourTag*>(instance)->name + " " +
                       std::to_string(event.type) + " " + std::to_string(event.extra) + " " +
                       PointText(event.position));
    };
    control.GetInput().SetInteraction(interaction);
    control.GetInput().SetMouseListeners(listeners);
  }
  void SetUp() override { services.log.Clear(); }
  void TearDown() override { EnginePause().engineUpdate = false; }

  TPelObjRef NewObject(int32_t table) { return control.GetGame()->CreateObject(table, TPelObjRef(), -1, false); }
  TPelObjRef Game() { return control.GetGameObject(); }
  // The current scene, shown.
  TInputScene& ShowScene() {
    scene = std::make_unique<TInputScene>(NewObject(eScenes), services.log);
    control.GetSceneControl().SetScene(scene.get());
    return *scene;
  }
  // A displayed interface over `area`; its data object is returned.
  TPelObjRef ShowInterface(TRect area, int32_t entityAt) {
    TPelObjRef object = NewObject(eInterfaces);
    auto interface = std::make_unique<TInputInterface>(object, area, entityAt);
    THInterface* shown = interface.get();
    control.GetInterfaceList().Add(std::move(interface));
    control.GetInterfaceList().Show(shown);
    return object;
  }
  std::vector<std::string> Calls(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const std::string& call : services.log.Calls()) {
      for (const std::string& prefix : prefixes) {
        if (call.rfind(prefix, 0) == 0) {
          out.push_back(call);
          break;
        }
      }
    }
    return out;
  }
  std::string Started(const TPelObjRef& action) const {
    return "actions.StartAction " + std::to_string(action.GetIdLink().objectId);
  }

  TLogLevelScope level{0};
  TRecordingServices services;
  TListedBehaviours listeners;
  TTextScopes textScopes;
  std::unique_ptr<TInputScene> scene;  // outlives the control, which points at it
  TInputGameControl control{services.log};
  TRecordingInteraction interaction{services.log, control};
};

}  // namespace input_test
