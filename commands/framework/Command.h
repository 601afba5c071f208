// TCommand: the base of every script command, and LuaCommandEntry, the Lua
// function behind each command's global (startSound, getTime ...).
//
// A call of the global runs the entry of its command class, bound at build
// time to the class and the command's Lua name (not the global the script
// reached it under): it looks the syntax up under the name (none: "No
// syntax defined for command %s" logged, no result, the script goes on;
// found: kept in the registry's cache row for the next call), makes one
// command object (on the stack, or for a class that may be undoable on the
// heap under an owning pointer: either way a raised Lua error frees it),
// clears CommandResult, parses the arguments ("Invalid syntax for command
// %s" raised on failure), runs the command ("Failed to execute command %s"),
// answers one result when CommandResult was set, and hands an undoable
// command to the history (below) or deletes it.
//
// The contract with each class: Run reads its arguments from the parser
// (an absent value keeps the command's default), logs and answers false
// for a value it cannot take, else answers Execute. Execute does the work;
// a command with a result sets CommandResult and pushes it (PushResult):
// a set result means exactly one pushed value. A class may also offer
// Run(L, state) (kTakesHostState below): the entry hands it the state it
// holds and leaves the result to it, clearing it only when the call fails.
//
// CommandResult is one process-wide value: an entry running inside another
// command's Lua (a handler a command calls) puts the outer call's result
// back when it returns, so the outer command's result is not lost.
//
// Command objects made on the heap come from a small free list per size (no
// heap allocation per call once a command has run); under the sanitizers
// straight from the heap, so a leaked command shows.
//
// Main thread only, inside the one Lua state's calls.
#pragma once

#include <lua.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/framework/ArgParser.h"
#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ChainedMap.h"
#include "commands/framework/ScriptHost.h"

struct lua_State;
class TArgSyntax;

class TCommand {
 public:
  TCommand() = default;
  virtual ~TCommand() = default;
  TCommand(const TCommand&) = delete;
  TCommand& operator=(const TCommand&) = delete;

  virtual bool IsUndoable() const { return false; }
  virtual bool Run(lua_State* L) = 0;
  virtual bool Execute(lua_State* L) = 0;
  virtual bool Undo() { return false; }
  virtual void Discard() {}

  TArgParser& Parser() { return mParser; }
  const TArgParser& Parser() const { return mParser; }
  // The command string that made the command and its label: set only by the
  // command-string runner (before, and for the commands of script calls,
  // both read as empty texts).
  const std::u16string& CommandText() const;
  const std::u16string& LabelText() const;
  void SetCommandStrings(const std::u16string& text, const std::u16string& label);
  // The group marker (0 none, 1 first of a group, 2 last of a group): set
  // only by the command-string runner.
  int32_t groupMarker = 0;

  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);

 protected:
  // The positional argument at `index` when the call gave it.
  const TArgVariant* Argument(size_t index) const;
  // The flag by short or long name when the call gave it.
  const TArgVariant* Flag(std::u16string_view name) const;
  // A name written as a literal: its length is known here, not counted at
  // each call, and a long name of a call without flags is answered here.
  template <size_t N>
  const TArgVariant* Flag(const char16_t (&name)[N]) const {
    if (N - 1 > kMaxShortFlagName && !mParser.HasFlagValues()) return nullptr;
    return Flag(std::u16string_view(name, N - 1));
  }

 private:
  // Held off the command until the runner sets them, so that a command of a
  // script call carries one null pointer instead of two texts.
  struct TStrings {
    std::u16string command;
    std::u16string label;
  };
  std::unique_ptr<TStrings> mStrings;
  // Last, so that the few members a command starts with stand together.
  TArgParser mParser;
};

// Command objects alive now (tests: none after any number of calls).
int64_t LiveCommandCount();

// The undoable commands in the order they ran, with undo, redo and groups
// (group marker 1 opens a group, 2 closes it). It owns its commands and
// discards a command (Discard, newest first) before deleting it. Made at the
// script start and deleted before the syntaxes go (ScriptStart.h); no
// command of the player is undoable, so its history stays empty.
class TCommandHistory {
 public:
  TCommandHistory();
  ~TCommandHistory();
  TCommandHistory(const TCommandHistory&) = delete;
  TCommandHistory& operator=(const TCommandHistory&) = delete;

  void Push(std::unique_ptr<TCommand> command);
  void DropRedoTail();
  bool RemoveAt(size_t position);
  void Clear();
  size_t GetCount() const { return mCommands.size(); }
  int32_t CurrentIndex() const { return mCurrent; }
  TCommand* At(size_t position) const { return position < mCommands.size() ? mCommands[position].get() : nullptr; }
  std::u16string GetCommandString(size_t position) const;
  bool Undo();
  bool Redo();
  int32_t CloseGroup();
  TCommand* GetOpenGroup() const;

 private:
  int32_t mCurrent = -1;
  std::vector<std::unique_ptr<TCommand>> mCommands;
};

// Null outside the script host's life.
TCommandHistory* CommandHistory();

// Runs the text as a Lua chunk without a message handler. True on success,
// with `result` (when given) pointing at CommandResult; a command the run
// pushed onto the history gets the group marker, the text and the label.
bool RunCommandString(const std::u16string& text, const TArgVariant** result, int32_t group,
                      const std::u16string& label);

namespace command_entry {
// PushResult for the results that are not scalars.
void PushValue(lua_State* L, const TArgVariant& result);
}  // namespace command_entry

// Pushes CommandResult onto the stack (one value, or none for an empty one);
// `result` is CommandResult, for a command that holds it already.
inline void PushResult(lua_State* L, const TArgVariant& result) {
  // The scalar results of the frequent commands straight away.
  switch (result.GetType()) {
    case TArgVariant::kInt:
      lua_pushinteger(L, result.GetInt());
      return;
    case TArgVariant::kBool:
      lua_pushboolean(L, result.GetBool());
      return;
    default:
      command_entry::PushValue(L, result);
  }
}
inline void PushResult(lua_State* L) { PushResult(L, CommandResult()); }

// A command's Lua name as a template argument, with its registry bucket.
template <size_t N>
struct TCommandName {
  char text[N]{};
  uint32_t bucket = 0;
  constexpr TCommandName(const char (&name)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = name[i];
    bucket = chained_map::Hash(std::string_view(text, N - 1)) % 128u;
  }
  constexpr std::string_view View() const { return std::string_view(text, N - 1); }
};

namespace command_entry {

// The outermost command call: no other command's result to keep aside.
class TTopCall {
 public:
  explicit TTopCall(TScriptHostState& state) : mState(state) { state.callDepth = 1; }
  ~TTopCall() { mState.callDepth = 0; }
  TTopCall(const TTopCall&) = delete;
  TTopCall& operator=(const TTopCall&) = delete;

 private:
  TScriptHostState& mState;
};

// A call inside another command's Lua: the outer call's result is kept
// aside while this one runs and put back when it returns or raises.
class TNestedCall {
 public:
  explicit TNestedCall(TScriptHostState& state) : mState(state), mOuterResult(std::move(state.result)) {
    ++state.callDepth;
  }
  ~TNestedCall() {
    --mState.callDepth;
    mState.result = std::move(mOuterResult);
  }
  TNestedCall(const TNestedCall&) = delete;
  TNestedCall& operator=(const TNestedCall&) = delete;

 private:
  TScriptHostState& mState;
  TArgVariant mOuterResult;
};

int NoSyntax(std::string_view name);
[[noreturn]] void RaiseInvalidSyntax(lua_State* L, const char* name);
[[noreturn]] void RaiseFailed(lua_State* L, const char* name);
// Hands an undoable command to the history.
void Finish(std::unique_ptr<TCommand> command);

// Whether a command class (or a base between it and TCommand) overrides
// IsUndoable: only such a command may go to the history, so it is made on
// the heap; every other command lives on the entry's stack (a raised Lua
// error, a C++ throw in our Lua, unwinds it all the same).
template <typename TCmd>
inline constexpr bool kMayBeUndoable = !std::is_same_v<decltype(&TCmd::IsUndoable), bool (TCommand::*)() const>;

// Whether a command class offers Run(L, state): the entry hands it the state
// it has looked up, so that a frequent command with a result (getTime) does
// not look it up again for CommandResult; and such a Run answers true only
// with the result set (cleared and set, as a setter does), so that the entry
// clears it only when the call fails. Its Run(L) is the same with the state
// looked up.
template <typename TCmd>
inline constexpr bool kTakesHostState = requires(TCmd& command, lua_State* L, TScriptHostState& state) {
  { command.Run(L, state) } -> std::same_as<bool>;
};

// Steps 5 to 7 on a made command: parses, runs; the number of results.
template <typename TCmd>
[[gnu::always_inline]] inline int ParseAndRun(lua_State* L, TCmd& command, const TArgSyntax& syntax,
                                              TScriptHostState& state, int count, const char* name) {
  if (!command.Parser().Parse(L, syntax, count)) {
    if constexpr (kTakesHostState<TCmd>) state.result.Clear();
    RaiseInvalidSyntax(L, name);
  }
  if constexpr (kTakesHostState<TCmd>) {
    if (!command.Run(L, state)) {
      state.result.Clear();
      RaiseFailed(L, name);
    }
    return 1;
  } else {
    if (!command.Run(L)) RaiseFailed(L, name);
    return state.result.GetType() != TArgVariant::kEmpty ? 1 : 0;
  }
}

// Steps 1 and 4 to 9 of one call with `count` Lua arguments: makes the
// command, clears the result, parses, runs, hands the command on; the
// number of results. Part of its command's entry (its only caller), so
// always inlined there.
template <typename TCmd>
[[gnu::always_inline]] inline int Run(lua_State* L, const TArgSyntax& syntax, TScriptHostState& state, int count,
                                      const char* name) {
  // The result is cleared before the command is made: no call then comes
  // between making the command and reading its empty parser.
  if constexpr (!kTakesHostState<TCmd>) state.result.Clear();
  if constexpr (kMayBeUndoable<TCmd>) {
    std::unique_ptr<TCommand> command(new TCmd());
    const int results = ParseAndRun(L, static_cast<TCmd&>(*command), syntax, state, count, name);
    if (command->IsUndoable()) Finish(std::move(command));
    return results;
  } else {
    TCmd command;
    return ParseAndRun(L, command, syntax, state, count, name);
  }
}

// A call inside another command's Lua, kept out of the entry's way.
template <typename TCmd>
[[gnu::noinline]] int RunNested(lua_State* L, const TArgSyntax& syntax, TScriptHostState& state, int count,
                                const char* name) {
  TNestedCall call(state);
  return Run<TCmd>(L, syntax, state, count, name);
}

}  // namespace command_entry

template <typename TCmd, TCommandName kName>
int LuaCommandEntry(lua_State* L) {
  const int count = lua_gettop(L);
  TScriptHostState& state = ScriptHostState();
  const TSyntaxCacheRow& row = state.syntaxCache[kName.bucket];
  const TArgSyntax* syntax = row.syntax;
  if (row.name != kName.text) [[unlikely]] {
    syntax = FindAndCacheCommandSyntax(state, kName.bucket, kName.text, kName.View());
    if (!syntax) return command_entry::NoSyntax(kName.View());
  }
  if (state.callDepth > 0) [[unlikely]]
    return command_entry::RunNested<TCmd>(L, *syntax, state, count, kName.text);
  command_entry::TTopCall call(state);
  return command_entry::Run<TCmd>(L, *syntax, state, count, kName.text);
}

// Logs a message whose one %s is a UTF-8 text (callers test the level).
void LogMessageUtf8(int level, const char16_t* format, const char* text);
// A script blend-factor code (0 to 10) as the back end's code (+1); 2 for
// any other code.
int32_t MapBlendFactor(int32_t code);
