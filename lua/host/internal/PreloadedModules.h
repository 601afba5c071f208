// The modules of `package.preload` that the script start sets: the LuaSocket
// cores (linked into the program) and its Lua modules (texts compiled into
// the program), so that `require` finds them without any file on disk, and
// an empty "mobdebug". Main thread.
#pragma once

struct lua_State;

// Sets the loaders in package.preload; the stack is left as it was.
void PreloadSocketModules(lua_State* L);
