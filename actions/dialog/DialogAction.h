// The rules of dialog parts that the choice list applies (DialogChoiceList.h):
// which parts pass their condition or value test, whether a dialog still has
// an available part, and the dialog action built when a part is chosen.
//
// The dialog action is the game's one GameDialogAction (made under the Game
// on first use): the chosen part's action parts and its linked action's parts
// are copied into it, then, unless its first part already names the chosen
// part, the spoken choice and the answer are put in front as ShowText parts
// and the continuation (the next dialog, the same dialog or the one two
// levels up) is put at the end as a StartDialog part.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "database/ObjRef.h"

// DialogPartValueOperator: how the value's ValueInt is compared with
// DialogPartValueInt.
enum class EDialogValueOperator : int32_t {
  Equal = 0,
  NotEqual = 1,
  LessOrEqual = 2,
  Less = 3,
  GreaterOrEqual = 4,
  Greater = 5,
};

// The comparison of the operator number; false for any other number.
bool CompareDialogValue(int32_t value, int32_t op, int32_t against);
// The part passes its condition (with a condition set, or without a value:
// the negation flag differs from the condition's truth, an empty condition
// counting as true) or its value comparison. DialogPartAvailable is not
// looked at.
bool DialogPartPasses(const TPelObjRef& part);
// One of the dialog's parts has DialogPartAvailable set.
bool HasAvailableDialogPart(const TPelObjRef& dialog);
// The dialog's first ancestor in the Characters table; empty when none.
TPelObjRef FindDialogOwner(const TPelObjRef& dialog);
// A Text object counts as given when its entry for the current language has
// words or a speech file (every dialog part has its three Texts objects, most
// of them left empty).
bool IsTextGiven(const TPelObjRef& text);

// Fills the game's GameDialogAction for the part chosen in `dialog` (shown
// for `character`) and answers it; empty when the part has no database.
TPelObjRef BuildDialogAction(const TPelObjRef& dialog, const TPelObjRef& part, const TPelObjRef& character);
