// Interface command cycling, button activity and button texts.
#include "database/Conditions.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "database/Texts.h"

namespace {

// Both conditions matter for cycling: command group buttons and placeholders are no command
// buttons, and a command whose condition currently fails is passed over.
bool IsUsableCommand(TPellucineObject* button) {
  const TPelObjRef handle = TPelObjRef::FromObject(button);
  return IsCommandButton(handle) && IsButtonActive(handle);
}

// Gives an empty string when nothing is linked, which GetObjectDisplayName takes as the sign to
// fall back to the object's own name.
std::u16string LinkedText(const TPelObjRef& holder, int32_t fieldId) {
  const TPelObjRef text = holder.GetLinkedObject(fieldId);
  if (text.IsEmpty()) return {};
  return GetTextInCurrentLanguage(text.Get());
}

}  // namespace

void SelectNextInterfaceCommand(const TPelObjRef& interface) {
  if (interface.Get() == nullptr) return;
  const TPelObjRef current = interface.GetLinkedObject(fid::InterfaceActiveCommand);
  // Cycling needs a starting point: without an active command, or with one that is not among this
  // interface's buttons, nothing is selected.
  if (current.IsEmpty()) return;
  TPellucineObjectList buttons;
  interface.GetLinks(fid::InterfaceButtons, true, buttons);

  // The list size stands for "not found", as no valid index can equal it.
  size_t here = buttons.Size();
  for (size_t i = 0; i < buttons.Size(); ++i) {
    if (buttons.At(i)->GetIdLink().IsEqual(current.GetIdLink())) {
      here = i;
      break;
    }
  }
  if (here == buttons.Size()) return;

  TPellucineObject* next = nullptr;
  // The search covers the buttons behind the current one, then those from the start up to it. With
  // 5 buttons and the current one at 3, it tries 4, 0, 1, 2 and takes the first usable one. The
  // current button is never tried, so the link stays as it is when no other qualifies.
  for (size_t i = here + 1; i < buttons.Size() && next == nullptr; ++i)
    if (IsUsableCommand(buttons.At(i))) next = buttons.At(i);
  for (size_t i = 0; i < here && next == nullptr; ++i)
    if (IsUsableCommand(buttons.At(i))) next = buttons.At(i);
  if (next == nullptr) return;
  interface.Get()->SetLink(fid::InterfaceActiveCommand, next->GetIdLink(), true);
}

bool IsCommandButton(const TPelObjRef& button) {
  const int32_t type = button.GetInt(fid::ButtonType);
  return type == eButtonCommand || type == eButtonCommandInGroup;
}

bool IsButtonActive(const TPelObjRef& button) {
  const bool result = EvaluateCondition(button.GetLinkedObject(fid::ButtonCondition));
  // The inequality flips the result when the negate flag is set: a true condition with the flag
  // makes the button inactive, a false one with it active.
  return result != button.GetBool(fid::ButtonConditionNegate);
}

bool IsStandardCommandButton(const TPelObjRef& button) {
  // The test on the standard command below matters too: without it, an interface that names none
  // would be compared by an empty link.
  if (button.IsEmpty()) return false;
  const TPelObjRef standard = button.GetParent().GetLinkedObject(fid::InterfaceStandardCommand);
  return !standard.IsEmpty() && standard.GetIdLink().IsEqual(button.GetIdLink());
}

std::u16string GetButtonNameText(const TPelObjRef& button) { return LinkedText(button, fid::ButtonName); }

std::u16string GetButtonConjunctionText(const TPelObjRef& button) {
  return LinkedText(button, fid::ButtonConjunction);
}

std::u16string GetSceneDisplayName(const TPelObjRef& scene) { return LinkedText(scene, fid::SceneName); }

std::u16string GetObjectDisplayName(const TPelObjRef& object) {
  // An empty handle returns before the fallback, which would otherwise ask it for a name.
  if (object.IsEmpty()) return {};
  std::u16string text = LinkedText(object, fid::ObjectName);
  if (text.empty()) text = object.GetName().ToWString();
  return text;
}
