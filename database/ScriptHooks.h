// Calls from data objects up into the scripting layers (the Lua host, the
// Ossel run time and its engine bindings). The database sits below them, so
// each layer installs its functions into these slots at start-up; an empty
// slot gives the neutral behaviour (nothing to release, no reference to take,
// a handler called plainly).
#pragma once

#include <cstdint>

struct TLink;
class TEventHandlerInterface;
class TPellucineObject;

struct TScriptHooks {
  // Lua host: frees the registry reference `reference` of an object, then
  // drops every cached reference of that object.
  void (*releaseObjectLuaRef)(const TLink& object, int32_t reference) = nullptr;
  // Lua host: drops the cached references of one field (-1: all of the
  // object's; the empty link: everything).
  void (*releaseObjectLuaRefs)(const TLink& object, int32_t fieldId) = nullptr;
  // Ossel run time: one strong reference more / less on a script object that
  // is attached to a data object as a script-owned handler.
  void (*objectIncRef)(TEventHandlerInterface* scriptObject) = nullptr;
  void (*objectDecRef)(TEventHandlerInterface* scriptObject) = nullptr;
  // Ossel bindings: calls handler->OnFieldChanged(fieldId, object) inside a
  // protected-call frame; answers false when a script trap returned control.
  bool (*protectedFieldChanged)(TEventHandlerInterface* handler, int32_t fieldId,
                                TPellucineObject* object) = nullptr;
};

// Process-wide; written once at start-up on the main thread.
extern TScriptHooks gScriptHooks;

// Forwarders with the neutral behaviour when a slot is empty.
void CallReleaseObjectLuaRef(const TLink& object, int32_t reference);
void CallReleaseObjectLuaRefs(const TLink& object, int32_t fieldId);
void CallObjectIncRef(TEventHandlerInterface* scriptObject);
void CallObjectDecRef(TEventHandlerInterface* scriptObject);
bool CallProtectedFieldChanged(TEventHandlerInterface* handler, int32_t fieldId,
                               TPellucineObject* object);
