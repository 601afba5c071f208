/*
 * Gives scripts the global `system`, an empty table whose metatable sends reads to SystemIndex and
 * assignments to SystemNewIndex. A read finds either a function in a process-wide map or a
 * property computed at that moment; an assignment acts on the engine for a few names and is never
 * stored in the table. The functions look up the game control, sound, scene or devices on each
 * call and mostly do nothing when these are absent. OpenSystemLibraries has to run before scripts
 * use `system`, since it fills the map and installs the metatable, and it opens the store tables
 * as well.
 */
#include "lua/system/SystemLibrary.h"

#include <lua.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "actions/ActionService.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/RunningActions.h"
#include "database/Conditions.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "devtools/DevTools.h"
#include "foundation/Log.h"
#include "lua/host/LuaValues.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "game/CursorControl.h"
#include "game/GameControl.h"
#include "game/services/ScriptShellService.h"
#include "graphicslib/GraphicsInterface.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaFunctionMap.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/system/SystemDevices.h"
#include "scene/SceneRuntimeService.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/scene/SavegameSlots.h"
#include "sound/SoundInterface.h"
#include "storage/MemoryFile.h"

namespace {

// ---- SystemFunctionMap ----

// The library's functions by name, filled at the library's opening.
struct TSystemFunctionMap : TLuaFunctionMap {};

// SystemIndex searches this map, not the metatable, so a function missing from it can't be reached
// as `system.name`.
TSystemFunctionMap& SystemFunctionMap() { return TProcessWide<TSystemFunctionMap>::Instance(); }

// ---- helpers ----

TGameControl* Control() { return GetGameControl(); }

TSoundInterface* Sound() { return GetServices().sound; }

// Never null: without an installed service the neutral one stands in, so callers use the result
// untested.
TActionService& Actions() {
  TActionService* actions = TProcessWide<TActionService>::Get();
  return actions ? *actions : NeutralActions();
}

// Null when there is no game control, no current scene or no slots in it; the savegame properties
// then give their fallback values. The pointer comes from the current scene, so it is used at once
// and not kept.
const TSavegameSlots* CurrentSavegameSlots() {
  TGameControl* control = Control();
  TGScene* scene = control ? control->GetCurrentScene() : nullptr;
  return scene ? scene->FindSavegameSlots() : nullptr;
}

// Reaches the actions running at this moment; one started later isn't touched. Resuming makes no
// difference between actions paused here and those paused singly by `setPaused`.
void SetRunningActionsPaused(bool paused) {
  for (const auto& action : RunningActions().GetRunningActions()) action->SetPaused(paused);
}

void SetRunningAnimationsPaused(bool paused) {
  // Entries without an animation or already marked removed can still be in the list, so both are
  // tested before the animation is used.
  for (auto& entry : RunningAnimationList().entries)
    if (entry.animation && !entry.Removed()) entry.animation->SetPaused(paused);
}

// Groups 1, 2, 3 and 5; background music (0) and group 4 stay.
constexpr int32_t kAllSoundGroups[] = {1, 2, 3, 5};
// Kept apart from kAllSoundGroups, so that pausing all sounds leaves the music playing and the
// music has its own pair of functions.
constexpr int32_t kBackgroundMusicGroup = 0;

// ---- the functions ----

int GetCondition(lua_State* L) {
  const TPelObjRef condition = CheckObjectArg(L, 1, true);
  // An empty reference answers false and is never evaluated.
  lua_pushboolean(L, !condition.IsEmpty() && EvaluateCondition(condition));
  return 1;
}

int ControllerCount(lua_State* L) {
  // This is one more than the largest instance id, not the number of open controllers. With ids 0
  // and 3 open it gives 4, so a script can try 0 to 3, and `controllerGuid` returns nothing for 1
  // and 2. With none open, -1 + 1 gives 0.
  lua_pushinteger(L, SystemDevices().LargestControllerInstance() + 1);
  return 1;
}

int JoystickCount(lua_State* L) {
  lua_pushinteger(L, SystemDevices().JoystickCount());
  return 1;
}

int32_t CheckInt32(lua_State* L, int index) { return static_cast<int32_t>(luaL_checkinteger(L, index)); }

int ControllerGuid(lua_State* L) {
  std::string guid;
  // No result, which a script sees as nil, when no open controller has this id.
  if (!SystemDevices().ControllerGuid(CheckInt32(L, 1), guid)) return 0;
  lua_pushstring(L, guid.c_str());
  return 1;
}

int ControllerName(lua_State* L) {
  std::string joystick, controller;
  // The argument is a joystick instance id, and success gives two results: the joystick's name,
  // then the controller's.
  if (!SystemDevices().ControllerNames(CheckInt32(L, 1), joystick, controller)) return 0;
  lua_pushstring(L, joystick.c_str());
  lua_pushstring(L, controller.c_str());
  return 2;
}

int JoystickIsController(lua_State* L) {
  // Takes SDL's device index, from 0 to `joystickCount` - 1, not the instance id that
  // `controllerGuid` and `controllerName` take.
  lua_pushboolean(L, SystemDevices().IsGameController(CheckInt32(L, 1)));
  return 1;
}

// The type of the first argument chooses the target: an object for a running action or animation,
// a number for a sound. Anything else is logged and ignored.
int SetPaused(lua_State* L) {
  // Follows Lua's truth rules: a missing second argument or nil resumes, while 0 counts as true
  // and pauses.
  const bool paused = lua_toboolean(L, 2) != 0;
  if (lua_isuserdata(L, 1)) {
    const TPelObjRef target = CheckObjectArg(L, 1, false);
    // An empty reference gets -1, which is meant to match neither table below and so ends in the
    // log message.
    const int32_t table = target.IsEmpty() ? -1 : target.Get()->GetTableIndex();
    if (table == eActiveActions) {
      // The loop goes on after a match, so all running actions that belong to the same object are
      // changed together.
      for (const auto& action : RunningActions().GetRunningActions())
        if (action->GetActiveAction() == target) action->SetPaused(paused);
    } else if (table == eActiveAnimations) {
      for (auto& entry : RunningAnimationList().entries)
        if (entry.animation && !entry.Removed() && entry.animation->GetActiveObject() == target)
          entry.animation->SetPaused(paused);
    } else if (gLogLevel >= 0) {
      LogMessage(0, u"setPaused: can't use object");
    }
    return 0;
  }
  // Tests the real type, so a string such as "7" isn't taken as a sound id and ends in the message
  // below.
  if (lua_type(L, 1) == LUA_TNUMBER) {
    const auto id = pel_geometry::SaturateToInt32(lua_tonumber(L, 1));  // cut toward zero
    if (TSoundInterface* sound = Sound()) {
      if (paused) {
        sound->PauseSound(id);
      } else {
        sound->ResumeSound(id);
      }
    }
    return 0;
  }
  if (gLogLevel >= 0) LogMessage(0, u"setPaused: unknown type");
  return 0;
}

int PauseCurrentActions(lua_State*) {
  SetRunningActionsPaused(true);
  return 0;
}
int ResumeAllActions(lua_State*) {
  SetRunningActionsPaused(false);
  return 0;
}
int PauseCurrentAnimations(lua_State*) {
  SetRunningAnimationsPaused(true);
  return 0;
}
int ResumeAllAnimations(lua_State*) {
  SetRunningAnimationsPaused(false);
  return 0;
}
int PauseBackgroundMusic(lua_State*) {
  // Does nothing when no sound service is set, like the other sound functions here.
  if (TSoundInterface* sound = Sound()) sound->PauseSoundsOfKind(kBackgroundMusicGroup);
  return 0;
}
int ResumeBackgroundMusic(lua_State*) {
  if (TSoundInterface* sound = Sound()) sound->ResumeSoundsOfKind(kBackgroundMusicGroup);
  return 0;
}
int PauseAllSounds(lua_State*) {
  // ResumeAllSounds walks the same list of groups, so the two stay matched when the list changes.
  if (TSoundInterface* sound = Sound())
    for (int32_t group : kAllSoundGroups) sound->PauseSoundsOfKind(group);
  return 0;
}
int ResumeAllSounds(lua_State*) {
  if (TSoundInterface* sound = Sound())
    for (int32_t group : kAllSoundGroups) sound->ResumeSoundsOfKind(group);
  return 0;
}

// One entry per mode in a 32-bit format, in SDL's order; a mode of the same
// size as the last one kept (another refresh rate) is left out. Only both
// sides equal count as the same size: 1920x1080 after 1920x1200 is listed.
int GetDisplayModes(lua_State* L) {
  lua_newtable(L);
  TSystemDevices& devices = SystemDevices();
  lua_Integer index = 0;
  // No real mode has the size -1 x -1, so the first usable mode is always kept.
  int32_t lastWidth = -1, lastHeight = -1;
  for (int32_t i = 0; i < devices.DisplayModeCount(); ++i) {
    TDisplayModeInfo mode;
    // A mode that can't be read or has another format is passed over without touching the last
    // size, so it doesn't separate two equal sizes on either side of it.
    if (!devices.DisplayMode(i, mode) || !IsListedDisplayFormat(mode.format)) continue;
    // Comparing with the last kept mode is enough because SDL sorts modes by width and then
    // height, which puts equal sizes together. 1920x1080 at 60 Hz, 1920x1080 at 50 Hz and 1280x720
    // give two entries.
    if (mode.width == lastWidth && mode.height == lastHeight) continue;
    const std::string text = std::to_string(mode.width) + "x" + std::to_string(mode.height);
    lua_pushstring(L, text.c_str());
    // The index grows only for modes that are kept, so the Lua array has no holes.
    lua_rawseti(L, -2, ++index);
    lastWidth = mode.width;
    lastHeight = mode.height;
  }
  return 1;
}

int SkipText(lua_State*) {
  if (TGameControl* control = Control()) control->SkipText();
  return 0;
}
int SkipCutscene(lua_State*) {
  // Needs no null test, since Actions falls back to the neutral service.
  Actions().SkipCutscene();
  return 0;
}
int SkipVideo(lua_State*) {
  TGameControl* control = Control();
  // StopVideo is called only while a video is playing; otherwise the call has no effect.
  if (control && control->IsVideoPlaying()) control->StopVideo();
  return 0;
}
int PauseVideo(lua_State*) {
  if (TGameControl* control = Control()) control->PauseVideo();
  return 0;
}
int ResumeVideo(lua_State*) {
  if (TGameControl* control = Control()) control->ResumeVideo();
  return 0;
}

// Expects the table on top of the stack and leaves it there; the pushed value moves it to -2 for
// lua_setfield, which pops the value again.
void SetIntegerField(lua_State* L, const char* key, lua_Integer value) {
  lua_pushinteger(L, value);
  lua_setfield(L, -2, key);
}

int SystemInfo(lua_State* L) {
  const TMachineInfo info = SystemDevices().MachineInfo();
  lua_newtable(L);
  // An unknown model or frequency leaves its key out, so scripts read nil for it. The other fields
  // are always set, if need be to an empty string or 0.
  if (info.cpuModel) {
    lua_pushstring(L, info.cpuModel->c_str());
    lua_setfield(L, -2, "cpuModel");
  }
  if (info.cpuMHz) SetIntegerField(L, "cpuFreq", *info.cpuMHz);
  lua_pushstring(L, info.gpu.c_str());
  lua_setfield(L, -2, "gpu");
  lua_pushstring(L, info.os.c_str());
  lua_setfield(L, -2, "os");
  // Shifting right by 20 turns bytes into whole mebibytes, rounded down: 17179869184 becomes
  // 16384. The `pagefile` fields carry the swap sizes.
  SetIntegerField(L, "pagefileFree", info.swapFree >> 20);
  SetIntegerField(L, "ramFree", info.ramFree >> 20);
  SetIntegerField(L, "pagefile", info.swapTotal >> 20);
  SetIntegerField(L, "ram", info.ramTotal >> 20);
  SetIntegerField(L, "cpuCores", info.cpuCores);
  return 1;
}

int RegisterActionPartHook(lua_State* L) {
  // Both arguments are checked before anything is registered, so a wrong one raises a Lua error
  // and leaves the hooks as they were.
  const auto command = static_cast<int32_t>(luaL_checkinteger(L, 1));
  size_t length = 0;
  const char* name = luaL_checklstring(L, 2, &length);
  RegisterLuaActionPartHook(command, std::string(name, length));
  return 0;
}

// The path without "pelpath:", normalised; the whole file, zero bytes and
// all, or nothing when it cannot be loaded.
int ReadFile(lua_State* L) {
  const std::u16string path = CheckScriptPath(L, 1);
  TMemoryFile file;
  if (!file.LoadFromPath(path)) return 0;
  const uint8_t* bytes = file.GetData();
  // The length is passed along because the content may hold zero bytes. A loaded file without data
  // gives an empty string, which scripts can tell from the nil of a failed load. Lua makes its own
  // copy, so `file` may go when the function returns.
  lua_pushlstring(L, bytes ? reinterpret_cast<const char*>(bytes) : "", bytes ? static_cast<size_t>(file.GetSize()) : 0);
  return 1;
}

// ---- properties ----

using TPropertyReader = void (*)(lua_State* L);

void PushCursor(lua_State* L) {
  TGameControl* control = Control();
  TCursorControl* cursors = control ? control->GetCursorControl() : nullptr;
  // Without a game control or cursor control an empty reference is passed on instead.
  PushObjectUserdata(L, cursors ? cursors->GetCurrentCursor() : TPelObjRef());
}

void PushCacheContents(lua_State* L) {
  std::u16string text;
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) {
    std::vector<std::u16string> lines;
    graphics->GetSpriteCache().GetStatistics(lines);
    // Each line ends with a newline, the last one included. Without a graphics interface the text
    // stays empty.
    for (const std::u16string& line : lines) text += line + u"\n";
  }
  lua_pushstring(L, ToUtf8(text).c_str());
}

void PushVramUsed(lua_State* L) {
  TGraphicsInterface* graphics = GetGraphicsInterface();
  // Whole mebibytes, rounded down, so less than 1048576 bytes shows as 0.
  lua_pushinteger(L, graphics ? static_cast<lua_Integer>(graphics->GetSpriteCache().GetUsedBytes() >> 20) : 0);
}

// The read-only properties, in the order __index compares them.
constexpr std::pair<std::string_view, TPropertyReader> kProperties[] = {
    {"isVideoPlaying",
     [](lua_State* L) {
       TGameControl* control = Control();
       lua_pushboolean(L, control && control->IsVideoPlaying());
     }},
    {"cursor", PushCursor},
    {"vramUsed", PushVramUsed},
    {"memoryUsed", [](lua_State* L) { lua_pushinteger(L, GetPrivateBytes() >> 20); }},
    {"lastFrameTime", [](lua_State* L) { lua_pushinteger(L, ScriptShell().GetFrameTimes().last); }},
    {"frameTime", [](lua_State* L) { lua_pushinteger(L, ScriptShell().GetFrameTimes().average); }},
    {"cacheContents", PushCacheContents},
    {"savegamesCount",
     [](lua_State* L) {
       const TSavegameSlots* slots = CurrentSavegameSlots();
       lua_pushinteger(L, slots ? static_cast<lua_Integer>(slots->GetSavegames().size()) : 0);
     }},
    {"selectedSavegame",
     [](lua_State* L) {
       const TSavegameSlots* slots = CurrentSavegameSlots();
       // -1 is the answer when there are no slots, because 0 could be taken for a slot's index.
       lua_pushinteger(L, slots ? slots->GetSelected() : -1);
     }},
    {"savegamesScrollPos",
     [](lua_State* L) {
       const TSavegameSlots* slots = CurrentSavegameSlots();
       lua_pushinteger(L, slots ? slots->GetFirstShown() : 0);
     }},
    {"version", [](lua_State* L) { lua_pushstring(L, "5.1.4.2"); }},
    {"build", [](lua_State* L) { lua_pushinteger(L, 1214); }},
};

// Functions are searched before properties, so a function would hide a property of the same name.
// A key found in neither, or one that isn't a string, reads as nil.
int SystemIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  const std::string_view name(key, length);
  if (lua_CFunction function = SystemFunctionMap().Find(name)) {
    lua_pushcfunction(L, function);
    return 1;
  }
  for (const auto& [property, read] : kProperties) {
    if (property == name) {
      // Each reader has to push exactly one value, as the 1 returned next tells Lua to take just
      // the top of the stack.
      read(L);
      return 1;
    }
  }
  return 0;
}

// The flags write-only, in the order compared.
constexpr std::pair<std::string_view, EScriptPauseFlag> kPauseFlags[] = {
    {"moviePauseAllowed", EScriptPauseFlag::kMoviePauseAllowed},
    {"pauseOnFocusLost", EScriptPauseFlag::kPauseOnFocusLost},
    {"pauseMainLoops", EScriptPauseFlag::kPauseMainLoops},
    {"pauseEngineUpdate", EScriptPauseFlag::kPauseEngineUpdate},
};

// Sets the game object's current-object link to an empty reference; without a database or a game
// object nothing happens.
void ClearCurrentGameObject() {
  TPellucine* database = GetPellucine();
  TPellucineObject* game = database ? database->GetGameObject() : nullptr;
  if (game) TPelObjRef::FromPointer(game).SetLink(fid::GameCurrentObject, TPelObjRef(), true);
}

// The type of the assigned value is looked at first and the name second. A known name with a value
// of the wrong type therefore changes nothing: `system.selectedSavegame = "2"` is ignored because
// the value is a string.
int SystemNewIndex(lua_State* L) {
  size_t length = 0;
  // A key that isn't a string leaves `key` null, and the tests on it below then reject every name.
  const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &length) : nullptr;
  const std::string_view name = key ? std::string_view(key, length) : std::string_view();
  switch (lua_type(L, 3)) {
    case LUA_TBOOLEAN:
      for (const auto& [flagName, flag] : kPauseFlags) {
        if (key && flagName == name) {
          // Happens on every assignment to `pauseEngineUpdate`, false as well as true, and before
          // the flag is changed.
          if (flag == EScriptPauseFlag::kPauseEngineUpdate) ClearCurrentGameObject();
          ScriptShell().SetPauseFlag(flag, lua_toboolean(L, 3) != 0);
          // Leaves only the loop over the flags; the return after it ends the case.
          break;
        }
      }
      return 0;
    case LUA_TNUMBER:
      if (key && name == "selectedSavegame") {
        TGameControl* control = Control();
        if (TGScene* scene = control ? control->GetCurrentScene() : nullptr)
          scene->SetSelectedSavegame(pel_geometry::SaturateToInt32(lua_tonumber(L, 3)));
      }
      return 0;
    case LUA_TUSERDATA: {
      // Runs before the name is compared, so any userdata assigned to `system` passes through this
      // check, whatever the key.
      const TPelObjRef object = CheckObjectArg(L, 3, false);
      if (key && name == "cursor") {
        TGameControl* control = Control();
        if (TCursorControl* cursors = control ? control->GetCursorControl() : nullptr) cursors->SetCursor(object);
      }
      return 0;
    }
    default:
      return 0;
  }
}

int DoNothing(lua_State*) { return 0; }

// One list with two uses: luaL_setfuncs puts it into the metatable, where Lua finds `__index`,
// `__newindex` and `__gc`, and SetAll hands it to the map that SystemIndex searches. A new
// function needs only a row here, before the null row that ends the list.
const luaL_Reg kSystemFunctions[] = {
    {"getCondition", GetCondition},
    {"controllerCount", ControllerCount},
    {"joystickCount", JoystickCount},
    {"controllerGuid", ControllerGuid},
    {"controllerName", ControllerName},
    {"joystickIsController", JoystickIsController},
    {"setPaused", SetPaused},
    {"pauseCurrentActions", PauseCurrentActions},
    {"resumeAllActions", ResumeAllActions},
    {"pauseCurrentAnimations", PauseCurrentAnimations},
    {"resumeAllAnimations", ResumeAllAnimations},
    {"pauseBackgroundMusic", PauseBackgroundMusic},
    {"resumeBackgroundMusic", ResumeBackgroundMusic},
    {"pauseAllSounds", PauseAllSounds},
    {"resumeAllSounds", ResumeAllSounds},
    {"getDisplayModes", GetDisplayModes},
    {"skipText", SkipText},
    {"skipCutscene", SkipCutscene},
    {"skipVideo", SkipVideo},
    {"pauseVideo", PauseVideo},
    {"resumeVideo", ResumeVideo},
    {"systemInfo", SystemInfo},
    {"registerActionPartHook", RegisterActionPartHook},
    {"readFile", ReadFile},
    {"__index", SystemIndex},
    {"__newindex", SystemNewIndex},
    {"__gc", DoNothing},
    {nullptr, nullptr},
};

}  // namespace

int OpenSystemLibraries(lua_State* L) {
  luaL_newmetatable(L, kSystemMetatableName);
  luaL_setfuncs(L, kSystemFunctions, 0);
  // Reads of `system` depend on this step: the global table is empty, and SystemIndex looks for
  // functions only in the map.
  SystemFunctionMap().SetAll(kSystemFunctions);
  lua_newtable(L);
  // Puts the metatable above the new table, since lua_setmetatable takes it from the top.
  // lua_setglobal then pops the table, so the stack is back at its height on entry.
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "system");
  OpenStoreClientLibraries(L);
  // No results for Lua; the libraries are reached through their globals.
  return 0;
}
