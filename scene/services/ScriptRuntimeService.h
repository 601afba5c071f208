// The seam of the Ossel compile driver, run time and engine bindings, as the
// scene runtime, the actions and the shell call it: reference counts of
// script objects, engine objects for scripts, the script classes' overrides,
// calls into behaviours and the text hook lists, each inside its own
// protected call (a trap ends only that call and counts as not handled). The run time (a higher layer)
// fills the `scriptRuntime` slot of the services record
// (foundation/Services.h); ScriptRuntime() answers it or, while there is
// none, the neutral one: no script object exists, every call does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Geometry.h"

class TMovie;
class TPelObjRef;
class TPellucineGame;

// A reference-counted script object of the Ossel run time (a behaviour, or
// the target of a delayed call). Opaque to the engine below the run time.
struct TScriptObject;

// The operations of the behaviour classes (ObjectBehaviour,
// CharacterBehaviour, ButtonBehaviour, InterfaceBehaviour, SceneBehaviour)
// that the engine calls.
enum class EBehaviourCall : int32_t {
  kAwake,
  kOnDestroy,
  kFixedUpdate,
  kUpdate,        // with the frame time
  kRender,
  kMouseEvent,    // with the mouse event
  kOnContact,     // with the physics contact
  kOnContactEnd,  // with the physics contact
  kOnStateChange,
  kBeginScene,
};

// The behaviours' MouseEvent value.
struct TScriptMouseEvent {
  int32_t type = 0;  // MouseOver 0, MouseOut 1, the other input-event kinds
  TPoint position;
  int32_t extra = 0;
};

// The argument of a behaviour call; what the call does not take stays empty.
struct TBehaviourArgument {
  int32_t frameTime = 0;
  const TScriptMouseEvent* mouse = nullptr;
  const void* contact = nullptr;  // the physics contact
};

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
  // Game load: decodes, compiles and links the game's stored scripts (the
  // BlockContainers objects, in the order given) and runs their start-up.
  // The first failure comes back, not logged: BadFormat or Corrupt (stored
  // code that does not decode or compile), NotFound (a link to something
  // missing), Internal (the start-up trapped); its detail names the
  // container and the place. The game control logs it and the game goes on
  // with the scripts that loaded. Without a run time: nothing to load.
  virtual TResult<void> LoadGameScripts(const std::vector<TPelObjRef>& /*blockContainers*/) { return Success(); }

  // A new script object for an engine object (one reference held); null
  // when none can be made.
  virtual TScriptObject* NewPelObj(const TPelObjRef& /*object*/) { return nullptr; }
  // The script class of `instance` overrides `member` of the built-in class
  // `baseClass` (e.g. Render of "ObjectBehaviour").
  virtual bool OverridesMember(TScriptObject* /*instance*/, std::string_view /*baseClass*/,
                               std::string_view /*member*/) {
    return false;
  }
  // One operation of a behaviour instance inside a protected call; false
  // when the instance lacks it or a trap ended the call.
  virtual bool CallBehaviour(TScriptObject* /*instance*/, EBehaviourCall /*call*/,
                             const TBehaviourArgument& /*argument*/) {
    return false;
  }
  // The script wrapper (ol_Movie) of a movie; deleting an owning one closes
  // and deletes the movie. Null when none can be made.
  virtual TScriptObject* NewMovieObject(TMovie* /*movie*/, bool /*owning*/) { return nullptr; }
  // An action-part hook (RegisterActionPartHook): calls it with a new
  // script object for the part inside a protected call; its boolean
  // result, false when it lacks one or a trap ended the call.
  virtual bool CallActionPartHook(TScriptObject* /*hook*/, const TPelObjRef& /*part*/) { return false; }
  // The functions of TextTextHookList (argument: the ActiveText object) and
  // of TextRenderHookList (the ActiveText, the lines, their widths, the
  // position, the alignment and the alpha); the render hooks answer whether
  // they drew the text.
  virtual void RunTextTextHooks(const TPelObjRef& /*activeText*/) {}
  virtual bool RunTextRenderHooks(const TPelObjRef& /*activeText*/, const std::vector<std::u16string>& /*lines*/,
                                  const std::vector<int32_t>& /*widths*/, TPoint /*position*/, int32_t /*alignment*/,
                                  float /*alpha*/) {
    return false;
  }
};

TScriptRuntimeService& NeutralScriptRuntime();
// The installed run time, else the neutral one.
TScriptRuntimeService& ScriptRuntime();
