// The cursor control of the master control, as far as the per-frame update
// and the Game object's field handler use it: whether the cursor shows its
// active form, whether it is shown at all, the selected cursor, the item
// hanging on it, and whether the player may interact (false while a cutscene
// or a blocking action runs). Cursor pictures and drawing come with the
// cursor issue.
#pragma once

#include <utility>
#include <vector>

#include "database/ObjRef.h"
#include "database/TableIndex.h"

class TCursorControl {
 public:
  // The game's cursors, the buttons that show a cursor of their own and the
  // wait cursor, as the full load hands them over.
  void AddCursor(const TPelObjRef& cursor) { mCursors.push_back(cursor); }
  void AddButtonToCursor(const TPelObjRef& button, const TPelObjRef& cursor) {
    mButtonCursors.emplace_back(button, cursor);
  }
  void SetWaitCursor(const TPelObjRef& cursor) { mWaitCursor = cursor; }
  void Clear() {
    mCursors.clear();
    mButtonCursors.clear();
    mWaitCursor.Reset();
    mCursor.Reset();
    mItem.Reset();
  }
  const std::vector<TPelObjRef>& GetCursors() const { return mCursors; }
  size_t GetButtonCursorCount() const { return mButtonCursors.size(); }
  const TPelObjRef& GetWaitCursor() const { return mWaitCursor; }

  void SetCursorActive() { mActive = true; }
  void SetCursorInactive() { mActive = false; }
  bool IsCursorActive() const { return mActive; }

  bool IsInteractionEnabled() const { return mInteraction; }
  void SetInteractionEnabled(bool enabled) { mInteraction = enabled; }

  bool IsVisible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }
  // Selects a Cursors object, or the cursor of a command button; a button
  // without a cursor of its own keeps the selection.
  void SetCursor(const TPelObjRef& cursorOrCommand) {
    if (cursorOrCommand.GetIdLink().tableIndex == eCursors) {
      mCursor = cursorOrCommand;
      return;
    }
    for (const auto& [button, cursor] : mButtonCursors) {
      if (button == cursorOrCommand) {
        mCursor = cursor;
        return;
      }
    }
  }
  const TPelObjRef& GetCursor() const { return mCursor; }
  // The item hanging on the cursor (an empty handle: none); dropping it
  // leaves none.
  void AttachItem(const TPelObjRef& item) { mItem = item; }
  void DropItem() { mItem.Reset(); }
  const TPelObjRef& GetAttachedItem() const { return mItem; }

 private:
  std::vector<TPelObjRef> mCursors;
  std::vector<std::pair<TPelObjRef, TPelObjRef>> mButtonCursors;
  TPelObjRef mWaitCursor;
  TPelObjRef mCursor;
  TPelObjRef mItem;
  bool mActive = false;
  bool mVisible = true;
  bool mInteraction = true;
};
