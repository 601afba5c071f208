// The services record: every call a lower layer makes up into a higher one
// (or into a subsystem that may not be built into this program) goes through
// one slot of this record. The higher layers fill their slots and the program
// installs the record once, at start-up, on the main thread, before other
// threads run:
//
//   TServices services;
//   AddStorageServices(services);              // storage/StorageServices.h
//   soundengine::AddSoundServices(services);   // sound/graph/DatabaseBusAdapter.h
//   ...                                        // script hosts, game control
//   InstallServices(services);
//
// The record lives in the foundation so that every layer can read it; it
// names the types of the higher layers only by forward declaration and never
// includes their headers. An empty slot gives the neutral behaviour its
// reader documents; loading a game logs every slot still empty.
//
// Adding a slot for a new subsystem: add one member here (a pointer to an
// interface class declared forward, or a function pointer), name it in the
// list in Services.cpp (one line: the text the missing-service log gives and
// the test for "installed"), let the layer that implements it fill it in its
// Add...Services(TServices&) function, and read it where it is needed with
// GetServices().member.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class EventHandler;
class TSamplerPicture;
class TTexture;
class TActionShellService;
class TActionStarter;
class TAudioBusUpgrader;
class TScriptAudioService;
class TBehaviourNativesService;
class TDeveloperToolsService;
class TFrameClock;
class TLuaHostService;
class TModelCacheService;
class TRendererService;
class TSceneShellService;
class TScriptCommandService;
class TScriptShellService;
class TScriptRuntimeService;
class TSoundInterface;
class TComposedFile;
class TEventHandlerInterface;
class THGameControl;
class TLoadScreenTarget;
class TPellucine;
class TPellucineObject;
class TPictureIO;
class TProjectLoader;
struct TLink;

// Calls from data objects up into the scripting layers (the Lua host, the
// Ossel run time and its engine bindings). The forwarders in
// database/ScriptHooks.h give the neutral behaviour of an empty slot.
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

// The clipboard's XML text forms of a database (storage writes and reads the
// project text; the database's clipboard sits below it). The writer answers
// false when it produced no text.
using TDatabaseTextWriter = bool (*)(TPellucine& database, std::u16string& text);
using TDatabaseTextReader = bool (*)(TPellucine& database, const std::u16string& text);
struct TClipboardTextForms {
  TDatabaseTextWriter writer = nullptr;
  TDatabaseTextReader reader = nullptr;
};

// Turns the game control handed to the project loader into the loading
// screen to repaint (the game control's layer installs it).
using TLoadScreenResolver = TLoadScreenTarget* (*)(THGameControl* control);

// Container events. Called, with the container's lock held, when a container
// file cannot be opened or claims too many entries (the text is "not
// found"), and when a container that had failed is read again.
using ContainerMissingHook = std::function<void(TComposedFile& container, const char* what)>;
using ContainerRecoveredHook = std::function<void()>;
struct TContainerHooks {
  ContainerMissingHook missing;
  ContainerRecoveredHook recovered;
};

// The Lua host's shader draw callback: calls the global function `name` for
// one textured quad (16 floats, {x, y, tu, tv} per corner) with its width and
// height, the texture made current for the script's texture functions.
using ShaderDrawCallback = void (*)(const char* name, const float* quad, float width, float height,
                                   TTexture* texture);

// What the 2D renderer (graphicslib) calls above itself. Empty slots: Present
// shows nothing, shader samplers show frame buffers only, quads with a draw
// callback name are drawn without calling anything, a capture into a picture
// fails.
struct TRendererHooks {
  // The picture layer: a new, empty picture for a shader sampler (the caller
  // owns it).
  TSamplerPicture* (*newSamplerPicture)() = nullptr;
  // The Lua host: instead of drawing a quad whose shader names a callback.
  ShaderDrawCallback shaderDrawCallback = nullptr;
  // The picture layer: `picture` becomes a screen capture of width x height
  // (`rgb`: 3 bytes per pixel, red first, rows from the bottom row up) in
  // pixels of its own; false when it cannot take them.
  bool (*fillCapturedPicture)(TPictureIO& picture, const uint8_t* rgb, int32_t width, int32_t height) = nullptr;
};

// A slot whose object comes and goes while the record stays installed: it
// reads through a getter of the layer that owns the object (usually
// TProcessWide<T>::Get), or holds an object given to it directly (tests,
// tools). It reads like a pointer and answers null while there is no object.
// The sound system is one: the player makes it once the settings are read (so
// --help or a second instance opens no audio device) and deletes it before
// the renderer, yet installs the record once, before either.
template <typename T>
class TServiceLink {
 public:
  using TGetter = T* (*)();
  TServiceLink() = default;
  static TServiceLink Through(TGetter getter) {
    TServiceLink link;
    link.mGetter = getter;
    return link;
  }
  TServiceLink& operator=(T* object) {
    mObject = object;
    mGetter = nullptr;
    return *this;
  }
  T* Get() const { return mGetter ? mGetter() : mObject; }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }

 private:
  T* mObject = nullptr;
  TGetter mGetter = nullptr;
};

struct TServices {
  TProjectLoader* projectLoader = nullptr;        // storage: project and savegame readers
  TAudioBusUpgrader* audioBusUpgrader = nullptr;  // sound: bus settings of the upgrade
  TScriptHooks scriptHooks;                       // Lua host, Ossel run time and bindings
  TClipboardTextForms clipboardText;              // storage: clipboard XML text
  TLoadScreenResolver loadScreenTarget = nullptr; // game control: loading-screen repaint
  TContainerHooks containerHooks;                 // game control: missing containers

  // What the game control calls in the subsystems that run a game (each
  // interface is declared with its subsystem; the scene runtime and the
  // actions, which it calls downward, are TProcessWide objects instead:
  // actions/runtime/ActionShellService.h (the actions calling the game
  // control), scene/services/ (with ActionStarter.h, the scene runtime
  // starting actions,
  // SceneShellService.h, the scene runtime calling the game control, and
  // BehaviourNativesService.h, the script bindings calling it),
  // sound/SoundInterface.h, devtools/DeveloperToolsService.h, the renderer
  // and clock in
  // game/services/AppServices.h; an empty slot answers as a game with nothing
  // of that kind, see there).
  TActionShellService* actionShell = nullptr;        // game control as the actions call it
  TSceneShellService* sceneShell = nullptr;          // game control as the scene runtime calls it
  TActionStarter* actionStarter = nullptr;           // actions: the Actions the scene runtime starts
  TLuaHostService* luaHost = nullptr;                // Lua scripting host
  TServiceLink<TSoundInterface> sound;               // sound and movies (made after the settings)
  TScriptRuntimeService* scriptRuntime = nullptr;    // Ossel run time and bindings
  TBehaviourNativesService* behaviourNatives = nullptr;  // game control: the scripts' behaviour natives
  TScriptCommandService* scriptCommands = nullptr;   // script commands: object paths
  TModelCacheService* modelCache = nullptr;          // 3D models
  TDeveloperToolsService* developerTools = nullptr;  // profiler and hook names
  TRendererService* renderer = nullptr;              // 2D renderer and pictures
  TFrameClock* frameClock = nullptr;                 // ticks of the per-frame update
  TRendererHooks rendererHooks;                      // shell, pictures, Lua host for the renderer
  TScriptAudioService* scriptAudio = nullptr;        // Ossel bindings: script sample generators
  TScriptShellService* scriptShell = nullptr;        // game control as the script commands call it
};

// Replaces the whole record. Once at start-up before other threads run (tests
// install and restore around a case).
void InstallServices(const TServices& services);
const TServices& GetServices();

// The names of the empty slots, in record order, joined by ", "; empty when
// every slot is filled.
std::u16string DescribeMissingServices(const TServices& services);
// Logs, at warning level, "<context>: services not installed: <names>" when a
// slot is empty. Answers whether every slot is filled.
bool LogMissingServices(const char16_t* context);
