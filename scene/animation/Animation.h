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
// TGAnimation. A TCAnimation owns its ActiveAnimation (the destructor
// deletes that object from the database) and its share of the frame
// pictures, which the animations showing the same frames share
// (internal/FramePictures.h); the model
// animation belongs to the model cache and the skeleton to the skeleton
// cache, and the destructor hands both back.
//
// The playback state the update step reads (frame index, range, loops,
// pauses, flags, and the Animation's pause and order) is mirrored in the
// object and its clock (TAnimationClock), so a step reads no database field. Every write of ours goes to the
// mirror and, where it is part of the playback state a script or a savegame
// sees, through to the ActiveAnimation's field at once. A notifying write
// from outside (a script, an action part) reaches the mirror through a
// field-change handler on both objects before any reaction to it runs; a
// silent write from outside is not seen until the next notified change.
// Position, size, centre and mirror are read from the fields where they are
// drawn.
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
#include "foundation/RefPtr.h"
#include "scene/services/ActionStarter.h"
#include "scene/registry/Components.h"

class BonesSystem;
class TCAnimation;
class TGAnimation;
class TModelAnimation;
class TPellucine;
class TPictureIO;
class TShader;
class TSprite;
struct TMatrix3;

// Events the registry sends to an animation's owner entities.
struct AnimationStartedEvent {
  TGAnimation* animation = nullptr;
};
struct AnimationStoppedEvent {
  TGAnimation* animation = nullptr;
};


// One frame of skeleton time: 1/30 s.
inline constexpr double kSkeletonFrameTime = 0.03334;

// The mirrored playback fields (see the comment at the top): the
// ActiveAnimation's, and those of the Animation that a step reads.
struct TAnimationPlayback {
  int32_t loops = 0;          // AnimationLoops
  int32_t first = 0;          // AnimationFirstFrame
  int32_t last = 0;           // AnimationLastFrame
  int32_t frameCount = 0;     // FrameCount
  int32_t waitingTime = 0;    // AnimationWaitingTime
  int32_t pause = 0;          // the Animation's AnimationPause
  int32_t replay = 0;         // the Animation's AnimationReplay
  float modelSpeed = 0.0f;    // the Animation's AnimationModelAnimSpeed (an int field)
  bool active = false;        // AnimationActive
  bool waiting = false;       // AnimationWaiting
  bool opposite = false;      // PlayOppositeDirection
  bool preloaded = false;     // AnimationPreloaded
  bool startedByUser = false; // AnimationStartedByUser
  bool loopRandom = false;    // the Animation's AnimationLoopRandom
  bool individualPause = false;  // the Animation's AnimationUseIndividualPause
};

// What an animation's per-frame step reads and writes, kept apart from the
// animation: the running-animation list keeps the clocks of its entries side
// by side (48 bytes each), so that its walk reads them in list order and the
// animation object only when a step goes the long way; an animation outside
// the list keeps a clock of its own (TCAnimation::MoveClockTo).
// `quick`, the values worked out for the usual step (see
// TCAnimation::UpdateQuickSteps), is `ready` for an active, running sprite
// animation in order, without random pauses, individual pauses or property
// frames, with a pause of at least 0, not on a last pass that releases its
// frames, whose frame range lies inside the pictures and holds the index.
// The index then moves by `step` inside the range; from `turn`, the range's
// last frame in the direction of play, the pass ends: an endless animation
// goes to `wrap`, any other (wrap -1) takes StepFrame. Anything else that
// changes the state clears `ready`.
struct TAnimationClock {
  struct TQuickStep {
    bool ready = false;
    int32_t step = 1;
    int32_t turn = 0;
    int32_t wrap = -1;
    int32_t pause = 0;
  };
  // The ActiveAnimation's AnimationCurrentSpriteIndex, written at every
  // frame change (TCAnimation::SetIndex), and its database.
  int32_t* indexField = nullptr;
  TPellucine* database = nullptr;
  TQuickStep quick;
  int32_t elapsed = 0;
  // Index of the current sprite in the frames; -1 none; kModelSprite: the
  // model's render target, once drawn.
  int32_t shownFrame = -1;
  int32_t index = -1;  // AnimationCurrentSpriteIndex

  static constexpr int32_t kModelSprite = -2;

  // The usual step (internal/AnimationStep.h) when `quick` is ready: adds
  // `ms` and holds the frame or moves on by one inside the pass (endless:
  // back to the pass's start) without releasing the frame it leaves. False,
  // with nothing done, when it does not apply.
  bool QuickStep(int32_t ms);
};

// Brings the mirror of its animation up to date when a watched field of the
// ActiveAnimation or the Animation is written with notification.
class TAnimationFieldSync final : public TEventHandlerInterface {
 public:
  explicit TAnimationFieldSync(TCAnimation& animation) : mAnimation(animation) {}
  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override;
  // The next step goes the long way, which stops an animation whose
  // ActiveAnimation was deleted.
  void OnObjectEmptied(TPellucineObject* object) override;

 private:
  TCAnimation& mAnimation;
};

// One frame picture of an animation. Animations whose sprite lists name the
// same frame share its picture (internal/FramePictures.h); the low bit of the
// word says that this animation has let the picture's texture go.
class TAnimationFrame {
 public:
  explicit TAnimationFrame(TPictureIO* picture) : mBits(reinterpret_cast<uintptr_t>(picture)) {}
  TPictureIO* get() const { return reinterpret_cast<TPictureIO*>(mBits & ~kLetGo); }
  TPictureIO* operator->() const { return get(); }
  bool IsLetGo() const { return (mBits & kLetGo) != 0; }
  void SetLetGo(bool letGo) { mBits = letGo ? (mBits | kLetGo) : (mBits & ~kLetGo); }

 private:
  static constexpr uintptr_t kLetGo = 1;
  uintptr_t mBits;
};

class TCAnimation {
 public:
  TCAnimation(const TPelObjRef& active, const TPelObjRef& animation);
  virtual ~TCAnimation();
  // Animations come from a pool of their own, those made one after another
  // side by side: the steps that go the long way read few pages.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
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
  int32_t GetCurrentSpriteIndex() const { return mClock->index; }
  // The frame picture shown; null when none (model and skeleton animations:
  // a model's render target is reached through GetModelAnimation).
  TPictureIO* GetCurrentSprite() const { return Shown(); }
  // Top-left corner of the current frame on the screen.
  TPoint GetDrawPosition();
  // The same for a loaded frame `shown` at `size` percent.
  TPoint DrawPositionOf(const TSprite& shown, float size) const;
  const TPelObjRef& GetAnimationObject() const { return mAnimation; }
  const TPelObjRef& GetActiveObject() const { return mActive; }
  void SetPositionAndSize(const TPoint& position, float size);
  void SetPaused(bool paused) {
    mPaused = paused;
    mClock->quick.ready = false;
  }
  bool IsPaused() const { return mPaused; }
  void SetStoppedForMenu(bool stopped) {
    mStoppedForMenu = stopped;
    mClock->quick.ready = false;
  }
  bool IsStoppedForMenu() const { return mStoppedForMenu; }
  void SetElapsedSeconds(float seconds) { mClock->elapsed = static_cast<int32_t>(seconds) * 1000; }
  void AddElapsed(int32_t ms) { mClock->elapsed += ms; }
  // The time the pass has run (a skeleton animation's skeleton time).
  void SetElapsed(int32_t ms) { mClock->elapsed = ms; }
  int32_t GetElapsed() const { return mClock->elapsed; }
  // AnimationActive := false (silent): hidden, unloaded or ended.
  void Deactivate();
  // Reads every mirrored field again (a field-change notification, or
  // fields written by someone who does not notify).
  void ReadPlaybackFields();
  // The next step goes the long way and works out the quick steps again.
  void ForgetQuickSteps() { mClock->quick.ready = false; }
  const TAnimationPlayback& GetPlayback() const { return mState; }
  // Moves the clock to `place` (the list's entry; null: back into the
  // animation), or, with `copy` false, only follows it there (the entry
  // holding it moved).
  void MoveClockTo(TAnimationClock* place, bool copy = true) {
    if (!place) {
      if (!mOwnClock) {
        mOwnClock = std::make_unique<TAnimationClock>(*mClock);
      } else if (mOwnClock.get() != mClock) {
        *mOwnClock = *mClock;
      }
      mClock = mOwnClock.get();
      return;
    }
    if (copy && place != mClock) *place = *mClock;
    mClock = place;
    mOwnClock.reset();
  }
  // The clock in use (the list entry's while in the list).
  const TAnimationClock* GetClock() const { return mClock; }

  bool HasSkeleton() const { return mSkeleton != nullptr; }
  bool HasModel() const { return mModelAnimation != nullptr; }
  bool IsSpriteAnimation() const { return !HasSkeleton() && !HasModel(); }
  bool HasDrawable() const { return HasSkeleton() || HasModel() || mClock->shownFrame >= 0; }
  bool HasValidSpriteIndex() const;
  bool IsPastEnd() const { return mClock->index >= mState.last; }
  float GetFrameProgress() const;
  bool IsEndless() const { return GetLoops() == 0; }
  bool IsInactive() const { return !mState.active; }
  bool IsLoopRandom() const { return mState.loopRandom; }
  bool IsMoveAnimation() const;
  bool IsRandomOrder() const { return mState.replay == 2; }
  bool IsWaiting() const { return mState.waiting; }

  void QueueFramePreload(bool lowPriority);
  void LoadAllFrames();
  void ReleaseAllFrames();
  const std::vector<TAnimationFrame>& GetFrames() const { return mFrames; }
  // The pictures of the frames that are not queued or being decoded yet,
  // appended to `out`; the animation holds them all again.
  void CollectFramesToQueue(std::vector<TPictureIO*>& out);
  // Bytes of texture memory the frame pictures this animation holds have (a
  // shared picture counts with each of its holders, as a texture entry
  // shared through the sprite cache does).
  int64_t GetTextureMemory() const;

  TModelAnimation* GetModelAnimation() const { return mModelAnimation; }
  void SetModelAnimation(TModelAnimation* animation) {
    mModelAnimation = animation;
    mClock->quick.ready = false;
  }
  int32_t GetModelFrame() const { return mModelParts ? mModelParts->frame : 0; }
  // Outside the model's frame count the frame becomes 0.
  void SetModelFrame(int32_t frame);
  BonesSystem* GetSkeleton() const { return mSkeleton.Get(); }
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
  // A 3D model, a skeleton or frame pictures, by the Animation and its
  // parent.
  void SetUpKind();
  // Works out the quick steps again.
  void UpdateQuickSteps();
  // This animation holds the frame's picture again / lets its texture go.
  void HoldFrame(size_t frame);
  void LetGoFrame(size_t frame);
  void HoldAllFrames();
  // Mirror and field together (silent).
  void SetIndex(int32_t index);
  // The mirrored index into its field, once SetIndex found the slot.
  void StoreIndexField() {
    *mClock->indexField = mClock->index;
    MarkDatabaseModified();
  }
  void MarkDatabaseModified();
  void WriteInt(int32_t fieldId, int32_t& mirror, int32_t value);
  void WriteBool(int32_t fieldId, bool& mirror, bool value);

  // The frame picture shown (the current sprite); null when none.
  TPictureIO* Shown() const {
    const int32_t shown = mClock->shownFrame;
    return shown < 0 ? nullptr : mFrames[static_cast<size_t>(shown)].get();
  }

  // The clock of an animation outside the list; none while it is in the
  // list, which holds its clock (an animation spends its life there).
  std::unique_ptr<TAnimationClock> mOwnClock = std::make_unique<TAnimationClock>();
  // The clock in use: mOwnClock, or the list entry's while in the list.
  // Read through the pointer every time: what a step calls may add entries
  // to the list, which moves them.
  TAnimationClock* mClock = mOwnClock.get();
  static constexpr int32_t kModelSprite = TAnimationClock::kModelSprite;
  TAnimationPlayback mState;
  bool mPaused = false;
  bool mStoppedForMenu = true;
  bool mHasFrameProperties = false;  // TGAnimation: the Animation has property frames
  bool mTakenOut = false;            // out of the list, waiting for its clean-up
  int32_t mFrameCount = 0;           // of mFrames
  TPelObjRef mActive;
  TPelObjRef mAnimation;
  std::vector<TAnimationFrame> mFrames;
  TModelAnimation* mModelAnimation = nullptr;
  TRefPtr<BonesSystem> mSkeleton;
  int32_t mSkeletonTrack = -1;
  bool mOutfit = false;
  // What only model and skeleton animations use, made when first needed:
  // most animations show frame pictures and never do.
  struct TModelParts {
    std::u16string path;          // the outfit's model file
    int32_t frame = 0;            // the model frame last rendered
    std::vector<int32_t> pauses;  // AnimationPauses, read at construction
  };
  std::unique_ptr<TModelParts> mModelParts;
  TModelParts& ModelParts();
  const std::vector<int32_t>& Pauses() const;
  TAnimationFieldSync mFieldSync{*this};
};

class TGAnimation : public TCAnimation, public TOwnedAnimation {
 public:
  TGAnimation(const TPelObjRef& active, const TPelObjRef& animation);
  ~TGAnimation() override;

  void Start(bool opposite, float size) override;
  // Final: Advance knows what they answer.
  bool CanReleaseShownFrame() const final;
  void ExecuteFrameProperties() final;
  int32_t GetLoops() const final { return mState.loops; }
  bool AllowsRandomPause() const final { return true; }

  // The list's per-frame step: adds `ms` and steps unless the animation is
  // paused, stopped for a menu or inactive. The usual case, a sprite
  // animation holding its frame or moving on inside its pass, is done inline
  // (internal/AnimationStep.h) and calls nothing outside the animation.
  enum class EAdvance {
    kQuick,    // stepped inline: active, nothing else ran
    kSkipped,  // paused, stopped for a menu or inactive: nothing ran
    kStepped,  // StepFrame ran (it may have called out) and left it active
    kEnded,    // StepFrame ended it
  };
  EAdvance Advance(int32_t ms);
  // Advance's inline step; false (nothing done) when it does not apply.
  bool QuickStep(int32_t ms);
  // Taken out of the list during a walk: it is not stepped any more.
  bool IsTakenOut() const { return mTakenOut; }
  void MarkTakenOut() {
    mTakenOut = true;
    mClock->quick.ready = false;
  }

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
  void PrefetchForDraw(int32_t step) const override;
  void DrawSkeleton(const TMatrix3& transform, float alpha, uint32_t colour,
                    const std::vector<TGAnimation*>& further);
  bool IsPreloaded() const { return mState.preloaded; }
  // AnimationPreloaded := true (silent).
  void MarkPreloaded();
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
