// Game files for scripts in network-file mode (the command-line option
// "net"): the game's files then come from the development tool over the
// developer link, and InstallGameFileAccess bends Lua's `require`, `dofile`
// and `io.open` to the engine's file layer:
//   - GameFileSearcher, entry 1 of package.searchers (before the preload
//     searcher), reads "<module>.lua" (dots kept) whole; fewer than 2 bytes
//     count as missing;
//   - EngineDofile runs a file under the chunk name "@" + path, never
//     raising (the runner logs);
//   - EngineIoOpen opens a relative name, or one containing "/savedata0", as
//     an engine file carried by a standard Lua file handle; other names are
//     Lua's own io.open.
// Chunks from the link load as text only. On an engine-file handle `read`
// takes a byte count, `lines` strips "\n" (a "\r" stays), `seek` does
// nothing, `write` answers nil and a message when the file is served over
// the link (nothing is written there); `flush`, `setvbuf`, io.close,
// io.input and io.output answer nil and "not supported on a game file".
// Every other handle goes to the standard function saved at installation.
//
// The files are opened through TGameFileLayer (wxFile and ReadFileToString
// by default; tests swap in their own with TProcessWideScope). The engine
// files opened through io.open are kept in TOpenEngineFiles until their
// handle is closed or collected.
//
// Installed once per Lua state, never removed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

// An engine file as a Lua handle carries it.
class TGameFile {
 public:
  virtual ~TGameFile() = default;
  virtual bool IsOpened() const = 0;
  // Served over the developer link: writing stores nothing.
  virtual bool IsRemote() const = 0;
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t Write(const void* data, uint32_t count) = 0;
  virtual bool Eof() = 0;
  virtual void Close() = 0;
};

class TGameFileLayer {
 public:
  virtual ~TGameFileLayer() = default;
  // The whole file; empty when it is missing.
  virtual std::string ReadWholeFile(const std::string& utf8Path);
  // A file object whatever the outcome (IsOpened tells).
  virtual std::unique_ptr<TGameFile> Open(const std::u16string& path, std::u16string_view mode);
};

TGameFileLayer& GameFileLayer();

struct TOpenEngineFiles {
  std::vector<std::unique_ptr<TGameFile>> files;
};

// The redirection on `L` (the graphics library's opener calls it first,
// only with the network option on).
void InstallGameFileAccess(lua_State* L);

int GameFileSearcher(lua_State* L);
int EngineDofile(lua_State* L);
int EngineIoOpen(lua_State* L);
