// Savegame-data upgrade: start values of the fields that later savegame
// versions added.
#include <set>
#include <string>
#include <utility>

#include "database/Pellucine.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/internal/UpgradeSteps.h"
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

  void SetInt(int32_t table, int32_t field, int32_t value, ENotifyMode mode = kQuiet) {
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
  if (version < 42 && step.Has(eAnimations, fid::PlayOppositeDirection) && step.Has(eAnimations, fid::AnimationOppositeDirection)) {
    ForEachObject(db, eAnimations, [](TObj& a) {
      a.SetBool(fid::PlayOppositeDirection, a.GetBool(fid::AnimationOppositeDirection), kQuiet);
    });
  }
  if (version < 42) step.SetInt(eAnimations, fid::FrameCount, 0);
  if (version < 47) {
    for (int32_t field : {fid::CharacterInterfaceAlpha, fid::CharacterInventoryAlpha, fid::CharacterAlpha, fid::CharacterDestAlpha})
      step.SetInt(eCharacters, field, 100);
    step.SetInt(eCharacters, fid::CharacterTimeToDestAlpha, 0);
    if (game && step.Has(kGameTable, fid::GameSceneBrightness)) game->SetInt(fid::GameSceneBrightness, 100, ENotifyMode::IfChanged);
  }
  if (version < 50 && game && step.Has(kGameTable, fid::GameScrollCenterCharacter))
    game->SetBool(fid::GameScrollCenterCharacter, true, kQuiet);
  if (version < 59 && game && step.Has(kGameTable, fid::GameTextOutput)) game->SetInt(fid::GameTextOutput, 0, kQuiet);
  if (version < 125 && step.Has(eActiveTexts, fid::TextOwner)) {
    // Savegames of version 124 no longer hold the speaker: read as empty.
    const bool hasSpeaker = step.Has(eActiveTexts, fid::TextSpeaker);
    ForEachObject(db, eActiveTexts, [&](TObj& t) {
      SetLink(&t, fid::TextOwner, hasSpeaker ? LinkedObject(&t, fid::TextSpeaker) : nullptr, ENotifyMode::Always);
    });
  }
  if (version < 133) step.SetBool(eActiveAnimations, fid::AnimationStartedByUser, true);
  if (version < 155) step.SetInt(eActiveTexts, fid::TextAlignment, 0);
  return true;
}
