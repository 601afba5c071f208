// The seam of the script-command layer as the scene runtime and the actions
// call it: object paths. The command layer (above the scene runtime) fills
// the `scriptCommands` slot of the services record (foundation/Services.h);
// ScriptCommands() answers it or, while there is none, the neutral one, which
// resolves nothing. The link text "(table,id)" of an object comes with
// database/LinkText.h. The script commands call down into the runtime (hook
// names, starting animations, asking about actions) directly, not through
// here.
//
// Main thread only.
#pragma once

#include <string>

#include "database/LinkText.h"

class TPelObjRef;

class TScriptCommandService {
 public:
  virtual ~TScriptCommandService() = default;
  // Resolves an object path or a "(table,id)" text to a handle; false when
  // nothing is found. `quiet` keeps a failure out of the log.
  virtual bool ResolveObjectPath(const std::u16string& path, TPelObjRef& object, bool quiet) = 0;
  // Field steps (".Field", ".List[name]" ...) from the object `object`
  // holds; `object` ends on the last object reached. False when a step
  // fails or nothing resolves paths.
  virtual bool ResolveFieldPath(const std::u16string& /*path*/, TPelObjRef& /*object*/, bool /*quiet*/) {
    return false;
  }
  // The database's any-object (the link text "(-2,-2)"); empty without one.
  virtual TPelObjRef GetAnyObject();
};

TScriptCommandService& NeutralScriptCommands();
// The installed command layer, else the neutral one.
TScriptCommandService& ScriptCommands();
