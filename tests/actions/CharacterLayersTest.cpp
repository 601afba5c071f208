// Animations layered over a character's skeleton base animation: which
// kinds layer, which replace the base, and what stopping a kind takes away.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/actions/CharacterTestSupport.h"
#include "tests/scene/AnimationTestSupport.h"

namespace {

// Each test starts animations on one character through PlayAnimation and then checks three views
// that must agree: the base from GetCurrentAnimation, the layers from GetLayers, and GetKinds,
// which lists the base's kind first and the layers' kinds after it. The entity's components are
// checked as well, since a layer could leave the character's lists and still be attached for
// drawing.
class CharacterLayersTest : public TCharacterTest {
 protected:
  // A skeleton animation of an object whose model is a skeleton file.
  TPelObjRef Skeleton(const std::u16string& name) {
    // Every call makes its own ghost object, named after the animation, so two animations in one
    // test share neither owner nor data object.
    TPelObjRef ghost = Create(eObjects, u"Ghost " + name, world.street, fid::SceneObjects);
    ghost.SetPath(fid::ObjectModel, u"pelpath:models/ghost.json", ENotifyMode::Never);
    TPelObjRef animation = Create(eAnimations, name, ghost, fid::ObjectAnimations);
    animation.SetString(fid::AnimationModelName, name, ENotifyMode::Never);
    return animation;
  }
  // An entity without the component counts as having no layers, so a test can expect an empty list
  // whether the component was removed or merely emptied. The list is returned as a copy and stays
  // valid after later stops.
  std::vector<TOwnedAnimation*> DrawnLayers() {
    if (!Registry().Has<RAnimations>(hero->entity)) return {};
    return *Registry().Get<RAnimations>(hero->entity).animations;
  }

  // The order of these members matters: the cache is built on the skeleton, the scope publishes
  // the cache's address, and the hero comes last, so it is created with the cache in place and
  // destroyed before the scope and the cache.
  animation_test::TFakeSkeleton& skeleton = animation_test::TFakeSkeleton::New();
  animation_test::TFakeModels models{skeleton};
  TServicesScope modelScope{[this](TServices& s) { s.modelCache = &models; }};
  std::unique_ptr<TStateCharacter> hero = std::make_unique<TStateCharacter>(world.hero, world.street);
};

TEST_F(CharacterLayersTest, ACharacterAnimationLayersOverATalkingSkeletonAndStopsByItsKind) {
  TGAnimation* talk = hero->PlayAnimation(Skeleton(u"talk"), eTalkAnim, false, -1);
  ASSERT_NE(talk, nullptr);
  // The layering expected below depends on a skeleton base, so a model that failed to load stops
  // the test here.
  ASSERT_TRUE(talk->HasSkeleton());
  const TPelObjRef waveObject = Skeleton(u"wave");
  TGAnimation* wave = hero->PlayAnimation(waveObject, eCharacterAnim, false, -1);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(hero->GetCurrentAnimation(), talk);
  EXPECT_EQ(hero->GetLayers(), std::vector<TGAnimation*>{wave});
  EXPECT_EQ(hero->GetKinds(), (std::vector<int32_t>{eTalkAnim, eCharacterAnim}));
  EXPECT_EQ(DrawnLayers(), std::vector<TOwnedAnimation*>{wave});
  // The stored animation state keeps the base's kind; a layer does not overwrite it.
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eTalkAnim);

  // A kind neither the base's nor a layer's changes nothing.
  hero->StopCharacterAnimation(eWalkAnim);
  EXPECT_EQ(hero->GetCurrentAnimation(), talk);
  EXPECT_EQ(hero->GetKinds(), (std::vector<int32_t>{eTalkAnim, eCharacterAnim}));

  hero->StopCharacterAnimation(eCharacterAnim);
  EXPECT_EQ(hero->GetCurrentAnimation(), talk);
  EXPECT_TRUE(hero->GetLayers().empty());
  EXPECT_TRUE(DrawnLayers().empty());
  EXPECT_EQ(hero->GetKinds(), std::vector<int32_t>{eTalkAnim});
  // Stopping the kind also ends the animation itself, beyond dropping it from the character's
  // lists.
  EXPECT_FALSE(IsRunningAnimationActive(waveObject));
}

TEST_F(CharacterLayersTest, StoppingTheBaseKindMakesTheFirstLayerTheBase) {
  TGAnimation* walk = hero->PlayAnimation(Skeleton(u"walk"), eWalkAnim, false, -1);
  TGAnimation* talk = hero->PlayAnimation(Skeleton(u"talk"), eTalkAnim, false, -1);
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(hero->GetLayers(), std::vector<TGAnimation*>{talk});
  hero->StopCharacterAnimation(eWalkAnim);
  EXPECT_EQ(hero->GetCurrentAnimation(), talk);
  // The drawn base has to move along with the promotion, or the entity would go on pointing at the
  // stopped walk.
  EXPECT_EQ(Registry().Get<RAnimation>(hero->entity).animation, talk);
  EXPECT_TRUE(hero->GetLayers().empty());
  EXPECT_EQ(hero->GetKinds(), std::vector<int32_t>{eTalkAnim});
}

// Unlike talking, which layers over a walk, a character animation takes the walk's place, so the
// kinds shrink to one and the state falls back to standing, in the character and in its data
// object.
TEST_F(CharacterLayersTest, ACharacterAnimationReplacesAWalkingBaseAndTheWalkStops) {
  hero->SetState(eStateWalking);
  const TPelObjRef walkObject = Skeleton(u"walk");
  TGAnimation* walk = hero->PlayAnimation(walkObject, eWalkAnim, false, -1);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(hero->GetState(), eStateWalking);
  TGAnimation* wave = hero->PlayAnimation(Skeleton(u"wave"), eCharacterAnim, false, -1);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(hero->GetCurrentAnimation(), wave);
  EXPECT_TRUE(hero->GetLayers().empty());
  EXPECT_EQ(hero->GetKinds(), std::vector<int32_t>{eCharacterAnim});
  EXPECT_EQ(hero->GetState(), eStateStanding);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterState), eStateStanding);
  EXPECT_EQ(world.hero.GetInt(fid::CharacterAnimState), eCharacterAnim);
  EXPECT_FALSE(IsRunningAnimationActive(walkObject));
}

// The base has a skeleton here too, so it is the standing kind that makes the talk replace it.
TEST_F(CharacterLayersTest, OverAStandingSkeletonNothingIsLayered) {
  TGAnimation* stand = hero->PlayAnimation(Skeleton(u"stand"), eStandingAnim, false, -1);
  ASSERT_NE(stand, nullptr);
  TGAnimation* talk = hero->PlayAnimation(Skeleton(u"talk"), eTalkAnim, false, -1);
  EXPECT_EQ(hero->GetCurrentAnimation(), talk);
  EXPECT_TRUE(hero->GetLayers().empty());
  EXPECT_EQ(hero->GetKinds(), std::vector<int32_t>{eTalkAnim});
}

// The animation-ended event takes an ended layer away with its kind and
// leaves the base drawn.
TEST_F(CharacterLayersTest, AnEndedLayerGoesWithItsKind) {
  TGAnimation* walk = hero->PlayAnimation(Skeleton(u"walk"), eWalkAnim, false, -1);
  TGAnimation* talk = hero->PlayAnimation(Skeleton(u"talk"), eTalkAnim, false, -1);
  ASSERT_EQ(hero->GetLayers(), std::vector<TGAnimation*>{talk});
  // The event is dispatched by hand to the hero's entity, so the layer's end is tested without
  // advancing time.
  AnimationStoppedEvent ended{talk};
  Registry().Dispatch(hero->entity, ended);
  EXPECT_EQ(hero->GetCurrentAnimation(), walk);
  EXPECT_TRUE(hero->GetLayers().empty());
  EXPECT_TRUE(DrawnLayers().empty());
  EXPECT_EQ(hero->GetKinds(), std::vector<int32_t>{eWalkAnim});
  // The base is still drawn.
  ASSERT_TRUE(Registry().Has<RAnimation>(hero->entity));
  EXPECT_EQ(Registry().Get<RAnimation>(hero->entity).animation, walk);
}

}  // namespace
