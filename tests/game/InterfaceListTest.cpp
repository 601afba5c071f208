// The run-time interfaces (TInterfaceList): the displayed ones answer points
// and entities in drawing order, and Clear deletes every interface once.
#include "game/InterfaceList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "scene/SceneRuntimeService.h"

namespace {

// An interface reduced to a rectangle, an entity and a map of buttons. It counts its own deletion
// through a pointer, so the counter must outlive it.
class TRectInterface final : public THInterface {
 public:
  TRectInterface(TPelObjRef object, int32_t entity, TRect area, int* deleted)
      : mObject(std::move(object)), mEntity(entity), mArea(area), mDeleted(deleted) {}
  ~TRectInterface() override { ++*mDeleted; }
  const TPelObjRef& GetInterfaceObject() const override { return mObject; }
  int32_t GetEntity() const override { return mEntity; }
  int32_t FindObjectEntity(const TPelObjRef& object) const override {
    // An object that is not among the buttons gives -1, the value that stands for no entity.
    const auto it = buttons.find(object.GetIdLink().objectId);
    return it == buttons.end() ? -1 : it->second;
  }
  bool ContainsPoint(TPoint point) const override {
    // The right and lower edges do not belong to the area: x = 0 with width 100 covers 0 to 99, so
    // areas side by side never both contain a point.
    return point.x >= mArea.x && point.y >= mArea.y && point.x < mArea.x + mArea.width &&
           point.y < mArea.y + mArea.height;
  }
  std::map<int32_t, int32_t> buttons;  // object id -> entity

 private:
  TPelObjRef mObject;
  int32_t mEntity;
  TRect mArea;
  int* mDeleted;
};

TEST(InterfaceList, DisplayedInterfacesAnswerInDrawingOrderAndClearDeletesEachOnce) {
  TPellucineGame game;
  auto object = [&] { return game.CreateObject(eInterfaces, TPelObjRef(), -1, false); };
  // Declared before the list, because the interfaces write to it when the list deletes them.
  int deleted = 0;
  const TPelObjRef bar = object();
  const TPelObjRef inventory = object();
  const TPelObjRef hidden = object();
  const TPelObjRef button = object();
  auto first = std::make_unique<TRectInterface>(bar, 10, TRect(0, 0, 100, 20), &deleted);
  auto second = std::make_unique<TRectInterface>(inventory, 20, TRect(50, 0, 100, 100), &deleted);
  auto third = std::make_unique<TRectInterface>(hidden, 30, TRect(0, 0, 200, 200), &deleted);
  second->buttons[button.GetIdLink().objectId] = 21;
  // The plain pointers are taken before the moves below, which leave the unique_ptrs empty. They
  // are valid until Clear.
  THInterface* barShown = first.get();
  THInterface* inventoryShown = second.get();
  TInterfaceList list;
  list.Add(std::move(first));
  list.Add(std::move(second));
  // Added but not shown: the list owns it, yet it must not answer points or entities.
  list.Add(std::move(third));
  list.Show(barShown);
  list.Show(inventoryShown);

  EXPECT_EQ(list.GetAll().size(), 3u);
  EXPECT_EQ(list.GetDisplayed(), (std::vector<THInterface*>{barShown, inventoryShown}));
  EXPECT_EQ(list.FindDisplayed(inventory), inventoryShown);
  EXPECT_EQ(list.FindDisplayed(hidden), nullptr);
  // The point lies in the bar (x 0 to 99, y 0 to 19) and in the inventory (x 50 to 149, y 0 to
  // 99); the one shown earlier wins.
  EXPECT_EQ(list.DisplayedAt(TPoint(60, 10)), barShown);  // the first shown of the two
  EXPECT_EQ(list.DisplayedAt(TPoint(60, 50)), inventoryShown);
  EXPECT_EQ(list.DisplayedAt(TPoint(180, 180)), nullptr);  // only the hidden one is there
  EXPECT_EQ(list.FindEntity(bar), 10);
  // The button is no interface itself; its entity comes from the inventory's FindObjectEntity.
  EXPECT_EQ(list.FindEntity(button), 21);
  // Entity 30 exists, but its interface is not displayed.
  EXPECT_EQ(list.FindEntity(hidden), -1);

  list.Clear();
  // Two of the three are in both lists. Deleting through each list would count five, so the
  // displayed list must not own its entries.
  EXPECT_EQ(deleted, 3);
  EXPECT_TRUE(list.GetDisplayed().empty());
  EXPECT_TRUE(list.GetAll().empty());
}

}  // namespace
