// TGameScroll: the game control's view over scenes larger than the screen,
// one part of the game control (TGameControl::GetScroll) like its timers:
// the scroll target the view glides to, the seconds the glide has run and
// its direction, the scroll speed and smooth scrolling, and whether the
// mouse stands in the zone at the screen edges. The view itself is the
// current scene's RSceneScroll component (GameScroll.cpp).
//
// Main thread only.
#pragma once

#include <cstdint>

class TGameControl;
class TGScene;
class TShellCharacter;

// The velocities of the scroll at the screen edges, horizontal and vertical,
// each in [-1, 1], kept for the whole process
// (TProcessWide<TEdgeScrollVelocity>::Instance()).
struct TEdgeScrollVelocity {
  float x = 0.0f;
  float y = 0.0f;
};

class TGameScroll {
 public:
  // The scene, characters and mouse are the control's.
  explicit TGameScroll(TGameControl& control);
  TGameScroll(const TGameScroll&) = delete;
  TGameScroll& operator=(const TGameScroll&) = delete;

  // The scroll target (pixels): where UpdateScroll moves the current
  // scene's view. SetScrollPosition puts the view and the target there at
  // once, without limits; SetScrollTarget moves only the target.
  void SetScrollPosition(float x, float y);
  void SetScrollTarget(float x, float y) {
    mTargetX = x;
    mTargetY = y;
  }
  float GetScrollX() const { return mTargetX; }
  float GetScrollY() const { return mTargetY; }
  // The current scene's scroll at the screen edges on or off.
  void SetEdgeScroll(bool on);
  // A new GameScrollToPoint: the scroll motion eases in again.
  void ResetScrollToPoint() { mElapsed = 0.0f; }
  float GetScrollElapsed() const { return mElapsed; }
  // Pixels per millisecond (GameScrollSpeed / 1000).
  void SetScrollSpeed(float pixelsPerMs) { mSpeed = pixelsPerMs; }
  float GetScrollSpeed() const { return mSpeed; }
  bool IsMouseInScrollZone() const { return mMouseInScrollZone; }

  // On a scene that is no menu, for the scroll character while the game
  // centres on it and it stands on the scene shown: the scroll directions
  // toward it (GameScrollDirectionHorizontal 1 left / 2 right,
  // GameScrollDirectionVertical 3 up / 4 down, silently), the scene's
  // scroll position, kept inside the background, as the target, and the
  // motion stopped.
  void ScrollToCharacter(TShellCharacter* character);
  // The per-frame step of the view towards the target (GameScrollToPoint
  // while GameScrollTo is set, else the scroll character once it nears the
  // edge of the view), at the scroll speed, eased with smooth scrolling;
  // `dt` in ms.
  void UpdateScroll(int32_t dt);
  // The view moved by the mouse at the screen edges of a scene that scrolls
  // on edges, gliding out with smooth scrolling; `dt` in ms.
  void EdgeScroll(int32_t dt);
  // The view at GameScrollToPoint at once (a skipped cutscene), or centred
  // on the current character when the game centres on it; GameScrollTo
  // cleared.
  void JumpToScrollPoint();
  // The view centred on the current character when it stands on `scene`
  // (null: the current scene; a scene being entered is not current yet);
  // the scroll directions reset.
  void CenterOnCurrentCharacter(const TGScene* scene);
  // The scroll motion at rest: no elapsed time, no direction.
  void StopScrollMotion();

 private:
  TGameControl& mControl;
  float mTargetX = 0.0f;
  float mTargetY = 0.0f;
  float mElapsed = 0.0f;
  // The motion's unit direction ((0, 0) at rest).
  float mDirectionX = 0.0f;
  float mDirectionY = 0.0f;
  float mSpeed = 0.0f;
  bool mSmoothScrolling = true;
  bool mMouseInScrollZone = true;
};
