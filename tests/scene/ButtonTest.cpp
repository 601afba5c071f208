// Interface buttons: the records they give their entity, their alpha, scale
// and pictures, the activity their condition decides, the refresh one value
// change gives every button bound to it, and their animations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/pictures/PictureIO.h"
#include "tests/scene/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// Runs the interface's buttons against the test world: a test arranges database fields, builds the
// interface, looks up the run-time button of a database object and reads the registry records of
// its entity. Writes made before the build are silent, because the build reads the fields itself.
// Most later writes notify, since the reaction to the notification is what is under test. The
// registry and the recorded calls are shared by all steps of a test, so a count of calls means
// something only after the log has been cleared.
class ButtonTest : public TInterfaceFixture {
 protected:
  // The button's Sprites object for one of its two picture fields, given a
  // picture file.
  TPelObjRef GivePicture(TPelObjRef button, int32_t field, const std::string& path) {
    // A Sprites object already linked to the field is used again, so a second call changes the
    // picture of the same object instead of linking another one.
    TPelObjRef sprite = button.GetLinkedObject(field);
    if (sprite.IsEmpty()) {
      sprite = world.Game().CreateObject(eSprites, TPelObjRef(), -1, false);
      button.SetLink(field, sprite, false);
    }
    // The write is silent, so a button that is already built does not hear it; tests of a live
    // change call SetSprite themselves with IfChanged.
    sprite.SetSprite(fid::SpriteSprite, PictureSprite(path), ENotifyMode::Never);
    return sprite;
  }
};

TEST_F(ButtonTest, TheEntityGetsItsRecordsAndAnAreaOnlyWithAPolygon) {
  // The last two numbers of the bounds are one more than Square's third argument: 10 gives 11
  // here, and 20 gives 21 further down.
  world.lookButton.SetPointList(fid::ButtonPolygon, Square(0, 0, 10), ENotifyMode::Never);
  auto interface = Build();
  TButton* look = ButtonOf(*interface, world.lookButton);
  const TEntity e = look->entity;
  // The entity carries both the run-time button and its database object, so code that holds only
  // the entity can reach either.
  EXPECT_EQ(registry.Get<TButton*>(e), look);
  EXPECT_EQ(registry.Get<TPellucineObject*>(e), world.lookButton.Get());
  EXPECT_EQ(registry.Get<RAlphaField>(e).fieldId, fid::ButtonVisibility);
  EXPECT_EQ(registry.Get<EInteractionArea>(e).bounds, TRect(0, 0, 11, 11));
  EXPECT_TRUE(registry.Has<EInteractable>(e));
  // The transform record is made only when a field needs it; the scale test below sees it appear
  // after a write.
  EXPECT_FALSE(registry.Has<RTransforms>(e)) << "neutral transform fields";
  EXPECT_TRUE(look->IsActive());
  EXPECT_FALSE(registry.Has<ERenderable>(e)) << "no picture, no animation: an invisible hot spot";
  TButton* use = ButtonOf(*interface, world.useButton);
  EXPECT_FALSE(registry.Has<EInteractionArea>(use->entity));

  // An empty polygon keeps the old area.
  world.lookButton.SetPointList(fid::ButtonPolygon, {}, ENotifyMode::IfChanged);
  // The empty list does not remove the area, so emptying the polygon is no way to stop a button
  // from being hit.
  EXPECT_EQ(registry.Get<EInteractionArea>(e).bounds, TRect(0, 0, 11, 11));
  // This second change shows that the button still listens to the field, so the unchanged area
  // above came from the empty list and not from a lost notification.
  world.lookButton.SetPointList(fid::ButtonPolygon, Square(5, 5, 20), ENotifyMode::IfChanged);
  EXPECT_EQ(registry.Get<EInteractionArea>(e).bounds, TRect(5, 5, 21, 21));
}

// Visibility is a percentage, divided by 100 and held between 0 and 1: 150 would be 1.5 and
// becomes 1, -5 becomes 0, and 40 gives 0.4. Each case checks the value read by the build and then
// one that arrives as a change.
TEST_F(ButtonTest, VisibilityIsClampedIntoTheAlpha) {
  struct Case {
    int32_t visibility;
    float alpha;
  } const cases[] = {{150, 1.0f}, {-5, 0.0f}, {40, 0.4f}, {100, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visibility);
    world.useButton.SetInt(fid::ButtonVisibility, c.visibility, ENotifyMode::Never);
    auto interface = Build();
    const TEntity e = ButtonOf(*interface, world.useButton)->entity;
    EXPECT_FLOAT_EQ(registry.Get<RColor>(e).a, c.alpha);
    // 50 differs from every visibility in the table, so IfChanged notifies in each pass; a case of
    // 50 would leave this step without a change.
    world.useButton.SetInt(fid::ButtonVisibility, 50, ENotifyMode::IfChanged);
    EXPECT_FLOAT_EQ(registry.Get<RColor>(e).a, 0.5f) << "and on a change";
  }
}

// The single scale field is a shorthand: its change is written into the two axis fields, and the
// transform record takes its values from there.
TEST_F(ButtonTest, AScaleWritesBothAxesAndTheTransformFollows) {
  auto interface = Build();
  const TEntity e = ButtonOf(*interface, world.useButton)->entity;
  world.useButton.SetFloat(fid::ButtonScale, 2.0f, ENotifyMode::IfChanged);
  EXPECT_EQ(world.useButton.GetFloat(fid::ButtonScaleX), 2.0f);
  EXPECT_EQ(world.useButton.GetFloat(fid::ButtonScaleY), 2.0f);
  // The record is missing while the fields are neutral, so the test stops here rather than read a
  // record that was not made.
  ASSERT_TRUE(registry.Has<RTransforms>(e));
  EXPECT_EQ(registry.Get<RTransforms>(e).scaleX, 2.0f);
  EXPECT_EQ(registry.Get<RTransforms>(e).scaleY, 2.0f);
  world.useButton.SetFloat(fid::ButtonRotation, 0.5f, ENotifyMode::IfChanged);
  EXPECT_EQ(registry.Get<RTransforms>(e).rotation, 0.5f);
}

TEST_F(ButtonTest, AButtonWhoseConditionFailsIsNeitherDrawnNorHit) {
  // The button gets both an area and a picture, so that only its failing condition can keep it
  // from being hit or drawn.
  world.useButton.SetPointList(fid::ButtonPolygon, Square(0, 0, 40), ENotifyMode::Never);
  GivePicture(world.useButton, fid::ButtonInactiveSprite, PictureFile("use.png", 8, 8, 0, 0, 255));
  TPelObjRef value = BindToValue(world.useButton);
  auto interface = Build();
  Place(*interface, TPoint(0, 0));
  TButton* use = ButtonOf(*interface, world.useButton);
  EXPECT_FALSE(registry.Has<EActive>(use->entity));
  EXPECT_FALSE(registry.Has<ERenderable>(use->entity));
  // -1 stands for no hit. The same point finds the button below without any change to the polygon
  // or the place, so the activity alone decides.
  EXPECT_EQ(interface->FindEntityAt(TPoint(10, 10)), -1);
  value.SetInt(fid::ValueInt, 1, ENotifyMode::IfChanged);
  EXPECT_TRUE(registry.Has<ERenderable>(use->entity)) << "it has a picture";
  EXPECT_EQ(interface->FindEntityAt(TPoint(10, 10)), int32_t(use->entity));
}

TEST_F(ButtonTest, OneValueChangeRefreshesEveryBoundButtonOnceAndTheHoverAgain) {
  TPelObjRef value = BindToValue(world.lookButton);
  BindToValue(world.useButton, value);
  BindToValue(world.slotButton, value);
  auto interface = Build();
  for (const TPelObjRef& b : {world.lookButton, world.useButton, world.slotButton})
    EXPECT_FALSE(ButtonOf(*interface, b)->IsActive());
  EXPECT_EQ(value.Get()->GetHandlerCount(), 1u) << "the interface listens, once for its three buttons";
  // The build may have made calls of its own; clearing the log leaves only those of the value
  // change to be counted.
  seams.log.Clear();
  value.SetInt(fid::ValueInt, 1, ENotifyMode::IfChanged);
  for (const TPelObjRef& b : {world.lookButton, world.useButton, world.slotButton})
    EXPECT_TRUE(ButtonOf(*interface, b)->IsActive());
  EXPECT_EQ(CountCalls("shell.RefreshHover"), 1) << "one refresh of the interface";
  EXPECT_EQ(interface->GetSlotCount(), 1);

  // The comparison fields of a button refresh the interface too.
  seams.log.Clear();
  // The value is still 1 and this button now compares it with 2, so its condition fails.
  world.useButton.SetInt(fid::ButtonValueInt, 2, ENotifyMode::IfChanged);
  EXPECT_FALSE(ButtonOf(*interface, world.useButton)->IsActive());
  EXPECT_EQ(CountCalls("shell.RefreshHover"), 1);

  // A button bound to another value stops hearing the first.
  TPelObjRef other = world.Game().CreateObject(eValues, TPelObjRef(), -1, false);
  other.SetInt(fid::ValueInt, 1, ENotifyMode::Never);
  // The interface has one handler on a value for all the buttons bound to it, so the first value
  // can be let go only when the last of the three has moved. The handler counts are therefore read
  // after all three links.
  world.slotButton.SetLink(fid::ButtonValue, other, true);
  world.lookButton.SetLink(fid::ButtonValue, other, true);
  world.useButton.SetLink(fid::ButtonValue, other, true);
  EXPECT_EQ(value.Get()->GetHandlerCount(), 0u);
  EXPECT_EQ(other.Get()->GetHandlerCount(), 1u);
  // The button still compares with 2 from the step above. Without this write the next value, 2,
  // would match and make it active; with 1 it fails.
  world.useButton.SetInt(fid::ButtonValueInt, 1, ENotifyMode::Never);
  other.SetInt(fid::ValueInt, 2, ENotifyMode::IfChanged);
  EXPECT_FALSE(ButtonOf(*interface, world.useButton)->IsActive());
}

// Linking a condition does not evaluate it. The button keeps the activity it had without one until
// the interface refreshes, and from then on a change of the condition itself reaches the button.
TEST_F(ButtonTest, ANewConditionLinkWaitsForTheNextRefresh) {
  auto interface = Build();
  TButton* use = ButtonOf(*interface, world.useButton);
  ASSERT_TRUE(use->IsActive());
  TPelObjRef condition = world.Game().CreateObject(eConditions, TPelObjRef(), -1, false);
  condition.SetBool(fid::ConditionIsVariable, true, ENotifyMode::Never);
  condition.SetBool(fid::ConditionValue, false, ENotifyMode::Never);
  world.useButton.SetLink(fid::ButtonCondition, condition, true);
  EXPECT_TRUE(use->IsActive()) << "the activity waits for the interface";
  interface->Refresh(false);
  EXPECT_FALSE(use->IsActive());
  condition.SetBool(fid::ConditionValue, true, ENotifyMode::IfChanged);
  EXPECT_TRUE(use->IsActive()) << "the new condition is watched";
}

TEST_F(ButtonTest, ThePicturesFollowTheirSpriteObjects) {
  TPelObjRef active = GivePicture(world.useButton, fid::ButtonActiveSprite, PictureFile("a.png", 4, 4, 255, 0, 0));
  GivePicture(world.useButton, fid::ButtonInactiveSprite, PictureFile("i.png", 4, 4, 0, 255, 0));
  auto interface = Build();
  TButton* use = ButtonOf(*interface, world.useButton);
  // The record points at the button's own picture and holds no copy, so the addresses are
  // compared. The picture objects must stay in place as long as the record refers to them.
  EXPECT_EQ(registry.Get<RSprite>(use->entity).picture, &use->GetInactivePicture());
  EXPECT_TRUE(registry.Has<ERenderable>(use->entity));
  use->ShowActiveSprite(true);
  EXPECT_EQ(registry.Get<RSprite>(use->entity).picture, &use->GetActivePicture());
  EXPECT_NE(use->GetActivePicture().GetPath().find(u"a.png"), std::u16string::npos);

  active.SetSprite(fid::SpriteSprite, PictureSprite(PictureFile("b.png", 4, 4, 0, 0, 255)), ENotifyMode::IfChanged);
  EXPECT_NE(use->GetActivePicture().GetPath().find(u"b.png"), std::u16string::npos);

  // Another sprite object: the old one is no longer heard.
  TPelObjRef other = world.Game().CreateObject(eSprites, TPelObjRef(), -1, false);
  other.SetSprite(fid::SpriteSprite, PictureSprite(PictureFile("c.png", 4, 4, 9, 9, 9)), ENotifyMode::Never);
  world.useButton.SetLink(fid::ButtonActiveSprite, other, true);
  EXPECT_NE(use->GetActivePicture().GetPath().find(u"c.png"), std::u16string::npos);
  EXPECT_FALSE(active.Get()->HasHandler(use));
  // The old sprite object changes once more after the link has moved away; the picture must stay
  // at c.png and not turn to d.png.
  active.SetSprite(fid::SpriteSprite, PictureSprite(PictureFile("d.png", 4, 4, 1, 1, 1)), ENotifyMode::IfChanged);
  EXPECT_NE(use->GetActivePicture().GetPath().find(u"c.png"), std::u16string::npos);
}

TEST_F(ButtonTest, ItsAnimationRunsWhileItIsActiveAndOthersAreDrawnBesideIt) {
  TPelObjRef blink = MakeAnimation(u"Blink", 3, 0);
  // The animation is linked before the build, so the button finds it when it first becomes active
  // and no notification is needed.
  world.useButton.SetLink(fid::ButtonAnimation, blink, false);
  auto interface = Build();
  TButton* use = ButtonOf(*interface, world.useButton);
  ASSERT_NE(use->GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(registry.Has<RAnimation>(use->entity));
  EXPECT_TRUE(registry.Has<ERenderable>(use->entity));

  // An animation another part starts for the button's entity.
  TPelObjRef spark = MakeAnimation(u"Spark", 2, 1);
  TGAnimation* further = ShowAnimation(spark, int32_t(use->entity), false, 100.0f, -1);
  ASSERT_NE(further, nullptr);
  registry.Dispatch(use->entity, AnimationStartedEvent{further});  // as its start sends it
  ASSERT_EQ(use->GetOtherAnimations().size(), 1u);
  EXPECT_TRUE(registry.Has<RAnimations>(use->entity));

  // Deactivating ends only the animation the button started from its own field. The one announced
  // by an event stays listed, and activating again starts the button's own anew.
  use->SetActive(false);
  EXPECT_EQ(use->GetCurrentAnimation(), nullptr);
  EXPECT_FALSE(registry.Has<RAnimation>(use->entity));
  EXPECT_EQ(use->GetOtherAnimations().size(), 1u) << "further animations keep running";
  use->SetActive(true);
  EXPECT_NE(use->GetCurrentAnimation(), nullptr);

  registry.Dispatch(use->entity, AnimationStoppedEvent{further});
  EXPECT_TRUE(use->GetOtherAnimations().empty()) << "a stopped one leaves the list";
  EXPECT_FALSE(registry.Has<RAnimations>(use->entity));
  // The animation is announced again so that the list has an entry when the interface is
  // deactivated; with an empty list the next two checks would prove nothing.
  registry.Dispatch(use->entity, AnimationStartedEvent{further});
  interface->Deactivate();
  EXPECT_TRUE(use->GetOtherAnimations().empty());
  EXPECT_FALSE(registry.Has<RAnimations>(use->entity));
  EXPECT_EQ(FindRunningAnimation(blink), nullptr) << "hidden for its only owner";
}

}  // namespace
