// The process-wide state of the script-command layer: the registry of
// command syntaxes by name (`CommandSyntaxMap`, 128 buckets, the name's UTF-8
// bytes) and the result of the command call in progress (`CommandResult`).
//
// The script start (ScriptStart.h) starts the script host and registers every
// command; each command's Lua entry (Command.h) looks its syntax up here and
// clears the result. The commands themselves, their history and the
// command-string runner sit above, in Command.h: nothing here knows a
// command.
//
// Everything lives in one TProcessWide record. Main thread only, inside the
// one Lua state's calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ChainedMap.h"
#include "scene/services/ArgVariant.h"

using TCommandSyntaxMap = TChainedMap<std::string, std::unique_ptr<TArgSyntax>, 128>;

struct TScriptHostState {
  TCommandSyntaxMap syntaxes;
  TArgVariant result;
  void (*historyNotify)() = nullptr;
  // Command entries running now, one inside another's Lua.
  int32_t callDepth = 0;
};

TScriptHostState& ScriptHostState();
TCommandSyntaxMap& CommandSyntaxMap();
TArgVariant& CommandResult();

// 1 when registered; 0 for a null syntax or a name already defined (logged;
// the refused syntax is deleted on return).
int32_t RegisterCommandSyntax(const std::u16string& name, std::unique_ptr<TArgSyntax> syntax);
void ClearCommandSyntaxes();
// The syntax under the name's bytes; `bucket` is the name's bucket.
const TArgSyntax* FindCommandSyntax(std::string_view name, uint32_t bucket);
inline const TArgSyntax* FindCommandSyntax(std::string_view name) {
  return FindCommandSyntax(name, TCommandSyntaxMap::BucketOf(name));
}
