// Project-data upgrade, the steps for data versions 114 to 148: start values
// of new Game, character and outfit fields, the old encoding of the
// current-object test, point relations and stale animation frames.
#include <string>

#include "database/Pellucine.h"
#include "database/upgrade/UpgradeSteps.h"
#include "foundation/Log.h"

namespace pel_upgrade {
namespace {

void Step122And123(TPellucine& db, int32_t version) {
  if (version < 122)
    ForEachObject(db, kActionParts, [](TObj& p) {
      if (Command(p) == kIfSavegameExists && p.GetInt(fActionPartInt) != 0) p.SetInt(fActionPartInt, 2, kQuiet);
    });
  if (version < 123)
    ForEachObject(db, kActionParts, [](TObj& p) {
      const int32_t value = p.GetInt(fActionPartInt);
      if (Command(p) == kIfSavegameExists && value > 0) p.SetInt(fActionPartInt, WrapAdd(value, 1), kQuiet);
    });
}

void WarnInvalidCurrentObjectTest(TPellucine& db, TObj& part) {
  if (gLogLevel < 1) return;
  TObj* action = Parent(&part);
  TObj* owner = Parent(action);
  const std::u16string actionName = action ? action->GetName().ToWString() : std::u16string();
  const std::u16string ownerName = owner ? owner->GetName().ToWString() : std::u16string();
  const std::u16string table = TableSingularName(db, TableOf(owner));
  PEL_LOG_WARNING(
             u"IF_CURRENT_OBJECT action part (id: %d) of action '%s' (id: %d) contains invalid settings. "
             u"Action is stored in '%s' (id %d, table: %s). Please correct this settings.",
             part.GetObjectId(), actionName.c_str(), action ? action->GetObjectId() : -1, ownerName.c_str(),
             owner ? owner->GetObjectId() : -1, table.c_str());
}

// The old pair (what to compare, which object) becomes one test number; -1
// marks a pair that never had a meaning.
void Step124(TPellucine& db) {
  ForEachObject(db, kActionParts, [&](TObj& p) {
    if (Command(p) != kIfCurrentObject) return;
    const int32_t i = p.GetInt(fActionPartInt);
    const int32_t a = p.GetInt(fActionPartAltInt);
    const bool namedObject = a >= 1 && a <= 3;
    if (i == 0 || i == 1) {
      if (namedObject) p.SetInt(fActionPartInt, a + 1, kQuiet);
      else if (i == 1) p.SetInt(fActionPartInt, 0, kQuiet);
      else {
        p.SetInt(fActionPartInt, -1, kQuiet);
        WarnInvalidCurrentObjectTest(db, p);
      }
    } else if (i == 2) {
      if (namedObject) {
        p.SetInt(fActionPartInt, -1, kQuiet);
        WarnInvalidCurrentObjectTest(db, p);
      } else {
        p.SetInt(fActionPartInt, 1, kQuiet);
      }
    }
    p.SetInt(fActionPartAltInt, 0, kQuiet);
  });
}

// Relations keep only other points, each once.
void Step127(TPellucine& db) {
  ForEachObject(db, kPoints, [](TObj& point) {
    const TObjList relations = GetLinks(&point, fPointRelations, false);
    TObjList kept;
    for (TObj* r : relations) {
      if (TableOf(r) != kPoints) continue;
      bool seen = false;
      for (TObj* k : kept) seen = seen || IsSame(k, r);
      if (!seen) kept.Add(r);
    }
    if (kept.Size() < relations.Size()) SetLinks(&point, fPointRelations, kept, kNotifyAlways);
  });
}

void Step135(TPellucine& db) {
  ForEachObject(db, kAnimations, [](TObj& a) {
    const TObjList frames = GetLinks(&a, fAnimationPropertyFrames, false);
    if (frames.IsEmpty()) return;
    const int32_t count = a.GetListCount(fAnimationSprites);
    for (TObj* frame : frames) {
      const int32_t index = frame->GetInt(fAnimationFrameIndex);
      if (index < 0 || index >= count) DeleteObject(frame);
    }
  });
}

}  // namespace

void RunSteps115To149(TPellucine& db, int32_t version) {
  TObj* game = Game(db);
  if (version < 115) ForEachObject(db, kCharacters, [](TObj& c) { c.SetInt(fCharacterTint, -1, kQuiet); });
  if (version < 118) game->SetInt(fGamePictureCacheSize, 40, kQuiet);
  if (version < 119) game->SetInt(fGameInterfaceComposedFiles, 0, kQuiet);
  if (version < 121) game->SetInt(fGameGameComposedFiles, 0, kQuiet);
  Step122And123(db, version);
  if (version < 124) Step124(db);
  if (version < 127) Step127(db);
  if (version < 129) db.FixUpAfterLoad();
  if (version < 131)
    ForEachObject(db, kAnimations, [](TObj& a) {
      if (a.GetName().EqualsCStr("<TempMirroredAnimation>")) DeleteObject(&a);
    });
  if (version < 134) game->SetBool(fGameVideosEncrypted, true, kQuiet);
  if (version < 135) Step135(db);
  if (version < 137) game->SetInt(fGameObjectTextOutput, 0, kQuiet);
  if (version < 140)
    ForEachObject(db, kOutfits, [](TObj& o) {
      o.SetInt(fOutfitCameraHeight, 0, kNotifyIfChanged);
      o.SetInt(fOutfitCameraAngle, 0, kNotifyIfChanged);
      o.SetFloat(fOutfitLightPosX, 1.0f, kNotifyIfChanged);
      o.SetFloat(fOutfitLightPosY, 1.0f, kNotifyIfChanged);
      o.SetFloat(fOutfitLightPosZ, 1.0f, kNotifyIfChanged);
      o.SetInt(fOutfitLightColor, 0x99998E, kNotifyIfChanged);
    });
  if (version < 142)
    ForEachObject(db, kOutfits, [](TObj& o) {
      o.SetInt(fOutfitModelScaleFactor, 100, kNotifyIfChanged);
      o.SetBool(fOutfitModelUseToonShading, false, kNotifyIfChanged);
      o.SetInt(fOutfitModelToonNuances, 3, kNotifyIfChanged);
      o.SetBool(fOutfitModelShowOutline, false, kNotifyIfChanged);
      o.SetInt(fOutfitModelOutlineColor, 0, kNotifyIfChanged);
      o.SetInt(fOutfitModelOutlineWidth, 20, kNotifyIfChanged);
    });
  if (version < 144)
    ForEachObject(db, kOutfits, [](TObj& o) { o.SetInt(fOutfitAmbientLightColor, 0x7F7F66, kQuiet); });
  if (version < 147) {
    game->SetInt(fGamePreloadPicThreads, 3, kQuiet);
    game->SetInt(fGamePreloadedPicBufferSize, 16384, kQuiet);
    game->SetInt(fGamePicBufferSize, 120000, kQuiet);
  }
  if (version < 149)
    ForEachObject(db, kCharacters, [](TObj& c) { c.SetPoint(fCharacterActionDestPosition, TPoint{-1, -1}, kQuiet); });
}

}  // namespace pel_upgrade
