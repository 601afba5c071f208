#include "scene/object/AnimationBounds.h"

#include "database/FieldIds.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/registry/Components.h"
#include "scene/services/ModelCacheService.h"

TRect GetAnimationBounds(TEntity entity) {
  ERegistry& registry = GetRegistry();
  if (!registry.Has<RAnimation>(entity)) return TRect(0, 0, 0, 0);
  auto* animation = dynamic_cast<TGAnimation*>(registry.Get<RAnimation>(entity).animation);
  if (!animation) return TRect(0, 0, 0, 0);
  if (const TPictureIO* picture = animation->GetCurrentSprite()) {
    const float size = animation->GetActiveObject().GetFloat(fid::AnimationSize) / 100.0f;
    const TPoint position = animation->GetDrawPosition();
    const TRect rect(position.x, position.y, static_cast<int32_t>(static_cast<float>(picture->GetWidth()) * size),
                     static_cast<int32_t>(static_cast<float>(picture->GetHeight()) * size));
    if (const TModelAnimation* model = animation->GetModelAnimation()) return model->GetDrawRect(rect);
    return rect;
  }
  if (BonesSystem* skeleton = animation->GetSkeleton()) return skeleton->GetBounds(animation->GetSkeletonTrack());
  return TRect(0, 0, 0, 0);
}
