// What the interaction with the object under the cursor asks of a
// run-time character beyond its walking: the record the interaction finds
// it by, and walking up to a character it was following.
#include <memory>

#include "scene/interaction/InteractionCharacter.h"
#include "scene/interaction/InteractionState.h"
#include "tests/actions/CharacterTestSupport.h"

namespace {

using CharacterInteraction = TCharacterTest;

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

}  // namespace
