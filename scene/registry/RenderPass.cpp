// The render pass and the snoop markers.
//
// Every root's pass draws the root and its direct children in the order a
// walk over EParent and ERenderable visits them. Instead of walking every
// renderable entity for each root (the scene, each interface, the cursor's
// item), one walk groups the renderable entities by parent, in walk order,
// and every root of the frame reads its group. The grouping is made again
// when the EParent or ERenderable pool has changed since (an entity came,
// went or moved, or the update pass established the order anew), so an
// entity created after the update pass is drawn where the walk would have
// met it: before the sorted ones.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/particles/Particles.h"
#include "media/pictures/PictureIO.h"
#include "scene/SceneRuntimeService.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptRuntimeService.h"

class TPellucineObject;

namespace {

// The renderable entities grouped by parent, each group in walk order, with
// each entity's place in the walk.
class TDrawOrder {
 public:
  // The root and its direct children in walk order (the root only when it
  // is renderable itself).
  void Collect(ERegistry& registry, TEntity root, std::vector<TEntity>& out) {
    Refresh(registry);
    out.clear();
    if (root + 1 < mStart.size()) out.assign(mGroups.begin() + mStart[root], mGroups.begin() + mStart[root + 1]);
    if (root < mRank.size() && mRank[root] != kNone) {
      // The root comes after every child the walk meets before it.
      const uint32_t rank = mRank[root];
      out.insert(std::find_if(out.begin(), out.end(), [&](TEntity e) { return mRank[e] > rank; }), root);
    }
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  void Refresh(ERegistry& registry) {
    TPool<EParent>& parents = registry.GetPool<EParent>();
    TPool<ERenderable>& renderables = registry.GetPool<ERenderable>();
    if (parents.GetStamp() == mParentStamp && renderables.GetStamp() == mRenderableStamp) return;
    mParentStamp = parents.GetStamp();
    mRenderableStamp = renderables.GetStamp();
    const uint32_t ids = std::max(registry.GetNextId(), 1u);
    mRank.assign(ids, kNone);
    mStart.assign(size_t(ids) + 1, 0);
    // Walk order: the last dense position first.
    uint32_t rank = 0;
    for (uint32_t position = parents.Size(); position-- > 0;) {
      const TEntity entity = parents.EntityAt(position);
      if (entity == kNoEntity || entity >= ids || !renderables.Contains(entity)) continue;
      mRank[entity] = rank++;
      const int32_t parent = parents.ValueAt(position).parent;
      if (parent >= 0 && uint32_t(parent) < ids) ++mStart[size_t(parent) + 1];
    }
    for (uint32_t i = 1; i <= ids; ++i) mStart[i] += mStart[i - 1];
    mGroups.assign(mStart[ids], kNoEntity);
    std::vector<uint32_t> fill(mStart.begin(), mStart.end() - 1);
    for (uint32_t position = parents.Size(); position-- > 0;) {
      const TEntity entity = parents.EntityAt(position);
      if (entity == kNoEntity || entity >= ids || mRank[entity] == kNone) continue;
      const int32_t parent = parents.ValueAt(position).parent;
      if (parent >= 0 && uint32_t(parent) < ids) mGroups[fill[size_t(parent)]++] = entity;
    }
  }

  uint64_t mParentStamp = 0;
  uint64_t mRenderableStamp = 0;
  std::vector<uint32_t> mRank;   // by entity: place in the walk, kNone when not renderable
  std::vector<uint32_t> mStart;  // by parent: its group's start in mGroups (one more entry at the end)
  std::vector<TEntity> mGroups;
};

TColorBytes ColorBytes(uint32_t color) {
  TColorBytes bytes;
  bytes.r = uint8_t(color & 0xFF);
  bytes.g = uint8_t((color >> 8) & 0xFF);
  bytes.b = uint8_t((color >> 16) & 0xFF);
  bytes.a = 255;
  return bytes;
}

template <typename T>
T* PointerOf(ERegistry& registry, TEntity entity) {
  return registry.Has<T*>(entity) ? registry.Get<T*>(entity) : nullptr;
}

// The movie's pending end callback runs once: taken from the movie, called,
// released.
void RunMovieEnd(TMovie& movie) {
  TScriptObject* object = std::exchange(movie.endCallbackObject, nullptr);
  const int32_t reference = std::exchange(movie.endCallbackLuaReference, -1);
  if (object) ScriptRuntime().CallObject(object);
  if (reference != -1) LuaHost().RunLuaReference(reference, nullptr);
  if (object) ScriptRuntime().ObjectDecRef(object);
  if (reference != -1) LuaHost().ReleaseReference(reference);
}

void DrawMovie(ERegistry& registry, TEntity entity, const TMatrix3& matrix) {
  RMovie& record = registry.Get<RMovie>(entity);
  TMovie* movie = record.movie.get();
  if (!movie) return;
  const TVector3 corner = matrix.Transform(TVector3(record.x, record.y, 1.0f));
  const float width = static_cast<float>(movie->GetWidth()) * matrix.m[0] * record.scale;
  const float height = static_cast<float>(movie->GetHeight()) * matrix.m[4] * record.scale;
  if (movie->Draw(corner.x, corner.y, width, height)) return;
  RunMovieEnd(*movie);
  // The callback may have replaced or removed the movie.
  if (registry.Has<RMovie>(entity) && registry.Get<RMovie>(entity).movie.get() == movie)
    registry.Remove<RMovie>(entity);
}

int32_t Direction(ERegistry& registry, TEntity entity, const TPelObjRef& object) {
  const int32_t table = object.GetIdLink().tableIndex;
  if (table == eCharacters) {
    const TSceneCharacter* character = PointerOf<TSceneCharacter>(registry, entity);
    return character ? character->GetRenderDirection() : 0;
  }
  if (table == eObjects) return object.GetInt(fid::ObjectDirection);
  return 0;
}

void DrawEntity(ERegistry& registry, TEntity entity, TEntity root, float brightness, TGScene* scene) {
  const TPelObjRef object = registry.Has<TPellucineObject*>(entity)
                                ? TPelObjRef::FromPointer(registry.Get<TPellucineObject*>(entity))
                                : TPelObjRef();
  TShader* shader = PointerOf<TShader>(registry, entity);
  if (shader && shader->IsLoaded() && !shader->shaderCallbackName.empty() && object.Get())
    LuaHost().CallLuaFunctionWithObject(shader->shaderCallbackName, object);
  if (!registry.Has<EActive>(entity)) return;
  if (registry.Has<RObjBehRender>(entity)) {
    if (TRenderBehaviours* behaviours = registry.Get<RObjBehRender>(entity).behaviours) behaviours->RenderBehaviours();
  }
  const RColor color = registry.Has<RColor>(entity) ? registry.Get<RColor>(entity) : RColor();
  const float alpha = color.a;
  uint32_t packed = PackColor(color.r, color.g, color.b, brightness);
  const int32_t direction = Direction(registry, entity, object);
  if (registry.Has<RLightmapAffected>(entity)) {
    const int32_t tint = object.GetIdLink().tableIndex == eCharacters ? object.GetInt(fid::CharacterTint) : -1;
    if (uint32_t(tint) & 0xFF000000u) {
      const TPoint at = registry.Has<EWalkPosition>(entity) ? registry.Get<EWalkPosition>(entity).position : TPoint();
      packed = scene ? scene->GetLightmapColor(at, object) : 0xFFFFFFu;
    } else {
      packed = uint32_t(tint);
    }
  }
  // A copy: a callback below may change the transform pool.
  const TMatrix3 matrix = registry.Has<RTransform>(entity) ? registry.Get<RTransform>(entity).matrix : TMatrix3();
  TOwnedAnimation* animation = registry.Has<RAnimation>(entity) ? registry.Get<RAnimation>(entity).animation : nullptr;
  if (animation && animation->HasDrawable()) {
    animation->Draw(matrix, alpha, packed, direction, shader);
  } else if (registry.Has<RSprite>(entity)) {
    if (TPictureIO* picture = registry.Get<RSprite>(entity).picture)
      picture->Draw(matrix, alpha, ColorBytes(packed), 1.0f, shader);
  }
  if (registry.Has<RAnimations>(entity)) {
    if (const std::vector<TOwnedAnimation*>* list = registry.Get<RAnimations>(entity).animations) {
      for (TOwnedAnimation* further : *list) {
        if (further) further->Draw(matrix, alpha, packed, -1, shader);
      }
    }
  }
  if (registry.Has<RText>(entity)) {
    if (TRenderedText* text = registry.Get<RText>(entity).text) text->Render(matrix, alpha);
  }
  if (registry.Has<RParticles>(entity)) {
    if (TParticles* particles = registry.Get<RParticles>(entity).particles.get()) particles->Draw(matrix, alpha);
  }
  if (registry.Has<RMovie>(entity)) DrawMovie(registry, entity, matrix);
  if (TextScrollPane* pane = PointerOf<TextScrollPane>(registry, entity)) pane->Draw();
  if (entity == root && scene) scene->DrawSavegamePictures();
}

}  // namespace

uint32_t PackColor(float red, float green, float blue, float brightness) {
  const auto channel = [brightness](float c) {
    return uint32_t(std::clamp(static_cast<int32_t>(c * 255.0f * brightness), 0, 255));
  };
  return channel(red) | channel(green) << 8 | channel(blue) << 16;
}

void RenderEntities(uint32_t root) {
  ERegistry& registry = GetRegistry();
  const float brightness = registry.Has<RBrightness>(root) ? registry.Get<RBrightness>(root).brightness : 1.0f;
  TGScene* scene = PointerOf<TGScene>(registry, root);
  std::vector<TEntity> entities;
  TProcessWide<TDrawOrder>::Instance().Collect(registry, root, entities);
  for (const TEntity entity : entities) {
    // An entity a callback of this pass destroyed is not drawn.
    if (!registry.Has<EParent>(entity) || !registry.Has<ERenderable>(entity)) continue;
    if (entity != root && registry.Get<EParent>(entity).parent != int32_t(root)) continue;
    DrawEntity(registry, entity, root, brightness, scene);
  }
  if (scene) scene->DrawSavegameNames();
}

void DrawSnoopMarkers() {
  ERegistry& registry = GetRegistry();
  TPool<EActive>& active = registry.GetPool<EActive>();
  registry.GetPool<RSnoop>().Each([&](TEntity entity, RSnoop& snoop) {
    if (!snoop.animation || !active.Contains(entity)) return;
    snoop.animation->SetPositionAndSize(snoop.position, TSize(-1, -1));
    const TMatrix3 matrix = registry.Has<RTransform>(entity) ? registry.Get<RTransform>(entity).matrix : TMatrix3();
    snoop.animation->Draw(matrix, snoop.alpha, 0xFFFFFF, -1, nullptr);
  });
}
