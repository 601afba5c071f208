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
#include "database/PellucineObject.h"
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

// The entity's record in the pool, or null.
template <typename T>
T* Find(TPool<T>& pool, TEntity entity) {
  const uint32_t position = pool.PositionOf(entity);
  return position == TSparseSet::kAbsent ? nullptr : &pool.ValueAt(position);
}
template <typename T>
T* PointerIn(TPool<T*>& pool, TEntity entity) {
  T** slot = Find(pool, entity);
  return slot ? *slot : nullptr;
}

// How many entities ahead of the one drawn each prefetch step is taken.
constexpr int32_t kPrefetchDistance = 4;
constexpr int32_t kPrefetchSteps = 4;

// The pools a pass reads, looked up once for the pass, in the order the
// entity's drawing first asks for them. A pool stays where it is for the
// registry's life; its records move when others go, so a record is not
// kept across a callback.
struct TDrawPools {
  explicit TDrawPools(ERegistry& registry)
      : objects(registry.GetPool<TPellucineObject*>()),
        shaders(registry.GetPool<TShader*>()),
        active(registry.GetPool<EActive>()),
        renderBehaviours(registry.GetPool<RObjBehRender>()),
        colors(registry.GetPool<RColor>()),
        lightmapped(registry.GetPool<RLightmapAffected>()),
        transforms(registry.GetPool<RTransform>()),
        animation(registry.GetPool<RAnimation>()),
        sprites(registry.GetPool<RSprite>()),
        animations(registry.GetPool<RAnimations>()),
        texts(registry.GetPool<RText>()),
        particles(registry.GetPool<RParticles>()),
        movies(registry.GetPool<RMovie>()),
        panes(registry.GetPool<TextScrollPane*>()) {}

  // Drawing an entity follows pointers from record to object to picture,
  // each read waiting for the one before. The pass asks for them ahead, in
  // kPrefetchSteps steps, each a few entities before the next: the entity's
  // data object and the head of its animation (step 0), the direction field
  // (step 1), and what the animation reads (steps 1 to 3, its own steps 0
  // to 2).
  void Prefetch(TEntity entity, int32_t step) {
    TPellucineObject* const object = step < 2 ? PointerIn(objects, entity) : nullptr;
    const RAnimation* record = Find(animation, entity);
    TOwnedAnimation* shown = record ? record->animation : nullptr;
    if (step == 0) {
      if (object) {
        __builtin_prefetch(object);
        __builtin_prefetch(reinterpret_cast<const char*>(object) + 64);
      }
      if (shown) __builtin_prefetch(shown);
      return;
    }
    if (object && object->GetTableIndex() == eObjects) object->PrefetchField(fid::ObjectDirection, eFieldInt);
    if (shown) shown->PrefetchForDraw(step - 1);
  }

  TPool<TPellucineObject*>& objects;
  TPool<TShader*>& shaders;
  TPool<EActive>& active;
  TPool<RObjBehRender>& renderBehaviours;
  TPool<RColor>& colors;
  TPool<RLightmapAffected>& lightmapped;
  TPool<RTransform>& transforms;
  TPool<RAnimation>& animation;
  TPool<RSprite>& sprites;
  TPool<RAnimations>& animations;
  TPool<RText>& texts;
  TPool<RParticles>& particles;
  TPool<RMovie>& movies;
  TPool<TextScrollPane*>& panes;
};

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

int32_t Direction(ERegistry& registry, TEntity entity, const TPellucineObject* object) {
  const int32_t table = object ? object->GetTableIndex() : -1;
  if (table == eCharacters) {
    const TSceneCharacter* character = PointerOf<TSceneCharacter>(registry, entity);
    return character ? character->GetRenderDirection() : 0;
  }
  if (table == eObjects) return object->GetInt(fid::ObjectDirection);
  return 0;
}

void DrawEntity(ERegistry& registry, TDrawPools& pools, TEntity entity, TEntity root, float brightness,
                TGScene* scene) {
  TPellucineObject* const object = PointerIn(pools.objects, entity);
  // Script code run below may let go of the data object: it is held while
  // such code runs. Without it nothing lets go, and no reference is taken.
  TPelObjRef held;
  TShader* shader = PointerIn(pools.shaders, entity);
  if (shader && shader->IsLoaded() && !shader->shaderCallbackName.empty() && object) {
    held = TPelObjRef::FromPointer(object);
    LuaHost().CallLuaFunctionWithObject(shader->shaderCallbackName, held);
  }
  if (!pools.active.Contains(entity)) return;
  if (const RObjBehRender* render = Find(pools.renderBehaviours, entity)) {
    if (TRenderBehaviours* behaviours = render->behaviours) {
      if (object && !held.Get()) held = TPelObjRef::FromPointer(object);
      behaviours->RenderBehaviours();
    }
  }
  const RColor* colorRecord = Find(pools.colors, entity);
  const RColor color = colorRecord ? *colorRecord : RColor();
  const float alpha = color.a;
  uint32_t packed = PackColor(color.r, color.g, color.b, brightness);
  const int32_t direction = Direction(registry, entity, object);
  if (pools.lightmapped.Contains(entity)) {
    const bool character = object && object->GetTableIndex() == eCharacters;
    const int32_t tint = character ? object->GetInt(fid::CharacterTint) : -1;
    if (uint32_t(tint) & 0xFF000000u) {
      const TPoint at = registry.Has<EWalkPosition>(entity) ? registry.Get<EWalkPosition>(entity).position : TPoint();
      packed = scene ? scene->GetLightmapColor(at, TPelObjRef::FromPointer(object)) : 0xFFFFFFu;
    } else {
      packed = uint32_t(tint);
    }
  }
  // A copy: a callback below may change the transform pool.
  const RTransform* transform = Find(pools.transforms, entity);
  const TMatrix3 matrix = transform ? transform->matrix : TMatrix3();
  const RAnimation* shown = Find(pools.animation, entity);
  TOwnedAnimation* animation = shown ? shown->animation : nullptr;
  if (animation && animation->HasDrawable()) {
    animation->Draw(matrix, alpha, packed, direction, shader);
  } else if (const RSprite* sprite = Find(pools.sprites, entity)) {
    if (TPictureIO* picture = sprite->picture) picture->Draw(matrix, alpha, ColorBytes(packed), 1.0f, shader);
  }
  if (const RAnimations* further = Find(pools.animations, entity)) {
    if (const std::vector<TOwnedAnimation*>* list = further->animations) {
      for (TOwnedAnimation* next : *list) {
        if (next) next->Draw(matrix, alpha, packed, -1, shader);
      }
    }
  }
  if (const RText* text = Find(pools.texts, entity)) {
    if (TRenderedText* rendered = text->text) rendered->Render(matrix, alpha);
  }
  if (const RParticles* record = Find(pools.particles, entity)) {
    if (TParticles* particles = record->particles.get()) particles->Draw(matrix, alpha);
  }
  if (pools.movies.Contains(entity)) DrawMovie(registry, entity, matrix);
  if (TextScrollPane* pane = PointerIn(pools.panes, entity)) pane->Draw();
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
  if (!entities.empty()) {
    TDrawPools pools(registry);
    TPool<EParent>& parents = registry.GetPool<EParent>();
    TPool<ERenderable>& renderables = registry.GetPool<ERenderable>();
    for (size_t i = 0; i < entities.size(); ++i) {
      for (int32_t step = 0; step < kPrefetchSteps; ++step) {
        const size_t ahead = i + size_t(kPrefetchDistance) * size_t(kPrefetchSteps - step);
        if (ahead < entities.size()) pools.Prefetch(entities[ahead], step);
      }
      const TEntity entity = entities[i];
      // An entity a callback of this pass destroyed is not drawn.
      const EParent* parent = Find(parents, entity);
      if (!parent || !renderables.Contains(entity)) continue;
      if (entity != root && parent->parent != int32_t(root)) continue;
      DrawEntity(registry, pools, entity, root, brightness, scene);
    }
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
