/*
 * Puts engine files inside standard Lua file handles: the handle's FILE slot holds the address of
 * a TGameFile owned by the open list, and the code here only compares that address, never using it
 * as a FILE. A handle method looks the address up and works on the engine file it finds, or passes
 * the call on to the standard function kept as its upvalue. EngineIoOpen adds to the list and
 * ReleaseEngineFile takes out.
 */
#include "lua/objects/GameFileAccess.h"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaRunners.h"

namespace {

constexpr char kNotSupported[] = "not supported on a game file";
// A chunk beginning with this byte is precompiled (Lua's signature).
constexpr char kPrecompiledMark = '\x1b';
// Reads of a byte count go in blocks of this size.
constexpr uint32_t kReadBlock = 64 * 1024;

class TEngineFile final : public TGameFile {
 public:
  bool IsOpened() const override { return mFile.IsOpened(); }
  bool IsRemote() const override { return mFile.IsRemote(); }
  uint32_t Read(void* buffer, uint32_t count) override { return FileRead(mFile, buffer, count); }
  uint32_t Write(const void* data, uint32_t count) override { return mFile.Write(data, count); }
  bool Eof() override { return mFile.Eof(); }
  void Close() override { mFile.Close(); }
  bool Open(const std::u16string& path, std::u16string_view mode) { return mFile.OpenWithMode(path, mode); }

 private:
  wxFile mFile;
};

// Owns the files behind the live handles. A handle holds a bare address, so erasing an entry
// destroys the file and the handle must forget it in the same step.
std::vector<std::unique_ptr<TGameFile>>& OpenFiles() { return TProcessWide<TOpenEngineFiles>::Instance().files; }

// The engine file of a Lua file handle; null for a standard stream (or any
// other value).
TGameFile* EngineFileOf(lua_State* L, int index) {
  auto* stream = static_cast<luaL_Stream*>(luaL_testudata(L, index, LUA_FILEHANDLE));
  if (!stream || !stream->f) return nullptr;
  const void* pointer = stream->f;
  for (const auto& file : OpenFiles())
    if (file.get() == pointer) return file.get();
  return nullptr;
}

// Closes and forgets the handle's engine file; the handle counts as closed.
void ReleaseEngineFile(luaL_Stream& stream) {
  std::vector<std::unique_ptr<TGameFile>>& files = OpenFiles();
  const void* pointer = stream.f;
  const auto found = std::find_if(files.begin(), files.end(), [&](const auto& file) { return file.get() == pointer; });
  if (found != files.end()) {
    (*found)->Close();
    files.erase(found);
  }
  // Both fields must go: a null f makes EngineFileOf miss, so later calls reach the standard
  // methods, and a null closef is what makes those report a closed file.
  stream.f = nullptr;
  stream.closef = nullptr;
}

// The handle's close function while it carries an engine file (Lua's own
// io.close would call it).
int CloseEngineHandle(lua_State* L) {
  ReleaseEngineFile(*static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE)));
  lua_pushboolean(L, 1);
  return 1;
}

// Calls the saved standard function (upvalue 1) with this call's arguments.
int CallSaved(lua_State* L) {
  // Counted before the function is pushed; after the call the stack holds nothing but the results.
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, arguments, LUA_MULTRET);
  return lua_gettop(L);
}

int Unsupported(lua_State* L) {
  lua_pushnil(L);
  lua_pushstring(L, kNotSupported);
  return 2;
}

luaL_Stream& CheckOpenStream(lua_State* L) {
  auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  if (!stream->closef) luaL_error(L, "attempt to use a closed file");
  return *stream;
}

// ---- the handle methods ----

int LinesIterator(lua_State* L) {
  // The upvalue keeps the handle from being collected during the loop. If the script closes it
  // midway, the lookup finds nothing and the loop ends quietly.
  TGameFile* file = EngineFileOf(L, lua_upvalueindex(1));
  if (!file || file->Eof()) return 0;
  std::string line;
  char byte = 0;
  while (file->Read(&byte, 1) == 1 && byte != '\n') line.push_back(byte);
  // The line ends at a zero byte.
  lua_pushstring(L, line.c_str());
  return 1;
}

int HandleLines(lua_State* L) {
  if (!EngineFileOf(L, 1)) return CallSaved(L);
  CheckOpenStream(L);
  lua_settop(L, 1);
  lua_pushcclosure(L, LinesIterator, 1);
  return 1;
}

int HandleRead(lua_State* L) {
  TGameFile* file = EngineFileOf(L, 1);
  if (!file) return CallSaved(L);
  // A format such as "a" or "l" raises an error here.
  const lua_Integer wanted = luaL_checkinteger(L, 2);
  uint64_t left = wanted > 0 ? static_cast<uint64_t>(wanted) : 0;
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  size_t total = 0;
  // For 100000 bytes the blocks are 65536 and 34464. A short block ends the loop, so the result
  // may be shorter than asked, and a huge count does not reserve its whole size up front.
  while (left > 0) {
    const auto block = static_cast<uint32_t>(std::min<uint64_t>(left, kReadBlock));
    char* room = luaL_prepbuffsize(&buffer, block);
    const uint32_t got = file->Read(room, block);
    luaL_addsize(&buffer, got);
    total += got;
    left -= got;
    if (got < block) break;
  }
  luaL_pushresult(&buffer);
  // Nil marks the end of the file, as a read loop expects; a count of zero or less gives the empty
  // string instead.
  if (wanted > 0 && total == 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
  }
  return 1;
}

int HandleWrite(lua_State* L) {
  TGameFile* file = EngineFileOf(L, 1);
  if (!file) return CallSaved(L);
  size_t length = 0;
  const char* text = luaL_checklstring(L, 2, &length);
  if (file->IsRemote()) {
    lua_pushnil(L);
    lua_pushstring(L, "write: a file served over the developer link cannot be written");
    return 2;
  }
  // Only a short block leaves written below length; an empty text skips the loop and counts as
  // success.
  size_t written = 0;
  while (written < length) {
    const auto block = static_cast<uint32_t>(std::min<size_t>(length - written, kReadBlock));
    const uint32_t done = file->Write(text + written, block);
    written += done;
    if (done < block) break;
  }
  if (written < length) {
    lua_pushnil(L);
    lua_pushstring(L, "write: the game file took only part of the text");
    return 2;
  }
  lua_settop(L, 1);
  return 1;
}

int HandleSeek(lua_State* L) {
  if (!EngineFileOf(L, 1)) return CallSaved(L);
  return 0;
}

int HandleClose(lua_State* L) {
  if (!EngineFileOf(L, 1)) return CallSaved(L);
  // A second close finds no engine file and goes to the standard close, which raises the
  // closed-file error.
  ReleaseEngineFile(CheckOpenStream(L));
  lua_pushboolean(L, 1);
  return 1;
}

int HandleGc(lua_State* L) {
  auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  // Once released, the handle looks closed to the saved __gc, which then leaves it alone.
  if (EngineFileOf(L, 1)) ReleaseEngineFile(*stream);
  return CallSaved(L);
}

// flush and setvbuf of a handle, and io.close, io.input, io.output given a
// handle: an engine file is no standard stream.
int RefuseEngineFile(lua_State* L) {
  // Without an argument the lookup gives null, so a bare io.close() or io.input() behaves as
  // usual.
  if (EngineFileOf(L, 1)) return Unsupported(L);
  return CallSaved(L);
}

// Replaces `name` in the table on top of the stack by `replacement` with the
// old value as its upvalue.
void Replace(lua_State* L, const char* name, lua_CFunction replacement) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, replacement, 1);
  lua_setfield(L, -2, name);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string TGameFileLayer::ReadWholeFile(const std::string& utf8Path) { return ReadFileToString(utf8Path); }

std::unique_ptr<TGameFile> TGameFileLayer::Open(const std::u16string& path, std::u16string_view mode) {
  auto file = std::make_unique<TEngineFile>();
  static_cast<void>(file->Open(path, mode));  // IsOpened tells
  return file;
}

TGameFileLayer& GameFileLayer() { return TProcessWide<TGameFileLayer>::Instance(); }

int GameFileSearcher(lua_State* L) {
  size_t length = 0;
  const char* module = luaL_checklstring(L, 1, &length);
  std::string content = GameFileLayer().ReadWholeFile(std::string(module, length) + ".lua");
  if (content.size() < 2) {
    lua_pushfstring(L, "\n\tno file '%s'", module);
    return 1;
  }
  content.push_back('\n');
  const std::string chunkName = "@" + std::string(module, length);
  // A file that exists but does not compile raises, so require stops here and tries no later
  // searcher.
  if (luaL_loadbufferx(L, content.data(), content.size(), chunkName.c_str(), "t") != LUA_OK) {
    return luaL_error(L, "error loading module '%s':\n\t%s", module, lua_tostring(L, -1));
  }
  return 1;
}

int EngineDofile(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  std::string path(text, length);
  lua_getglobal(L, "localResourcesDir");
  if (lua_type(L, -1) == LUA_TSTRING) {
    const std::string prefix = lua_tostring(L, -1);
    // Cuts out each occurrence: with the prefix "/app/res", "/app/res/ui/a.lua" becomes
    // "/ui/a.lua", and the leading slash goes below. An empty prefix would be found at 0 forever,
    // hence the npos start.
    for (size_t at = prefix.empty() ? std::string::npos : path.find(prefix); at != std::string::npos;
         at = path.find(prefix, at)) {
      path.erase(at, prefix.size());
    }
  }
  lua_pop(L, 1);
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  const std::string content = GameFileLayer().ReadWholeFile(path);
  if (!content.empty() && content[0] == kPrecompiledMark) {
    if (gLogLevel >= 0) {
      LogMessage(0, u"dofile: '%s' is a precompiled chunk; only script text runs from game files",
                 FromUtf8(path).c_str());
    }
    return 0;
  }
  // The chunk's own return values are not handed on, unlike with the standard dofile.
  static_cast<void>(RunLuaStringNamed(content, "@" + path));  // the runner logs a failure
  return 0;
}

int EngineIoOpen(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const std::string name(text, length);
  const std::string mode = luaL_optstring(L, 2, "r");
  // "data/a.txt" and "/savedata0/a.txt" go to the engine layer, "/tmp/a.txt" does not.
  if (!(Contains(name, "/savedata0") || name.empty() || name[0] != '/')) return CallSaved(L);

  const std::string path = name.starts_with("./") ? name.substr(2) : name;
  auto* stream = static_cast<luaL_Stream*>(lua_newuserdata(L, sizeof(luaL_Stream)));
  // Both fields are cleared before the metatable brings in __gc, so a handle whose opening fails
  // is collected as a closed one.
  stream->f = nullptr;
  stream->closef = nullptr;
  luaL_setmetatable(L, LUA_FILEHANDLE);
  // Cleared so that an older error is not reported below; a failure that sets none is reported as
  // ENOENT.
  errno = 0;
  std::unique_ptr<TGameFile> file = GameFileLayer().Open(FromUtf8(path), FromUtf8(mode));
  if (gLogLevel > 1) LogMessage(2, u"%s %s", FromUtf8(path).c_str(), FromUtf8(mode).c_str());
  if (!file || !file->IsOpened()) {
    const int error = errno ? errno : ENOENT;
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", name.c_str(), std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
  }
  // Taken before the move below, which empties file. A non-null closef makes the handle count as
  // open for Lua.
  stream->f = reinterpret_cast<FILE*>(file.get());
  stream->closef = CloseEngineHandle;
  OpenFiles().push_back(std::move(file));
  return 1;
}

void InstallGameFileAccess(lua_State* L) {
  // The searcher goes in front of the preload searcher.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  if (lua_istable(L, -1)) {
    // Runs from the top down so that no entry is overwritten before it has moved: with four, 4
    // goes to 5, then 3 to 4, until slot 1 is free.
    for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= 1; --i) {
      lua_rawgeti(L, -1, i);
      lua_rawseti(L, -2, i + 1);
    }
    lua_pushcfunction(L, GameFileSearcher);
    lua_rawseti(L, -2, 1);
  }
  lua_pop(L, 2);

  lua_pushcfunction(L, EngineDofile);
  lua_setglobal(L, "dofile");

  // The metatable exists only once the io library has been opened, so that must come first.
  // Replacing its methods also reaches handles already made, standard input and output included.
  if (luaL_getmetatable(L, LUA_FILEHANDLE) == LUA_TTABLE) {
    Replace(L, "lines", HandleLines);
    Replace(L, "seek", HandleSeek);
    Replace(L, "read", HandleRead);
    Replace(L, "write", HandleWrite);
    Replace(L, "close", HandleClose);
    Replace(L, "__gc", HandleGc);
    Replace(L, "flush", RefuseEngineFile);
    Replace(L, "setvbuf", RefuseEngineFile);
  }
  lua_pop(L, 1);

  lua_getglobal(L, "io");
  if (lua_istable(L, -1)) {
    Replace(L, "open", EngineIoOpen);
    // Lua treats a default stream's f as a real FILE, so io.input and io.output must not accept an
    // engine handle.
    Replace(L, "close", RefuseEngineFile);
    Replace(L, "input", RefuseEngineFile);
    Replace(L, "output", RefuseEngineFile);
  }
  lua_pop(L, 1);
}
