// The scripts' movies over a fake movie of the sound interface: opening
// with the call stack, drawing to the end, the fields and methods, finish
// and collection, movies on scene objects, the list of open movies; and one
// movie of the real player whose file is missing.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "database/TableIndex.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "sound/NeutralSound.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace {

// Narrows each UTF-16 unit to one char, which keeps the text right for the ASCII paths used here.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// A movie of `frames` pictures that logs "<call> <arguments>" into `calls`;
// it opens unless `opens` is false, and closes itself after its last
// picture, as the player does.
class TFakeMovie final : public TMovie {
 public:
  // The log is held by reference and the destructor still writes to it, so the vector must outlive
  // the movie.
  TFakeMovie(std::vector<std::string>& calls, bool opens, int32_t frames)
      : mCalls(calls), mOpens(opens), mFrames(frames) {}
  // Logged apart from Close, so the tests can tell a closed movie from one that is gone. Deleting
  // does not close by itself.
  ~TFakeMovie() override { mCalls.push_back("Deleted"); }
  bool Init(bool) override { return true; }
  bool Open(const std::u16string& path, const TMovieOpenOptions&) override {
    mCalls.push_back("Open " + Narrow(path));
    // Both paths are set even when opening fails, which is what lets the list of open movies name
    // a file that could not be opened.
    moviePath = path;
    openedFile = u"/tmp/movies/" + path;
    mOpen = mOpens;
    return mOpen;
  }
  void SetBlendMode(int32_t mode) override { mCalls.push_back("SetBlendMode " + std::to_string(mode)); }
  void SetLoop(bool loop) override { mCalls.push_back(loop ? "SetLoop on" : "SetLoop off"); }
  int32_t GetWidth() const override { return mOpen ? 64 : 0; }
  int32_t GetHeight() const override { return mOpen ? 48 : 0; }
  // The call is logged before the open check, so drawing a closed movie still shows in the log.
  bool Draw(float x, float y, float width, float height) override {
    mCalls.push_back("Draw " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                     std::to_string(int(width)) + " " + std::to_string(int(height)));
    if (!mOpen) return false;
    // With two frames, draws one and two give true; the third finds 0 left, closes the movie and
    // gives false.
    if (mFrames-- > 0) return true;
    Close();
    return false;
  }
  // Can run twice for one movie, once at its last picture and again from finish, and logs both
  // times.
  void Close() override {
    LeaveMovieOpenList(this);
    mOpen = false;
    mCalls.push_back("Close");
  }
  void Pause() override { mCalls.push_back("Pause"); }
  void Resume() override { mCalls.push_back("Resume"); }
  void Seek(float seconds) override { mCalls.push_back("Seek " + std::to_string(seconds)); }
  float GetTime() const override { return mOpen ? 0.5f : 0.0f; }
  float GetDuration() const override { return mOpen ? 2.5f : 0.0f; }
  void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    mCalls.push_back("SetColor " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
                     std::to_string(a));
  }

 private:
  std::vector<std::string>& mCalls;
  bool mOpens;
  int32_t mFrames;
  bool mOpen = false;
};

// Stands in for the sound service. Movies it creates share one log and take 'opens' and 'frames'
// as they are at that moment, so a test must change these before it opens a movie.
class TFakeMovieSound final : public TNeutralSound {
 public:
  std::unique_ptr<TMovie> CreateMovie() override {
    calls.push_back("CreateMovie");
    return std::make_unique<TFakeMovie>(calls, opens, frames);
  }
  std::vector<std::string> calls;
  bool opens = true;
  int32_t frames = 2;
};

// Fixture joining the fake sound, a world, a component registry and a Lua state with 'door' and
// 'hero' as globals. The order of the members matters: the sound and its log must still exist when
// closing the Lua state collects the last movies.
class GraphicsMoviesTest : public ::testing::Test {
 protected:
  GraphicsMoviesTest() {
    InstallRecordCallbacks(GetRegistry());
    lua.StartWithGraphics();
    for (const auto& [name, object] : {std::pair{"door", world.door}, std::pair{"hero", world.hero}}) {
      PushObjectUserdata(lua.L(), object);
      lua_setglobal(lua.L(), name);
    }
  }
  // The calls since the last look.
  std::vector<std::string> Calls() { return std::exchange(sound.calls, {}); }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }

  // Its shell lists which entity shows which object; until a test fills that in, no object counts
  // as shown.
  TRecordingSceneSeams seams;
  TFakeMovieSound sound;
  TServicesScope soundScope{[this](TServices& s) { s.sound = &sound; }};
  TProcessWideScope<ERegistry> registry;
  TTestWorld world;
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};  // last: its movies go first
};

TEST_F(GraphicsMoviesTest, AScriptMovieDrawsToItsEndThenFinishes) {
  // The 'pelpath:' prefix is dropped and the double slash becomes a single backslash before the
  // movie is opened.
  ASSERT_EQ(Run("m = graphics.movieOpen('pelpath:films//tiny.mp4')"), "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateMovie", "Open films\\tiny.mp4"}));
  EXPECT_EQ(Out("out = m:getDuration() .. ' ' .. m:getTime() .. ' ' .. m.width .. 'x' .. m.height .. ' ' .. "
                "getmetatable(m).__name"),
            "2.5 0.5 64x48 Pellucine.TMovie");
  // Two pictures, then the end, then a draw on a movie already closed.
  EXPECT_EQ(Out("out = tostring(m:draw()) .. tostring(m:draw(5, 6, 7)) .. tostring(m:draw()) .. tostring(m:draw())"),
            "truetruefalsefalse");
  // Left-out arguments are filled in one by one: 0 for the position and -1 for the width and
  // height.
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"Draw 0 0 -1 -1", "Draw 5 6 7 -1", "Draw 0 0 -1 -1", "Close", "Draw 0 0 -1 -1"}));
  // finish closes the movie once more although it closed itself, and deletes it at once without
  // waiting for the collector.
  EXPECT_EQ(Run("m:finish()"), "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Close", "Deleted"}));
  // Finished: nothing to read, nothing done, and collection does no more.
  EXPECT_EQ(Out("out = select('#', m:getTime()) .. select('#', m:getDuration()) .. select('#', m:draw()) .. "
                "select('#', m:pause()) .. tostring(m.width) .. type(m.draw)"),
            "0000nilfunction");
  // After finish, writes, seeking and a second finish are harmless, and collecting the userdata
  // does not delete the movie again.
  EXPECT_EQ(Run("m.loop = true m.blend = 1 m:seek(2) m:finish() m = nil collectgarbage() collectgarbage()"), "");
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(GraphicsMoviesTest, FieldsAndMethodsOfAnOpenMovie) {
  ASSERT_EQ(Run("m = graphics.movieOpen('a.mp4')"), "");
  // Throws away the entries from opening, so the next look starts empty.
  Calls();
  // Of the colour's parts, 'x' becomes 0 and so does 128.5, which is not cut to 128 as a blend
  // mode would be. The colour 5 is no table and is ignored.
  EXPECT_EQ(Run("m.blend = 1.7 m.blend = 2 m.blend = 3 m.blend = -1 m.blend = '1' m.loop = true m.loop = 1 "
                "m.color = {255, 128.5, 'x', 7} m.color = 5 m.width = 3 m[1] = 2"),
            "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetBlendMode 1", "SetBlendMode 2", "SetLoop on", "SetColor 255 0 0 7"}))
      << "blend is truncated; unknown modes, other types and other keys are ignored";
  // pause and resume return the movie itself, so calls can be chained.
  EXPECT_EQ(Out("out = tostring(rawequal(m:pause(), m)) .. tostring(rawequal(m:resume(), m)) .. tostring(m[1]) .. "
                "tostring(m.nothing) .. tostring(m.draw == getmetatable(m).draw)"),
            "truetruenilniltrue");
  EXPECT_EQ(Run("m:seek(1.5)"), "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Pause", "Resume", "Seek 1.500000"}));
  EXPECT_NE(Run("m:seek()").find("number expected"), std::string::npos);
  EXPECT_NE(Run("getmetatable(m).draw({})").find("Pellucine.TMovie expected"), std::string::npos);
}

TEST_F(GraphicsMoviesTest, OpenMoviesAreListedWithWhereTheyWereMade) {
  // Set before the script opens anything, because the flag is copied into the movie when it is
  // created.
  sound.opens = false;
  ASSERT_EQ(Run("function open() return graphics.movieOpen('gone.mp4') end m = open()"), "");
  EXPECT_EQ(Out("out = tostring(m:draw()) .. ' ' .. m:getDuration()"), "false 0.0")
      << "a movie that cannot be opened stays, drawing nothing";
  // The final true makes find search for plain text instead of a pattern.
  EXPECT_EQ(Out("local v = graphics.openedVideos() out = #v .. ' ' .. v[1].video .. ' ' .. v[1].file .. ' ' .. "
                "tostring(v[1].callstack:find('stack traceback', 1, true) ~= nil) .. ' ' .. "
                "tostring(v[1].callstack:find('in function', 1, true) ~= nil)"),
            "1 gone.mp4 /tmp/movies/gone.mp4 true true");
  // A missing path raises once the movie exists; collection closes it.
  EXPECT_NE(Run("graphics.movieOpen()").find("string expected"), std::string::npos);
  // The call that raised had already made its movie, so it is listed beside the one in m.
  EXPECT_EQ(Out("out = #graphics.openedVideos()"), "2");
  Calls();
  EXPECT_EQ(Run("m = nil collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(Out("out = #graphics.openedVideos()"), "0");
  // Nobody called finish: collection closes and deletes one movie after the other.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Close", "Deleted", "Close", "Deleted"}));
}

// Building the list allocates, and an allocation may finish a movie that
// nothing holds any more: the list is read before any of it is built.
TEST_F(GraphicsMoviesTest, TheListStandsWhileTheCollectorFinishesMovies) {
  // A pause of 0 and a large step multiplier keep the collector busy, so the 40 movies that
  // nothing holds are finished while lists are being built. The assert checks that the last entry
  // still has its path. The settings are then put back, and two full collections clear what is
  // left.
  ASSERT_EQ(Run("kept = graphics.movieOpen('kept.mp4') for i = 1, 40 do graphics.movieOpen('gone' .. i .. '.mp4') end "
                "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000) "
                "for i = 1, 200 do local v = graphics.openedVideos() assert(v[#v].video) end "
                "collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) collectgarbage() collectgarbage()"),
            "");
  EXPECT_EQ(Out("out = #graphics.openedVideos() .. ' ' .. graphics.openedVideos()[1].video"), "1 kept.mp4");
}

TEST_F(GraphicsMoviesTest, ObjectMoviesPlayOnTheEntityOfAnObject) {
  EXPECT_EQ(Run("graphics.playObjectMovie(hero, 'a.mp4', true, 1) graphics.playObjectMovie(hero)"), "");
  EXPECT_TRUE(Calls().empty()) << "a character gets no movie, and nothing more is read";
  // All arguments are valid here, but the object has no entity yet, so no movie is created.
  EXPECT_EQ(Run("graphics.playObjectMovie(door, 'a.mp4', true, 1, {x = 3}, true, function() end)"), "");
  EXPECT_TRUE(Calls().empty()) << "the door is not shown";

  const TEntity entity = GetRegistry().CreateEntity();
  // Ties the door's id to the new entity; from here on the door counts as shown.
  seams.shell.entities = {{world.door.GetIdLink().objectId, static_cast<int32_t>(entity)}};
  // true becomes blend mode 1, 2 is the scale, the table gives the offset with y left at 0, and
  // the second true turns looping on.
  ASSERT_EQ(Run("graphics.playObjectMovie(door, 'pelpath:a.mp4', true, 2, {x = 3}, true, function() ended = true end)"),
            "");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"CreateMovie", "Open a.mp4", "SetBlendMode 1", "SetLoop on"}));
  ASSERT_TRUE(GetRegistry().Has<RMovie>(entity));
  const RMovie& record = GetRegistry().Get<RMovie>(entity);
  EXPECT_EQ(record.x, 3.0f);
  EXPECT_EQ(record.y, 0.0f);
  EXPECT_EQ(record.scale, 2.0f);
  // -1 stands for no callback. Any other value is the function's key in the Lua registry, which
  // keeps it from being collected while the movie may still call it.
  ASSERT_NE(record.movie->endCallbackLuaReference, -1);
  EXPECT_EQ(lua_rawgeti(lua.L(), LUA_REGISTRYINDEX, record.movie->endCallbackLuaReference), LUA_TFUNCTION);
  lua_pop(lua.L(), 1);
  // A movie played on an object is listed like the others, but with an empty call stack.
  EXPECT_EQ(Out("local v = graphics.openedVideos() out = #v .. ' ' .. v[1].video .. ' [' .. v[1].callstack .. ']'"),
            "1 a.mp4 []");

  // Played again without a function: the old movie goes, nothing is held.
  EXPECT_EQ(Run("graphics.playObjectMovie(door, 'b.mp4', false, 1, 7)"), "");
  // The old movie is closed and deleted before the new one is created. The record is fetched again
  // below instead of through the earlier reference, whose movie is gone.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Close", "Deleted", "CreateMovie", "Open b.mp4", "SetBlendMode 0",
                                               "SetLoop off"}));
  EXPECT_EQ(GetRegistry().Get<RMovie>(entity).movie->endCallbackLuaReference, -1);
  // The scale is required, unlike the offset, loop and function after it.
  EXPECT_NE(Run("graphics.playObjectMovie(door, 'b.mp4', false)").find("number expected"), std::string::npos);
}

// The player itself, over a file that is not there: no threads start, the
// movie draws nothing and the player says why.
TEST(GraphicsPlayerMovies, AMissingFileGivesAMovieThatDrawsNothing) {
  TTestWorld world;
  // No fake sound is installed here, so movieOpen gets a movie of the real player.
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
  lua.StartWithGraphics();
  TLogCapture log(1);
  // The movie is listed although its file is missing; finish at the end of the script takes it off
  // the list, as the last check shows.
  EXPECT_EQ(lua.Out("local m = graphics.movieOpen('pelpath:films/missing.mkv') out = tostring(m:draw()) .. ' ' .. "
                    "m:getDuration() .. ' ' .. m.width .. ' ' .. graphics.openedVideos()[1].video m:finish()"),
            "false 0.0 0 films\\missing.mkv");
  EXPECT_TRUE(log.Contains("cannot be played")) << log.Text();
  EXPECT_EQ(lua.Out("out = #graphics.openedVideos()"), "0");
}

}  // namespace
