// The seam of the skeletal animation and 3D models, as the scene runtime,
// the actions and the shell call it: the skeleton systems (BonesSystem, made
// and cached per skeleton file or outfit by BonesSystemCache) and the 3D
// model cache (TModelCache, its models TModel3D and their animations
// TModelAnimation). The 3D layer (a higher one) fills the `modelCache` slot of
// the services record (foundation/Services.h); ModelCache() answers it or,
// while there is none, the neutral one: a game without skeletons or models,
// whose caches are null.
//
// The caches own what they hand out: a BonesSystem is reference counted
// (Release drops one), an animation is given back with ReleaseAnimation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Geometry.h"

struct TMatrix3;
class TPelObjRef;
class TShader;
class TSprite;

// One skeleton with its animation tracks.
class BonesSystem {
 public:
  // A track playing the animation `name`; -1 when there is none.
  virtual int32_t AddAnimation(std::string_view name, bool loop) = 0;
  virtual int32_t AddAnimationFromFile(std::string_view file, std::string_view name, bool loop) = 0;
  // Poses the skeleton at `seconds` and records the time.
  virtual void SetTime(int32_t track, float seconds, bool reset) = 0;
  // The time last set; 0 for a track outside the list.
  virtual float GetAnimationTime(int32_t track) const = 0;
  // Seconds of the track's animation; 0.001 when it has none.
  virtual float GetDuration(int32_t track) const = 0;
  // Moves another track of the same skeleton.
  virtual void MixTime(int32_t track, float seconds) = 0;
  virtual void Draw(int32_t track, const TMatrix3& transform, float r, float g, float b, float a) = 0;
  virtual void SetPosition(int32_t track, float x, float y) = 0;
  virtual void SetScale(int32_t track, float sx, float sy) = 0;
  // Marks the track free.
  virtual void RemoveAnimation(int32_t track) = 0;
  // The screen rectangle the track's pose covers.
  virtual TRect GetBounds(int32_t track) const = 0;

 protected:
  ~BonesSystem() = default;
};

class BonesSystemCache {
 public:
  // Made and cached on first use, one reference more each call; null when
  // the skeleton cannot be read.
  virtual BonesSystem* GetForFile(const std::u16string& skeletonPath) = 0;
  virtual BonesSystem* GetForOutfit(int32_t outfitId, const std::vector<std::u16string>& modelFiles) = 0;
  virtual void Release(BonesSystem* system) = 0;

 protected:
  ~BonesSystemCache() = default;
};

class TModel3D {
 public:
  virtual void SetTextures(const std::vector<std::u16string>& paths) = 0;

 protected:
  ~TModel3D() = default;
};

class TModelAnimation {
 public:
  // `fps` when above 0, else the animation's own rate, else 15.
  virtual float GetFps(float fps) const = 0;
  virtual int32_t GetDurationMs(float fps) const = 0;
  virtual int32_t GetFrameCount() const = 0;
  // The frame of the last render, and of the render before.
  virtual int32_t GetCurrentFrame() const = 0;
  virtual int32_t GetPreviousFrame() const = 0;
  virtual bool IsCurrentAnimation() const = 0;
  virtual void SelectAnimation() = 0;
  virtual void SetDirection(int32_t degrees) = 0;
  // Draws the frame at `ms` into the animation's sprite (its render
  // target); the frame.
  virtual int32_t Render(int32_t ms, float fps) = 0;
  // The render target's description: its size, position and flags.
  virtual const TSprite& GetSprite() const = 0;
  // Draws the render target as a frame picture is drawn: its top-left
  // corner at `position` under `transform`, with alpha 0..1, colour
  // (0x00BBGGRR; 0xFFFFFF draws it unchanged), scale and shader (or null).
  virtual void DrawSprite(const TMatrix3& transform, TPoint position, float alpha, uint32_t colour, float scale,
                          TShader* shader) = 0;
  // The model's draw offset inside its sprite.
  virtual TPoint GetOffset() const = 0;
  // The screen rectangle the model is drawn into for `rect`.
  virtual TRect GetDrawRect(const TRect& rect) const = 0;

 protected:
  ~TModelAnimation() = default;
};

class TModelCache {
 public:
  virtual bool IsLoaded(const std::u16string& path) const = 0;
  // Null when the model cannot be read.
  virtual TModel3D* Load(const std::u16string& path, const TPelObjRef& owner, bool now) = 0;
  // Finishes preparing a cached model; a failed one is dropped.
  virtual void PrepareModel(const std::u16string& path) = 0;
  virtual TModelAnimation* CreateAnimation(const std::u16string& path, int32_t animationIndex) = 0;
  virtual void ReleaseAnimation(TModelAnimation* animation) = 0;

 protected:
  ~TModelCache() = default;
};

class TModelCacheService {
 public:
  virtual ~TModelCacheService() = default;
  virtual void Clear3DModelCache() = 0;
  // The caches (BonesSystemCache::Instance, TModelCache::Instance); null
  // without skeletons or models.
  virtual BonesSystemCache* GetBonesSystemCache() { return nullptr; }
  virtual TModelCache* GetModelCache() { return nullptr; }
};

TModelCacheService& NeutralModelCache();
// The installed service, else the neutral one.
TModelCacheService& ModelCache();
