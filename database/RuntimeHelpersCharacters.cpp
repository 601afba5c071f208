// Character items and the item scrolling of the character's interface.
#include <cstdlib>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"

namespace {

// Compares links, not pointers, and passes over null entries. Both adding functions and
// HasCharacterItem rely on it for what counts as already held.
bool ListHolds(const TPellucineObjectList& list, const TPelObjRef& object) {
  for (const TPellucineObject* entry : list)
    if (entry != nullptr && entry->GetIdLink().IsEqual(object.GetIdLink())) return true;
  return false;
}

// The first interface of the character with item slots scrolls by its step
// until the last item is within the slots.
void ScrollToLastItem(const TPelObjRef& character, size_t itemCount) {
  TPellucineObjectList interfaces;
  character.GetLinks(fid::CharacterInterfaces, false, interfaces);
  for (TPellucineObject* interface : interfaces) {
    const TPelObjRef handle = TPelObjRef::FromObject(interface);
    TPellucineObjectList buttons;
    handle.GetLinks(fid::InterfaceButtons, false, buttons);
    // Only placeholder buttons show items. An interface without them is skipped, so the search
    // goes on to the character's next interface.
    int64_t slots = 0;
    for (const TPellucineObject* button : buttons)
      if (button->GetInt(fid::ButtonType) == eButtonPlaceholder) ++slots;
    if (slots == 0) continue;

    // The step may be stored negative, so its size is taken. Widening to 64 bits first keeps the
    // absolute value of INT32_MIN from overflowing, and the sums below as well.
    const int64_t step = std::llabs(static_cast<int64_t>(handle.GetInt(fid::InterfaceScrollStepSize)));
    int64_t position = handle.GetInt(fid::InterfaceItemsScrollPosition);
    const int64_t count = static_cast<int64_t>(itemCount);
    // Items from `position` up to `position + slots - 1` are in view. With 10 items, 4 slots,
    // position 1 and step 3, 5 items are missing, (5 + 2) / 3 gives 2 steps, and the new position
    // 7 shows the last item. A step of 0 must stay out, since it is the divisor.
    if (step > 0 && position + slots < count) {
      // The smallest multiple of the step that brings the last item in.
      const int64_t steps = (count - position - slots + step - 1) / step;
      position += steps * step;
      // The field holds 32 bits, so the position is capped before it is narrowed.
      if (position > INT32_MAX) position = INT32_MAX;
      interface->SetInt(fid::InterfaceItemsScrollPosition, static_cast<int32_t>(position), ENotifyMode::IfChanged);
    }
    return;  // only the first interface with slots is looked at
  }
}

}  // namespace

bool AddCharacterItem(const TPelObjRef& character, const TPelObjRef& item, bool scroll) {
  if (character.Get() == nullptr || item.IsEmpty()) return false;
  TPellucineObjectList items;
  character.GetLinks(fid::CharacterItems, false, items);
  if (ListHolds(items, item)) return false;
  // The new item goes to the end of the list. ScrollToLastItem depends on that: it brings the last
  // position into view, using the size that already counts this item.
  items.Add(item.Get());
  // The links were read into a local list, so nothing changes on the character until the whole
  // list is written back; the scrolling comes after that.
  character.Get()->SetLinks(fid::CharacterItems, items, true);
  if (scroll) ScrollToLastItem(character, items.Size());
  return true;
}

void AddCharacterItems(const TPelObjRef& character, const TPellucineObjectList& newItems) {
  if (character.Get() == nullptr) return;
  TPellucineObjectList items;
  character.GetLinks(fid::CharacterItems, false, items);
  for (TPellucineObject* object : newItems) {
    if (object == nullptr || object->IsEmpty()) continue;
    // The test runs against the growing list, not the items held at the start, which is why an
    // object given twice is added once.
    if (!ListHolds(items, TPelObjRef::FromObject(object))) items.Add(object);
  }
  // The list is written once after the loop, even when no object was new.
  character.Get()->SetLinks(fid::CharacterItems, items, true);
}

bool HasCharacterItem(const TPelObjRef& character, const TPelObjRef& item) {
  if (item.IsEmpty()) return false;
  TPellucineObjectList items;
  character.GetLinks(fid::CharacterItems, false, items);
  return ListHolds(items, item);
}

bool RemoveCharacterItem(const TPelObjRef& character, const TPelObjRef& item) {
  if (character.Get() == nullptr || item.IsEmpty()) return false;
  TPellucineObjectList items;
  character.GetLinks(fid::CharacterItems, false, items);
  for (size_t i = 0; i < items.Size(); ++i) {
    if (items.At(i)->GetIdLink().IsEqual(item.GetIdLink())) {
      // Erasing shifts the later entries down, which does no harm as the loop ends here. Further
      // entries of the same item stay in the list.
      items.Erase(i);
      character.Get()->SetLinks(fid::CharacterItems, items, true);
      return true;
    }
  }
  return false;
}
