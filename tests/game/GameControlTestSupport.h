// Shared by the game-control tests (GameControlTest, GameTimersTest,
// CharacterListTest): a game control over the recording service fakes whose
// engine-event handler records what it gets, fake run-time characters,
// scenes, texts and interfaces that count their deletion, and the fixture
// that runs frames at chosen times.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/GameControl.h"
#include "game/MainLoopState.h"
#include "game/CharacterList.h"
#include "game/GameInput.h"
#include "game/GameScroll.h"
#include "game/GameTimers.h"
#include "game/InterfaceList.h"
#include "game/SceneControl.h"
#include "game/ScriptEventHandlers.h"
#include "game/EngineEventQueue.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/TableIndex.h"
#include "storage/ComposedFile.h"
#include "tests/game/RecordingServices.h"
#include "tests/game/RunningTextsSupport.h"
#include "tests/foundation/LogLevelScope.h"

namespace game_control_test {

// A game control whose engine-event handler records what it gets.
class TTestGameControl : public THGameControl {
 public:
  // Stores the pair before calling onEvent, so a callback already finds its own event at the end
  // of events. The base handler is not called, so a test that wants an event to have an effect
  // supplies it through onEvent.
  void EngineEventHandler(const std::string& name, const std::string& argument) override {
    events.emplace_back(name, argument);
    if (onEvent) onEvent(name);
  }
  std::vector<std::pair<std::string, std::string>> events;
  std::function<void(const std::string&)> onEvent;
};

// A run-time character that logs its updates. It keeps the log by reference, so the log must
// outlive it; deleted may be null when a test does not count deletions.
class TFakeCharacter final : public TShellCharacter {
 public:
  TFakeCharacter(TPelObjRef object, TCallLog& log, int* deleted = nullptr)
      : mObject(std::move(object)), mLog(log), mDeleted(deleted) {}
  ~TFakeCharacter() override {
    if (mDeleted) ++*mDeleted;
  }
  const TPelObjRef& GetCharacterObject() const override { return mObject; }
  // Derived from the object id, so object 3 gives entity 103. Objects of one table get different
  // entities, while equal ids in two tables would collide.
  int32_t GetEntity() const override { return 100 + mObject.GetIdLink().objectId; }
  void Update(int32_t dt) override { mLog.Add("character.Update " + std::to_string(dt)); }

 private:
  TPelObjRef mObject;
  TCallLog& mLog;
  int* mDeleted;
};

// A scene of a data object shown by an entity the test makes.
class TFakeScene final : public TGScene {
 public:
  TFakeScene(TPelObjRef object, int32_t entity) : mObject(std::move(object)), mEntity(entity) {}
  const TPelObjRef& GetSceneObject() const override { return mObject; }
  int32_t GetEntity() const override { return mEntity; }
  // Finds no entity for any object, so code that looks up an owner on this scene takes its "not
  // shown" path.
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool IsMenu() const override { return menu; }
  void UpdateSnoopFade(int32_t) override {}
  bool menu = false;

 private:
  TPelObjRef mObject;
  int32_t mEntity;
};

// An interface with no data object behind it. Unlike the fake character it needs a non-null
// counter, because its destructor increments it without a check.
class TFakeInterface final : public THInterface {
 public:
  explicit TFakeInterface(int* deleted) : mDeleted(deleted) {}
  ~TFakeInterface() override { ++*mDeleted; }
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return 7; }
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  // Every point counts as inside, so this interface is under the pointer wherever that is.
  bool ContainsPoint(TPoint) const override { return true; }

 private:
  TPelObjRef mObject;
  int* mDeleted;
};

class GameControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control = std::make_unique<TTestGameControl>();
    // Drops whatever was logged while the control was built, so tests see just the calls they
    // cause themselves.
    services.log.Clear();
  }
  void TearDown() override {
    // The control goes first, while the services and text scopes it ran with still exist. The
    // pause flags are reached through a free function and outlive the fixture, so a test that set
    // them would otherwise leave the next one paused.
    control.reset();
    EnginePause().engineUpdate = false;
    EnginePause().mainLoops = false;
  }
  TPelObjRef NewObject(int32_t table) {
    return control->GetGame()->CreateObject(table, TPelObjRef(), -1, false);
  }
  TPelObjRef NewActiveText() {
    TPelObjRef text = NewObject(eActiveTexts);
    text.SetBool(fid::TextActive, true, ENotifyMode::Always);
    return text;
  }
  // Runs one frame dt ms after the previous one.
  void Frame(uint32_t dt) {
    // The clock moves before the loop runs, so the frame already reads the new time: at 100,
    // Frame(40) runs it at 140.
    services.clock.now += dt;
    control->MainLoop();
  }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : services.log.Calls()) {
      // rfind with position 0 can match at the start only, so "actions." does not pick up a call
      // that has it further in. The order of the log is kept.
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }

  TPelObjRef MakeText(const std::u16string& words) { return MakeTextObject(*control->GetGame(), words); }

  TLogLevelScope level{0};
  TRecordingServices services;
  TTextScopes textScopes;
  std::unique_ptr<TTestGameControl> control;
};

}  // namespace game_control_test
