// Savegame-data upgrade: start values of the fields that later savegame
// versions added.
#include <set>
#include <string>
#include <utility>

#include "database/Pellucine.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/upgrade/UpgradeSteps.h"
#include "foundation/Log.h"

namespace pel_upgrade {
namespace {

// Some old savegame steps name fields that the current schema no longer
// gives their table (or never gave any table). Writing them anyway would be
// refused with one warning per object; such a field is reported once per
// run and its writes are left out, which changes nothing else.
class TSavegameStep {
 public:
  explicit TSavegameStep(TPellucine& db) : mDb(db) {}

  // A table without objects has nothing to report.
  bool Has(int32_t table, int32_t field) {
    if (TableHasField(mDb, table, field)) return true;
    if (table != -1 && ObjectCount(mDb, table) <= 0) return false;
    if (mReported.insert({table, field}).second && gLogLevel >= 1) {
      const std::u16string tableName = TableSingularName(mDb, table);
      LogMessage(1, u"Savegame upgrade: table %s has no field %d; its start value is not set", tableName.c_str(),
                 field);
    }
    return false;
  }

  void SetInt(int32_t table, int32_t field, int32_t value, int32_t mode = kQuiet) {
    if (!Has(table, field)) return;
    ForEachObject(mDb, table, [&](TObj& o) { o.SetInt(field, value, mode); });
  }
  void SetBool(int32_t table, int32_t field, bool value) {
    if (!Has(table, field)) return;
    ForEachObject(mDb, table, [&](TObj& o) { o.SetBool(field, value, kQuiet); });
  }

 private:
  TPellucine& mDb;
  std::set<std::pair<int32_t, int32_t>> mReported;
};

constexpr int32_t kGameTable = -1;

}  // namespace
}  // namespace pel_upgrade

bool UpgradeSavegameData(TPellucine& db, int32_t version) {
  using namespace pel_upgrade;
  TSavegameStep step(db);
  TObj* game = Game(db);
  if (version < 42 && step.Has(kAnimations, fPlayOppositeDirection) && step.Has(kAnimations, fAnimationOppositeDirection)) {
    ForEachObject(db, kAnimations, [](TObj& a) {
      a.SetBool(fPlayOppositeDirection, a.GetBool(fAnimationOppositeDirection), kQuiet);
    });
  }
  if (version < 42) step.SetInt(kAnimations, fFrameCount, 0);
  if (version < 47) {
    for (int32_t field : {fCharacterInterfaceAlpha, fCharacterInventoryAlpha, fCharacterAlpha, fCharacterDestAlpha})
      step.SetInt(kCharacters, field, 100);
    step.SetInt(kCharacters, fCharacterTimeToDestAlpha, 0);
    if (game && step.Has(kGameTable, fGameSceneBrightness)) game->SetInt(fGameSceneBrightness, 100, kNotifyIfChanged);
  }
  if (version < 50 && game && step.Has(kGameTable, fGameScrollCenterCharacter))
    game->SetBool(fGameScrollCenterCharacter, true, kQuiet);
  if (version < 59 && game && step.Has(kGameTable, fGameTextOutput)) game->SetInt(fGameTextOutput, 0, kQuiet);
  if (version < 125 && step.Has(kActiveTexts, fTextOwner)) {
    // Savegames of version 124 no longer hold the speaker: read as empty.
    const bool hasSpeaker = step.Has(kActiveTexts, fTextSpeaker);
    ForEachObject(db, kActiveTexts, [&](TObj& t) {
      SetLink(&t, fTextOwner, hasSpeaker ? LinkedObject(&t, fTextSpeaker) : nullptr, kNotifyAlways);
    });
  }
  if (version < 133) step.SetBool(kActiveAnimations, fAnimationStartedByUser, true);
  if (version < 155) step.SetInt(kActiveTexts, fTextAlignment, 0);
  return true;
}
