/*
 * Answers script-command requests when no command layer is installed: paths resolve to nothing and
 * the any-object is an empty handle. The services slot is consulted on each call, before the
 * shared neutral object.
 */
#include <string>

#include "database/ObjRef.h"
#include "foundation/Services.h"
#include "scene/services/ScriptCommandService.h"

namespace {
class TNeutralScriptCommands final : public TScriptCommandService {
 public:
  bool ResolveObjectPath(const std::u16string&, TPelObjRef&, bool) override { return false; }
};
}  // namespace

TPelObjRef TScriptCommandService::GetAnyObject() { return TPelObjRef(); }

TScriptCommandService& NeutralScriptCommands() {
  static TNeutralScriptCommands commands;
  return commands;
}
TScriptCommandService& ScriptCommands() {
  TScriptCommandService* commands = GetServices().scriptCommands;
  return commands ? *commands : NeutralScriptCommands();
}
