#include "database/ScriptHooks.h"

#include "database/EventHandler.h"

TScriptHooks gScriptHooks;

void CallReleaseObjectLuaRef(const TLink& object, int32_t reference) {
  if (gScriptHooks.releaseObjectLuaRef) gScriptHooks.releaseObjectLuaRef(object, reference);
}

void CallReleaseObjectLuaRefs(const TLink& object, int32_t fieldId) {
  if (gScriptHooks.releaseObjectLuaRefs) gScriptHooks.releaseObjectLuaRefs(object, fieldId);
}

void CallObjectIncRef(TEventHandlerInterface* scriptObject) {
  if (scriptObject && gScriptHooks.objectIncRef) gScriptHooks.objectIncRef(scriptObject);
}

void CallObjectDecRef(TEventHandlerInterface* scriptObject) {
  if (scriptObject && gScriptHooks.objectDecRef) gScriptHooks.objectDecRef(scriptObject);
}

bool CallProtectedFieldChanged(TEventHandlerInterface* handler, int32_t fieldId,
                               TPellucineObject* object) {
  if (gScriptHooks.protectedFieldChanged)
    return gScriptHooks.protectedFieldChanged(handler, fieldId, object);
  handler->OnFieldChanged(fieldId, object);
  return true;
}
