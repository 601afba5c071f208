// An inventory item shown in an interface slot or on the cursor.
#include "scene/interface/Item.h"

#include <algorithm>
#include <utility>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Components.h"
#include "scene/registry/SharedSetters.h"
#include "scene/services/SceneShellService.h"

namespace {

// Each field named here has a case in OnFieldChanged that applies the transform again; a field
// added here needs one too.
constexpr TTransformFields kTransformFields{fid::ObjectRotation, fid::ObjectRotationCenter, fid::ObjectScaleX,
                                            fid::ObjectScaleY,   fid::ObjectOffset,         fid::ObjectShaderSet};

// The cast is unchecked. It holds because the handlers below are registered under the listener
// kind of TItem, the kind the constructor subscribes with.
TItem* Listener(EComponent* listener) { return static_cast<TItem*>(listener); }

void AnimationStarted(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStarted(static_cast<const AnimationStartedEvent*>(payload)->animation);
}
void AnimationStopped(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStopped(static_cast<const AnimationStoppedEvent*>(payload)->animation);
}

template <typename T>
void AddTag(ERegistry& registry, TEntity entity) {
  if (!registry.Has<T>(entity)) registry.Emplace<T>(entity);
}

}  // namespace

TItem::TItem(const TPelObjRef& item, bool playAnimation) : mObject(item), mPicture(std::make_unique<TPictureIO>()) {
  ERegistry& registry = GetRegistry();
  entity = registry.CreateEntity();
  const uint32_t kind = ListenerKind<TItem>();
  // Handlers are stored per listener kind and not per item, so each new item writes the same
  // pointers again. They are set before Subscribe, so that no event finds the kind without them.
  registry.SetPointer(kind, EventKind<AnimationStoppedEvent>(), AnimationStopped);
  registry.SetPointer(kind, EventKind<AnimationStartedEvent>(), AnimationStarted);
  Subscribe(kind);
  mPicture->Assign(*mObject.GetLinkedObject(fid::ObjectSprite).GetSprite(fid::SpriteSprite));
  // The component holds a bare pointer to the picture, so the picture must outlive the entity. The
  // destructor destroys the entity in its body, before the member mPicture goes.
  registry.Emplace<RSprite>(entity, RSprite{mPicture.get()});
  registry.Emplace<RTransform>(entity);
  registry.Emplace<RAlphaField>(entity, RAlphaField{fid::ObjectVisibility});
  registry.Emplace<TPellucineObject*>(entity, mObject.Get());
  // The alpha starts at ObjectVisibility, and the fade to ObjectDestVisibility follows; the colour
  // component has to exist before the fade is started.
  registry.Emplace<RColor>(entity).a = PercentToAlpha(mObject.GetInt(fid::ObjectVisibility));
  FadeAlpha(entity, mObject.GetInt(fid::ObjectDestVisibility), mObject.GetInt(fid::ObjectTimeToDestVisibility));
  if (!mObject.IsEmpty()) mObject.AttachScriptObject(this, false);
  TPelObjRef animation = mObject.GetLinkedObject(fid::ObjectAnimation);
  // Set before SetShown below, so that the loop count is in place when the animation starts, and
  // without notifying the animation's listeners.
  if (!animation.IsEmpty()) animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
  SetShown(true, playAnimation || mPicture->GetPath().empty());
  mCenter = TPoint(0, 0);
  ApplyTransform();
}

// Detaching comes first, so that no field change reaches an item that is being taken apart. After
// DestroyEntity the entity serves only as the number under which the animation list and the scene
// shell know this owner.
TItem::~TItem() {
  DetachFromAllObjects();
  GetRegistry().DestroyEntity(entity);
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  SceneShell().ForgetEntity(static_cast<int32_t>(entity));
}

bool TItem::IsShown() const { return GetRegistry().Has<EActive>(entity); }

// Does nothing when the state is already the wanted one, so a changed playAnimation alone has no
// effect; ReshowAnimation hides the item first for this reason.
void TItem::SetShown(bool show, bool playAnimation) {
  if (show == IsShown()) return;
  ERegistry& registry = GetRegistry();
  if (show) {
    if (!mPicture->GetPath().empty()) AddTag<ERenderable>(registry, entity);
    AddTag<EActive>(registry, entity);
    // The pointer is emptied before the animation is hidden, so a stop event arriving meanwhile
    // matches nothing in OnAnimationStopped.
    HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
    registry.Remove<RAnimation>(entity);
    const TPelObjRef animation = mObject.GetLinkedObject(fid::ObjectAnimation);
    if (animation.IsEmpty() || !playAnimation) return;
    TPellucineObjectList listed;
    mObject.GetLinks(fid::ObjectAnimations, false, listed);
    for (size_t i = 0; i < listed.Size(); ++i) {
      if (!animation.IsSameAs(listed.At(i))) continue;
      // An item without a picture file did not get this tag above; its animation alone makes it
      // drawable.
      AddTag<ERenderable>(registry, entity);
      mCurrentAnimation = ShowAnimation(animation, static_cast<int32_t>(entity), false, 100.0f, -1);
      if (mCurrentAnimation) registry.Emplace<RAnimation>(entity, RAnimation{mCurrentAnimation});
      return;
    }
    return;
  }
  registry.Remove<ERenderable>(entity);
  registry.Remove<EActive>(entity);
  registry.Remove<RAnimation>(entity);
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  mPicture->ReleaseTexture();
}

TPictureIO* TItem::PlacedPicture(bool& isFrame) const {
  isFrame = mCurrentAnimation && mCurrentAnimation->HasValidSpriteIndex();
  return isFrame ? mCurrentAnimation->GetCurrentSprite() : mPicture.get();
}

void TItem::SetCenter(TPoint center) {
  // Kept even when there is no picture to place, since GetTextAnchor starts from it.
  mCenter = center;
  bool isFrame = false;
  TPictureIO* picture = PlacedPicture(isFrame);
  if (!picture) return;
  // The size is needed for the corner, so the picture must be loaded first. A picture 65 wide
  // centred on x = 100 gets its left edge at 100 - 32 = 68.
  picture->EnsureLoaded(0);
  const TPoint corner(center.x - (picture->GetWidth() >> 1), center.y - (picture->GetHeight() >> 1));
  if (isFrame) {
    mCurrentAnimation->SetPositionAndSize(corner, TSize(-1, -1));
  } else {
    picture->SetPosition(corner);
  }
}

// Uses the same halving as SetCenter: centre x = 100 and a width of 65 give 132. Without a picture
// the anchor is the centre itself.
TPoint TItem::GetTextAnchor() const {
  TPoint anchor = mCenter;
  bool isFrame = false;
  if (TPictureIO* picture = PlacedPicture(isFrame)) {
    picture->EnsureLoaded(0);
    anchor.x += picture->GetWidth() >> 1;
  }
  return anchor;
}

// Starts the ObjectAnimation again for a shown item that has lost it. The item is hidden and shown
// in turn, because SetShown returns early while the state stays the same.
void TItem::ReshowAnimation() {
  if (!IsShown() || mCurrentAnimation || mObject.GetLinkedObject(fid::ObjectAnimation).IsEmpty()) return;
  SetShown(false, false);
  SetShown(true, true);
}

void TItem::ApplyTransform() { ApplyTransformFields(mObject, entity, kTransformFields, nullptr); }

void TItem::OnFieldChanged(int32_t fieldId, TPellucineObject* /*previous*/) {
  switch (fieldId) {
    // A change of the visibility sets the alpha directly, while a change of the destination starts
    // a fade.
    case fid::ObjectVisibility:
      GetRegistry().Get<RColor>(entity).a = PercentToAlpha(mObject.GetInt(fid::ObjectVisibility));
      return;
    case fid::ObjectDestVisibility:
      FadeAlpha(entity, mObject.GetInt(fid::ObjectDestVisibility), mObject.GetInt(fid::ObjectTimeToDestVisibility));
      return;
    case fid::ObjectOffset:
    case fid::ObjectRotation:
    case fid::ObjectRotationCenter:
    case fid::ObjectShaderSet:
    case fid::ObjectMatrixId:
    case fid::ObjectScaleX:
    case fid::ObjectScaleY:
      ApplyTransform();
      return;
    case fid::ObjectScale: {
      const float scale = mObject.GetFloat(fid::ObjectScale);
      // No transform is applied here: the item listens to its own object, so each changed axis
      // comes back as ObjectScaleX or ObjectScaleY and is applied there. An unchanged axis needs
      // no work.
      mObject.SetFloat(fid::ObjectScaleX, scale, ENotifyMode::IfChanged);
      mObject.SetFloat(fid::ObjectScaleY, scale, ENotifyMode::IfChanged);
      return;
    }
    default:
      return;
  }
}

// Takes over a started animation only when it belongs to the item's current ObjectAnimation; other
// animations are ignored.
void TItem::OnAnimationStarted(TGAnimation* animation) {
  if (!animation || !mObject.GetLinkedObject(fid::ObjectAnimation).IsSameAs(animation->GetAnimationObject().Get()))
    return;
  ERegistry& registry = GetRegistry();
  // A different running instance is let go first, so the item holds one animation at a time.
  if (mCurrentAnimation && mCurrentAnimation != animation)
    HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  mCurrentAnimation = animation;
  registry.Emplace<RAnimation>(entity, RAnimation{animation});
  AddTag<ERenderable>(registry, entity);
}

// The animation belongs to the running-animation list, so the item must drop its pointer and the
// component that holds it. The item itself stays shown.
void TItem::OnAnimationStopped(TGAnimation* animation) {
  if (!animation || animation != mCurrentAnimation) return;
  mCurrentAnimation = nullptr;
  GetRegistry().Remove<RAnimation>(entity);
}
