// The step groups of the project-data upgrade and what they share. Each
// group runs the steps named N for which the file's data version is below
// N, oldest first; the driver (UpgradeProjectData) calls them in order.
#pragma once

#include <cstdint>
#include <string>

#include "database/internal/UpgradeAccess.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"

class TPellucine;

namespace pel_upgrade {

// Single values are written when they differ, without notification, unless
// a step says otherwise; links go through the link setters with notification.
inline constexpr ENotifyMode kQuiet = ENotifyMode::Never;

void RunSteps100To107(TPellucine& db, int32_t version);
void RunSteps108To114(TPellucine& db, int32_t version);
void RunSteps115To149(TPellucine& db, int32_t version);
void RunSteps151To173(TPellucine& db, int32_t version);
// The passes every load runs; the second group only without the skip flag.
// False when the game has scenes but no first character.
bool RunPerLoadPasses(TPellucine& db, bool skipSecondGroup);
void RunSteps180To199(TPellucine& db, int32_t version);
// The three volume buses exist afterwards.
void EnsureVolumeBuses(TPellucine& db);

// A value in [min, max] (the bounds taken either way round) from the
// run-time library's pseudo-random sequence.
int32_t RandomInRange(int32_t min, int32_t max);

// A percentage volume as decibels: 100 is 0, 0 and below -100.
int32_t PercentToDecibels(int32_t percent);
// Component data (JSON with apostrophes for quotes) whose string member "m"
// gets the package scheme "pelpath:" in front when it lacks it; false, text
// untouched, when the data does not parse or has no such member.
bool AddPackagePrefix(std::u16string& componentData);

// Calls f on every object of a table, in table order, over a list taken
// before the first call.
template <class F>
void ForEachObject(TPellucine& db, int32_t table, F&& f) {
  const TObjList list = AllObjects(db, table);
  for (TObj* o : list)
    if (o) f(*o);
}

inline int32_t Command(const TObj& part) { return part.GetInt(fid::ActionPartCommand); }
inline void SetCommand(TObj& part, int32_t command) {
  part.SetInt(fid::ActionPartCommand, command, kQuiet);
}

// 32-bit arithmetic that wraps instead of overflowing, as the stored numbers
// of old files may be anything.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace pel_upgrade
