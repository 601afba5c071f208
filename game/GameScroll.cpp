// The game control's view over scenes larger than the screen: the per-frame
// glide towards the scroll target, the scroll at the screen edges, the
// scroll to the scroll character, the jump to GameScrollToPoint and the
// centring on the current character. The view is the current scene's
// RSceneScroll component, which the scene's update pass turns into the
// transform that everything on the scene is drawn and hit through.
#include "game/GameScroll.h"

#include <algorithm>
#include <cmath>

#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/CharacterList.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/TextSpeaker.h"

namespace {

// The weight of the mouse in the edge velocity of each frame with smooth
// scrolling; without the mouse the velocity keeps 1 - k of itself a frame.
constexpr double kEdgeSmoothing = 0.1;

RSceneScroll* SceneScroll(const TGScene* scene) {
  if (!scene || scene->GetEntity() < 0) return nullptr;
  ERegistry& registry = GetRegistry();
  const TEntity entity = static_cast<TEntity>(scene->GetEntity());
  return registry.Has<RSceneScroll>(entity) ? &registry.Get<RSceneScroll>(entity) : nullptr;
}

// At most `high`, then at least `low` (a range that ends below its start
// gives `low`).
double Limit(double value, double low, double high) { return std::max(low, std::min(value, high)); }

// The view kept in the scrollable area: [minimum, minimum + range].
void LimitToArea(RSceneScroll& view) {
  const TRect& area = view.scrollableArea;
  view.scrollX = static_cast<float>(Limit(view.scrollX, area.x, static_cast<double>(area.x) + area.width));
  view.scrollY = static_cast<float>(Limit(view.scrollY, area.y, static_cast<double>(area.y) + area.height));
}

void WriteScrollPosition(TPelObjRef& game, const RSceneScroll& view) {
  game.SetPoint(fid::GameScrollPosition, TPoint(static_cast<int32_t>(view.scrollX), static_cast<int32_t>(view.scrollY)),
                ENotifyMode::Never);
}

// Where the character stands: its run-time position, else its data's.
TPoint CharacterPlace(TShellCharacter& character) {
  if (const TTextSpeaker* speaker = character.GetSpeaker()) return speaker->GetPosition();
  const TPoint* position = character.GetCharacterObject().GetPoint(fid::CharacterPosition);
  return position ? *position : TPoint();
}

// The character's current frame on the scene; a character that shows no
// frame is the empty rectangle where it stands.
TRect CharacterFrame(TShellCharacter& character) {
  const TTextSpeaker* speaker = character.GetSpeaker();
  const TRect frame = speaker ? speaker->GetBoundingRect() : TRect();
  if (frame.x == 0 && frame.y == 0 && frame.width == 0 && frame.height == 0)
    return TRect(CharacterPlace(character), TSize());
  return frame;
}

// One axis of the edge scroll: the velocity towards the edge the mouse is
// at (while the view can go that way), else gliding out; the new position.
float EdgeAxis(int32_t mouse, int32_t distance, int32_t screen, int32_t scene, float position, double step, bool smooth,
               float& velocity) {
  double v = velocity;
  double p = position;
  if (mouse >= screen - distance && scene > screen + p) {
    v = smooth ? (1.0 - kEdgeSmoothing) * v + kEdgeSmoothing : 1.0;
    p += step * v;
  } else if (mouse <= distance && p > 0.0) {
    v = smooth ? (1.0 - kEdgeSmoothing) * v - kEdgeSmoothing : -1.0;
    p += step * v;
  } else {
    v = smooth ? (1.0 - kEdgeSmoothing) * v : 0.0;
    if (v != 0.0) p += step * v;
  }
  velocity = static_cast<float>(v);
  return static_cast<float>(p);
}

}  // namespace

TGameScroll::TGameScroll(TGameControl& control) : mControl(control) {}

void TGameScroll::StopScrollMotion() {
  mElapsed = 0.0f;
  mDirectionX = mDirectionY = 0.0f;
}

void TGameScroll::SetScrollPosition(float x, float y) {
  if (RSceneScroll* view = SceneScroll(mControl.GetCurrentScene())) {
    view->scrollX = x;
    view->scrollY = y;
  }
  SetScrollTarget(x, y);
}

void TGameScroll::SetEdgeScroll(bool on) {
  if (RSceneScroll* view = SceneScroll(mControl.GetCurrentScene())) view->scrollOnEdges = on;
}

void TGameScroll::UpdateScroll(int32_t dt) {
  const TGScene* scene = mControl.GetCurrentScene();
  RSceneScroll* view = SceneScroll(scene);
  if (!view) return;
  TPelObjRef game = mControl.GetGameObject();
  const bool scrollTo = game.GetBool(fid::GameScrollTo);
  const TShellCharacter* current = mControl.GetCharacterList().GetCurrent();
  const bool candidate =
      scrollTo || (!mMouseInScrollZone && current &&
                   current->GetCharacterObject().GetLinkedObject(fid::CharacterScene) == scene->GetSceneObject());
  TShellCharacter* follow = mControl.GetCharacterList().GetScroll();
  if (!candidate || scene->IsMenu() || !follow || mControl.GetSceneControl().IsChangingScene() || mControl.IsVideoPlaying()) return;

  const double px = view->scrollX;
  const double py = view->scrollY;
  const double speed = static_cast<double>(mSpeed) * 16.0 * 60.0;
  if (scrollTo) {
    const TPoint* point = game.GetPoint(fid::GameScrollToPoint);
    mTargetX = static_cast<float>(point ? point->x : 0);
    mTargetY = static_cast<float>(point ? point->y : 0);
  } else {
    if (!game.GetBool(fid::GameScrollCenterCharacter)) return;
    const TRect frame = CharacterFrame(*follow);
    // Wide arithmetic: a frame far off the scene cannot overflow.
    const int64_t centreX = int64_t{frame.x} + frame.width / 2 - view->viewWidth / 2;
    const int64_t centreY = int64_t{frame.y} + frame.height / 2 - view->viewHeight / 2;
    const int64_t horizontal = game.GetInt(fid::GameHorizontalScrollDistance);
    const int64_t vertical = game.GetInt(fid::GameVerticalScrollDistance);
    const int64_t right = int64_t{frame.x} + frame.width - 1;
    const int64_t bottom = int64_t{frame.y} + frame.height - 1;
    // Outside the dead zone the centring position is the new target;
    // inside it the target stays.
    if (static_cast<double>(right + horizontal) - px > view->viewWidth ||
        static_cast<double>(frame.x - horizontal) - px < 0.0 ||
        static_cast<double>(bottom + vertical) - py > view->viewHeight ||
        static_cast<double>(frame.y - vertical) - py < 0.0) {
      mTargetX = static_cast<float>(Limit(static_cast<double>(centreX), 0.0, view->sceneWidth - view->viewWidth));
      mTargetY = static_cast<float>(Limit(static_cast<double>(centreY), 0.0, view->sceneHeight - view->viewHeight));
    }
  }
  mTargetX = static_cast<float>(Limit(mTargetX, 0.0, view->sceneWidth - view->viewWidth));
  mTargetY = static_cast<float>(Limit(mTargetY, 0.0, view->sceneHeight - view->viewHeight));

  const double dx = mTargetX - px;
  const double dy = mTargetY - py;
  if (dx == 0.0 && dy == 0.0) {
    StopScrollMotion();
  } else {
    if (std::hypot(mDirectionX, mDirectionY) < 0.1) mElapsed = 0.0f;
    const double remaining = std::hypot(dx, dy);
    mDirectionX = static_cast<float>(dx / remaining);
    mDirectionY = static_cast<float>(dy / remaining);
    double t = dt / 1000.0;
    mElapsed = static_cast<float>(mElapsed + t);
    if (mSmoothScrolling) {
      // Eased in over the first second, and out once a whole second's
      // step would pass the target.
      double factor = mElapsed > 1.0f ? 1.0 : std::sqrt(static_cast<double>(mElapsed));
      const double stepSize = std::abs(speed);
      if (stepSize >= remaining) factor = std::min(factor, std::sqrt(remaining / stepSize));
      t *= factor;
    }
    const double sx = speed * mDirectionX * t;
    const double sy = speed * mDirectionY * t;
    double x = px + sx;
    double y = py + sy;
    if (std::hypot(sx, sy) >= remaining) {
      if (scrollTo) {
        game.SetBool(fid::GameScrollTo, false, ENotifyMode::Never);
        view->scrollOnEdges = scene->GetSceneObject().GetBool(fid::SceneScrollOnEdges);
      }
      x = mTargetX;
      y = mTargetY;
      StopScrollMotion();
    }
    view->scrollX = static_cast<float>(x);
    view->scrollY = static_cast<float>(y);
  }
  LimitToArea(*view);
  WriteScrollPosition(game, *view);
}

void TGameScroll::EdgeScroll(int32_t dt) {
  if (mControl.IsQuitRequested()) return;
  int32_t width = 0;
  int32_t height = 0;
  mControl.GetResolution(width, height);
  const TPelObjRef game = mControl.GetGameObject();
  mSmoothScrolling = game.GetBool(fid::GameSmoothScrolling);
  mMouseInScrollZone = false;
  RSceneScroll* view = SceneScroll(mControl.GetCurrentScene());
  if (!view) return;
  if (view->scrollOnEdges) {
    const int32_t horizontal = game.GetInt(fid::GameCursorHorizontalScrollDistance);
    const int32_t vertical = game.GetInt(fid::GameCursorVerticalScrollDistance);
    const TPoint mouse = mControl.GetMousePosition();
    if (mouse.x <= horizontal || mouse.x >= width - horizontal || mouse.y <= vertical ||
        mouse.y >= height - vertical) {
      mMouseInScrollZone = true;
    }
    const double step = dt * static_cast<double>(mSpeed);
    TEdgeScrollVelocity& velocity = TProcessWide<TEdgeScrollVelocity>::Instance();
    view->scrollX =
        EdgeAxis(mouse.x, horizontal, width, view->sceneWidth, view->scrollX, step, mSmoothScrolling, velocity.x);
    view->scrollY =
        EdgeAxis(mouse.y, vertical, height, view->sceneHeight, view->scrollY, step, mSmoothScrolling, velocity.y);
  }
  LimitToArea(*view);
}

void TGameScroll::ScrollToCharacter(TShellCharacter* character) {
  const TGScene* scene = mControl.GetCurrentScene();
  TShellCharacter* follow = mControl.GetCharacterList().GetScroll();
  if (!scene || scene->IsMenu() || !follow || character != follow) return;
  TPelObjRef game = mControl.GetGameObject();
  const TPelObjRef& object = follow->GetCharacterObject();
  if (object != game.GetLinkedObject(fid::GameScrollCharacter) || !game.GetBool(fid::GameScrollCenterCharacter) ||
      object.GetLinkedObject(fid::CharacterScene) != scene->GetSceneObject()) {
    return;
  }
  const RSceneScroll* view = SceneScroll(scene);
  if (!view) return;
  const int32_t sx = static_cast<int32_t>(view->scrollX);
  const int32_t sy = static_cast<int32_t>(view->scrollY);
  const TRect frame = CharacterFrame(*follow);
  const int64_t horizontal = game.GetInt(fid::GameHorizontalScrollDistance);
  const int64_t vertical = game.GetInt(fid::GameVerticalScrollDistance);
  const int64_t right = int64_t{frame.x} + frame.width - 1;
  const int64_t bottom = int64_t{frame.y} + frame.height - 1;
  if (view->sceneWidth > int64_t{view->viewWidth} + sx && right + horizontal - sx > view->viewWidth) {
    game.SetInt(fid::GameScrollDirectionHorizontal, 2, ENotifyMode::Never);
  } else if (sx > 0 && frame.x - horizontal - sx < 0) {
    game.SetInt(fid::GameScrollDirectionHorizontal, 1, ENotifyMode::Never);
  }
  if (sy > 0 && frame.y - vertical - sy < 0) {
    game.SetInt(fid::GameScrollDirectionVertical, 3, ENotifyMode::Never);
  } else if (view->sceneHeight > int64_t{view->viewHeight} + sy && bottom + vertical - sy > view->viewHeight) {
    game.SetInt(fid::GameScrollDirectionVertical, 4, ENotifyMode::Never);
  }
  // A background smaller than the screen scrolls nowhere.
  mTargetX = static_cast<float>(Limit(sx, 0.0, view->sceneWidth - view->viewWidth));
  mTargetY = static_cast<float>(Limit(sy, 0.0, view->sceneHeight - view->viewHeight));
  StopScrollMotion();
}

void TGameScroll::JumpToScrollPoint() {
  TPelObjRef game = mControl.GetGameObject();
  if (RSceneScroll* view = SceneScroll(mControl.GetCurrentScene())) {
    const TPoint* point = game.GetPoint(fid::GameScrollToPoint);
    view->scrollX = static_cast<float>(point ? point->x : 0);
    view->scrollY = static_cast<float>(point ? point->y : 0);
    LimitToArea(*view);
    WriteScrollPosition(game, *view);
    if (game.GetBool(fid::GameScrollCenterCharacter)) CenterOnCurrentCharacter(nullptr);
    // The view rests where it jumped: the next frames do not glide back to
    // the target of before.
    SetScrollTarget(view->scrollX, view->scrollY);
    StopScrollMotion();
  }
  game.SetBool(fid::GameScrollTo, false, ENotifyMode::Never);
}

void TGameScroll::CenterOnCurrentCharacter(const TGScene* scene) {
  if (!scene) scene = mControl.GetCurrentScene();
  TShellCharacter* current = mControl.GetCharacterList().GetCurrent();
  if (!scene || !current ||
      current->GetCharacterObject().GetLinkedObject(fid::CharacterScene) != scene->GetSceneObject()) {
    return;
  }
  RSceneScroll* view = SceneScroll(scene);
  if (!view) return;
  const TPoint place = CharacterPlace(*current);
  if (place != TPoint(-1, -1)) {
    const TTextSpeaker* speaker = current->GetSpeaker();
    const TRect frame = speaker ? speaker->GetBoundingRect() : TRect();
    const int64_t x = int64_t{place.x} - (view->viewWidth >> 1);
    const int64_t y = frame.width > 0 && frame.height > 0
                          ? int64_t{frame.y} + (frame.height >> 1) - (view->viewHeight >> 1)
                          : int64_t{place.y} - (view->viewHeight >> 1);
    view->scrollX = static_cast<float>(x);
    view->scrollY = static_cast<float>(y);
    LimitToArea(*view);
    // The view rests on the character.
    SetScrollTarget(view->scrollX, view->scrollY);
    StopScrollMotion();
  }
  TPelObjRef game = mControl.GetGameObject();
  game.SetInt(fid::GameScrollDirectionHorizontal, 0, ENotifyMode::Never);
  game.SetInt(fid::GameScrollDirectionVertical, 0, ENotifyMode::Never);
  WriteScrollPosition(game, *view);
}
