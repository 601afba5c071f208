// The sprite value: the Lua userdata "Pellucine.TSprite" that owns one
// TSprite (a picture reference with path, position, transparency and
// pause). Scripts make one with the global `createSprite(path)`, get copies
// from sprite fields (`getSprite`) and write them back with setValue. Its
// class table is also its method table: setPath, getPath, getSize,
// getInnerRect, setPosition, getPosition (and __tostring, __gc).
//
// Main thread, on the global Lua state.
#pragma once

struct lua_State;
class TSprite;

inline constexpr const char* kSpriteMetatableName = "Pellucine.TSprite";

// The sprite type's registration at the script start (the global
// `createSprite` included).
void RegisterSpriteMetatable(lua_State* L);
// Pushes a new sprite value holding a copy of the sprite.
void PushSpriteUserdata(lua_State* L, const TSprite& sprite);
// The sprite of the sprite value at `index`; raises the argument error
// "'Sprite' expected" for any other value.
TSprite& CheckSpriteArg(lua_State* L, int index);
