// The run-time button of an interface.
#include "scene/interface/Button.h"

#include <algorithm>
#include <utility>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/OwnerAnimations.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/BehaviourList.h"
#include "scene/interface/Interface.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {

// The ids are matched to members by position, so their order matters. ButtonScale is not among
// them: OnFieldChanged copies it into ButtonScaleX and ButtonScaleY, which are.
constexpr TTransformFields kTransformFields{fid::ButtonRotation, fid::ButtonRotationCenter, fid::ButtonScaleX,
                                            fid::ButtonScaleY,   -1,                        fid::ButtonShaderSet};
constexpr TConditionFields kConditionFields{fid::ButtonCondition, fid::ButtonConditionNegate, fid::ButtonValue,
                                            fid::ButtonValueInt, fid::ButtonValueOperator};

// The cast holds because the three handlers below are registered under ListenerKind<TButton>, the
// kind a button subscribes with.
TButton* Listener(EComponent* listener) { return static_cast<TButton*>(listener); }

void AnimationStarted(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStarted(static_cast<const AnimationStartedEvent*>(payload)->animation);
}
void AnimationStopped(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStopped(static_cast<const AnimationStoppedEvent*>(payload)->animation);
}
void FixedUpdate(EComponent* listener, const void*) { Listener(listener)->OnFixedUpdate(); }

// The check lets SetActive ask for ERenderable twice, once for a picture and once for the
// animation, without adding it a second time.
template <typename T>
void AddTag(ERegistry& registry, TEntity entity) {
  if (!registry.Has<T>(entity)) registry.Emplace<T>(entity);
}

float VisibilityAlpha(const TPelObjRef& button) {
  return PercentToAlpha(button.GetInt(fid::ButtonVisibility));
}

}  // namespace

// The order of steps matters: the entity comes first because the records hang on it, and the
// pictures are filled before SetActive, which looks at their paths to decide on ERenderable.
TButton::TButton(const TPelObjRef& button, TGInterface* owner)
    : mButton(button),
      mOwner(owner),
      mActivePicture(std::make_unique<TPictureIO>()),
      mInactivePicture(std::make_unique<TPictureIO>()) {
  ERegistry& registry = GetRegistry();
  entity = registry.CreateEntity();
  const uint32_t kind = ListenerKind<TButton>();
  // The handlers are stored for the kind, not for this button, so a later button writes the same
  // three pointers again. They are in place before Subscribe.
  registry.SetPointer(kind, EventKind<AnimationStartedEvent>(), AnimationStarted);
  registry.SetPointer(kind, EventKind<AnimationStoppedEvent>(), AnimationStopped);
  registry.SetPointer(kind, EventKind<FixedUpdateEvent>(), FixedUpdate);
  Subscribe(kind);
  registry.Emplace<RColor>(entity);
  registry.Emplace<TPellucineObject*>(entity, mButton.Get());
  registry.Emplace<TButton*>(entity, this);
  registry.Emplace<RTransform>(entity);
  registry.Emplace<RAlphaField>(entity, RAlphaField{fid::ButtonVisibility});
  TPointList polygon;
  mButton.GetPointList(fid::ButtonPolygon, polygon);
  SetPolygonArea(entity, mButton, polygon);
  TakeSprites();
  ApplyTransform();
  // RSprite holds a bare pointer into the button's own picture. TakeSprites assigns new contents
  // to the same TPictureIO objects, so the pointer stays good when a sprite changes.
  registry.Emplace<RSprite>(entity, RSprite{mInactivePicture.get()});
  SetActive(IsConditionMet());
  // The button starts to listen only now, with its entity, records and pictures ready for
  // OnFieldChanged.
  if (!mButton.IsEmpty()) mButton.AttachScriptObject(this, false);
  AttachToSprites();
  WatchConditionData();
  registry.Get<RColor>(entity).a = VisibilityAlpha(mButton);
}

// The owner must still be able to take UnwatchData when this runs; TGInterface deletes its buttons
// in its destructor body, while its members still exist.
TButton::~TButton() {
  DestroyBehaviours(mBehaviours);
  DetachFromAllObjects();
  if (mOwner) mOwner->UnwatchData(mWatched);
  mWatched.clear();
  GetRegistry().DestroyEntity(entity);
  // The exchange clears the member before the call, so a stop reported while the animation is
  // being hidden finds no current animation here.
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  SceneShell().ForgetEntity(static_cast<int32_t>(entity));
  // The list is moved out before the loop, so the loop does not walk a member that
  // OnAnimationStopped could change.
  for (TOwnedAnimation* owned : std::exchange(mOtherAnimations, {})) {
    auto* animation = static_cast<TGAnimation*>(owned);
    animation->RemoveOwner(entity);
    HideAnimationForOwner(animation, static_cast<int32_t>(entity));
  }
}

int32_t TButton::GetType() const { return mButton.GetInt(fid::ButtonType); }

// The EActive tag is the only record of the state; no separate flag has to be kept in step with
// it.
bool TButton::IsActive() const { return GetRegistry().Has<EActive>(entity); }

bool TButton::IsConditionMet() const { return EvaluateShowCondition(mButton, kConditionFields); }

void TButton::SetActive(bool active) {
  // Interface refreshes call this with an unchanged state again and again; returning here keeps
  // the running animation from starting over and the textures from being released.
  if (active == IsActive()) return;
  ERegistry& registry = GetRegistry();
  HideCurrentAnimation();
  if (active) {
    // One picture with a path is enough, since ShowActiveSprite can switch between the two later
    // without touching ERenderable.
    if (!mActivePicture->GetPath().empty() || !mInactivePicture->GetPath().empty())
      AddTag<ERenderable>(registry, entity);
    AddTag<EActive>(registry, entity);
    const TPelObjRef animation = mButton.GetLinkedObject(fid::ButtonAnimation);
    if (!animation.IsEmpty()) {
      mCurrentAnimation = ShowAnimation(animation, static_cast<int32_t>(entity), false, 100.0f, -1);
      // RAnimation is added only when ShowAnimation returned an animation, so its pointer is not
      // null at this point.
      if (mCurrentAnimation) registry.Emplace<RAnimation>(entity, RAnimation{mCurrentAnimation});
      AddTag<ERenderable>(registry, entity);
    }
    return;
  }
  registry.Remove<ERenderable>(entity);
  registry.Remove<EActive>(entity);
  mActivePicture->ReleaseTexture();
  mInactivePicture->ReleaseTexture();
}

// Works without a current animation too: SetActive calls it on both paths, before it knows whether
// one was shown.
void TButton::HideCurrentAnimation() {
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  GetRegistry().Remove<RAnimation>(entity);
}

void TButton::ShowActiveSprite(bool active) {
  GetRegistry().Emplace<RSprite>(entity, RSprite{active ? mActivePicture.get() : mInactivePicture.get()});
}

// Goes further than SetActive(false), which hides the ButtonAnimation alone: the animations
// started for this button by others are hidden as well, and the record pointing at their list is
// removed.
void TButton::StopAnimations() {
  HideCurrentAnimation();
  for (TOwnedAnimation* owned : std::exchange(mOtherAnimations, {}))
    HideAnimationForOwner(static_cast<TGAnimation*>(owned), static_cast<int32_t>(entity));
  GetRegistry().Remove<RAnimations>(entity);
}

void TButton::ReshowAnimation() {
  // A button that still has its animation, or has none linked, is left alone, so a repeated call
  // does not restart anything.
  if (!IsActive() || mCurrentAnimation || mButton.GetLinkedObject(fid::ButtonAnimation).IsEmpty()) return;
  // SetActive(true) on an active button returns at once, so the button is switched off first to
  // get through to ShowAnimation.
  SetActive(false);
  SetActive(true);
}

void TButton::TakeSprites() {
  mActivePicture->Assign(*mButton.GetLinkedObject(fid::ButtonActiveSprite).GetSprite(fid::SpriteSprite));
  mInactivePicture->Assign(*mButton.GetLinkedObject(fid::ButtonInactiveSprite).GetSprite(fid::SpriteSprite));
}

void TButton::AttachToSprites() {
  mInactiveSpriteObject = mButton.GetLinkedObject(fid::ButtonInactiveSprite);
  mActiveSpriteObject = mButton.GetLinkedObject(fid::ButtonActiveSprite);
  if (!mInactiveSpriteObject.IsEmpty()) mInactiveSpriteObject.AttachScriptObject(this, false);
  if (!mActiveSpriteObject.IsEmpty()) mActiveSpriteObject.AttachScriptObject(this, false);
}

void TButton::ApplyTransform() { ApplyTransformFields(mButton, entity, kTransformFields, nullptr); }

// The interface watches the value object and the variable conditions of
// every button and refreshes once a change, however many buttons share them.
void TButton::WatchConditionData() {
  TWatchedList watched;
  const TPelObjRef value = mButton.GetLinkedObject(fid::ButtonValue);
  if (!value.IsEmpty()) watched.push_back(value);
  CollectWatchedConditions(mButton, fid::ButtonCondition, watched);
  if (mOwner) {
    // The new list is watched before the old one is released. An object in both goes from count 1
    // to 2 and back to 1, so the interface does not detach from it and attach again.
    mOwner->WatchData(watched);
    mOwner->UnwatchData(mWatched);
  }
  mWatched = std::move(watched);
}

// Changes of the button's own object and of its two sprite objects both arrive here, and only the
// field id tells them apart.
void TButton::OnFieldChanged(int32_t fieldId, TPellucineObject* previous) {
  switch (fieldId) {
    case fid::ButtonValueOperator:
    case fid::ButtonValueInt:
      if (mOwner) mOwner->Refresh(true);
      return;
    case fid::ButtonActiveSprite:
    case fid::ButtonInactiveSprite:
      // The link already points at the new object, so the replaced one is reachable only through
      // previous. Without the detach it would go on reporting its changes to this button.
      if (previous) TPelObjRef::FromPointer(previous).DetachScriptObject(this);
      [[fallthrough]];
    // This one comes from a sprite object that AttachToSprites listens to: its picture changed
    // while the link stayed the same.
    case fid::SpriteSprite:
      AttachToSprites();
      TakeSprites();
      return;
    case fid::ButtonPolygon: {
      TPointList polygon;
      mButton.GetPointList(fid::ButtonPolygon, polygon);
      SetPolygonArea(entity, mButton, polygon);
      return;
    }
    case fid::ButtonCondition:
    case fid::ButtonValue:
      WatchConditionData();
      return;
    case fid::ButtonRotation:
    case fid::ButtonRotationCenter:
    case fid::ButtonShaderSet:
    case fid::ButtonMatrixId:
    case fid::ButtonScaleX:
    case fid::ButtonScaleY:
      ApplyTransform();
      return;
    case fid::ButtonScale: {
      const float scale = mButton.GetFloat(fid::ButtonScale);
      // The transform is not applied here. The two setters bring the change back into this method
      // as ButtonScaleX and ButtonScaleY, whose case does it.
      mButton.SetFloat(fid::ButtonScaleX, scale, ENotifyMode::IfChanged);
      mButton.SetFloat(fid::ButtonScaleY, scale, ENotifyMode::IfChanged);
      return;
    }
    case fid::ButtonVisibility:
      GetRegistry().Get<RColor>(entity).a = VisibilityAlpha(mButton);
      return;
    default:
      return;
  }
}

void TButton::OnAnimationStarted(TGAnimation* animation) {
  // The linked ButtonAnimation goes along so that the button's own animation can be told from
  // others started for the same entity.
  NoteAnimationStarted(entity, mButton.GetLinkedObject(fid::ButtonAnimation), animation, mCurrentAnimation,
                       mOtherAnimations);
}

void TButton::OnAnimationStopped(TGAnimation* animation) {
  NoteAnimationStopped(entity, animation, mCurrentAnimation, mOtherAnimations);
}

// ---- behaviours ----

void TButton::OnFixedUpdate() { CallBehaviours(mBehaviours, EBehaviourCall::kFixedUpdate, TBehaviourArgument()); }

void TButton::RenderBehaviours() { CallBehaviours(mBehaviours, EBehaviourCall::kRender, TBehaviourArgument()); }

void TButton::SendMouseEvent(int32_t type, TPoint position, int32_t extra) {
  // The event lives on the stack and the argument only points at it, so a behaviour may use it
  // during the call but must not keep the pointer.
  const TScriptMouseEvent event{type, position, extra};
  TBehaviourArgument argument;
  argument.mouse = &event;
  CallBehaviours(mBehaviours, EBehaviourCall::kMouseEvent, argument);
}

void TButton::AddComponentBehaviour(TScriptObject* instance) {
  AwakeAndAppend(mBehaviours, instance);
  ERegistry& registry = GetRegistry();
  // Several behaviours of one button may override Render, but the entity carries a single
  // RObjBehRender, which leads to RenderBehaviours and from there to the whole list.
  if (ScriptRuntime().OverridesMember(instance, "ButtonBehaviour", "Render") && !registry.Has<RObjBehRender>(entity))
    registry.Emplace<RObjBehRender>(entity, RObjBehRender{this});
}

void TButton::AttachBehaviour(TScriptObject* instance) { AttachScriptBehaviour(mBehaviours, instance); }

void TButton::RemoveBehaviour(TScriptObject* instance) { RemoveBehaviourEntries(mBehaviours, instance); }
