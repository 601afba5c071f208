// The key-binding table built from the game's actions: press and release
// codes of keys and controller buttons, the text-skip flag from the parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/KeyBindings.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"

namespace {

class KeyBindingsTest : public ::testing::Test {
 protected:
  TPelObjRef Game() { return TPelObjRef::FromPointer(game.GetGameObject()); }
  // The action is created inside the game object's action list, which is where BuildKeyBindings
  // looks for it.
  TPelObjRef AddAction(int32_t executionType) {
    TPelObjRef action = game.CreateObject(eActions, Game(), fid::GameActions, false);
    action.SetInt(fid::ActionExecutionType, executionType, ENotifyMode::Never);
    return action;
  }
  // Each part goes into the action's own list of parts, in the order of the calls.
  void AddPart(TPelObjRef& action, int32_t command, int32_t value) {
    TPelObjRef part = game.CreateObject(eActionParts, action, fid::ActionActionParts, false);
    part.SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
    part.SetInt(fid::ActionPartInt, value, ENotifyMode::Never);
  }

  TPellucineGame game;
};

TEST_F(KeyBindingsTest, ExecutionTypesBecomePressAndReleaseBindings) {
  const struct {
    // A release is stored as the press code plus 10000: 10097 becomes the release of 97, and
    // 1010003 that of controller button 1000003. The offset is removed just when the rest is a
    // bindable code; 1010016 is one past the last button shown here and keeps its full value as a
    // press.
    int32_t executionType;
    int32_t code;
    int32_t kind;
  } kCases[] = {
      {97, 97, kKeyDown},
      {10097, 97, kKeyUp},
      {10027, 27, kKeyUp},
      {10032, 32, kKeyUp},
      {10000 + 0x4000003A, 0x4000003A, kKeyUp},  // F1
      {10000 + 0x40000051, 0x40000051, kKeyUp},  // down arrow
      {10048, 48, kKeyUp},
      {1000003, 1000003, kControllerButtonDown},
      {1010003, 1000003, kControllerButtonUp},
      {1010015, 1000015, kControllerButtonUp},
      // Codes outside the bindable keys stay press bindings of the code.
      {10065, 10065, kKeyDown},  // 'A' is not bindable
      {10123, 10123, kKeyDown},
      {1010016, 1010016, kKeyDown},
      {0x4000003A, 0x4000003A, kKeyDown},
      {10000, 10000, kKeyDown},
  };
  for (const auto& c : kCases) {
    // A new action for each case; the binding is made from it directly, so the earlier ones do not
    // matter.
    const KeyBinding binding = MakeKeyBinding(AddAction(c.executionType));
    EXPECT_EQ(binding.keyCode, c.code) << c.executionType;
    EXPECT_EQ(binding.eventKind, c.kind) << c.executionType;
  }
}

TEST_F(KeyBindingsTest, TextSkippingFollowsTheActionsParts) {
  TPelObjRef skip = AddAction(32);
  // A part without influence comes first, to show that all the parts are searched and not just the
  // first.
  AddPart(skip, acmd::PlaySound, 0);
  AddPart(skip, acmd::SkipCurrentText, 0);
  TPelObjRef markers = AddAction(13);
  // This command counts with the value 1; with 0, as in hideMarkers below, it does not.
  AddPart(markers, acmd::ShowHideSnoopAnimations, 1);
  TPelObjRef hideMarkers = AddAction(8);
  AddPart(hideMarkers, acmd::ShowHideSnoopAnimations, 0);
  TPelObjRef plain = AddAction(97);

  // The table is built anew: four entries are expected, where adding to these three would give
  // seven.
  std::vector<KeyBinding> bindings(3);  // what an earlier set-up left
  BuildKeyBindings(Game(), bindings);
  ASSERT_EQ(bindings.size(), 4u);
  for (const KeyBinding& binding : bindings) {
    const bool expected = binding.action == skip || binding.action == markers;
    EXPECT_EQ(binding.skipsText, expected) << binding.keyCode;
  }
}

TEST_F(KeyBindingsTest, OnlyTheFirstBindingOfACodeAndKindIsFound) {
  const TPelObjRef first = AddAction(97);
  // Belongs to the game but not to the list below, which is put together by hand.
  AddAction(97);
  const TPelObjRef release = AddAction(10097);
  std::vector<KeyBinding> bindings;
  for (const TPelObjRef& action : {first, release}) bindings.push_back(MakeKeyBinding(action));
  // A second press binding for 97 behind the first. The search goes by the order of the list, so
  // this one stays hidden.
  bindings.push_back(MakeKeyBinding(AddAction(97)));
  // A failed search gives a null pointer, so the test must stop here before the next line reads
  // through it.
  ASSERT_NE(FindKeyBinding(bindings, 97, kKeyDown), nullptr);
  EXPECT_EQ(FindKeyBinding(bindings, 97, kKeyDown)->action, first);
  // Same code, other kind: press and release do not hide each other.
  EXPECT_EQ(FindKeyBinding(bindings, 97, kKeyUp)->action, release);
  EXPECT_EQ(FindKeyBinding(bindings, 98, kKeyDown), nullptr);
  // The code alone is no match; the kind must agree as well.
  EXPECT_EQ(FindKeyBinding(bindings, 97, kControllerButtonDown), nullptr);
}

}  // namespace
