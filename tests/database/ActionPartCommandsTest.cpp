// The list of action-part commands: a row for every id, the names and ids
// scripts see, and the flags the interpreter and the part numbering use.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "database/ActionPartCommands.h"

namespace {

TEST(ActionPartCommandsTest, EveryIdFromEmptyToMaxHasItsOwnRow) {
  // The ids run from 0 to 171, so the count is one more than the last id.
  ASSERT_EQ(acmd::kCommandCount, 172);
  for (int32_t id = 0; id < acmd::kCommandCount; ++id) {
    const acmd::TCommandInfo* row = acmd::FindCommand(id);
    // An ASSERT, since the next line reads through the pointer.
    ASSERT_NE(row, nullptr) << id;
    EXPECT_EQ(row->id, id);
  }
  // One below and one above the valid ids: both give null, not a neighbouring row.
  EXPECT_EQ(acmd::FindCommand(-1), nullptr);
  EXPECT_EQ(acmd::FindCommand(acmd::kCommandCount), nullptr);
}

TEST(ActionPartCommandsTest, HundredAndTwentyNamedIdsWithUniqueNames) {
  std::set<std::string_view> names;
  int32_t named = 0;
  for (const acmd::TCommandInfo& row : acmd::kCommandRows) {
    if (row.name.empty()) {
      // A row without a name must not carry flags either, so the interpreter has nothing to act on
      // for a free id.
      EXPECT_EQ(row.flags, 0u) << row.id;
      continue;
    }
    ++named;
    // insert reports false in `second` when the name is already there, so a name used twice fails
    // with that name shown.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
  // Of the 172 rows 52 are therefore nameless; naming another one means changing this number.
  EXPECT_EQ(named, 120);
  // Ids without a name: 1-4, 7-9, 15 ... (they stay free for plugins).
  for (int32_t id : {1, 2, 3, 4, 7, 8, 9, 15}) EXPECT_TRUE(acmd::kCommandRows[id].name.empty()) << id;
}

TEST(ActionPartCommandsTest, NamesAndIdsScriptsUse) {
  const struct {
    int32_t id;
    std::string_view name;
  } kCases[] = {
      {0, "Empty"},         {5, "Else"},           {6, "Endif"},     {16, "ExitAction"},
      {30, "MakePause"},    {69, "IfValue"},       {70, "SetValue"}, {78, "Goto"},
      {83, "SetRandomValue"}, {122, "IfBookmarkExists"}, {137, "CallScript"}, {138, "ExecuteScript"},
      {148, "CallExitAction"}, {163, "IfLua"},     {170, "CommentAp"}, {171, "MaxActionpartCommand"},
  };
  // Indexes the rows directly, so this also checks that a row's position is its id.
  for (const auto& c : kCases) EXPECT_EQ(acmd::kCommandRows[c.id].name, c.name) << c.id;
  EXPECT_EQ(acmd::Goto, 78);
  EXPECT_EQ(acmd::WaitonConditionChanged, 165);
}

TEST(ActionPartCommandsTest, IfCommandsAndTheirElseIfRule) {
  // Written as plain numbers, apart from the table, so that a flag added or lost there shows up.
  // Both directions are checked: the twelve ids must have the flag and the rest must not. Eleven
  // of them also take the else-if rule.
  const std::set<int32_t> ifs = {69, 79, 84, 92, 95, 103, 122, 123, 140, 160, 161, 163};
  for (const acmd::TCommandInfo& row : acmd::kCommandRows) {
    const bool isIf = ifs.count(row.id) != 0;
    EXPECT_EQ(acmd::HasFlag(row.id, acmd::kIf), isIf) << row.id;
    // Every If reads AltInt2 1 as else-if except IfCharacterIsAlignedTo,
    // whose AltInt2 is its tolerance.
    EXPECT_EQ(acmd::HasFlag(row.id, acmd::kElseIfByAltInt2), isIf && row.id != acmd::IfCharacterIsAlignedTo)
        << row.id;
  }
}

TEST(ActionPartCommandsTest, WaitingCommandsAreFlagged) {
  // A selection, not the full list; a new waiting command has to be added here by hand.
  for (int32_t id : {acmd::MakePause, acmd::ShowText, acmd::PlaySound, acmd::WaitonValueChanged,
                     acmd::WaitonConditionChanged, acmd::ChangeScene, acmd::BeginEndCutscene}) {
    EXPECT_TRUE(acmd::HasFlag(id, acmd::kMayWait)) << id;
  }
  // These must stay without the flag, CallScript among them, although it runs other code.
  for (int32_t id : {acmd::Goto, acmd::SetValue, acmd::IfValue, acmd::Else, acmd::CallScript}) {
    EXPECT_FALSE(acmd::HasFlag(id, acmd::kMayWait)) << id;
  }
}

}  // namespace
