/*
 * Builds the scripts' graphics table and keeps the state behind it. One list of rows fills both a
 * lookup by name and the metatable of a global table that is left empty, so ordinary reads and
 * writes of its fields fall through to GraphicsIndex and GraphicsNewIndex. Reads find a function
 * by name; writes change the shared properties, or go straight to the clipboard or the font
 * manager. The lookup and the properties belong to the process, not to the Lua state. Functions
 * that need the game control or a graphics object fetch it at each call and cope with its absence.
 */
#include "lua/graphics/GraphicsLibrary.h"

#include <SDL.h>
#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "foundation/Geometry.h"
#include "database/ObjRef.h"
#include "foundation/AppOptions.h"
#include "foundation/Hash.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/SystemClipboard.h"
#include "foundation/TextConvert.h"
#include "game/GameControl.h"
#include "game/Tween.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "lua/host/LuaFunctionMap.h"
#include "lua/objects/GameFileAccess.h"
#include "lua/objects/ObjectUserdata.h"
#include "lua/system/Noise.h"
#include "lua/system/SystemLibrary.h"
#include "media/fonts/FontManager.h"
#include "scene/SceneRuntimeService.h"

namespace {

// ---- GraphicsFunctionTable ----

// The functions by name, filled at the opening.
struct TGraphicsFunctionTable : TLuaFunctionMap {};

// The empty derived struct gives this map a type of its own, and with it a separate TProcessWide
// instance.
TGraphicsFunctionTable& GraphicsFunctionTable() { return TProcessWide<TGraphicsFunctionTable>::Instance(); }

// ---- functions ----

int ClipboardFunction(lua_State* L) {
  // Scripts read the clipboard by calling this function and write it by assigning to the same
  // name, which GraphicsNewIndex handles. A failed read gives an empty string, not nil.
  std::u16string text;
  if (!SystemClipboard::GetText(text)) text.clear();
  lua_pushstring(L, ToUtf8(text).c_str());
  return 1;
}

// False as well when there is no graphics back end.
int IsUpsideDown(lua_State* L) {
  TGraphicsSubSystem* subsystem = GetGraphicsSubSystem();
  lua_pushboolean(L, subsystem && subsystem->upsideDown);
  return 1;
}

// The window is laid out again for the new aspect-ratio rule.
bool PushWindowResized() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  // SDL_PushEvent returns 1 when the event is queued, 0 when an event filter dropped it and a
  // negative number on failure; a filtered event therefore counts as success here.
  return SDL_PushEvent(&event) >= 0;
}

// The flag is set before the event is queued, so the layout that the event triggers already sees
// the new rule.
int UnlockAspectRatio(lua_State*) {
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->SetAspectRatioUnlocked(true);
  if (!PushWindowResized() && gLogLevel > 0) LogMessage(1, u"Event can't be pushed: %s", FromUtf8(SDL_GetError()).c_str());
  return 0;
}

// The counterpart of UnlockAspectRatio, with the same order of flag and event; the result of the
// push is ignored.
int LockAspectRatio(lua_State*) {
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->SetAspectRatioUnlocked(false);
  static_cast<void>(PushWindowResized());
  return 0;
}

// Evaluates an easing curve at one point without starting a tween that runs. The temporary tween
// lasts 1.0, so one update by t lands at the fraction t: from 10 to 20 with t 0.25, a linear curve
// gives 12.5. A t outside 0 to 1 is clamped first, so 1.7 gives the end of the curve.
int EvalTween(lua_State* L) {
  const lua_Number from = luaL_checknumber(L, 1);
  const lua_Number to = luaL_checknumber(L, 2);
  const lua_Number t = std::clamp(luaL_checknumber(L, 3), lua_Number(0), lua_Number(1));
  const auto easing = static_cast<int32_t>(luaL_checkinteger(L, 4));
  TTween tween;
  tween.Init(from, to, 1.0, EasingFunctionByNumber(easing), false, false);
  tween.Update(static_cast<float>(t));
  lua_pushnumber(L, tween.GetCurrent());
  return 1;
}

float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

// The number of arguments picks the dimension, and a count without a case returns nothing. An
// explicit nil counts as an argument, so noise(x, nil) takes the two-dimensional case and raises
// an argument error.
int Noise(lua_State* L) {
  switch (lua_gettop(L)) {
    case 1:
      lua_pushnumber(L, SimplexNoise1(CheckFloat(L, 1)));
      return 1;
    case 2:
      lua_pushnumber(L, SimplexNoise2(CheckFloat(L, 1), CheckFloat(L, 2)));
      return 1;
    default:
      return 0;
  }
}

// Chosen by argument count as in Noise, but with one to four dimensions.
int Noise2(lua_State* L) {
  switch (lua_gettop(L)) {
    case 1:
      lua_pushnumber(L, PerlinNoise1(CheckFloat(L, 1)));
      return 1;
    case 2:
      lua_pushnumber(L, PerlinNoise2(CheckFloat(L, 1), CheckFloat(L, 2)));
      return 1;
    case 3:
      lua_pushnumber(L, PerlinNoise3(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3)));
      return 1;
    case 4:
      lua_pushnumber(L, PerlinNoise4(CheckFloat(L, 1), CheckFloat(L, 2), CheckFloat(L, 3), CheckFloat(L, 4)));
      return 1;
    default:
      return 0;
  }
}

int SetScrollPosition(lua_State* L) {
  const float x = CheckFloat(L, 1);
  const float y = CheckFloat(L, 2);
  if (TGameControl* control = GetGameControl()) control->SetScrollPosition(x, y);
  return 0;
}

// Always two numbers: 0, 0 when there is no game control or no current scene.
int GetScrollPosition(lua_State* L) {
  TGameControl* control = GetGameControl();
  TGScene* scene = control ? control->GetCurrentScene() : nullptr;
  const TPoint position = scene ? scene->GetScrollPosition() : TPoint(0, 0);
  lua_pushnumber(L, position.x);
  lua_pushnumber(L, position.y);
  return 2;
}

// Returns the two diagonal scale entries and the translation of the column-major matrix1: {2,0,0,
// 0,3,0, 10,20,1} gives 2, 3, 10, 20. Without a valid matrix, m stays unfilled and must not be
// read, hence the identity values 1, 1, 0, 0.
int GetMatrix1Properties(lua_State* L) {
  float m[9];
  const bool set = GetGraphicsMatrix(m);
  lua_pushnumber(L, set ? m[0] : 1.0f);
  lua_pushnumber(L, set ? m[4] : 1.0f);
  lua_pushnumber(L, set ? m[6] : 0.0f);
  lua_pushnumber(L, set ? m[7] : 0.0f);
  return 4;
}

// Fills `list` from the array part: it stops at the first nil, and early
// (keeping what was read) at a value that is no number.
template <typename T>
void ReadNumberList(lua_State* L, int index, std::vector<T>& list) {
  // Each assignment replaces the old list. Writing an empty table to matrix1 therefore switches
  // the matrix off, as GetGraphicsMatrix then finds no nine numbers.
  list.clear();
  for (lua_Integer i = 1;; ++i) {
    // Raw access: metamethods of the script's table are not run.
    lua_rawgeti(L, index, i);
    const bool number = lua_type(L, -1) == LUA_TNUMBER;
    if (number) {
      if constexpr (std::is_integral_v<T>) {
        list.push_back(pel_geometry::SaturateToInt32(lua_tonumber(L, -1)));  // cut toward zero
      } else {
        list.push_back(static_cast<T>(lua_tonumber(L, -1)));
      }
    }
    // Popped before the exit test, so the stack is level again on both ways out.
    lua_pop(L, 1);
    if (!number) return;
  }
}

// The __index metamethod, called with the table at 1 and the key at 2. An unknown name returns
// nothing, which the script sees as nil. The type is tested first because lua_tolstring would turn
// a number key into a string in place.
int GraphicsIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* key = lua_tolstring(L, 2, &length);
  lua_CFunction function = GraphicsFunctionTable().Find(std::string_view(key, length));
  if (!function) return 0;
  lua_pushcfunction(L, function);
  return 1;
}

// The __newindex metamethod. The type of the value is tested before the name, so a known name with
// the wrong type is silently ignored: fontShader = "2" reaches the string case, which knows only
// clipboard. Nothing is stored in the table itself, so the next write to the same key arrives here
// again.
int GraphicsNewIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  TGraphicsProperties& properties = GraphicsProperties();
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
      if (key == "fontShader") properties.fontShader = pel_geometry::SaturateToInt32(lua_tonumber(L, 3));
      return 0;
    case LUA_TSTRING:
      if (key == "clipboard") {
        size_t length = 0;
        const char* text = lua_tolstring(L, 3, &length);
        static_cast<void>(SystemClipboard::SetText(FromUtf8(std::string_view(text, length))));
      }
      return 0;
    case LUA_TTABLE:
      if (key == "matrix1") ReadNumberList(L, 3, properties.matrix1);
      if (key == "textMatrix") ReadNumberList(L, 3, properties.textMatrix);
      if (key == "fontShaderIndizes") ReadNumberList(L, 3, properties.fontShaderIndizes);
      return 0;
    case LUA_TUSERDATA:
      // The font is not kept in the properties but selected in the font manager at once; without a
      // game control or font manager the assignment has no effect.
      if (key == "font") {
        const TPelObjRef font = CheckObjectArg(L, 3, false);
        TGameControl* control = GetGameControl();
        if (TFontManager* fonts = control ? control->GetFontManager() : nullptr) fonts->SelectFont(font, false);
      }
      return 0;
    default:
      return 0;
  }
}

// Serves as the __gc row. The table owns nothing to release, since the lookup and the properties
// are process-wide.
int DoNothing(lua_State*) { return 0; }

// The rows in their order. Rows of the particles and text panes join as
// those are built.
const luaL_Reg kGraphicsFunctions[] = {
    {"drawFont", DrawFontFunction},
    {"drawBox", DrawBoxFunction},
    {"drawGradient", DrawGradientFunction},
    {"drawLine", DrawLineFunction},
    {"drawSprite", DrawSpriteFunction},
    {"drawSpriteWithNineRect", DrawSpriteWithNineRectFunction},
    {"loadFromFile", LoadFromFileFunction},
    {"loadMemoryJPG", LoadMemoryJpgFunction},
    {"loadMemoryPNG", LoadMemoryPngFunction},
    {"loadMemoryWEBP", LoadMemoryWebpFunction},
    {"addDrawFunc", AddDrawFuncFunction},
    {"removeDrawFunc", RemoveDrawFuncFunction},
    {"clipboard", ClipboardFunction},
    {"isUpsideDown", IsUpsideDown},
    {"unlockAspectRatio", UnlockAspectRatio},
    {"lockAspectRatio", LockAspectRatio},
    {"evalTween", EvalTween},
    {"noise", Noise},
    {"noise2", Noise2},
    {"performLinebreaks", PerformLinebreaksFunction},
    {"fontDimension", FontDimensionFunction},
    {"fontLineHeight", FontLineHeightFunction},
    {"fontColor", FontColorFunction},
    {"lightmapCallback", LightmapCallbackFunction},
    {"transferMode", TransferModeFunction},
    {"shaderUniform", ShaderUniformFunction},
    {"shaderAddressHandling", ShaderAddressHandlingFunction},
    {"bindCurrentTexture", BindCurrentTextureFunction},
    {"shaderCallback", ShaderCallbackFunction},
    {"shaderDrawCallback", ShaderDrawCallbackFunction},
    {"shaderUse", ShaderUseFunction},
    {"shaderAttrib", ShaderAttribFunction},
    // Movies and animations (GraphicsMovies.cpp, GraphicsAnimations.cpp).
    {"movieOpen", MovieOpenFunction},
    {"playObjectMovie", PlayObjectMovieFunction},
    {"openedVideos", OpenedVideosFunction},
    {"instantiateAnimation", InstantiateAnimationFunction},
    {"drawAnimation", DrawAnimationFunction},
    {"getCurrentSpritePath", GetCurrentSpritePathFunction},
    {"getAnimationSize", GetAnimationSizeFunction},
    {"getAnimationInnerSize", GetAnimationInnerSizeFunction},
    {"getCurrentAnimation", GetCurrentAnimationFunction},
    {"getCurrentSprite", GetCurrentSpritePathFunction},
    {"getCharacterTextPosition", GetCharacterTextPositionFunction},
    {"setSpineTime", SetSpineTimeFunction},
    {"setSpineSlot", SetSpineSlotFunction},
    {"setScrollPosition", SetScrollPosition},
    {"getScrollPosition", GetScrollPosition},
    {"drawIndexed", DrawIndexedFunction},
    {"setupOffsets", SetupOffsetsFunction},
    {"getMatrix1Properties", GetMatrix1Properties},
    {"clear", ClearFunction},
    {"orthogonal", OrthogonalFunction},
    {"createFramebuffer", CreateFramebufferFunction},
    {"bindFramebuffer", BindFramebufferFunction},
    {"createBuffer", CreateBufferFunction},
    {"createIndexBuffer", CreateIndexBufferFunction},
    {"registerRenderHook", RegisterRenderHookFunction},
    // ---- text scroll panes ----
    {"createTextScrollPane", CreateTextScrollPaneFunction},
    // ---- end of text scroll panes ----
    // Particle systems of scene objects.
    {"getParticles", GetParticlesFunction},
    {"__index", GraphicsIndex},
    {"__newindex", GraphicsNewIndex},
    {"__gc", DoNothing},
    {nullptr, nullptr},
};

// sha1 stops at the first zero byte (stored hashes depend on it); md5 takes
// the whole string.
int Sha1Global(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  Sha1::Digest digest;
  Sha1::Compute(text, static_cast<uint32_t>(std::strlen(text)), digest);
  // Forty hex digits for the 20-byte digest, plus the terminating zero that lua_pushstring needs.
  char hex[41];
  Sha1::HexDigest(digest, hex);
  lua_pushstring(L, hex);
  return 1;
}

int Md5Global(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  lua_pushstring(L, Md5Hex(text, static_cast<uint32_t>(length)).c_str());
  return 1;
}

// Takes Lua source as a string or a function to call. The type test is exact, so a number is
// refused although Lua could convert it to a string.
int SetDelayGlobal(lua_State* L) {
  const double delay = luaL_checknumber(L, 1);
  TGameControl* control = GetGameControl();
  if (lua_type(L, 2) == LUA_TSTRING) {
    if (control) control->AddDelayedScript(delay, lua_tostring(L, 2));
    return 0;
  }
  if (lua_type(L, 2) == LUA_TFUNCTION) {
    // Tested before luaL_ref: without a control nobody would take over the registry reference, and
    // the function would stay pinned.
    if (!control) return 0;
    // luaL_ref pops the top of the stack, which is not the function when the script passed further
    // arguments, so a copy is pushed first. The reference keeps the function from being collected
    // until the delayed call; it is handed to the control and not released here.
    lua_pushvalue(L, 2);
    control->AddDelayedLuaCall(delay, luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
  }
  return luaL_error(L, "param 2 should be string or function");
}

// A tween from 0 to 1 whose value goes to the function every frame; the
// duration is the result.
int StartCallbackTweenGlobal(lua_State* L) {
  const double duration = luaL_checknumber(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  // Decided by the argument count, not by nil: a script that wants loop or pingPong must also give
  // an easing number, because nil in third place raises an argument error.
  const int32_t easing = lua_gettop(L) >= 3 ? static_cast<int32_t>(luaL_checkinteger(L, 3)) : kEasingDefault;
  const bool loop = lua_toboolean(L, 4) != 0;
  const bool pingPong = lua_toboolean(L, 5) != 0;
  TTween tween;
  tween.Init(0.0, 1.0, duration, EasingFunctionByNumber(easing), loop, pingPong);
  // Without a game control no tween starts and no reference is made, yet the duration is still
  // returned.
  if (TGameControl* control = GetGameControl()) {
    lua_pushvalue(L, 2);
    control->AddFunctionTween(tween, luaL_ref(L, LUA_REGISTRYINDEX));
  }
  lua_pushnumber(L, duration);
  return 1;
}

}  // namespace

// Values written by scripts outlast the Lua state, as OpenGraphicsLibrary does not reset them.
TGraphicsProperties& GraphicsProperties() { return TProcessWide<TGraphicsProperties>::Instance(); }

// On false the caller's array is left untouched, so it must not be read without its own defaults.
// The size test also catches a list cut short: a non-number in fifth place leaves four values, and
// the matrix counts as unset.
bool GetGraphicsMatrix(float (&matrix)[9]) {
  const std::vector<float>& m = GraphicsProperties().matrix1;
  if (m.size() != 9) return false;
  std::copy(m.begin(), m.end(), matrix);
  return true;
}

void OpenGraphicsLibrary(lua_State* L) {
  lua_settop(L, 0);
  if (NetworkFileOption()) InstallGameFileAccess(L);
  // Filled before the global table exists, so the first field a script reads can already be found.
  GraphicsFunctionTable().SetAll(kGraphicsFunctions);
  lua_register(L, "sha1", Sha1Global);
  lua_register(L, "md5", Md5Global);
  luaL_newmetatable(L, kGraphicsMetatableName);
  // The same rows go into the metatable, where __index, __newindex and __gc take effect as
  // metamethods.
  luaL_setfuncs(L, kGraphicsFunctions, 0);
  lua_newtable(L);
  // The new table is moved below the metatable, because lua_setmetatable takes the metatable from
  // the top and applies it to the table beneath. lua_setglobal then pops the table and leaves the
  // stack empty.
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "graphics");
  // These metatables are found by name when a userdata is made or checked, so they have to be
  // registered before scripts create such objects.
  RegisterPictureMetatable(L);
  RegisterBufferMetatables(L);
  RegisterMovieMetatable(L);
  RegisterTextScrollPaneMetatable(L);
  lua_register(L, "startCallbackTween", StartCallbackTweenGlobal);
  OpenSystemLibraries(L);
  lua_register(L, "setDelay", SetDelayGlobal);
}
