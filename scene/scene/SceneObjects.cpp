// The running scene's objects and their map, its behaviours, the characters
// on it, and the point query under the cursor.
#include <algorithm>
#include <cmath>
#include <utility>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "foundation/Geometry.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/AnimationBounds.h"
#include "scene/object/Object.h"
#include "scene/object/ObjectComponents.h"
#include "scene/registry/Components.h"
#include "scene/scene/Scene.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {

// Components of another type are passed over by CreateBehaviours.
constexpr int32_t kBehaviourComponent = 8;
// An order of exactly this value counts as unset. It is also the starting point in CreateObjects,
// so orders handed out there lie above it.
constexpr float kNoOrder = -1.0f;
// Only gives nextafter its direction; the steps lead upward as long as the orders stay below it.
constexpr float kHighestOrder = 10000.0f;
// FindEntityAt compares strictly, so an entity whose order is this low or lower is not found.
constexpr float kLowestCandidate = -10000.0f;

// Maps a point through an inverse transform. An entity scaled to zero has no
// inverse (its matrix holds infinities or NaN): nothing maps into it. A finite
// coordinate beyond int32 is pinned as the processor would, far outside.
bool Map(const TMatrix3& matrix, TPoint point, TPoint& mapped) {
  // The third component of 1 lets the matrix's translation act on the point.
  const TVector3 v = matrix.Transform(TVector3(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
  mapped = TPoint(pel_geometry::TruncToInt32(v.x), pel_geometry::TruncToInt32(v.y));
  return true;
}

// Whether the entity's current animation frame covers the local point: the
// frame rectangle contains it and the frame is not transparent there
// (a frame without a loaded picture or a skeleton counts as opaque; a 3D
// model answers by its projected bounds).
bool AnimationFrameHit(ERegistry& registry, TEntity entity, TPoint local) {
  const TRect frame = GetAnimationBounds(entity);
  if (!frame.Contains(local)) return false;
  // The cast gives null for a missing animation or one of another kind; picture is then null too,
  // and the whole frame rectangle counts as hit.
  const auto* animation = dynamic_cast<TGAnimation*>(registry.Get<RAnimation>(entity).animation);
  if (animation && animation->GetModelAnimation()) return ModelAnimationHit(entity, local);
  const TPictureIO* picture = animation ? animation->GetCurrentSprite() : nullptr;
  if (!picture || animation->GetSkeleton()) return true;
  // AnimationSize is a percentage and the picture is stored unscaled, so the offset inside the
  // frame is divided by it. At size 200, a local x of 60 in a frame starting at 10 reads picture
  // column (60 - 10) / 2 = 25.
  float size = animation->GetActiveObject().GetFloat(fid::AnimationSize) / 100.0f;
  // Zero or less is taken as full size, which also keeps the divisions below away from zero.
  if (size <= 0.0f) size = 1.0f;
  const TPoint inFrame(static_cast<int32_t>(static_cast<float>(local.x - frame.x) / size),
                       static_cast<int32_t>(static_cast<float>(local.y - frame.y) / size));
  return !picture->IsTransparentAt(inFrame);
}

}  // namespace

// ---- objects ----

TObject& THScene::AddObject(const TPelObjRef& object) {
  // The object has to exist first, because the map entry needs the entity it carries. The vector
  // holds pointers, so the returned reference stays valid when the vector grows.
  mObjects.push_back(std::make_unique<TObject>(object));
  TObject& made = *mObjects.back();
  mObjectMap.Insert(object.GetIdLink(), static_cast<int32_t>(made.entity));
  return made;
}

void THScene::DeleteObject(size_t position) {
  // Moved out before the erase and destroyed only at the end of the function, since its link and
  // entity are still needed for the map entry. The position must be a valid index.
  std::unique_ptr<TObject> object = std::move(mObjects[position]);
  mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(position));
  // The entity id goes back to the registry, which hands it out again: the
  // map must not answer it for this object any more.
  mObjectMap.Erase(object->GetObject().GetIdLink(), static_cast<int32_t>(object->entity));
}

// Rebuilds the scene's content in a fixed order: objects, animation owners, savegame slots,
// characters, then behaviours. The behaviours come last, so a BeginScene call finds the rest in
// place.
void THScene::CreateObjects() {
  const std::vector<TPelObjRef> objects = mScene.GetLinkedObjectsOrdered(fid::SceneObjects);
  ClearObjects();
  ERegistry& registry = GetRegistry();
  registry.SetCurrentParent(static_cast<int32_t>(entity));
  float previous = kNoOrder;
  // The list is walked from its end, so the first listed object gets the highest order and wins in
  // FindEntityAt where objects overlap.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    TObject& object = AddObject(*it);
    float& order = registry.Get<EParent>(object.entity).order;
    // Keeps the orders strictly rising while changing as few as possible. For stored orders -1, 5,
    // 3 in walking order, the first becomes the float just above -1, the 5 stays, and the 3
    // becomes the float just above 5.
    if (order == kNoOrder || order <= previous) order = std::nextafter(previous, kHighestOrder);
    previous = order;
  }
  // Back to no parent, so that entities made later do not end up under this scene.
  registry.SetCurrentParent(-1);
  for (const std::unique_ptr<TObject>& object : mObjects) RegisterAnimationOwnerEntity(object->entity);
  mSavegameSlots.LoadSavegames(mScene);
  UpdateCharacters();
  mHost.ResetCommandState();
  CreateBehaviours();
}

// Deletes from the back, so no remaining object has to move up. Characters are only detached, and
// mCharacters keeps its entries: the next UpdateCharacters needs them to tell who was here before.
void THScene::ClearObjects() {
  while (!mObjects.empty()) DeleteObject(mObjects.size() - 1);
  ERegistry& registry = GetRegistry();
  for (const TSceneCharacterEntry& character : mCharacters) {
    if (registry.Has<EParent>(character.entity)) registry.Get<EParent>(character.entity).parent = -1;
  }
  mSavegameSlots.Clear();
}

// Objects that left SceneObjects go; those that joined get a TObject under
// the scene, as at the scene's start, so that they are drawn and found.
void THScene::FollowObjectList() {
  const std::vector<TPelObjRef> listed = mScene.GetLinkedObjectsOrdered(fid::SceneObjects);
  const auto isListed = [&listed](const TPelObjRef& object) {
    return std::find(listed.begin(), listed.end(), object) != listed.end();
  };
  // Runs downward because DeleteObject closes the gap: only entries already checked shift. The
  // test comes before the decrement, so the unsigned index ends cleanly at 0.
  for (size_t i = mObjects.size(); i-- > 0;) {
    if (!isListed(mObjects[i]->GetObject())) DeleteObject(i);
  }
  ERegistry& registry = GetRegistry();
  std::vector<TEntity> added;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    // Objects added earlier in this loop are seen too, so an object listed twice gets one TObject
    // here. Unlike in CreateObjects, the order of an added object is left as it was made.
    const bool made = std::any_of(mObjects.begin(), mObjects.end(),
                                  [&](const std::unique_ptr<TObject>& object) { return object->GetObject() == *it; });
    if (made) continue;
    // The parent is set just around the creation, which puts the new entity under this scene and
    // no other.
    registry.SetCurrentParent(static_cast<int32_t>(entity));
    added.push_back(AddObject(*it).entity);
    registry.SetCurrentParent(-1);
  }
  for (const TEntity object : added) RegisterAnimationOwnerEntity(object);
}

// The result is the entity as a signed number, with -1 for an empty handle. The map is kept by
// AddObject and DeleteObject.
int32_t THScene::FindObjectEntity(const TPelObjRef& object) const {
  if (object.IsEmpty()) return -1;
  return mObjectMap.Find(object.GetIdLink());
}

void THScene::CreateBehaviours() {
  for (const TPelObjRef& component : mScene.GetLinkedObjectsOrdered(fid::SceneComponents)) {
    // Data that does not parse rules the component out before its type is even looked at.
    if (!ComponentDataParses(component.GetString(fid::ComponentData))) continue;
    if (component.GetInt(fid::ComponentType) != kBehaviourComponent) continue;
    TScriptObject* instance = LuaHost().CreateComponentScriptInstance(mScene, component, entity);
    if (!instance) continue;
    // A trap in BeginScene ends that call only; the instance stays.
    ScriptRuntime().CallBehaviour(instance, EBehaviourCall::kBeginScene, TBehaviourArgument());
    // Added after BeginScene has returned, so during that call the list does not yet hold the
    // instance.
    mBehaviours.push_back(instance);
  }
}

// ---- characters ----

void THScene::UpdateCharacters() {
  // The old list is set aside to tell characters that have just left from those that were
  // elsewhere already; mCharacters is then filled anew.
  const std::vector<TSceneCharacterEntry> previous = std::exchange(mCharacters, {});
  ERegistry& registry = GetRegistry();
  for (const TSceneCharacterEntry& character : mHost.GetCharacters()) {
    if (!registry.Has<EParent>(character.entity)) continue;
    const TEntity e = character.entity;
    if (character.character.GetLinkedObject(fid::CharacterScene) == mScene) {
      // The checks matter because characters that stay on the scene pass here again on each update
      // and already have these components.
      if (!registry.Has<ERenderable>(e)) registry.Emplace<ERenderable>(e);
      if (!registry.Has<ECharacterOnScene>(e)) registry.Emplace<ECharacterOnScene>(e);
      EParent& parent = registry.Get<EParent>(e);
      // Being a child of the scene entity is what lets FindEntityAt consider the character.
      parent.parent = static_cast<int32_t>(entity);
      parent.level = 1;
      mHost.CharacterJoinedScene(character.character, mBackground->GetHeight());
      mCharacters.push_back(character);
      continue;
    }
    registry.Remove<ERenderable>(e);
    registry.Remove<ECharacterOnScene>(e);
    // Compared by the character object, not by its entity.
    const bool wasOnScene = std::any_of(previous.begin(), previous.end(), [&](const TSceneCharacterEntry& before) {
      return before.character == character.character;
    });
    mHost.CharacterNotOnScene(character.character, wasOnScene);
    EParent& parent = registry.Get<EParent>(e);
    parent.parent = -1;
    parent.level = 1;
  }
}

void THScene::PlaceCharacter(const TPelObjRef& character, TPoint position, int32_t direction,
                             const TPelObjRef& target) {
  const TSceneCharacterEntry placed = mHost.FindCharacterOrCurrent(character);
  if (placed.character.IsEmpty()) return;
  TPoint at = position;
  // Both (-1, -1) and (0, 0) stand for no position given. The first listed object's position then
  // steps in, but only if both its coordinates are positive: (320, 410) is used, while with (0,
  // 410) the given position goes on unchanged.
  if (position == TPoint(-1, -1) || position == TPoint(0, 0)) {
    const std::vector<TPelObjRef> objects = mScene.GetLinkedObjectsOrdered(fid::SceneObjects);
    if (!objects.empty()) {
      const TPoint entry = *objects.front().GetPoint(fid::ObjectPosition);
      if (entry.x > 0 && entry.y > 0) at = entry;
    }
  }
  mHost.PlaceCharacterOnScene(placed.character, target, at, direction);
}

void THScene::SetCharacterToPosition(const TPelObjRef& character, const TPelObjRef& target, TPoint position,
                                     int32_t direction) {
  TPelObjRef moved = mHost.FindCharacterOrCurrent(character).character;
  if (moved.IsEmpty()) return;
  // An empty target means the character's present scene. Then only its fields are written, with no
  // placement and no clearing of the used item.
  if (target.IsEmpty() || target == moved.GetLinkedObject(fid::CharacterScene)) {
    moved.SetPoint(fid::CharacterPosition, position, ENotifyMode::IfChanged);
    // A direction of -1 keeps the present one.
    if (direction != -1) moved.SetInt(fid::CharacterDirection, direction, ENotifyMode::IfChanged);
    return;
  }
  MoveCharacterToScene(moved, target, position, direction);
}

// Takes the object's parent as the target scene. Within the same scene the character gets the bare
// object position; a change of scene adds the object's offset, so position (100, 200) with offset
// (5, -10) gives (105, 190).
void THScene::SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, int32_t direction) {
  if (object.IsEmpty()) return;
  TPelObjRef moved = mHost.FindCharacterOrCurrent(character).character;
  if (moved.IsEmpty()) return;
  const TPelObjRef scene = object.GetParent();
  const TPoint position = *object.GetPoint(fid::ObjectPosition);
  if (scene == moved.GetLinkedObject(fid::CharacterScene)) {
    moved.SetPoint(fid::CharacterPosition, position, ENotifyMode::IfChanged);
    if (direction != -1) moved.SetInt(fid::CharacterDirection, direction, ENotifyMode::IfChanged);
    return;
  }
  const TPoint offset = *object.GetPoint(fid::ObjectOffset);
  MoveCharacterToScene(moved, scene, TPoint(position.x + offset.x, position.y + offset.y), direction);
}

void THScene::MoveCharacterToScene(const TPelObjRef& character, const TPelObjRef& target, TPoint position,
                                   int32_t direction) {
  // Read before the placement, which may change the character's scene.
  const TPelObjRef former = character.GetLinkedObject(fid::CharacterScene);
  PlaceCharacter(character, position, direction, target);
  // Only a move into or out of this scene changes its character list; one between two other scenes
  // does not concern it.
  if (target == mScene || former == mScene) UpdateCharacters();
  mHost.ClearUsedItem();
}

// ---- the point query ----

int32_t THScene::FindEntityAt(TPoint screen, bool areas, bool animations, int32_t excluded) {
  // Goes once through the scene's direct children and keeps the hit with the highest order, or -1
  // if nothing is hit. Both kinds of hit compete through the same bestOrder.
  ERegistry& registry = GetRegistry();
  int32_t best = -1;
  float bestOrder = kLowestCandidate;
  const int32_t scene = static_cast<int32_t>(entity);
  registry.Each<EParent, RTransform>([&](TEntity candidate, EParent& parent, RTransform& transform) {
    if (parent.parent != scene || !registry.Has<EInteractable>(candidate) || !registry.Has<EActive>(candidate)) return;
    TPoint local;
    if (!Map(transform.inverse, screen, local)) return;
    if (areas && registry.Has<EInteractionArea>(candidate)) {
      const EInteractionArea& area = registry.Get<EInteractionArea>(candidate);
      // The cheap order and bounds tests come before the polygon test. As the comparison is
      // strict, the entity visited first wins among equal orders.
      if (parent.order > bestOrder && area.bounds.Contains(local) && area.polygons &&
          IsPointInPolygons(local, *area.polygons)) {
        best = static_cast<int32_t>(candidate);
        bestOrder = parent.order;
      }
    }
    // The excluded entity is left out of the animation test only; its interaction area can still
    // answer. An entity just hit by its area fails the order test here, which spares it the frame
    // test.
    if (animations && registry.Has<EInteractWithAnimation>(candidate) && static_cast<int32_t>(candidate) != excluded &&
        registry.Has<RAnimation>(candidate) && parent.order > bestOrder &&
        AnimationFrameHit(registry, candidate, local)) {
      best = static_cast<int32_t>(candidate);
      bestOrder = parent.order;
    }
  });
  return best;
}

TPoint THScene::ScreenToScene(TPoint screen) const {
  // Map leaves its output alone when it fails, so (-1, -1) is the answer for a scene without a
  // usable inverse.
  TPoint mapped(-1, -1);
  Map(GetRegistry().Get<RTransform>(entity).inverse, screen, mapped);
  return mapped;
}

TPoint THScene::GetScrollPosition() const {
  const RSceneScroll& scroll = GetRegistry().Get<RSceneScroll>(entity);
  // The fractions are cut toward zero: 12.9 gives 12 and -0.5 gives 0.
  return TPoint(static_cast<int32_t>(scroll.scrollX), static_cast<int32_t>(scroll.scrollY));
}
