// The LuaSocket Lua modules compiled into the program (the build makes the
// arrays from Debian's lua/5.3 tree, see lua/CMakeLists.txt): each text by
// its path below that tree ("socket.lua", "socket/http.lua" ...), with its
// byte count. The texts are constant data of the program; any thread.
#pragma once

#include <cstddef>

struct TEmbeddedLuaText {
  const char* path;
  const unsigned char* bytes;
  size_t size;
};

extern const TEmbeddedLuaText kEmbeddedLuaTexts[];
extern const size_t kEmbeddedLuaTextCount;
