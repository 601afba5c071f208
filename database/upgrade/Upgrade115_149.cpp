// Project-data upgrade, the steps for data versions 114 to 148: start values
// of new Game, character and outfit fields, the old encoding of the
// current-object test, point relations and stale animation frames.
#include <string>

#include "database/Pellucine.h"
#include "database/internal/UpgradeSteps.h"
#include "foundation/Log.h"

namespace pel_upgrade {
namespace {

void Step122And123(TPellucine& db, int32_t version) {
  if (version < 122)
    ForEachObject(db, eActionParts, [](TObj& p) {
      // Any value other than 0 becomes 2, so data older than 122 that held 5 gets 2 here and then
      // 3 in the block below.
      if (Command(p) == acmd::IfSavegameExists && p.GetInt(fid::ActionPartInt) != 0) p.SetInt(fid::ActionPartInt, 2, kQuiet);
    });
  if (version < 123)
    ForEachObject(db, eActionParts, [](TObj& p) {
      const int32_t value = p.GetInt(fid::ActionPartInt);
      // Data that starts at 122 gets only this shift: 1 becomes 2 and 2 becomes 3. Zero and
      // negative values stay.
      if (Command(p) == acmd::IfSavegameExists && value > 0) p.SetInt(fid::ActionPartInt, WrapAdd(value, 1), kQuiet);
    });
}

void WarnInvalidCurrentObjectTest(TPellucine& db, TObj& part) {
  // The level is tested first so that no names are gathered for a message nobody will see.
  if (gLogLevel < 1) return;
  TObj* action = Parent(&part);
  TObj* owner = Parent(action);
  // A missing action or owner is reported with an empty name and the id -1. The strings are kept
  // in locals so that the pointers from c_str() stay valid during the log call.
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
  // With an object number of 1 to 3, a first value of 0 or 1 gives the number plus one, so (0, 3)
  // becomes 4. With another number, 1 gives 0, 2 gives 1, and 0 is invalid. The pair of 2 with a
  // number from 1 to 3 is invalid too. First values other than 0, 1 and 2 are kept.
  ForEachObject(db, eActionParts, [&](TObj& p) {
    if (Command(p) != acmd::IfCurrentObject) return;
    const int32_t i = p.GetInt(fid::ActionPartInt);
    const int32_t a = p.GetInt(fid::ActionPartAltInt);
    const bool namedObject = a >= 1 && a <= 3;
    if (i == 0 || i == 1) {
      if (namedObject) p.SetInt(fid::ActionPartInt, a + 1, kQuiet);
      else if (i == 1) p.SetInt(fid::ActionPartInt, 0, kQuiet);
      else {
        p.SetInt(fid::ActionPartInt, -1, kQuiet);
        WarnInvalidCurrentObjectTest(db, p);
      }
    } else if (i == 2) {
      if (namedObject) {
        p.SetInt(fid::ActionPartInt, -1, kQuiet);
        WarnInvalidCurrentObjectTest(db, p);
      } else {
        p.SetInt(fid::ActionPartInt, 1, kQuiet);
      }
    }
    // The second value is now part of the test number, so it is cleared for invalid pairs as well.
    p.SetInt(fid::ActionPartAltInt, 0, kQuiet);
  });
}

// Relations keep only other points, each once.
void Step127(TPellucine& db) {
  ForEachObject(db, ePoints, [](TObj& point) {
    const TObjList relations = GetLinks(&point, fid::PointRelations, false);
    TObjList kept;
    for (TObj* r : relations) {
      if (TableOf(r) != ePoints) continue;
      bool seen = false;
      // Each candidate is compared with those already kept, so the first occurrence survives and
      // the order is preserved: A, B, A becomes A, B.
      for (TObj* k : kept) seen = seen || IsSame(k, r);
      if (!seen) kept.Add(r);
    }
    // Equal sizes mean that nothing was dropped, and the list is not written.
    if (kept.Size() < relations.Size()) SetLinks(&point, fid::PointRelations, kept, ENotifyMode::Always);
  });
}

void Step135(TPellucine& db) {
  ForEachObject(db, eAnimations, [](TObj& a) {
    const TObjList frames = GetLinks(&a, fid::AnimationPropertyFrames, false);
    if (frames.IsEmpty()) return;
    const int32_t count = a.GetListCount(fid::AnimationSprites);
    for (TObj* frame : frames) {
      const int32_t index = frame->GetInt(fid::AnimationFrameIndex);
      // Valid indices run from 0 to count - 1. With 8 sprites index 7 stays and 8 goes, and an
      // animation without sprites loses all its frames.
      if (index < 0 || index >= count) DeleteObject(frame);
    }
  });
}

}  // namespace

// Numbers without a test, such as 116 or 120, have no work here. As the version is not updated
// between the tests, old data passes through each later step in turn.
void RunSteps115To149(TPellucine& db, int32_t version) {
  TObj* game = Game(db);
  if (version < 115) ForEachObject(db, eCharacters, [](TObj& c) { c.SetInt(fid::CharacterTint, -1, kQuiet); });
  if (version < 118) game->SetInt(fid::GamePictureCacheSize, 40, kQuiet);
  if (version < 119) game->SetInt(fid::GameInterfaceComposedFiles, 0, kQuiet);
  if (version < 121) game->SetInt(fid::GameGameComposedFiles, 0, kQuiet);
  // The version is handed on because the two steps are tested separately inside.
  Step122And123(db, version);
  if (version < 124) Step124(db);
  if (version < 127) Step127(db);
  // This runs on the whole database after the point relations are reduced and before animations
  // are deleted below.
  if (version < 129) db.FixUpAfterLoad();
  if (version < 131)
    ForEachObject(db, eAnimations, [](TObj& a) {
      if (a.GetName().EqualsCStr("<TempMirroredAnimation>")) DeleteObject(&a);
    });
  if (version < 134) game->SetBool(fid::GameVideosEncrypted, true, kQuiet);
  if (version < 135) Step135(db);
  if (version < 137) game->SetInt(fid::GameObjectTextOutput, 0, kQuiet);
  if (version < 140)
    ForEachObject(db, eOutfits, [](TObj& o) {
      // Outfits get their start values with IfChanged, unlike most writes here, which use kQuiet.
      o.SetInt(fid::OutfitCameraHeight, 0, ENotifyMode::IfChanged);
      o.SetInt(fid::OutfitCameraAngle, 0, ENotifyMode::IfChanged);
      o.SetFloat(fid::OutfitLightPosX, 1.0f, ENotifyMode::IfChanged);
      o.SetFloat(fid::OutfitLightPosY, 1.0f, ENotifyMode::IfChanged);
      o.SetFloat(fid::OutfitLightPosZ, 1.0f, ENotifyMode::IfChanged);
      o.SetInt(fid::OutfitLightColor, 0x99998E, ENotifyMode::IfChanged);
    });
  if (version < 142)
    ForEachObject(db, eOutfits, [](TObj& o) {
      o.SetInt(fid::OutfitModelScaleFactor, 100, ENotifyMode::IfChanged);
      o.SetBool(fid::OutfitModelUseToonShading, false, ENotifyMode::IfChanged);
      o.SetInt(fid::OutfitModelToonNuances, 3, ENotifyMode::IfChanged);
      o.SetBool(fid::OutfitModelShowOutline, false, ENotifyMode::IfChanged);
      o.SetInt(fid::OutfitModelOutlineColor, 0, ENotifyMode::IfChanged);
      o.SetInt(fid::OutfitModelOutlineWidth, 20, ENotifyMode::IfChanged);
    });
  if (version < 144)
    ForEachObject(db, eOutfits, [](TObj& o) { o.SetInt(fid::OutfitAmbientLightColor, 0x7F7F66, kQuiet); });
  if (version < 147) {
    game->SetInt(fid::GamePreloadPicThreads, 3, kQuiet);
    game->SetInt(fid::GamePreloadedPicBufferSize, 16384, kQuiet);
    game->SetInt(fid::GamePicBufferSize, 120000, kQuiet);
  }
  // Every character starts with (-1, -1) as its action destination, so (0, 0) remains distinct
  // from the start value.
  if (version < 149)
    ForEachObject(db, eCharacters, [](TObj& c) { c.SetPoint(fid::CharacterActionDestPosition, TPoint{-1, -1}, kQuiet); });
}

}  // namespace pel_upgrade
