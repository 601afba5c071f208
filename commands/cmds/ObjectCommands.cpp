/*
 * Lets scripts look up an object by its path and read a stopwatch shared by the whole process. For
 * getObject, Run copies the arguments into members and Execute resolves and answers from those
 * members alone, so a redo can repeat it without arguments. getTime has two ways in, the script
 * entry and the redo, and both end in Answer; they differ only in where the result slot comes
 * from. RegisterObjectCommands has to run on a Lua state before its scripts can call either
 * command.
 */
#include "commands/cmds/ObjectCommands.h"

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ObjectPaths.h"
#include "commands/framework/ScriptStart.h"
#include "database/ObjRef.h"
#include "foundation/ProcessWide.h"

bool CmdGetObject::Run(lua_State* L) {
  if (const TArgVariant* path = Argument(0)) mPath = path->GetString();
  const TArgVariant* warn = Argument(1);
  // The member starts false, so the default of true for a call without the second argument is made
  // here.
  mWarn = warn ? warn->GetBool() : true;
  return Execute(L);
}

// Resolves the path anew on each run, so a redo can answer another object than the first run if
// the data has changed. A path that leads nowhere still returns true: the script receives an empty
// object and no error.
bool CmdGetObject::Execute(lua_State* L) {
  TPelObjRef object;
  static_cast<void>(ResolveObjectPath(mPath, object, mWarn));  // the empty object when nothing resolves
  CommandResult().SetObjectPtr(object);
  PushResult(L);
  return true;
}

// getTime is the command scripts call most often (every frame, in loops):
// its entry calls Run with the state it holds, and that Run is inlined into
// the entry, its only caller; the history's redo reaches Execute through the
// vtable.
bool CmdGetTime::Run(lua_State* L) { return Run(L, ScriptHostState()); }

[[gnu::always_inline]] inline bool CmdGetTime::Run(lua_State* L, TScriptHostState& state) {
  // mReset starts false: a call without the flag leaves it so.
  if (const TArgVariant* flag = Flag(u"reset")) mReset = flag->GetBool();
  return Answer(L, state.result);
}

// mReset keeps what Run read, so redoing a call that had the flag restarts the stopwatch again.
bool CmdGetTime::Execute(lua_State* L) { return Answer(L, CommandResult()); }

[[gnu::always_inline]] inline bool CmdGetTime::Answer(lua_State* L, TArgVariant& result) {
  std::optional<TStopwatch>& stopwatch = TProcessWide<TCommandClock>::Instance().stopwatch;
  if (!stopwatch) stopwatch.emplace();
  const auto elapsed = static_cast<int32_t>(stopwatch->ElapsedMs());
  // The reading is taken before the restart: with 3200 ms on the clock, a call with reset answers
  // 3200 and the following calls count from zero.
  if (mReset) stopwatch->Restart();
  result.SetInt(elapsed);
  PushResult(L, result);
  return true;
}

void DescribeGetObject(TArgSyntax& syntax) {
  syntax.SetDescription(u"Returns the pellucine object of an object path or a link tuple.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"path_or_tuple",
                        u"Path to an object: a table name, then the object name in square brackets (not for the "
                        u"Game table), then optional field steps after a dot over link or link-list fields (an "
                        u"object name in brackets after a link-list field, none after a link); or a link tuple "
                        u"with table index and object id such as \"(0,3)\".");
  syntax.AddArgument(TArgVariant::kBool, false);
  syntax.AddArgumentDoc(u"logWarning",
                        u"If true (default) a warning will be printed to the log file if the object could not be "
                        u"found.");
  syntax.AddReturnValue(u"pellucineObject", u"The found pellucine object or an empty object if no object was found.");
  syntax.AddExample(u"Access by scanning the whole table by a unique name",
                    u"local condition = getObject(\"Conditions[door_open?]\")");
  syntax.AddExample(u"Access through a field of a specific object",
                    u"local condition = getObject(\"Scenes[office].SceneConditions[door_open?]\")");
  syntax.SetGroup(u"getObject", u"PelObjectCmds");
}

void DescribeGetTime(TArgSyntax& syntax) {
  syntax.SetSecondDescription(
      u"Returns the number of milli seconds since the command was called the first time (or the timer was "
      u"reset). To measure a time span call the command twice and take the difference.");
  // Run asks for this flag by its long name, so a new name has to be changed there too.
  syntax.AddFlag(u"r", u"reset", TArgVariant::kBool, false);
  syntax.SetFlagDoc(u"reset",
                    u"If true the timer will be reset and the next call(s) will return the time passed since this "
                    u"call.",
                    u"", u"");
  syntax.AddReturnValue(u"time", u"Milli seconds");
  syntax.AddExample(u"",
                    u"function onMainLoop()\n"
                    u"  if getTime() > 3000 then\n"
                    u"    -- three seconds have passed\n"
                    u"    getTime({flags=1, reset=true})\n"
                    u"  end\n"
                    u"end");
  syntax.SetGroup(u"getTime", u"PelObjectCmds");
}

void RegisterObjectCommands(lua_State* L) {
  // Each name is given twice, to the entry template and to the registration; change both together.
  RegisterCommand(L, LuaCommandEntry<CmdGetObject, "getObject">, "getObject", DescribeGetObject);
  RegisterCommand(L, LuaCommandEntry<CmdGetTime, "getTime">, "getTime", DescribeGetTime);
}
