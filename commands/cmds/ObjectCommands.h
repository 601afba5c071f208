// The object and time commands: getObject (an object path or link text as
// an object value; the empty object when nothing is found) and getTime (the
// milliseconds of one process-wide stopwatch, started by the first call;
// the flag "reset" restarts it after the reading). The Lua state's set-up
// registers both (the `objectCommands` start hook).
//
// Main thread only.
#pragma once

#include <optional>

#include "commands/framework/Command.h"
#include "storage/Stopwatch.h"

struct lua_State;

class CmdGetObject final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mPath;
  bool mWarn = false;
};

class CmdGetTime final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
  // Run with the script host's state the entry holds.
  bool Run(lua_State* L, TScriptHostState& state);

 private:
  bool Answer(lua_State* L, TArgVariant& result);
  bool mReset = false;
};

// The clock of getTime: made and started by its first execution, kept to
// the end of the process.
struct TCommandClock {
  std::optional<TStopwatch> stopwatch;
};

void DescribeGetObject(TArgSyntax& syntax);
void DescribeGetTime(TArgSyntax& syntax);
// RegisterCommand for both.
void RegisterObjectCommands(lua_State* L);
