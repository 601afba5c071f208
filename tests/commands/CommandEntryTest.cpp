#include "commands/framework/Command.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ScriptHost.h"
#include "commands/framework/ScriptStart.h"
#include "foundation/TextConvert.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/support/TestWorld.h"

namespace {

// echo(int [, bool fail]): sets CommandResult to the int unless `fail`;
// with a Lua function as its second argument's place (the flag "call"),
// calls it first, the way a command that runs a handler does.
class CmdEcho : public TCommand {
 public:
  bool Run(lua_State* L) override {
    mValue = Argument(0)->GetInt();
    const TArgVariant* fail = Argument(1);
    if (fail && fail->GetBool()) return false;
    const TArgVariant* call = Flag(u"call");
    mCall = call && call->GetBool();
    return Execute(L);
  }
  bool Execute(lua_State* L) override {
    CommandResult().SetInt(mValue);
    if (mCall) {
      // Lua that runs another command while this one's result is set.
      lua_getglobal(L, "inner");
      lua_call(L, 0, 0);
    }
    PushResult(L);
    return true;
  }

 private:
  int32_t mValue = 0;
  bool mCall = false;
};

// undoableEcho: echo that may go to the history, so its entry makes it on
// the heap (every other command lives on the entry's stack).
class CmdUndoableEcho final : public CmdEcho {
 public:
  bool IsUndoable() const override { return true; }
};

// quiet(): no result.
class CmdQuiet final : public TCommand {
 public:
  bool Run(lua_State* L) override { return Execute(L); }
  bool Execute(lua_State*) override { return true; }
};

void DescribeEcho(TArgSyntax& syntax) {
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgument(TArgVariant::kBool, false);
  syntax.AddFlag(u"c", u"call", TArgVariant::kBool, false);
}
void DescribeQuiet(TArgSyntax&) {}

// An undoable command for the history (none of the player's is).
struct TStep final : public TCommand {
  explicit TStep(std::vector<std::string>& log, std::string name, bool undoes = true)
      : log(log), name(std::move(name)), undoes(undoes) {}
  bool IsUndoable() const override { return true; }
  bool Run(lua_State* L) override { return Execute(L); }
  bool Execute(lua_State*) override {
    log.push_back("do " + name);
    return true;
  }
  bool Undo() override {
    log.push_back("undo " + name);
    return undoes;
  }
  void Discard() override { log.push_back("discard " + name); }
  std::vector<std::string>& log;
  std::string name;
  bool undoes;
};

class CommandEntryTest : public ::testing::Test {
 protected:
  CommandEntryTest() {
    RegisterCommand(scripts.L(), LuaCommandEntry<CmdEcho, "echo">, "echo", DescribeEcho);
    RegisterCommand(scripts.L(), LuaCommandEntry<CmdQuiet, "quiet">, "quiet", DescribeQuiet);
    RegisterCommand(scripts.L(), LuaCommandEntry<CmdUndoableEcho, "undoableEcho">, "undoableEcho", DescribeEcho);
  }

  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(CommandEntryTest, ResultsErrorsAndTheNameBoundIntoTheEntry) {
  EXPECT_EQ(scripts.Out("out = select('#', echo(5))"), "1");
  EXPECT_EQ(scripts.Out("out = echo(5)"), "5");
  EXPECT_EQ(scripts.Out("out = select('#', quiet())"), "0");
  EXPECT_EQ(scripts.Out("out = quiet()"), "nil");
  {
    TLogCapture log(2);
    EXPECT_EQ(scripts.Run("echo('x')"), "test:1: Invalid syntax for command echo");
    EXPECT_EQ(log.Count("Wrong argument type for Argument #1 (expected int)"), 1);
    EXPECT_EQ(scripts.Run("local renamed = echo\nrenamed(1, true)"), "test:2: Failed to execute command echo");
  }
  // A command without a syntax: logged, no result, the script goes on.
  RegisterCommand(scripts.L(), LuaCommandEntry<CmdQuiet, "unknownCommand">, "unknownCommand", nullptr);
  TLogCapture log(2);
  EXPECT_EQ(scripts.Out("out = select('#', unknownCommand(1, 2)) + 10"), "10");
  EXPECT_EQ(log.Count("No syntax defined for command unknownCommand"), 1);
  EXPECT_EQ(CommandHistory()->GetCount(), 0u);
}

// The entry keeps the syntax it found for its next calls; a change of the
// registry reaches it (a kept syntax deleted with the registry would be read
// after its end).
TEST_F(CommandEntryTest, TheSyntaxAnEntryKeepsFollowsTheRegistry) {
  EXPECT_EQ(scripts.Out("out = echo(5)"), "5");
  ClearCommandSyntaxes();
  {
    TLogCapture log(2);
    EXPECT_EQ(scripts.Out("out = select('#', echo(5))"), "0");
    EXPECT_EQ(log.Count("No syntax defined for command echo"), 1);
  }
  auto none = std::make_unique<TArgSyntax>();
  DescribeQuiet(*none);
  ASSERT_EQ(RegisterCommandSyntax(u"echo", std::move(none)), 1);
  TLogCapture log(2);
  EXPECT_EQ(scripts.Run("echo(5)"), "test:1: Invalid syntax for command echo");
  EXPECT_EQ(log.Count("Command has more arguments than defined in command syntax."), 1);
}

TEST_F(CommandEntryTest, ANestedCommandLeavesTheOuterResult) {
  ASSERT_EQ(scripts.Run("function inner() assert(echo(99) == 99) quiet() end"), "");
  EXPECT_EQ(scripts.Out("out = echo(7, false, {flags=1, call=true})"), "7");
  // The latest top-level result stays for the command-string runner.
  const TArgVariant* result = nullptr;
  ASSERT_TRUE(RunCommandString(u"echo(12)", &result, 0, u""));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetInt(), 12);
  TLogCapture log(2);
  EXPECT_FALSE(RunCommandString(u"echo(", nullptr, 0, u""));
  EXPECT_EQ(log.Count("Command string: echo("), 1);
}

// getTime takes the script host's state from its entry and sets the result
// itself, so its entry clears the result only when the call fails: a failed
// call leaves no earlier result behind, and a call inside another command
// leaves that command's result.
TEST_F(CommandEntryTest, ACommandAnsweringFromTheEntryKeepsTheResultRules) {
  const TArgVariant* result = nullptr;
  ASSERT_TRUE(RunCommandString(u"getTime()", &result, 0, u""));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetType(), TArgVariant::kInt);
  {
    TLogCapture log(2);
    EXPECT_FALSE(RunCommandString(u"getTime(1)", nullptr, 0, u""));
    EXPECT_EQ(log.Count("Command has more arguments than defined in command syntax."), 1);
  }
  EXPECT_EQ(CommandResult().GetType(), TArgVariant::kEmpty);
  ASSERT_EQ(scripts.Run("function inner() assert(math.type(getTime()) == 'integer') end"), "");
  EXPECT_EQ(scripts.Out("out = echo(7, false, {flags=1, call=true})"), "7");
  EXPECT_EQ(scripts.Out("out = select('#', getTime({flags=1, reset=true}))"), "1");
}

TEST_F(CommandEntryTest, CallsThatFailLeaveNoCommandBehind) {
  const int64_t before = LiveCommandCount();
  const std::string code =
      "for i = 1, 10000 do "
      "  assert(not pcall(echo, 'x')) assert(not pcall(echo, 1, true)) assert(not pcall(echo)) "
      "  assert(not pcall(undoableEcho, 'x')) assert(not pcall(undoableEcho, 1, true)) "
      "end";
  TLogCapture log(-1);
  EXPECT_EQ(scripts.Run(code), "");
  EXPECT_EQ(LiveCommandCount(), before);
  EXPECT_EQ(CommandHistory()->GetCount(), 0u);
  // One that succeeds goes to the history, whichever way it was made.
  EXPECT_EQ(scripts.Out("out = undoableEcho(3)"), "3");
  EXPECT_EQ(CommandHistory()->GetCount(), 1u);
  EXPECT_EQ(LiveCommandCount(), before + 1);
}

// The runner's texts and marker go onto the command it pushed; the commands
// of plain script calls read empty texts.
TEST_F(CommandEntryTest, TheCommandStringRunnerLabelsTheCommandItPushed) {
  TCommandHistory& history = *CommandHistory();
  const size_t before = history.GetCount();
  EXPECT_EQ(scripts.Out("out = undoableEcho(3)"), "3");
  ASSERT_EQ(history.GetCount(), before + 1);
  EXPECT_TRUE(history.At(before)->CommandText().empty());
  EXPECT_EQ(history.GetCommandString(before), u"");
  ASSERT_TRUE(RunCommandString(u"undoableEcho(4)", nullptr, 2, u"the label"));
  ASSERT_EQ(history.GetCount(), before + 2);
  const TCommand& last = *history.At(before + 1);
  EXPECT_EQ(history.GetCommandString(before + 1), u"undoableEcho(4)");
  EXPECT_EQ(last.LabelText(), u"the label");
  EXPECT_EQ(last.groupMarker, 2);
}

TEST(CommandRegistryTest, ASecondRegistrationKeepsTheFirstSyntax) {
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
  const TArgSyntax* first = FindCommandSyntax("echoTwice");
  EXPECT_EQ(first, nullptr);  // no such command yet
  TLogCapture log(2);
  RegisterCommand(scripts.L(), LuaCommandEntry<CmdEcho, "echoTwice">, "echoTwice", DescribeEcho);
  first = FindCommandSyntax("echoTwice");
  ASSERT_NE(first, nullptr);
  RegisterCommand(scripts.L(), LuaCommandEntry<CmdQuiet, "echoTwice">, "echoTwice", DescribeQuiet);
  EXPECT_EQ(log.Count("Command \"echoTwice\" already defined."), 1);
  EXPECT_EQ(FindCommandSyntax("echoTwice"), first);
  // The global names the second entry, which runs against the first syntax.
  EXPECT_EQ(scripts.Run("echoTwice(1)"), "");
  EXPECT_EQ(RegisterCommandSyntax(u"x", nullptr), 0);
}

TEST(CommandRegistryTest, HistoryPushUndoRedoAndGroups) {
  std::vector<std::string> log;
  TCommandHistory history;
  TLogCapture capture(2);
  EXPECT_FALSE(history.Undo());
  EXPECT_EQ(capture.Count("No command to undo in queue."), 1);
  EXPECT_FALSE(history.Redo());
  EXPECT_EQ(capture.Count("No command to redo in queue."), 1);

  for (const char* name : {"a", "b", "c"}) history.Push(std::make_unique<TStep>(log, name));
  EXPECT_TRUE(history.Undo());
  EXPECT_TRUE(history.Undo());
  history.Push(std::make_unique<TStep>(log, "d"));
  EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b", "discard c", "discard b"}));
  EXPECT_EQ(history.GetCount(), 2u);
  EXPECT_EQ(history.GetCommandString(2), u"NA");
  EXPECT_EQ(capture.Count("Command-queue index out of bounds"), 1);

  // A group marked 1, 0, 2: undone newest first, redone oldest first.
  log.clear();
  history.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"discard d", "discard a"}));
  log.clear();
  const int32_t markers[] = {1, 0, 2};
  const char* names[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    auto step = std::make_unique<TStep>(log, names[i], i != 1);
    step->groupMarker = markers[i];
    history.Push(std::move(step));
  }
  EXPECT_FALSE(history.Undo());  // y fails, the group is still undone whole
  EXPECT_EQ(history.CurrentIndex(), -1);
  EXPECT_TRUE(history.Redo());
  EXPECT_EQ(log, (std::vector<std::string>{"undo z", "undo y", "undo x", "do x", "do y", "do z"}));
  EXPECT_EQ(history.GetOpenGroup(), nullptr);

  // CloseGroup right after a command marked 1 unmarks it.
  auto open = std::make_unique<TStep>(log, "open");
  open->groupMarker = 1;
  TCommand* opened = open.get();
  history.Push(std::move(open));
  EXPECT_EQ(history.GetOpenGroup(), opened);
  EXPECT_EQ(history.CloseGroup(), 4);
  EXPECT_EQ(opened->groupMarker, 0);
  EXPECT_TRUE(history.RemoveAt(0));
  EXPECT_FALSE(history.RemoveAt(9));
  EXPECT_EQ(history.CurrentIndex(), 2);
}

TEST(CommandServicesTest, LogMessageUtf8AndMapBlendFactor) {
  TLogCapture log(2);
  LogMessageUtf8(0, u"SDL says: %s", "f\xc3\xbcr");
  EXPECT_TRUE(log.Contains("SDL says: f\xc3\xbcr"));
  const std::pair<int32_t, int32_t> factors[] = {{0, 1}, {9, 10}, {10, 11}, {11, 2}, {-1, 2}};
  for (const auto& [code, mapped] : factors) EXPECT_EQ(MapBlendFactor(code), mapped) << code;
}

}  // namespace
