// The scene runtime as the player installs it: the scene control shows the
// scene the runtime made, the game control's lookups find its objects, the
// game control ends it, and the host answers from the game control.
#include "game/GameSceneHost.h"
#include "scene/object/ObjectComponents.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"

namespace {

using game_control_test::TFakeCharacter;

// A run-time character that notes what the scene host asks of it.
class TPlacedCharacter final : public TShellCharacter {
 public:
  // The call list belongs to the test and is held by reference, so the test can still read it
  // after the character has moved into the character list.
  TPlacedCharacter(TPelObjRef object, std::vector<std::string>& calls) : mObject(std::move(object)), mCalls(calls) {}
  const TPelObjRef& GetCharacterObject() const override { return mObject; }
  int32_t GetEntity() const override { return 7; }
  void Update(int32_t) override {}
  void PlaceOnScene(const TPelObjRef& scene, TPoint position, int32_t direction) override {
    mCalls.push_back("PlaceOnScene " + std::to_string(scene.GetIdLink().objectId) + " " + std::to_string(position.x) +
                     "," + std::to_string(position.y) + " " + std::to_string(direction));
  }
  void RemoveFromScene() override { mCalls.push_back("RemoveFromScene"); }
  // The flag is written as 1 or 0, so the expected line ends in " 1" when a rebuild is asked for.
  void OnWaySystemChanged(const TPelObjRef& ways, bool rebuild) override {
    mCalls.push_back("OnWaySystemChanged " + std::to_string(ways.GetIdLink().objectId) + " " + std::to_string(rebuild));
  }
  void RebuildScaleTable() override { mCalls.push_back("RebuildScaleTable"); }
  void StopWalkingSound() override { mCalls.push_back("StopWalkingSound"); }
  void UnloadOutfitAnimations() override { mCalls.push_back("UnloadOutfitAnimations"); }
  void ResetRandomAnimationTimer() override { mCalls.push_back("ResetRandomAnimationTimer"); }

 private:
  TPelObjRef mObject;
  std::vector<std::string>& mCalls;
};

// Puts the real scene runtime behind the game control. The order of the members matters: the
// registry scope is set up first, the runtime is built over the host, and only then is it
// installed for the whole process. Destruction runs the other way, so the runtime is uninstalled
// before it is destroyed, and the host goes after the runtime that uses it.
class GameSceneHostTest : public game_control_test::GameControlTest {
 protected:
  TProcessWideScope<ERegistry> registry;
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TProcessWideScope<TSceneRuntimeService> scope{runtime.get()};
};

TEST_F(GameSceneHostTest, TheSceneControlShowsTheRuntimesSceneUntilTheGameControlEnds) {
  const TPelObjRef scene = NewObject(eScenes);
  // Created as a child in the scene's object list, so that entering the scene gives it an entity.
  const TPelObjRef boat = control->GetGame()->CreateObject(eObjects, scene, fid::SceneObjects, false);
  EXPECT_EQ(control->GetCurrentScene(), nullptr);
  control->GetSceneControl().ChangeScene(scene, false, false);
  TGScene* shown = control->GetCurrentScene();
  ASSERT_NE(shown, nullptr);
  // The same pointer, not a copy: the control shows the scene that the runtime owns.
  EXPECT_EQ(shown, runtime->GetCurrentScene());
  EXPECT_EQ(shown->GetSceneObject(), scene);
  const int32_t entity = shown->FindObjectEntity(boat);
  // Must stop the test on failure, since the number is later converted to an entity and looked up
  // in the registry.
  ASSERT_GE(entity, 0);
  EXPECT_EQ(control->FindEntity(boat), entity);
  // The scene's own data object is found as well, and leads to the entity of the scene itself.
  EXPECT_EQ(control->FindEntity(scene), shown->GetEntity());
  EXPECT_EQ(control->GetGameObject().GetLinkedObject(fid::GameCurrentScene), scene);

  // Read before the reset, because `shown` may not be used once the control has ended the scene.
  const TEntity sceneEntity = static_cast<TEntity>(shown->GetEntity());
  control.reset();
  EXPECT_EQ(runtime->GetCurrentScene(), nullptr) << "the scene goes before the database";
  // The entities are checked through their `EParent` component: neither the scene nor the boat may
  // keep it once the scene has ended.
  EXPECT_FALSE(GetRegistry().Has<EParent>(sceneEntity));
  EXPECT_FALSE(GetRegistry().Has<EParent>(static_cast<TEntity>(entity)));
}

TEST_F(GameSceneHostTest, TheHostAnswersFromTheGameControl) {
  // With no characters there is no current one to fall back on, so the answer is an empty entry.
  EXPECT_TRUE(host.FindCharacterOrCurrent(TPelObjRef()).character.IsEmpty());
  const TPelObjRef hero = NewObject(eCharacters);
  const TPelObjRef guard = NewObject(eCharacters);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(hero, services.log));
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(guard, services.log));
  // The second character is made current, so a fallback to the current one cannot be confused with
  // taking the first in the list.
  control->GetCharacterList().SetCurrent(control->FindCharacter(guard));
  const std::vector<TSceneCharacterEntry> characters = host.GetCharacters();
  ASSERT_EQ(characters.size(), 2u);
  EXPECT_EQ(characters[0].character, hero);
  // The fake characters use 100 plus their object id as entity, so each entry can be matched to
  // its character.
  EXPECT_EQ(characters[0].entity, static_cast<uint32_t>(100 + hero.GetIdLink().objectId));
  EXPECT_EQ(host.FindCharacterOrCurrent(TPelObjRef()).character, guard);
  // A handle that is given wins over the current character, which is still the guard.
  EXPECT_EQ(host.FindCharacterOrCurrent(hero).character, hero);

  control->GetGameObject().SetPoint(fid::GameWindowResolution, TPoint(800, 450), ENotifyMode::Never);
  // The field was written without notification, so the control is told explicitly to take up the
  // new size before the host is asked.
  control->UpdateResolution();
  EXPECT_EQ(host.GetResolution(), TSize(800, 450));

  // The command state reset and the used item put away.
  TPelObjRef game = control->GetGameObject();
  const TPelObjRef item = NewObject(eObjects);
  const TPelObjRef command = NewObject(eButtons);
  game.SetLink(fid::GameActiveCommand, command, false);
  // With true the item is also attached to the cursor, which gives `ClearUsedItem` two places to
  // clear: the Game object's link and the cursor.
  control->GetCommandState().SetUsedItem(item, true);
  EXPECT_EQ(control->GetCursorControl()->GetAttachedItem(), item);
  host.ClearUsedItem();
  EXPECT_TRUE(game.GetLinkedObject(fid::GameUsedItem).IsEmpty());
  EXPECT_TRUE(control->GetCursorControl()->GetAttachedItem().IsEmpty());
  control->GetCommandState().SetUsedItem(item, false);
  game.SetLink(fid::GameSavedObject, guard, false);
  // The saved entity is looked up from the link just set: 100 plus the guard's object id. The
  // reset below must clear both, with -1 meaning no entity.
  control->GetCommandState().SyncSavedObject();
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), 100 + guard.GetIdLink().objectId);
  // Clears the used item, the saved object and the action text but leaves the active command link
  // alone, so the player's chosen command survives.
  host.ResetCommandState();
  EXPECT_EQ(game.GetLinkedObject(fid::GameActiveCommand), command) << "the selected command stays";
  EXPECT_TRUE(game.GetLinkedObject(fid::GameUsedItem).IsEmpty());
  EXPECT_TRUE(game.GetLinkedObject(fid::GameSavedObject).IsEmpty());
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), -1);
  EXPECT_EQ(control->GetCommandState().GetActionText(), u"");

  // The host outlives the control here and must answer with an empty size and an empty list.
  control.reset();
  EXPECT_EQ(host.GetResolution(), TSize()) << "without a game control";
  EXPECT_TRUE(host.GetCharacters().empty());
}

// A character the scene places (a scene change with the character, say)
// is placed by its run-time character, and joining or leaving a scene and
// a new way system reach it too; a handle without a run-time character, or
// the empty handle, moves nobody (not the current character).
TEST_F(GameSceneHostTest, CharactersArePlacedJoinAndLeaveThroughTheirRunTimeCharacter) {
  std::vector<std::string> calls;
  const TPelObjRef hero = NewObject(eCharacters);
  // Never added to the character list, so this is a valid data object without a run-time
  // character.
  const TPelObjRef stranger = NewObject(eCharacters);
  const TPelObjRef street = NewObject(eScenes);
  TPelObjRef ways = control->GetGame()->CreateObject(eWaySystems, street, fid::SceneWaySystems, false);
  // `street` is const, so the link is set through a temporary handle, which refers to the same
  // data object.
  TPelObjRef(street).SetLink(fid::SceneCurrentWaySystem, ways, false);
  // Together with the link above this forms the path from the hero to its scene and on to the
  // current way system. `WaySystemChanged` gets only the character and has to find `ways` from
  // there.
  TPelObjRef(hero).SetLink(fid::CharacterScene, street, false);
  control->GetCharacterList().Add(std::make_unique<TPlacedCharacter>(hero, calls));
  // The hero is current on purpose: if the empty handle below fell back to the current character,
  // a second placement would appear in the list.
  control->GetCharacterList().SetCurrent(control->FindCharacter(hero));

  host.PlaceCharacterOnScene(hero, street, TPoint(150, 640), 0);
  host.PlaceCharacterOnScene(stranger, street, TPoint(1, 1), 90);
  host.PlaceCharacterOnScene(TPelObjRef(), street, TPoint(2, 2), 90);
  host.CharacterJoinedScene(hero, 720);
  // The two calls differ only in the flag. The expected list holds two StopWalkingSound entries
  // for them, but RemoveFromScene and UnloadOutfitAnimations once each.
  host.CharacterNotOnScene(hero, false);
  host.CharacterNotOnScene(hero, true);
  host.WaySystemChanged(hero);
  host.CharacterJoinedScene(stranger, 720);
  const std::string placed = "PlaceOnScene " + std::to_string(street.GetIdLink().objectId) + " 150,640 0";
  const std::string changed = "OnWaySystemChanged " + std::to_string(ways.GetIdLink().objectId) + " 1";
  // Three placements were asked for but only the hero's is listed. Joining the scene gives the
  // scale table and the random animation timer, and the stranger's joining adds nothing at the
  // end.
  EXPECT_EQ(calls, (std::vector<std::string>{placed, "RebuildScaleTable", "ResetRandomAnimationTimer",
                                             "StopWalkingSound", "StopWalkingSound", "RemoveFromScene",
                                             "UnloadOutfitAnimations", changed}));
}

}  // namespace

// A text component of an object in the scene being entered is built while the
// runtime enters that scene: the caption goes to the entering scene's object,
// never through the scene just left (deleted by then).
TEST_F(GameSceneHostTest, ACaptionBuiltOnEnteringASceneGoesToItsObject) {
  const TPelObjRef hall = NewObject(eScenes);
  // Gives the first scene an object of its own, so that the scene being left is not empty.
  control->GetGame()->CreateObject(eObjects, hall, fid::SceneObjects, false);
  const TPelObjRef cellar = NewObject(eScenes);
  const TPelObjRef lamp = control->GetGame()->CreateObject(eObjects, cellar, fid::SceneObjects, false);
  const TPelObjRef caption = MakeText(u"a lamp");
  // The caption hangs on the lamp as a text component, so it is built as part of entering the
  // cellar and not by a separate call.
  AddObjectComponent(lamp, eComponentText, u"{}", {caption});

  // The hall is entered first so that the second change has a scene to leave; a direct entry into
  // the cellar would not cover that case.
  control->GetSceneControl().ChangeScene(hall, false, false);
  ASSERT_NE(control->GetCurrentScene(), nullptr);
  control->GetSceneControl().ChangeScene(cellar, false, false);
  TGScene* shown = control->GetCurrentScene();
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->GetSceneObject(), cellar);
  const auto& texts = control->GetRunningTexts().GetObjectTexts();
  // Exactly one text: the lamp's caption is built once, and index 0 below is valid.
  ASSERT_EQ(texts.size(), 1u);
  // The text must be drawn on the lamp's entity in the new scene, which ties it to the cellar and
  // not to anything from the hall.
  EXPECT_EQ(static_cast<int32_t>(texts[0]->GetRenderEntity()), shown->FindObjectEntity(lamp));
}
