// The game control as the script commands call it: the lists of Lua
// functions the engine calls for its events (every frame, mouse, keys,
// engine notifications, action areas), the single-name event and hook
// functions, the tweens of object fields and Lua variables, the game
// controller's axis steering, and what the player commands reach: the
// game-controller manager (haptics), the store clients, the cursor position
// and the game's replacement. The game control fills the `scriptShell` slot
// of the services record (AddAppServices); ScriptShell() answers it or,
// while there is none, the neutral one, which stores nothing and has no
// manager, no clients and no game to replace (no game runs).
//
// Lists keep registration order and hold a name once: adding a listed name
// changes nothing (a mouse handler keeps its first codes); removing takes
// the first entry of that name and answers whether there was one.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Geometry.h"

struct ObjectTween;
class TGameClientSDK;
class TGameController;
class TTween;
class TScriptSteamClient;
class TScriptGalaxyClient;

// The single-name functions scripts register: the four event functions of
// registerEventHandler, then the five hooks of registerHookFunction.
enum class EScriptHook : int32_t {
  kAnimationStarted,
  kAnimationStopped,
  kTextStarted,
  kTextStopped,
  kSetTextPosition,
  kGetActionText,
  kGetCharacterAnimationIndex,
  kTextRender,
  kTextText,
};

// The pause flags the system library writes (system.moviePauseAllowed ...);
// scripts cannot read them back.
enum class EScriptPauseFlag : int32_t {
  kMoviePauseAllowed,
  kPauseOnFocusLost,
  kPauseMainLoops,
  kPauseEngineUpdate,
};

// The frame times of system.lastFrameTime and system.frameTime, in ms.
struct TScriptFrameTimes {
  int32_t last = 0;
  int32_t average = 0;
};

class TScriptShellService {
 public:
  virtual ~TScriptShellService() = default;
  virtual void AddMainLoopHandler(const std::string& /*name*/) {}
  virtual bool RemoveMainLoopHandler(const std::string& /*name*/) { return false; }
  virtual void AddMouseHandler(const std::u16string& /*name*/, const std::vector<int32_t>& /*codes*/) {}
  virtual bool RemoveMouseHandler(const std::u16string& /*name*/) { return false; }
  virtual void AddKeyHandler(const std::u16string& /*name*/) {}
  virtual bool RemoveKeyHandler(const std::u16string& /*name*/) { return false; }
  virtual void AddEngineEventHandler(const std::u16string& /*name*/) {}
  virtual bool RemoveEngineEventHandler(const std::u16string& /*name*/) { return false; }
  virtual void AddActionAreaHandler(const std::string& /*name*/) {}
  virtual bool RemoveActionAreaHandler(const std::string& /*name*/) { return false; }
  // Replaces the function of a single-name event or hook (empty: none).
  virtual void SetScriptHook(EScriptHook /*hook*/, const std::u16string& /*name*/) {}
  // An entry with an empty object is ignored; one of the same object and
  // field is replaced.
  virtual void AddObjectTween(const ObjectTween& /*entry*/) {}
  // Replaces every tween of the same variable name.
  virtual void AddVariableTween(const TTween& /*tween*/, const std::string& /*name*/) {}
  virtual void SetAxisMouseMove(TPoint /*position*/, int32_t /*threshold*/, int32_t /*acceleration*/) {}
  virtual void SetAxisCharacterMove(TPoint /*position*/, int32_t /*threshold*/) {}
  // The game control's game-controller manager (haptics) and store clients;
  // null without a game control.
  virtual TGameController* GetGameController() { return nullptr; }
  virtual TGameClientSDK* GetGameClients() { return nullptr; }
  // The cursor in game coordinates as the last mouse move left it.
  virtual TPoint GetCursorPosition() { return TPoint(-1, -1); }
  // Replaces the running game by the game file at `path`, relative to the
  // current game file's folder, and with `start` runs its start action;
  // false when there is no such file or it cannot be loaded.
  virtual bool ReplaceGame(const std::u16string& /*path*/, bool /*start*/) { return false; }
  virtual void SetPauseFlag(EScriptPauseFlag /*flag*/, bool /*on*/) {}
  virtual TScriptFrameTimes GetFrameTimes() { return {}; }
  // The store clients of the scripts' steam and galaxy tables
  // (game/ScriptStoreClients.h); null without a game control.
  virtual TScriptSteamClient* SteamClient() { return nullptr; }
  virtual TScriptGalaxyClient* GalaxyClient() { return nullptr; }
};

TScriptShellService& NeutralScriptShell();
// The installed game control's form, else the neutral one.
TScriptShellService& ScriptShell();
// The game control's form (AddAppServices installs it).
TScriptShellService& GameControlScriptShell();
