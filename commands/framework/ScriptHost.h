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

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ChainedMap.h"
#include "foundation/ProcessWide.h"
#include "scene/services/ArgVariant.h"

using TCommandSyntaxMap = TChainedMap<std::string, std::unique_ptr<TArgSyntax>, 128>;

// The syntax a command entry found last in one bucket (`name`: the entry's
// own copy of the command's name, so one pointer compare tells the entry it
// is its row). Every change of the registry empties the rows.
struct TSyntaxCacheRow {
  const char* name = nullptr;
  const TArgSyntax* syntax = nullptr;
};

struct TScriptHostState {
  // First, at the state's own address: every command call clears and sets
  // it.
  TArgVariant result;
  TCommandSyntaxMap syntaxes;
  std::array<TSyntaxCacheRow, TCommandSyntaxMap::kBucketCount> syntaxCache{};
  void (*historyNotify)() = nullptr;
  // Command entries running now, one inside another's Lua.
  int32_t callDepth = 0;
};

// Makes the state on first use; out of line, so that the look-up of every
// command call stays a test and a load.
TScriptHostState& MakeScriptHostState();
inline TScriptHostState& ScriptHostState() {
  TScriptHostState* state = TProcessWide<TScriptHostState>::Get();
  return state ? *state : MakeScriptHostState();
}
inline TCommandSyntaxMap& CommandSyntaxMap() { return ScriptHostState().syntaxes; }
inline TArgVariant& CommandResult() { return ScriptHostState().result; }

// 1 when registered; 0 for a null syntax or a name already defined (logged;
// the refused syntax is deleted on return).
int32_t RegisterCommandSyntax(const std::u16string& name, std::unique_ptr<TArgSyntax> syntax);
void ClearCommandSyntaxes();
// The syntax under the name's bytes; `bucket` is the name's bucket.
const TArgSyntax* FindCommandSyntax(std::string_view name, uint32_t bucket);
inline const TArgSyntax* FindCommandSyntax(std::string_view name) {
  return FindCommandSyntax(name, TCommandSyntaxMap::BucketOf(name));
}

// FindCommandSyntax for a command entry, through the bucket's cache row:
// `key` is the entry's own copy of `name` (its address tells the entries
// apart). A name without a syntax is looked up each time.
const TArgSyntax* FindAndCacheCommandSyntax(TScriptHostState& state, uint32_t bucket, const char* key,
                                            std::string_view name);
