// What the interaction with the object under the cursor asks of a
// run-time character beyond its walking: the record the interaction finds
// it by, walking up to a character it was following, and a click on an
// object away from the character: it walks there and the stored command
// starts the object's action on arrival.
#include <memory>

#include "database/RuntimeHelpers.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interaction/InteractionCharacter.h"
#include "scene/interaction/InteractionState.h"
#include "tests/actions/CharacterTestSupport.h"

namespace {

using CharacterInteraction = TWalkingCharacterTest;

TEST_F(CharacterInteraction, TheEntityCarriesTheCharacterForTheInteraction) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  ASSERT_TRUE(Registry().Has<TInteractionCharacter*>(hero->entity));
  EXPECT_EQ(Registry().Get<TInteractionCharacter*>(hero->entity), static_cast<TInteractionCharacter*>(hero.get()));
}

// Ending the follow stops the walk, and a stop forgets the character walked
// up to: the follow ends first.
TEST_F(CharacterInteraction, WalkingUpToTheCharacterItFollowsKeepsThatCharacterForTheCommand) {
  world.sailor.SetLink(fid::CharacterScene, world.street, false);
  std::unique_ptr<THCharacter> hero = MakeHero();
  auto sailor = std::make_unique<THCharacter>(world.sailor, world.street);
  world.hero.SetLink(fid::CharacterFollowCharacter, world.sailor, false);
  seams.log.Clear();
  static_cast<TInteractionCharacter&>(*hero).WalkToCharacter(world.sailor, kEventLeftClick);
  EXPECT_EQ(world.hero.GetLinkedObject(fid::CharacterActionCharacter), world.sailor);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterFollowCharacter).IsEmpty());
  EXPECT_TRUE(seams.log.Contains("shell.SetDestinationCommand 1"));
}

TEST_F(CharacterInteraction, AClickedObjectAwayIsWalkedToAndItsActionStartsOnArrival) {
  std::unique_ptr<THCharacter> hero = MakeHero();
  TInteractionState state(&world.Game());
  seams.shell.interaction = &state;
  seams.shell.currentScene = world.street;
  seams.shell.characterEntity = hero->GetEntity();
  // The door as the scene shows it: its entity with its walk position.
  const TEntity door = Registry().CreateEntity();
  Registry().Emplace<TPellucineObject*>(door, world.door.Get());
  Registry().Emplace<EWalkPosition>(door).position = TPoint(600, 380);
  seams.shell.entities.emplace_back(world.door.GetIdLink().objectId, static_cast<int32_t>(door));
  TPelObjRef open = Create(eActions, u"open", world.door, fid::ObjectActions);
  open.SetInt(fid::ActionExecutionType, eExecutionTypeActionCommand, ENotifyMode::Never);
  open.SetLink(fid::ActionCommand, world.useWithButton, false);
  world.gameObject.SetLink(fid::GameActiveCommand, world.useWithButton, false);
  world.gameObject.SetInt(fid::GameLeftClickBehaviour, eMouseActionBehaviourSendCharacterToObjects,
                          ENotifyMode::Never);

  state.SetCurrentEntity(static_cast<int32_t>(door));
  seams.log.Clear();
  state.ExecuteCommand(kEventLeftClick);
  const std::string started = "shell.StartAction " + std::to_string(open.GetIdLink().objectId);
  EXPECT_FALSE(seams.log.Contains(started)) << "away from the door";
  EXPECT_EQ(hero->GetState(), eStateWalking);
  for (int32_t frame = 0; frame < 2000 && hero->GetState() != eStateStanding; ++frame) {
    UpdateRunningAnimations(16);
    hero->Update(16);
  }
  EXPECT_EQ(hero->GetPosition(), TPoint(600, 380));
  EXPECT_TRUE(seams.log.Contains(started)) << "the stored command on arrival";
}

}  // namespace
