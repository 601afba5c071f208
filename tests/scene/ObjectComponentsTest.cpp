// Building the components of a scene object from their JSON configuration.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "media/fonts/BitmapGlyphs.h"
#include "scene/object/ObjectComponents.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "tests/foundation/LogCapture.h"
#include "tests/scene/ObjectTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/TestWorld.h"

namespace {

// A compiled shader whose pixel stage has the uniforms "time", "color" and
// "brightness", written from the blob's format table with Python (base64 of
// a little-endian length and the zlib stream of the archive text).
constexpr char16_t kShaderBlob[] =
    u"PNCBINaQAAAHicJcu9CoAgGEbhvdtwDpKkH96trUW6hTJJQTP8RKKrT3A+z9nkssrGOHICD6GfwJL1Gh1UcCFC4Ij2MunWRCiR7KfBB4xFtyqcuq6ZwGcwv6do3zJXN4jicnU/HeAikg==";

// Records what the components ask of the run-time object.
class TRecordingOwner final : public TComponentOwner {
 public:
  TRecordingOwner(TPelObjRef object, TEntity entity) : mObject(std::move(object)), mEntity(entity) {}
  TPelObjRef DataObject() const override { return mObject; }
  TEntity Entity() const override { return mEntity; }
  // Null until MakeOwnShader() has been called, which lets a test tell whether a shader component
  // got that far.
  TShader* OwnShader() const override { return shader.get(); }
  // Each call replaces the shader held here and destroys the former one, so a pointer from an
  // earlier call must not be used any more.
  TShader* MakeOwnShader() override {
    shader = std::make_unique<TRecordingShader>(std::make_shared<TRecordingLog>(), nullptr);
    return shader.get();
  }
  // The second object reference is not recorded, so a test can check the text, its alignment and
  // its offset, but not that reference.
  void AddObjectText(const TPelObjRef& text, int32_t alignment, const TPelObjRef&, const TPoint& offset) override {
    texts.push_back({text, alignment, offset});
  }
  // Only the parsed settings are kept. An entry here means that the settings text could be read as
  // a table.
  void AddParticles(const TPelObjRef&, const TLuaTextValue& settings) override { particles.push_back(settings); }
  // Returns true without looking at the component, so the builder sees the behaviour as taken.
  bool AddBehaviour(const TPelObjRef& component) override {
    behaviours.push_back(component);
    return true;
  }
  void OpenMovie(const TComponentMovie& movie) override { movies.push_back(movie); }

  struct Text {
    TPelObjRef text;
    int32_t alignment;
    TPoint offset;
  };
  std::unique_ptr<TRecordingShader> shader;
  std::vector<Text> texts;
  std::vector<TLuaTextValue> particles;
  std::vector<TPelObjRef> behaviours;
  std::vector<TComponentMovie> movies;

 private:
  TPelObjRef mObject;
  TEntity mEntity;
};

// One object with fresh registry, physics world and test world.
struct TRun {
  // The members are already built when this body runs, so the callbacks are installed on the fresh
  // registry, after the entity was created but before any component is built on it.
  TRun() { InstallRecordCallbacks(registry); }

  // Components are attached to the world's door in the order of the calls. The links are what the
  // indices in the JSON text refer to, so index 0 is the first object in the list.
  TPelObjRef Add(int32_t type, const std::u16string& data, const std::vector<TPelObjRef>& links = {}) {
    return AddObjectComponent(world.door, type, data, links);
  }
  void Build() { BuildObjectComponents(owner); }
  // Gives null when the entity has no body component, which is how the tests recognise that
  // nothing was built.
  b2Body* Body() { return registry.Has<EPhysicsBody>(entity) ? registry.Get<EPhysicsBody>(entity).body : nullptr; }
  // Box2D keeps fixtures in a linked list, so they are counted by walking it. A null body counts
  // as 0 fixtures.
  static int32_t FixtureCount(b2Body* body) {
    int32_t count = 0;
    for (b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext()) ++count;
    return count;
  }

  // The order of the members matters, as they are initialised from top to bottom: the fresh
  // registry has to be in place before the reference to it is taken, and the entity must exist
  // before the owner copies it.
  TProcessWideScope<ERegistry> fresh;
  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  TTestWorld world;
  TEntity entity = registry.CreateEntity();
  TRecordingOwner owner{world.door, entity};
};

// The configurations and what each makes.
TEST(ObjectComponents, ConfigurationTable) {
  // The check receives the run after the build, so it can look at the door's fields, the body and
  // what the owner recorded.
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, std::u16string>> components;
    std::function<void(TRun&)> check;
  };
  const std::vector<Case> cases = {
      {"fractional offset truncates toward zero",
       {{eComponentTransform, u"{'pos':{'x':10.9,'y':-3.7}}"}},
       [](TRun& t) {
         // 10.9 becomes 10 and -3.7 becomes -3. Rounding down would give -4 for the second value,
         // so the negative number is the one that tells the two apart.
         EXPECT_EQ(*t.world.door.GetPoint(fid::ObjectOffset), (TPoint{10, -3}));
         EXPECT_EQ(t.world.door.GetFloat(fid::ObjectScale), 0.0f) << "absent scale";
       }},
      {"a point without y",
       {{eComponentTransform, u" {'pos':{'x':5},'rot':0,'sc':1} "}},
       [](TRun& t) {
         // The missing y is read as 0. The text also starts and ends with a space, which must not
         // stop it from being parsed.
         EXPECT_EQ(*t.world.door.GetPoint(fid::ObjectOffset), (TPoint{5, 0}));
         EXPECT_EQ(t.world.door.GetFloat(fid::ObjectScale), 1.0f);
       }},
      {"a dynamic body at the transform's position",
       {{eComponentBody, u"{'st':false,'gs':1}"}, {eComponentTransform, u"{'pos':{'x':100,'y':50}}"}},
       [](TRun& t) {
         b2Body* body = t.Body();
         ASSERT_NE(body, nullptr);
         EXPECT_EQ(body->GetType(), b2_dynamicBody);
         // Positions are divided by 50 on the way to Box2D: 100 becomes 2.0 and 50 becomes 1.0.
         // The transform is listed after the body and must still decide where the body starts.
         EXPECT_FLOAT_EQ(body->GetPosition().x, 2.0f);
         EXPECT_FLOAT_EQ(body->GetPosition().y, 1.0f);
         EXPECT_EQ(body->GetGravityScale(), 1.0f);
         EXPECT_EQ(BodyEntity(body), t.entity);
       }},
      {"a static body without a transform",
       {{eComponentBody, u"{'st':true,'ld':-3}"}},
       [](TRun& t) {
         ASSERT_NE(t.Body(), nullptr);
         EXPECT_EQ(t.Body()->GetType(), b2_staticBody);
         EXPECT_EQ(t.Body()->GetPosition().x, 0.0f);
         // The damping of -3 in the data must not reach the body, which ends with 0.
         EXPECT_EQ(t.Body()->GetLinearDamping(), 0.0f);
       }},
      {"a box listed before its body, 33 x 10",
       {{eComponentBox, u"{'b':{'x':0,'y':0,'w':33,'h':10},'fr':0.5}"}, {eComponentBody, u"{}"}},
       [](TRun& t) {
         // The box comes first in the list although it needs the body, so the build cannot simply
         // follow the list order.
         ASSERT_EQ(TRun::FixtureCount(t.Body()), 1);
         const b2Fixture* fixture = t.Body()->GetFixtureList();
         const auto* box = static_cast<const b2PolygonShape*>(fixture->GetShape());
         // The third corner minus the centre gives half the size. Half of 33 is cut to 16, and 16
         // / 50 = 0.32; with 16.5 it would be 0.33. The height gives 5 / 50 = 0.1.
         EXPECT_NEAR(box->m_vertices[2].x - box->m_centroid.x, 0.32f, 1e-6);
         EXPECT_NEAR(box->m_vertices[2].y - box->m_centroid.y, 0.1f, 1e-6);
         EXPECT_NEAR(box->m_centroid.x, 0.32f, 1e-6);
         EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.5f);
       }},
      {"a box without a body makes nothing",
       {{eComponentBox, u"{'b':{'x':0,'y':0,'w':33,'h':10}}"}},
       [](TRun& t) { EXPECT_EQ(t.Body(), nullptr); }},
      {"edges 0,0,100,0,100,100 make two fixtures",
       {{eComponentBody, u"{}"}, {eComponentEdges, u"{'p':[0,0,100,0,100,100],'s':true}"}},
       [](TRun& t) {
         // Three points make an open chain of two edges, from (0,0) to (100,0) and on to
         // (100,100). No edge closes it back to the start.
         ASSERT_EQ(TRun::FixtureCount(t.Body()), 2);
         // Box2D keeps the newest fixture first.
         const auto* second = static_cast<const b2EdgeShape*>(t.Body()->GetFixtureList()->GetShape());
         // The second edge starts at x = 100 / 50 = 2.0 and ends at y = 100 / 50 = 2.0.
         EXPECT_FLOAT_EQ(second->m_vertex1.x, 2.0f);
         EXPECT_FLOAT_EQ(second->m_vertex2.y, 2.0f);
         EXPECT_TRUE(t.Body()->GetFixtureList()->IsSensor());
       }},
      {"an odd edge array drops its last value",
       {{eComponentBody, u"{}"}, {eComponentEdges, u"{'p':[0,0,100,0,7]}"}},
       [](TRun& t) { EXPECT_EQ(TRun::FixtureCount(t.Body()), 1); }},
      {"a circle",
       {{eComponentBody, u"{}"}, {eComponentCircle, u"{'rd':10,'p':{'x':50,'y':0}}"}},
       [](TRun& t) {
         ASSERT_EQ(TRun::FixtureCount(t.Body()), 1);
         const auto* circle = static_cast<const b2CircleShape*>(t.Body()->GetFixtureList()->GetShape());
         // The radius follows the same scale as positions: 10 / 50 = 0.2, and the centre's x is 50
         // / 50 = 1.0.
         EXPECT_FLOAT_EQ(circle->m_radius, 0.2f);
         EXPECT_FLOAT_EQ(circle->m_p.x, 1.0f);
       }},
      {"text that does not parse is skipped, the next is built",
       {{eComponentTransform, u"{'pos':{'x':1,'y':2}, 'name':'it's'}"}, {eComponentBody, u"{}"}},
       [](TRun& t) {
         // The apostrophe in the name ends the string too early and spoils the whole text. The
         // position stands before the error, yet it must not be applied either.
         EXPECT_EQ(*t.world.door.GetPoint(fid::ObjectOffset), (TPoint{0, 0}));
         EXPECT_NE(t.Body(), nullptr);
       }},
      {"an empty movie path skips only that movie",
       {{eComponentBody, u"{}"}, {eComponentMovie, u"{'m':''}"}, {eComponentBox, u"{'b':{'w':10,'h':10}}"},
        {eComponentMovie, u"{'m':'pelpath:a/b.ogv','o':{'x':3,'y':4},'s':2}"}},
       [](TRun& t) {
         // The box names only a width and a height, so its missing x and y do not prevent it from
         // being built.
         EXPECT_EQ(TRun::FixtureCount(t.Body()), 1) << "the box after the empty movie is built";
         ASSERT_EQ(t.owner.movies.size(), 1u);
         EXPECT_EQ(t.owner.movies[0].path, u"pelpath:a/b.ogv");
         EXPECT_TRUE(t.owner.movies[0].loop) << "absent loop means true";
         EXPECT_EQ(t.owner.movies[0].offset, (TPoint{3, 4}));
         EXPECT_EQ(t.owner.movies[0].scale, 2.0f);
       }},
      {"a script behaviour goes to the owner",
       {{eComponentBehaviour, u"{'sh':'Door'}"}},
       [](TRun& t) { EXPECT_EQ(t.owner.behaviours.size(), 1u); }},
      {"unknown types are skipped",
       {{5, u"{}"}, {-1, u"{}"}},
       [](TRun& t) { EXPECT_EQ(t.Body(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own run, so no body, field or recorded call can carry over from one case
    // to the next.
    TRun run;
    for (const auto& [type, data] : c.components) run.Add(type, data);
    run.Build();
    // A failed ASSERT inside a check leaves only that check, so the loop goes on with the next
    // case.
    c.check(run);
  }
}

TEST(ObjectComponents, ShaderWithATimeUniformInstallsItsUpdate) {
  TRun run;
  TPelObjRef shaderObject = run.world.Game().CreateObject(eShaders, TPelObjRef(), -1, false);
  shaderObject.SetName(u"Glow");
  shaderObject.SetString(fid::ShaderCompiled, std::u16string(kShaderBlob), ENotifyMode::Never);
  run.Add(eComponentShader, u"{'sh':0,'U':{'brightness':0.25,'color':3}}", {shaderObject});
  // A second component names the same shader without values. The brightness set by the first one
  // must survive it, as checked at the end.
  run.Add(eComponentShader, u"{'sh':0}", {shaderObject});
  run.Build();
  ASSERT_NE(run.owner.shader, nullptr);
  EXPECT_TRUE(run.owner.shader->IsLoaded());
  EXPECT_EQ(run.owner.shader->loadedName, "Glow");
  ASSERT_TRUE(run.registry.Has<TShader*>(run.entity));
  // The registry holds a plain pointer to the shader the owner keeps, so the owner has to outlive
  // its use there.
  EXPECT_EQ(run.registry.Get<TShader*>(run.entity), run.owner.shader.get());
  ASSERT_TRUE(run.owner.shader->prepareCallback) << "the time update";
  // Nothing is drawn in this test, so the callback is run by hand to make it write the time.
  run.owner.shader->prepareCallback();
  EXPECT_EQ(run.owner.shader->Uniform("time").size(), 1u);
  EXPECT_EQ(run.owner.shader->Uniform("brightness"), std::vector<float>{0.25f});
  // The shader does have a "color" uniform, but the single number 3 given for it must not be
  // written.
  EXPECT_TRUE(run.owner.shader->Uniform("color").empty());
}

TEST(ObjectComponents, ShaderWithoutProgramDescriptionsIsKeptButNotAttached) {
  TRun run;
  TPelObjRef shaderObject = run.world.Game().CreateObject(eShaders, TPelObjRef(), -1, false);
  shaderObject.SetString(fid::ShaderCompiled, std::u16string(u"not a blob"), ENotifyMode::Never);
  run.Add(eComponentShader, u"{'sh':0}", {shaderObject});
  TLogCapture log(0);
  run.Build();
  // The shader object exists even though its text could not be read, so having one does not mean
  // it is usable. The missing registry entry is what keeps it away from the entity.
  EXPECT_NE(run.owner.shader, nullptr);
  EXPECT_FALSE(run.registry.Has<TShader*>(run.entity));
}

TEST(ObjectComponents, LinkIndexOutsideTheLinksIsSkippedWithALogLine) {
  TRun run;
  TPelObjRef text = run.world.Game().CreateObject(eTexts, TPelObjRef(), -1, false);
  // With a single link only index 0 is valid. The text at 0 could be found, but the font index 1
  // lies just past the end, and so the whole text is dropped.
  run.Add(eComponentText, u"{'tx':0,'ft':1}", {text});
  // A negative index must be refused as well, not only one that is too large.
  run.Add(eComponentParticles, u"{'pt':-1}", {text});
  run.Add(eComponentShader, u"{'sh':7}", {});
  TLogCapture log(1);
  run.Build();
  EXPECT_TRUE(run.owner.texts.empty());
  EXPECT_TRUE(run.owner.particles.empty());
  // No shader was made at all, so the index has to be checked before the owner is asked for one.
  EXPECT_EQ(run.owner.shader, nullptr);
  const std::string lines = log.Text();
  EXPECT_NE(lines.find("is outside its 1 links"), std::string::npos) << lines;
  EXPECT_NE(lines.find("is outside its 0 links"), std::string::npos) << lines;
}

TEST(ObjectComponents, CaptionTextsUseTheFontManagersAlignmentCodes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, eAlignLeft}, {1, eAlignCentered}, {2, eAlignRight}, {7, eAlignLeft}, {-1, eAlignLeft}};
  // The codes 0, 1 and 2 have a counterpart each. Values outside them, such as 7 and -1, fall back
  // to left.
  for (const auto& [data, font] : cases) EXPECT_EQ(FontAlignmentOfComponent(data), font) << data;
  TRun run;
  TPelObjRef text = run.world.Game().CreateObject(eTexts, TPelObjRef(), -1, false);
  TPelObjRef font = run.world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
  // The links are ordered to fit the indices: the text is number 0 and the font number 1.
  run.Add(eComponentText, u"{'tx':0,'ft':1,'a':1,'off':{'x':4,'y':-2}}", {text, font});
  run.Build();
  ASSERT_EQ(run.owner.texts.size(), 1u);
  EXPECT_EQ(run.owner.texts[0].alignment, eAlignCentered);
  // The offset is handed over in the units of the data, with its sign and without the scale used
  // for bodies.
  EXPECT_EQ(run.owner.texts[0].offset, (TPoint{4, -2}));
  EXPECT_EQ(run.owner.texts[0].text.GetIdLink(), text.GetIdLink());
}

TEST(ObjectComponents, ParticleSettingsAreReadAsDataNotRun) {
  TRun run;
  TPelObjRef values = run.world.Game().CreateObject(eParticleContainers, TPelObjRef(), -1, false);
  values.SetString(fid::ParticleContainerSettings, std::u16string(u"{ rate = 20, image = 'spark.png' }"),
                   ENotifyMode::Never);
  TPelObjRef code = run.world.Game().CreateObject(eParticleContainers, TPelObjRef(), -1, false);
  // The text begins like a table but goes on after the closing brace. Read as data it is no table
  // of values, so it is refused as a whole and the call in it is never made.
  code.SetString(fid::ParticleContainerSettings, std::u16string(u"{}) os.execute('rm -rf /') (nil"),
                 ENotifyMode::Never);
  TPelObjRef empty = run.world.Game().CreateObject(eParticleContainers, TPelObjRef(), -1, false);
  run.Add(eComponentParticles, u"{'pt':0}", {values});
  run.Add(eComponentParticles, u"{'pt':0}", {code});
  run.Add(eComponentParticles, u"{}", {empty});
  TLogCapture log(1);
  run.Build();
  // Of the three components only the first adds particles. The refused text and the container
  // without settings add nothing, and neither keeps the first from being built.
  ASSERT_EQ(run.owner.particles.size(), 1u);
  const TLuaTextValue* rate = run.owner.particles[0].Find("rate");
  ASSERT_NE(rate, nullptr);
  // The number has to arrive as a value under its own name, which shows that the text was parsed
  // and not merely passed on.
  EXPECT_EQ(rate->number, 20.0);
  EXPECT_NE(log.Text().find("are not a table of values"), std::string::npos) << log.Text();
}

}  // namespace
