// TItem: an inventory item (an Objects object with ObjectIsItem) shown
// outside a scene: in an interface's slot, or on the cursor while it is
// picked. It owns its entity and gives it the item's picture, its running
// ObjectAnimation, its transform and shader and its alpha with the fade to
// ObjectDestVisibility, and follows a few fields of the item object. Where
// it stands is decided by its holder, which centres it (SetCenter).
//
// Ownership: an interface makes one TItem per listed item while the
// registry's current parent is the interface's entity (Interface.h); the
// cursor control keeps one for the picked item. A TItem owns its entity and
// its picture; its animation belongs to the running-animation list.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Registry.h"

class TGAnimation;
class TPictureIO;

class TItem final : public EComponent, public TEventHandlerInterface {
 public:
  // The interface passes play = true (its items always play their
  // ObjectAnimation), the cursor false (the animation only stands in for a
  // missing picture).
  TItem(const TPelObjRef& item, bool playAnimation);
  ~TItem() override;
  TItem(const TItem&) = delete;
  TItem& operator=(const TItem&) = delete;

  // Shown: EActive, ERenderable with a picture, the ObjectAnimation (when it
  // is among the ObjectAnimations and `playAnimation` is set). Hidden:
  // neither, the animation hidden, the picture's texture released.
  void SetShown(bool show, bool playAnimation);
  bool IsShown() const;
  // Centres the current animation frame, else the picture, on the point
  // (halves rounded down).
  void SetCenter(TPoint center);
  TPoint GetCenter() const { return mCenter; }
  // The middle of the right edge of the item as SetCenter placed it.
  TPoint GetTextAnchor() const;
  void ReshowAnimation();

  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;
  void OnAnimationStarted(TGAnimation* animation);
  void OnAnimationStopped(TGAnimation* animation);

  const TPelObjRef& GetObject() const { return mObject; }
  TPictureIO& GetPicture() const { return *mPicture; }
  TGAnimation* GetCurrentAnimation() const { return mCurrentAnimation; }

 private:
  void ApplyTransform();
  // The current frame's picture when the animation has a valid frame, else
  // the item's picture; null when the frame has none.
  TPictureIO* PlacedPicture(bool& isFrame) const;

  TPelObjRef mObject;
  TPoint mCenter;
  std::unique_ptr<TPictureIO> mPicture;  // RSprite points at it
  TGAnimation* mCurrentAnimation = nullptr;
};
