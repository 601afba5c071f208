// Callbacks of actions and their parts, conditions, dialog parts and scripts.
#include <string>

#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/PellucineObject.h"
#include "database/internal/SchemaCallbacks.h"
#include "database/TableIndex.h"

namespace pel_schema {

namespace {
// Shared mode of the default writes below, which concern objects that are still being created.
constexpr ENotifyMode kQuiet = ENotifyMode::Never;
}  // namespace

// What an action starts with depends on where it hangs. Under a character, or in one of two fields
// of the game, it is named "Action"; under a scene object it gets execution type 6. Anywhere else
// both stay untouched.
void NewAction(TPellucineObject* action) {
  // The parent link is set before the callbacks run; the parent's child link
  // comes after them.
  const TPellucineObject* parent = pel_game::ParentOf(action);
  // Actions made by TTable::CreateActiveObject have no parent and leave here.
  if (!parent) return;
  // The field is needed beside the parent's table because only two of the game's fields count, not
  // everything below the game.
  const int32_t field = action->GetParentField();
  if (parent->GetTableIndex() == eCharacters || field == fid::GameRightClickAction ||
      field == fid::GameStartAction)
    action->SetName(std::u16string(u"Action"));
  if (parent->GetTableIndex() == eObjects) action->SetInt(fid::ActionExecutionType, 6, kQuiet);
}

void NewActionPart(TPellucineObject* part) {
  part->SetInt(fid::ActionPartCommand, 0, kQuiet);
  part->SetInt(fid::ActionPartAltInt, 0, kQuiet);
  part->SetInt(fid::ActionPartAltInt2, 0, kQuiet);
  part->SetInt(fid::ActionPartInt, 0, kQuiet);
}

void NewCondition(TPellucineObject* condition) {
  condition->SetBool(fid::ConditionIsVariable, true, kQuiet);
  condition->SetInt(fid::ConditionOperator, 0, kQuiet);
}

// All three texts are created at once, so an unused answer or alternative text is an existing
// child and not a missing one.
void NewDialogPart(TPellucineObject* part) {
  part->SetInt(fid::DialogPartReturn, 0, kQuiet);
  pel_game::CreateChild(part, eTexts, fid::DialogPartText);
  pel_game::CreateChild(part, eTexts, fid::DialogPartAnswerText);
  pel_game::CreateChild(part, eTexts, fid::DialogPartAltText);
}

// Source of both functions below, so the state applied to a part and the state reported for it
// agree.
constexpr TStateValue kDialogPartStateValues[] = {
    TStateValue::Bool(fid::DialogPartAvailable, true),
};

void DialogPartState(TPellucineObject* part) { part->SetStateValues(kDialogPartStateValues); }
std::span<const TStateValue> DialogPartStateValues() { return kDialogPartStateValues; }

void NewScript(TPellucineObject* script) { script->SetInt(fid::ScriptType, 1, kQuiet); }

}  // namespace pel_schema
