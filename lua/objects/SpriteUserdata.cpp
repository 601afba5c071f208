/*
 * Lets Lua scripts hold a sprite as a userdata with one owning pointer. Registration builds a
 * class table and a metatable whose __index leads to it, and records the metatable's address in
 * the shared type record. Methods called on a value, __gc aside, reach the sprite through
 * CheckSpriteArg, which compares that address. Size and inner rectangle come from the picture's
 * texture entry, cached or loaded for the question.
 */
#include "lua/objects/SpriteUserdata.h"

#include <lua.hpp>

#include <memory>
#include <string>

#include "foundation/PathText.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/internal/ObjectInternals.h"
#include "media/pictures/PictureIO.h"

namespace {

// The userdata holds one pointer to the sprite it owns (null after __gc).
TSprite** TestSpriteValue(lua_State* L, int index) {
  // lua_getmetatable pushes nothing when there is no metatable, so the early return leaves the
  // stack balanced. The block found may still hold null, which callers have to test.
  void* memory = lua_touserdata(L, index);
  if (!memory || !lua_getmetatable(L, index)) return nullptr;
  const bool ours = lua_topointer(L, -1) == ObjectTypeRecord().spriteMetatable;
  lua_pop(L, 1);
  return ours ? static_cast<TSprite**>(memory) : nullptr;
}

void PushOwnedSprite(lua_State* L, std::unique_ptr<TSprite> sprite) {
  auto** memory = static_cast<TSprite**>(lua_newuserdata(L, sizeof(TSprite*)));
  *memory = nullptr;
  // The block holds null before the metatable gives it a __gc, so a collection finds no stray
  // pointer; ownership passes only after the Lua calls.
  luaL_setmetatable(L, kSpriteMetatableName);
  *memory = sprite.release();
}

TCompactString NormalizedPath(const char* text, size_t length) {
  std::u16string path = FromUtf8(std::string_view(text, length));
  NormalizePath(path);
  return TCompactString(path);
}

std::string SlashPath(const TSprite& sprite) { return ToUtf8(ToPathFormat(sprite.GetPath(), 1)); }

int CreateSprite(lua_State* L) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);
  auto sprite = std::make_unique<TSprite>();
  sprite->SetPath(NormalizedPath(path, length));
  PushOwnedSprite(L, std::move(sprite));
  return 1;
}

int SpriteToString(lua_State* L) {
  const TSprite& sprite = CheckSpriteArg(L, 1);
  if (sprite.IsEmpty()) {
    lua_pushliteral(L, "Sprite: Empty");
  } else {
    const TPoint position = sprite.GetPosition();
    lua_pushfstring(L, "Sprite: path %s, width %d, height %d, pos (%d,%d)", SlashPath(sprite).c_str(),
                    static_cast<int>(sprite.GetWidth()), static_cast<int>(sprite.GetHeight()),
                    static_cast<int>(position.x), static_cast<int>(position.y));
  }
  return 1;
}

int SpriteGc(lua_State* L) {
  if (TSprite** memory = TestSpriteValue(L, 1)) {
    // Scripts can also call __gc by name, since it sits in the class table. Clearing the pointer
    // makes a second run delete null, which does nothing, and later method calls raise the
    // argument error.
    delete *memory;
    *memory = nullptr;
  }
  return 0;
}

int SpriteSetPath(lua_State* L) {
  TSprite& sprite = CheckSpriteArg(L, 1);
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* path = lua_tolstring(L, 2, &length);
  sprite.SetPath(NormalizedPath(path, length));
  return 0;
}

int SpriteGetPath(lua_State* L) {
  const std::string path = SlashPath(CheckSpriteArg(L, 1));
  lua_pushlstring(L, path.data(), path.size());
  return 1;
}

// The texture entry of the sprite's picture: the sprite cache's, else one
// loaded now for the question (the picture goes again after it). Calls `use`
// with the entry or null.
template <typename Use>
void WithTextureEntry(TSprite& sprite, Use use) {
  // This changes the caller's own sprite, so asking for a size can alter its transparency. It
  // comes before the picture is built from the sprite and its cache key looked up.
  if (sprite.GetTransparency() == -1) sprite.SetTransparency(2, 0);
  TPictureIO picture(sprite);
  const TGraphicsInterface* graphics = GetGraphicsInterface();
  if (const TTextureEntry* cached = graphics ? graphics->FindCachedTexture(picture.GetCacheKey()) : nullptr) {
    use(cached);
    return;
  }
  // Without a graphics back end no picture can be loaded into a texture.
  if (graphics && !sprite.IsEmpty() && picture.EnsureLoaded(0)) {
    // The entry comes from the local picture, so `use` has to copy what it needs before returning.
    use(picture.GetTextureEntry());
    return;
  }
  use(nullptr);
}

int SpriteGetSize(lua_State* L) {
  TSprite& sprite = CheckSpriteArg(L, 1);
  TPoint size(-1, -1);
  WithTextureEntry(sprite, [&size](const TTextureEntry* entry) {
    if (entry) size = TPoint(entry->width, entry->height);
  });
  PushLuaPoint(L, size);
  return 1;
}

int SpriteGetInnerRect(lua_State* L) {
  TSprite& sprite = CheckSpriteArg(L, 1);
  bool pushed = false;
  WithTextureEntry(sprite, [&](const TTextureEntry* entry) {
    if (!entry || entry->GetPieces().empty()) return;
    const TTexturePiece& piece = *entry->GetPieces().front();
    // Corners become origin and size: sourceX0 10 and sourceX1 74 give x 10 and width 64.
    PushLuaRect(
        L, TRect(piece.sourceX0, piece.sourceY0, piece.sourceX1 - piece.sourceX0, piece.sourceY1 - piece.sourceY0));
    pushed = true;
  });
  return pushed ? 1 : 0;
}

int SpriteSetPosition(lua_State* L) {
  TSprite& sprite = CheckSpriteArg(L, 1);
  if (lua_type(L, 2) != LUA_TTABLE) return 0;
  lua_settop(L, 2);
  // A coordinate that is missing or no number keeps the default TPoint's value, not the sprite's
  // earlier one.
  TPoint position;
  lua_getfield(L, 2, "x");
  if (lua_type(L, -1) == LUA_TNUMBER) position.x = LuaNumberToInt32(lua_tonumber(L, -1));
  lua_getfield(L, 2, "y");
  if (lua_type(L, -1) == LUA_TNUMBER) position.y = LuaNumberToInt32(lua_tonumber(L, -1));
  sprite.SetPosition(position);
  return 0;
}

int SpriteGetPosition(lua_State* L) {
  PushLuaPoint(L, CheckSpriteArg(L, 1).GetPosition());
  return 1;
}

}  // namespace

void RegisterSpriteMetatable(lua_State* L) {
  // The class table: the methods, "new" and a "__call" that construct.
  const luaL_Reg methods[] = {{"__tostring", SpriteToString},
                              {"__gc", SpriteGc},
                              {"setPath", SpriteSetPath},
                              {"getPath", SpriteGetPath},
                              {"getSize", SpriteGetSize},
                              {"getInnerRect", SpriteGetInnerRect},
                              {"setPosition", SpriteSetPosition},
                              {"getPosition", SpriteGetPosition},
                              {nullptr, nullptr}};
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  lua_pushcfunction(L, CreateSprite);
  lua_setfield(L, -2, "new");
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, CreateSprite);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);

  luaL_newmetatable(L, kSpriteMetatableName);
  // The registry keeps the metatable alive, so its address stays a valid identity while the state
  // is open.
  ObjectTypeRecord().spriteMetatable = lua_topointer(L, -1);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__metatable");
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__index");
  // Lua reads metamethods raw from the metatable without following __index, so the class table's
  // entries alone would not be found.
  lua_pushcfunction(L, SpriteToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, SpriteGc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 2);
  lua_register(L, "createSprite", CreateSprite);
}

void PushSpriteUserdata(lua_State* L, const TSprite& sprite) {
  // Without the sprite type (a state started without its registration) the
  // sprite crosses as its table.
  if (!ObjectTypeRecord().spriteMetatable) {
    PushLuaSprite(L, sprite);
    return;
  }
  PushOwnedSprite(L, std::make_unique<TSprite>(sprite));
}

TSprite& CheckSpriteArg(lua_State* L, int index) {
  // A foreign value and a sprite already deleted by __gc raise the same error. luaL_argerror does
  // not return, so no reference is made from null; the reference holds until the value's __gc
  // runs.
  TSprite** memory = TestSpriteValue(L, index);
  if (!memory) luaL_argerror(L, index, "'Sprite' expected");
  if (!*memory) luaL_argerror(L, index, "'Sprite' expected");
  return **memory;
}
