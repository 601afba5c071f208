// The scripts' own pictures: the userdata "Pellucine.Sprite" that owns one
// TPictureIO, made by `loadFromFile` and the memory loaders and drawn by
// `drawSprite` and `drawSpriteWithNineRect`.
//
// A picture that cannot be read gives a Sprite that draws nothing (from
// memory) or nil (from a file); only argument errors raise.
#include <lua.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "foundation/TextConvert.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/graphics/NineRect.h"
#include "lua/host/LuaValues.h"
#include "media/pictures/PictureIO.h"

namespace {

// Raises the argument error "'Sprite' expected" for any other value.
TPictureIO** PictureSlot(lua_State* L, int index) {
  auto** slot = static_cast<TPictureIO**>(luaL_testudata(L, index, kPictureMetatableName));
  if (!slot) luaL_argerror(L, index, "'Sprite' expected");
  return slot;
}

// A new Sprite on the stack; it owns `picture` from here on.
TPictureIO& PushPicture(lua_State* L, std::unique_ptr<TPictureIO> picture) {
  auto** slot = static_cast<TPictureIO**>(lua_newuserdata(L, sizeof(TPictureIO*)));
  *slot = nullptr;
  luaL_setmetatable(L, kPictureMetatableName);
  *slot = picture.release();
  return **slot;
}

TColorBytes OptColor(lua_State* L, int index) {
  const auto color = static_cast<uint32_t>(luaL_optinteger(L, index, 0xFFFFFF));
  return TColorBytes{uint8_t(color & 0xFF), uint8_t((color >> 8) & 0xFF), uint8_t((color >> 16) & 0xFF), 255};
}

// A coordinate of a position table; a missing or non-numeric one counts 0.
int32_t PositionField(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  const int32_t value = LuaNumberToInt32(lua_tonumberx(L, -1, nullptr));
  lua_pop(L, 1);
  return value;
}

int NewPicture(lua_State* L) {
  lua_settop(L, 0);
  PushPicture(L, std::make_unique<TPictureIO>());
  return 1;
}

int ClearPicture(lua_State* L) {
  CheckPictureArg(L, 1).Unload();
  return 0;
}

int PictureIndex(lua_State* L);
int PictureNewIndex(lua_State* L);
int CallPicture(lua_State*) { return 0; }

int CollectPicture(lua_State* L) {
  TPictureIO** slot = PictureSlot(L, 1);
  delete *slot;
  *slot = nullptr;
  return 0;
}

const luaL_Reg kPictureMethods[] = {
    {"new", NewPicture},
    {"clear", ClearPicture},
    {"__index", PictureIndex},
    {"__newindex", PictureNewIndex},
    {"__call", CallPicture},
    {"__gc", CollectPicture},
    {nullptr, nullptr},
};

int PictureIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  if (PushMethodRow(L, kPictureMethods, key)) return 1;
  const TPictureIO& picture = CheckPictureArg(L, 1);
  if (key == "position") {
    PushLuaPoint(L, picture.GetPosition());
  } else if (key == "width") {
    lua_pushinteger(L, picture.GetWidth());
  } else if (key == "height") {
    lua_pushinteger(L, picture.GetHeight());
  } else {
    return 0;
  }
  return 1;
}

int PictureNewIndex(lua_State* L) {
  TPictureIO& picture = CheckPictureArg(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  if (key == "blend" && lua_type(L, 3) == LUA_TBOOLEAN) {
    picture.SetAdditive(lua_toboolean(L, 3) != 0);
  } else if (key == "path" && lua_type(L, 3) == LUA_TSTRING) {
    size_t length = 0;
    const char* path = lua_tolstring(L, 3, &length);
    picture.SetPath(TCompactString(FromUtf8(std::string_view(path, length))));
  } else if (key == "position" && lua_type(L, 3) == LUA_TTABLE) {
    picture.SetPosition(TPoint(PositionField(L, 3, "x"), PositionField(L, 3, "y")));
  }
  return 0;
}

int LoadFromFile(lua_State* L) {
  const std::u16string path = CheckScriptPath(L, 1);
  TPictureIO& picture = PushPicture(L, std::make_unique<TPictureIO>());
  if (picture.LoadFromFile(path, 0)) return 1;
  lua_pop(L, 1);
  lua_pushnil(L);
  return 1;
}

// The bytes decoded by the picture layer's format and uploaded whole
// (borders kept). A header that cannot be read leaves the Sprite empty; a
// failed decode leaves its size without pixels or texture: either draws
// nothing.
void DecodeFromMemory(TPictureIO& picture, TPictureKind kind, const char* bytes, size_t size) {
  std::unique_ptr<TPictureFormat> format = MakePictureFormat(kind);
  int32_t width = 0, height = 0;
  if (!format || !format->ReadHeaderFromMemory(reinterpret_cast<const uint8_t*>(bytes), size, width, height)) return;
  picture.SetSize(width, height);
  picture.SetAlpha(true);
  picture.SetKeepWhole(true);
  picture.SetPixelMemory(&GetMainPictureBlock());
  const bool decoded = picture.Create(true) && format->DecodeFromMemory(picture);
  format->Close();
  if (!decoded || !picture.UploadTexture(false)) {
    picture.FreePixels();
    picture.SetFailed(true);
  }
}

template <TPictureKind kKind>
int LoadFromMemory(lua_State* L) {
  size_t size = 0;
  const char* bytes = luaL_checklstring(L, 1, &size);
  TPictureIO& picture = PushPicture(L, std::make_unique<TPictureIO>());
  DecodeFromMemory(picture, kKind, bytes, size);
  // A JPEG that cannot be had is an empty Sprite.
  if (kKind == TPictureKind::kJPEG && !picture.GetTextureEntry()) picture.Unload();
  return 1;
}

}  // namespace

bool PushMethodRow(lua_State* L, const luaL_Reg* rows, std::string_view name) {
  for (const luaL_Reg* row = rows; row->name; ++row) {
    if (name == row->name) {
      lua_pushcfunction(L, row->func);
      return true;
    }
  }
  return false;
}

TPictureIO& CheckPictureArg(lua_State* L, int index) {
  TPictureIO* picture = *PictureSlot(L, index);
  if (!picture) luaL_argerror(L, index, "'Sprite' expected");
  return *picture;
}

void RegisterPictureMetatable(lua_State* L) {
  luaL_newmetatable(L, kPictureMetatableName);
  luaL_setfuncs(L, kPictureMethods, 0);
  lua_pop(L, 1);
}

int LoadFromFileFunction(lua_State* L) { return LoadFromFile(L); }
int LoadMemoryPngFunction(lua_State* L) { return LoadFromMemory<TPictureKind::kPNG>(L); }
int LoadMemoryWebpFunction(lua_State* L) { return LoadFromMemory<TPictureKind::kWebP>(L); }
int LoadMemoryJpgFunction(lua_State* L) { return LoadFromMemory<TPictureKind::kJPEG>(L); }

int DrawSpriteFunction(lua_State* L) {
  TPictureIO& picture = CheckPictureArg(L, 1);
  const auto alpha = static_cast<float>(luaL_optnumber(L, 2, 1.0));
  const TColorBytes color = OptColor(L, 3);
  picture.Draw(TMatrix3(), alpha, color, 1.0f, nullptr);
  return 0;
}

int DrawSpriteWithNineRectFunction(lua_State* L) {
  TPictureIO& picture = CheckPictureArg(L, 1);
  TRect target, insets;
  if (!lua_istable(L, 2) || !ReadLuaRect(L, 2, target)) {
    lua_pushstring(L, "destRect invalid");
    return lua_error(L);
  }
  if (!lua_istable(L, 3) || !ReadLuaRect(L, 3, insets)) {
    lua_pushstring(L, "ninerect invalid");
    return lua_error(L);
  }
  const TColorBytes color = OptColor(L, 4);
  const auto alpha = static_cast<float>(luaL_optnumber(L, 5, 1.0));
  DrawNineRect(picture, target, insets, color, alpha);
  return 0;
}
