// The inventory of an interface: its items, the scroll window over them, the
// scroll buttons and the placeholder slots the window's items are shown in.
//
// Slots are the active placeholders, numbered 0, 1, ... in the order of the
// placeholders; the hit test, the placement and the slot lookup all number
// them this one way (a placeholder without an interaction area keeps its
// number, it is only not placed and cannot be hit).
#include <algorithm>
#include <utility>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "scene/interface/Button.h"
#include "scene/interface/Interface.h"
#include "scene/interface/Item.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "scene/services/SceneShellService.h"

int32_t TGInterface::ScrollPosition() const { return mInterface.GetInt(fid::InterfaceItemsScrollPosition); }

// The new list follows the order of the given one. A TItem whose object is still listed is moved
// over, so it keeps its entity and its running animation. An object listed twice gets a second
// TItem, because the first match has been moved out and left null in mItems.
void TGInterface::UpdateItems(const TPellucineObjectList& items) {
  ERegistry& registry = GetRegistry();
  std::vector<std::unique_ptr<TItem>> kept;
  kept.reserve(items.Size());
  bool created = false;
  for (size_t i = 0; i < items.Size(); ++i) {
    const TPelObjRef object = TPelObjRef::FromPointer(items.At(i));
    auto existing = std::find_if(mItems.begin(), mItems.end(), [&](const std::unique_ptr<TItem>& item) {
      return item && item->GetObject() == object;
    });
    if (existing != mItems.end()) {
      kept.push_back(std::move(*existing));
      continue;
    }
    // TItem makes its entity under the registry's current parent, so the interface's entity must
    // be set before the constructor runs. It is set back to -1 afterwards, or entities made later
    // would become children of this interface as well.
    registry.SetCurrentParent(static_cast<int32_t>(entity));
    auto item = std::make_unique<TItem>(object, true);
    // The new item takes over the interface's present visibility with a fade of 0 milliseconds, in
    // place of the fade its constructor started: 0.5 gives 50 percent.
    FadeAlpha(item->entity, static_cast<int32_t>(mVisibility * 100.0f), 0);
    registry.Get<EParent>(item->entity).order = 0.0f;
    registry.SetCurrentParent(-1);
    kept.push_back(std::move(item));
    created = true;
  }
  // Only items that are no longer listed are left here; the moved ones are null.
  for (std::unique_ptr<TItem>& gone : mItems) {
    if (!gone) continue;
    gone.reset();  // the interaction state forgets it
  }
  mItems = std::move(kept);
  mItemMap.clear();
  for (size_t i = 0; i < mItems.size(); ++i)
    mItemMap[LinkKey(mItems[i]->GetObject().GetIdLink())] = static_cast<int32_t>(i);

  int32_t c = ScrollPosition();
  const int32_t m = ItemCount();
  if (m == 0) {
    c = 0;
  } else {
    // Going back by whole steps keeps the window aligned: with 5 items and step 2, position 8
    // becomes 6, then 4. A step can overshoot, so with 2 items and step 3 position 2 becomes -1
    // and then 0.
    const int32_t step = mInterface.GetInt(fid::InterfaceScrollStepSize);
    if (step > 0) {
      while (c >= m) c -= step;
      if (c < 0) c = 0;
    }
  }
  // Written without notification, since the method brings the scroll state up to date itself
  // below.
  mInterface.SetInt(fid::InterfaceItemsScrollPosition, c, ENotifyMode::Never);
  if (created) UpdateScrollFactors();
  UpdateScrollState();
}

void TGInterface::ClearItems() { mItems.clear(); }

// Keeps the position within 0 to m - 1, without regard to the scroll step; an empty list gives 0.
void TGInterface::ClampScrollPosition() {
  const int32_t c = ScrollPosition();
  const int32_t m = ItemCount();
  if (c < 0 || m == 0) {
    mInterface.SetInt(fid::InterfaceItemsScrollPosition, 0, ENotifyMode::Never);
  } else if (c >= m) {
    mInterface.SetInt(fid::InterfaceItemsScrollPosition, m - 1, ENotifyMode::Never);
  }
}

void TGInterface::UpdateScrollState() {
  const int32_t c = ScrollPosition();
  const int32_t m = ItemCount();
  const int32_t n = mSlotCount;
  if (mScrollUp) mScrollUp->SetActive(c > 0 && mScrollUp->IsConditionMet());
  // The last visible index is n + c - 1. With 4 slots, position 2 and 7 items it is 5, below the
  // last index 6, so scrolling down is possible and items 2 to 5 are shown.
  if (mScrollDown) mScrollDown->SetActive(n + c - 1 < m - 1 && mScrollDown->IsConditionMet());
  for (int32_t i = 0; i < m; ++i) mItems[size_t(i)]->SetShown(c <= i && i <= c + n - 1, true);
}

int32_t TGInterface::SlotOf(const TButton* placeholder) const {
  int32_t slot = 0;
  for (const TButton* button : mPlaceholders) {
    if (!button->IsActive()) continue;
    if (button == placeholder) return slot;
    ++slot;
  }
  return -1;
}

void TGInterface::PlaceItems() {
  ERegistry& registry = GetRegistry();
  const int32_t c = ScrollPosition();
  const int32_t m = ItemCount();
  int32_t slot = 0;
  for (const TButton* placeholder : mPlaceholders) {
    if (!placeholder->IsActive()) continue;
    const int32_t index = c + slot++;
    if (index < 0 || index >= m || !registry.Has<EInteractionArea>(placeholder->entity)) continue;
    const TRect& b = registry.Get<EInteractionArea>(placeholder->entity).bounds;
    TItem& item = *mItems[size_t(index)];
    item.SetCenter(TPoint(b.x + b.width / 2, b.y + b.height / 2));
    // The half puts the item just after its own placeholder and before the next whole order: a
    // placeholder at 3 gives 3.5.
    const double order = static_cast<double>(registry.Get<EParent>(placeholder->entity).order) + 0.5;
    registry.Get<EParent>(item.entity).order = static_cast<float>(order);
  }
}

// The result is the entity of the placeholder, not a slot number. An item outside the scroll
// window gives -1, as does an unknown entity.
int32_t TGInterface::GetItemSlot(int32_t itemEntity) const {
  const int32_t m = ItemCount();
  int32_t i = ScrollPosition();
  for (const TButton* placeholder : mPlaceholders) {
    if (!placeholder->IsActive()) continue;
    if (i >= 0 && i < m && static_cast<int32_t>(mItems[size_t(i)]->entity) == itemEntity)
      return static_cast<int32_t>(placeholder->entity);
    ++i;
  }
  return -1;
}
