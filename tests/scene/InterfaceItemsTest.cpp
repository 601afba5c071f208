// The inventory of an interface: items made and dropped by the lists the
// interface is given, the scroll window over them, the scroll buttons, the
// slots the window's items are placed in and hit through; and the items
// themselves (centring, animation, fields).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/pictures/PictureIO.h"
#include "tests/scene/InterfaceTestSupport.h"

using namespace interface_test;

namespace {

// Checks how an interface turns a list of item records into items and shows a window of them in
// its slots. A test sets up the slots, builds the interface, and passes records to UpdateItems(),
// which makes, keeps or drops items and corrects the scroll position. The results are read back
// through the position field, the shown items and hits at the slot centres. Those hits need the
// interface placed at (0, 400) first. The last tests make a TItem directly, without an interface.
class InterfaceItemsTest : public TInterfaceFixture {
 protected:
  // Three slots of 40 x 40 side by side (the world's slot first), each
  // with its polygon; the scroll buttons have none.
  void ThreeSlots() {
    slots = {world.slotButton, AddButton(u"Slot 2", eButtonPlaceholder), AddButton(u"Slot 3", eButtonPlaceholder)};
    // The left edges are 200, 250 and 300, which leaves a gap of 10 between slots.
    for (size_t i = 0; i < slots.size(); ++i)
      slots[i].SetPointList(fid::ButtonPolygon, Square(200 + 50 * int32_t(i), 10, 40), ENotifyMode::Never);
    world.inventory.SetInt(fid::InterfaceScrollStepSize, 3, ENotifyMode::Never);
  }
  std::vector<TPelObjRef> Items(size_t count) {
    std::vector<TPelObjRef> items;
    for (size_t i = 0; i < count; ++i) items.push_back(AddItem(u"Item " + std::u16string(1, char16_t(u'0' + i))));
    return items;
  }
  // The scroll position is kept in the inventory's data field, so tests write it there and read
  // the corrected value back from the same place.
  int32_t Position() const { return world.inventory.GetInt(fid::InterfaceItemsScrollPosition); }
  // The items shown, by index.
  static std::vector<size_t> Shown(const TGInterface& interface) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < interface.GetItems().size(); ++i)
      if (interface.GetItems()[i]->IsShown()) shown.push_back(i);
    return shown;
  }
  int32_t SlotEntity(const TGInterface& interface, size_t slot) { return int32_t(ButtonOf(interface, slots[slot])->entity); }
  // The centre of slot k on the screen (the interface placed at (0, 400)).
  static TPoint SlotCentre(size_t k) { return TPoint(220 + 50 * int32_t(k), 430); }

  std::vector<TPelObjRef> slots;
};

TEST_F(InterfaceItemsTest, SevenItemsThreeSlotsStepThreePositionSix) {
  ThreeSlots();
  auto interface = Build();
  Place(*interface, TPoint(0, 400));
  ASSERT_EQ(interface->GetSlotCount(), 3);
  std::vector<TPelObjRef> items = Items(7);
  // Written without notification, so the interface does not react to the 6 while it still has no
  // items.
  world.inventory.SetInt(fid::InterfaceItemsScrollPosition, 6, ENotifyMode::Never);
  interface->UpdateItems(List(items));
  EXPECT_EQ(Position(), 6);
  // The window covers indices 6 to 8, but with seven items only index 6 exists. Nothing lies
  // beyond it, so only scrolling up is possible.
  EXPECT_EQ(Shown(*interface), std::vector<size_t>{6});
  EXPECT_TRUE(interface->GetScrollUpButton()->IsActive());
  EXPECT_FALSE(interface->GetScrollDownButton()->IsActive());
  const int32_t item6 = int32_t(interface->GetItems()[6]->entity);
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(0)), item6) << "slot 0 shows item 6";
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(1)), SlotEntity(*interface, 1)) << "an empty slot answers itself";
  EXPECT_EQ(interface->GetItemSlot(item6), SlotEntity(*interface, 0));
  EXPECT_EQ(interface->FindObjectEntity(items[6]), item6);
  interface->Draw();
  // The interface's own offset of 400 is not included: the slot spans 10 to 50 vertically, so its
  // centre is 30.
  EXPECT_EQ(interface->GetItems()[6]->GetCenter(), TPoint(220, 30)) << "in the slot's area coordinates";
  EXPECT_EQ(registry.Get<EParent>(interface->GetItems()[6]->entity).order,
            registry.Get<EParent>(ButtonOf(*interface, slots[0])->entity).order + 0.5f);

  // Shrunk to five: the position steps back to 3.
  items.resize(5);
  interface->UpdateItems(List(items));
  // Position 6 lies past the five items, so one step of 3 is taken off: 6 - 3 = 3. The window then
  // holds items 3 and 4, and its third slot is empty.
  EXPECT_EQ(Position(), 3);
  EXPECT_EQ(interface->GetItems().size(), 5u);
  EXPECT_EQ(Shown(*interface), (std::vector<size_t>{3, 4}));
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(1)), int32_t(interface->GetItems()[4]->entity));
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(2)), SlotEntity(*interface, 2));
  EXPECT_EQ(interface->FindObjectEntity(items[6]), -1);
}

TEST_F(InterfaceItemsTest, AWrittenScrollPositionIsKeptInsideTheItems) {
  ThreeSlots();
  auto interface = Build();
  interface->UpdateItems(List(Items(4)));
  struct Case {
    int32_t written, stored;
  } const cases[] = {{10, 3}, {-2, 0}, {1, 1}, {3, 3}};
  // A written value is clamped to 0 and the last index, here 3, and not stepped back: steps of 3
  // from 10 would end at 1. The writes notify when the value changes, which is what makes the
  // interface correct them. The last case leaves the position at 3, which the checks after the
  // loop rely on.
  for (const Case& c : cases) {
    world.inventory.SetInt(fid::InterfaceItemsScrollPosition, c.written, ENotifyMode::IfChanged);
    EXPECT_EQ(Position(), c.stored) << c.written;
  }
  EXPECT_EQ(Shown(*interface), std::vector<size_t>{3});
  EXPECT_TRUE(interface->GetScrollUpButton()->IsActive());
}

TEST_F(InterfaceItemsTest, ScrollDownIsActiveOnlyWithItemsBeyondTheWindow) {
  ThreeSlots();
  auto interface = Build();
  interface->UpdateItems(List(Items(3)));
  EXPECT_FALSE(interface->GetScrollDownButton()->IsActive());
  EXPECT_FALSE(interface->GetScrollUpButton()->IsActive());
  std::vector<TPelObjRef> four = Items(4);
  // With three items the window 0 to 2 holds them all; the fourth, index 3, is the first one
  // beyond it.
  interface->UpdateItems(List(four));
  EXPECT_TRUE(interface->GetScrollDownButton()->IsActive());

  // A scroll button whose condition fails stays inactive.
  BindToValue(world.scrollDownButton);
  // Item 3 still lies beyond the window, so it is the failed condition alone that turns the button
  // off.
  interface->Refresh(false);
  EXPECT_FALSE(interface->GetScrollDownButton()->IsActive());
}

TEST_F(InterfaceItemsTest, WithoutAStepThePositionStaysWhereItIs) {
  ThreeSlots();
  world.inventory.SetInt(fid::InterfaceScrollStepSize, 0, ENotifyMode::Never);
  world.inventory.SetInt(fid::InterfaceItemsScrollPosition, 2, ENotifyMode::Never);
  auto interface = Build();
  interface->UpdateItems(List(Items(1)));
  // Index 2 is past the only item, but a step of 0 could never bring it back into range, so it is
  // kept and no item is shown.
  EXPECT_EQ(Position(), 2);
  EXPECT_TRUE(Shown(*interface).empty());

  // An empty list drops every item and starts over.
  const TEntity item = interface->GetItems()[0]->entity;
  interface->UpdateItems(TPellucineObjectList());
  EXPECT_TRUE(interface->GetItems().empty());
  EXPECT_EQ(Position(), 0);
  EXPECT_FALSE(registry.Has<EParent>(item));
  EXPECT_TRUE(seams.log.Contains("shell.ForgetEntity " + std::to_string(item)));
}

TEST_F(InterfaceItemsTest, ItemsKeptAcrossListsAreTheSameAndNewOnesAreChildren) {
  ThreeSlots();
  auto interface = Build();
  std::vector<TPelObjRef> items = Items(3);
  interface->UpdateItems(List(items));
  const TItem* first = interface->GetItems()[0].get();
  // Item 1 is dropped and the other two change places, so the first item is now found at index 1.
  interface->UpdateItems(List({items[2], items[0]}));
  ASSERT_EQ(interface->GetItems().size(), 2u);
  EXPECT_EQ(interface->GetItems()[1].get(), first) << "kept, in the new list's order";
  EXPECT_EQ(interface->FindObjectEntity(items[0]), int32_t(first->entity));
  EXPECT_EQ(registry.Get<EParent>(first->entity).parent, interface->GetEntity());
  // No parent may stay set once the items are made.
  EXPECT_EQ(registry.GetCurrentParent(), -1);
  interface->ClearItems();
  EXPECT_TRUE(interface->GetItems().empty());
}

TEST_F(InterfaceItemsTest, APlaceholderWhoseConditionFailsIsNoSlot) {
  ThreeSlots();
  TPelObjRef value = BindToValue(slots[0]);
  auto interface = Build();
  Place(*interface, TPoint(0, 400));
  EXPECT_EQ(interface->GetSlotCount(), 2);
  interface->UpdateItems(List(Items(3)));
  // Only two slots count, so the window is two items wide. Item 0 goes to the second placeholder
  // and item 1 to the third, while item 2 is not shown.
  EXPECT_EQ(Shown(*interface), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(1)), int32_t(interface->GetItems()[0]->entity));
  EXPECT_EQ(interface->GetItemSlot(int32_t(interface->GetItems()[1]->entity)), SlotEntity(*interface, 2));
}

// A slot without a polygon cannot be hit and is not placed, but it keeps
// its number: the hit on the slot before it is the item that slot shows,
// and the lookup of that item answers that slot.
TEST_F(InterfaceItemsTest, ASlotWithoutAPolygonShiftsNoOtherSlotsItem) {
  ThreeSlots();
  // Has to come after ThreeSlots(), which gives each slot its polygon.
  slots[2].SetPointList(fid::ButtonPolygon, {}, ENotifyMode::Never);
  world.inventory.SetInt(fid::InterfaceItemsScrollPosition, 3, ENotifyMode::Never);
  auto interface = Build();
  Place(*interface, TPoint(0, 400));
  ASSERT_EQ(interface->GetSlotCount(), 3);
  interface->UpdateItems(List(Items(6)));
  // The window is items 3 to 5, so slot 0 shows item 3, slot 1 item 4, and the slot without a
  // polygon has item 5.
  ASSERT_EQ(Position(), 3);
  const int32_t item4 = int32_t(interface->GetItems()[4]->entity);
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(1)), item4);
  EXPECT_EQ(interface->GetItemSlot(item4), SlotEntity(*interface, 1));
  EXPECT_EQ(interface->FindEntityAt(SlotCentre(0)), int32_t(interface->GetItems()[3]->entity));
  interface->Draw();
  EXPECT_EQ(interface->GetItems()[3]->GetCenter(), TPoint(220, 30));
  EXPECT_EQ(interface->GetItems()[4]->GetCenter(), TPoint(270, 30));
  EXPECT_EQ(interface->GetItems()[5]->GetCenter(), TPoint(0, 0)) << "its slot has no area: not placed";
}

TEST_F(InterfaceItemsTest, AnItemIsCentredWithItsHalvesRoundedDown) {
  TPelObjRef item = AddItem(u"Map");
  item.GetLinkedObject(fid::ObjectSprite)
      .SetSprite(fid::SpriteSprite, PictureSprite(PictureFile("map.png", 31, 20, 200, 100, 0)), ENotifyMode::Never);
  TItem shown(item, true);
  shown.SetCenter(TPoint(100, 100));
  // Half of 31 x 20 is 15 x 10 after rounding down, so the corner is (100 - 15, 100 - 10). The
  // text anchor is the same 15 to the right of the centre.
  EXPECT_EQ(shown.GetPicture().GetPosition(), TPoint(85, 90));
  EXPECT_EQ(shown.GetTextAnchor(), TPoint(115, 100));
  // The component holds the address of the item's own picture, so it is valid only as long as the
  // item lives.
  EXPECT_EQ(registry.Get<RSprite>(shown.entity).picture, &shown.GetPicture());
  EXPECT_TRUE(registry.Has<ERenderable>(shown.entity));
  shown.SetShown(false, false);
  EXPECT_FALSE(registry.Has<EActive>(shown.entity));
  EXPECT_FALSE(registry.Has<ERenderable>(shown.entity));
}

TEST_F(InterfaceItemsTest, AnItemPlaysItsAnimationOnlyFromItsAnimationList) {
  TPelObjRef item = AddItem(u"Lamp");
  TPelObjRef glow = MakeAnimationOf(item, u"Glow", 2, 3, 100);
  item.SetLink(fid::ObjectAnimation, glow, false);
  {
    TItem shown(item, true);
    // The loop count is changed in the animation's data record, so it outlasts the item.
    EXPECT_EQ(glow.GetInt(fid::AnimationNumberOfLoops), 0) << "made endless";
    EXPECT_NE(shown.GetCurrentAnimation(), nullptr) << "listed among its ObjectAnimations";
  }
  {
    TItem cursor(item, false);
    EXPECT_EQ(cursor.GetCurrentAnimation(), nullptr) << "the cursor's item with a picture shows the picture";
  }
  TPellucineObjectList none;
  // ObjectAnimation still links to the glow; only the list is emptied, which shows that the link
  // alone does not start it.
  item.SetLinks(fid::ObjectAnimations, none, false);
  TItem unlisted(item, true);
  EXPECT_EQ(unlisted.GetCurrentAnimation(), nullptr);
  EXPECT_TRUE(registry.Has<ERenderable>(unlisted.entity)) << "its picture";
}

TEST_F(InterfaceItemsTest, AnItemFollowsItsScaleAndVisibilityFields) {
  TPelObjRef item = AddItem(u"Coin");
  TItem shown(item, true);
  item.SetFloat(fid::ObjectScale, 0.5f, ENotifyMode::IfChanged);
  EXPECT_EQ(item.GetFloat(fid::ObjectScaleX), 0.5f);
  ASSERT_TRUE(registry.Has<RTransforms>(shown.entity));
  EXPECT_EQ(registry.Get<RTransforms>(shown.entity).scaleY, 0.5f);
  item.SetInt(fid::ObjectVisibility, 140, ENotifyMode::IfChanged);
  // A visibility above the full value gives an alpha of 1, not 1.4.
  EXPECT_EQ(registry.Get<RColor>(shown.entity).a, 1.0f);
  // The time is written first and silently, because the write of the destination is what starts
  // the fade.
  item.SetInt(fid::ObjectTimeToDestVisibility, 200, ENotifyMode::Never);
  item.SetInt(fid::ObjectDestVisibility, 0, ENotifyMode::IfChanged);
  ASSERT_TRUE(registry.Has<RToDestAlpha>(shown.entity));
  EXPECT_EQ(registry.Get<RToDestAlpha>(shown.entity).to, 0.0f);
}

}  // namespace
