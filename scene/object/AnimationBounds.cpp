/*
 * Finds the screen rectangle of an entity's running animation and tests points against its 3D
 * model. Both functions start from the animation held in the entity's RAnimation. The bounds try
 * the model first, then the frame picture, then the skeleton. The bounds and the hit test of a
 * model build its picture rectangle in one helper, so they agree on its place and size.
 */
#include "scene/object/AnimationBounds.h"

#include "database/FieldIds.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/registry/Components.h"
#include "foundation/Sprite.h"
#include "scene/services/ModelCacheService.h"

namespace {

TGAnimation* AnimationOf(TEntity entity) {
  ERegistry& registry = GetRegistry();
  if (!registry.Has<RAnimation>(entity)) return nullptr;
  // The component's pointer may name another kind of animation; the cast then gives null, which
  // callers treat as no animation.
  return dynamic_cast<TGAnimation*>(registry.Get<RAnimation>(entity).animation);
}

// The model's output picture as drawn: at the draw position, at the
// animation's size.
TRect ModelPictureRect(TGAnimation& animation, const TModelAnimation& model) {
  // The size is a percentage and the result is cut to whole pixels: 65 pixels at 50 percent give
  // 32.
  const float size = animation.GetActiveObject().GetFloat(fid::AnimationSize) / 100.0f;
  const TSprite& sprite = model.GetSprite();
  return TRect(animation.GetDrawPosition(), TSize(static_cast<int32_t>(static_cast<float>(sprite.GetWidth()) * size),
                                                  static_cast<int32_t>(static_cast<float>(sprite.GetHeight()) * size)));
}

}  // namespace

TRect GetAnimationBounds(TEntity entity) {
  TGAnimation* animation = AnimationOf(entity);
  if (!animation) return TRect(0, 0, 0, 0);
  if (const TModelAnimation* model = animation->GetModelAnimation())
    return model->GetDrawRect(ModelPictureRect(*animation, *model));
  if (const TPictureIO* picture = animation->GetCurrentSprite()) {
    const float size = animation->GetActiveObject().GetFloat(fid::AnimationSize) / 100.0f;
    const TPoint position = animation->GetDrawPosition();
    return TRect(position.x, position.y, static_cast<int32_t>(static_cast<float>(picture->GetWidth()) * size),
                 static_cast<int32_t>(static_cast<float>(picture->GetHeight()) * size));
  }
  if (BonesSystem* skeleton = animation->GetSkeleton()) return skeleton->GetBounds(animation->GetSkeletonTrack());
  return TRect(0, 0, 0, 0);
}

bool ModelAnimationHit(TEntity entity, TPoint point) {
  TGAnimation* animation = AnimationOf(entity);
  const TModelAnimation* model = animation ? animation->GetModelAnimation() : nullptr;
  return model && model->HitTest(point, ModelPictureRect(*animation, *model));
}
