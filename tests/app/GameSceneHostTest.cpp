// The scene runtime as the player installs it: the scene control shows the
// scene the runtime made, the game control's lookups find its objects, the
// game control ends it, and the host answers from the game control.
#include "app/GameSceneHost.h"
#include "scene/registry/Registry.h"
#include "tests/app/GameControlTestSupport.h"

namespace {

using game_control_test::TFakeCharacter;

// The member order matters: the runtime is built on the host, and the scope's function reads the
// runtime pointer, so each must be declared before what uses it. The registry comes first and is
// destroyed last of these.
class GameSceneHostTest : public game_control_test::GameControlTest {
 protected:
  TProcessWideScope<ERegistry> registry;
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TServicesScope scope{[this](TServices& s) { s.sceneRuntime = runtime.get(); }};
};

TEST_F(GameSceneHostTest, TheSceneControlShowsTheRuntimesSceneUntilTheGameControlEnds) {
  const TPelObjRef scene = NewObject(eScenes);
  // Created below the scene's object links, so the runtime makes an entity for it when the scene
  // is shown.
  const TPelObjRef boat = control->GetGame()->CreateObject(eObjects, scene, fid::SceneObjects, false);
  EXPECT_EQ(control->GetCurrentScene(), nullptr);
  control->GetSceneControl().ChangeScene(scene, false, false);
  TGScene* shown = control->GetCurrentScene();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown, runtime->GetCurrentScene());
  EXPECT_EQ(shown->GetSceneObject(), scene);
  const int32_t entity = shown->FindObjectEntity(boat);
  ASSERT_GE(entity, 0);
  // The game control's lookup must lead to the runtime's own entities, for an object in the scene
  // as for the scene itself.
  EXPECT_EQ(control->FindEntity(boat), entity);
  EXPECT_EQ(control->FindEntity(scene), shown->GetEntity());
  EXPECT_EQ(control->GetGameObject().GetLinkedObject(fid::GameCurrentScene), scene);

  // Read before the reset, because shown points to a scene that is gone afterwards.
  const TEntity sceneEntity = static_cast<TEntity>(shown->GetEntity());
  control.reset();
  EXPECT_EQ(runtime->GetCurrentScene(), nullptr) << "the scene goes before the database";
  EXPECT_FALSE(GetRegistry().Has<EParent>(sceneEntity));
  EXPECT_FALSE(GetRegistry().Has<EParent>(static_cast<TEntity>(entity)));
}

TEST_F(GameSceneHostTest, TheHostAnswersFromTheGameControl) {
  // Without characters the answer is an entry with an empty character.
  EXPECT_TRUE(host.FindCharacterOrCurrent(TPelObjRef()).character.IsEmpty());
  const TPelObjRef hero = NewObject(eCharacters);
  const TPelObjRef guard = NewObject(eCharacters);
  control->AddCharacter(std::make_unique<TFakeCharacter>(hero, services.log));
  control->AddCharacter(std::make_unique<TFakeCharacter>(guard, services.log));
  control->SetCurrentCharacter(control->FindCharacter(guard));
  const std::vector<TSceneCharacterEntry> characters = host.GetCharacters();
  ASSERT_EQ(characters.size(), 2u);
  EXPECT_EQ(characters[0].character, hero);
  // The fake character reports 100 plus its object id as its entity, so the expected number can be
  // computed here.
  EXPECT_EQ(characters[0].entity, static_cast<uint32_t>(100 + hero.GetIdLink().objectId));
  // An empty reference falls back to the current character, the guard; a named one is found
  // although it is not current.
  EXPECT_EQ(host.FindCharacterOrCurrent(TPelObjRef()).character, guard);
  EXPECT_EQ(host.FindCharacterOrCurrent(hero).character, hero);

  control->GetGameObject().SetPoint(fid::GameWindowResolution, TPoint(800, 450), ENotifyMode::Never);
  // The field was set without a notification, so the control has to be told to take over the new
  // size.
  control->UpdateResolution();
  EXPECT_EQ(host.GetResolution(), TSize(800, 450));

  // The command state reset and the used item put away.
  TPelObjRef game = control->GetGameObject();
  const TPelObjRef item = NewObject(eObjects);
  game.SetLink(fid::GameActiveCommand, NewObject(eButtons), false);
  control->SetUsedItem(item, true);
  EXPECT_EQ(control->GetCursorControl()->GetAttachedItem(), item);
  // Clears both places that hold the item: the link in the game object and the one attached to the
  // cursor.
  host.ClearUsedItem();
  EXPECT_TRUE(game.GetLinkedObject(fid::GameUsedItem).IsEmpty());
  EXPECT_TRUE(control->GetCursorControl()->GetAttachedItem().IsEmpty());
  control->SetUsedItem(item, false);
  game.SetLink(fid::GameSavedObject, guard, false);
  // The link was set directly in the database; this call brings the command state's saved entity
  // in line with it.
  control->GetCommandState().SyncSavedObject();
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), 100 + guard.GetIdLink().objectId);
  host.ResetCommandState();
  EXPECT_TRUE(game.GetLinkedObject(fid::GameActiveCommand).IsEmpty());
  EXPECT_TRUE(game.GetLinkedObject(fid::GameUsedItem).IsEmpty());
  EXPECT_TRUE(game.GetLinkedObject(fid::GameSavedObject).IsEmpty());
  // -1 stands for no saved entity.
  EXPECT_EQ(control->GetCommandState().GetSavedEntity(), -1);
  EXPECT_EQ(control->GetCommandState().GetActionText(), u"");

  // The host outlives the game control and must then answer with an empty size and list instead of
  // reaching for it.
  control.reset();
  EXPECT_EQ(host.GetResolution(), TSize()) << "without a game control";
  EXPECT_TRUE(host.GetCharacters().empty());
}

}  // namespace
