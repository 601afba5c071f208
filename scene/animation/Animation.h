// One running animation of the game: a sequence of frame pictures, a 3D-model
// animation or a skeleton animation that an object, a button, a cursor, an
// item or a character shows. The design data is an Animation object of the
// database; each running or preloaded instance has its own ActiveAnimation
// object (table ActiveAnimations) that holds the whole playback state in its
// fields, so that savegames carry it and scripts can read and write it.
//
//   TCAnimation  playback: start, frame timing, loops, random order and
//                pauses, skeleton time, the draw position
//   TGAnimation  owners, property frames (sound and action per frame), the
//                started hook, drawing, savegame preparation
//   THAnimation  a TGAnimation that reacts to writes of its ActiveAnimation
//
// Ownership: the running-animation list (RunningAnimations.h) owns every
// TGAnimation. A TCAnimation owns its frame pictures and its ActiveAnimation
// (the destructor deletes that object from the database); the model
// animation belongs to the model cache and the skeleton to the skeleton
// cache, and the destructor hands both back.
//
// Main thread only. The frame pictures are also touched by the picture
// preloader threads, but only through the preload queue, which locks itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"
#include "scene/animation/AnimationActionStarter.h"
#include "scene/registry/Components.h"

class BonesSystem;
class TGAnimation;
class TModelAnimation;
class TPictureIO;
class TShader;
class TSprite;
struct TMatrix3;

// Events the registry sends to an animation's owner entities.
struct TAnimationStartedEvent {
  TGAnimation* animation = nullptr;
};
struct TAnimationEndedEvent {
  TGAnimation* animation = nullptr;
};


// One frame of skeleton time: 1/30 s.
inline constexpr double kSkeletonFrameTime = 0.03334;

class TCAnimation {
 public:
  TCAnimation(const TPelObjRef& active, const TPelObjRef& animation);
  virtual ~TCAnimation();
  TCAnimation(const TCAnimation&) = delete;
  TCAnimation& operator=(const TCAnimation&) = delete;

  // Writes the start state; shows no frame yet (the caller steps).
  virtual void Start(bool opposite, float size);
  // May the texture of the shown frame be released when it is left.
  virtual bool CanReleaseShownFrame() const;
  virtual void ExecuteFrameProperties() {}
  virtual int32_t GetLoops() const;
  virtual bool AllowsRandomPause() const { return true; }

  // One update step (the caller added the frame time to the elapsed time).
  void StepFrame(bool force);
  void ResetToFirstFrame();
  void AdvanceFrame();
  // Milliseconds; negative holds the frame until a forced step.
  int32_t GetCurrentFramePause() const;
  int32_t GetFrameCount() const;
  int32_t GetCurrentFrame() const;
  int32_t GetCurrentSpriteIndex() const;
  // The frame picture shown; null when none (model and skeleton animations).
  TPictureIO* GetCurrentSprite() const { return mCurrentSprite; }
  // Top-left corner of the current frame on the screen.
  TPoint GetDrawPosition();
  const TPelObjRef& GetAnimationObject() const { return mAnimation; }
  const TPelObjRef& GetActiveObject() const { return mActive; }
  void SetPositionAndSize(const TPoint& position, float size);
  void SetPaused(bool paused) { mPaused = paused; }
  bool IsPaused() const { return mPaused; }
  void SetStoppedForMenu(bool stopped) { mStoppedForMenu = stopped; }
  bool IsStoppedForMenu() const { return mStoppedForMenu; }
  void SetElapsedSeconds(float seconds) { mElapsed = static_cast<int32_t>(seconds) * 1000; }
  void AddElapsed(int32_t ms) { mElapsed += ms; }
  int32_t GetElapsed() const { return mElapsed; }

  bool HasSkeleton() const { return mSkeleton != nullptr; }
  bool HasModel() const { return mModelAnimation != nullptr; }
  bool IsSpriteAnimation() const { return !HasSkeleton() && !HasModel(); }
  bool HasDrawable() const { return HasSkeleton() || HasModel() || mCurrentSprite != nullptr; }
  bool HasValidSpriteIndex() const;
  bool IsPastEnd() const;
  float GetFrameProgress() const;
  bool IsEndless() const;
  bool IsInactive() const;
  bool IsLoopRandom() const;
  bool IsMoveAnimation() const;
  bool IsRandomOrder() const;
  bool IsWaiting() const;

  void QueueFramePreload(bool lowPriority);
  void LoadAllFrames();
  void ReleaseAllFrames();
  const std::vector<std::unique_ptr<TPictureIO>>& GetFrames() const { return mFrames; }
  // Bytes of texture memory the frame pictures hold.
  int64_t GetTextureMemory() const;

  TModelAnimation* GetModelAnimation() const { return mModelAnimation; }
  void SetModelAnimation(TModelAnimation* animation) { mModelAnimation = animation; }
  int32_t GetModelFrame() const { return mModelFrame; }
  // Outside the model's frame count the frame becomes 0.
  void SetModelFrame(int32_t frame);
  BonesSystem* GetSkeleton() const { return mSkeleton; }
  int32_t GetSkeletonTrack() const { return mSkeletonTrack; }

  // Skeleton time reached after `t` real seconds, and the real seconds that
  // `d` seconds of skeleton time take, under the per-frame pauses.
  float RealToSkeletonTime(float t) const;
  float SkeletonToRealTime(float d) const;

 protected:
  // The rule at the end of a pass, by the loops value read before the move.
  void EndPass(int32_t loops);
  void ChooseNextIndex();
  void StartRandomPause();
  void ShowFrameAtIndex();

  TPelObjRef mActive;
  TPelObjRef mAnimation;
  std::vector<std::unique_ptr<TPictureIO>> mFrames;
  TPictureIO* mCurrentSprite = nullptr;
  TModelAnimation* mModelAnimation = nullptr;
  BonesSystem* mSkeleton = nullptr;
  int32_t mSkeletonTrack = -1;
  std::u16string mModelPath;
  int32_t mModelFrame = 0;
  bool mOutfit = false;
  int32_t mElapsed = 0;
  bool mPaused = false;
  bool mStoppedForMenu = true;
  std::vector<int32_t> mPauses;  // AnimationPauses, read at construction
};

class TGAnimation : public TCAnimation, public TOwnedAnimation {
 public:
  TGAnimation(const TPelObjRef& active, const TPelObjRef& animation);
  ~TGAnimation() override;

  void Start(bool opposite, float size) override;
  bool CanReleaseShownFrame() const override;
  void ExecuteFrameProperties() override;

  // Makes frame `index` the next one shown and steps at once (forced); -1
  // gives the first frame.
  void SetStartFrame(int32_t index);
  // Colour 0x00BBGGRR; direction in degrees or -1.
  void Draw(const TMatrix3& transform, float alpha, uint32_t colour, int32_t direction, TShader* shader) override;
  bool HasDrawable() const override { return TCAnimation::HasDrawable(); }
  // The render pass's form: the size's width is the size in percent, -1
  // keeps the size.
  void SetPositionAndSize(TPoint position, TSize size) override;
  using TCAnimation::SetPositionAndSize;
  // The current frame's draw position and its picture's size.
  TRect GetFrameRect() const override;
  void DrawSkeleton(const TMatrix3& transform, float alpha, uint32_t colour,
                    const std::vector<TGAnimation*>& further);
  bool IsPreloaded() const;
  void SetStartedByUser(bool byUser);
  void EnsureCurrentFrameLoaded();
  void RemoveOwner(uint32_t entity);
  void RemoveOwnerEntity(TEntity entity) override { RemoveOwner(entity); }
  // Sends the animation-ended event to each owner entity, then forgets them.
  void NotifyOwnersEnded();
  void RestoreFromSavegame();
  void PrepareForSave();

  std::vector<uint32_t>& GetOwners() { return mOwners; }
  const TPelObjRef& GetOwnerObject() const { return mOwnerObject; }

 private:
  bool MaySoundPlay() const;

  std::vector<uint32_t> mOwners;
  std::vector<TPelObjRef> mPropertyFrames;
  TPelObjRef mOwnerObject;
};

class THAnimation : public TGAnimation, public TEventHandlerInterface {
 public:
  THAnimation(const TPelObjRef& active, const TPelObjRef& animation);
  ~THAnimation() override;
  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override;
};
