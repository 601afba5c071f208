// The service seams of the application shell: one small interface per
// service that the game control calls in a subsystem that is not built yet
// (scene runtime, actions, the Lua host, sound, the Ossel run time, 3D
// models, developer tools, the renderer with its pictures) and the game
// control's view of the run-time objects it owns (scenes, characters, texts,
// interfaces).
//
// Their slots are members of the engine's one services record (TServices,
// foundation/Services.h), installed in one call at start-up. Until a subsystem fills its seam, a neutral implementation
// answers as a game with nothing of that kind would: nothing runs, nothing is
// drawn, no script exists, every lookup finds nothing. Tests install
// recording fakes.
//
// When a subsystem arrives it implements its interface and fills its slot;
// the interface's declaration then moves into that subsystem, so that it
// implements the seam without including the shell.
//
// Main thread only; the record is installed before the game control exists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class CommandState;
class TPellucineGame;
union SDL_Event;

// ---- run-time objects as the game control sees them ----

// A run-time scene (scene runtime).
class TGScene {
 public:
  virtual ~TGScene() = default;
  virtual const TPelObjRef& GetSceneObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // The entity of an object shown on the scene; -1 when absent.
  virtual int32_t FindObjectEntity(const TPelObjRef& object) const = 0;
  virtual bool IsMenu() const = 0;
  // Advances the fade of the scene's hotspot markers.
  virtual void UpdateSnoopFade(int32_t dt) = 0;
};

// A run-time character (actions and characters).
class TGCharacter {
 public:
  virtual ~TGCharacter() = default;
  virtual const TPelObjRef& GetCharacterObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // The per-frame character update, with the frame time in ms.
  virtual void Update(int32_t dt) = 0;
};

// A displayed run-time text (scene runtime); its data object carries
// TextActive.
class TSText {
 public:
  virtual ~TSText() = default;
  virtual const TPelObjRef& GetTextObject() const = 0;
  // The text is spoken by (belongs to) the data object.
  virtual bool IsSpokenBy(const TPelObjRef& object) const = 0;
  virtual void Update(int32_t dt) = 0;
};

// A loaded run-time interface (scene runtime).
class THInterface {
 public:
  virtual ~THInterface() = default;
  virtual const TPelObjRef& GetInterfaceObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // The entity of a button or item the interface shows; -1 when absent.
  virtual int32_t FindObjectEntity(const TPelObjRef& object) const = 0;
  virtual bool ContainsPoint(TPoint point) const = 0;
};

// A reference-counted script object of the Ossel run time (a behaviour, or
// the target of a delayed call). Opaque to the shell.
struct TScriptObject;

// A picture (pictures): loaded from a path, drawn whole or in part.
class TPicture {
 public:
  virtual ~TPicture() = default;
  // Mode 0 of the picture layer; false when the picture cannot be read.
  virtual bool LoadFromFile(const std::u16string& path) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual TPoint GetPosition() const = 0;
  virtual void SetPosition(TPoint position) = 0;
  // Identity matrix; nothing for a picture that is not loaded.
  virtual void Draw(double alpha) = 0;
  virtual void DrawPart(const TRect& part, double alpha) = 0;
};

// ---- services ----

// Scene runtime.
class TSceneRuntimeService {
 public:
  virtual ~TSceneRuntimeService() = default;
  // Installs the scene systems' component callbacks (once, by the game
  // control's constructor).
  virtual void SetUpSceneSystems() = 0;
  // Advances the running animations and ends those that stop.
  virtual void UpdateAnimations(int32_t dt) = 0;
  // False when nothing is under the cursor or it is an inactive button.
  virtual bool IsActiveCursorTarget(const CommandState& state) = 0;
  // The scene systems' update pass with the physics step.
  virtual void UpdateSceneSystems(int32_t dt, TPoint shakeOffset) = 0;
  virtual void DeleteRunningAnimations() = 0;
  virtual void DeleteActionAreas() = 0;
  // The run-time interface of an Interfaces object (registered as its field
  // listener); null when none can be made.
  virtual std::unique_ptr<THInterface> CreateInterface(const TPelObjRef& object) = 0;

  // Scene changes, until the scene control has its own queue (see
  // TSceneControl): the change to a scene, and placing a character at an
  // object of a scene. Without a scene runtime nothing changes.
  virtual void ChangeScene(const TPelObjRef& /*scene*/, bool /*fade*/, bool /*keepMusic*/) {}
  virtual void SetCharacterToObject(const TPelObjRef& /*character*/, const TPelObjRef& /*object*/, bool /*fade*/,
                                    int32_t /*direction*/) {}
};

// Actions, characters and navigation.
class TActionService {
 public:
  virtual ~TActionService() = default;
  virtual void ExecuteRunningActions(int32_t dt, bool skip) = 0;
  virtual void RemoveFinishedActions() = 0;
  virtual void DeleteAllRunningActions() = 0;
  // The dialog choice list is shown and one of its choices is highlighted.
  virtual bool DialogChoiceHasHighlight() = 0;
  // Starts an action; an empty or running one is refused.
  virtual void StartAction(const TPelObjRef& action) = 0;

  // Direct control of the current character by the stick (main loop): a
  // cutscene stops it; the character's position, outfit speed and size,
  // false when there is no current character; the walk of a directly
  // controlled character. Without characters: no cutscene, no character.
  virtual bool IsCutsceneRunning() { return false; }
  virtual bool GetCurrentCharacterMotion(TPoint& /*position*/, int32_t& /*speed*/, float& /*size*/) { return false; }
  virtual void WalkCurrentCharacterDirectly(TPoint /*target*/) {}
  // Ends the running cutscene (escape released).
  virtual void SkipCutscene() {}

  // The run-time character of a Characters object on its start scene (game
  // set-up); null when none can be made (the game then has its character
  // data only).
  virtual std::unique_ptr<TGCharacter> CreateCharacter(const TPelObjRef& /*character*/,
                                                       const TPelObjRef& /*scene*/) {
    return nullptr;
  }
  // The ActiveAction objects of every running action (a start scene waits
  // until none is left). Without actions: none.
  virtual void CollectActiveActionObjects(std::vector<TPelObjRef>& /*out*/) {}
};

// The Lua scripting host.
class TLuaHostService {
 public:
  virtual ~TLuaHostService() = default;
  // Empties the Lua stack (lua_settop 0).
  virtual void ClearStack() = 0;
  // Calls the registry function, with one number argument when `argument`
  // is given. False when the call failed or returned a false value.
  virtual bool RunLuaReference(int32_t reference, const double* argument) = 0;
  // Releases a registry reference (luaL_unref).
  virtual void ReleaseReference(int32_t reference) = 0;
  // Assigns a number to a global or to a field reached through nested
  // tables ("a.b.c"), by walking the tables: the name is never turned into
  // code text.
  virtual void AssignVariable(std::string_view name, double value) = 0;
  // Runs Lua source; errors are logged by the host.
  virtual void RunLuaString(std::string_view code) = 0;
  // Calls a global function without arguments; results are discarded.
  virtual void CallLuaFunction(std::string_view name) = 0;

  // The script start of the player: the script host, its Lua state and the
  // command set (with the per-user configuration, program and log
  // directories the scripts see); and its release at shutdown, after the
  // game control is gone. Without a host nothing is started.
  virtual void RegisterScriptCommands(TPellucineGame& /*game*/, const std::u16string& /*configDir*/,
                                      const std::u16string& /*dataDir*/, const std::u16string& /*logDir*/) {}
  virtual void ShutdownScriptCommands() {}
};

// Sound and movies: the sound interface.
class TSoundInterface {
 public:
  virtual ~TSoundInterface() = default;
  virtual void Update() = 0;
  // Kind 0 is background music.
  virtual void StartSound(const std::u16string& path, int32_t volume, int32_t balance, bool loop, int32_t kind,
                          int32_t fadeMs) = 0;
  virtual void StopSoundFile(const std::u16string& path) = 0;
  virtual void StopAndDeleteAll() = 0;
  // Each value applied only when 0-100.
  virtual void SetVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) = 0;
  virtual int32_t GetMusicVolume() const = 0;
  virtual int32_t GetSoundVolume() const = 0;
  virtual int32_t GetSpeechVolume() const = 0;
  virtual int32_t GetMovieVolume() const = 0;
  virtual int32_t GetGlobalVolume() const = 0;
  virtual void SetSoundOff(bool off) = 0;
  // The main loop pauses every sound while the window has no focus and
  // resumes them with it; once a frame it updates the voices (freeing those
  // retired before) and retires the finished ones.
  virtual void PauseAll() {}
  virtual void ResumeAll() {}
  virtual void UpdateVoices() {}
  virtual void RetireFinishedVoices() {}
  // The movie player, while a video plays: every SDL event is offered to it
  // first (true when it took it); closing ends the video at the next paint.
  virtual bool HandleMovieEvent(const SDL_Event& /*event*/) { return false; }
  virtual void CloseMovie() {}
  // The game's volume categories, read once the game is loaded.
  virtual void ReadVolumeCategories(TPellucineGame& /*game*/) {}
  // Movies: opens and starts one (with the game's subtitle, audio-language,
  // encryption and pause-screen settings); false when it cannot be played.
  // UpdateMovie is the per-paint step: true while the movie goes on, false
  // once it has ended and is closed. Without a movie player nothing plays.
  virtual bool OpenMovie(const std::u16string& /*path*/) { return false; }
  virtual bool UpdateMovie() { return false; }
};

// Ossel code generation, run time and engine bindings.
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

// Skeletal animation and 3D models.
class TModelCacheService {
 public:
  virtual ~TModelCacheService() = default;
  virtual void Clear3DModelCache() = 0;
};

// Developer tools: profiler samples and the name of the running hook.
class TDeveloperToolsService {
 public:
  virtual ~TDeveloperToolsService() = default;
  virtual void ProfilerBeginSample(int32_t category, std::string_view name) = 0;
  virtual void ProfilerEndSample(int32_t category) = 0;
  virtual void SetActiveHookName(std::string_view name) = 0;
  // Every event goes to the developer windows first; true when one took it.
  virtual bool OfferEvent(const SDL_Event& /*event*/) { return false; }
  // The debug console sees every key event first; true when it took it.
  virtual bool OfferConsoleKey(int32_t /*kind*/, const std::u16string& /*text*/, int32_t /*code*/,
                               int32_t /*modifiers*/) {
    return false;
  }
  // Once per main-loop iteration: the input step of the console and the
  // developer windows at its start, the developer link's flush and the
  // profiler's frame end at its end.
  virtual void UpdateDeveloperInput() {}
  virtual void EndFrame() {}
  // The developer link's handshake after the script start (announces the
  // player, starts remote script debugging), only when a host was given; and
  // the developer tools' last data at shutdown.
  virtual void DebuggerHandshake() {}
  virtual void ShutdownDebuggerLink() {}
};

// The 2D renderer and its picture preload queue.
class TRendererService {
 public:
  virtual ~TRendererService() = default;
  // Uploads the pictures whose background decoding finished (each inside a
  // profiler sample "create <path>" of category 1); the number uploaded.
  virtual int32_t UploadFinishedPictures() = 0;
  virtual int32_t GetSpriteCacheSize() = 0;
  virtual void TrimSpriteCache() = 0;
  // Target 0 is the main render target.
  virtual void BeginFrame(bool useBackgroundColor, int32_t target) = 0;
  virtual void EndFrame(bool present, bool composition) = 0;
  virtual std::unique_ptr<TPicture> CreatePicture() = 0;
  // The game's renderer settings (read by the full load).
  virtual void SetTextureFilters(int32_t minification, int32_t magnification) = 0;
  virtual void PreallocateTextures(int32_t count) = 0;
  // Megabytes, kept within 20..500 by the renderer.
  virtual void SetPictureCacheSize(int32_t megabytes) = 0;
};

// Milliseconds since start (SDL_GetTicks); tests install their own.
class TFrameClock {
 public:
  virtual ~TFrameClock() = default;
  virtual uint32_t Ticks() = 0;
};

// ---- the slots ----

// The seams live in the engine's services record (foundation/Services.h,
// members sceneRuntime ... frameClock), filled by the subsystems that
// implement them. The game control reads them through this view, in which
// every empty slot is the neutral implementation.
struct TAppServices {
  TSceneRuntimeService* scene = nullptr;
  TActionService* actions = nullptr;
  TLuaHostService* lua = nullptr;
  TSoundInterface* sound = nullptr;
  TScriptRuntimeService* scripts = nullptr;
  TModelCacheService* models = nullptr;
  TDeveloperToolsService* devtools = nullptr;
  TRendererService* renderer = nullptr;
  TFrameClock* clock = nullptr;
};
// The installed seams, never with a null entry.
TAppServices AppServices();

struct TServices;
// The shell's own upward slots: the container layer's missing-file hook
// (posts "ComposedFileMissing" to the engine-event queue) and the loading
// screen the project readers repaint (the game control).
void AddAppServices(TServices& services);
