#include "commands/framework/ScriptHost.h"

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"

TScriptHostState& ScriptHostState() { return TProcessWide<TScriptHostState>::Instance(); }
TCommandSyntaxMap& CommandSyntaxMap() { return ScriptHostState().syntaxes; }
TArgVariant& CommandResult() { return ScriptHostState().result; }

int32_t RegisterCommandSyntax(const std::u16string& name, std::unique_ptr<TArgSyntax> syntax) {
  if (!syntax) return 0;
  const std::string key = ToUtf8(name);
  TCommandSyntaxMap& map = CommandSyntaxMap();
  if (map.Find(key)) {
    PEL_LOG_ERROR(u"Command \"%s\" already defined.", name.c_str());
    return 0;
  }
  map.Append(key, std::move(syntax));
  return 1;
}

void ClearCommandSyntaxes() { CommandSyntaxMap().Clear(); }

const TArgSyntax* FindCommandSyntax(std::string_view name, uint32_t bucket) {
  const std::unique_ptr<TArgSyntax>* syntax = CommandSyntaxMap().FindIn(bucket, name);
  return syntax ? syntax->get() : nullptr;
}
