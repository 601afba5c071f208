/*
 * Plays one animation: picks the current frame as time passes, ends and repeats passes, and draws
 * a frame picture, a 3D model or a skeleton. The constructor settles which of the three it is;
 * StepFrame then compares the elapsed time with the frame's pause or the whole duration and moves
 * on, and Draw shows what the last step chose. Playback fields live in the database and are
 * mirrored in mState: silent writes here set both, while notified writes from elsewhere arrive
 * through the field handlers. Frame pictures are shared between animations, so each frame slot
 * records whether it still holds its picture. The derived classes add frame sounds and actions,
 * owners, savegames and the reaction to changed fields.
 */
#include "scene/animation/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "database/BlockPool.h"
#include "database/DirectField.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Log.h"
#include "foundation/Services.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePreload.h"
#include "scene/animation/AnimationHooks.h"
#include "scene/animation/internal/AnimationStep.h"
#include "scene/animation/internal/FramePictures.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ModelCacheService.h"
#include "sound/SoundInterface.h"

namespace {

constexpr ENotifyMode kSilent = ENotifyMode::Never;
constexpr ENotifyMode kIfChanged = ENotifyMode::IfChanged;

std::string Utf8(const std::u16string& text) { return ToUtf8(text); }

// Turns backslashes into slashes before the conversion, so "a\b" becomes "a/b".
std::string SlashPath(std::u16string path) {
  std::replace(path.begin(), path.end(), u'\\', u'/');
  return Utf8(path);
}

std::vector<std::u16string> PathList(const TPelObjRef& object, int32_t fieldId) {
  TStringList paths;
  object.GetPathList(fieldId, paths);
  std::vector<std::u16string> out;
  for (const TCompactString& path : paths) out.push_back(path.ToWString());
  return out;
}

// Gives 5000 to 19999 milliseconds: a draw of 0 waits 5 seconds, the largest remainder, 14999,
// just under 20.
int32_t RandomPause() { return std::rand() % 15000 + 5000; }

// Seconds of skeleton frame `i` under the pauses.
double FramePause(const std::vector<int32_t>& pauses, size_t i) {
  // The list holds milliseconds, so 250 gives 0.25. An entry of -1, or a frame past the end of the
  // list, takes the natural frame time.
  if (i < pauses.size() && pauses[i] != -1) return pauses[i] / 1000.0;
  return kSkeletonFrameTime;
}

// 2.5 becomes 3 and -2.5 becomes -3, whatever the current rounding mode.
int32_t RoundHalfAway(double value) { return static_cast<int32_t>(std::lround(value)); }

}  // namespace

// Reads every mirrored field again whichever one changed, so a new mirrored field needs no case
// here.
void TAnimationFieldSync::OnFieldChanged(int32_t /*fieldId*/, TPellucineObject* /*object*/) {
  mAnimation.ReadPlaybackFields();
}

void TAnimationFieldSync::OnObjectEmptied(TPellucineObject* /*object*/) { mAnimation.ForgetQuickSteps(); }

// ---- TCAnimation ----

namespace {

// Never destroyed: an animation may be released while the process exits.
TBlockPool& AnimationBlockPool() {
  static TBlockPool* pool = new TBlockPool(TBlockPool::kHeapBlocksWhenChecked);
  return *pool;
}

}  // namespace

// Derived classes inherit both operators, so size can be larger than this class. The block is
// freed with the size it was allocated with, which a delete through a base pointer passes
// correctly only with a virtual destructor.
void* TCAnimation::operator new(size_t size) {
  static_assert(alignof(TCAnimation) <= TBlockPool::kBlockAlignment);
  return AnimationBlockPool().Allocate(0, size);
}
void TCAnimation::operator delete(void* block, size_t size) { AnimationBlockPool().Free(block, size); }

TCAnimation::TCAnimation(const TPelObjRef& active, const TPelObjRef& animation)
    : mActive(active), mAnimation(animation) {
  mActive.SetName(mAnimation.GetName());
  std::vector<int32_t> pauses;
  mAnimation.GetIntList(fid::AnimationPauses, pauses);
  if (!pauses.empty()) ModelParts().pauses = std::move(pauses);
  // Runs before the fields are read because it may write the model's speed back to the animation
  // record. The handlers are not attached yet, so only the read that follows brings that value
  // into mState.
  SetUpKind();
  // The mirror follows notified writes of both objects from now on.
  ReadPlaybackFields();
  mActive.AttachScriptObject(&mFieldSync, false);
  mAnimation.AttachScriptObject(&mFieldSync, false);
}

// Made on first need, so an animation without pauses, model path or model frame carries no such
// block. Pauses answers a shared empty list instead of making one.
TCAnimation::TModelParts& TCAnimation::ModelParts() {
  if (!mModelParts) mModelParts = std::make_unique<TModelParts>();
  return *mModelParts;
}

const std::vector<int32_t>& TCAnimation::Pauses() const {
  static const std::vector<int32_t> kNone;
  return mModelParts ? mModelParts->pauses : kNone;
}

// Tries the outfit's model first, then a skeleton, then sprites. Once an outfit model applies and
// a model cache exists, the choice is final even if the model does not load; a skeleton that is
// not found falls through to the sprites.
void TCAnimation::SetUpKind() {
  const TPelObjRef parent = mAnimation.GetParent();
  const int32_t parentTable = parent.GetIdLink().tableIndex;
  mOutfit = !parent.IsEmpty() && parentTable == eOutfits;

  TModelCacheService& caches = ModelCache();
  if (mOutfit && AnimationHasOutfitModel(mAnimation)) {
    if (TModelCache* cache = caches.GetModelCache()) {
      // The path is stored in the model parts, not just used here: TGAnimation's constructor sets
      // the model up with it later.
      const std::u16string& modelPath = ModelParts().path = parent.GetPath(fid::OutfitModel);
      if (!cache->Exists(modelPath)) {
        // Textures are assigned only by the animation that finds the model not yet cached; later
        // ones reuse it as it stands.
        if (TModel3D* model = cache->GetOrLoad(modelPath, parent, false)) {
          model->SetTexturePaths(PathList(parent, fid::OutfitModelTextures));
        }
      }
      if (cache->Exists(modelPath)) {
        mModelAnimation = cache->CreateAnimation(modelPath, mAnimation.GetInt(fid::AnimationModelAnimIndex));
        if (mModelAnimation) {
          // A whole number of frames a second: the field is an int.
          const double stored = mAnimation.GetInt(fid::AnimationModelAnimSpeed);
          mAnimation.SetInt(fid::AnimationModelAnimSpeed, static_cast<int32_t>(mModelAnimation->GetFps(stored)),
                            kIfChanged);
          ModelParts().frame = 0;
        }
      }
      return;
    }
  }
  if (AnimationHasSkeleton(mAnimation)) {
    if (BonesSystemCache* cache = caches.GetBonesSystemCache()) {
      const std::vector<std::u16string> files =
          mOutfit ? PathList(parent, fid::OutfitModelFiles) : std::vector<std::u16string>();
      // An object's skeleton is found by its one model file, an outfit's by the outfit's id and
      // list of files. An owner from another table gets none.
      if (parentTable == eObjects) {
        mSkeleton = cache->GetByFile(parent.GetPath(fid::ObjectModel));
      } else if (mOutfit && !files.empty()) {
        mSkeleton = cache->GetByOutfit(parent.GetIdLink().objectId, files);
      }
      if (mSkeleton) {
        const std::string name = Utf8(mAnimation.GetString(fid::AnimationModelName));
        // The returned track identifies this animation in every later call on the skeleton, and
        // the destructor gives it back.
        mSkeletonTrack = mOutfit ? mSkeleton->StartAnimationInFile(
                                       SlashPath(mAnimation.GetPath(fid::AnimationModelFile)), name, true)
                                 : mSkeleton->StartAnimationByName(name, true);
        return;
      }
    }
  }
  const TPellucineObject* object = mAnimation.Get();
  const TSpriteList* sprites = object ? object->GetSpriteListRef(fid::AnimationSprites) : nullptr;
  if (!sprites) return;
  mFrames.reserve(sprites->size());
  // Each picture taken here is given back by one DropFramePicture in the destructor.
  for (const TSprite& sprite : *sprites) mFrames.emplace_back(TakeFramePicture(sprite, mOutfit));
  mFrameCount = static_cast<int32_t>(mFrames.size());
}

TCAnimation::~TCAnimation() {
  // Comes first so that deleting the active object further down cannot call back into an animation
  // that is half gone.
  mFieldSync.DetachFromAllObjects();
  // The pictures no other animation uses are deleted; those a preloader is
  // decoding go to the queue's orphans, which deletes them when they come
  // back.
  std::vector<TPictureIO*> unused;
  for (const TAnimationFrame& frame : mFrames) {
    TPictureIO* const picture = frame.get();
    // True only for the last of its users, however often it is a frame here.
    if (DropFramePicture(picture, !frame.IsLetGo())) unused.push_back(picture);
  }
  mFrames.clear();
  // Has to precede the deletes, because the queue's jobs point at the pictures themselves.
  if (TPreloadQueue* queue = GetPreloadQueue(); queue && !unused.empty()) queue->CancelMany(unused);
  for (TPictureIO* picture : unused) delete picture;
  // The active object belongs to this animation and goes with it; the animation record it was
  // started from stays.
  mActive.DeleteObject();
  TModelCacheService& caches = ModelCache();
  if (mModelAnimation) {
    if (TModelCache* cache = caches.GetModelCache()) cache->ReleaseAnimation(mModelAnimation);
  }
  if (mSkeleton) {
    // The track is returned while the cache still counts this user of the skeleton; after the
    // release the skeleton must not be touched.
    mSkeleton->ReleaseHandle(mSkeletonTrack);
    if (BonesSystemCache* cache = caches.GetBonesSystemCache()) cache->Release(mSkeleton.Get());
    mSkeleton.Reset();
  }
}

// Resets the playback fields for a new run without choosing a frame: that is left to the next
// StepFrame. A loop count of 0 runs without end, and a negative one is logged and treated as 0.
void TCAnimation::Start(bool opposite, float size) {
  int32_t loops = mAnimation.GetInt(fid::AnimationNumberOfLoops);
  if (loops < 0) {
    if (gLogLevel > 0) {
      LogMessage(1, u"Animation \"%s\" (data id: %d) has an invalid number of loops (%d).",
                 mAnimation.GetName().ToWString().c_str(), mAnimation.GetIdLink().objectId, loops);
    }
    loops = 0;
  }
  WriteInt(fid::AnimationLoops, mState.loops, loops);
  // A replay value of 1 reverses the direction, so asking for the opposite of such an animation
  // plays it forwards again.
  WriteBool(fid::PlayOppositeDirection, mState.opposite, opposite != (mState.replay == 1));
  mActive.SetPoint(fid::AnimationCurrentPosition, *mAnimation.GetPoint(fid::AnimationPosition), kSilent);
  mActive.SetFloat(fid::AnimationSize, size, kSilent);
  // An index of -1 means that no frame is chosen yet; StepFrame answers it with ResetToFirstFrame
  // without waiting for a pause.
  SetIndex(-1);
  mClock->shownFrame = -1;
  // The last pass of an earlier run may have let pictures go one by one, so all are taken back
  // here.
  HoldAllFrames();
  SetStoppedForMenu(false);
  WriteBool(fid::AnimationActive, mState.active, true);
  if (mState.loopRandom) {
    WriteInt(fid::AnimationWaitingTime, mState.waitingTime, RandomPause());
    WriteBool(fid::AnimationWaiting, mState.waiting, true);
  } else {
    WriteBool(fid::AnimationWaiting, mState.waiting, false);
  }
  WriteInt(fid::FrameCount, mState.frameCount, 0);
  WriteInt(fid::AnimationFirstFrame, mState.first, 1);
  // First and last count from 1 while the index counts from 0: ten frames give 1 and 10 for the
  // indices 0 to 9. Without frames the last is 0.
  WriteInt(fid::AnimationLastFrame, mState.last, static_cast<int32_t>(mFrames.size()));
  // A model animation that is already current keeps its elapsed time, so restarting it does not
  // make the motion jump back.
  if (mModelAnimation && mModelAnimation->IsCurrent()) return;
  if (mModelAnimation) mModelAnimation->Activate();
  mClock->elapsed = 0;
}

int32_t TCAnimation::GetLoops() const { return mState.loops; }

// During the last pass a frame already shown does not come back, so its picture can go.
bool TCAnimation::CanReleaseShownFrame() const {
  return mClock->shownFrame >= 0 && GetLoops() == 1 && mClock->index != -1 && mState.replay != 2;
}

// Copies the playback fields of both objects into the mirror: loops, index, range and flags from
// the active object, pause, replay, speed and the random settings from the animation record. The
// elapsed time and the shown frame are not fields and stay as they are.
void TCAnimation::ReadPlaybackFields() {
  mState.loops = mActive.GetInt(fid::AnimationLoops);
  mClock->index = mActive.GetInt(fid::AnimationCurrentSpriteIndex);
  mState.first = mActive.GetInt(fid::AnimationFirstFrame);
  mState.last = mActive.GetInt(fid::AnimationLastFrame);
  mState.frameCount = mActive.GetInt(fid::FrameCount);
  mState.waitingTime = mActive.GetInt(fid::AnimationWaitingTime);
  mState.active = mActive.GetBool(fid::AnimationActive);
  mState.waiting = mActive.GetBool(fid::AnimationWaiting);
  mState.opposite = mActive.GetBool(fid::PlayOppositeDirection);
  mState.preloaded = mActive.GetBool(fid::AnimationPreloaded);
  mState.startedByUser = mActive.GetBool(fid::AnimationStartedByUser);
  mState.pause = mAnimation.GetInt(fid::AnimationPause);
  mState.replay = mAnimation.GetInt(fid::AnimationReplay);
  mState.modelSpeed = static_cast<float>(mAnimation.GetInt(fid::AnimationModelAnimSpeed));
  mState.loopRandom = mAnimation.GetBool(fid::AnimationLoopRandom);
  mState.individualPause = mAnimation.GetBool(fid::AnimationUseIndividualPause);
  mClock->quick.ready = false;
}

// Works out whether the coming steps are plain enough to be done without StepFrame, and with what
// numbers. With first 1 and last 8 played forwards, the index turns at 7 and an endless animation
// wraps to 0; played backwards, it turns at 0 and wraps to 7.
void TCAnimation::UpdateQuickSteps() {
  const TAnimationPlayback& s = mState;
  TAnimationClock::TQuickStep quick;
  quick.pause = s.pause;
  quick.step = s.opposite ? -1 : 1;
  // With first <= last the range [first - 1, last - 1] is exactly where a
  // frame stays and where a move does not end the pass.
  const int32_t low = s.first - 1;
  const int32_t high = s.last - 1;
  quick.turn = s.opposite ? low : high;
  // Excludes what StepFrame treats specially: random pauses and order, pauses per frame, a
  // negative pause, and frames with sounds or actions. The last pass of an animation that is not
  // preloaded is out too, since its steps let pictures go. The range checks guarantee that the
  // index points into mFrames.
  quick.ready = !mTakenOut && !mActive.IsEmpty() && s.active && !mPaused && !mStoppedForMenu && IsSpriteAnimation() && mClock->indexField &&
                !s.loopRandom && !s.individualPause && s.replay != 2 && !mHasFrameProperties && s.pause >= 0 &&
                (s.preloaded || s.loops != 1) && s.first >= 1 && s.first <= s.last && s.last <= mFrameCount &&
                mClock->index >= low && mClock->index <= high;
  // ResetToFirstFrame of an endless pass in order.
  quick.wrap = s.loops == 0 ? (s.opposite ? high : low) : -1;
  mClock->quick = quick;
}

// The write is silent, so no handler would bring the value back: the mirror must be set here as
// well. Silence also keeps the handlers of THAnimation from being entered again by the animation's
// own writes.
void TCAnimation::WriteInt(int32_t fieldId, int32_t& mirror, int32_t value) {
  mirror = value;
  mClock->quick.ready = false;
  if (TPellucineObject* object = mActive.Get()) object->SetInt(fieldId, value, kSilent);
}

void TCAnimation::WriteBool(int32_t fieldId, bool& mirror, bool value) {
  mirror = value;
  mClock->quick.ready = false;
  if (TPellucineObject* object = mActive.Get()) object->SetBool(fieldId, value, kSilent);
}

// The index changes at nearly every step, so its field's slot is looked up
// once. A silent write of an object that is marked modified (which the first
// write through SetInt does, and nothing unmarks) stores the value and marks
// the database modified: so does this. The slot stays inside the object's
// block, which mActive keeps alive, whatever happens to the object.
void TCAnimation::SetIndex(int32_t index) {
  mClock->index = index;
  mClock->quick.ready = false;
  if (mClock->indexField) {
    StoreIndexField();
    return;
  }
  TPellucineObject* object = mActive.Get();
  if (!object) return;
  object->SetInt(fid::AnimationCurrentSpriteIndex, index, kSilent);
  // An object that does not meet these conditions gets no slot; the value is stored all the same
  // and the next call tries again.
  if (object->IsModified() && !object->IsEmpty() && object->GetDatabase()) {
    TDirectField<int32_t> field;
    field.Bind(*object, fid::AnimationCurrentSpriteIndex, eFieldInt);
    mClock->indexField = field.MutableSlot();
    mClock->database = object->GetDatabase();
  }
}

void TCAnimation::Deactivate() { WriteBool(fid::AnimationActive, mState.active, false); }

// A frame's own pause counts only when individual pauses are on and it is not -1; otherwise the
// animation's pause applies.
int32_t TCAnimation::GetCurrentFramePause() const {
  const int32_t index = mClock->index;
  if (mState.individualPause && index >= 0 && index < mFrameCount &&
      mFrames[index]->GetPause() != -1) {
    return mFrames[index]->GetPause();
  }
  return mState.pause;
}

bool TCAnimation::IsMoveAnimation() const { return mAnimation.GetBool(fid::AnimationMove); }
bool TCAnimation::HasValidSpriteIndex() const {
  const int32_t index = mClock->index;
  return !HasModel() && index >= 0 && index < mFrameCount;
}
float TCAnimation::GetFrameProgress() const {
  const int32_t pause = GetCurrentFramePause();
  // Avoids a division by zero. Otherwise 50 of 200 milliseconds gives 0.25, and a late step stays
  // at 1.
  if (pause == 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(mClock->elapsed) / static_cast<float>(pause));
}

// Clears the index, so the step that ends the wait starts a new pass through ResetToFirstFrame.
void TCAnimation::StartRandomPause() {
  SetIndex(-1);
  WriteInt(fid::AnimationWaitingTime, mState.waitingTime, RandomPause());
  WriteBool(fid::AnimationWaiting, mState.waiting, true);
}

// Takes the loop count read before the step. A count of 3 goes to 2 and then 1, and the end of the
// third pass deactivates the animation; 0 is never counted down, so it repeats without end.
void TCAnimation::EndPass(int32_t loops) {
  if (loops == 1) {
    Deactivate();
    return;
  }
  if (IsLoopRandom()) {
    StartRandomPause();
  } else {
    ResetToFirstFrame();
  }
  if (loops > 1) WriteInt(fid::AnimationLoops, mState.loops, loops - 1);
}

// Moves the index by one step and may leave the range on purpose: StepFrame recognises the end of
// a pass by it.
void TCAnimation::ChooseNextIndex() {
  const int32_t index = mClock->index;
  int32_t next;
  if (IsRandomOrder()) {
    const int32_t first = mState.first;
    const int32_t last = mState.last;
    const int32_t f = std::min(first, last);
    const int32_t n = last - f + 1;
    // A single frame has no other to change to, and the loop below would never end. With first 3
    // and last 6 there are four, and the draw gives indices 2 to 5 except the current one.
    if (n < 2) {
      next = f - 1;
    } else {
      do {
        next = f - 1 + std::rand() % n;
      } while (next == index);
    }
    // Counts the draws since the pass began, because random order has no last index by which
    // StepFrame could tell the end.
    WriteInt(fid::FrameCount, mState.frameCount, mState.frameCount + 1);
  } else {
    next = mState.opposite ? index - 1 : index + 1;
  }
  SetIndex(next);
  ExecuteFrameProperties();
}

void TCAnimation::AdvanceFrame() { ChooseNextIndex(); }

// Begins a pass: at the low end of the range, at the high end when played backwards, or at a
// random frame. A model or skeleton has no index to set and only runs its frame properties.
void TCAnimation::ResetToFirstFrame() {
  if (IsSpriteAnimation()) {
    const int32_t first = mState.first;
    const int32_t last = mState.last;
    const int32_t f = std::min(first, last);
    int32_t index = f - 1;
    if (IsRandomOrder()) {
      // Never the range's last frame: the draw covers [f - 1, last - 2].
      if (mFrameCount == 0) {
        index = -1;
      } else if (last != f) {
        index = f - 1 + std::rand() % (last - f);
      }
      WriteInt(fid::FrameCount, mState.frameCount, 0);
    } else if (mState.opposite) {
      index = last - 1;
    }
    // Without frames, first 1 and last 0 give -1 in both directions, so nothing is shown and the
    // next step comes here again.
    SetIndex(std::max(index, -1));
  }
  ExecuteFrameProperties();
}

// An animation that ended in this very step is inactive by now, so the frame disappears instead of
// staying on.
void TCAnimation::ShowFrameAtIndex() {
  const int32_t index = mClock->index;
  mClock->shownFrame = (mState.active && index >= 0 && index < mFrameCount) ? index : -1;
  if (mClock->shownFrame >= 0) HoldFrame(static_cast<size_t>(index));
}

// The flag in the slot makes a repeated hold or release do nothing, so each slot counts at most
// once in the shared picture's users. The destructor relies on the same flag when it drops the
// picture.
void TCAnimation::HoldFrame(size_t frame) {
  TAnimationFrame& slot = mFrames[frame];
  if (!slot.IsLetGo()) return;
  slot.SetLetGo(false);
  HoldFramePicture(slot.get());
}

void TCAnimation::LetGoFrame(size_t frame) {
  TAnimationFrame& slot = mFrames[frame];
  if (slot.IsLetGo()) return;
  slot.SetLetGo(true);
  LetGoFramePicture(slot.get());
}

void TCAnimation::HoldAllFrames() {
  for (size_t i = 0; i < mFrames.size(); ++i) HoldFrame(i);
}

// Advances at most one frame per call. With force a sprite moves on before its pause is over; for
// a model or skeleton force changes nothing, as their frame follows from the elapsed time. An
// inactive animation stays untouched.
void TCAnimation::StepFrame(bool force) {
  if (!mState.active) return;
  if (mState.loopRandom && mState.waiting && AllowsRandomPause()) {
    if (mClock->elapsed < mState.waitingTime) {
      mClock->shownFrame = -1;
      return;
    }
    // The wait is over and the index is still -1, so the code below shows the first frame in this
    // same call.
    WriteBool(fid::AnimationWaiting, mState.waiting, false);
    mClock->elapsed = 0;
  }
  const int32_t pause = GetCurrentFramePause();
  const int32_t index = mClock->index;
  if (mModelAnimation) {
    // A model only needs its passes ended here; Draw derives its frame from the elapsed time.
    if (mClock->elapsed > mModelAnimation->GetDurationMs(mState.modelSpeed)) {
      const int32_t loops = GetLoops();
      mClock->elapsed = 0;
      EndPass(loops);
    }
    ExecuteFrameProperties();
    return;
  }
  if (mSkeleton) {
    // The real seconds of the pass against the real seconds its skeleton
    // time takes under the pauses.
    const float t = static_cast<float>(mClock->elapsed) / 1000.0f;
    const float duration = mSkeleton->GetHandleDuration(mSkeletonTrack);
    if (t > SkeletonToRealTime(duration)) {
      const int32_t loops = GetLoops();
      mClock->elapsed = 0;
      EndPass(loops);
    }
    ExecuteFrameProperties();
    return;
  }
  const int32_t first = mState.first;
  const int32_t last = mState.last;
  // With a pause of 100 the frame stays at 99 milliseconds and moves on at 100. A negative pause
  // holds it until a forced step. An index outside the range moves on at once, which is how a
  // changed first or last frame takes effect.
  if (index != -1 && (mClock->elapsed < pause || pause < 0) && !force && first - 1 <= index && index <= last - 1) {
    return;
  }
  const int32_t loops = GetLoops();
  // Nothing is shown yet after a start frame set before the first step.
  if (mClock->shownFrame >= 0 && CanReleaseShownFrame()) LetGoFrame(static_cast<size_t>(mClock->shownFrame));
  // Time beyond the pause is dropped, not carried over: a step at 130 milliseconds with a pause of
  // 100 starts the next frame at 0.
  mClock->elapsed = 0;
  if (index == -1) {
    ResetToFirstFrame();
  } else {
    ChooseNextIndex();
    const int32_t f = std::min(first, last);
    const int32_t next = mClock->index;
    // With first 2 and last 5 the indices run from 1 to 4, so 5 ends a forward pass and 0 a
    // backward one. In random order the pass ends after four draws.
    const bool passOver = IsRandomOrder() ? mState.frameCount == last - f + 1
                                          : (next >= last || next < f - 1);
    // Either puts a new start in place of the index beyond the range or deactivates, so that index
    // is never shown.
    if (passOver) EndPass(loops);
  }
  ShowFrameAtIndex();
}

int32_t TCAnimation::GetFrameCount() const {
  // Counts 30 frames to a second of skeleton time, cut to whole frames: 2.5 seconds give 75.
  if (mSkeleton) return static_cast<int32_t>(mSkeleton->GetHandleDuration(mSkeletonTrack) * 30.0f);
  if (mModelAnimation) return mModelAnimation->GetFrameCount();
  return static_cast<int32_t>(mFrames.size());
}

int32_t TCAnimation::GetCurrentFrame() const { return mModelAnimation ? GetModelFrame() : mClock->index; }

void TCAnimation::SetModelFrame(int32_t frame) {
  // A frame outside the model's range becomes 0, and a 0 alone does not create the model parts.
  const int32_t kept = (mModelAnimation && frame >= 0 && frame < mModelAnimation->GetFrameCount()) ? frame : 0;
  if (kept != 0 || mModelParts) ModelParts().frame = kept;
}

void TCAnimation::SetPositionAndSize(const TPoint& position, float size) {
  mActive.SetPoint(fid::AnimationCurrentPosition, position, kSilent);
  if (size != -1.0f) mActive.SetFloat(fid::AnimationSize, size, kSilent);
}

// Finds the skeleton time to show after t real seconds, always the start of a frame. With pauses
// of 200 and 300 and t at 0.35, the first pause leaves 0.15 and the second does not fit, so the
// result is one frame time. Without pauses both times are the same.
float TCAnimation::RealToSkeletonTime(float t) const {
  const std::vector<int32_t>& pauses = Pauses();
  if (pauses.empty()) return t;
  double remainder = t;
  double skeleton = 0.0;
  for (size_t i = 0; i < pauses.size(); ++i) {
    remainder -= FramePause(pauses, i);
    if (remainder < 0.0) return static_cast<float>(skeleton);
    skeleton += kSkeletonFrameTime;
  }
  // Past the list every frame takes its natural length.
  skeleton += std::floor(remainder / kSkeletonFrameTime) * kSkeletonFrameTime;
  return static_cast<float>(skeleton);
}

// The reverse for whole durations: four frames with pauses of 200 and 300 last 0.5 seconds plus
// two natural frames. A part of a frame at the end is dropped.
float TCAnimation::SkeletonToRealTime(float d) const {
  // A track without length still gets passes of 10 milliseconds.
  if (d == 0.0f) return 0.01f;
  const std::vector<int32_t>& pauses = Pauses();
  if (pauses.empty()) return d;
  const double frames = std::max(0.0, std::floor(static_cast<double>(d) / kSkeletonFrameTime));
  const size_t n = static_cast<size_t>(frames);
  double real = 0.0;
  const size_t listed = std::min(n, pauses.size());
  for (size_t i = 0; i < listed; ++i) real += FramePause(pauses, i);
  real += static_cast<double>(n - listed) * kSkeletonFrameTime;
  return static_cast<float>(real);
}

TPoint TCAnimation::GetDrawPosition() {
  const TSprite* shown = nullptr;
  if (mModelAnimation) {
    if (mClock->shownFrame == kModelSprite) shown = &mModelAnimation->GetSprite();
  } else if (TPictureIO* picture = Shown()) {
    HoldFrame(static_cast<size_t>(mClock->shownFrame));
    // The width enters the position of a mirrored picture, so the picture is loaded before it is
    // measured.
    picture->EnsureLoaded(0);
    shown = picture;
  }
  if (!shown) return TPoint(0, 0);
  return DrawPositionOf(*shown, mActive.GetFloat(fid::AnimationSize));
}

// Scales the offset from the centre, not the position, so the centre stays in place at every size:
// an offset of -40 becomes -20 at size 50.
TPoint TCAnimation::DrawPositionOf(const TSprite& shown, float size) const {
  const TPoint center = *mAnimation.GetPoint(fid::AnimationCenter);
  const TPoint sprite = shown.GetPosition();
  double x;
  double y;
  if (shown.IsMirrored()) {
    // Reflects the picture about the centre. With centre 50, sprite 10 and width 30 the plain
    // picture covers -40 to -10 and the mirrored one 10 to 40.
    x = center.x - sprite.x - shown.GetWidth();
    y = sprite.y - center.y;
  } else {
    const TPoint origin = mModelAnimation ? mModelAnimation->GetOffset() : center;
    x = sprite.x - origin.x;
    y = sprite.y - origin.y;
  }
  if (size != 100.0f) {
    x = RoundHalfAway(x * size / 100.0);
    y = RoundHalfAway(y * size / 100.0);
  }
  const TPoint position = *mActive.GetPoint(fid::AnimationCurrentPosition);
  return TPoint(static_cast<int32_t>(x) + position.x, static_cast<int32_t>(y) + position.y);
}

namespace {

// A shared picture is queued once, by the first animation that asks.
bool IsQueuedOrDecoding(const TPictureIO& picture) {
  const int32_t state = picture.GetPreloadState();
  return state >= 1 && state <= 4;
}

}  // namespace

void TCAnimation::QueueFramePreload(bool lowPriority) {
  TPreloadQueue* queue = GetPreloadQueue();
  if (!queue) return;
  HoldAllFrames();
  for (size_t i = 0; i < mFrames.size(); ++i) {
    TPictureIO* const picture = mFrames[i].get();
    if (IsQueuedOrDecoding(*picture)) continue;
    // Frames carry their index as priority, while low priority gives all of them the same 999.
    picture->SetPreloadPriority(lowPriority ? 999 : static_cast<int32_t>(i));
    queue->AddJob(picture);
  }
}

// Gathers what QueueFramePreload would queue but leaves the queueing to the caller. The list may
// already hold pictures of other animations, so shared ones are searched for and added once.
void TCAnimation::CollectFramesToQueue(std::vector<TPictureIO*>& out) {
  HoldAllFrames();
  for (const TAnimationFrame& frame : mFrames) {
    TPictureIO* const picture = frame.get();
    if (!IsQueuedOrDecoding(*picture) && std::find(out.begin(), out.end(), picture) == out.end()) {
      out.push_back(picture);
    }
  }
}

void TCAnimation::LoadAllFrames() {
  HoldAllFrames();
  for (const TAnimationFrame& frame : mFrames) frame->EnsureLoaded(0);
}

void TCAnimation::ReleaseAllFrames() {
  for (size_t i = 0; i < mFrames.size(); ++i) LetGoFrame(i);
}

int64_t TCAnimation::GetTextureMemory() const {
  int64_t bytes = 0;
  for (const TAnimationFrame& frame : mFrames) {
    if (!frame.IsLetGo()) bytes += frame->GetTextureBytes();
  }
  return bytes;
}

// ---- TGAnimation ----

TGAnimation::TGAnimation(const TPelObjRef& active, const TPelObjRef& animation) : TCAnimation(active, animation) {
  TPellucineObjectList frames;
  mAnimation.GetLinks(fid::AnimationPropertyFrames, false, frames);
  for (size_t i = 0; i < frames.Size(); ++i) mPropertyFrames.push_back(TPelObjRef::FromPointer(frames.At(i)));
  mHasFrameProperties = !mPropertyFrames.empty();
  // Frame properties rule out quick steps, so whatever was worked out before is void.
  mClock->quick.ready = false;
  mOwnerObject = mAnimation.GetParent();
  // An outfit animation's parent is the outfit, so the owner is one level further up.
  if (mOutfit) mOwnerObject = mOwnerObject.GetParent();
  if (mOutfit && mModelAnimation) {
    if (TModelCache* cache = ModelCache().GetModelCache()) (void)cache->SetUpModel(mModelParts->path);
  }
}

// Runs before the base destructor, so the owners still get an animation whose objects and pictures
// exist.
TGAnimation::~TGAnimation() { NotifyOwnersEnded(); }

void TGAnimation::Start(bool opposite, float size) {
  // The fields are set before the hook runs, so the script receives an active object that has
  // already started.
  TCAnimation::Start(opposite, size);
  const std::u16string hook = AnimationHooks().started;
  if (hook.empty()) return;
  DeveloperTools().SetActiveHookName("AnimationStartedHook");
  LuaHost().CallLuaFunctionWithObject(Utf8(hook), mActive);
}

// Preloaded animations keep their pictures for the next start, and random loops keep theirs too.
// The caller checks that a frame is shown.
bool TGAnimation::CanReleaseShownFrame() const {
  return !mState.preloaded && mState.loops == 1 && mClock->index != -1 && !mState.loopRandom;
}

void TGAnimation::MarkPreloaded() { WriteBool(fid::AnimationPreloaded, mState.preloaded, true); }

void TGAnimation::SetStartedByUser(bool byUser) {
  WriteBool(fid::AnimationStartedByUser, mState.startedByUser, byUser);
}

void TGAnimation::EnsureCurrentFrameLoaded() {
  if (TPictureIO* shown = Shown()) {
    HoldFrame(static_cast<size_t>(mClock->shownFrame));
    shown->EnsureLoaded(0);
  }
}

// Sets the index one before the wanted frame and lets the forced step move onto it: 5 is stored as
// 4 forwards and as 6 backwards. For frame 0 forwards the stored -1 starts the pass anew. An index
// out of range is ignored, but the step still happens.
void TGAnimation::SetStartFrame(int32_t index) {
  if (index >= 0 && index < GetFrameCount()) {
    if (mModelAnimation) {
      SetModelFrame(index);
    } else {
      // Notified: the mirror follows through the handler.
      mClock->index = mState.opposite ? index + 1 : index - 1;
      mClock->quick.ready = false;
      mActive.SetInt(fid::AnimationCurrentSpriteIndex, mClock->index, kIfChanged);
    }
  }
  StepFrame(true);
}

// A character is heard only in the current scene, and an object lying directly in a scene only if
// that scene is current. An object inside something else and owners from other tables are not
// restricted.
bool TGAnimation::MaySoundPlay() const {
  const int32_t table = mOwnerObject.GetIdLink().tableIndex;
  if (table != eCharacters && table != eObjects) return true;
  TPellucine* database = mOwnerObject.GetDatabase();
  if (!database) return true;
  const TPelObjRef current = database->GetGame().GetLinkedObject(fid::GameCurrentScene);
  if (table == eCharacters) return mOwnerObject.GetLinkedObject(fid::CharacterScene) == current;
  const TPelObjRef parent = mOwnerObject.GetParent();
  return parent.GetIdLink().tableIndex != eScenes || parent == current;
}

void TGAnimation::ExecuteFrameProperties() {
  if (!mHasFrameProperties) return;
  const int32_t index = mClock->index;
  if (IsSpriteAnimation() && index == -1) return;
  for (const TPelObjRef& frame : mPropertyFrames) {
    const int32_t frameIndex = frame.GetInt(fid::AnimationFrameIndex);
    bool applies;
    if (mModelAnimation) {
      // StepFrame calls this at every update of a model, so the change of frame is what keeps a
      // sound from starting again while the frame lasts.
      applies = frameIndex == mModelAnimation->GetCurrentFrame() &&
                mModelAnimation->GetCurrentFrame() != mModelAnimation->GetPreviousFrame();
    } else if (mSkeleton) {
      applies = frameIndex == static_cast<int32_t>(mSkeleton->GetHandleTime(mSkeletonTrack) * 30.0f);
    } else {
      applies = frameIndex == index;
    }
    if (!applies) continue;
    const std::u16string sound = frame.GetPath(fid::AnimationFrameSound);
    if (!sound.empty() && MaySoundPlay()) {
      SoundInterface().StartSound(sound, TPelObjRef(), frame.GetInt(fid::AnimationFrameSoundVolume),
                                  frame.GetInt(fid::AnimationFrameSoundBalance), false, 1, 0, 0);
    }
    TPelObjRef action = frame.GetLinkedObject(fid::AnimationFrameAction);
    if (!action.IsEmpty() && action.GetIdLink().tableIndex == eActions) {
      // The name shows frames counted from 1, so index 4 reads "Frame #5".
      action.SetName(mActive.GetName().ToWString() + u": Frame #" + FromUtf8(std::to_string(index + 1)));
      ActionStarter().StartAction(action);
    }
  }
}

void TGAnimation::RemoveOwner(uint32_t entity) {
  // Removes one entry only: an owner listed twice has to be removed twice.
  auto found = std::find(mOwners.begin(), mOwners.end(), entity);
  if (found != mOwners.end()) mOwners.erase(found);
}

void TGAnimation::NotifyOwnersEnded() {
  std::vector<uint32_t> owners;
  // The list is emptied before the events go out, so a handler that calls RemoveOwner does not
  // disturb the loop, and a second call finds nobody to notify.
  owners.swap(mOwners);
  if (owners.empty()) return;
  ERegistry* registry = TProcessWide<ERegistry>::Get();
  if (!registry) return;
  const AnimationStoppedEvent event{this};
  for (uint32_t owner : owners) {
    // An owner may have lost its event component or be gone by now, and is then passed over.
    if (registry->Has<EEvents>(owner)) registry->Dispatch(owner, event);
  }
}

void TGAnimation::RestoreFromSavegame() {
  // The savegame's fields, whoever wrote them since construction.
  ReadPlaybackFields();
  // Continues with the time that PrepareForSave stored, so the current frame lasts only for the
  // rest of its pause.
  mClock->elapsed = mActive.GetInt(fid::AnimationCalledTime);
  if (mClock->index == -1) {
    mClock->index = 0;
    mClock->quick.ready = false;
    mActive.SetInt(fid::AnimationCurrentSpriteIndex, 0, kIfChanged);
  }
  const int32_t index = mClock->index;
  if (index >= 0 && index < static_cast<int32_t>(mFrames.size())) {
    mClock->shownFrame = index;
  } else {
    mClock->shownFrame = -1;
    // The saved index does not fit the frames there are now; -1 makes the next step begin a pass.
    if (index != -1) SetIndex(-1);
  }
  if (mOwnerObject.GetIdLink().tableIndex == eCursors) Deactivate();
  SetStoppedForMenu(false);
}

void TGAnimation::PrepareForSave() {
  // Only preloaded animations and running ones started by the user store their time; the others
  // are marked temporary.
  if (mState.preloaded || (mState.active && mState.startedByUser)) {
    mActive.SetInt(fid::AnimationCalledTime, mClock->elapsed, kIfChanged);
    mActive.SetTemporary(false);
  } else {
    mActive.SetTemporary(true);
  }
}

void TGAnimation::SetPositionAndSize(TPoint position, TSize size) {
  // The width carries the size in percent and the height is not used; -1 leaves the size as it is.
  TCAnimation::SetPositionAndSize(position, size.width == -1 ? -1.0f : static_cast<float>(size.width));
}

TRect TGAnimation::GetFrameRect() const {
  const TPictureIO* shown = Shown();
  if (!shown) return TRect();
  // The cast is needed because working out the position may hold and load the picture, so this
  // const method can change the frame's state.
  const TPoint position = const_cast<TGAnimation*>(this)->GetDrawPosition();
  return TRect(position.x, position.y, shown->GetWidth(), shown->GetHeight());
}

// Meant to be called with 0, 1 and then 2 ahead of Draw, since each step reads pointers that the
// one before asked for. Prefetches are only hints and leave the result of drawing unchanged.
void TGAnimation::PrefetchForDraw(int32_t step) const {
  if (step == 0) {
    // The animation itself.
    const char* const self = reinterpret_cast<const char*>(static_cast<const TCAnimation*>(this));
    for (size_t offset = 0; offset < sizeof(TGAnimation); offset += 64) __builtin_prefetch(self + offset);
    return;
  }
  const int32_t shown = mClock->shownFrame;
  const TPellucineObject* active = mActive.Get();
  const TPellucineObject* animation = mAnimation.Get();
  if (step == 1) {
    // Where the shown picture's pointer is, and the heads of the objects
    // whose fields give the position and the size.
    if (shown >= 0) __builtin_prefetch(&mFrames[static_cast<size_t>(shown)]);
    for (const TPellucineObject* object : {active, animation}) {
      if (!object) continue;
      __builtin_prefetch(object);
      __builtin_prefetch(reinterpret_cast<const char*>(object) + 64);
    }
    return;
  }
  if (shown >= 0) mFrames[static_cast<size_t>(shown)]->PrefetchForDraw();
  if (active) {
    active->PrefetchField(fid::AnimationSize, eFieldFloat);
    active->PrefetchField(fid::AnimationCurrentPosition, eFieldPoint);
  }
  if (animation) animation->PrefetchField(fid::AnimationCenter, eFieldPoint);
}

void TGAnimation::Draw(const TMatrix3& transform, float alpha, uint32_t colour, int32_t direction, TShader* shader) {
  if (mSkeleton) {
    DrawSkeleton(transform, alpha, colour, {});
    return;
  }
  if (mModelAnimation) {
    // The model draws into its render target, which is then the current
    // sprite, drawn as a frame picture is.
    mModelAnimation->Update(direction);
    const float fps = mState.modelSpeed;
    int32_t time = mClock->elapsed;
    const int32_t duration = pel_geometry::SaturateToInt32(mModelAnimation->GetDurationMs(fps));
    // Runs the model's time backwards: 300 of 1000 milliseconds gives 700. The check on the
    // duration avoids a remainder by zero.
    if (mState.replay == 1 && duration > 0) time = duration - (mClock->elapsed % duration);
    SetModelFrame(mModelAnimation->Draw(time, fps));
    mClock->shownFrame = kModelSprite;
    mModelAnimation->DrawSprite(transform, GetDrawPosition(), alpha, colour,
                                mActive.GetFloat(fid::AnimationSize) / 100.0f, shader);
    return;
  }
  TPictureIO* const shown = Shown();
  if (!shown) return;
  const int32_t index = mClock->index;
  const int32_t count = static_cast<int32_t>(mFrames.size());
  if (TPreloadQueue* queue = GetPreloadQueue(); queue && index >= 0 && index < count - 1) {
    // The next two frames are wanted soon: first in the queue.
    if (index < count - 2 && mFrames[index + 2]->GetPreloadState() == 1) queue->Prioritise(mFrames[index + 2].get());
    // Comes after the frame beyond it, so the nearer of the two ends up in front.
    if (mFrames[index + 1]->GetPreloadState() == 1) queue->Prioritise(mFrames[index + 1].get());
  }
  // The size is read once for the position and the scale.
  const float size = mActive.GetFloat(fid::AnimationSize);
  // The picture is shared and DrawPositionOf starts from its own position, so the draw position is
  // set only for this call and the old one put back afterwards.
  const TPoint saved = shown->GetPosition();
  HoldFrame(static_cast<size_t>(mClock->shownFrame));
  shown->EnsureLoaded(0);
  shown->SetPosition(DrawPositionOf(*shown, size));
  TColorBytes bytes;
  bytes.r = static_cast<uint8_t>(colour & 0xFF);
  bytes.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  bytes.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  shown->Draw(transform, alpha, bytes, size / 100.0f, shader);
  shown->SetPosition(saved);
}

void TGAnimation::DrawSkeleton(const TMatrix3& transform, float alpha, uint32_t colour,
                               const std::vector<TGAnimation*>& further) {
  if (!mSkeleton) return;
  const float t = static_cast<float>(mClock->elapsed) / 1000.0f;
  const int32_t replay = mState.replay;
  const bool opposite = mState.opposite;
  const bool backward = (replay == 0 && opposite) || (replay == 1 && !opposite);
  // Counts back from the real length including the pauses: 0.5 seconds into a pass of 2 shows 1.5.
  // The conversion to skeleton time comes only after that.
  const float time = backward ? SkeletonToRealTime(mSkeleton->GetHandleDuration(mSkeletonTrack)) - t : t;
  mSkeleton->SetTime(mSkeletonTrack, RealToSkeletonTime(time), true);
  for (TGAnimation* other : further) {
    // The other tracks are set on this skeleton, so those animations must share it. Each applies
    // its own pauses to the same elapsed time.
    if (other && other->mSkeleton) mSkeleton->SetMixTime(other->mSkeletonTrack, other->RealToSkeletonTime(t));
  }
  const float scale = mActive.GetFloat(fid::AnimationSize) / 100.0f;
  const TPoint position = *mActive.GetPoint(fid::AnimationCurrentPosition);
  const TPoint center = *mAnimation.GetPoint(fid::AnimationCenter);
  // Puts the scaled centre on the position: at size 50, position 400 and centre 60 give 370.
  mSkeleton->SetPosition(mSkeletonTrack, position.x - center.x * scale, position.y - center.y * scale);
  const bool mirrored = !mAnimation.GetLinkedObject(fid::AnimationMirror).IsEmpty();
  // A negative horizontal scale flips the skeleton about its origin.
  mSkeleton->SetScale(mSkeletonTrack, mirrored ? -scale : scale, scale);
  mSkeleton->Draw(mSkeletonTrack, transform, (colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                  ((colour >> 16) & 0xFF) / 255.0f, alpha);
}

// ---- THAnimation ----

THAnimation::THAnimation(const TPelObjRef& active, const TPelObjRef& animation) : TGAnimation(active, animation) {
  mActive.AttachScriptObject(this, false);
}

// Detaches before the base destructor deletes the active object, which must not call a handler
// that no longer exists.
THAnimation::~THAnimation() { mActive.DetachScriptObject(this); }

void THAnimation::OnFieldChanged(int32_t fieldId, TPellucineObject* /*object*/) {
  // Whatever order the object calls its handlers in, the reaction sees the
  // written value.
  ReadPlaybackFields();
  if (fieldId == fid::AnimationActive) {
    // Only switching on has work to do. Start sets the same field silently, so it does not come
    // back here.
    if (IsInactive()) return;
    if (IsTraceOn(TTraceFlags::kAnimation) && gLogLevel >= 2) {
      LogMessage(2, u"Activating preloaded animation: \"%s\" (Id: %d)", mActive.GetName().ToWString().c_str(),
                 mAnimation.GetIdLink().objectId);
    }
    Start(false, 100.0f);
    StepFrame(false);
  } else if (fieldId == fid::AnimationFirstFrame || fieldId == fid::AnimationLastFrame) {
    const int32_t value = mActive.GetInt(fieldId);
    // With ten frames 12 becomes 10 and 0 becomes 1. Without frames the result is 1.
    const int32_t bounded = std::max(1, std::min(value, static_cast<int32_t>(mFrames.size())));
    if (bounded != value) WriteInt(fieldId, fieldId == fid::AnimationFirstFrame ? mState.first : mState.last, bounded);
    // If the current frame now lies outside the range, this step leaves it without waiting for its
    // pause.
    StepFrame(false);
  }
}
