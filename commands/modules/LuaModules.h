// The library modules the script start opens for game scripts: `curl`
// (HTTP requests over libcurl, LuaCurl.h), the regular expressions of
// rex_pcre2 (its opener registers the regex type and leaves its table on the
// stack, which the script start drops: scripts cannot reach it), and `lfs`
// (LuaFileSystem). curl and lfs give scripts the network and the file
// system.
//
// Main thread only, at the script start.
#pragma once

struct lua_State;

void OpenScriptModules(lua_State* L);
