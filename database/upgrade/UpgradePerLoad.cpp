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
#include "database/upgrade/UpgradeSteps.h"
#include "foundation/Log.h"

namespace pel_upgrade {
namespace {

void PlaceUnplacedObjects(TPellucine& db) {
  ForEachObject(db, kObjects, [](TObj& o) {
    if (o.GetBool(fObjectIsItem) || !o.GetPoint(fObjectPosition)->Equals(TPoint{-1, -1})) return;
    TObj* scene = Parent(&o);
    if (!IsLive(scene) || TableOf(scene) != kScenes) return;
    TObj* waySystem = LinkedObject(scene, fSceneCurrentWaySystem);
    if (!IsLive(waySystem)) return;
    const TObjList points = GetLinks(waySystem, fWaySystemPoints, false);
    if (points.IsEmpty()) return;
    o.SetPoint(fObjectPosition, *points.At(0)->GetPoint(fPointPosition), kNotifyIfChanged);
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
  ForEachObject(db, kValues, [](TObj& v) {
    if (!v.GetBool(fValueRandom)) return;
    v.SetInt(fValueInt, RandomInRange(v.GetInt(fValueRandomMin), v.GetInt(fValueRandomMax)), kNotifyIfChanged);
  });
}

void SetScrollDistances(TPellucine& db) {
  TObj* game = Game(db);
  const TPoint window = *game->GetPoint(fGameWindowResolution);
  const bool sized = window.x >= 1 && window.y >= 1;
  game->SetInt(fGameHorizontalScrollDistance, sized ? window.x / 6 : 100, kQuiet);
  game->SetInt(fGameVerticalScrollDistance, sized ? window.y / 16 : 30, kQuiet);
}

// A mirrored animation becomes a full copy of the animation it mirrors, with
// its own direction and every sprite flagged as mirrored.
void ResolveMirror(TObj& animation, TObj& mirror) {
  if (IsSame(&animation, &mirror) && gLogLevel >= 1) {
    const std::u16string name = animation.GetNameWithParents(3);
    LogMessage(1, u"The animation '%s' (id: %d) mirrors itself.", name.c_str(), animation.GetObjectId());
  }
  const int32_t direction = animation.GetInt(fAnimationDirection);
  CopyFields(&animation, &mirror);
  animation.SetInt(fAnimationDirection, direction, kNotifyIfChanged);
  SetAnimationSpritesMirrored(TPelObjRef::FromObject(&animation), true);
  SetLink(&animation, fAnimationMirror, &mirror, kNotifyIfChanged);
  if (animation.GetListCount(fAnimationPropertyFrames) == 0)
    SetLinks(&animation, fAnimationPropertyFrames, GetLinks(&mirror, fAnimationPropertyFrames, true),
             kNotifyIfChanged);
}

void ResolveMirrorsAndPauses(TPellucine& db) {
  ForEachObject(db, kAnimations, [](TObj& a) {
    TObj* mirror = LinkedObject(&a, fAnimationMirror);
    if (IsLive(mirror)) {
      // Held while its values are copied: the copy may replace the link.
      const TObjList keep = [&] {
        TObjList l;
        l.Add(mirror);
        return l;
      }();
      ResolveMirror(a, *mirror);
    }
    if (a.GetInt(fAnimationPause) < 16) a.SetInt(fAnimationPause, 15, kNotifyIfChanged);
  });
}

}  // namespace

bool RunPerLoadPasses(TPellucine& db, bool skipSecondGroup) {
  PlaceUnplacedObjects(db);
  DrawRandomValues(db);
  SetScrollDistances(db);
  if (skipSecondGroup) return true;
  ResolveMirrorsAndPauses(db);
  ForEachObject(db, kActionParts, [](TObj& p) {
    if (Command(p) == kMakePause && p.GetInt(fActionPartAltInt) == 0 && p.GetInt(fActionPartInt) < 16)
      p.SetInt(fActionPartInt, 15, kNotifyIfChanged);
  });
  if (ObjectCount(db, kScenes) >= 1 && !LinkedObject(Game(db), fGameFirstCharacter)) {
    PEL_LOG_ERROR(u"The game must have one character activated as first character in the game settings");
    return false;
  }
  return true;
}

}  // namespace pel_upgrade
