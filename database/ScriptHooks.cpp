/*
 * Passes script-related calls of the database on to functions held in the services record, so the
 * database needs no direct tie to a script engine. Every call looks its slot up anew and does
 * without it when it is empty.
 */
#include "database/ScriptHooks.h"

#include "database/EventHandler.h"

namespace {
const TScriptHooks& Hooks() { return GetServices().scriptHooks; }
}  // namespace

void ReleaseObjectLuaRef(const TLink& object, int32_t reference) {
  if (Hooks().releaseObjectLuaRef) Hooks().releaseObjectLuaRef(object, reference);
}

void ReleaseObjectLuaRefs(const TLink& object, int32_t fieldId) {
  if (Hooks().releaseObjectLuaRefs) Hooks().releaseObjectLuaRefs(object, fieldId);
}

void CallObjectIncRef(TEventHandlerInterface* scriptObject) {
  if (scriptObject && Hooks().objectIncRef) Hooks().objectIncRef(scriptObject);
}

void CallObjectDecRef(TEventHandlerInterface* scriptObject) {
  if (scriptObject && Hooks().objectDecRef) Hooks().objectDecRef(scriptObject);
}

// With a hook, its result is handed back unchanged. Without one the handler is called directly and
// the answer is true, so the handler must not be null.
bool CallProtectedFieldChanged(TEventHandlerInterface* handler, int32_t fieldId,
                               TPellucineObject* object) {
  if (Hooks().protectedFieldChanged) return Hooks().protectedFieldChanged(handler, fieldId, object);
  handler->OnFieldChanged(fieldId, object);
  return true;
}
