// The cursor control of the master control, as far as the per-frame update
// uses it: whether the cursor shows its active form, and whether the player
// may interact (false while a cutscene or a blocking action runs). Cursor
// pictures, items at the cursor and drawing come with the cursor issue.
#pragma once

#include <utility>
#include <vector>

#include "database/ObjRef.h"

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
  }
  const std::vector<TPelObjRef>& GetCursors() const { return mCursors; }
  size_t GetButtonCursorCount() const { return mButtonCursors.size(); }
  const TPelObjRef& GetWaitCursor() const { return mWaitCursor; }

  void SetCursorActive() { mActive = true; }
  void SetCursorInactive() { mActive = false; }
  bool IsCursorActive() const { return mActive; }

  bool IsInteractionEnabled() const { return mInteraction; }
  void SetInteractionEnabled(bool enabled) { mInteraction = enabled; }

 private:
  std::vector<TPelObjRef> mCursors;
  std::vector<std::pair<TPelObjRef, TPelObjRef>> mButtonCursors;
  TPelObjRef mWaitCursor;
  bool mActive = false;
  bool mInteraction = true;
};
