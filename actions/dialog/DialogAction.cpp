/*
 * Decides which dialog parts may be offered and turns a chosen part into an action ready to be
 * started. BuildDialogAction is the hub: it empties the game's single dialog action, copies the
 * chosen part's own actions in, then frames them with spoken lines and a follow-up dialog picked
 * by ContinuationOf. Nothing is held here between calls; the state sits in the database, so each
 * build overwrites the previous result. DialogPartAvailable must be up to date before a build,
 * because the follow-up depends on it.
 */
#include "actions/dialog/DialogAction.h"

#include <string>

#include "database/ActionPartCommands.h"
#include "database/Conditions.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"

namespace {

// Owner chains are trees; the bound only keeps broken data from looping.
constexpr int32_t kMaxAncestors = 1000;

bool IsInTable(const TPelObjRef& object, int32_t table) {
  return !object.IsEmpty() && object.GetIdLink().tableIndex == table;
}

// A new last part of the action with its command, link and (when given)
// alternative link.
TPelObjRef AppendPart(TPellucine& database, const TPelObjRef& action, int32_t command, const TPelObjRef& link,
                      const TPelObjRef& altLink) {
  TPelObjRef part = database.CreateObject(eActionParts, action, fid::ActionActionParts, false);
  part.SetLink(fid::ActionPartLink, link, false);
  part.SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
  // An empty speaker, as when FindDialogOwner finds no character, leaves the alternative link
  // unset.
  if (!altLink.IsEmpty()) part.SetLink(fid::ActionPartAltLink, altLink, false);
  return part;
}

// A spoken line in front of every other part.
void PrependShowText(TPellucine& database, const TPelObjRef& action, const TPelObjRef& text,
                     const TPelObjRef& speaker) {
  // Without this check a part with no answer would put an empty ShowText into the action.
  if (!IsTextGiven(text)) return;
  AppendPart(database, action, acmd::ShowText, text, speaker).Move(EMoveKind::ToStart);
}

// The game's dialog action, made under the Game on first use, otherwise
// emptied.
TPelObjRef EmptyDialogAction(TPellucine& database) {
  TPelObjRef game = database.GetGame();
  TPelObjRef action = game.GetLinkedObject(fid::GameDialogAction);
  if (action.IsEmpty()) return database.CreateObject(eActions, game, fid::GameDialogAction, false);
  // The links are gathered first, so removing them from the action does not disturb the list being
  // walked.
  TPellucineObjectList parts;
  action.GetLinks(fid::ActionActionParts, false, parts);
  for (size_t i = 0; i < parts.Size(); ++i) action.RemoveLink(fid::ActionActionParts, parts.At(i)->GetIdLink(), true);
  return action;
}

void CopyParts(TPellucine& database, const TPelObjRef& from, const TPelObjRef& into) {
  // An unset action link ends here too and copies nothing, so the caller can pass the link
  // unchecked.
  if (!IsInTable(from, eActions)) return;
  TPellucineObjectList parts;
  from.GetLinksOrdered(fid::ActionActionParts, parts);
  for (size_t i = 0; i < parts.Size(); ++i)
    database.CopyObjectTreeHandle(TPelObjRef::FromPointer(parts.At(i)), into, fid::ActionActionParts);
}

// The dialog that follows the chosen part: its next dialog while that has an
// available part, else by DialogPartReturn (0 the same dialog while it has
// one, 0 and 1 the dialog two levels up while it has one); empty: the
// dialog ends.
TPelObjRef ContinuationOf(const TPelObjRef& dialog, const TPelObjRef& part) {
  const TPelObjRef next = part.GetLinkedObject(fid::DialogPartNextDialog);
  if (!next.IsEmpty() && HasAvailableDialogPart(next)) return next;
  const int32_t back = part.GetInt(fid::DialogPartReturn);
  // When the dialog's last available part has just been used up, a return value of 0 fails here
  // and goes on to the dialog above, as 1 does at once.
  if (back == 0 && HasAvailableDialogPart(dialog)) return dialog;
  if (back != 0 && back != 1) return TPelObjRef();
  // Two parents up need not be a dialog: for an outermost one it may be another kind of object or
  // nothing, and the table check then yields empty.
  const TPelObjRef above = dialog.GetParent().GetParent();
  return IsInTable(above, eDialogs) && HasAvailableDialogPart(above) ? above : TPelObjRef();
}

}  // namespace

bool CompareDialogValue(int32_t value, int32_t op, int32_t against) {
  // The enum's underlying type is int32_t, so casting an unlisted number is well defined and
  // simply matches no case.
  switch (static_cast<EDialogValueOperator>(op)) {
    case EDialogValueOperator::Equal: return value == against;
    case EDialogValueOperator::NotEqual: return value != against;
    case EDialogValueOperator::LessOrEqual: return value <= against;
    case EDialogValueOperator::Less: return value < against;
    case EDialogValueOperator::GreaterOrEqual: return value >= against;
    case EDialogValueOperator::Greater: return value > against;
  }
  return false;
}

bool DialogPartPasses(const TPelObjRef& part) {
  const TPelObjRef condition = part.GetLinkedObject(fid::DialogPartCondition);
  const TPelObjRef value = part.GetLinkedObject(fid::DialogPartValue);
  // With both a condition and a value, either one is enough: a failed condition falls through to
  // the comparison. With only a value the condition is skipped, since an empty one counts as true
  // and could pass the part unasked. Example: negation set, condition true, value 5, operator
  // Greater, against 3: the first test fails, 5 > 3 passes.
  if ((!condition.IsEmpty() || value.IsEmpty()) &&
      part.GetBool(fid::DialogPartConditionNegate) != EvaluateCondition(condition)) {
    return true;
  }
  return !value.IsEmpty() && CompareDialogValue(value.GetInt(fid::ValueInt), part.GetInt(fid::DialogPartValueOperator),
                                                part.GetInt(fid::DialogPartValueInt));
}

bool HasAvailableDialogPart(const TPelObjRef& dialog) {
  TPellucineObjectList parts;
  dialog.GetLinks(fid::DialogDialogParts, false, parts);
  for (size_t i = 0; i < parts.Size(); ++i)
    if (parts.At(i)->GetBool(fid::DialogPartAvailable)) return true;
  return false;
}

TPelObjRef FindDialogOwner(const TPelObjRef& dialog) {
  TPelObjRef ancestor = dialog.GetParent();
  for (int32_t depth = 0; depth < kMaxAncestors && !ancestor.IsEmpty(); ++depth) {
    if (IsInTable(ancestor, eCharacters)) return ancestor;
    ancestor = ancestor.GetParent();
  }
  return TPelObjRef();
}

bool IsTextGiven(const TPelObjRef& text) {
  if (!IsInTable(text, eTexts)) return false;
  std::u16string words;
  std::u16string speech;
  GetTextAndSpeechFile(text.Get(), words, speech);
  return !words.empty() || !speech.empty();
}

TPelObjRef BuildDialogAction(const TPelObjRef& dialog, const TPelObjRef& part, const TPelObjRef& character) {
  TPellucine* database = part.GetDatabase();
  if (!database || part.IsEmpty()) return TPelObjRef();
  TPelObjRef action = EmptyDialogAction(*database);
  if (action.IsEmpty()) return action;
  CopyParts(*database, part.GetLinkedObject(fid::DialogPartAction), action);
  CopyParts(*database, part.GetLinkedObject(fid::DialogPartLinkedAction), action);

  TPellucineObjectList parts;
  action.GetLinksOrdered(fid::ActionActionParts, parts);
  // The test reads the copied parts, so if the part's own action is empty, the linked action's
  // first part decides.
  if (parts.Size() > 0 && TPelObjRef::FromPointer(parts.At(0)).GetLinkedObject(fid::ActionPartLink) == part)
    return action;
  // Each goes to the front: the list starts with the spoken choice, then the
  // answer.
  PrependShowText(*database, action, part.GetLinkedObject(fid::DialogPartAnswerText), FindDialogOwner(dialog));
  // Only the spoken line switches to the alternative text; the choice list shows DialogPartText
  // either way.
  const int32_t choiceField = part.GetBool(fid::DialogPartUseAltText) ? fid::DialogPartAltText : fid::DialogPartText;
  PrependShowText(*database, action, part.GetLinkedObject(choiceField), character);
  const TPelObjRef next = ContinuationOf(dialog, part);
  if (!next.IsEmpty()) AppendPart(*database, action, acmd::StartDialog, next, TPelObjRef()).Move(EMoveKind::ToEnd);
  return action;
}
