// The runners and callers of the global Lua state: how the engine runs Lua
// text, files and registry functions and calls Lua functions with typed
// arguments (TArgVariant) and typed results.
//
// Every protected call uses the message handler `debugfunc` (defined at the
// state's start), which hands the error to `debugerror` and answers the
// message with its traceback, so each failure line names the chunk and the
// line ("[string "(1,7)"]:1: ..."). The runners install LuaMessageHandler
// (lua/host/LuaState.h), which reads the global `debugfunc` when an error is
// handled, so a script's replacement is used and the traceback is the same. A failure is
// logged at the error level and answered false; it never ends the player.
// The stack is as it was on entry after every failure and after the
// callers; the text runners leave their chunk's results as each function
// says. The callers expect the active hook name (the developer tools' label
// of the running engine callback) to be set by their caller and clear it
// after a successful call.
// Every runner keeps its handler at the stack index of its own entry, so a
// runner may be entered again from the Lua code it runs.
//
// Main thread only; without a Lua state everything answers false.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"

struct lua_State;
class TArgVariant;
class TPelObjRef;

// Runs the text (chunk name: the text itself); its results stay on the
// stack. Failures: "Failed to run string in Lua: %s", "String content: %s".
bool RunLuaString(std::string_view source);
// The same under a chunk name, results dropped; an empty name runs without
// the message handler and keeps the results.
bool RunLuaStringNamed(std::string_view source, std::string_view chunkName);
// The same under the text as its chunk name, compiled once per text and
// kept with the state (the frame's draw functions); results dropped.
bool RunLuaStringCached(std::string_view source);
// Each text of the list so (one frame's draw functions of a layer), the
// list's length read again after every entry.
void RunLuaStringsCached(const std::vector<std::string>& list);
// A condition: exactly one result stays on the stack after a successful
// run (true answered); after a failure the stack is as before (false).
bool RunLuaStringWithResult(std::string_view source, std::string_view chunkName);
// Plugin scripts: "Failed to load and run file '%s' in Lua: %s". After a
// load failure the handler stays on top (the caller pops it).
bool RunLuaFile(const std::u16string& path);
// The file without the message handler; its results stay on the stack.
bool RunLuaFileUtf8(const char* path);
// Calls the registry function `reference` with the `argumentCount` values
// the caller pushed: false only when it returned a false value (its last
// result is popped, others stay); true for no result and after a failure.
bool RunLuaReference(int32_t reference, int32_t argumentCount);

// Calls the global function `name` with the arguments; `results` are
// preset to the expected types and filled. False when the function fails
// or is missing, an argument cannot cross (nothing is called), or a
// bool/number/string/path result has another type; a point, rect or object
// result of another type is logged and left as preset.
bool CallLuaFunction(std::string_view name, std::span<const TArgVariant> arguments, std::span<TArgVariant> results);
// The same for the function held under a registry reference.
bool CallLuaFunctionRef(int32_t reference, std::span<const TArgVariant> arguments, std::span<TArgVariant> results);
// The started and stopped hooks: one object argument, no result.
bool CallLuaFunctionWithObject(std::string_view name, const TPelObjRef& object);

// A script text for a log line: at most 120 UTF-16 units, each two
// characters backslash and n as one blank.
std::u16string ShortenScriptText(const std::u16string& text);

// TArgVariant::PushToLua on `L`: one value, or nothing for a variant
// without a value.
void PushArgVariant(lua_State* L, const TArgVariant& value);

// The file runner of the host's seam: NotFound (no such file), BadFormat
// (it does not compile), Internal (running it raised an error); the stack
// as before.
TResult<void> RunLuaFileChecked(const std::u16string& path);
