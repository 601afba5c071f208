// The update pass and the installation of the scene systems.
#include <algorithm>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "foundation/ProcessWide.h"
#include "media/particles/Particles.h"
#include "media/pictures/PictureIO.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "scene/services/LuaHostService.h"

// Advances the registry's records by one frame and leaves in each RTransform the matrix that
// RenderEntities draws with. UpdateScene runs the steps in a fixed order, since later ones read
// what earlier ones wrote: the scroll step sets the matrix of the scene's own record, and
// UpdateScrollFactors then hands matrices down from parent to child. Fades and particles come last
// and do not touch the matrices. The helpers share no state but the registry, and values written
// back into data objects go out with ENotifyMode::Never.
class TPellucineObject;

namespace {

// Column vectors: `outer` applied after `inner`.
TMatrix3 Compose(const TMatrix3& outer, const TMatrix3& inner) { return TMatrix3::Multiply(inner, outer); }

// Matrix and inverse must always agree, so code here that changes a matrix goes through this
// function or copies a whole RTransform.
void SetMatrix(RTransform& transform, const TMatrix3& matrix) {
  transform.matrix = matrix;
  transform.inverse = matrix;
  transform.inverse.Invert();
}

TPelObjRef DataObject(ERegistry& registry, TEntity entity) {
  return registry.Has<TPellucineObject*>(entity) ? TPelObjRef::FromPointer(registry.Get<TPellucineObject*>(entity))
                                                 : TPelObjRef();
}

void UpdateTexts(ERegistry& registry, int32_t dt) {
  // Only entities with EActive are visited, so the text of an inactive entity stands still until
  // it is active again.
  registry.Each<EActive, RText>([dt](TEntity, EActive&, RText& text) {
    if (text.text) text.text->Update(dt);
  });
}

void UpdateCharacters(ERegistry& registry) {
  registry.GetPool<ECharacterOnScene>().Each([&registry](TEntity entity, ECharacterOnScene&) {
    TPelObjRef object = DataObject(registry, entity);
    if (object.GetBool(fid::CharacterScale) && registry.Has<TSceneWaySystem*>(entity) &&
        registry.Has<EWalkPosition>(entity)) {
      const TSceneWaySystem* waySystem = registry.Get<TSceneWaySystem*>(entity);
      // Sizes are percentages: without a way system the size is 100, and the character's own
      // factor scales the result, so 80 from the way system with a factor of 50 gives 40.
      float size = waySystem ? waySystem->GetScaleAt(registry.Get<EWalkPosition>(entity).position) : 100.0f;
      const int32_t factor = object.GetInt(fid::CharacterScaleFactor);
      if (factor != 100) size = static_cast<float>(factor) * size / 100.0f;
      object.SetFloat(fid::CharacterSize, size, ENotifyMode::Never);
    }
    if (registry.Has<TSceneCharacter*>(entity)) {
      if (TSceneCharacter* character = registry.Get<TSceneCharacter*>(entity)) character->SyncAnimationOnScene();
    }
  });
}

void UpdateSceneScroll(ERegistry& registry, TPoint shake) {
  registry.Each<RSceneScroll, RTransform>([shake](TEntity, RSceneScroll& scroll, RTransform& transform) {
    // The clamped value is stored back into the record. With a scene 1920 wide and a view of 1280
    // the limit is 640, so 700 becomes 640; a scene narrower than the view gives a negative limit,
    // which the outer max turns into 0.
    scroll.scrollX = std::max(0.0f, std::min(scroll.scrollX, static_cast<float>(scroll.sceneWidth - scroll.viewWidth)));
    scroll.scrollY =
        std::max(0.0f, std::min(scroll.scrollY, static_cast<float>(scroll.sceneHeight - scroll.viewHeight)));
    // The shake goes into the matrix only, after the clamp, so it never builds up in the stored
    // scroll and may move the view past the scene's edge.
    TMatrix3 matrix = TMatrix3::Translation(-(static_cast<float>(shake.x) + scroll.scrollX),
                                            -(static_cast<float>(shake.y) + scroll.scrollY));
    float script[9];
    if (LuaHost().GetGraphicsMatrix(script)) {
      TMatrix3 matrix1;
      std::copy(script, script + 9, matrix1.m);
      // The script's matrix is the outer one: it acts on coordinates that are already scrolled.
      matrix = Compose(matrix1, matrix);
    }
    SetMatrix(transform, matrix);
  });
}

// The rectangle of the entity's picture: its sprite, else its animation's
// current frame; empty without either.
TRect PictureRect(ERegistry& registry, TEntity entity) {
  if (registry.Has<RSprite>(entity)) {
    const TPictureIO* picture = registry.Get<RSprite>(entity).picture;
    // A sprite without a picture, or with an empty one, falls through to the animation.
    if (picture && !picture->IsEmpty())
      return TRect(picture->GetPosition(), TSize(picture->GetWidth(), picture->GetHeight()));
  }
  if (registry.Has<RAnimation>(entity)) {
    if (const TOwnedAnimation* animation = registry.Get<RAnimation>(entity).animation) return animation->GetFrameRect();
  }
  return TRect();
}

TMatrix3 LocalTransform(ERegistry& registry, TEntity entity, const RTransforms& own) {
  // A -1 in either coordinate means that no center is set, and one is worked out from the
  // picture's rectangle.
  const TPoint center = own.centerX == -1 || own.centerY == -1 ? TransformCenter(own, PictureRect(registry, entity))
                                                               : TPoint(own.centerX, own.centerY);
  const float cx = static_cast<float>(center.x), cy = static_cast<float>(center.y);
  // Read from the last factor to the first: the center moves to the origin, scale and rotation act
  // there, then center and offset are added. With center (50, 20), scale 2 and offset (10, 0), the
  // point (60, 20) becomes (10, 0), (20, 0) and finally (80, 20).
  TMatrix3 local = TMatrix3::Translation(own.x + cx, own.y + cy);
  if (own.rotation != 0.0f) local = Compose(local, TMatrix3::RotationZ(own.rotation));
  if (own.scaleX != 1.0f || own.scaleY != 1.0f) local = Compose(local, TMatrix3::Scaling(own.scaleX, own.scaleY));
  return Compose(local, TMatrix3::Translation(-cx, -cy));
}

void UpdateFades(ERegistry& registry, int32_t dt) {
  registry.GetPool<RToDestAlpha>().Each([&registry, dt](TEntity entity, RToDestAlpha& fade) {
    fade.elapsed += dt;
    float alpha;
    // The end value is read before the record is removed, because `fade` refers into that record
    // and must not be used afterwards.
    if (fade.elapsed > fade.duration) {
      alpha = fade.to;
      registry.Remove<RToDestAlpha>(entity);
    } else {
      // Linear between the two ends: from 1 to 0 over 500 ms, 125 ms in, gives 0.25 * -1 + 1 =
      // 0.75, which the data object below receives as 75.
      alpha = static_cast<float>(fade.elapsed) / static_cast<float>(fade.duration) * (fade.to - fade.from) + fade.from;
    }
    if (registry.Has<RColor>(entity)) registry.Get<RColor>(entity).a = alpha;
    if (registry.Has<RAlphaField>(entity)) {
      TPelObjRef object = DataObject(registry, entity);
      object.SetInt(registry.Get<RAlphaField>(entity).fieldId, static_cast<int32_t>(alpha * 100.0f),
                    ENotifyMode::Never);
    }
  });
}

void UpdateParticles(ERegistry& registry) {
  registry.Each<RParticles, EActive>([](TEntity, RParticles& particles, EActive&) {
    if (particles.particles) particles.particles->Update();
  });
}

}  // namespace

void InstallSceneSystems() {
  TProcessWide<EPhysicsSystem>::Instance().InstallDebugDraw();
  InstallRecordCallbacks(GetRegistry());
}

void UpdateScrollFactors() {
  ERegistry& registry = GetRegistry();
  TPool<RTransform>& transforms = registry.GetPool<RTransform>();
  registry.Each<EParent, RTransform>([&](TEntity entity, EParent& parent, RTransform& transform) {
    if (parent.parent < 0 || !transforms.Contains(static_cast<TEntity>(parent.parent))) return;
    // Starting again from the parent's matrix each time keeps factor and own transform from piling
    // up over the frames. The copy brings the matching inverse along, so a child with neither
    // needs no inversion.
    transform = transforms.Get(static_cast<TEntity>(parent.parent));
    if (registry.Has<RScrollFactor>(entity)) {
      const RScrollFactor& factor = registry.Get<RScrollFactor>(entity);
      TMatrix3 matrix = transform.matrix;
      // Elements 6 and 7 hold the translation: a parent moved by -200 with a factor of 0.5 moves
      // this child by -100. Rotation and scale stay the parent's.
      matrix.m[6] *= factor.x;
      matrix.m[7] *= factor.y;
      SetMatrix(transform, matrix);
    }
    if (registry.Has<RTransforms>(entity))
      SetMatrix(transform,
                Compose(transform.matrix, LocalTransform(registry, entity, registry.Get<RTransforms>(entity))));
  });
}

void UpdateScene(int32_t dt, TPoint shake) {
  ERegistry& registry = GetRegistry();
  TProcessWide<EPhysicsSystem>::Instance().Step(static_cast<float>(dt) / 1000.0f);
  UpdateTexts(registry, dt);
  UpdateCharacters(registry);
  // Has to come before the transforms and the render pass, which both work in the order set here.
  registry.SortByParent<ERenderable, EInteractionArea, RTransform, EActive>();
  UpdateSceneScroll(registry, shake);
  UpdateScrollFactors();
  UpdateFades(registry, dt);
  UpdateParticles(registry);
}
