// Walking and turning: the per-frame update (idle test, walk step, the
// interaction target, following), planning a walk through the way system,
// the step along it in slide and frame mode, arrival with the stored
// destination command, turn animations and 3D-model turns, nearness, the
// action areas and the walking sound.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "actions/character/Character.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/RuntimeHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/scene/SceneActionArea.h"
#include "scene/services/SceneShellService.h"
#include "sound/SoundInterface.h"

namespace {

// Moves a character through its scene. WalkTo plans the way and sets the state to walking or lets
// a turn go first; Update then runs each frame, refreshing the animation before WalkStep moves the
// character. A command waiting at the destination runs on arrival, or, with mDestinationPending
// set, after the turn towards the object. A destination equal to the position means nothing is
// left to walk, and the end of a turn relies on that. Position writes during a walk go without
// notification, since a notified one would stop it.
struct TUnreachableWalkTarget {
  TPoint point{-1, -1};
};

constexpr TPoint kNoPoint{-1, -1};

// The shortest way round the circle for two directions of 0 to 359: for 350 and 10 the three
// values are 340, 700 and 20, so the result is 20.
int32_t AngularDistance(int32_t a, int32_t b) {
  return std::min({std::abs(a - b), std::abs(a - b + 360), std::abs(a - b - 360)});
}

bool ContainsArea(const std::vector<TPelObjRef>& areas, const TPelObjRef& area) {
  return std::find(areas.begin(), areas.end(), area) != areas.end();
}

// The frame of `direction` in a full-turn animation of `frames` frames
// spaced evenly from `first`.
int32_t TurnFrame(int32_t direction, int32_t first, int32_t frames) {
  int32_t offset = direction - first;
  // Brings directions below the first frame's into the circle. With 36 frames from 90 and a
  // direction of 45, the offset is 315, and 315 / 10 is cut to frame 31. The frame count must be
  // above 0.
  if (offset < 0) offset += 360;
  const auto frame = static_cast<int32_t>(static_cast<double>(offset) / (360.0 / frames));
  return ((frame % frames) + frames) % frames;
}

}  // namespace

// The target of the latest walk WalkTo gave up for want of a path; (-1, -1) before the first one.
TPoint GetLastUnreachableWalkTarget() { return TProcessWide<TUnreachableWalkTarget>::Instance().point; }

int32_t WalkingSoundDecibels(float size) {
  const float clamped = std::clamp(size, 0.0f, 100.0f);
  // Size 0 is taken out before the logarithm. Size 100 gives 0, 50 gives -6 and 10 gives -20
  // decibels; larger sizes count as 100.
  if (clamped <= 0.0f) return kSilentDecibels;
  return std::max(kSilentDecibels, static_cast<int32_t>(20.0 * std::log10(clamped / 100.0)));
}

int32_t WalkingSoundBalance(int32_t x, int32_t screenWidth) {
  if (screenWidth <= 0) return 0;
  const int32_t rel = std::clamp(x, 0, screenWidth);
  // On a screen 1600 wide, x 0 gives -100, 800 gives 0 and 1600 gives 100. Places off the screen
  // count as its edge.
  return static_cast<int32_t>(static_cast<double>(rel) / (screenWidth * 0.5) * 100.0 - 100.0);
}

// Searches the registry and returns the first running character for this data object, or null,
// which callers have to test.
TGCharacter* FindRuntimeCharacter(const TPelObjRef& character) {
  if (character.IsEmpty()) return nullptr;
  TGCharacter* found = nullptr;
  GetRegistry().Each<TGCharacter*>([&](TEntity, TGCharacter* runtime) {
    if (!found && runtime->GetCharacterObject() == character) found = runtime;
  });
  return found;
}

void TGCharacter::Update(int32_t dt) {
  UpdateWalkingSound();
  if (IsOnCurrentScene()) {
    // The clocks run only on the shown scene, so time spent elsewhere brings neither a long step
    // nor an idle animation on return.
    mWalkClock += dt;
    mIdleClock += dt;
    mModelTurnClock += dt;
    mFollowClock += dt;
    if (mWalkingSoundPlaying) UpdateWalkingSoundPan();
    const int32_t animState = mCharacter.GetInt(fid::CharacterAnimState);
    if (animState != eRandomAnim) {
      // Walking, a text or dialog, and any animation besides standing restart the wait, so the
      // threshold measures undisturbed standing.
      if (mState == eStateWalking || !ActionShell().IsTextAndDialogIdle() ||
          (animState != eNoAnim && animState != eStandingAnim))
        mIdleClock = 0;
      if (mIdleClock > mIdleThreshold) {
        PlayRandomAnimation();
        // A new delay is drawn even if no idle animation could be played; otherwise the search
        // would be repeated every frame.
        ResetRandomAnimationTimer();
      }
    }
    // Before the step, because WalkStep reads the frame and the step list of the animation that
    // fits the present state.
    RefreshAnimation();
    WalkStep();
  } else if (mCurrentAnimation) {
    HideCurrentAnimation();
  }

  // An interaction with a character that has no fixed spot: it runs once
  // the two are near. One that waits for a turn runs at the turn's end; a
  // turn that is not waited for keeps running, so the target is forgotten
  // here (else the command would run again every frame of the turn).
  const TPelObjRef target = mCharacter.GetLinkedObject(fid::CharacterActionCharacter);
  if (!mDestinationPending && !target.IsEmpty() && *target.GetPoint(fid::CharacterActionDestPosition) == kNoPoint) {
    TGCharacter* other = FindRuntimeCharacter(target);
    if (other && other->IsNear(mCharacter, false)) {
      ActionShell().ExecuteDestinationCommandAtEntity(static_cast<int32_t>(other->entity));
      if (mState != eStateTurning) {
        StopWalking();
      } else {
        mCharacter.SetLink(fid::CharacterActionCharacter, TPelObjRef(), false);
      }
    }
  }

  const TPelObjRef followed = mCharacter.GetLinkedObject(fid::CharacterFollowCharacter);
  if (followed.IsEmpty() ||
      followed.GetLinkedObject(fid::CharacterScene) != mCharacter.GetLinkedObject(fid::CharacterScene))
    return;
  // Reaching the followed character ends the walk. The follow action is not started while it still
  // runs, but starts again once it has ended and the two are still near.
  if (IsNear(followed, true)) {
    StopWalking();
    const TPelObjRef action = mCharacter.GetLinkedObject(fid::CharacterFollowAction);
    if (!action.IsEmpty() && !IsActionRunning(action)) StartAction(action);
    // The target moves, so the destination is renewed at most once a second; the notified write
    // plans a new walk through OnFieldChanged.
    mFollowClock = 0;
  } else if (mFollowClock >= 1000) {
    mCharacter.SetPoint(fid::CharacterDestination, *followed.GetPoint(fid::CharacterPosition), ENotifyMode::IfChanged);
    mFollowClock = 0;
  }
}

void TGCharacter::WalkTo(TPoint dest, bool keepDestinationObject, bool noPathSearch, bool direct) {
  // Plans a walk from mPosition and starts it or its opening turn. `direct` asks for a direct move
  // without a path search; otherwise a straight line is taken if it crosses no border, and a path
  // through the way points if it does. `noPathSearch` rules out the last. Unless told to keep it,
  // the walk forgets the destination object.
  if (!keepDestinationObject) mCharacter.SetLink(fid::CharacterDestinationObject, TPelObjRef(), false);
  // Without a walkable area only way points can be reached, so the nearest one replaces the
  // target.
  if (!mHasWalkableArea) {
    dest = *mWaySystem.FindNearestWayPoint(dest).GetPoint(fid::PointPosition);
    mCharacter.SetPoint(fid::CharacterDestination, dest, ENotifyMode::Never);
  }
  if (mPosition == dest) {
    StopWalking();
    return;
  }
  if (direct) {
    if (mWaySystem.FindDirectMove(mPosition, dest)) {
      // The way system may settle on another end than the one asked for, so the field takes over
      // its result.
      mCharacter.SetPoint(fid::CharacterDestination, mWaySystem.GetFinalDestination(), ENotifyMode::Never);
      TurnTo(mWaySystem.GetDirectionToNextPoint(mPosition), false);
    } else {
      const int32_t d =
          GetDirectionAngle(static_cast<float>(dest.x - mPosition.x), static_cast<float>(dest.y - mPosition.y));
      // With no direct move possible the character only faces that way; the destination becomes
      // its own position.
      mDirectionIndex = GetDirectionAnimIndex(d, 0);
      mCharacter.SetInt(fid::CharacterDirection, d, ENotifyMode::Never);
      mCharacter.SetPoint(fid::CharacterDestination, mPosition, ENotifyMode::Never);
      StopWalking();
      return;
    }
  } else if (!mWaySystem.CrossesBorder(mPosition, dest)) {
    mWaySystem.SetDirectDestination(dest);
    const int32_t d = mWaySystem.GetDirectionToNextPoint(mPosition);
    mDirectionIndex = GetDirectionAnimIndex(d, 0);
    TurnTo(d, false);
  } else {
    const TPelObjRef nearest = mWaySystem.FindNearestWayPoint(dest);
    if (nearest.IsEmpty() || noPathSearch || !mWaySystem.FindPath(nearest, mPosition, dest)) {
      TProcessWide<TUnreachableWalkTarget>::Instance().point = dest;
      // The character stays, and the destination must say so: a turn still running would otherwise
      // walk on when it ends.
      mCharacter.SetPoint(fid::CharacterDestination, mPosition, ENotifyMode::Never);
      StopWalking();
      return;
    }
    mCharacter.SetPoint(fid::CharacterDestination, mWaySystem.GetFinalDestination(), ENotifyMode::Never);
    const int32_t d = mWaySystem.GetDirectionToNextPoint(mPosition);
    mDirectionIndex = GetDirectionAnimIndex(d, 0);
    TurnTo(d, false);
  }
  // If TurnTo started a turn, the state is left alone; the turn's end goes over to walking because
  // the destination still differs from the position.
  if (mState != eStateTurning) mState = eStateWalking;
  RefreshAnimation();
}

// The destination command that waited for the end of a turn.
void TGCharacter::RunPendingDestination() {
  const TPelObjRef object = mCharacter.GetLinkedObject(fid::CharacterDestinationObject);
  if (!object.IsEmpty()) {
    // Cleared before the command runs, so a new destination object set by the command is not
    // wiped.
    mCharacter.SetLink(fid::CharacterDestinationObject, TPelObjRef(), true);
    ActionShell().ExecuteDestinationCommandAtObject(object, mCharacter);
  }
  const TPelObjRef target = mCharacter.GetLinkedObject(fid::CharacterActionCharacter);
  if (!target.IsEmpty()) {
    mCharacter.SetLink(fid::CharacterActionCharacter, TPelObjRef(), true);
    TGCharacter* other = FindRuntimeCharacter(target);
    // Tested again, as the other character may have moved off during the turn.
    if (other && other->IsNear(mCharacter, false)) {
      ActionShell().ExecuteDestinationCommandAtEntity(static_cast<int32_t>(other->entity));
      StopWalking();
    }
  }
  // Reset last: while it is set, StopWalking leaves the destination links alone.
  mDestinationPending = false;
}

// The end of a turn: walking on while the destination lies ahead.
void TGCharacter::EndTurn() {
  // The previous state is still turning when RefreshAnimation runs, and that is how it knows to
  // run a pending destination command.
  mState = *mCharacter.GetPoint(fid::CharacterDestination) == *mCharacter.GetPoint(fid::CharacterPosition)
               ? eStateStanding
               : eStateWalking;
  RefreshAnimation();
}

bool TGCharacter::StepModelTurn() {
  const int32_t c = mModelTurnStart;
  const int32_t b = mCharacter.GetInt(fid::CharacterDirection);
  // The start is shifted by a full circle where that shortens the way: from 350 to 10 it becomes
  // -10, from 10 to 350 it becomes 370. The direction shown may thus lie outside 0 to 359 for a
  // while.
  int32_t s = c;
  if (std::abs(b - c - 360) < std::abs(b - c) && std::abs(b - c - 360) < std::abs(b - c + 360)) {
    s = c + 360;
  } else if (std::abs(b - c + 360) < std::abs(b - c)) {
    s = c - 360;
  }
  const int32_t turnSpeed = mCurrentOutfit.GetInt(fid::OutfitModelTurnSpeed);
  const int32_t angle = AngularDistance(c, b);
  if (turnSpeed <= 0 || angle == 0) {
    // No speed, or no angle to turn, gives a duration that never ends the
    // turn.
    if (turnSpeed <= 0)
      PEL_LOG_WARNING(u"Character \"%s\" has a model turn speed of %d: it turns at once",
                      mCharacter.GetName().ToWString().c_str(), turnSpeed);
    mModelDirection = b;
    return true;
  }
  // In milliseconds: 90 degrees take 450 at speed 100 and 900 at speed 50.
  const double duration = angle * 5 / (turnSpeed / 100.0);
  // The clock beyond the duration holds the end (the easing turns back
  // after it).
  const double t = std::min(1.0, mModelTurnClock / duration);
  // A cosine easing that starts and ends slowly: 0 at the start, 0.5 half-way, 1 at the end, so a
  // turn from 0 to 90 stands at 45 after half the time.
  const double e = (1.0 - std::cos(std::numbers::pi * t)) / 2.0;
  mModelDirection = static_cast<int32_t>((1.0 - e) * s + e * b);
  // Ends within 5 degrees of the target instead of waiting for the slow last part.
  return std::abs(b - mModelDirection) < 5;
}

namespace {

// Some frame of a frame-mode walk moves the character: its step, or the
// outfit's speed for a frame without one, is not 0.
bool HasFrameStep(const TFloatList& steps, int32_t frames, float outfitSpeed) {
  for (int32_t i = 0; i < frames; ++i) {
    const float step = static_cast<size_t>(i) < steps.size() ? steps[static_cast<size_t>(i)] : outfitSpeed;
    if (step != 0.0f) return true;
  }
  return false;
}

// The animation's frame no longer changes by itself: it ran out of loops
// and stays on its frame, or the frame is held until a forced step.
bool FrameStandsStill(const TCAnimation& animation) {
  return animation.IsInactive() || animation.GetCurrentFramePause() < 0;
}

}  // namespace

void TGCharacter::WalkStep() {
  // A turn that ends here may go straight over to walking, and the first step is then taken in the
  // same call. Turns from a start and end pair have no target frame; they end in RefreshAnimation
  // once their animation is gone.
  if (mState == eStateTurning) {
    bool ended = false;
    if (mCurrentAnimation && mCurrentAnimation->HasModel()) {
      ended = StepModelTurn();
    } else if (mTurnTargetFrame != -1) {
      // A frame that stands still never reaches the target: the turn ends.
      ended = !mCurrentAnimation || mCurrentAnimation->GetCurrentFrame() == mTurnTargetFrame ||
              FrameStandsStill(*mCurrentAnimation);
    }
    if (ended) EndTurn();
  }
  if (mState != eStateWalking) return;

  bool timeBased = true;
  float speed = static_cast<float>(mCurrentOutfit.GetInt(fid::OutfitCharacterSpeed));
  if (mCurrentAnimation) {
    TFloatList steps;
    mCurrentAnimation->GetAnimationObject().GetFloatList(fid::AnimationWalkSteps, steps);
    const int32_t f = mCurrentAnimation->GetCurrentFrame();
    auto inList = [&](int32_t i) { return i >= 0 && static_cast<size_t>(i) < steps.size(); };
    if (mCurrentOutfit.GetBool(fid::OutfitSlideWalkAnimation)) {
      // In slide mode the entry of the current frame is a speed per second, scaled by the elapsed
      // time below.
      if (inList(f)) speed = steps[static_cast<size_t>(f)];
      mLastWalkFrame = f;
    } else if (const int32_t frames = mCurrentAnimation->GetFrameCount();
               frames < 2 || !HasFrameStep(steps, frames, speed)) {
      // A walk animation of one frame, or whose frames all step 0, never
      // moves in frame mode: it arrives at once below.
      speed = 0.0f;
    } else if (FrameStandsStill(*mCurrentAnimation)) {
      // Its frame no longer changes (a walk animation that ran out of loops,
      // a held frame): the character slides on at the outfit's speed.
      mLastWalkFrame = f;
    } else {
      // In frame mode the character moves only when the frame changes, by the step of the frame
      // just left: going from frame 3 to 4 uses entry 3. This keeps the feet from sliding.
      if (f == mLastWalkFrame) return;
      timeBased = false;
      if (inList(mLastWalkFrame)) speed = steps[static_cast<size_t>(mLastWalkFrame)];
      mLastWalkFrame = f;
      // A single frame with step 0 is a pause in the walk. Without this return the test below
      // would take it for an arrival.
      if (speed == 0.0f) return;
    }
  }
  const float size = mCharacter.GetFloat(fid::CharacterSize);
  // At size 50, speed 200 and 40 ms: 0.5 * 200 = 100 per second, and 100 / 1000 * 40 gives 4
  // pixels. In frame mode the 100 would be the whole step.
  float distance = size / 100.0f * speed;
  if (timeBased) distance = distance / 1000.0f * static_cast<float>(mWalkClock);
  // The time is used up; left standing it would be counted again in the next step.
  mWalkClock = 0;

  int32_t dir = -1;
  bool arrived = false;
  // Written as negations so that a value that is not a number also ends the walk.
  if (!(speed > 0.0f) || !(size > 0.0f)) {
    // No forward movement would ever end the walk: it arrives at once.
    PEL_LOG_WARNING(u"Character \"%s\" walks with speed %d at size %d: it arrives at once",
                    mCharacter.GetName().ToWString().c_str(), static_cast<int32_t>(speed), static_cast<int32_t>(size));
    const TPoint end = mWaySystem.GetFinalDestination();
    mWalkX = static_cast<float>(end.x);
    mWalkY = static_cast<float>(end.y);
    arrived = true;
  } else {
    // mWalkX and mWalkY keep the fractions that the whole-number position loses, so steps below
    // one pixel still add up.
    arrived = mWaySystem.Advance(mWalkX, mWalkY, dir, distance);
  }
  MoveTo(TPoint(static_cast<int32_t>(mWalkX), static_cast<int32_t>(mWalkY)));

  if (!arrived) {
    // With the threshold set, bends under 60 degrees change the direction without a turn
    // animation.
    if (dir != -1) TurnTo(dir, true);
  } else if (const TPelObjRef object = mCharacter.GetLinkedObject(fid::CharacterDestinationObject); !object.IsEmpty()) {
    const int32_t direction = object.GetInt(fid::ObjectDirection);
    if (direction != -1) TurnTo(direction, false);
    // Set before StopWalking, which would otherwise clear the object. StopWalking leaves the
    // turning state alone, so the command below is skipped and runs when the turn ends.
    if (mState == eStateTurning) mDestinationPending = true;
    StopWalking();
    if (mState == eStateStanding) {
      // `object` is a copy taken before StopWalking cleared the link, so the command still knows
      // its target.
      ActionShell().ExecuteDestinationCommandAtObject(object, mCharacter);
      mCharacter.SetLink(fid::CharacterDestinationObject, TPelObjRef(), true);
    }
  } else {
    const TPelObjRef target = mCharacter.GetLinkedObject(fid::CharacterActionCharacter);
    // Only characters with a fixed spot are handled on arrival; for the others Update tests the
    // nearness each frame.
    if (!target.IsEmpty() && *target.GetPoint(fid::CharacterActionDestPosition) != kNoPoint) {
      TGCharacter* other = FindRuntimeCharacter(target);
      if (other && other->IsNear(mCharacter, false))
        ActionShell().ExecuteDestinationCommandAtEntity(static_cast<int32_t>(other->entity));
    }
    StopWalking();
  }
  UpdateActionAreas();
}

void TGCharacter::MoveTo(TPoint position) {
  mPosition = position;
  ERegistry& registry = GetRegistry();
  registry.Get<EWalkPosition>(entity).position = position;
  // The order among the scene's entities follows y, so it has to change with each move.
  registry.Get<EParent>(entity).order = static_cast<float>(position.y);
  mCharacter.SetPoint(fid::CharacterPosition, position, ENotifyMode::Never);
}

void TGCharacter::StopWalking() {
  if (mState == eStateWalking) {
    mState = eStateStanding;
    mCharacter.SetInt(fid::CharacterState, eStateStanding, ENotifyMode::Never);
  }
  // Done in every state, not just while walking: a destination that differs from the position
  // would make the end of a turn start a walk.
  mCharacter.SetPoint(fid::CharacterDestination, *mCharacter.GetPoint(fid::CharacterPosition), ENotifyMode::Never);
  if (!mDestinationPending) {
    mCharacter.SetLink(fid::CharacterDestinationObject, TPelObjRef(), false);
    mCharacter.SetLink(fid::CharacterActionCharacter, TPelObjRef(), false);
  }
}

// Jumps to the end of a running walk instead of waiting for it. The character turns to the
// destination object's direction if it has one, but the object's command is not run here.
void TGCharacter::FinishWalk() {
  if (mState == eStateWalking) {
    TakePosition(mWaySystem.GetFinalDestination());
    mCharacter.SetPoint(fid::CharacterPosition, mPosition, ENotifyMode::Never);
  }
  const TPelObjRef object = mCharacter.GetLinkedObject(fid::CharacterDestinationObject);
  if (!object.IsEmpty() && !mDestinationPending) {
    const int32_t direction = object.GetInt(fid::ObjectDirection);
    if (direction != -1) TurnTo(direction, false);
    mCharacter.SetLink(fid::CharacterDestinationObject, TPelObjRef(), true);
  }
  StopWalking();
}

// The direction field changes at once; what follows only decides how the turn is shown. A fitting
// start and end pair is tried first, then the full-turn animation, and with neither the character
// simply faces the new way at the next refresh.
void TGCharacter::TurnTo(int32_t direction, bool threshold) {
  const int32_t old = mCharacter.GetInt(fid::CharacterDirection);
  mCharacter.SetInt(fid::CharacterDirection, direction, ENotifyMode::Never);
  if (!IsOnCurrentScene() || old == direction) return;
  const int32_t distance = AngularDistance(old, direction);
  if (threshold && distance < 60) return;
  // The first pass takes only pairs whose end fits better than their start, the second any pair
  // within 30 degrees at both ends. For a pair 0 to 90, a turn from 10 to 95 (10 and 5 off)
  // matches in the first pass, one from 5 to 95 (5 and 5) in the second.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < mTurnPairs.size(); ++i) {
      const int32_t ds = AngularDistance(mTurnPairs[i].start, old);
      const int32_t de = AngularDistance(mTurnPairs[i].end, direction);
      if (ds >= 30 || de >= 30 || (pass == 0 && de >= ds)) continue;
      // Set before PlayAnimation, which would call StopWalking and drop the destination if the
      // state were still talking.
      mState = eStateTurning;
      mTurnTargetFrame = -1;
      // mTurnPairs and mTurnAnimations share their indices.
      PlayAnimation(TPelObjRef::FromPointer(mTurnAnimations.At(i)), kTurnAnim, false, -1);
      return;
    }
  }
  if (mFullTurnAnimation.IsEmpty() || distance <= 30) return;
  if (AnimationHasOutfitModel(mFullTurnAnimation)) {
    mFullTurnAnimation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::IfChanged);
    PlayAnimation(mFullTurnAnimation, kTurnAnim, false, -1);
    mState = eStateTurning;
    mModelTurnClock = 0;
    mModelTurnStart = old;
    mModelDirection = old;
    return;
  }
  const int32_t frames = mFullTurnAnimation.GetListCount(fid::AnimationSprites);
  if (frames <= 0) return;
  const int32_t first = mFullTurnAnimation.GetInt(fid::AnimationDirection);
  const int32_t j = TurnFrame(old, first, frames);
  const int32_t k = TurnFrame(direction, first, frames);
  // Both directions fall on the same frame, so there is nothing to play, and the state stays as it
  // was.
  if (j == k) return;
  // Counts the frames forward across the end of the list: with 36 frames, 34 to 2 is 36 - 34 + 2 =
  // 4 and plays forward, while 2 to 34 is 32, more than half, and plays backwards.
  const int32_t forward = j < k ? k - j : frames - j + k;
  mTurnTargetFrame = k;
  mState = eStateTurning;
  PlayAnimation(mFullTurnAnimation, kTurnAnim, forward > frames / 2, j);
}

void TGCharacter::OnDirectionChanged(int32_t direction) {
  // The field already holds the new direction, but TurnTo reads the old one from it; without
  // putting that back it would see no change and return.
  mCharacter.SetInt(fid::CharacterDirection, mLastDirection, ENotifyMode::Never);
  TurnTo(direction, false);
  RefreshAnimation();
}

bool TGCharacter::IsNear(const TPelObjRef& other, bool follow) const {
  if (other.GetLinkedObject(fid::CharacterScene) != mCharacter.GetLinkedObject(fid::CharacterScene)) return false;
  const TPoint at = *other.GetPoint(fid::CharacterPosition);
  // Horizontal and vertical distance added up, not the straight line, so the area reached is a
  // diamond.
  const int32_t distance = std::abs(at.x - mPosition.x) + std::abs(at.y - mPosition.y);
  int32_t reach = 50;
  if (follow) {
    // The reach shrinks with the mean size of the two: 100 at sizes 100 and 60 gives 80.
    reach =
        static_cast<int32_t>(mCharacter.GetInt(fid::CharacterFollowReachDistance) *
                             (mCharacter.GetFloat(fid::CharacterSize) + other.GetFloat(fid::CharacterSize)) / 200.0f);
  } else if (const TPoint spot = *mCharacter.GetPoint(fid::CharacterActionDestPosition); spot != kNoPoint) {
    // With a fixed spot the other character has to stand exactly on it; distance does not count.
    return spot == at;
  } else if (mCurrentAnimation && mCurrentAnimation->HasValidSpriteIndex() && mCurrentAnimation->GetCurrentSprite()) {
    // One and a half times the width of the sprite shown: 80 pixels give a reach of 120 instead of
    // 50.
    reach = static_cast<int32_t>(1.5 * mCurrentAnimation->GetCurrentSprite()->GetPixelWidth());
  }
  return distance <= reach && !mWaySystem.CrossesBorder(mPosition, mPosition);
}

// The follow ends before the other character is noted: ending it stops the
// walk, which forgets the character walked up to.
void TGCharacter::WalkToCharacter(TGCharacter* other, int32_t event) {
  if (!other) return;
  const TPelObjRef target = other->GetCharacterObject();
  mCharacter.SetLink(fid::CharacterFollowCharacter, TPelObjRef(), true);
  mCharacter.SetLink(fid::CharacterActionCharacter, target, false);
  // On different scenes the target is only noted; no walk starts and no command is set.
  if (target.GetLinkedObject(fid::CharacterScene) == mCharacter.GetLinkedObject(fid::CharacterScene)) {
    const TPoint spot = *target.GetPoint(fid::CharacterActionDestPosition);
    mCharacter.SetPoint(fid::CharacterDestination, spot != kNoPoint ? spot : other->GetPosition(),
                        ENotifyMode::IfChanged);
    ActionShell().SetDestinationCommand(event);
  }
  mFollowClock = 0;
}

void TGCharacter::WalkToCharacter(const TPelObjRef& other, int32_t event) {
  WalkToCharacter(FindRuntimeCharacter(other), event);
}

// Walks are planned from mPosition, so it is moved to the nearest walkable point, and the
// registry's position and order follow it.
void TGCharacter::SnapToWalkableArea() {
  const TPoint snapped = mWaySystem.NearestWalkablePoint(mPosition);
  mPosition = snapped;
  ERegistry& registry = GetRegistry();
  registry.Get<EWalkPosition>(entity).position = snapped;
  registry.Get<EParent>(entity).order = static_cast<float>(snapped.y);
}

void TGCharacter::OnWaySystemChanged(const TPelObjRef& waySystem, bool rebuild) {
  mHasWalkableArea = mWaySystem.Load(waySystem);
  if (rebuild) mWaySystem.RebuildScaleTable();
  // A walk planned through the old way system has no meaning in the new one, so it ends here.
  if (mState != eStateUnset && mState != eStateStanding) StopWalking();
}

void TGCharacter::UpdateActionAreas() {
  const TSceneActionAreas* areas = GetSceneActionAreas(mCharacter.GetLinkedObject(fid::CharacterScene));
  // Without areas for the scene the remembered ones stay as they are, and no events are raised.
  if (!areas) return;
  std::vector<TPelObjRef> now;
  for (const std::unique_ptr<TSceneActionArea>& area : *areas)
    if (area->IsActiveFor(mCharacter) && area->Contains(mPosition)) now.push_back(area->GetArea());
  auto events = [this](const TPelObjRef& area, bool entered) {
    ActionShell().ActionAreaEvent(entered, area, mCharacter);
    TPellucineObjectList actions;
    area.GetLinks(fid::ActionAreaActions, false, actions);
    for (TPellucineObject* raw : actions) {
      const TPelObjRef areaAction = TPelObjRef::FromPointer(raw);
      const TPelObjRef who = areaAction.GetLinkedObject(fid::AreaActionCharacter);
      // An action counts for this character if it names it, names any character or names none.
      if (!(who.IsAnyObject() || who.IsEmpty() || who == mCharacter)) continue;
      const TPelObjRef action = areaAction.GetLinkedObject(fid::AreaActionAction);
      // Type 29 runs on entering and type 30 on leaving.
      if (action.GetInt(fid::ActionExecutionType) == (entered ? 29 : 30)) StartAction(action);
    }
  };
  // Leaving comes before entering, and an area in both lists raises nothing: from {A, B} to {B,
  // C}, A is left and then C is entered.
  for (const TPelObjRef& area : mActionAreas)
    if (!ContainsArea(now, area)) events(area, false);
  for (const TPelObjRef& area : now)
    if (!ContainsArea(mActionAreas, area)) events(area, true);
  mActionAreas = std::move(now);
}

void TGCharacter::SetWalkingSound(const std::u16string& path) {
  // The old sound is stopped by its path, so this must come before the path is replaced. A walk
  // under way gets the new sound at once.
  StopWalkingSound();
  mWalkingSound = path;
  mWalkingSoundSet = !path.empty();
  UpdateWalkingSound();
}

void TGCharacter::WalkingSoundLevel(int32_t& decibels, int32_t& balance) const {
  int32_t scroll = 0;
  const TEntity scene = SceneShell().GetCurrentSceneEntity();
  ERegistry& registry = GetRegistry();
  if (scene != kNoEntity && registry.Has<RSceneScroll>(scene))
    scroll = static_cast<int32_t>(registry.Get<RSceneScroll>(scene).scrollX);
  // The balance follows the place on the screen, not in the scene: x 1500 with a scroll of 900
  // counts as 600, the middle of a screen 1200 wide.
  balance = WalkingSoundBalance(mPosition.x - scroll, ActionShell().GetResolution().width);
  decibels = WalkingSoundDecibels(mCharacter.GetFloat(fid::CharacterSize));
}

// Started once when a walk on the shown scene begins; afterwards only its
// volume and balance change.
void TGCharacter::UpdateWalkingSound() {
  const bool wanted = mState == eStateWalking && mWalkingSoundSet && IsOnCurrentScene();
  if (wanted && !mWalkingSoundPlaying) {
    int32_t decibels = 0;
    int32_t balance = 0;
    WalkingSoundLevel(decibels, balance);
    SoundInterface().StartSound(mWalkingSound, TPelObjRef(), decibels, balance, true, 3, 0, 0);
    mWalkingSoundPlaying = true;
  } else if (!wanted && mWalkingSoundPlaying) {
    StopWalkingSound();
  }
}

void TGCharacter::UpdateWalkingSoundPan() {
  int32_t decibels = 0;
  int32_t balance = 0;
  WalkingSoundLevel(decibels, balance);
  // A copy is normalized for the lookup by name; the path as set stays in the member.
  std::u16string path = mWalkingSound;
  NormalizePath(path);
  SoundInterface().SetSoundPropertiesByName(path, decibels, balance, 3, true, 0);
}

void TGCharacter::StopWalkingSound() {
  if (!mWalkingSoundPlaying) return;
  SoundInterface().StopSoundByName(mWalkingSound);
  mWalkingSoundPlaying = false;
}
