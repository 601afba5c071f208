// The seam of the Ossel run time and engine bindings, as the scene runtime,
// the actions and the shell call it: reference counts of script objects and
// calls into them inside protected calls. The run time (a higher layer)
// fills the `scriptRuntime` slot of the services record
// (foundation/Services.h); ScriptRuntime() answers it or, while there is
// none, the neutral one: no script object exists, every call does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

class TPellucineGame;

// A reference-counted script object of the Ossel run time (a behaviour, or
// the target of a delayed call). Opaque to the engine below the run time.
struct TScriptObject;

class TScriptRuntimeService {
 public:
  virtual ~TScriptRuntimeService() = default;
  virtual void ObjectIncRef(TScriptObject* object) = 0;
  virtual void ObjectDecRef(TScriptObject* object) = 0;
  // The object's call operation, inside its own protected call.
  virtual void CallObject(TScriptObject* object) = 0;
  // GameBehaviour::Update inside its own protected call: a trap ends only
  // this call.
  virtual void UpdateBehaviour(TScriptObject* behaviour, int32_t dt) = 0;
  // Start-up registers the engine's object model in the language and loads
  // the built-in library; the run time is released as the very last step of
  // shutdown.
  virtual void RegisterEngineTypes(TPellucineGame& /*game*/) {}
  virtual void ShutdownScriptRuntime() {}
};

TScriptRuntimeService& NeutralScriptRuntime();
// The installed run time, else the neutral one.
TScriptRuntimeService& ScriptRuntime();
