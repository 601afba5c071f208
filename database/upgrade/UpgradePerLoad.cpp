// The passes that every project load runs, whatever the file's version:
// positions of unplaced objects, random start values, scroll distances,
// concrete mirrored animations, pause floors and the first-character check.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/RuntimeHelpers.h"
#include "database/internal/UpgradeSteps.h"
#include "foundation/Log.h"

namespace pel_upgrade {
namespace {

void PlaceUnplacedObjects(TPellucine& db) {
  ForEachObject(db, eObjects, [](TObj& o) {
    if (o.GetBool(fid::ObjectIsItem) || !o.GetPoint(fid::ObjectPosition)->Equals(TPoint{-1, -1})) return;
    TObj* scene = Parent(&o);
    if (!IsLive(scene) || TableOf(scene) != eScenes) return;
    TObj* waySystem = LinkedObject(scene, fid::SceneCurrentWaySystem);
    if (!IsLive(waySystem)) return;
    const TObjList points = GetLinks(waySystem, fid::WaySystemPoints, false);
    if (points.IsEmpty()) return;
    o.SetPoint(fid::ObjectPosition, *points.At(0)->GetPoint(fid::PointPosition), ENotifyMode::IfChanged);
  });
}

}  // namespace

// min + (r mod (max - min + 1)) with r the library's next pseudo-random
// number. Bounds given the wrong way round describe the same range, and the
// width is taken in 64 bits so that no range divides by zero or overflows.
int32_t RandomInRange(int32_t min, int32_t max) {
  if (max < min) std::swap(min, max);
  const int64_t width = static_cast<int64_t>(max) - min + 1;
  const int64_t r = std::rand();
  return static_cast<int32_t>(min + r % width);
}

namespace {

void DrawRandomValues(TPellucine& db) {
  ForEachObject(db, eValues, [](TObj& v) {
    if (!v.GetBool(fid::ValueRandom)) return;
    v.SetInt(fid::ValueInt, RandomInRange(v.GetInt(fid::ValueRandomMin), v.GetInt(fid::ValueRandomMax)), ENotifyMode::IfChanged);
  });
}

void SetScrollDistances(TPellucine& db) {
  TObj* game = Game(db);
  const TPoint window = *game->GetPoint(fid::GameWindowResolution);
  const bool sized = window.x >= 1 && window.y >= 1;
  game->SetInt(fid::GameHorizontalScrollDistance, sized ? window.x / 6 : 100, kQuiet);
  game->SetInt(fid::GameVerticalScrollDistance, sized ? window.y / 16 : 30, kQuiet);
}

// A mirrored animation becomes a full copy of the animation it mirrors, with
// its own direction and every sprite flagged as mirrored.
void ResolveMirror(TObj& animation, TObj& mirror) {
  if (IsSame(&animation, &mirror) && gLogLevel >= 1) {
    const std::u16string name = animation.GetNameWithParents(3);
    LogMessage(1, u"The animation '%s' (id: %d) mirrors itself.", name.c_str(), animation.GetObjectId());
  }
  const int32_t direction = animation.GetInt(fid::AnimationDirection);
  CopyFields(&animation, &mirror);
  animation.SetInt(fid::AnimationDirection, direction, ENotifyMode::IfChanged);
  SetAnimationSpritesMirrored(TPelObjRef::FromObject(&animation), true);
  SetLink(&animation, fid::AnimationMirror, &mirror, ENotifyMode::IfChanged);
  if (animation.GetListCount(fid::AnimationPropertyFrames) == 0)
    SetLinks(&animation, fid::AnimationPropertyFrames, GetLinks(&mirror, fid::AnimationPropertyFrames, true),
             ENotifyMode::IfChanged);
}

void ResolveMirrorsAndPauses(TPellucine& db) {
  ForEachObject(db, eAnimations, [](TObj& a) {
    TObj* mirror = LinkedObject(&a, fid::AnimationMirror);
    if (IsLive(mirror)) {
      // Held while its values are copied: the copy may replace the link.
      const TObjList keep = [&] {
        TObjList l;
        l.Add(mirror);
        return l;
      }();
      ResolveMirror(a, *mirror);
    }
    if (a.GetInt(fid::AnimationPause) < 16) a.SetInt(fid::AnimationPause, 15, ENotifyMode::IfChanged);
  });
}

}  // namespace

bool RunPerLoadPasses(TPellucine& db, bool skipSecondGroup) {
  PlaceUnplacedObjects(db);
  DrawRandomValues(db);
  SetScrollDistances(db);
  if (skipSecondGroup) return true;
  ResolveMirrorsAndPauses(db);
  ForEachObject(db, eActionParts, [](TObj& p) {
    if (Command(p) == acmd::MakePause && p.GetInt(fid::ActionPartAltInt) == 0 && p.GetInt(fid::ActionPartInt) < 16)
      p.SetInt(fid::ActionPartInt, 15, ENotifyMode::IfChanged);
  });
  if (ObjectCount(db, eScenes) >= 1 && !LinkedObject(Game(db), fid::GameFirstCharacter)) {
    PEL_LOG_ERROR(u"The game must have one character activated as first character in the game settings");
    return false;
  }
  return true;
}

}  // namespace pel_upgrade
