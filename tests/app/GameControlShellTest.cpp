// The game control as the Game object's field handler and the scene
// runtime's shell: writes of the game-wide fields reach its scroll, hold,
// shake, cursor and interaction state, the scene control and the scroll to
// the scroll character.
#include "tests/game/GameControlTestSupport.h"

#include "app/PlayerLoopTarget.h"
#include "game/Savegame.h"
#include "foundation/TextConvert.h"
#include "storage/StandardPaths.h"
#include "tests/foundation/FileTestSupport.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/services/SceneShellService.h"

namespace {

using game_control_test::GameControlTest;
using game_control_test::TFakeCharacter;
using game_control_test::TFakeScene;

// Adds the Game object's handle to the base fixture. Writes with ENotifyMode::Always, or SetLink
// with true, are heard by the control under test; writes with Never or false only store a value,
// which the tests use to prepare fields without setting anything off.
class GameControlShell : public GameControlTest {
 protected:
  void SetUp() override {
    GameControlTest::SetUp();
    game = control->GetGameObject();
    // Comes after the base SetUp, which creates the control, and before any test writes a field:
    // the control has to be attached to hear those writes.
    control->AttachToGameObject();
  }
  TPelObjRef game;
};

// Asks through SceneShell() anew each time instead of keeping a reference, because what answers
// changes when the control is destroyed.
TEST_F(GameControlShell, TheGameControlIsTheSceneShellWhileItExists) {
  EXPECT_EQ(GetServices().sceneShell, &GameControlSceneShell());
  TPelObjRef character = NewObject(eCharacters);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(character, services.log));
  // The fake character's entity is 100 plus its object id, so an object with id 7 is found as
  // entity 107.
  EXPECT_EQ(SceneShell().FindEntity(character), 100 + character.GetIdLink().objectId);
  EXPECT_EQ(SceneShell().GetCurrentSceneEntity(), kNoEntity);
  control.reset();
  // The character's handle is still valid here, but its list went with the control, so the lookup
  // answers -1.
  EXPECT_EQ(SceneShell().FindEntity(character), -1);
  SceneShell().SetScrollSpeed(1.0f);  // no game control: nothing happens
}

TEST_F(GameControlShell, TheInteractionAsksTheGameControlsStateCharacterCursorAndActions) {
  // Compares addresses: the shell hands out the control's own command state, so a change made
  // through either side is seen by the other.
  EXPECT_EQ(SceneShell().GetInteractionState(), &control->GetCommandState());
  EXPECT_EQ(SceneShell().GetCurrentCharacterEntity(), -1);
  TPelObjRef character = NewObject(eCharacters);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(character, services.log));
  // SetCurrent takes the pointer that the list itself holds, so the character has to be added
  // before it can be looked up and made current.
  control->GetCharacterList().SetCurrent(control->FindCharacter(character));
  EXPECT_EQ(SceneShell().GetCurrentCharacterEntity(), 100 + character.GetIdLink().objectId);
  // GetMousePosition returns a reference, and the assignment changes the control's stored position
  // directly.
  control->GetMousePosition() = TPoint(12, 34);
  EXPECT_EQ(SceneShell().GetMousePosition(), TPoint(12, 34));
  const TPelObjRef item = NewObject(eObjects);
  SceneShell().AttachCursorItem(item);
  EXPECT_EQ(control->GetCursorControl()->GetAttachedItem(), item);
  SceneShell().DropCursorItem();
  EXPECT_TRUE(control->GetCursorControl()->GetAttachedItem().IsEmpty());
  EXPECT_EQ(SceneShell().GetActionText(), control->GetCommandState().GetActionText());
  control.reset();
  // Without a control there is no state to point at, so callers of the shell have to expect a null
  // pointer.
  EXPECT_EQ(SceneShell().GetInteractionState(), nullptr);
}

TEST_F(GameControlShell, MenuSlotsListTheSavegameDirectory) {
  TTestTempDir dir;
  // The override has to be in place before InitSavegameDirectory runs, so that the savegames land
  // in the temporary directory. No directory exists there until the first file is written.
  TStandardPaths::SetConfigDirOverride(dir.Wide("user"));
  InitSavegameDirectory();
  std::vector<int32_t> numbers;
  EXPECT_FALSE(SceneShell().ListSavegameNumbers(numbers)) << "no directory yet";
  // Slot 12 is written before slot 3, so the expected {3, 12} shows that the list is sorted and
  // not in order of creation.
  for (const int32_t slot : {12, 3})
    WriteBytes(ToUtf8(TMSavegame(false, slot, 0, 0, nullptr).GetFilePath()), "x");
  // Slot 5 must be missing from the result: the first constructor argument tells bookmarks from
  // ordinary savegames, and only the latter are listed.
  WriteBytes(ToUtf8(TMSavegame(true, 5, 0, 0, nullptr).GetFilePath()), "x");  // a bookmark
  EXPECT_TRUE(SceneShell().ListSavegameNumbers(numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{3, 12}));
  // The override is set through a static function and outlasts this test's directory, so it is
  // replaced and the savegame directory set up again for the tests that follow.
  TStandardPaths::SetConfigDirOverride(u"");
  InitSavegameDirectory();
}

TEST_F(GameControlShell, ScrollSpeedHoldTimeShakeAndCursorFollowTheirFields) {
  // The field holds thousandths: 250 becomes a scroll speed of 0.25.
  game.SetInt(fid::GameScrollSpeed, 250, ENotifyMode::Always);
  EXPECT_FLOAT_EQ(control->GetScroll().GetScrollSpeed(), 0.25f);
  // Built before the hold time is written, so the check below fails if the loop copies the value
  // at construction instead of following the control.
  TPlayerLoopTarget loop(*control, nullptr, [] {}, [] {});
  game.SetInt(fid::GameHoldTime, 650, ENotifyMode::Always);
  EXPECT_EQ(control->GetHoldTime(), 650);
  EXPECT_EQ(loop.HoldTime(), 650);  // the main loop's long press follows at once

  // Force and speed are stored silently; the write of GameQuake is what starts the shake, and it
  // picks up both values at that moment. Writing them after the flag would test something else.
  game.SetInt(fid::GameQuakeForce, 4, ENotifyMode::Never);
  game.SetInt(fid::GameQuakeSpeed, 0, ENotifyMode::Never);
  game.SetBool(fid::GameQuake, true, ENotifyMode::Always);
  EXPECT_TRUE(control->IsShakeActive());
  const TPoint offset = control->GetShakeOffset();
  // The range is half open: a force of 4 allows offsets from -4 up to 3.
  EXPECT_TRUE(offset.x >= -4 && offset.x < 4 && offset.y >= -4 && offset.y < 4);
  game.SetBool(fid::GameQuake, false, ENotifyMode::Always);
  EXPECT_FALSE(control->IsShakeActive());

  TCursorControl& cursor = *control->GetCursorControl();
  // The field says hide while the cursor reports visible, so each expectation is the opposite of
  // the value written.
  game.SetBool(fid::GameHideCursor, true, ENotifyMode::Always);
  EXPECT_FALSE(cursor.IsVisible());
  game.SetBool(fid::GameHideCursor, false, ENotifyMode::Always);
  EXPECT_TRUE(cursor.IsVisible());
  TPelObjRef wait = NewObject(eCursors);
  game.SetLink(fid::GameWaitCursor, wait, true);
  EXPECT_EQ(cursor.GetWaitCursor(), wait);

  game.SetPoint(fid::GameScrollPosition, TPoint(12, 34), ENotifyMode::Always);
  EXPECT_EQ(control->GetScroll().GetScrollX(), 12.0f);
  EXPECT_EQ(control->GetScroll().GetScrollY(), 34.0f);
}

TEST_F(GameControlShell, ATextWrittenDuringASceneChangeLeavesTheCursorAsItWas) {
  TPelObjRef scene = NewObject(eScenes);
  TPelObjRef text = NewActiveText();
  // Runs inside the scene change and writes the current text with notification, so the control
  // hears the field while the change is still under way.
  services.scene.onChangeScene = [&] { game.SetLink(fid::GameCurrentText, text, true); };
  game.SetLink(fid::GameCurrentScene, scene, true);
  control->GetSceneControl().CompleteSceneChange();  // the game's fade would take frames
  EXPECT_TRUE(services.log.Contains("scene.ChangeScene " + std::to_string(scene.GetIdLink().objectId) + " fade"));
  // A current text would normally hide the cursor, as the end of this test shows, but during the
  // change the write leaves it visible.
  EXPECT_TRUE(control->GetCursorControl()->IsVisible());
  EXPECT_FALSE(control->GetSceneControl().IsChangingScene());
  // The hook refers to locals of this test while the services belong to the fixture, so it is
  // removed before those locals go out of scope.
  services.scene.onChangeScene = nullptr;
  // With no text current, writing false shows the cursor. Here the text set during the change is
  // still current, so the same write ends with the cursor hidden.
  game.SetBool(fid::GameHideCursor, false, ENotifyMode::Always);  // after the change: the rule applies
  EXPECT_FALSE(control->GetCursorControl()->IsVisible());
}

TEST_F(GameControlShell, TheUsedItemHangsOnTheCursorUntilACommandThatCannotDragItClearsIt) {
  TPelObjRef item = NewObject(eObjects);
  // A plain new button with nothing set on it, which makes it a command that cannot drag an item.
  TPelObjRef look = NewObject(eButtons);
  TCursorControl& cursor = *control->GetCursorControl();
  game.SetLink(fid::GameUsedItem, item, true);
  EXPECT_TRUE(cursor.GetAttachedItem().IsEmpty());  // not picked: nothing on the cursor
  game.SetBool(fid::GameUsedItemPicked, true, ENotifyMode::Always);
  EXPECT_EQ(cursor.GetAttachedItem(), item);

  // This one write has to undo three things: the link to the used item, the picked flag and the
  // item on the cursor.
  game.SetLink(fid::GameActiveCommand, look, true);
  EXPECT_TRUE(game.GetLinkedObject(fid::GameUsedItem).IsEmpty());
  EXPECT_FALSE(game.GetBool(fid::GameUsedItemPicked));
  EXPECT_TRUE(cursor.GetAttachedItem().IsEmpty());

  // Picked without an item: nothing hangs on the cursor.
  game.SetBool(fid::GameUsedItemPicked, true, ENotifyMode::Always);
  // The control takes the flag back itself, so a picked flag never stays set here without an item
  // to go with it.
  EXPECT_FALSE(game.GetBool(fid::GameUsedItemPicked));
  EXPECT_TRUE(cursor.GetAttachedItem().IsEmpty());
}

TEST_F(GameControlShell, TheSavedEntityFollowsTheSavedObjectAndIsForgotten) {
  TPelObjRef character = NewObject(eCharacters);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(character, services.log));
  const int32_t entity = 100 + character.GetIdLink().objectId;
  game.SetLink(fid::GameSavedObject, character, true);
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), entity);
  // Forgetting the entity that is saved resets the state to -1, so no number of a vanished entity
  // is kept.
  SceneShell().ForgetEntity(entity);
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), -1);
  // No character in the list shows this object, so the lookup finds no entity and -1 is stored.
  game.SetLink(fid::GameSavedObject, NewObject(eObjects), true);  // shown by nothing
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), -1);
}

TEST_F(GameControlShell, TheViewScrollsTowardTheScrollCharacterInsideTheBackground) {
  TProcessWideScope<ERegistry> registry;
  game.SetPoint(fid::GameWindowResolution, TPoint(640, 480), ENotifyMode::Never);
  // The resolution was written without notification, so the control has to be told to take it
  // over.
  control->UpdateResolution();
  TPelObjRef sceneObject = NewObject(eScenes);
  const TEntity entity = GetRegistry().CreateEntity();
  RSceneScroll& view = GetRegistry().Emplace<RSceneScroll>(entity);
  view.viewWidth = 640;  // the screen, as the scene takes it from the resolution
  view.viewHeight = 480;
  // With a view of 640 by 480, a scene of 2000 by 1000 leaves a largest scroll of 1360 across and
  // 520 down.
  view.sceneWidth = 2000;
  view.sceneHeight = 1000;
  TFakeScene scene(sceneObject, static_cast<int32_t>(entity));
  // The control gets a plain pointer to a local object, which is why the test sets the scene back
  // to null before it ends.
  control->GetSceneControl().SetScene(&scene);
  TPelObjRef hero = NewObject(eCharacters);
  hero.SetLink(fid::CharacterScene, sceneObject, false);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(hero, services.log));
  game.SetBool(fid::GameScrollCenterCharacter, true, ENotifyMode::Never);
  game.SetInt(fid::GameHorizontalScrollDistance, 50, ENotifyMode::Never);
  game.SetInt(fid::GameVerticalScrollDistance, 0, ENotifyMode::Never);

  // Directions are 1 left, 2 right, 3 up, 4 down and 0 for none. In the third case the scroll of
  // 1500 is first limited to 2000 - 640 = 1360; the character at x 1000 is left of that and y 100
  // is above 300, giving 1 and 3. In the fourth, x 800 lies within 400 to 1040, so only the
  // vertical direction is written.
  struct Case {
    TPoint position;
    float scrollX, scrollY;
    int32_t horizontal, vertical;  // directions written
    float viewX, viewY;            // the current scroll position that results
  } cases[] = {
      {{700, 240}, 0, 0, 2, 0, 0, 0},         // past the right edge with the distance
      {{100, 240}, 600, 0, 1, 0, 600, 0},     // left of the view
      {{1000, 100}, 1500, 300, 1, 3, 1360, 300},  // above the view; the scroll kept inside
      {{800, 900}, 400, 0, 0, 4, 400, 0},     // below the view
  };
  for (const Case& c : cases) {
    hero.SetPoint(fid::CharacterPosition, c.position, ENotifyMode::Never);
    view.scrollX = c.scrollX;
    view.scrollY = c.scrollY;
    // Directions and link are reset silently, so what the checks read comes from the one notified
    // write of this case and not from the case before.
    game.SetInt(fid::GameScrollDirectionHorizontal, 0, ENotifyMode::Never);
    game.SetInt(fid::GameScrollDirectionVertical, 0, ENotifyMode::Never);
    game.ClearLink(fid::GameScrollCharacter, false);
    game.SetLink(fid::GameScrollCharacter, hero, true);
    EXPECT_EQ(control->GetCharacterList().GetScroll()->GetCharacterObject(), hero);
    EXPECT_EQ(game.GetInt(fid::GameScrollDirectionHorizontal), c.horizontal) << c.position.x;
    EXPECT_EQ(game.GetInt(fid::GameScrollDirectionVertical), c.vertical) << c.position.y;
    EXPECT_EQ(control->GetScroll().GetScrollX(), c.viewX);
    EXPECT_EQ(control->GetScroll().GetScrollY(), c.viewY);
  }
  // On a menu nothing scrolls.
  scene.menu = true;
  // A marker value: had the write been handled as in the loop, the view's scroll of 400 from the
  // last case would replace the 5.
  control->SetScrollPosition(5.0f, 5.0f);
  game.ClearLink(fid::GameScrollCharacter, false);
  game.SetLink(fid::GameScrollCharacter, hero, true);
  EXPECT_EQ(control->GetScroll().GetScrollX(), 5.0f);
  control->GetSceneControl().SetScene(nullptr);
}

// The change of character writes GameCurrentCharacter itself; the field
// handler hearing that write must not change the scene a second time (with
// its own fade flag).
TEST_F(GameControlShell, AChangeOfCharacterWithoutFadeChangesTheSceneOnceWithoutFade) {
  TPelObjRef street = NewObject(eScenes);
  TPelObjRef attic = NewObject(eScenes);
  TPelObjRef hero = NewObject(eCharacters);
  TPelObjRef cat = NewObject(eCharacters);
  // The two characters live in different scenes, so changing from one to the other requires a
  // scene change.
  hero.SetLink(fid::CharacterScene, street, false);
  cat.SetLink(fid::CharacterScene, attic, false);
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(hero, services.log));
  control->GetCharacterList().Add(std::make_unique<TFakeCharacter>(cat, services.log));
  control->ChangeCharacter(hero, false, TPelObjRef());
  // Drops the calls made while the hero became current, so only the change to the cat is counted.
  services.log.Clear();

  control->ChangeCharacter(cat, false, TPelObjRef());
  std::vector<std::string> changes;
  for (const std::string& call : services.log.Calls()) {
    if (call.rfind("scene.ChangeScene", 0) == 0) changes.push_back(call);
  }
  // Comparing the whole list catches both mistakes at once: a second scene change would add an
  // entry, and a fade would add the suffix to the text.
  EXPECT_EQ(changes, (std::vector<std::string>{"scene.ChangeScene " + std::to_string(attic.GetIdLink().objectId)}));
  EXPECT_EQ(control->GetCurrentCharacter()->GetCharacterObject(), cat);
  EXPECT_EQ(game.GetLinkedObject(fid::GameCurrentCharacter), cat);

  // A script writing the field makes the change itself, with a fade.
  services.log.Clear();
  game.SetLink(fid::GameCurrentCharacter, hero, true);
  control->GetSceneControl().CompleteSceneChange();  // the game's fade would take frames
  EXPECT_TRUE(services.log.Contains("scene.ChangeScene " + std::to_string(street.GetIdLink().objectId) + " fade"));
  EXPECT_EQ(control->GetCurrentCharacter()->GetCharacterObject(), hero);
  // The scroll character follows the new current character as well, not just the field that was
  // written.
  EXPECT_EQ(control->GetCharacterList().GetScroll()->GetCharacterObject(), hero);
}

}  // namespace
