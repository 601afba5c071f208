/*
 * Turns the choice of cursor into one looping animation run under this control's entity and drawn
 * at the mouse position. Set-up fills the records, the selection methods pick a record and a form,
 * and ShowForm swaps the running animation to match. DrawCursor and DrawWaitCursor take turns:
 * each hides the other's animation before showing its own, and DrawCursor brings the current
 * cursor back from the form kept in its record. Both animation pointers are borrowed, so
 * OnAnimationStopped has to clear them.
 */
#include "game/CursorControl.h"

#include <utility>

#include "game/GameControl.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "foundation/VectorMath.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interface/Item.h"
#include "scene/registry/SceneSystems.h"

namespace {
// The listener is the `this` stored in the constructor's subscription, registered under
// TCursorControl's own kind, which is what makes the downcast valid.
void AnimationStopped(EComponent* listener, const void* payload) {
  static_cast<TCursorControl*>(listener)->OnAnimationStopped(
      static_cast<const AnimationStoppedEvent*>(payload)->animation);
}

// The cursor's own animation: it loops, and its name tells which cursor and
// form it is.
TPelObjRef PrepareAnimation(const TPelObjRef& cursor, int32_t field, const char16_t* form) {
  TPelObjRef animation = cursor.GetLinkedObject(field);
  // An empty handle is kept in the record as it is; ShowForm and DrawWaitCursor test for it before
  // showing anything.
  if (animation.IsEmpty()) return animation;
  animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::IfChanged);
  animation.SetName(cursor.GetName().ToWString() + form);
  PreloadAnimation(animation);
  return animation;
}
}  // namespace

TCursorControl::TCursorControl() {
  ERegistry& registry = GetRegistry();
  mRegistry = &registry;
  entity = registry.CreateEntity();
  const uint32_t kind = ListenerKind<TCursorControl>();
  registry.SetPointer(kind, EventKind<AnimationStoppedEvent>(), AnimationStopped);
  // The control hears of its animations before anyone else on its entity.
  EEvents& events = registry.Has<EEvents>(entity) ? registry.Get<EEvents>(entity) : registry.Emplace<EEvents>(entity);
  events.subscriptions.insert(events.subscriptions.begin(), TSubscription{kind, this});
}

TCursorControl::~TCursorControl() {
  // A test may have swapped the registry since: the entity is the first
  // one's.
  if (TProcessWide<ERegistry>::Get() == mRegistry) mRegistry->DestroyEntity(entity);
  mItem.reset();
  Clear();
}

void TCursorControl::AddCursor(const TPelObjRef& cursor) {
  if (cursor.IsEmpty() || FindRecord(cursor)) return;
  auto record = std::make_unique<TCursorRecord>();
  record->cursor = cursor;
  record->activeAnimation = PrepareAnimation(cursor, fid::CursorActiveAnimation, u" (active)");
  record->inactiveAnimation = PrepareAnimation(cursor, fid::CursorInactiveAnimation, u" (inactive)");
  mCursors.push_back(std::move(record));
  // The "none" value has to move with the size. With two records and none current, mCurrent is 2;
  // left there, the third record, at position 2, would become current unasked.
  mCurrent = mCursors.size();
}

void TCursorControl::AddButtonToCursor(const TPelObjRef& button, const TPelObjRef& cursor) {
  // Only the object id is stored, so SelectCursor has to make sure a handle is from the Buttons
  // table before it compares ids.
  if (TCursorRecord* record = FindRecord(cursor)) record->buttons.push_back(button.GetIdLink().objectId);
}

void TCursorControl::Clear() {
  mItem.reset();
  mItemObject.Reset();
  for (const std::unique_ptr<TCursorRecord>& record : mCursors) {
    UnloadAnimation(record->activeAnimation);
    UnloadAnimation(record->inactiveAnimation);
  }
  mCursors.clear();
  // With the list empty, 0 equals its size and so still means no current cursor.
  mCurrent = 0;
  mPosition = TPoint();
  mCursorAnimation = nullptr;
  mWaitAnimation = nullptr;
  mWaitCursor.Reset();
}

TCursorRecord* TCursorControl::FindRecord(const TPelObjRef& cursor) const {
  for (const std::unique_ptr<TCursorRecord>& record : mCursors) {
    if (record->cursor == cursor) return record.get();
  }
  return nullptr;
}

void TCursorControl::ShowForm(const TCursorRecord& record, bool active) {
  // The member is nulled before the hide call, so a stop notification arriving during that call
  // finds nothing left to forget. If the wanted form has no animation, the old one is still hidden
  // and none takes its place.
  HideAnimationForOwner(std::exchange(mCursorAnimation, nullptr), static_cast<int32_t>(entity));
  const TPelObjRef& animation = active ? record.activeAnimation : record.inactiveAnimation;
  if (!animation.IsEmpty()) mCursorAnimation = ShowAnimation(animation, static_cast<int32_t>(entity), false, 100.0f, -1);
}

// The position must be below mCursors.size(), as it is used unchecked. Choosing the cursor that is
// already current starts its animation afresh.
void TCursorControl::MakeCurrent(size_t position, bool active) {
  if (mCursorAnimation) HideAnimation(mCursorAnimation->GetAnimationObject());
  mCursorAnimation = nullptr;
  mCurrent = position;
  TCursorRecord& record = *mCursors[position];
  record.activeShown = active;
  ShowForm(record, active);
}

void TCursorControl::SelectCursor(bool active, const TPelObjRef& cursorOrButton) {
  const int32_t table = cursorOrButton.GetIdLink().tableIndex;
  if (table == eCursors) {
    // Set to none before the search, so a cursor without a record does not leave the former one
    // current.
    mCurrent = mCursors.size();
    for (size_t i = 0; i < mCursors.size(); ++i) {
      if (mCursors[i]->cursor == cursorOrButton) {
        MakeCurrent(i, active);
        return;
      }
    }
    return;
  }
  if (table != eButtons) return;
  const int32_t id = cursorOrButton.GetIdLink().objectId;
  for (size_t i = 0; i < mCursors.size(); ++i) {
    // Skipping the current record lets a button shared by several cursors switch between them: if
    // records 0 and 2 list it and 0 is current, this call picks 2 and the next picks 0. If only
    // the current record lists it, nothing changes, not even the form.
    if (i == mCurrent) continue;
    for (int32_t button : mCursors[i]->buttons) {
      if (button == id) {
        MakeCurrent(i, active);
        return;
      }
    }
  }
}

void TCursorControl::SetCursor(const TPelObjRef& cursorOrButton) {
  const TCursorRecord* current = Current();
  // Without a current cursor this asks for the inactive form, whatever mActiveAsked says.
  SelectCursor(current && current->activeShown, cursorOrButton);
}

void TCursorControl::SetCursorActive() {
  // Noted before the early return, so that IsCursorActive has an answer while no cursor is
  // current.
  mActiveAsked = true;
  TCursorRecord* current = Current();
  // Returning when the form already matches keeps repeated calls from restarting the animation.
  if (!current || current->activeShown) return;
  current->activeShown = true;
  ShowForm(*current, true);
}

void TCursorControl::SetCursorInactive() {
  mActiveAsked = false;
  TCursorRecord* current = Current();
  if (!current || !current->activeShown) return;
  current->activeShown = false;
  ShowForm(*current, false);
}

bool TCursorControl::IsCursorActive() const {
  const TCursorRecord* current = Current();
  return current ? current->activeShown : mActiveAsked;
}

TPelObjRef TCursorControl::GetCurrentCursor() const {
  const TCursorRecord* current = Current();
  return current ? current->cursor : TPelObjRef();
}

void TCursorControl::AttachItem(const TPelObjRef& item) {
  mItem.reset();
  mItemObject = item;
  if (!item.IsEmpty()) mItem = std::make_unique<TItem>(item, false);
}

void TCursorControl::DropItem() {
  // This also leaves the cursor's form alone when nothing was attached.
  if (mItemObject.IsEmpty() && !mItem) return;
  mItem.reset();
  mItemObject.Reset();
  TGameControl* control = GetGameControl();
  // Without a game control there is no command state to test, and the cursor turns inactive.
  if (control && AppServices().scene->IsActiveCursorTarget(control->GetCommandState())) {
    SetCursorActive();
  } else {
    SetCursorInactive();
  }
}

TPoint TCursorControl::GetActionTextPosition() const {
  if (mItem) return mItem->GetTextAnchor();
  if (mCursorAnimation) {
    if (const TPictureIO* sprite = mCursorAnimation->GetCurrentSprite()) {
      const TPoint* center = mCursorAnimation->GetAnimationObject().GetPoint(fid::AnimationCenter);
      const int32_t centerX = center ? center->x : 0;
      // This is the picture's right edge when its centre point lies on the mouse: with the mouse
      // at x 100, a centre x of 10 and a width of 32, the text starts at 122. The height stays
      // that of the mouse.
      return TPoint(mPosition.x - centerX + sprite->GetWidth(), mPosition.y);
    }
  }
  return mPosition;
}

void TCursorControl::DrawAnimation(TGAnimation* animation) const {
  animation->SetPositionAndSize(mPosition, -1.0f);
  animation->Draw(TMatrix3(), 1.0f, 0xFFFFFF, -1, nullptr);
}

void TCursorControl::DrawCursor() {
  if (mWaitAnimation) HideAnimationForOwner(std::exchange(mWaitAnimation, nullptr), static_cast<int32_t>(entity));
  const TCursorRecord* current = Current();
  // The animation may be gone because the wait cursor replaced it or because it was stopped; it is
  // started again in the form the record remembers.
  if (!mCursorAnimation && current) ShowForm(*current, current->activeShown);
  // An attached item is drawn instead of the animation, which keeps running unseen and is there
  // again once the item goes.
  if (mItem) {
    mItem->SetCenter(mPosition);
    RenderEntities(mItem->entity);
    return;
  }
  if (mCursorAnimation) DrawAnimation(mCursorAnimation);
}

void TCursorControl::DrawWaitCursor() {
  // The wait animation is started once, and later frames only draw it. The cursor animation is
  // hidden even if the wait cursor turns out to have no record or no inactive animation, in which
  // case nothing is drawn.
  if (!mWaitCursor.IsEmpty() && !mWaitAnimation) {
    HideAnimationForOwner(std::exchange(mCursorAnimation, nullptr), static_cast<int32_t>(entity));
    if (const TCursorRecord* wait = FindRecord(mWaitCursor)) {
      if (!wait->inactiveAnimation.IsEmpty()) {
        mWaitAnimation = ShowAnimation(wait->inactiveAnimation, static_cast<int32_t>(entity), false, 100.0f, -1);
      }
    }
  }
  if (mWaitAnimation) DrawAnimation(mWaitAnimation);
}

// The pointers are only compared here, never followed. Without the reset, the next draw would use
// an animation that the list has already stopped.
void TCursorControl::OnAnimationStopped(TGAnimation* animation) {
  if (animation == mCursorAnimation) mCursorAnimation = nullptr;
  if (animation == mWaitAnimation) mWaitAnimation = nullptr;
}
