// The scripts' particle systems: particleSystem:new and its description
// rules (parameters by type, ranges and curves, pictures and the atlas, the
// emitter kinds, the warm-up), the userdata's methods and checks, the
// systems the engine makes from container settings and takes over, and the
// scene objects' systems through graphics.getParticles, with the teardown
// in either order.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "foundation/SpriteLuaText.h"
#include "foundation/TextConvert.h"
#include "lua/LuaHostServices.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaValues.h"
#include "lua/system/ParticleLibrary.h"
#include "media/particles/Particles.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/services/LuaHostService.h"
#include "tests/foundation/LogCapture.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/lua/LuaTestSupport.h"

namespace {

// Pictures by engine path: a square of the given side, or none.
class TFakePictures final : public TParticleImageLoader {
 public:
  bool LoadPixels(const std::u16string& path, TParticlePixels& pixels) override {
    asked.push_back(ToUtf8(path));
    const auto found = sides.find(ToUtf8(path));
    if (found == sides.end()) return false;
    pixels.width = pixels.height = found->second;
    pixels.rgba.assign(static_cast<size_t>(found->second) * found->second * 4, 255);
    return true;
  }
  std::map<std::string, int32_t> sides;
  std::vector<std::string> asked;
};

// A scene that shows one object on one entity.
class TOneObjectScene final : public TGScene {
 public:
  const TPelObjRef& GetSceneObject() const override { return scene; }
  int32_t GetEntity() const override { return -1; }
  int32_t FindObjectEntity(const TPelObjRef& object) const override { return object == shown ? entity : -1; }
  bool IsMenu() const override { return false; }
  void UpdateSnoopFade(int32_t) override {}
  TPelObjRef scene;
  TPelObjRef shown;
  int32_t entity = -1;
};

class ParticleLibraryTest : public ::testing::Test {
 protected:
  ParticleLibraryTest() {
    InstallRecordCallbacks(*registry);
    FillLuaTypeRegistrations(lua.Hooks());
    lua.Start();
    OpenGraphicsLibrary(lua.L());
  }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }
  // The system the global `name` holds, left there; null for a dead value.
  TParticles* System(const char* name) {
    lua_getglobal(lua.L(), name);
    TParticles* system = ToParticles(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return system;
  }
  static std::vector<float> Keys(const ValueCurve& curve) { return curve.Keys(); }
  static std::vector<float> Values(const ValueCurve& curve) { return curve.Values(); }

  TLogLevelScope level{0};
  TRecordingServices services;
  TServicesScope host{[](TServices& s) { AddLuaHostServices(s); }};
  TProcessWideScope<ERegistry> registry;
  TFakePictures pictures;
  TProcessWideScope<TParticleImageLoader> loader{static_cast<TParticleImageLoader*>(&pictures)};
  std::unique_ptr<game_control_test::TTestGameControl> control =
      std::make_unique<game_control_test::TTestGameControl>();
  lua_test::TLuaScope lua{control->GetGame(), u"", u"", false};
};

TEST_F(ParticleLibraryTest, ADescriptionThatIsNoTableGivesTheInitialValues) {
  EXPECT_EQ(Out("out = type(particleSystem) .. ' ' .. tostring(next(particleSystem)) .. ' ' .. "
                "tostring(getmetatable(particleSystem).new == particleSystem.new)"),
            "table nil true");
  for (const char* code : {"ps = particleSystem:new()", "ps = particleSystem:new(5)", "ps = particleSystem:new('x')",
                           "ps = particleSystem.new({warmup = 3, maximum = 9})", "ps = particleSystem:new{}"}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(Run(code), "");
    TParticles* system = System("ps");
    ASSERT_TRUE(system);
    EXPECT_EQ(system->creationRate, 0);
    EXPECT_EQ(system->maximum, 0);
    EXPECT_EQ(system->warmup, 0);
    EXPECT_FALSE(system->emitter);
    EXPECT_TRUE(system->additive);
    EXPECT_FALSE(system->randomImage);
    EXPECT_TRUE(system->images.empty());
    // Without an emitter nothing changes and nothing is drawn.
    EXPECT_EQ(Run("ps:update() ps:draw() ps:updateDraw(0.5)"), "");
    EXPECT_TRUE(system->particles.empty());
  }
}

TEST_F(ParticleLibraryTest, ParametersByTheirValuesType) {
  ASSERT_EQ(Run("ps = particleSystem:new{creationRate = 7.9, maximum = 20, warmup = 0, transferMode = 'blend', "
                "imageChoice = 0.25, emitter = {emitterType = 'line', length = 30, angle = 1.5, loops = 2.7, "
                "center = {12, 34}, directionToRotation = true, directionToRotationOffset = 0.5, "
                "duration = 3, life = {0, 1, 0, 2}, size = {0, 10, 1, 20, -10000, 0, 30}, "
                "visibility = {0, 1, 1}, sizeOverLife = {0, 1, 1, 3}, numberOfEmitted = {0, 2}, "
                "colorOverLife = {0, 255.9, 1, 0xFF0000}}}"),
            "");
  TParticles* system = System("ps");
  ASSERT_TRUE(system && system->emitter);
  const Emitter& e = *system->emitter;
  EXPECT_EQ(e.Kind(), EEmitterKind::Line);
  EXPECT_EQ(system->creationRate, 7);
  EXPECT_EQ(system->maximum, 20);
  EXPECT_FALSE(system->additive);
  EXPECT_DOUBLE_EQ(system->imageChoice, 0.25);
  EXPECT_FALSE(system->randomImage);
  EXPECT_FLOAT_EQ(e.length, 30);
  EXPECT_FLOAT_EQ(e.angle, 1.5f);
  EXPECT_EQ(e.loops, 2);
  EXPECT_FLOAT_EQ(e.centerX, 12);
  EXPECT_FLOAT_EQ(e.centerY, 34);
  EXPECT_TRUE(e.directionToRotation);
  EXPECT_FLOAT_EQ(e.directionToRotationOffset, 0.5f);
  EXPECT_FLOAT_EQ(e.duration, 3);
  EXPECT_EQ(e.cyclePosition, 0.0f);
  // An even range splits in halves, an odd one at -10000, an odd one
  // without it is all low curve.
  EXPECT_EQ(Keys(e.life.Lower()), (std::vector<float>{0}));
  EXPECT_EQ(Values(e.life.Lower()), (std::vector<float>{1}));
  EXPECT_EQ(Values(e.life.Upper()), (std::vector<float>{2}));
  EXPECT_EQ(Keys(e.size.Lower()), (std::vector<float>{0, 1}));
  EXPECT_EQ(Values(e.size.Lower()), (std::vector<float>{10, 20}));
  EXPECT_EQ(Keys(e.size.Upper()), (std::vector<float>{0}));
  EXPECT_EQ(Values(e.size.Upper()), (std::vector<float>{30}));
  EXPECT_EQ(Keys(e.visibility.Lower()), (std::vector<float>{0, 1}));
  EXPECT_TRUE(e.visibility.Upper().IsEmpty());
  EXPECT_EQ(Values(e.sizeOverLife), (std::vector<float>{1, 3}));
  EXPECT_EQ(Values(e.numberOfEmitted), (std::vector<float>{2}));
  EXPECT_EQ(e.colorOverLife.Colors(), (std::vector<uint32_t>{255, 0xFF0000}));

  // Assignments later: a table replaces what was there; a list stops at
  // the first value that is no number; a center needs exactly two numbers.
  ASSERT_EQ(Run("ps.size = {0, 5, 0, 6} ps.life = {0, 1, 'x', 9} ps.center = {1, 2, 3} ps.transferMode = 'add' "
                "ps.imageChoice = 'rnd' ps.warmup = 4"),
            "");
  EXPECT_EQ(Values(e.size.Lower()), (std::vector<float>{5}));
  EXPECT_EQ(Values(e.size.Upper()), (std::vector<float>{6}));
  EXPECT_EQ(Keys(e.size.Upper()), (std::vector<float>{0}));
  // {0, 1} read: two halves of one key each.
  EXPECT_EQ(Keys(e.life.Lower()), (std::vector<float>{0}));
  EXPECT_EQ(Keys(e.life.Upper()), (std::vector<float>{1}));
  EXPECT_TRUE(e.life.Upper().IsEmpty());
  EXPECT_FLOAT_EQ(e.centerX, 12);
  EXPECT_TRUE(system->additive);
  EXPECT_TRUE(system->randomImage);
  EXPECT_EQ(system->imageChoice, 0.0);
  EXPECT_EQ(system->warmup, 4);
  EXPECT_TRUE(system->particles.empty()) << "a later warm-up count runs nothing";
  // Parameters are never read back; the methods are.
  EXPECT_EQ(Out("out = tostring(ps.size) .. ' ' .. tostring(ps[1]) .. ' ' .. tostring(ps.update == particleSystem.update)"),
            "nil nil true");
}

TEST_F(ParticleLibraryTest, UnknownParametersAreLoggedAndSkipped) {
  TLogCapture log;
  // The unknown type is logged with the key it stood under, then the
  // emitter's parameters find no emitter.
  ASSERT_EQ(Run("ps = particleSystem:new{maximum = 5, emitter = {emitterType = 'triangle', radius = 4}}"), "");
  EXPECT_TRUE(log.Contains("no emittertype emitter"));
  EXPECT_TRUE(log.Contains("no field radius in particle system"));
  EXPECT_EQ(System("ps")->maximum, 5) << "the rest still applies";
  ASSERT_EQ(Run("ps.size = {0, 1} ps.length = 3 ps.directionToRotation = true ps.colour = 'red' ps.sparkle = 2 "
                "ps.spin = print ps[7] = 1"),
            "");
  EXPECT_FALSE(log.Contains("no field size "));
  EXPECT_FALSE(log.Contains("no field spin "));
  for (const char* name : {"length", "directionToRotation", "colour", "sparkle", "7"}) {
    EXPECT_TRUE(log.Contains(std::string("no field ") + name + " in particle system")) << name;
  }
  ASSERT_EQ(Run("ok = particleSystem:new{emitter = {emitterType = 'point', wobble = {1}, tilt = 2}}"), "");
  EXPECT_TRUE(log.Contains("no field wobble in particle system"));
  EXPECT_TRUE(log.Contains("no field tilt in particle system"));
  // A missing type too.
  ASSERT_EQ(Run("none = particleSystem:new{emitter = {}}"), "");
  EXPECT_FALSE(System("none")->emitter);
}

TEST_F(ParticleLibraryTest, EveryEmitterKindAndTheImageEmitter) {
  const std::pair<const char*, EEmitterKind> kinds[] = {
      {"basic", EEmitterKind::Basic}, {"point", EEmitterKind::Point},   {"line", EEmitterKind::Line},
      {"circle", EEmitterKind::Circle}, {"square", EEmitterKind::Square}, {"box", EEmitterKind::Box},
  };
  for (const auto& [type, kind] : kinds) {
    ASSERT_EQ(Run(std::string("ps = particleSystem:new{emitter = {emitterType = '") + type + "', sizeX = 3}}"), "");
    ASSERT_TRUE(System("ps")->emitter) << type;
    EXPECT_EQ(System("ps")->emitter->Kind(), kind) << type;
    EXPECT_FLOAT_EQ(System("ps")->emitter->sizeX, 3) << type;
  }
  TLogCapture log;
  ASSERT_EQ(Run("ps = particleSystem:new{emitter = {emitterType = 'Point'}}"), "");
  EXPECT_FALSE(System("ps")->emitter) << "the type compares exactly";

  pictures.sides["gfx\\dots.png"] = 2;
  ASSERT_EQ(Run("ps = particleSystem:new{emitter = {emitterType = 'image', image = 'pelpath:gfx/dots.png', "
                "imageType = 'alpha'}} "
                "ps2 = particleSystem:new{emitter = {emitterType = 'image', image = 'gfx/dots.png'}}"),
            "");
  const auto* alpha = static_cast<const ImageEmitter*>(System("ps")->emitter.get());
  const auto* colour = static_cast<const ImageEmitter*>(System("ps2")->emitter.get());
  ASSERT_TRUE(alpha && colour);
  EXPECT_EQ(alpha->Kind(), EEmitterKind::Image);
  EXPECT_EQ(alpha->colorMode, ImageEmitter::kModeAlpha);
  EXPECT_EQ(colour->colorMode, ImageEmitter::kModeColor);
  EXPECT_EQ(alpha->positions.size(), 8u) << "the four opaque pixels";
  EXPECT_EQ(pictures.asked, (std::vector<std::string>{"gfx\\dots.png", "gfx\\dots.png"}));
}

TEST_F(ParticleLibraryTest, PicturesOneWholeOrSeveralInOneAtlas) {
  for (const char* name : {"a", "b", "c"}) pictures.sides[std::string("gfx\\") + name + ".png"] = 100;
  // Three 100 x 100 pictures do not fit 128 x 128; they fit 256 x 256.
  ASSERT_EQ(Run("ps = particleSystem:new{images = {'pelpath:gfx/a.png', 'gfx/b.png', 'gfx/missing.png', "
                "'gfx/c.png', 5, 'gfx/after.png'}, imageCenter = {{0.1, 0.9}, 'x', {0.3}, {0.2, 0.8}, {1, 1}}}"),
            "");
  TParticles* system = System("ps");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->imagePaths, (std::vector<std::string>{"gfx/a.png", "gfx/b.png", "gfx/missing.png", "gfx/c.png"}))
      << "the list stops at the first value that is no text";
  EXPECT_EQ(system->atlasPixels.width, 256);
  ASSERT_EQ(system->images.size(), 3u) << "the missing picture has no frame";
  for (const ParticleImage& image : system->images) {
    EXPECT_FLOAT_EQ(image.tw, 100 / 256.0f);
    EXPECT_FLOAT_EQ(image.aspect, 1.0f);
  }
  EXPECT_FLOAT_EQ(system->images[0].centerX, 0.1f);
  EXPECT_FLOAT_EQ(system->images[0].centerY, 0.9f);
  EXPECT_FLOAT_EQ(system->images[1].centerX, 0.5f) << "{0.3} counts as the second but holds no pivot";
  EXPECT_FLOAT_EQ(system->images[2].centerX, 0.2f);

  // No picture: an empty 128 x 128 atlas and no frames. One: drawn whole,
  // its frame there whatever the load gave.
  ASSERT_EQ(Run("none = particleSystem:new{images = {}} one = particleSystem:new{images = {'gfx/missing.png'}}"), "");
  EXPECT_EQ(System("none")->atlasPixels.width, 128);
  EXPECT_TRUE(System("none")->images.empty());
  ASSERT_EQ(System("one")->images.size(), 1u);
  EXPECT_FLOAT_EQ(System("one")->images[0].tw, 1.0f);
  EXPECT_EQ(System("one")->imagePaths, (std::vector<std::string>{"gfx/missing.png"}));
}

TEST_F(ParticleLibraryTest, TheWarmUpRunsItsUpdatesInsideNew) {
  ASSERT_EQ(Run("ps = particleSystem:new{warmup = 3, creationRate = 100, maximum = 100, emitter = {"
                "emitterType = 'point', duration = 10, life = {0, 5, 0, 5}, numberOfEmitted = {0, 10}}}"),
            "");
  TParticles* system = System("ps");
  ASSERT_TRUE(system && system->emitter);
  // Three updates of 16 ms (a tick may pass between reading the clock and
  // the update).
  EXPECT_NEAR(system->emitter->elapsed, 0.048f, 0.0035f);
  EXPECT_GT(system->aliveCount, 20);
  // Creation rate and maximum 0 (the defaults) start nothing.
  ASSERT_EQ(Run("idle = particleSystem:new{warmup = 3, emitter = {emitterType = 'point', numberOfEmitted = {0, 10}}}"),
            "");
  EXPECT_TRUE(System("idle")->particles.empty());
}

// Counts from game data or a script never hang or exhaust the player: the
// warm-up runs at most ten seconds of updates, the live particles stay
// within their bound whatever the maximum says.
TEST_F(ParticleLibraryTest, HugeCountsAreBounded) {
  TLogLevelScope warnings(1);
  TLogCapture log;
  ASSERT_EQ(Run("slow = particleSystem:new{warmup = 2^31, emitter = {emitterType = 'point', duration = 1000}} "
                "full = particleSystem:new{warmup = 1, creationRate = 2^31, maximum = 1e12, emitter = {"
                "emitterType = 'point', life = {0, 100, 0, 100}, numberOfEmitted = {0, 1e8}}}"),
            "");
  TParticles* slow = System("slow");
  ASSERT_TRUE(slow && slow->emitter);
  EXPECT_EQ(slow->warmup, INT32_MAX);
  EXPECT_NEAR(slow->emitter->elapsed, kMaxWarmupUpdates * 0.016f, 0.5f);
  EXPECT_TRUE(log.Contains("a warm-up of 2147483647 updates runs only the first 600"));
  TParticles* full = System("full");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->aliveCount, kMaxLiveParticles);
  EXPECT_EQ(full->particles.size(), static_cast<size_t>(kMaxLiveParticles));
}

TEST_F(ParticleLibraryTest, MethodsCheckTheirValue) {
  ASSERT_EQ(Run("ps = particleSystem:new{}"), "");
  for (const char* code : {"particleSystem.update(5)", "particleSystem.draw({})", "particleSystem.updateDraw()",
                           "getmetatable(ps).__gc(io.stdout)", "getmetatable(ps).__newindex(5, 'x', 1)"}) {
    EXPECT_NE(Run(code).find("Pellucine.TParticles expected"), std::string::npos) << code;
  }
  EXPECT_NE(Run("ps[{}] = 1").find("string expected"), std::string::npos);
  EXPECT_NE(Run("ps:draw('bright')").find("number expected"), std::string::npos);
}

TEST_F(ParticleLibraryTest, TheEngineMakesSystemsFromSettingsAndTakesThemOver) {
  TLuaTextValue settings;
  size_t fault = 0;
  ASSERT_TRUE(ParseLuaTableText("{warmup=2,creationRate=3,maximum=10,transferMode=\"blend\",images={},"
                                "emitter={emitterType=\"box\",sizeX=5,center={1,2},numberOfEmitted={0,9},"
                                "life={0,9,-10000,0,9}}}",
                                {}, settings, fault));
  std::unique_ptr<TParticles> system(LuaHost().NewParticleSystem(settings));
  ASSERT_TRUE(system && system->emitter);
  EXPECT_EQ(system->emitter->Kind(), EEmitterKind::Box);
  EXPECT_FLOAT_EQ(system->emitter->sizeX, 5);
  EXPECT_FLOAT_EQ(system->emitter->centerY, 2);
  EXPECT_EQ(system->maximum, 10);
  EXPECT_FALSE(system->additive);
  EXPECT_EQ(system->aliveCount, 6) << "two warm-up updates, three particles at most per update";
  EXPECT_EQ(lua_gettop(lua.L()), 0);

  // A script's system taken over: the value left to the script is dead.
  ASSERT_EQ(Run("ps = particleSystem:new{maximum = 4}"), "");
  lua_getglobal(lua.L(), "ps");
  std::unique_ptr<TParticles> taken(LuaHost().TakeParticlesFromStack());
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->maximum, 4);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
  EXPECT_EQ(Run("ps:update() ps:draw() ps.maximum = 9 collectgarbage()"), "");
  EXPECT_EQ(taken->maximum, 4);
  lua_pushinteger(lua.L(), 5);
  EXPECT_EQ(LuaHost().TakeParticlesFromStack(), nullptr);
  EXPECT_EQ(lua_gettop(lua.L()), 0);

  // Only a value that borrows a scene object's system is made dead by its
  // owner's going: a stale reference to an owning value leaves it alone.
  ASSERT_EQ(Run("own = particleSystem:new{maximum = 2}"), "");
  lua_getglobal(lua.L(), "own");
  const int reference = luaL_ref(lua.L(), LUA_REGISTRYINDEX);
  LuaHost().ClearParticlesUserdata(reference);
  LuaHost().ReleaseReference(reference);
  ASSERT_TRUE(System("own"));
  EXPECT_EQ(System("own")->maximum, 2);
}

// graphics.getParticles over a scene object with a particle component, and
// the end of scene and Lua state in both orders (run under ASan: a double
// free or a use after free fails the test program).
class ParticleObjectsTest : public ParticleLibraryTest {
 protected:
  ParticleObjectsTest() {
    scene.shown = control->GetGame()->CreateObject(eObjects, TPelObjRef(), -1, false);
    other = control->GetGame()->CreateObject(eObjects, TPelObjRef(), -1, false);
    scene.entity = static_cast<int32_t>(registry->CreateEntity());
    control->GetSceneControl().SetScene(&scene);
    PushPellucineObject(scene.shown);
    lua_setglobal(lua.L(), "chimney");
    PushPellucineObject(other);
    lua_setglobal(lua.L(), "other");
  }
  ~ParticleObjectsTest() override { control->GetSceneControl().SetScene(nullptr); }
  TEntity Entity() const { return static_cast<TEntity>(scene.entity); }
  void AddSystem() {
    auto* system = new TParticles();
    system->maximum = 3;
    registry->Emplace<RParticles>(Entity()).particles.reset(system);
  }

  TOneObjectScene scene;
  TPelObjRef other;
};

TEST_F(ParticleObjectsTest, GetParticlesLendsTheComponentsSystem) {
  EXPECT_EQ(Out("out = select('#', graphics.getParticles(chimney)) .. ' ' .. select('#', graphics.getParticles(other))"),
            "0 0");
  AddSystem();
  ASSERT_EQ(Run("p = graphics.getParticles(chimney) q = graphics.getParticles(chimney)"), "");
  EXPECT_EQ(Out("out = rawequal(p, q) and select('#', graphics.getParticles(other))"), "0");
  EXPECT_EQ(System("p"), registry->Get<RParticles>(Entity()).particles.get());
  EXPECT_NE(registry->Get<RParticlesLuaIndex>(Entity()).reference, -1);
  ASSERT_EQ(Run("p.maximum = 8 p:updateDraw()"), "");
  EXPECT_EQ(registry->Get<RParticles>(Entity()).particles->maximum, 8);
  // A borrowed system is not the engine's to take from the value.
  lua_getglobal(lua.L(), "p");
  EXPECT_EQ(LuaHost().TakeParticlesFromStack(), nullptr);

  // The component's system replaced: the old value is dead, a new one lends
  // the new system.
  registry->Remove<RParticles>(Entity());
  EXPECT_EQ(System("p"), nullptr);
  EXPECT_EQ(Run("p:update() p.maximum = 1"), "");
  AddSystem();
  ASSERT_EQ(Run("r = graphics.getParticles(chimney)"), "");
  EXPECT_EQ(Out("out = rawequal(p, r)"), "false");
  EXPECT_EQ(System("r"), registry->Get<RParticles>(Entity()).particles.get());
}

TEST_F(ParticleObjectsTest, TheSceneTornDownFirstThenTheLuaState) {
  AddSystem();
  ASSERT_EQ(Run("own = particleSystem:new{maximum = 2} p = graphics.getParticles(chimney)"), "");
  registry->DestroyEntity(Entity());
  EXPECT_EQ(System("p"), nullptr);
  EXPECT_EQ(Run("p:updateDraw() collectgarbage()"), "");
  CloseLuaState();
}

TEST_F(ParticleObjectsTest, TheLuaStateClosedFirstThenTheScene) {
  AddSystem();
  ASSERT_EQ(Run("own = particleSystem:new{maximum = 2} p = graphics.getParticles(chimney)"), "");
  CloseLuaState();  // collects both values: the borrowed one leaves the system alone
  ASSERT_TRUE(registry->Get<RParticles>(Entity()).particles);
  EXPECT_EQ(registry->Get<RParticles>(Entity()).particles->maximum, 3);
  registry->DestroyEntity(Entity());
}

}  // namespace
