// The fixture of the interaction tests: the test world, the recording seams
// (the scene shell answers the interaction state, the street as the shown
// scene and the hero as the current character), a fresh registry, and
// entities that show the world's objects the way run-time objects do (their
// data object, a walk position) without building them. The characters are
// fakes that log what the interaction asks of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "scene/interaction/InteractionCharacter.h"
#include "scene/interaction/InteractionState.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace interaction_test {

inline std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }

// A run-time character as the interaction sees it: "<name>.<call> ..." in
// the shared log; near another character when `near` is set; `state` is its
// CharacterState.
class TFakeInteractionCharacter final : public TInteractionCharacter {
 public:
  TFakeInteractionCharacter(TCallLog& log, const TPelObjRef& character, std::string name)
      : mLog(log), mCharacter(character), mName(std::move(name)) {
    ERegistry& registry = GetRegistry();
    mEntity = registry.CreateEntity();
    registry.Emplace<TPellucineObject*>(mEntity, character.Get());
    registry.Emplace<TInteractionCharacter*>(mEntity, this);
  }
  const TPelObjRef& GetCharacterObject() const override { return mCharacter; }
  int32_t GetEntity() const override { return static_cast<int32_t>(mEntity); }
  int32_t GetState() const override { return state; }
  bool IsNear(const TPelObjRef& other, bool followReach) const override {
    mLog.Add(mName + ".IsNear " + Id(other) + (followReach ? " follow" : ""));
    return near;
  }
  void StopWalking() override { mLog.Add(mName + ".StopWalking"); }
  void SetDestinationPending(bool pending) override {
    mLog.Add(mName + ".SetDestinationPending " + (pending ? "1" : "0"));
  }
  void WalkToCharacter(const TPelObjRef& other, int32_t event) override {
    mLog.Add(mName + ".WalkToCharacter " + Id(other) + " " + std::to_string(event));
  }
  bool GiveItemTo(const TPelObjRef& other, const TPelObjRef& item) override {
    mLog.Add(mName + ".GiveItemTo " + Id(other) + " " + Id(item));
    return true;
  }
  void SayComment(const TPelObjRef& command) override { mLog.Add(mName + ".SayComment " + Id(command)); }
  const std::vector<TScriptObject*>& GetBehaviours() const override { return behaviours; }

  bool near = false;
  int32_t state = 2;
  std::vector<TScriptObject*> behaviours;

 private:
  TCallLog& mLog;
  TPelObjRef mCharacter;
  std::string mName;
  TEntity mEntity = kNoEntity;
};

// The world of one scenario; the tests make one each.
class TInteractionWorld {
 public:
  TInteractionWorld() {
    seams.shell.interaction = &state;
    seams.shell.currentScene = world.street;
    seams.shell.characterEntity = hero.GetEntity();
    seams.shell.mousePosition = TPoint(610, 300);
    world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
    world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
    world.sailor.SetLink(fid::CharacterScene, world.street, false);
    world.gameObject.SetInt(fid::GameLeftClickBehaviour, 2, ENotifyMode::Never);  // send the character
    world.door.SetPoint(fid::ObjectOffset, TPoint(0, 20), ENotifyMode::Never);
    world.door.SetInt(fid::ObjectDirection, -1, ENotifyMode::Never);
    for (const TPelObjRef& item : world.items) item.Get()->SetBool(fid::ObjectIsItem, true, ENotifyMode::Never);
    door = Show(world.door, TPoint(600, 400));
    lamp = Show(world.lamp, TPoint(200, 300));
    key = Show(world.items[0]);
    SelectCommand(world.walkButton);
  }

  // An entity that shows the object, with a walk position when given; also
  // known to the shell's entity lookup.
  int32_t Show(const TPelObjRef& object, const TPoint* walk = nullptr) {
    ERegistry& registry = GetRegistry();
    const TEntity e = registry.CreateEntity();
    registry.Emplace<TPellucineObject*>(e, object.Get());
    if (walk) registry.Emplace<EWalkPosition>(e).position = *walk;
    seams.shell.entities.emplace_back(object.GetIdLink().objectId, static_cast<int32_t>(e));
    return static_cast<int32_t>(e);
  }
  int32_t Show(const TPelObjRef& object, TPoint walk) { return Show(object, &walk); }

  // An action of `owner` (its actions field) of the type, command and
  // fixture, named `name`.
  TPelObjRef AddAction(const TPelObjRef& owner, int32_t field, const std::u16string& name, int32_t type,
                       const TPelObjRef& command = TPelObjRef(), const TPelObjRef& fixture = TPelObjRef()) {
    TPelObjRef action = world.Game().CreateObject(eActions, owner, field, false);
    action.SetName(name);
    action.SetInt(fid::ActionExecutionType, type, ENotifyMode::Never);
    action.SetLink(fid::ActionCommand, command, false);
    action.SetLink(fid::ActionFixture, fixture, false);
    return action;
  }
  TPelObjRef DoorAction(const std::u16string& name, int32_t type, const TPelObjRef& command = TPelObjRef(),
                        const TPelObjRef& fixture = TPelObjRef()) {
    return AddAction(world.door, fid::ObjectActions, name, type, command, fixture);
  }

  void SelectCommand(const TPelObjRef& command) {
    world.gameObject.SetLink(fid::GameActiveCommand, command, false);
    command.GetParent().Get()->SetLink(fid::InterfaceActiveCommand, command.GetIdLink(), false);
  }
  void UseItem(const TPelObjRef& item, bool picked) {
    world.gameObject.SetLink(fid::GameUsedItem, item, false);
    world.gameObject.SetBool(fid::GameUsedItemPicked, picked, ENotifyMode::Never);
  }
  void PutHeroAt(TPoint position) { world.hero.SetPoint(fid::CharacterPosition, position, ENotifyMode::Never); }

  TPelObjRef Game(int32_t field) const { return world.gameObject.GetLinkedObject(field); }
  static std::string Started(const TPelObjRef& action) { return "shell.StartAction " + Id(action); }
  // The calls that show what an execution did: actions started, the
  // cursor's item, what the characters were asked, and the test's own marks
  // ("-- ...").
  std::vector<std::string> Outcome() const {
    std::vector<std::string> kept;
    for (const std::string& call : seams.log.Calls()) {
      if (call.starts_with("shell.StartAction") || call.starts_with("shell.AttachCursorItem") ||
          call.starts_with("shell.DropCursorItem") || call.starts_with("hero.") || call.starts_with("sailor.") ||
          call.starts_with("-- "))
        kept.push_back(call);
    }
    return kept;
  }

  TTestWorld world;
  TRecordingSceneSeams seams;
  TProcessWideScope<ERegistry> registryScope;
  TInteractionState state{&world.Game()};
  TFakeInteractionCharacter hero{seams.log, world.hero, "hero"};
  int32_t door = -1;
  int32_t lamp = -1;
  int32_t key = -1;
};

}  // namespace interaction_test
