// The seam of the skeletal animation and 3D models, as the scene runtime,
// the actions and the shell call it: the skeleton systems (BonesSystem, made
// and cached per skeleton file or outfit by BonesSystemCache) and the 3D
// model cache (TModelCache, its models TModel3D and their animations
// TModelAnimation). The 3D layer (a higher one) fills the `modelCache` slot of
// the services record (foundation/Services.h); ModelCache() answers it or,
// while there is none, the neutral one: a game without skeletons or models,
// whose caches are null.
//
// The skeleton cache hands out owning handles (TRefPtr<BonesSystem>) and
// counts its users (Release drops one); a model animation is given back with
// ReleaseAnimation.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/RefPtr.h"

struct TMatrix3;
class TPelObjRef;
class TShader;
class TSprite;

// A skeleton system: the skeletons of one or more skeleton files (one for an
// object's animation, the ordered list of an outfit) and any number of
// animation handles playing on them.
//
// A handle is a non-negative int naming its own animation state, its own
// clock and the file whose skeleton it poses. All handles of one file share
// that file's one skeleton, so every operation that poses, measures or draws
// a handle first poses the shared skeleton for it. Time comes from the
// caller: the system neither measures elapsed time nor loops by itself.
//
// Lifetime: a system is intrusively counted (AddRef/Release, held through
// TRefPtr); the skeleton cache holds one reference while it lists the
// system and every animation that uses it holds one more, so a system the
// cache drops lives on until its last holder lets go. The reference count
// below (GetReferenceCount) is the cache's own bookkeeping of its users.
class BonesSystem {
 public:
  BonesSystem();
  BonesSystem(const BonesSystem&) = delete;
  BonesSystem& operator=(const BonesSystem&) = delete;
  virtual ~BonesSystem();

  // One file from memory: its name is appended to the file list; the folder
  // is where its pictures lie. True when it gave a skeleton.
  virtual bool LoadFromMemory(const std::u16string& fileName, const std::u16string& folder, const uint8_t* skeleton,
                              int32_t skeletonLength, const uint8_t* atlas, int32_t atlasLength) = 0;
  // Every file of the list, in order; true when at least one gave a skeleton.
  virtual bool LoadFiles(const std::vector<std::u16string>& files) = 0;
  // (identifier f x 1000 + a, UTF-8 name) of animation a of file position f.
  virtual std::vector<std::pair<int32_t, std::string>> GetAllAnimations() const = 0;
  virtual std::vector<std::string> GetAnimationNames(int32_t filePosition) const = 0;
  // The integer rectangle the handle's posed attachments cover, in the
  // coordinates of SetPosition.
  virtual TRect GetBounds(int32_t handle) = 0;
  virtual float GetAnimationDurationAt(int32_t animationPosition) const = 0;
  // Seconds of the handle's animation; 0.001 when it has none.
  virtual float GetHandleDuration(int32_t handle) const = 0;
  // A handle playing the animation; -1 when there is none.
  virtual int32_t StartAnimationByName(const std::string& name, bool loop) = 0;
  virtual int32_t StartAnimationInFile(const std::string& file, const std::string& name, bool loop) = 0;
  // Poses the handle's skeleton at `seconds` and records the time.
  virtual void SetTime(int32_t handle, float seconds, bool reset) = 0;
  // Mixes the pose of another handle of the same skeleton in.
  virtual void SetMixTime(int32_t handle, float seconds) = 0;
  virtual void UpdateTime(int32_t handle, float seconds) = 0;
  // Puts the posed skeleton on the current render target under `transform`,
  // tinted by (r, g, b, a).
  virtual void Draw(int32_t handle, const TMatrix3& transform, float r, float g, float b, float a) = 0;
  virtual void SetSkin(const std::string& name);
  virtual void SetAttachment(const std::string& slot, const std::string& attachment);
  virtual void SetPosition(int32_t handle, float x, float y) = 0;
  virtual void SetScale(int32_t handle, float sx, float sy) = 0;
  // Reads one skeleton (and its atlas, or none) for the file position being
  // loaded; true when it gave a skeleton.
  virtual bool LoadFromData(const uint8_t* skeleton, int32_t skeletonLength, const uint8_t* atlas,
                            int32_t atlasLength) = 0;

  // Marks the handle free for the next start; -1 is ignored.
  void ReleaseHandle(int32_t handle);
  // The time last given to the handle; 0 outside the handle table.
  float GetHandleTime(int32_t handle) const;
  const std::vector<std::u16string>& GetFileList() const { return mFileList; }
  int32_t GetReferenceCount() const { return mReferenceCount; }
  void SetReferenceCount(int32_t count) { mReferenceCount = count; }

  void AddRef() { ++mOwners; }
  // The release of the last owner destroys the system.
  void Release();

 protected:
  bool IsHandle(int32_t handle) const { return handle >= 0 && static_cast<size_t>(handle) < mHandleTimes.size(); }

  std::vector<std::u16string> mFileList;
  int32_t mReferenceCount = 0;
  std::vector<bool> mFreeHandles;
  std::vector<float> mHandleTimes;
  float mTimeScale = 1.0f;
  int32_t mLastPosedHandle = 0;
  std::vector<int32_t> mHandleFiles;

 private:
  int32_t mOwners = 0;
};

// One skeleton system per skeleton file and one per outfit, shared by every
// animation that asks for it.
class BonesSystemCache {
 public:
  // The system of the file, loaded at the first request; null when the file
  // cannot be read or is not skeleton text. Each request counts one user.
  virtual TRefPtr<BonesSystem> GetByFile(const std::u16string& path) = 0;
  // The system of the outfit with its list of skeleton files; a list that
  // differs from the held one ("#..." cut, "/" separators) loads anew.
  virtual TRefPtr<BonesSystem> GetByOutfit(int32_t outfitId, const std::vector<std::u16string>& files) = 0;
  // One user less; the last one's release drops the system from the cache.
  virtual void Release(BonesSystem* system) = 0;

 protected:
  ~BonesSystemCache() = default;
};

// A 3D model of the cache, shared by every animation that shows its file.
class TModel3D {
 public:
  // The texture files of the model's materials, index = material index;
  // taken before the model is set up.
  virtual void SetTexturePaths(const std::vector<std::u16string>& paths) = 0;

 protected:
  ~TModel3D() = default;
};

// The handle through which one engine animation plays one of a model's
// animations.
class TModelAnimation {
 public:
  // `speed` when above 0, else the animation's own rate, else 15.
  virtual double GetFps(double speed) const = 0;
  virtual double GetDurationMs(double speed) const = 0;
  virtual int32_t GetFrameCount() const = 0;
  // The frame of the last draw, and of the draw before.
  virtual int32_t GetCurrentFrame() const = 0;
  virtual int32_t GetPreviousFrame() const = 0;
  virtual bool IsCurrent() const = 0;
  // Makes this handle's animation the model's current one.
  virtual void Activate() = 0;
  // Applies the outfit's settings with the turn angle in degrees; before
  // each draw.
  virtual void Update(int32_t degrees) = 0;
  // Draws the frame at `ms` into the animation's sprite (its render
  // target); the frame.
  virtual int32_t Draw(double ms, float speed) = 0;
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
  // The model origin in the 1024 x 1024 sprite.
  virtual TPoint GetScreenPoint() const = 0;
  // True when `point` falls on the model drawn into `rect`.
  virtual bool HitTest(TPoint point, const TRect& rect) const = 0;

 protected:
  ~TModelAnimation() = default;
};

class TModelCache {
 public:
  virtual bool Exists(const std::u16string& name) const = 0;
  // The cached model, or one imported now; null when it cannot be read.
  // With `reload` the name is read anew.
  virtual TModel3D* GetOrLoad(const std::u16string& name, const TPelObjRef& outfit, bool reload) = 0;
  // Finishes preparing a cached model; a failed one is dropped. True when
  // this call set it up.
  virtual bool SetUpModel(const std::u16string& name) = 0;
  virtual TModelAnimation* CreateAnimation(const std::u16string& name, int32_t animationIndex) = 0;
  virtual void ReleaseAnimation(TModelAnimation* animation) = 0;
  // Drops every cached model (a model still held by a handle lives on,
  // drawing nothing).
  virtual void Clear() = 0;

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
