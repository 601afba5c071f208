// The run-time object of a scene object.
#include "scene/object/Object.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "foundation/ProcessWide.h"
#include "foundation/SpriteLuaText.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/particles/Particles.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/OwnerAnimations.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/ObjectMovies.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/BehaviourList.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {

// The fields the transform is made from. OnFieldChanged has a case for each of them, so a field
// added here needs one there.
constexpr TTransformFields kTransformFields{fid::ObjectRotation, fid::ObjectRotationCenter, fid::ObjectScaleX,
                                            fid::ObjectScaleY,   fid::ObjectOffset,         fid::ObjectShaderSet};
// Names the fields of the show condition for EvaluateShowCondition; the constructor and
// OnFieldChanged pass the same set, so both judge the object alike.
constexpr TConditionFields kConditionFields{fid::ObjectCondition, fid::ObjectConditionNegate, fid::ObjectValue,
                                            fid::ObjectValueInt, fid::ObjectValueOperator};
// A percentage: 100 is a factor of 1.0, at which the object needs no RScrollFactor.
constexpr int32_t kNeutralScrollFactor = 100;

// One process-wide slot for the object whose components are being set up. It is null outside a
// TConstructingScope.
struct TConstructingObject {
  TObject* object = nullptr;
};

// Unchecked cast: it relies on the handlers below being registered only for the listener kind of
// TObject.
TObject* Listener(EComponent* listener) { return static_cast<TObject*>(listener); }

void AnimationStarted(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStarted(static_cast<const AnimationStartedEvent*>(payload)->animation);
}
void AnimationStopped(EComponent* listener, const void* payload) {
  Listener(listener)->OnAnimationStopped(static_cast<const AnimationStoppedEvent*>(payload)->animation);
}
void FixedUpdate(EComponent* listener, const void*) { Listener(listener)->OnFixedUpdate(); }
void ContactBegin(EComponent* listener, const void* payload) {
  Listener(listener)->OnContactBegin(static_cast<const b2Contact*>(payload));
}
void ContactEnd(EComponent* listener, const void* payload) {
  Listener(listener)->OnContactEnd(static_cast<const b2Contact*>(payload));
}

template <typename T>
void AddTag(ERegistry& registry, TEntity entity) {
  if (!registry.Has<T>(entity)) registry.Emplace<T>(entity);
}

}  // namespace

TObject* ConstructingObject() { return TProcessWide<TConstructingObject>::Instance().object; }

// The former object is remembered and put back by the destructor, so scopes can nest: while B is
// set up inside A's scope the slot names B, and afterwards A again.
TConstructingScope::TConstructingScope(TObject* object)
    : mPrevious(std::exchange(TProcessWide<TConstructingObject>::Instance().object, object)) {}

TConstructingScope::~TConstructingScope() { TProcessWide<TConstructingObject>::Instance().object = mPrevious; }

// The components come first, then the first show decision, then the listening, and last the
// components described by the game's data. Several steps need an earlier one, as noted at them.
TObject::TObject(const TPelObjRef& object) : mObject(object) {
  ERegistry& registry = GetRegistry();
  entity = registry.CreateEntity();
  const uint32_t kind = ListenerKind<TObject>();
  registry.SetPointer(kind, EventKind<AnimationStoppedEvent>(), AnimationStopped);
  registry.SetPointer(kind, EventKind<AnimationStartedEvent>(), AnimationStarted);
  registry.SetPointer(kind, EventKind<FixedUpdateEvent>(), FixedUpdate);
  registry.SetPointer(kind, EventKind<ContactBeginEvent>(), ContactBegin);
  registry.SetPointer(kind, EventKind<ContactEndEvent>(), ContactEnd);
  Subscribe(kind);
  registry.Emplace<TObject*>(entity, this);
  registry.Emplace<TPellucineObject*>(entity, mObject.Get());

  // May leave mPicture null when the sprite is empty. RSprite then starts with a null picture, and
  // a later AssignPicture fills it in.
  AssignPicture();
  registry.Emplace<RSprite>(entity, RSprite{mPicture.get()});
  registry.Emplace<RTransform>(entity);
  registry.Emplace<RAlphaField>(entity, RAlphaField{fid::ObjectVisibility});
  registry.Emplace<RColor>(entity).a = PercentToAlpha(mObject.GetInt(fid::ObjectVisibility));
  FadeAlpha(entity, mObject.GetInt(fid::ObjectDestVisibility), mObject.GetInt(fid::ObjectTimeToDestVisibility));
  TPointList polygon;
  mObject.GetPointList(fid::ObjectPolygon, polygon);
  SetPolygonArea(entity, mObject, polygon);
  // Must exist before UpdateWalkPosition, which writes into the component and does not create it.
  registry.Emplace<EWalkPosition>(entity);
  UpdateWalkPosition();
  registry.Get<EParent>(entity).order = static_cast<float>(mObject.GetInt(fid::ObjectCenter));
  UpdateScrollFactor();
  ApplyTransform();
  // Decided before the data's components are built, so here only the picture or the
  // ObjectAnimation can make the object drawable. A part added later has to bring ERenderable
  // itself, as AddParticles does.
  SetActive(EvaluateShowCondition(mObject, kConditionFields));

  if (!mObject.IsEmpty()) {
    mObject.AttachScriptObject(this, false);
    // The object also listens to its sprite object, so that a new SpriteSprite reaches
    // OnFieldChanged and the picture follows it.
    TPelObjRef sprite = mObject.GetLinkedObject(fid::ObjectSprite);
    if (!sprite.IsEmpty()) sprite.AttachScriptObject(this, false);
  }
  WatchCondition(mObject, this, fid::ObjectCondition, fid::ObjectValue, mWatched);
  // Comes last because it is given the object itself and needs the entity, the picture and the
  // transform in place.
  BuildObjectComponents(*this);
}

// The behaviours are destroyed while the entity and the links to the database still exist. The
// object then stops listening before its entity goes, so no field change can reach a missing
// component.
TObject::~TObject() {
  mShader.reset();
  DestroyBehaviours(mBehaviours);
  UnwatchCondition(mObject, this, fid::ObjectValue, mWatched);
  DetachFromAllObjects();
  ERegistry& registry = GetRegistry();
  // A snoop marker shown for this object goes with it (the record's removal
  // only takes the entity off its owners); one the object shows itself as
  // well goes with its own animations below.
  TOwnedAnimation* marker = registry.Has<RSnoop>(entity) ? registry.Get<RSnoop>(entity).animation : nullptr;
  // Without a marker this may compare null with null, which leaves the marker null as well.
  if (marker == mCurrentAnimation ||
      std::find(mOtherAnimations.begin(), mOtherAnimations.end(), marker) != mOtherAnimations.end()) {
    marker = nullptr;
  }
  // From here on the entity is only a number that names the owner to the animation list and the
  // scene shell.
  registry.DestroyEntity(entity);
  if (marker) HideAnimationForOwner(static_cast<TGAnimation*>(marker), static_cast<int32_t>(entity));
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  SceneShell().ForgetEntity(static_cast<int32_t>(entity));
  // The list is emptied before the loop, so a stop event arriving while an animation is hidden
  // cannot change the vector being walked.
  for (TOwnedAnimation* owned : std::exchange(mOtherAnimations, {})) {
    auto* animation = static_cast<TGAnimation*>(owned);
    animation->RemoveOwner(entity);
    HideAnimationForOwner(animation, static_cast<int32_t>(entity));
  }
}

bool TObject::IsActive() const { return GetRegistry().Has<EActive>(entity); }

// Showing and hiding switch the EActive tag, the drawing and the object's ObjectAnimation. Asking
// for the present state does nothing, so a repeated condition check does not restart the
// animation.
void TObject::SetActive(bool active) {
  if (active == IsActive()) return;
  ERegistry& registry = GetRegistry();
  if (active) {
    // An object with nothing to draw gets no ERenderable here; if it has an ObjectAnimation to
    // play, ShowDataAnimation adds the tag.
    if ((mPicture && !mPicture->GetPath().empty()) || registry.Has<RText>(entity) || registry.Has<RMovie>(entity) ||
        registry.Has<RParticles>(entity)) {
      AddTag<ERenderable>(registry, entity);
    }
    AddTag<EActive>(registry, entity);
    // Any animation still held is let go first, so that the pointer is not overwritten while the
    // object is still its owner.
    HideCurrentAnimation();
    ShowDataAnimation();
    return;
  }
  registry.Remove<ERenderable>(entity);
  registry.Remove<EActive>(entity);
  registry.Remove<RAnimation>(entity);
  // Only the current animation is let go; those in mOtherAnimations are not touched by hiding the
  // object.
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  // The pixels stay: showing the object again needs no reading.
  if (mPicture) mPicture->ReleaseTexture();
}

void TObject::HideCurrentAnimation() {
  HideAnimationForOwner(std::exchange(mCurrentAnimation, nullptr), static_cast<int32_t>(entity));
  GetRegistry().Remove<RAnimation>(entity);
}

// The ObjectAnimation, when it is one of the ObjectAnimations.
void TObject::ShowDataAnimation() {
  const TPelObjRef animation = mObject.GetLinkedObject(fid::ObjectAnimation);
  if (animation.IsEmpty()) return;
  TPellucineObjectList listed;
  mObject.GetLinks(fid::ObjectAnimations, false, listed);
  bool listedThere = false;
  // Stops at the first match. An ObjectAnimation that is set but not listed is not played.
  for (size_t i = 0; i < listed.Size() && !listedThere; ++i) listedThere = animation.IsSameAs(listed.At(i));
  if (!listedThere) return;
  ERegistry& registry = GetRegistry();
  AddTag<ERenderable>(registry, entity);
  mCurrentAnimation = ShowAnimation(animation, static_cast<int32_t>(entity), false, 100.0f, -1);
  if (mCurrentAnimation) {
    registry.Emplace<RAnimation>(entity, RAnimation{mCurrentAnimation});
  } else {
    // When no animation could be started, the component must not keep pointing at an earlier one.
    registry.Remove<RAnimation>(entity);
  }
}

// The picture is made when the sprite first names a file: an object shown
// by its animations alone needs none (a picture without a path shows
// nothing and has no size anywhere). Once made it stays, RSprite pointing at
// it.
void TObject::AssignPicture() {
  const TPelObjRef sprite = mObject.GetLinkedObject(fid::ObjectSprite);
  const TSprite& shown = *sprite.GetSprite(fid::SpriteSprite);
  if (!mPicture) {
    // Only an object that has no picture yet skips an empty sprite. Once the picture exists the
    // empty sprite is assigned too, so the old image does not stay.
    if (shown.IsEmpty()) return;
    mPicture = std::make_unique<TPictureIO>();
    ERegistry& registry = GetRegistry();
    // During construction RSprite does not exist yet and receives the pointer when it is made;
    // this line serves a picture made later.
    if (registry.Has<RSprite>(entity)) registry.Get<RSprite>(entity).picture = mPicture.get();
  }
  mPicture->Assign(shown);
}

void TObject::ApplyTransform() { ApplyTransformFields(mObject, entity, kTransformFields, mShader.get()); }

void TObject::UpdateWalkPosition() {
  const TPoint position = *mObject.GetPoint(fid::ObjectPosition);
  const TPoint offset = *mObject.GetPoint(fid::ObjectOffset);
  // Both come from the game's data: the sum saturates instead of wrapping.
  auto sum = [](int32_t a, int32_t b) {
    // The addition is done in 64 bits and then limited: 2147483000 + 1000 gives 2147483647 and not
    // a negative number.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
  };
  GetRegistry().Get<EWalkPosition>(entity).position = TPoint(sum(position.x, offset.x), sum(position.y, offset.y));
}

// The component is present only when an axis differs from 100 percent, so setting both back to 100
// removes it. A value of 50 is stored as 0.5.
void TObject::UpdateScrollFactor() {
  ERegistry& registry = GetRegistry();
  const int32_t x = mObject.GetInt(fid::ObjectScrollFactorX);
  const int32_t y = mObject.GetInt(fid::ObjectScrollFactorY);
  if (x == kNeutralScrollFactor && y == kNeutralScrollFactor) {
    registry.Remove<RScrollFactor>(entity);
    return;
  }
  registry.Emplace<RScrollFactor>(entity, RScrollFactor{static_cast<float>(x) / 100.0f, static_cast<float>(y) / 100.0f});
}

// Changes of the object itself, of its sprite and of the objects its condition depends on all
// arrive here and are told apart by the field id alone.
void TObject::OnFieldChanged(int32_t fieldId, TPellucineObject* previous) {
  switch (fieldId) {
    case fid::ObjectCondition:
      // The condition may now depend on other objects, so the watched list is renewed.
      WatchCondition(mObject, this, fid::ObjectCondition, fid::ObjectValue, mWatched);
      return;
    case fid::ObjectSprite:
      // The old sprite is left first, or its later changes would still reach this object. The new
      // one is attached in the shared part below, which also serves a change inside the same
      // sprite.
      if (previous) TPelObjRef::FromPointer(previous).DetachScriptObject(this);
      [[fallthrough]];
    case fid::SpriteSprite: {
      TPelObjRef sprite = mObject.GetLinkedObject(fid::ObjectSprite);
      if (!sprite.IsEmpty()) sprite.AttachScriptObject(this, false);
      AssignPicture();
      return;
    }
    case fid::ConditionValue:
    case fid::ValueInt:
    case fid::ObjectValueOperator:
    case fid::ObjectValueInt:
      SetActive(EvaluateShowCondition(mObject, kConditionFields));
      // The object may have appeared or vanished under a cursor that has not moved, so the hover
      // state is worked out again.
      SceneShell().RefreshHover();
      return;
    case fid::ObjectScrollFactorX:
    case fid::ObjectScrollFactorY:
      UpdateScrollFactor();
      return;
    case fid::ObjectVisibility:
      // Goes through a fade of 0 milliseconds, where the constructor writes the alpha directly.
      FadeAlpha(entity, mObject.GetInt(fid::ObjectVisibility), 0);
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
      // The offset counts in the walk position as well as in the transform, so both are renewed.
      // The other fields of this group share the path, and for them the sum stays the same.
      UpdateWalkPosition();
      return;
    case fid::ObjectPosition:
      UpdateWalkPosition();
      return;
    case fid::ObjectScale: {
      const float scale = mObject.GetFloat(fid::ObjectScale);
      // Each write comes back as a change of ObjectScaleX or ObjectScaleY, and those cases apply
      // the transform. With Always this happens even when an axis already had the value.
      mObject.SetFloat(fid::ObjectScaleX, scale, ENotifyMode::Always);
      mObject.SetFloat(fid::ObjectScaleY, scale, ENotifyMode::Always);
      return;
    }
    // Moves the listening from the old value object to the new one; an empty link leaves nothing
    // to listen to.
    case fid::ObjectValue: {
      if (previous) TPelObjRef::FromPointer(previous).DetachScriptObject(this);
      TPelObjRef value = mObject.GetLinkedObject(fid::ObjectValue);
      if (!value.IsEmpty()) value.AttachScriptObject(this, false);
      return;
    }
    default:
      return;
  }
}

void TObject::OnAnimationStarted(TGAnimation* animation) {
  NoteAnimationStarted(entity, mObject.GetLinkedObject(fid::ObjectAnimation), animation, mCurrentAnimation,
                       mOtherAnimations);
}

void TObject::OnAnimationStopped(TGAnimation* animation) {
  ERegistry& registry = GetRegistry();
  TOwnedAnimation* owned = animation;
  // Compared through the base type, because the marker record holds a TOwnedAnimation. A pure
  // marker ends at the return below, as it is in none of the object's own animation records.
  if (registry.Has<RSnoop>(entity) && registry.Get<RSnoop>(entity).animation == owned) {
    registry.Remove<RSnoop>(entity);
    // A marker animation the object also shows is let go as well: the
    // stopped animation may be deleted next, and no record may keep it.
    const bool shown = owned == mCurrentAnimation ||
                       std::find(mOtherAnimations.begin(), mOtherAnimations.end(), owned) != mOtherAnimations.end();
    if (!shown) return;
  }
  NoteAnimationStopped(entity, animation, mCurrentAnimation, mOtherAnimations);
}

// Begin and end of a contact differ only in the call; the contact is handed on to each behaviour
// as an untyped pointer.
void TObject::CallContactBehaviours(EBehaviourCall call, const void* contact) {
  TBehaviourArgument argument;
  argument.contact = contact;
  CallBehaviours(mBehaviours, call, argument);
}

void TObject::OnFixedUpdate() { CallBehaviours(mBehaviours, EBehaviourCall::kFixedUpdate, TBehaviourArgument()); }

void TObject::OnContactBegin(const b2Contact* contact) { CallContactBehaviours(EBehaviourCall::kOnContact, contact); }

void TObject::OnContactEnd(const b2Contact* contact) { CallContactBehaviours(EBehaviourCall::kOnContactEnd, contact); }

void TObject::RenderBehaviours() { CallBehaviours(mBehaviours, EBehaviourCall::kRender, TBehaviourArgument()); }

// Changes the same list that the fixed update, contact and render calls go through, so a behaviour
// attached by a script is called like one made from a component.
void TObject::AttachBehaviour(TScriptObject* instance) { AttachScriptBehaviour(mBehaviours, instance); }

void TObject::RemoveBehaviour(TScriptObject* instance) { RemoveBehaviourEntries(mBehaviours, instance); }

// ---- what the components ask ----

TShader* TObject::MakeOwnShader() {
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  if (!backend) return nullptr;
  mShader = backend->NewShader();
  return mShader.get();
}

void TObject::AddObjectText(const TPelObjRef& text, int32_t fontAlignment, const TPelObjRef& font,
                            const TPoint& offset) {
  // While the text is added, code that runs inside the call can find this object through
  // ConstructingObject.
  TConstructingScope constructing(this);
  SceneShell().AddObjectText(text, mObject, fontAlignment, font, offset);
}

void TObject::AddParticles(const TPelObjRef& /*container*/, const TLuaTextValue& settings) {
  ERegistry& registry = GetRegistry();
  // The old system goes before the new one is made, so the object has at most one, and has none
  // when the settings yield no system.
  registry.Remove<RParticles>(entity);
  TParticles* particles = LuaHost().NewParticleSystem(settings);
  if (!particles) return;
  // The component takes ownership of the new system, so removing the component also deletes it.
  registry.Emplace<RParticles>(entity).particles.reset(particles);
  AddTag<ERenderable>(registry, entity);
}

// False means that no script instance could be made; the object is then unchanged.
bool TObject::AddBehaviour(const TPelObjRef& component) {
  TScriptObject* instance = LuaHost().CreateComponentScriptInstance(mObject, component, entity);
  if (!instance) return false;
  {
    // Awake runs inside the scope and before the instance joins mBehaviours, so the calls made
    // through that list cannot reach a behaviour ahead of its Awake. The block ends the scope
    // before the list is changed.
    TConstructingScope constructing(this);
    // A trap in Awake ends that call only; the instance stays.
    ScriptRuntime().CallBehaviour(instance, EBehaviourCall::kAwake, TBehaviourArgument());
  }
  mBehaviours.push_back(instance);
  ERegistry& registry = GetRegistry();
  // The component marks the object as having something to render by script, and one is enough: a
  // second behaviour that overrides Render finds it present, and RenderBehaviours goes through the
  // whole list anyway.
  if (ScriptRuntime().OverridesMember(instance, "ObjectBehaviour", "Render") && !registry.Has<RObjBehRender>(entity))
    registry.Emplace<RObjBehRender>(entity, RObjBehRender{this});
  return true;
}

void TObject::OpenMovie(const TComponentMovie& movie) {
  // The path and the additive and loop settings go into opening the movie; the offset and scale
  // matter only when it is put on the entity.
  PutObjectMovie(entity, OpenObjectMovie(mObject, movie.path, movie.additive, movie.loop), movie.offset,
                 movie.scale);
}
