/*
 * Turns the execution type of each game action into a key code and an event kind, and finds the
 * binding that answers an incoming key event. BuildKeyBindings fills the table through
 * MakeKeyBinding, which tells releases from presses with IsBindableKey and searches the action's
 * parts for the skip flag. FindKeyBinding scans in table order, so of two actions with the same
 * code and kind the earlier one wins.
 */
#include "game/KeyBindings.h"

#include <array>

#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"

namespace {
// SDL key codes of the keys beyond ASCII that a game may bind.
constexpr int32_t kSdlF1 = 0x4000003A;
constexpr int32_t kSdlF12 = 0x40000045;
constexpr std::array<int32_t, 4> kSdlArrows = {0x40000050, 0x4000004F, 0x40000052, 0x40000051};
constexpr std::array<int32_t, 8> kPlainKeys = {32, 13, 27, 8, 44, 46, 43, 45};

bool SkipsText(const TPelObjRef& action) {
  TPellucineObjectList parts;
  action.GetLinksOrdered(fid::ActionActionParts, parts);
  for (TPellucineObject* object : parts) {
    const TPelObjRef part = TPelObjRef::FromPointer(object);
    const int32_t command = part.GetInt(fid::ActionPartCommand);
    if (command == acmd::SkipCurrentText) return true;
    if (command == acmd::ShowHideSnoopAnimations && part.GetInt(fid::ActionPartInt) == 1) return true;
  }
  return false;
}

bool IsControllerButton(int32_t code) { return code >= kControllerButtonKeyBase && code <= kControllerButtonKeyLast; }
}  // namespace

bool IsBindableKey(int32_t code) {
  for (int32_t key : kPlainKeys) {
    if (key == code) return true;
  }
  if (code >= kSdlF1 && code <= kSdlF12) return true;
  for (int32_t key : kSdlArrows) {
    if (key == code) return true;
  }
  // Letters count in lower case only: 'a' (97) is bindable, 'A' (65) is not.
  return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || IsControllerButton(code);
}

KeyBinding MakeKeyBinding(const TPelObjRef& action) {
  KeyBinding binding;
  binding.action = action;
  binding.keyCode = action.GetInt(fid::ActionExecutionType);
  binding.eventKind = IsControllerButton(binding.keyCode) ? kControllerButtonDown : kKeyDown;
  const int32_t released = binding.keyCode - kReleaseBindingOffset;
  // Both tests are needed, since controller presses also lie above the offset. 10097 becomes 97,
  // the release of 'a', and 1010001 becomes 1000001, a button release. 1000001 itself would give
  // 990001, which is not bindable, so it stays a button press.
  if (binding.keyCode >= kReleaseBindingOffset && IsBindableKey(released)) {
    binding.keyCode = released;
    binding.eventKind = IsControllerButton(released) ? kControllerButtonUp : kKeyUp;
  }
  binding.skipsText = SkipsText(action);
  return binding;
}

void BuildKeyBindings(const TPelObjRef& game, std::vector<KeyBinding>& bindings) {
  bindings.clear();
  TPellucineObjectList actions;
  game.GetLinks(fid::GameActions, false, actions);
  bindings.reserve(actions.Size());
  for (TPellucineObject* action : actions) bindings.push_back(MakeKeyBinding(TPelObjRef::FromPointer(action)));
}

// The result points into the vector, so it must not be kept across a rebuild of the table.
const KeyBinding* FindKeyBinding(const std::vector<KeyBinding>& bindings, int32_t code, int32_t kind) {
  for (const KeyBinding& binding : bindings) {
    if (binding.keyCode == code && binding.eventKind == kind) return &binding;
  }
  return nullptr;
}
