/*
 * Fills, empties and searches the registry of command syntaxes; the map owns them, and the
 * look-ups hand out raw pointers that stay good only until ClearCommandSyntaxes.
 */
#include "commands/framework/ScriptHost.h"

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"

TScriptHostState& MakeScriptHostState() { return TProcessWide<TScriptHostState>::Instance(); }

int32_t RegisterCommandSyntax(const std::u16string& name, std::unique_ptr<TArgSyntax> syntax) {
  if (!syntax) return 0;
  const std::string key = ToUtf8(name);
  TCommandSyntaxMap& map = CommandSyntaxMap();
  if (map.Find(key)) {
    PEL_LOG_ERROR(u"Command \"%s\" already defined.", name.c_str());
    return 0;
  }
  map.Append(key, std::move(syntax));
  ScriptHostState().syntaxCache = {};
  return 1;
}

void ClearCommandSyntaxes() {
  TScriptHostState& state = ScriptHostState();
  state.syntaxes.Clear();
  state.syntaxCache = {};
}

const TArgSyntax* FindCommandSyntax(std::string_view name, uint32_t bucket) {
  const std::unique_ptr<TArgSyntax>* syntax = CommandSyntaxMap().FindIn(bucket, name);
  return syntax ? syntax->get() : nullptr;
}

const TArgSyntax* FindAndCacheCommandSyntax(TScriptHostState& state, uint32_t bucket, const char* key,
                                            std::string_view name) {
  const std::unique_ptr<TArgSyntax>* syntax = state.syntaxes.FindIn(bucket, name);
  // A miss returns before the row is written, so the syntax cached for the bucket stays. Names
  // that share a bucket overwrite each other's row.
  if (!syntax) return nullptr;
  state.syntaxCache[bucket] = TSyntaxCacheRow{key, syntax->get()};
  return syntax->get();
}
