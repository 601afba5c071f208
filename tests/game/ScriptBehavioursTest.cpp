// The scripts' behaviour natives against the real run-time owners of the
// test world under a real game control: the street shown as the current
// scene with its objects, the hero as a run-time character, the inventory
// displayed with its buttons. One table over the six owner kinds: which of
// Awake and OnDestroy each gets, one reference per list entry, every equal
// entry removed, owners that are not found; "EntityId"; the lists' calls
// from the frame, the paint and the mouse.
#include <gtest/gtest.h>

#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "game/GameSceneHost.h"
#include "game/ScriptBehaviours.h"
#include "foundation/ProcessWide.h"
#include "scene/interface/Button.h"
#include "scene/interface/Interface.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Registry.h"
#include "scene/scene/SceneHost.h"
#include "scene/scene/Scene.h"
#include "scene/services/BehaviourNativesService.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/support/FakeBehaviours.h"
#include "tests/support/TestWorld.h"

namespace {

using game_control_test::GameControlTest;
using TNative = void (TBehaviourNativesService::*)(const TPelObjRef&, TScriptObject*);
using TCalls = std::vector<std::string>;

class ScriptBehavioursTest : public GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    world = std::make_unique<TTestWorld>(*control->GetGame());
    TPelObjRef game = control->GetGameObject();
    game.SetLink(fid::GameCurrentScene, world->street, false);
    scene = std::make_unique<THScene>(host, scroll);
    scene->AttachToScene(world->street);
    scene->CreateObjects();
    control->GetSceneControl().SetSceneObject(world->street);
    control->GetSceneControl().SetScene(scene.get());

    auto hero = std::make_unique<THCharacter>(world->hero, world->street);
    control->GetCharacterList().Add(std::move(hero));
    auto inventory = std::make_unique<TGInterface>(world->inventory);
    THInterface* shown = inventory.get();
    control->GetInterfaceList().Add(std::move(inventory));
    control->GetInterfaceList().Show(shown);
    // Loaded, not displayed.
    control->GetInterfaceList().Add(std::make_unique<TGInterface>(world->commands));
  }
  void TearDown() override {
    if (control) control->GetSceneControl().SetScene(nullptr);
    scene.reset();
    GameControlTest::TearDown();
  }

  // The list of the owner found for a kind (the test's own lookup).
  const std::vector<TScriptObject*>* ListOf(EBehaviourOwner kind, const TPelObjRef& owner) {
    ERegistry& registry = GetRegistry();
    const int32_t entity = control->FindEntity(owner);
    const auto id = static_cast<TEntity>(entity);
    switch (kind) {
      case EBehaviourOwner::kGame: return &control->GetGameBehaviours();
      case EBehaviourOwner::kScene: return &scene->GetBehaviours();
      case EBehaviourOwner::kCharacter:
        return entity >= 0 && registry.Has<TGCharacter*>(id) ? &registry.Get<TGCharacter*>(id)->GetBehaviours()
                                                              : nullptr;
      case EBehaviourOwner::kInterface:
        return &dynamic_cast<TGInterface&>(*control->FindDisplayedInterface(owner)).GetBehaviours();
      case EBehaviourOwner::kButton:
        return entity >= 0 && registry.Has<TButton*>(id) ? &registry.Get<TButton*>(id)->GetBehaviours() : nullptr;
      case EBehaviourOwner::kObject:
        return entity >= 0 && registry.Has<TObject*>(id) ? &registry.Get<TObject*>(id)->GetBehaviours() : nullptr;
    }
    return nullptr;
  }

  // A fake behaviour that outlives every list it may stand in.
  TFakeBehaviour& Fake(const std::string& name) {
    fakes.emplace_back();
    fakes.back().name = name;
    return fakes.back();
  }
  static TScriptObject* Script(TFakeBehaviour& behaviour) { return TFakeScriptClasses::Object(behaviour); }

  std::deque<TFakeBehaviour> fakes;
  TProcessWideScope<ERegistry> registryScope;
  TProcessWideScope<EPhysicsSystem> physics;
  TFakeScriptClasses scripts;
  TServicesScope scriptScope{[this](TServices& s) { s.scriptRuntime = &scripts; }};
  TGameSceneHost host;
  TSceneScrollMemory scroll;
  std::unique_ptr<TTestWorld> world;
  std::unique_ptr<THScene> scene;
  TBehaviourNativesService& natives = GameControlBehaviourNatives();
};

struct TOwnerCase {
  const char* name;
  EBehaviourOwner kind;
  TNative attach;
  TNative remove;
  TPelObjRef TTestWorld::*owner;  // found
  TPelObjRef TTestWorld::*absent;  // not found (null for the game: always found)
  bool awake;
  bool onDestroy;
};

using N = TBehaviourNativesService;
const TOwnerCase kOwners[] = {
    {"game", EBehaviourOwner::kGame, &N::AttachGameBehaviour, &N::RemoveGameBehaviour, &TTestWorld::gameObject,
     nullptr, true, false},
    // The menu is a scene, but not the current one.
    {"scene", EBehaviourOwner::kScene, &N::AttachSceneBehaviour, &N::RemoveSceneBehaviour, &TTestWorld::street,
     &TTestWorld::menu, false, false},
    // The sailor has no run-time character.
    {"character", EBehaviourOwner::kCharacter, &N::AttachCharacterBehaviour, &N::RemoveCharacterBehaviour,
     &TTestWorld::hero, &TTestWorld::sailor, true, true},
    // The command interface is loaded but not displayed.
    {"interface", EBehaviourOwner::kInterface, &N::AttachInterfaceBehaviour, &N::RemoveInterfaceBehaviour,
     &TTestWorld::inventory, &TTestWorld::commands, true, true},
    // The walk button's interface is not displayed: no entity is found.
    {"button", EBehaviourOwner::kButton, &N::AttachButtonBehaviour, &N::RemoveButtonBehaviour,
     &TTestWorld::lookButton, &TTestWorld::walkButton, true, true},
    // The hero's entity is a character's, not an object's.
    {"object", EBehaviourOwner::kObject, &N::AttachObjectBehaviour, &N::RemoveObjectBehaviour, &TTestWorld::door,
     &TTestWorld::hero, true, true},
};

TEST_F(ScriptBehavioursTest, EachOwnerKindAttachesTwiceAndRemovesEveryEntry) {
  for (const TOwnerCase& c : kOwners) {
    SCOPED_TRACE(c.name);
    const TPelObjRef owner = (*world).*c.owner;
    const std::vector<TScriptObject*>* list = ListOf(c.kind, owner);
    ASSERT_NE(list, nullptr);
    TFakeBehaviour& twice = Fake(c.name);
    (natives.*c.attach)(owner, Script(twice));
    (natives.*c.attach)(owner, Script(twice));
    const TCalls awakened = c.awake ? TCalls{"Awake", "Awake"} : TCalls{};
    EXPECT_EQ(twice.calls, awakened);
    EXPECT_EQ(*list, (std::vector<TScriptObject*>(2, Script(twice))));
    EXPECT_EQ(twice.references, 3);  // one per entry

    // Another behaviour stays where it is.
    TFakeBehaviour& other = Fake("other");
    (natives.*c.attach)(owner, Script(other));
    (natives.*c.remove)(owner, Script(twice));
    TCalls expected = awakened;
    if (c.onDestroy) expected.insert(expected.end(), {"OnDestroy", "OnDestroy"});
    EXPECT_EQ(twice.calls, expected);
    EXPECT_EQ(*list, (std::vector<TScriptObject*>{Script(other)}));
    EXPECT_EQ(twice.references, 1);
    (natives.*c.remove)(owner, Script(other));
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(other.references, 1);
  }
}

TEST_F(ScriptBehavioursTest, AnOwnerThatIsNotFoundNeitherCallsNorKeeps) {
  for (const TOwnerCase& c : kOwners) {
    if (!c.absent) continue;
    SCOPED_TRACE(c.name);
    const TPelObjRef absent = (*world).*c.absent;
    ASSERT_FALSE(absent.IsEmpty());
    TFakeBehaviour& lost = Fake(c.name);
    (natives.*c.attach)(absent, Script(lost));
    (natives.*c.attach)(TPelObjRef(), Script(lost));
    EXPECT_TRUE(lost.calls.empty());
    EXPECT_EQ(lost.references, 1);
    EXPECT_TRUE(ListOf(c.kind, (*world).*c.owner)->empty());

    // A removal there leaves the found owner's entry alone.
    (natives.*c.attach)((*world).*c.owner, Script(lost));
    lost.calls.clear();
    (natives.*c.remove)(absent, Script(lost));
    EXPECT_TRUE(lost.calls.empty());
    EXPECT_EQ(lost.references, 2);
    (natives.*c.remove)((*world).*c.owner, Script(lost));
  }
  // Without a game control nothing is found at all.
  control.reset();
  TFakeBehaviour& orphan = Fake("orphan");
  natives.AttachGameBehaviour(TPelObjRef(), Script(orphan));
  EXPECT_TRUE(orphan.calls.empty());
  EXPECT_EQ(natives.ObjectEntityId(world->door), -1);
  control = std::make_unique<game_control_test::TTestGameControl>();
}

// Each list goes with its run-time owner: the objects' with the scene, the
// scene's (without OnDestroy), then the characters', interfaces' and
// buttons' and the game's (without OnDestroy) with the game control.
TEST_F(ScriptBehavioursTest, EveryListIsReleasedWithItsOwner) {
  std::vector<TFakeBehaviour*> attached;
  for (const TOwnerCase& c : kOwners) {
    attached.push_back(&Fake(c.name));
    (natives.*c.attach)((*world).*c.owner, Script(*attached.back()));
  }
  control->GetSceneControl().SetScene(nullptr);
  scene.reset();
  control.reset();
  for (size_t i = 0; i < std::size(kOwners); ++i) {
    SCOPED_TRACE(kOwners[i].name);
    TCalls expected;
    if (kOwners[i].awake) expected.push_back("Awake");
    if (kOwners[i].onDestroy) expected.push_back("OnDestroy");
    EXPECT_EQ(attached[i]->calls, expected);
    EXPECT_EQ(attached[i]->references, 1);
  }
  control = std::make_unique<game_control_test::TTestGameControl>();
}

TEST_F(ScriptBehavioursTest, ATrapInAwakeEndsThatCallOnly) {
  TFakeBehaviour& broken = Fake("broken");
  broken.trapsInAwake = true;
  TFakeBehaviour& next = Fake("next");
  natives.AttachObjectBehaviour(world->door, Script(broken));
  natives.AttachObjectBehaviour(world->door, Script(next));
  EXPECT_EQ(*ListOf(EBehaviourOwner::kObject, world->door),
            (std::vector<TScriptObject*>{Script(broken), Script(next)}));
  EXPECT_EQ(broken.references, 2);
  EXPECT_EQ(next.calls, TCalls{"Awake"});

  // The object going takes its behaviours with it.
  scene->ClearObjects();
  EXPECT_EQ(broken.calls, (TCalls{"Awake", "OnDestroy"}));
  EXPECT_EQ(broken.references, 1);
  EXPECT_EQ(next.references, 1);
}

TEST_F(ScriptBehavioursTest, EntityIdIsTheRunTimeEntityOrMinusOne) {
  ERegistry& records = GetRegistry();
  const int32_t door = natives.ObjectEntityId(world->door);
  ASSERT_GE(door, 0);
  EXPECT_TRUE(records.Has<TObject*>(static_cast<TEntity>(door)));
  EXPECT_EQ(records.Get<TObject*>(static_cast<TEntity>(door))->GetObject(), world->door);
  const int32_t hero = natives.ObjectEntityId(world->hero);
  ASSERT_GE(hero, 0);
  EXPECT_TRUE(records.Has<TGCharacter*>(static_cast<TEntity>(hero)));
  EXPECT_EQ(natives.ObjectEntityId(world->street), scene->GetEntity());

  // Objects without an entity: one on no scene, the menu's, the hidden
  // interface's button, nothing.
  TPelObjRef loose = control->GetGame()->CreateObject(eObjects, TPelObjRef(), -1, false);
  for (const TPelObjRef& none : {loose, world->menu, world->walkButton, TPelObjRef()})
    EXPECT_EQ(natives.ObjectEntityId(none), -1);
}

// The frame updates the game's behaviours, the paint renders them and the
// scene's, the mouse reaches them all; a behaviour that attaches another
// while it renders does not disturb the walk (the new one draws from the
// next frame on).
TEST_F(ScriptBehavioursTest, TheFramePaintAndMouseCallTheAttachedLists) {
  TFakeBehaviour& game = Fake("game");
  TFakeBehaviour& late = Fake("late");
  TFakeBehaviour& street = Fake("street");
  TFakeBehaviour& door = Fake("door");
  natives.AttachSceneBehaviour(world->street, Script(street));
  natives.AttachObjectBehaviour(world->door, Script(door));
  // The first of a full list: one more attachment moves the list's storage
  // while the paint walks it.
  natives.AttachGameBehaviour(TPelObjRef(), Script(game));
  for (int32_t i = 0; i < 7; ++i) natives.AttachGameBehaviour(TPelObjRef(), Script(Fake("crowd")));
  ASSERT_EQ(control->GetGameBehaviours().size(), control->GetGameBehaviours().capacity());
  game.onCall = [&](EBehaviourCall call) {
    if (call == EBehaviourCall::kRender && late.calls.empty())
      natives.AttachGameBehaviour(TPelObjRef(), Script(late));
  };
  control->MainLoop();
  control->Paint();
  EXPECT_EQ(game.calls, (TCalls{"Awake", "Update", "Render"}));
  EXPECT_EQ(late.calls, TCalls{"Awake"});
  EXPECT_EQ(street.calls, TCalls{"Render"});

  control->GetCommandState().SetCurrentEntity(natives.ObjectEntityId(world->door));
  door.calls.clear();
  control->MouseMoveHandler(3, TPoint(10, 10));  // a press: no handler of the game's own
  EXPECT_EQ(game.calls.back(), "MouseEvent");
  EXPECT_EQ(late.calls.back(), "MouseEvent");
  EXPECT_EQ(street.calls.back(), "MouseEvent");
  EXPECT_EQ(door.calls, TCalls{"MouseEvent"});

  // Removing a game behaviour calls nothing of it.
  natives.RemoveGameBehaviour(TPelObjRef(), Script(game));
  EXPECT_EQ(game.calls.back(), "MouseEvent");
  EXPECT_EQ(game.references, 1);
}

// A character's behaviour that attaches others during its fixed update
// leaves the walk whole: the new ones are called from the next step on.
TEST_F(ScriptBehavioursTest, AFixedStepWalksTheCharactersListAsItWas) {
  TFakeBehaviour& first = Fake("first");
  TFakeBehaviour& second = Fake("second");
  natives.AttachCharacterBehaviour(world->hero, Script(first));
  natives.AttachCharacterBehaviour(world->hero, Script(second));
  std::vector<TFakeBehaviour*> later;
  first.onCall = [&](EBehaviourCall call) {
    if (call != EBehaviourCall::kFixedUpdate || !later.empty()) return;
    for (int32_t i = 0; i < 8; ++i) {
      later.push_back(&Fake("later"));
      natives.AttachCharacterBehaviour(world->hero, Script(*later.back()));
    }
  };
  GetRegistry().Broadcast<FixedUpdateEvent>();
  EXPECT_EQ(first.calls, (TCalls{"Awake", "FixedUpdate"}));
  EXPECT_EQ(second.calls, (TCalls{"Awake", "FixedUpdate"}));
  ASSERT_EQ(later.size(), 8u);
  EXPECT_EQ(later[0]->calls, TCalls{"Awake"});
  GetRegistry().Broadcast<FixedUpdateEvent>();
  EXPECT_EQ(later[7]->calls, (TCalls{"Awake", "FixedUpdate"}));
}

TEST(ScriptBehavioursSlotTest, TheShellFillsTheNativesSlot) {
  TServices services;
  AddAppServices(services);
  EXPECT_EQ(services.behaviourNatives, &GameControlBehaviourNatives());
  EXPECT_EQ(DescribeMissingServices(services).find(u"behaviour natives"), std::u16string::npos);
  EXPECT_NE(DescribeMissingServices(TServices()).find(u"behaviour natives"), std::u16string::npos);
}

}  // namespace
