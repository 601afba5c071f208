// The run-time object of a scene object: the records it gives its entity,
// how they follow the fields, its activity and animations, the components it
// builds and what it releases.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/PellucineObject.h"
#include "media/particles/Particles.h"
#include "media/pictures/PictureIO.h"
#include "scene/object/AnimationBounds.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"

using namespace animation_test;

namespace {

// Builds TObject on the door and checks the records its entity gets, how they follow the database,
// and what is released at the end. Fields are written silently (ENotifyMode::Never, or a link set
// with false) to prepare the state before construction, and with notification afterwards to drive
// the handlers of the live object. Each test therefore has an order: fields first, then the
// object, then notified changes. The registry is the one GetRegistry returns, so the object's
// destructor has to take its records back out.
class ObjectTest : public ::testing::Test, public TAnimationFixtureParts {
 protected:
  // The base parts and the registry reference are ready before this body runs. The callbacks go in
  // before a test makes an object, so that they see its records come and go.
  ObjectTest() {
    InstallRecordCallbacks(registry);
    GiveStartState(world.door);
  }

  // A value object the door's visibility compares with: shown while its
  // ValueInt equals 1.
  TPelObjRef ShowWhileValueIsOne() {
    TPelObjRef value = world.Game().CreateObject(eValues, world.gameObject, -1, false);
    // Starts at 0 against the wanted 1, so an object built right after this call begins hidden.
    value.SetInt(fid::ValueInt, 0, ENotifyMode::Never);
    world.door.SetLink(fid::ObjectValue, value, false);
    world.door.SetInt(fid::ObjectValueInt, 1, ENotifyMode::Never);
    world.door.SetInt(fid::ObjectValueOperator, 0, ENotifyMode::Never);
    return value;
  }

  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
};

TEST_F(ObjectTest, ConstructionGivesTheEntityItsRecords) {
  world.door.SetPoint(fid::ObjectPosition, TPoint(100, 200), ENotifyMode::Never);
  world.door.SetPoint(fid::ObjectOffset, TPoint(5, -7), ENotifyMode::Never);
  // The bounds count both end pixels: x and y run from 0 to 10, which gives the 11 by 11 area
  // checked below.
  world.door.SetPointList(fid::ObjectPolygon, {TPoint(0, 0), TPoint(10, 0), TPoint(10, 10)}, ENotifyMode::Never);
  TObject object(world.door);
  const TEntity e = object.entity;
  EXPECT_EQ(registry.Get<TObject*>(e), &object);
  EXPECT_EQ(registry.Get<TPellucineObject*>(e), world.door.Get());
  ASSERT_NE(object.GetPicture(), nullptr);
  EXPECT_EQ(registry.Get<RSprite>(e).picture, object.GetPicture());
  // The picture keeps the "pelpath:" prefix and has its slash turned into a backslash.
  EXPECT_EQ(object.GetPicture()->GetPath(), u"pelpath:objects\\door.png");
  EXPECT_EQ(registry.Get<RAlphaField>(e).fieldId, fid::ObjectVisibility);
  // Position plus offset: 100 + 5 and 200 - 7.
  EXPECT_EQ(registry.Get<EWalkPosition>(e).position, TPoint(105, 193));
  EXPECT_EQ(registry.Get<EParent>(e).order, 380.0f);
  EXPECT_TRUE(registry.Has<EInteractable>(e));
  EXPECT_EQ(registry.Get<EInteractionArea>(e).bounds, TRect(0, 0, 11, 11));
  ASSERT_TRUE(registry.Has<RTransforms>(e)) << "an offset alone is a transform";
  EXPECT_EQ(registry.Get<RTransforms>(e).x, 5.0f);
  EXPECT_FALSE(registry.Has<RScrollFactor>(e));
  EXPECT_TRUE(object.IsActive()) << "no condition: shown";
  EXPECT_TRUE(registry.Has<ERenderable>(e)) << "it has a picture";
  ASSERT_TRUE(registry.Has<EEvents>(e));
  // No value or condition is linked here, so the subscriptions stay at one.
  EXPECT_EQ(registry.Get<EEvents>(e).subscriptions.size(), 1u);
}

TEST_F(ObjectTest, WalkPositionAndScrollFactorFollowTheFields) {
  world.door.SetPoint(fid::ObjectPosition, TPoint(100, 200), ENotifyMode::Never);
  world.door.SetPoint(fid::ObjectOffset, TPoint(5, -7), ENotifyMode::Never);
  TObject object(world.door);
  const TEntity e = object.entity;
  EXPECT_EQ(registry.Get<EWalkPosition>(e).position, TPoint(105, 193));

  world.door.SetPoint(fid::ObjectPosition, TPoint(10, 20), ENotifyMode::IfChanged);
  // The offset from before construction still counts: 10 + 5 and 20 - 7.
  EXPECT_EQ(registry.Get<EWalkPosition>(e).position, TPoint(15, 13));
  // An offset written silently reaches the walk position with the next
  // transform change.
  world.door.SetPoint(fid::ObjectOffset, TPoint(0, 0), ENotifyMode::Never);
  // The rotation handler works the whole transform out again from the fields, which is how the
  // silent offset of (0, 0) gets in and moves the walk position from (15, 13) to (10, 20).
  world.door.SetFloat(fid::ObjectRotation, 0.5f, ENotifyMode::IfChanged);
  EXPECT_EQ(registry.Get<EWalkPosition>(e).position, TPoint(10, 20));
  EXPECT_EQ(registry.Get<RTransforms>(e).rotation, 0.5f);

  // Far positions and offsets saturate instead of wrapping.
  world.door.SetPoint(fid::ObjectOffset, TPoint(2147483647, -2147483647 - 1), ENotifyMode::Never);
  // 200 added to the largest int and -5 added to the smallest would both overflow, so each axis
  // must stop at its limit. The smallest int is spelled as a subtraction because 2147483648
  // doesn't fit an int literal.
  world.door.SetPoint(fid::ObjectPosition, TPoint(200, -5), ENotifyMode::IfChanged);
  EXPECT_EQ(registry.Get<EWalkPosition>(e).position, TPoint(2147483647, -2147483647 - 1));

  // The field is a percentage, so 50 gives a factor of 0.5, and the untouched x axis stays at 1.
  world.door.SetInt(fid::ObjectScrollFactorY, 50, ENotifyMode::IfChanged);
  ASSERT_TRUE(registry.Has<RScrollFactor>(e));
  EXPECT_EQ(registry.Get<RScrollFactor>(e).x, 1.0f);
  EXPECT_EQ(registry.Get<RScrollFactor>(e).y, 0.5f);
  world.door.SetInt(fid::ObjectScrollFactorY, 100, ENotifyMode::IfChanged);
  // With both axes back at 100 the record is removed, not kept with factors of 1.
  EXPECT_FALSE(registry.Has<RScrollFactor>(e));
}

TEST_F(ObjectTest, AlphaStartsClampedAndEndsAtTheDestination) {
  struct Case {
    int32_t visibility, destination, time;
    float alpha;
    bool fading;
  } const cases[] = {
      {150, 150, 0, 1.0f, false}, {-20, -20, 0, 0.0f, false}, {100, 0, 0, 0.0f, false}, {100, 0, 500, 1.0f, true}};
  for (const Case& c : cases) {
    // Puts both numbers into one label for a failing row: 150 and 150 read as 150150.
    SCOPED_TRACE(c.visibility * 1000 + c.destination);
    world.door.SetInt(fid::ObjectVisibility, c.visibility, ENotifyMode::Never);
    world.door.SetInt(fid::ObjectDestVisibility, c.destination, ENotifyMode::Never);
    world.door.SetInt(fid::ObjectTimeToDestVisibility, c.time, ENotifyMode::Never);
    // Built and destroyed within one pass, so every row tests a fresh construction.
    TObject object(world.door);
    EXPECT_EQ(registry.Get<RColor>(object.entity).a, c.alpha);
    ASSERT_EQ(registry.Has<RToDestAlpha>(object.entity), c.fading);
    if (c.fading) {
      EXPECT_EQ(registry.Get<RToDestAlpha>(object.entity).to, 0.0f);
    }
  }
  // The fields still hold the last row, so this object starts with a fade from 1 to 0 under way.
  // Setting the visibility must both write 0.4 and drop that fade, which would otherwise go on
  // changing the alpha.
  TObject object(world.door);
  world.door.SetInt(fid::ObjectVisibility, 40, ENotifyMode::IfChanged);
  EXPECT_FLOAT_EQ(registry.Get<RColor>(object.entity).a, 0.4f);
  EXPECT_FALSE(registry.Has<RToDestAlpha>(object.entity)) << "a visibility change is immediate";
}

TEST_F(ObjectTest, ObjectScaleWritesBothAxes) {
  TObject object(world.door);
  // The handler writes the single scale back into the two axis fields, and the transform record
  // follows them. That is why the database is read as well as the registry.
  world.door.SetFloat(fid::ObjectScale, 2.0f, ENotifyMode::IfChanged);
  EXPECT_EQ(world.door.GetFloat(fid::ObjectScaleX), 2.0f);
  EXPECT_EQ(world.door.GetFloat(fid::ObjectScaleY), 2.0f);
  ASSERT_TRUE(registry.Has<RTransforms>(object.entity));
  EXPECT_EQ(registry.Get<RTransforms>(object.entity).scaleX, 2.0f);
  EXPECT_EQ(registry.Get<RTransforms>(object.entity).scaleY, 2.0f);
}

TEST_F(ObjectTest, ThePictureFollowsTheSpriteObjectAndItsLink) {
  TObject object(world.door);
  TSprite wide;
  wide.SetPath(TCompactString("pelpath:objects/open.png"));
  // The write goes to the sprite object, not to the door: the run-time object listens to the
  // sprite it is linked to.
  world.doorSprite.SetSprite(fid::SpriteSprite, wide, ENotifyMode::IfChanged);
  ASSERT_NE(object.GetPicture(), nullptr);
  EXPECT_EQ(object.GetPicture()->GetPath(), u"pelpath:objects\\open.png");

  TPelObjRef other = world.Game().CreateObject(eSprites, world.gameObject, -1, false);
  TSprite lamp;
  lamp.SetPath(TCompactString("pelpath:objects/lamp.png"));
  other.SetSprite(fid::SpriteSprite, lamp, ENotifyMode::Never);
  // The link is set with notification, so the object must take the new sprite's picture at once
  // and move its watch over to it.
  world.door.SetLink(fid::ObjectSprite, other, true);
  EXPECT_EQ(object.GetPicture()->GetPath(), u"pelpath:objects\\lamp.png");
  // The old sprite object is no longer watched.
  world.doorSprite.SetSprite(fid::SpriteSprite, wide, ENotifyMode::Always);
  EXPECT_EQ(object.GetPicture()->GetPath(), u"pelpath:objects\\lamp.png");
}

// An object without a sprite picture (one its animations show) makes no
// picture; the first sprite that names a file gets one, and RSprite follows.
TEST_F(ObjectTest, ThePictureIsMadeWhenTheSpriteFirstNamesAFile) {
  // This object has no sprite linked, unlike the door, so construction finds no file to make a
  // picture from.
  TPelObjRef plain = world.Game().CreateObject(eObjects, world.street, fid::SceneObjects, false);
  TObject object(plain);
  EXPECT_EQ(object.GetPicture(), nullptr);
  // The record exists from the start with a null picture, so whoever reads RSprite has to allow
  // for null.
  ASSERT_TRUE(registry.Has<RSprite>(object.entity));
  EXPECT_EQ(registry.Get<RSprite>(object.entity).picture, nullptr);
  EXPECT_FALSE(registry.Has<ERenderable>(object.entity));

  TPelObjRef sprite = world.Game().CreateObject(eSprites, world.gameObject, -1, false);
  plain.SetLink(fid::ObjectSprite, sprite, true);
  EXPECT_EQ(object.GetPicture(), nullptr) << "a sprite without a file";
  TSprite shown;
  shown.SetPath(TCompactString("pelpath:objects/lamp.png"));
  // The sprite was linked while it had no file. The picture appearing now shows that the object
  // watched it all the same.
  sprite.SetSprite(fid::SpriteSprite, shown, ENotifyMode::IfChanged);
  ASSERT_NE(object.GetPicture(), nullptr);
  EXPECT_EQ(object.GetPicture()->GetPath(), u"pelpath:objects\\lamp.png");
  // The record has to be updated along with the object, or it would still hold the null from
  // construction.
  EXPECT_EQ(registry.Get<RSprite>(object.entity).picture, object.GetPicture());
}

TEST_F(ObjectTest, TheWatchedValueSwitchesTheActivityAndTheHover) {
  TPelObjRef value = ShowWhileValueIsOne();
  TObject object(world.door);
  EXPECT_FALSE(object.IsActive());
  EXPECT_FALSE(registry.Has<ERenderable>(object.entity));
  // 1 equals the wanted ValueInt, so the object becomes active. The hover is refreshed too, as
  // what lies under the pointer may have changed.
  value.SetInt(fid::ValueInt, 1, ENotifyMode::IfChanged);
  EXPECT_TRUE(object.IsActive());
  EXPECT_TRUE(registry.Has<ERenderable>(object.entity));
  EXPECT_TRUE(seams.log.Contains("shell.RefreshHover"));

  // Another value object: nothing changes until the new one changes.
  TPelObjRef other = world.Game().CreateObject(eValues, world.gameObject, -1, false);
  // Changing the link moves the watch but evaluates nothing, so the door stays shown whatever the
  // new value holds.
  world.door.SetLink(fid::ObjectValue, other, true);
  EXPECT_TRUE(object.IsActive());
  // 5 differs from the wanted 1 and would hide the door if the old value still counted.
  value.SetInt(fid::ValueInt, 5, ENotifyMode::IfChanged);
  EXPECT_TRUE(object.IsActive()) << "the old value is no longer watched";
  // 2 differs from 1 as well, but this value is the watched one, so now the door is hidden.
  other.SetInt(fid::ValueInt, 2, ENotifyMode::IfChanged);
  EXPECT_FALSE(object.IsActive());
}

TEST_F(ObjectTest, AnotherConditionCountsOnlyOnceItsValueChanges) {
  // Makes a condition that is a plain variable: its result is its own ConditionValue, which a test
  // can flip directly.
  const auto variable = [&](bool value) {
    TPelObjRef condition = world.Game().CreateObject(eConditions, world.gameObject, -1, false);
    condition.SetBool(fid::ConditionIsVariable, true, ENotifyMode::Never);
    condition.SetBool(fid::ConditionValue, value, ENotifyMode::Never);
    return condition;
  };
  TPelObjRef first = variable(false);
  world.door.SetLink(fid::ObjectCondition, first, false);
  TObject object(world.door);
  EXPECT_FALSE(object.IsActive());
  first.SetBool(fid::ConditionValue, true, ENotifyMode::IfChanged);
  EXPECT_TRUE(object.IsActive());

  TPelObjRef second = variable(false);
  // The new condition is false, yet the door stays active until that condition sends a
  // notification.
  world.door.SetLink(fid::ObjectCondition, second, true);
  EXPECT_TRUE(object.IsActive()) << "not evaluated again yet";
  first.SetBool(fid::ConditionValue, false, ENotifyMode::IfChanged);
  EXPECT_TRUE(object.IsActive()) << "the first is no longer watched";
  // The value was false already, so Always is needed to send a notification without a change. The
  // evaluation it sets off hides the door.
  second.SetBool(fid::ConditionValue, false, ENotifyMode::Always);
  EXPECT_FALSE(object.IsActive());
}

TEST_F(ObjectTest, TheDataAnimationIsShownOnlyWhenListed) {
  TPelObjRef listed = MakeAnimation(u"Swing", 2, 0);
  world.door.SetLink(fid::ObjectAnimation, listed, false);
  {
    // The inner block ends this object before the next one is built on the same door, so the two
    // don't share the fields' handlers or the animation.
    TObject object(world.door);
    ASSERT_NE(object.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(registry.Get<RAnimation>(object.entity).animation, object.GetCurrentAnimation());
    // The frame pictures have no file here: the shown one gets its size.
    UpdateRunningAnimations(1);
    ASSERT_NE(object.GetCurrentAnimation()->GetCurrentSprite(), nullptr);
    object.GetCurrentAnimation()->GetCurrentSprite()->SetSize(10, 10);
    EXPECT_EQ(GetAnimationBounds(object.entity), TRect(0, 0, 10, 10));
    // The size is a percentage: 200 turns the sprite's width of 10 into 20. It is set on the
    // animation's active object, which the bounds are read from.
    TPelObjRef(object.GetCurrentAnimation()->GetActiveObject()).SetFloat(fid::AnimationSize, 200.0f,
                                                                         ENotifyMode::Never);
    EXPECT_EQ(GetAnimationBounds(object.entity).width, 20);
    // Deactivating gives up the animation, its record and its bounds together. As the door was the
    // sole owner, the running animation ends too.
    object.SetActive(false);
    EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
    EXPECT_FALSE(registry.Has<RAnimation>(object.entity));
    EXPECT_EQ(GetAnimationBounds(object.entity), TRect(0, 0, 0, 0));
    EXPECT_EQ(FindRunningAnimation(listed), nullptr) << "its only owner hid it";
  }
  // A new ObjectAnimation waits for the next activation.
  TPelObjRef later = MakeAnimation(u"Later", 2, 0);
  {
    TObject object(world.door);
    TGAnimation* shown = object.GetCurrentAnimation();
    // The notified link leaves the shown animation alone. The field is read again on activation,
    // hence the switch off and on below.
    world.door.SetLink(fid::ObjectAnimation, later, true);
    EXPECT_EQ(object.GetCurrentAnimation(), shown);
    object.SetActive(false);
    object.SetActive(true);
    ASSERT_NE(object.GetCurrentAnimation(), nullptr);
    EXPECT_TRUE(object.GetCurrentAnimation()->GetAnimationObject() == later);
  }
  // Made without being put in a list, unlike those from MakeAnimation, so the door doesn't show it
  // although the link points to it.
  TPelObjRef loose = world.Game().CreateObject(eAnimations, world.gameObject, -1, false);
  world.door.SetLink(fid::ObjectAnimation, loose, false);
  TObject object(world.door);
  EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(registry.Has<RAnimation>(object.entity));
}

TEST_F(ObjectTest, AnimationEventsKeepTheCurrentAndTheOtherAnimations) {
  TPelObjRef own = MakeAnimation(u"Own", 2, 0);
  TPelObjRef extra = MakeAnimation(u"Extra", 2, 0);
  TPelObjRef marker = MakeAnimation(u"Marker", 2, 0);
  world.door.SetLink(fid::ObjectAnimation, own, false);
  TObject object(world.door);
  const TEntity e = object.entity;
  // The door already runs this animation from its ObjectAnimation link, so showing it again must
  // give back the same running one.
  TGAnimation* ownRunning = ShowAnimation(own, int32_t(e), false, 100.0f, -1);
  TGAnimation* extraRunning = ShowAnimation(extra, int32_t(e), false, 100.0f, -1);
  TGAnimation* markerRunning = ShowAnimation(marker, int32_t(e), false, 100.0f, -1);
  // Sorts the entity's running animations: the linked one becomes current, while extra and marker
  // go to the other animations, which makes two.
  RegisterAnimationOwnerEntity(e);
  EXPECT_EQ(object.GetCurrentAnimation(), ownRunning);
  ASSERT_EQ(object.GetOtherAnimations().size(), 2u);
  // The record points at the object's own vector and holds no copy, so it must not outlive the
  // object.
  EXPECT_EQ(registry.Get<RAnimations>(e).animations, &object.GetOtherAnimations());
  RegisterAnimationOwnerEntity(e);
  EXPECT_EQ(object.GetOtherAnimations().size(), 2u) << "no duplicates";

  // The snoop marker's animation: RSnoop goes, RAnimation stays, and the
  // marker is not kept among the other animations once it has stopped.
  registry.Emplace<RSnoop>(e, RSnoop{1.0f, TPoint(), markerRunning});
  HideAnimation(marker);
  EXPECT_FALSE(registry.Has<RSnoop>(e));
  EXPECT_TRUE(registry.Has<RAnimation>(e));
  // One call has to clear both places: the snoop record and the list of other animations, where
  // just extra is left.
  EXPECT_EQ(object.GetOtherAnimations(), std::vector<TOwnedAnimation*>{extraRunning});

  HideAnimation(extra);
  EXPECT_TRUE(object.GetOtherAnimations().empty());
  // The record goes with the last entry, so drawing code doesn't meet an empty list.
  EXPECT_FALSE(registry.Has<RAnimations>(e));
  HideAnimation(own);
  EXPECT_EQ(object.GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(registry.Has<RAnimation>(e));
}

TEST_F(ObjectTest, DestructionLeavesNoOwnerBehind) {
  TPelObjRef extra = MakeAnimation(u"Extra", 2, 0);
  TPelObjRef shared = MakeAnimation(u"Shared", 2, 0);
  // A second owner, so that one of the two animations has a reason to outlive the door's object.
  const uint32_t other = MakeListeningEntity();
  auto object = std::make_unique<TObject>(world.door);
  const TEntity e = object->entity;
  ShowAnimation(extra, int32_t(e), false, 100.0f, -1);
  TGAnimation* sharedRunning = ShowAnimation(shared, int32_t(e), false, 100.0f, -1);
  // Showing a running animation for another entity adds an owner instead of starting a second run.
  ShowAnimation(shared, int32_t(other), false, 100.0f, -1);
  RegisterAnimationOwnerEntity(e);
  ASSERT_EQ(object->GetOtherAnimations().size(), 2u);
  object.reset();
  EXPECT_EQ(FindRunningAnimation(extra), nullptr) << "hidden with its only owner";
  ASSERT_EQ(FindRunningAnimation(shared), sharedRunning) << "kept for its other owner";
  // The destroyed entity must be gone from the owners. Otherwise the animation would go on
  // reporting to an entity that no longer has an object.
  EXPECT_EQ(sharedRunning->GetOwners(), std::vector<uint32_t>{other});
  EXPECT_TRUE(seams.log.Contains("shell.ForgetEntity " + std::to_string(e)));
  EXPECT_FALSE(registry.Has<EActive>(e));
  // A handler left on the door would call into the freed object at the next field change.
  EXPECT_EQ(world.door.Get()->GetHandlerCount(), 0u);
}

TEST_F(ObjectTest, BehavioursAreWokenCalledAndReleasedInOrder) {
  int fake = 0;
  seams.lua.componentInstance = reinterpret_cast<TScriptObject*>(&fake);  // opaque to the engine
  seams.scripts.overrides = true;
  AddObjectComponent(world.door, eComponentBehaviour, u"{'sh':'Door'}");
  auto object = std::make_unique<TObject>(world.door);
  const TEntity e = object->entity;
  ASSERT_EQ(object->GetBehaviours().size(), 1u);
  ASSERT_TRUE(registry.Has<RObjBehRender>(e));
  // The record points back at the object itself, so it must be gone by the time the object is.
  EXPECT_EQ(registry.Get<RObjBehRender>(e).behaviours, object.get());
  // Drops the calls made during construction, Awake among them, so the list below starts with the
  // physics step.
  seams.log.Clear();
  // Exactly one fixed step of time, so the behaviour gets one call from the step and not several.
  physics.Get()->Step(EPhysicsSystem::kFixedStep);
  object->RenderBehaviours();
  object.reset();
  // In order: the call from the step, the one from rendering, and the three from destruction. The
  // script instance is called a last time before its reference is given back, and the shell
  // forgets the entity at the end.
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"scripts.CallBehaviour 2 0", "scripts.CallBehaviour 4 0",
                                                         "scripts.CallBehaviour 1 0", "scripts.ObjectDecRef",
                                                         "shell.ForgetEntity " + std::to_string(e)}));
}

TEST_F(ObjectTest, TextAndParticleComponentsGoToTheirServices) {
  TPelObjRef text = world.Game().CreateObject(eTexts, TPelObjRef(), -1, false);
  TPelObjRef font = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
  // 'tx' and 'ft' are indexes into the list of links that follows: 0 is the text and 1 the font.
  // 'a':2 reaches the shell as align 1, and the offset is passed on unchanged.
  AddObjectComponent(world.door, eComponentText, u"{'tx':0,'ft':1,'a':2,'off':{'x':4,'y':-2}}", {text, font});
  TPelObjRef container = world.Game().CreateObject(eParticleContainers, TPelObjRef(), -1, false);
  container.SetString(fid::ParticleContainerSettings, std::u16string(u"{ rate = 20 }"), ENotifyMode::Never);
  AddObjectComponent(world.door, eComponentParticles, u"{'pt':0}", {container});
  // A second component of the same kind on purpose: the entity has room for one particle record.
  AddObjectComponent(world.door, eComponentParticles, u"{'pt':0}", {container});
  std::vector<TParticles*> made;
  // The pointers in the vector are kept for comparison and own nothing. The system in use belongs
  // to the entity's record, so a replaced one must not be read through them.
  seams.lua.makeParticles = [&] {
    made.push_back(new TParticles());
    return made.back();
  };
  const TObject* constructing = nullptr;
  // ConstructingObject answers just while the constructor runs, so it has to be read inside the
  // hook. After construction it is null again.
  seams.shell.onAddObjectText = [&] { constructing = ConstructingObject(); };
  TObject object(world.door);
  EXPECT_TRUE(seams.log.Contains("shell.AddObjectText " + std::to_string(text.GetIdLink().objectId) + " owner " +
                                 std::to_string(world.door.GetIdLink().objectId) + " align 1 at 4,-2"));
  EXPECT_EQ(constructing, &object) << "texts are added while the object is the constructing one";
  EXPECT_EQ(ConstructingObject(), nullptr);
  ASSERT_EQ(made.size(), 2u);
  // The settings text isn't checked here, just that the system was asked for; both components then
  // count through the vector.
  EXPECT_TRUE(seams.log.Contains("lua.NewParticleSystem 1"));
  EXPECT_EQ(registry.Get<RParticles>(object.entity).particles.get(), made[1]) << "the second replaces the first";
  EXPECT_TRUE(registry.Has<ERenderable>(object.entity));
}

// The texture of the picture, over the recording back end.
class ObjectTextureTest : public ObjectTest {
 protected:
  // The renderer goes while the back end it works on still exists. Both go before the base class
  // takes down the world and the physics.
  ~ObjectTextureTest() override {
    renderer.reset();
    backend.reset();
  }
  // Declared before the renderer because members are built in this order, and the renderer's
  // constructor already needs a back end. The scope is built in place inside the optional, which
  // lets the destructor end it early.
  std::optional<TRecordingBackendScope> backend{std::in_place};
  std::unique_ptr<TInstalledRenderer> renderer = std::make_unique<TInstalledRenderer>(TSize(64, 64));
};

TEST_F(ObjectTextureTest, DeactivatingReleasesTheTextureAndKeepsThePicture) {
  TObject object(world.door);
  // 4 by 4 pixels of 4 bytes each, so 64 bytes. Uploading them gives the picture a texture without
  // reading its file.
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  ASSERT_NE(object.GetPicture(), nullptr);
  ASSERT_TRUE(object.GetPicture()->UploadBuffer(white.data(), 4, 4, 4));
  // Without a texture at this point, the null check after deactivation would pass for nothing.
  ASSERT_NE(object.GetPicture()->GetTextureEntry(), nullptr);
  object.SetActive(false);
  // Just the texture is released. The picture object stays, so it can be read through the same
  // getter straight away.
  EXPECT_EQ(object.GetPicture()->GetTextureEntry(), nullptr);
  EXPECT_FALSE(registry.Has<ERenderable>(object.entity));
  // Activation needs no texture to make the entity renderable: a picture with a path is enough.
  object.SetActive(true);
  EXPECT_TRUE(registry.Has<ERenderable>(object.entity)) << "renderable again from the picture's path";
  EXPECT_EQ(object.GetPicture()->GetPath(), u"pelpath:objects\\door.png");
}

}  // namespace
