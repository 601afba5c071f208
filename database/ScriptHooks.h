// Forwarders of the script hooks of the services record (TScriptHooks in
// foundation/Services.h): the Lua host and the Ossel run time fill them at
// start-up; an empty slot gives the neutral behaviour (nothing to release, no
// reference to take, a handler called plainly).
#pragma once

#include <cstdint>

#include "foundation/Services.h"

void ReleaseObjectLuaRef(const TLink& object, int32_t reference);
void ReleaseObjectLuaRefs(const TLink& object, int32_t fieldId);
void CallObjectIncRef(TEventHandlerInterface* scriptObject);
void CallObjectDecRef(TEventHandlerInterface* scriptObject);
bool CallProtectedFieldChanged(TEventHandlerInterface* handler, int32_t fieldId,
                               TPellucineObject* object);
