// The run-time interface: its buttons by kind and order, the active command,
// the visibility and its fade, point containment and the hit test of its
// buttons, the buttons added and removed at run time and the fields it
// follows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/Pellucine.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/scene/InterfaceTestSupport.h"
#include "tests/foundation/LogCapture.h"

using namespace interface_test;

namespace {

// Each test prepares the data fields of the inventory, builds the run-time interface from it with
// Build() and then compares its lists, the registry components of its entities and the calls
// recorded in the seams log. How a field is written matters: ENotifyMode::Never changes the data
// silently, so the interface sees it only at its next build, refresh, draw or restore, while
// IfChanged makes it react at once. Time passes only when a test moves clock->now, and a running
// fade takes up that time in Draw(). Preparation that the constructor has to see therefore comes
// before Build().
class InterfaceTest : public TInterfaceFixture {};

TEST_F(InterfaceTest, ButtonsAreKeptByKindAndTheFirstIsOnTop) {
  auto interface = Build();
  const std::vector<TButton*>& all = interface->GetButtons();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0]->GetButton(), world.lookButton);
  ASSERT_EQ(interface->GetCommandButtons().size(), 2u);
  EXPECT_EQ(interface->GetCommandButtons()[1]->GetButton(), world.useButton);
  ASSERT_EQ(interface->GetPlaceholders().size(), 1u);
  EXPECT_TRUE(registry.Has<EPlaceholder>(interface->GetPlaceholders()[0]->entity));
  EXPECT_EQ(interface->GetScrollUpButton()->GetButton(), world.scrollUpButton);
  EXPECT_EQ(interface->GetScrollDownButton()->GetButton(), world.scrollDownButton);
  EXPECT_TRUE(interface->GetActionAreas().empty());
  // The order falls as the index rises: of the five buttons "Look" gets 4 and the scroll-down
  // button 0. The highest order lies on top.
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(registry.Get<EParent>(all[i]->entity).order, float(4 - i)) << i;
    EXPECT_EQ(registry.Get<EParent>(all[i]->entity).parent, interface->GetEntity());
    EXPECT_EQ(interface->FindObjectEntity(all[i]->GetButton()), int32_t(all[i]->entity));
  }
  // The door is an object of the test world but no button of this interface, so the lookup gives
  // -1 and not an entity.
  EXPECT_EQ(interface->FindObjectEntity(world.door), -1);
  // Building the buttons must leave no current parent behind in the registry.
  EXPECT_EQ(registry.GetCurrentParent(), -1);
  EXPECT_EQ(interface->GetRect(), TRect(0, 0, 640, 80));
  EXPECT_TRUE(interface->IsShown());

  // The standard command is the active one and shows its active picture.
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.lookButton);
  ASSERT_EQ(interface->GetActiveCommandButton(), ButtonOf(*interface, world.lookButton));
  // The addresses are compared, not the contents: the sprite has to point at the picture held by
  // its own button.
  EXPECT_EQ(registry.Get<RSprite>(all[0]->entity).picture, &all[0]->GetActivePicture());
  EXPECT_EQ(registry.Get<RSprite>(all[1]->entity).picture, &all[1]->GetInactivePicture());
}

TEST_F(InterfaceTest, WithoutAStandardCommandTheFirstCommandIsTheActiveOne) {
  world.inventory.ClearLink(fid::InterfaceStandardCommand, false);
  // The area is moved to the front so that the first button in the list is no command. The
  // fallback has to pass over it and take "Look", the first command, not simply the first button.
  TPelObjRef area = AddButton(u"Area", eButtonActionArea);
  area.Move(EMoveKind::ToStart);
  auto interface = Build();
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.lookButton);
  EXPECT_EQ(interface->GetButtons()[0]->GetButton(), area);
  EXPECT_EQ(interface->GetActionAreas().size(), 1u);
}

TEST_F(InterfaceTest, ANewInterfaceIsOpaqueWhateverItsVisibilityHolds) {
  // The value is already in the field when the interface is built, yet the interface starts at
  // 1.0. The five seconds and the draw that follow show that no fade towards 50 is waiting either.
  world.inventory.SetInt(fid::InterfaceVisibility, 50, ENotifyMode::Never);
  auto interface = Build();
  clock->now += 5000;
  interface->Draw();
  EXPECT_EQ(interface->GetVisibility(), 1.0f);
  EXPECT_EQ(registry.Get<RColor>(interface->GetButtons()[0]->entity).a, 1.0f);
}

TEST_F(InterfaceTest, AFadeDrawnAQuarterThroughGivesThreeQuarters) {
  auto interface = Build();
  interface->UpdateItems(List(world.items));
  // The duration is written silently first, because the notified write of the destination below
  // starts the fade and needs the duration in place.
  world.inventory.SetInt(fid::InterfaceTimeToDestVisibility, 1000, ENotifyMode::Never);
  world.inventory.SetInt(fid::InterfaceDestVisibility, 0, ENotifyMode::IfChanged);
  // 250 of 1000 ms are a quarter of the way from 1.0 to 0.0, which leaves 0.75 once the interface
  // is drawn.
  clock->now += 250;
  EXPECT_EQ(interface->GetVisibility(), 1.0f) << "a fade moves only when the interface is drawn";
  interface->Draw();
  EXPECT_FLOAT_EQ(interface->GetVisibility(), 0.75f);
  for (TButton* button : interface->GetButtons()) EXPECT_FLOAT_EQ(registry.Get<RColor>(button->entity).a, 0.75f);
  for (const auto& item : interface->GetItems()) EXPECT_FLOAT_EQ(registry.Get<RColor>(item->entity).a, 0.75f);

  // A new visibility replaces the fade at once.
  world.inventory.SetInt(fid::InterfaceVisibility, 30, ENotifyMode::IfChanged);
  EXPECT_FLOAT_EQ(interface->GetVisibility(), 0.3f);
  // Had the old fade towards 0 survived the new visibility, this draw would finish it and give 0.0
  // instead of 0.3.
  clock->now += 5000;
  interface->Draw();
  EXPECT_FLOAT_EQ(interface->GetVisibility(), 0.3f);
  EXPECT_FLOAT_EQ(registry.Get<RColor>(interface->GetButtons()[2]->entity).a, 0.3f);

  // A fade whose time passed while the interface was not drawn ends at
  // its next draw; a new item takes the visibility at once.
  world.inventory.SetInt(fid::InterfaceTimeToDestVisibility, 400, ENotifyMode::Never);
  world.inventory.SetInt(fid::InterfaceDestVisibility, 80, ENotifyMode::IfChanged);
  // The fade runs from 0.3 to 0.8 in 400 ms, and 1000 ms have passed. The result has to stop at
  // 0.8; carried on at the same rate it would reach 1.55.
  clock->now += 1000;
  interface->Draw();
  EXPECT_FLOAT_EQ(interface->GetVisibility(), 0.8f);
  TPelObjRef ring = AddItem(u"Ring");
  // The ring joins as the third item after the fade has ended, and no draw follows. Its colour
  // must therefore get the 0.8 when the item is made.
  interface->UpdateItems(List({world.items[0], world.items[1], ring}));
  EXPECT_FLOAT_EQ(registry.Get<RColor>(interface->GetItems()[2]->entity).a, 0.8f);
}

TEST_F(InterfaceTest, APointOnTheFarEdgesIsInsideAndABorderCutsTheRectangle) {
  auto interface = Build();
  // With the 640 x 80 background the far edges lie at 100 + 640 = 740 and 400 + 80 = 480. Both
  // still count as inside, and one pixel further does not.
  interface->SetPosition(TPoint(100, 400));
  struct Case {
    TPoint point;
    bool inside;
  } const cases[] = {{{100, 400}, true}, {{740, 480}, true}, {{741, 480}, false}, {{740, 481}, false}, {{99, 450}, false}};
  for (const Case& c : cases) EXPECT_EQ(interface->ContainsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;

  // The border is a triangle relative to the interface's position. Its bounds are 101 x 51 because
  // the outermost points 100 and 50 are counted in.
  world.inventory.SetPointList(fid::InterfaceBorder, {TPoint(0, 0), TPoint(100, 0), TPoint(0, 50)},
                               ENotifyMode::IfChanged);
  EXPECT_EQ(interface->GetRect(), TRect(0, 0, 101, 51)) << "the border's bounds until the next refresh";
  // Relative to the position this is (10, 10), and 10/100 + 10/50 = 0.3 lies inside the slanted
  // edge. The next point is (90, 40), where 0.9 + 0.8 = 1.7 lies beyond it.
  EXPECT_TRUE(interface->ContainsPoint(TPoint(110, 410)));
  EXPECT_FALSE(interface->ContainsPoint(TPoint(190, 440))) << "inside the bounds, outside the triangle";
  interface->Refresh(false);
  EXPECT_EQ(interface->GetRect(), TRect(0, 0, 640, 80));

  // The point tested next was inside the triangle above, so only the hiding can make the answer
  // false.
  world.inventory.SetBool(fid::InterfaceVisible, false, ENotifyMode::IfChanged);
  EXPECT_FALSE(interface->ContainsPoint(TPoint(110, 410))) << "a hidden interface contains nothing";
}

TEST_F(InterfaceTest, WithoutBackgroundOrBorderOnlyThePositionIsContained) {
  // An empty sprite gives the interface no size. As the far edges are inclusive, the position
  // itself remains as the single point inside.
  world.inventory.SetSprite(fid::InterfaceSprite, TSprite(), ENotifyMode::Never);
  auto interface = Build();
  interface->SetPosition(TPoint(10, 20));
  EXPECT_TRUE(interface->ContainsPoint(TPoint(10, 20)));
  EXPECT_FALSE(interface->ContainsPoint(TPoint(11, 20)));
  EXPECT_FALSE(interface->ContainsPoint(TPoint(10, 21)));
}

TEST_F(InterfaceTest, OfTwoOverlappingButtonsTheEarlierInTheListIsHit) {
  // "Look" covers x from 0 to 40 and "Use" from 20 to 60, so they share the strip from 20 to 40.
  // The polygons are set before Build() because they are written without notification.
  world.lookButton.SetPointList(fid::ButtonPolygon, Square(0, 0, 40), ENotifyMode::Never);
  world.useButton.SetPointList(fid::ButtonPolygon, Square(20, 0, 40), ENotifyMode::Never);
  auto interface = Build();
  const int32_t look = interface->FindObjectEntity(world.lookButton);
  const int32_t use = interface->FindObjectEntity(world.useButton);
  // SetPosition() alone would not do here: Place() also writes the entity's transform with its
  // inverse and updates the scene, which the hit test relies on. The point (30, 410) then becomes
  // (30, 10) in the interface.
  Place(*interface, TPoint(0, 400));
  EXPECT_EQ(interface->FindEntityAt(TPoint(30, 410)), look) << "both under the point";
  EXPECT_EQ(interface->FindEntityAt(TPoint(50, 410)), use);
  EXPECT_EQ(interface->FindEntityAt(TPoint(10, 10)), -1) << "the interface's translation applies";
  EXPECT_EQ(interface->FindEntityAt(TPoint(70, 410)), -1);

  // An inactive button is not hit; a hidden interface hits nothing.
  TPelObjRef value = BindToValue(world.lookButton);
  interface->Refresh(false);
  EXPECT_EQ(interface->FindEntityAt(TPoint(30, 410)), use);
  // "Look" is made active again first, so that the -1 below comes from the hidden interface and
  // not from an inactive button.
  value.SetInt(fid::ValueInt, 1, ENotifyMode::IfChanged);
  world.inventory.SetBool(fid::InterfaceVisible, false, ENotifyMode::IfChanged);
  EXPECT_EQ(interface->FindEntityAt(TPoint(30, 410)), -1);
}

TEST_F(InterfaceTest, ButtonsAddedAtRunTimeAreActionAreasAndRemovedOnesGo) {
  auto interface = Build();
  TLogCapture log;
  TPelObjRef extraSlot = AddButton(u"Slot 2", eButtonPlaceholder);
  // AddButton() creates the button without notification, so the test has to announce the changed
  // list itself before the interface picks the button up.
  world.inventory.NotifyFieldChanged(fid::InterfaceButtons, nullptr);
  EXPECT_EQ(log.Count("only action areas can be created/duplicated"), 1);
  TButton* added = ButtonOf(*interface, extraSlot);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(interface->GetActionAreas(), std::vector<TButton*>{added});
  EXPECT_EQ(interface->GetPlaceholders().size(), 1u) << "listed as an action area, not as a slot";
  // The last of the first five buttons has order 0, so a button appended behind it gets -1. The
  // orders of the existing buttons need not change.
  EXPECT_EQ(registry.Get<EParent>(added->entity).order, -1.0f);
  EXPECT_EQ(registry.Get<EParent>(added->entity).parent, interface->GetEntity());

  // An action area put between two buttons: every button is found.
  TPelObjRef area = AddButton(u"Area", eButtonActionArea);
  // The area is created last, behind "Slot 2", and moves up one place. The list then holds the
  // five first buttons, the area at index 5 and "Slot 2" at index 6.
  area.Move(EMoveKind::Up);
  world.inventory.NotifyFieldChanged(fid::InterfaceButtons, nullptr);
  // The same text was counted once above, so the 0 here stands for the lines logged since that
  // count: an action area is accepted without complaint.
  EXPECT_EQ(log.Count("only action areas can be created/duplicated"), 0);
  ASSERT_EQ(interface->GetButtons().size(), 7u);
  EXPECT_EQ(interface->GetButtons()[5]->GetButton(), area) << "sorted by order number";
  for (const TPelObjRef& object : {world.lookButton, world.scrollDownButton, area, extraSlot})
    EXPECT_EQ(interface->FindObjectEntity(object), int32_t(ButtonOf(*interface, object)->entity));

  // Removing the first button: the others are still found.
  const TEntity lookEntity = ButtonOf(*interface, world.lookButton)->entity;
  world.inventory.RemoveLink(fid::InterfaceButtons, world.lookButton.GetIdLink(), true);
  EXPECT_EQ(ButtonOf(*interface, world.lookButton), nullptr);
  EXPECT_FALSE(registry.Has<EParent>(lookEntity)) << "its entity is destroyed";
  // Removing the active command's button leaves no active button. No other command steps in,
  // unlike when a condition fails.
  EXPECT_EQ(interface->GetActiveCommandButton(), nullptr);
  EXPECT_EQ(interface->GetCommandButtons().size(), 1u);
  for (const TPelObjRef& object : {world.useButton, world.slotButton, area, extraSlot})
    EXPECT_EQ(interface->FindObjectEntity(object), int32_t(ButtonOf(*interface, object)->entity));
  EXPECT_TRUE(seams.log.Contains("shell.ForgetEntity " + std::to_string(lookEntity)));
}

TEST_F(InterfaceTest, WhenTheActiveCommandFailsItsConditionTheNextCommandIsActive) {
  TPelObjRef value = BindToValue(world.lookButton);
  // The condition has to hold before Build(), otherwise "Look" would not start as the active
  // command and the change below would test nothing.
  value.SetInt(fid::ValueInt, 1, ENotifyMode::Never);
  auto interface = Build();
  ASSERT_EQ(interface->GetActiveCommandButton(), ButtonOf(*interface, world.lookButton));
  // The write goes to the value object, not to the button or the interface. The interface has to
  // react to the objects its buttons' conditions depend on.
  value.SetInt(fid::ValueInt, 0, ENotifyMode::IfChanged);
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.useButton);
  EXPECT_EQ(interface->GetActiveCommandButton(), ButtonOf(*interface, world.useButton));
  TButton* use = ButtonOf(*interface, world.useButton);
  EXPECT_EQ(registry.Get<RSprite>(use->entity).picture, &use->GetActivePicture());
}

TEST_F(InterfaceTest, SelectingACommandReachesTheCurrentCharacterAndTheGame) {
  auto interface = Build();
  // The current character must be linked before the command changes, as the selection is passed on
  // to whoever is current at that moment.
  world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.useButton, true);
  EXPECT_EQ(interface->GetActiveCommandButton(), ButtonOf(*interface, world.useButton));
  EXPECT_EQ(world.hero.GetLinkedObject(fid::CharacterActiveCommand), world.useButton);
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameActiveCommand), world.useButton);
  TButton* look = ButtonOf(*interface, world.lookButton);
  EXPECT_EQ(registry.Get<RSprite>(look->entity).picture, &look->GetInactivePicture());

  // A button of no command leaves the active command button as it was.
  interface->SelectCommand(world.slotButton, false);
  EXPECT_EQ(interface->GetActiveCommandButton(), ButtonOf(*interface, world.useButton));
}

TEST_F(InterfaceTest, HidingDeactivatesTheButtonsAndTheLayoutFollowsThePlacementFields) {
  auto interface = Build();
  interface->UpdateItems(List(world.items));
  TButton* look = ButtonOf(*interface, world.lookButton);
  ASSERT_TRUE(look->IsActive());
  // The log is emptied so that the layout call found below can only come from hiding the
  // interface.
  seams.log.Clear();
  world.inventory.SetBool(fid::InterfaceVisible, false, ENotifyMode::IfChanged);
  EXPECT_FALSE(interface->IsShown());
  EXPECT_FALSE(look->IsActive());
  EXPECT_FALSE(interface->GetItems()[0]->IsShown());
  EXPECT_TRUE(seams.log.Contains("shell.LayoutInterfaces 1 one"));
  world.inventory.SetBool(fid::InterfaceVisible, true, ENotifyMode::IfChanged);
  EXPECT_TRUE(look->IsActive());
  EXPECT_TRUE(interface->GetItems()[0]->IsShown());
  seams.log.Clear();
  world.inventory.SetPoint(fid::InterfaceOffset, TPoint(4, 4), ENotifyMode::IfChanged);
  // The whole list of calls is compared, so moving the offset must cause one layout request and
  // nothing else.
  EXPECT_EQ(seams.log.Calls(), std::vector<std::string>{"shell.LayoutInterfaces 0 one"});

  // The visible field is still true here: Deactivate() switches buttons and items off without
  // going through the field.
  interface->Deactivate();
  EXPECT_FALSE(look->IsActive());
  EXPECT_FALSE(interface->GetItems()[0]->IsShown());
}

TEST_F(InterfaceTest, DrawingSwitchesTheSceneDrawingFlagOffOnlyWithoutAMatrix) {
  TRecordingBackendScope backend;
  TInstalledRenderer renderer(TSize(640, 480));
  auto interface = Build();
  seams.log.Clear();
  interface->Draw();
  EXPECT_EQ(CountCalls("shell.SetSceneDrawing 0"), 0) << "InterfaceMatrixId 1 leaves the flag alone";
  // The matrix id is written silently and still decides the next draw, so Draw() has to read the
  // field each time and not keep a copy.
  world.inventory.SetInt(fid::InterfaceMatrixId, 0, ENotifyMode::Never);
  interface->Draw();
  // Comparing the complete log also checks the order: the flag goes off before it is set again,
  // and is switched once each way.
  EXPECT_EQ(seams.log.Calls(), (std::vector<std::string>{"shell.SetSceneDrawing 0", "shell.SetSceneDrawing 1"}));
  EXPECT_TRUE(seams.shell.sceneDrawing) << "the earlier value is back";
}

TEST_F(InterfaceTest, AfterASavegameLoadTheVisibilityFieldsAndTheActiveCommandTakeEffect) {
  auto interface = Build();
  // What the savegame brought, written without notification.
  world.inventory.SetInt(fid::InterfaceVisibility, 40, ENotifyMode::Never);
  world.inventory.SetInt(fid::InterfaceDestVisibility, 60, ENotifyMode::Never);
  world.inventory.SetInt(fid::InterfaceTimeToDestVisibility, 1000, ENotifyMode::Never);
  world.inventory.SetLink(fid::InterfaceActiveCommand, world.useButton, false);
  interface->ClearItems();
  // The fields above were written without notification, so nothing has reacted to them yet. This
  // call has to read them and start both the visibility and the fade from them.
  interface->RestoreAfterLoad();
  EXPECT_FLOAT_EQ(interface->GetVisibility(), 0.4f) << "at once";
  // Half of the 1000 ms from 0.4 to 0.6 gives 0.4 + 0.1 = 0.5.
  clock->now += 500;
  interface->Draw();
  EXPECT_FLOAT_EQ(interface->GetVisibility(), 0.5f) << "then the fade on";
  TButton* use = ButtonOf(*interface, world.useButton);
  EXPECT_EQ(interface->GetActiveCommandButton(), use);
  EXPECT_EQ(registry.Get<RSprite>(use->entity).picture, &use->GetActivePicture());
}

TEST_F(InterfaceTest, DestructionReleasesEveryEntityAndWatchedObject) {
  TPelObjRef value = BindToValue(world.useButton);
  BindToValue(world.lookButton, value);
  auto interface = Build();
  interface->UpdateItems(List(world.items));
  // The entities are collected while the interface lives, since its buttons and items cannot be
  // asked once it is destroyed.
  std::vector<TEntity> entities{interface->entity};
  for (TButton* button : interface->GetButtons()) entities.push_back(button->entity);
  for (const auto& item : interface->GetItems()) entities.push_back(item->entity);
  EXPECT_EQ(value.Get()->GetHandlerCount(), 1u) << "the interface watches the value once for both buttons";
  interface.reset();
  for (TEntity e : entities) EXPECT_FALSE(registry.Has<EParent>(e)) << e;
  // A handler left on a data object would be called for an interface that no longer exists, so the
  // counts must return to zero.
  EXPECT_EQ(value.Get()->GetHandlerCount(), 0u);
  EXPECT_EQ(world.inventory.Get()->GetHandlerCount(), 0u);
  EXPECT_EQ(world.lookButton.Get()->GetHandlerCount(), 0u);
}

}  // namespace
