// Game files for scripts in network-file mode over a fake file layer: the
// searcher before the preload one, text-only chunks, dofile that never
// raises, io.open's engine-file handles with their methods, the operations
// an engine file refuses, and Lua's own functions outside the mode.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/AppOptions.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/objects/GameFileAccess.h"
#include "tests/foundation/LogCapture.h"
#include "tests/lua/LuaTestSupport.h"

namespace {

// Files served from memory as the link serves them (writes store nothing).
class TFakeLayer final : public TGameFileLayer {
 public:
  // A handle borrows both the layer and the text it reads, so neither may go away while it is
  // open. A null content stands for a missing file: the object still exists, and IsOpened tells
  // the difference.
  class TFile final : public TGameFile {
   public:
    TFile(TFakeLayer& layer, const std::string* content) : mLayer(layer), mContent(content) {}
    bool IsOpened() const override { return mContent != nullptr; }
    bool IsRemote() const override { return true; }
    // Gives at most what is left and moves the position by that much: of the 7 bytes of
    // "data.txt", a read of 3 leaves 4, so a read of 100 returns 4 and the next returns 0. The
    // content is used unchecked, so IsOpened must be true first.
    uint32_t Read(void* buffer, uint32_t count) override {
      const size_t n = std::min<size_t>(count, mContent->size() - mPosition);
      std::memcpy(buffer, mContent->data() + mPosition, n);
      mPosition += n;
      return static_cast<uint32_t>(n);
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // True as soon as the last byte has been handed out, without a read having to come back short
    // first; an empty file is at its end from the start.
    bool Eof() override { return mPosition >= mContent->size(); }
    // Counts calls, not files. The count lives in the layer because the handle itself is gone by
    // the time a test looks.
    void Close() override { ++mLayer.closed; }

   private:
    TFakeLayer& mLayer;
    const std::string* mContent;
    size_t mPosition = 0;
  };

  // The path is noted before the lookup, so misses are recorded too. A missing file and an empty
  // one both come back as an empty string.
  std::string ReadWholeFile(const std::string& path) override {
    asked.push_back(path);
    const auto found = files.find(path);
    return found == files.end() ? std::string() : found->second;
  }
  // Each UTF-16 unit is cut to one char, which keeps ASCII names only. The result is never null; a
  // name not in the map gives a handle that is not opened.
  std::unique_ptr<TGameFile> Open(const std::u16string& path, std::u16string_view) override {
    const std::string name(path.begin(), path.end());
    opened.push_back(name);
    const auto found = files.find(name);
    return std::make_unique<TFile>(*this, found == files.end() ? nullptr : &found->second);
  }

  // Keys are compared exactly as they arrive, so any "./" or game directory has to be taken off
  // before the layer is asked.
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
  std::vector<std::string> opened;
  int closed = 0;
};

class GameFileAccessTest : public ::testing::Test {
 protected:
  // The preloaded "mod" is registered before the access is installed, so both sources hold that
  // module and the first test can tell which one wins.
  GameFileAccessTest() {
    layer->files = {{"mod.lua", "return 'from the layer'"},
                    {"a.b.lua", "return 'dotted'"},
                    {"one.lua", "x"},
                    {"data.txt", "ab\r\ncd\n"},
                    {"res/run.lua", "ran = (ran or 0) + 1"},
                    {"/x/savedata0/s.txt", "save"}};
    EXPECT_EQ(Run("package.preload.mod = function() return 'preloaded' end"), "");
    InstallGameFileAccess(lua.L());
  }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }

  // Members are destroyed from the last to the first: the Lua scope goes while the open-file list
  // and the layer still exist, so the order of these declarations matters.
  TProcessWideScope<TGameFileLayer> layerScope{std::make_unique<TFakeLayer>()};
  TFakeLayer* layer = static_cast<TFakeLayer*>(layerScope.Get());
  TProcessWideScope<TOpenEngineFiles> openFiles;
  lua_test::TLuaScope lua{nullptr, u"/home/player/.config/Pellucine", u"/opt/game"};
};

TEST_F(GameFileAccessTest, ModulesComeFromTheLayerBeforePreloadAndOnlyAsText) {
  EXPECT_EQ(Out("out = require('mod')"), "from the layer");
  // The dot stays in the file name: the layer is asked for "a.b.lua", not for a file in a
  // directory "a".
  EXPECT_EQ(Out("out = require('a.b')"), "dotted");
  EXPECT_EQ(layer->asked, (std::vector<std::string>{"mod.lua", "a.b.lua"}));
  EXPECT_NE(Run("require('one')").find("no file 'one'"), std::string::npos) << "one byte counts as missing";

  layer->files["bin.lua"] = "";
  ASSERT_EQ(Run("bin = string.dump(function() return 1 end)"), "");
  lua_getglobal(lua.L(), "bin");
  // The copy ends at the dump's first zero byte, so the layer holds the chunk's opening bytes; the
  // first of them is what Lua goes by to tell binary from text.
  layer->files["bin.lua"] = lua_tostring(lua.L(), -1);
  lua_pop(lua.L(), 1);
  const std::string refused = Run("require('bin')");
  EXPECT_NE(refused.find("error loading module 'bin'"), std::string::npos) << refused;
  EXPECT_NE(refused.find("binary chunk"), std::string::npos) << refused;

  // Capturing starts after the failed require, so the single line counted comes from dofile, which
  // logs the refusal where require raises it.
  TLogCapture log(0);
  ASSERT_EQ(Run("dofile('bin.lua')"), "");
  EXPECT_EQ(log.Count("precompiled chunk"), 1);
}

TEST_F(GameFileAccessTest, DofileRunsTheRestOfThePathAndNeverRaises) {
  TLogCapture log(3);
  // The same script is reached once with the game directory in front and once without, so "ran"
  // becomes 2; the missing file adds nothing and logs nothing at this level.
  EXPECT_EQ(Run("dofile('/opt/game/res/run.lua') dofile('res/run.lua') dofile('missing.lua')"), "");
  EXPECT_EQ(Out("out = ran"), "2");
  EXPECT_TRUE(log.Take().empty());
  // With the directory global nil or empty, a leading slash is still dropped. The Lua state is the
  // same, so "ran" goes on from 2 to 4.
  EXPECT_EQ(Run("localResourcesDir = nil dofile('/res/run.lua') localResourcesDir = '' dofile('res/run.lua')"), "");
  EXPECT_EQ(Out("out = ran"), "4");
  layer->files["bad.lua"] = "error('inside')";
  EXPECT_EQ(Run("dofile('bad.lua')"), "");
  EXPECT_GE(log.Count("bad.lua:1: inside"), 1) << "the runner logs it";
}

TEST_F(GameFileAccessTest, EngineFileHandlesReadByCountAndLineAndRefuseTheRest) {
  // The line break is not translated: 3 bytes are "ab\r" and the other 4 start with "\n". At the
  // end a read gives nil, seek returns no value at all, and a read of 0 bytes gives an empty
  // string.
  EXPECT_EQ(Out("local f = io.open('data.txt') out = io.type(f) .. '|' .. f:read(3) .. '|' .. f:read(100) .. '|' .. "
                "tostring(f:read(4)) .. '|' .. select('#', f:seek('set', 0)) .. '|' .. tostring(f:read(0))"),
            "file|ab\r|\ncd\n|nil|0|");
  // Lines are cut at "\n" alone, so the first keeps its "\r", and the final "\n" does not start a
  // third, empty line.
  EXPECT_EQ(Out("local t = {} for line in io.open('./data.txt'):lines() do t[#t + 1] = line end "
                "out = #t .. ':' .. table.concat(t, '/')"),
            "2:ab\r/cd");
  // This path is rooted and still goes to the layer, unlike the temporary file in
  // RootedNamesAreStandardStreams.
  EXPECT_EQ(Out("out = io.open('/x/savedata0/s.txt') ~= nil"), "true");
  EXPECT_EQ(layer->opened, (std::vector<std::string>{"data.txt", "data.txt", "/x/savedata0/s.txt"}));

  // Every refusal is nil and a message, never a raised error. The nils go through tostring because
  // table.concat does not accept them. io.close is refused here although the handle's own close
  // method works.
  EXPECT_EQ(Out("local f = io.open('data.txt') local a, b = f:write('x') local c, d = f:flush() "
                "local e, g = f:setvbuf('no') local h, i = io.close(f) local j, k = io.input(f) "
                "local l, m = io.output(f) out = table.concat({tostring(a), b, tostring(c), d, tostring(e), g, "
                "tostring(h), i, tostring(j), k, tostring(l), m}, '|')"),
            "nil|write: a file served over the developer link cannot be written|nil|not supported on a game file|"
            "nil|not supported on a game file|nil|not supported on a game file|nil|not supported on a game file|"
            "nil|not supported on a game file");
  // Using a closed handle does raise, hence the pcall; io.type still recognises the handle
  // afterwards.
  EXPECT_EQ(Out("local f = io.open('data.txt') local closed = f:close() local ok, e = pcall(f.read, f, 1) "
                "out = tostring(closed) .. ' ' .. tostring(ok) .. ' ' .. io.type(f) .. ' ' .. e"),
            "true false closed file attempt to use a closed file");
  EXPECT_NE(Run("io.open('data.txt'):read('l')").find("number expected"), std::string::npos);

  // Only the start of the text is compared, since the rest of the message is left open; joining n
  // also proves that a third value was returned.
  const std::string missing = Out("local f, e, n = io.open('nothing.txt') out = tostring(f) .. '|' .. e .. '|' .. n");
  EXPECT_EQ(missing.rfind("nil|nothing.txt: ", 0), 0u) << missing;

  // Handles left open are closed when collected.
  const int before = layer->closed;
  // Other handles of this test were left open as well and may be collected here, so the count is
  // only expected to grow, not to grow by one.
  EXPECT_EQ(Run("do local f = io.open('data.txt') end collectgarbage() collectgarbage()"), "");
  EXPECT_GT(layer->closed, before);
  EXPECT_TRUE(openFiles->files.empty());
}

TEST_F(GameFileAccessTest, RootedNamesAreStandardStreams) {
  // A standard stream returns itself from write, the offset from seek, and takes the format 'a',
  // all of which differ from an engine file's handle.
  EXPECT_EQ(Out("local name = os.tmpname() local f = io.open(name, 'w') assert(f:write('abc') == f) "
                "assert(f:seek('end') == 3) f:flush() f:close() local g = io.open(name) local text = g:read('a') "
                "g:close() os.remove(name) out = text"),
            "abc");
  EXPECT_TRUE(layer->opened.empty());
}

TEST(GameFileAccessMode, OutsideNetworkModeLuaKeepsItsOwnFunctions) {
  lua_test::TLuaScope lua(nullptr);
  // The originals are kept in a table of the same state, so the later comparisons are by identity.
  ASSERT_EQ(lua.Run("before = {package.searchers[1], dofile, io.open, getmetatable(io.stdout).read, #package.searchers}"),
            "");
  SetNetworkFileOption(false);
  OpenGraphicsLibrary(lua.L());
  EXPECT_EQ(lua.Out("out = before[1] == package.searchers[1] and before[2] == dofile and before[3] == io.open and "
                    "before[4] == getmetatable(io.stdout).read and before[5] == #package.searchers and "
                    "type(system) == 'table'"),
            "true");
  // Loading again into the same state puts the new searcher first and moves the preload one from
  // place 1 to 2.
  SetNetworkFileOption(true);
  OpenGraphicsLibrary(lua.L());
  // The option is not part of the Lua state, so it is put back for the tests that follow.
  SetNetworkFileOption(false);
  EXPECT_EQ(lua.Out("out = before[1] ~= package.searchers[1] and before[1] == package.searchers[2] and "
                    "before[2] ~= dofile and before[3] ~= io.open"),
            "true");
}

}  // namespace
