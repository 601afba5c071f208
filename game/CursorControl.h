// The cursor control of the master control: the mouse cursor of the running
// game. It keeps one record per Cursors object (its active and inactive
// animations, renamed "<cursor> (active)" and "<cursor> (inactive)", and the
// command buttons that show it), knows the current cursor and which of its
// two forms is shown, follows the mouse position, carries the used item
// instead of the cursor animation, and shows the wait cursor while the
// player may not interact (the interaction flag: off during scene changes,
// texts and blocking actions). Whether the cursor is shown at all follows
// GameHideCursor (the visible flag).
//
// It is an entity of the scene registry: the animations it shows are owned
// by that entity in the running-animation list, and the list's
// animation-stopped notification makes it forget them. It owns its records
// and the run-time item; the animations belong to the list.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Registry.h"

class TGAnimation;
class TItem;

struct TCursorRecord {
  TPelObjRef activeAnimation;
  TPelObjRef inactiveAnimation;
  bool activeShown = false;
  std::vector<int32_t> buttons;  // object ids of the buttons that show it
  TPelObjRef cursor;
};

class TCursorControl final : public EComponent {
 public:
  TCursorControl();
  ~TCursorControl() override;
  TCursorControl(const TCursorControl&) = delete;
  TCursorControl& operator=(const TCursorControl&) = delete;

  // ---- set-up (the full load) ----
  // A record for the cursor, once per Cursors object; afterwards no cursor
  // is current.
  void AddCursor(const TPelObjRef& cursor);
  // The button shows the cursor; nothing when the cursor has no record.
  void AddButtonToCursor(const TPelObjRef& button, const TPelObjRef& cursor);
  void SetWaitCursor(const TPelObjRef& cursor) { mWaitCursor = cursor; }
  // Deletes the item and the records (their animations unloaded); no
  // current cursor, position (0, 0), no wait cursor.
  void Clear();
  const std::vector<std::unique_ptr<TCursorRecord>>& GetRecords() const { return mCursors; }
  const TPelObjRef& GetWaitCursor() const { return mWaitCursor; }

  // ---- selection ----
  // A Cursors object, or the cursor of a command button (the first record
  // other than the current one that lists the button), shown in its active
  // or inactive form. A Cursors object without a record leaves none
  // current; anything else changes nothing.
  void SelectCursor(bool active, const TPelObjRef& cursorOrButton);
  // SelectCursor keeping the form of the cursor current now.
  void SetCursor(const TPelObjRef& cursorOrButton);
  void SetCursorActive();
  void SetCursorInactive();
  // The current cursor's form; without one, the form last asked for.
  bool IsCursorActive() const;
  // The current cursor's Cursors object; empty without one.
  TPelObjRef GetCurrentCursor() const;

  // ---- item and position ----
  // The item (empty: none) hangs on the cursor in place of its animation.
  void AttachItem(const TPelObjRef& item);
  // The item goes; the cursor takes the form the entity under it calls
  // for. Nothing without an item.
  void DropItem();
  bool HasItem() const { return mItem != nullptr; }
  const TPelObjRef& GetAttachedItem() const { return mItemObject; }
  void SetPosition(TPoint position) { mPosition = position; }
  TPoint GetPosition() const { return mPosition; }
  // Where an action text shown at the cursor starts.
  TPoint GetActionTextPosition() const;

  // ---- flags ----
  bool IsInteractionEnabled() const { return mInteraction; }
  void SetInteractionEnabled(bool enabled) { mInteraction = enabled; }
  bool IsVisible() const { return mVisible; }
  void SetVisible(bool visible) { mVisible = visible; }

  // ---- drawing (once a frame) ----
  // The current cursor (or the item) while the player may interact; the
  // wait cursor while not.
  void DrawCursor();
  void DrawWaitCursor();
  TGAnimation* GetCursorAnimation() const { return mCursorAnimation; }
  TGAnimation* GetWaitAnimation() const { return mWaitAnimation; }

  void OnAnimationStopped(TGAnimation* animation);

 private:
  TCursorRecord* Current() const { return mCurrent < mCursors.size() ? mCursors[mCurrent].get() : nullptr; }
  TCursorRecord* FindRecord(const TPelObjRef& cursor) const;
  // Stops the shown cursor animation and shows the record's form.
  void ShowForm(const TCursorRecord& record, bool active);
  void MakeCurrent(size_t position, bool active);
  void DrawAnimation(TGAnimation* animation) const;

  ERegistry* mRegistry = nullptr;  // the one the entity lives in
  std::vector<std::unique_ptr<TCursorRecord>> mCursors;
  size_t mCurrent = 0;  // == mCursors.size(): none
  TPoint mPosition;
  TGAnimation* mCursorAnimation = nullptr;
  TGAnimation* mWaitAnimation = nullptr;
  TPelObjRef mWaitCursor;
  std::unique_ptr<TItem> mItem;
  TPelObjRef mItemObject;
  bool mActiveAsked = false;
  bool mInteraction = true;
  bool mVisible = true;
};
