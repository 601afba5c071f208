// The running scene: its scroll state, object orders, brightness, object
// map, the point query, field changes of its object list, the characters on
// it, and scene changes through the scene runtime.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/PellucineObject.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureIO.h"
#include "media/particles/Particles.h"
#include "scene/object/Object.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "scene/scene/Scene.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/scene/ObjectTestSupport.h"

using namespace animation_test;

namespace {

// The game control as a scene asks it: every call logged, "host.<name>
// <object name>"; the resolution and the characters are the test's.
class TRecordingSceneHost final : public TSceneHost {
 public:
  explicit TRecordingSceneHost(TCallLog& log) : mLog(log) {}
  TSize GetResolution() override { return resolution; }
  std::vector<TSceneCharacterEntry> GetCharacters() override { return characters; }
  // The first entry stands for the current character: an empty or unknown reference falls back to
  // it, so tests that pass TPelObjRef() reach Hero when the hero heads the list. Without
  // characters the answer is a default entry.
  TSceneCharacterEntry FindCharacterOrCurrent(const TPelObjRef& character) override {
    for (const TSceneCharacterEntry& entry : characters) {
      if (entry.character == character) return entry;
    }
    return characters.empty() ? TSceneCharacterEntry() : characters.front();
  }
  void CharacterJoinedScene(const TPelObjRef& character, int32_t height) override {
    Add("CharacterJoinedScene", character, " " + std::to_string(height));
  }
  // The suffix " was on" is logged only for a character that was on the scene until now, so one
  // call can be told from the other by its text.
  void CharacterNotOnScene(const TPelObjRef& character, bool wasOnScene) override {
    Add("CharacterNotOnScene", character, wasOnScene ? " was on" : "");
  }
  void PlaceCharacterOnScene(const TPelObjRef& character, const TPelObjRef& scene, TPoint at,
                             int32_t direction) override {
    Add("PlaceCharacterOnScene", character,
        " " + Name(scene) + " " + std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(direction));
  }
  void ScrollToCurrentCharacter() override { mLog.Add("host.ScrollToCurrentCharacter"); }
  void SelectCursor(const TPelObjRef& cursor) override { Add("SelectCursor", cursor, ""); }
  void ResetCommandState() override { mLog.Add("host.ResetCommandState"); }
  void ClearUsedItem() override { mLog.Add("host.ClearUsedItem"); }
  void SuspendActionsForMenu() override { mLog.Add("host.SuspendActionsForMenu"); }
  void ResumeActionsAfterMenu() override { mLog.Add("host.ResumeActionsAfterMenu"); }
  void StartActionNow(const TPelObjRef& action) override { Add("StartActionNow", action, ""); }
  TPelObjRef GetRunningDialog() override { return runningDialog; }
  void StartDialog(const TPelObjRef& dialog) override { Add("StartDialog", dialog, ""); }
  // Clears runningDialog as well as logging, so GetRunningDialog answers with an empty reference
  // afterwards. A scene that wants to remember the dialog has to ask for it before stopping it.
  void StopDialog() override {
    mLog.Add("host.StopDialog");
    runningDialog = TPelObjRef();
  }

  TSize resolution{640, 480};
  std::vector<TSceneCharacterEntry> characters;
  TPelObjRef runningDialog;

 private:
  static std::string Name(const TPelObjRef& object) { return ToUtf8(object.GetName().ToWString()); }
  void Add(const char* call, const TPelObjRef& object, const std::string& rest) {
    mLog.Add(std::string("host.") + call + " " + Name(object) + rest);
  }
  // Held by reference: the log has to outlive the host. The fixture passes the log of its seams,
  // which belong to the base part and so are destroyed after the host.
  TCallLog& mLog;
};

// Keeps the calls that begin with `prefix`, in the order they were logged. rfind with position 0
// can match only at the start of the string. Comparing the result with a whole list therefore
// checks the order and the number of calls, which a Contains check does not.
std::vector<std::string> Starting(const TCallLog& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : log.Calls()) {
    if (call.rfind(prefix, 0) == 0) out.push_back(call);
  }
  return out;
}

class SceneRuntimeTest : public ::testing::Test, public TAnimationFixtureParts {
 protected:
  // The street's background is a real 1280 x 480 picture, read and
  // uploaded to the recording back end.
  SceneRuntimeTest() {
    // The callbacks are installed here, before a test enters its first scene, because entering
    // creates the entities and records they serve.
    InstallRecordCallbacks(registry);
    GiveStartState(world.door);
    GiveStartState(world.lamp);
    TSprite background;
    background.SetPath(TCompactString(kBackground.c_str()));
    world.street.SetSprite(fid::SceneSprite, background, ENotifyMode::Never);
  }
  // The scenes are locals of the test bodies, so they are gone by now. The resets take the
  // renderer down first and the back end second, the reverse of their construction, and both
  // before the remaining members of the fixture.
  ~SceneRuntimeTest() override {
    renderer.reset();
    backend.reset();
  }

  // A scene attached to the street and entered.
  std::unique_ptr<THScene> EnterStreet() {
    // Each scene entered here gets the same host and the same scroll memory, so what one entry
    // leaves in `scroll` is what the next one finds. The scene object is attached first because
    // Enter works on it.
    auto scene = std::make_unique<THScene>(host, scroll);
    scene->AttachToScene(world.street);
    scene->Enter();
    return scene;
  }
  // A further object of the street, with a square hit area of `size` at the
  // origin and the given centre.
  TPelObjRef AddStreetObject(const std::u16string& name, int32_t center, bool notify) {
    TPelObjRef object = world.Game().CreateObject(eObjects, world.street, fid::SceneObjects, false);
    object.SetName(name);
    GiveStartState(object);
    object.SetInt(fid::ObjectCenter, center, ENotifyMode::Never);
    // Announced last, so a running scene that reacts to the change finds the object with its name,
    // start state and centre set. With `notify` false the caller either enters the scene
    // afterwards or announces the change itself once the object is complete.
    if (notify) world.street.Get()->NotifyFieldChanged(fid::SceneObjects, nullptr);
    return object;
  }
  // The reference is passed by value, but the polygon is written to the object it refers to, so
  // the caller's object changes. Written with Never, the area has to be in place before the scene
  // is entered or the object is announced.
  static void GiveArea(TPelObjRef object, int32_t size) {
    object.SetPointList(fid::ObjectPolygon, {TPoint(0, 0), TPoint(size, 0), TPoint(size, size), TPoint(0, size)},
                        ENotifyMode::Never);
  }
  // The object must be on the scene: FindObjectEntity answers -1 for one that is not, and that is
  // no entity to look up a record for.
  float OrderOf(const THScene& scene, const TPelObjRef& object) {
    return registry.Get<EParent>(static_cast<TEntity>(scene.FindObjectEntity(object))).order;
  }

  const std::string kBackground = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/scene/street_1280x480.png";
  ERegistry& registry = GetRegistry();
  TProcessWideScope<EPhysicsSystem> physics;
  // Declared before the renderer so that it is already in place when the renderer is built. It is
  // an optional only so that the destructor can end it at a chosen moment.
  std::optional<TRecordingBackendScope> backend{std::in_place};
  std::unique_ptr<TInstalledRenderer> renderer = std::make_unique<TInstalledRenderer>(TSize(64, 64));
  TRecordingSceneHost host{seams.log};
  // What scenes pass on to one another: a requested position, the saved positions, whether the
  // previous scene was a menu, and the last scene that was not one. Tests set these by hand to
  // stand for an earlier scene.
  TSceneScrollMemory scroll;
};

TEST_F(SceneRuntimeTest, TheSceneEntityHasItsRecordsAndAnUnsetAreaBecomesTheWholeBackground) {
  struct Case {
    TRect area;
    TRect expected;
  };
  // Each part of the area is completed on its own. In (0, -1, 300, 1) the x of 0 and the width of
  // 300 are kept, while y -1 becomes 0 and height 1 becomes the background's 480. The last case
  // has nothing unset and comes through unchanged.
  const Case cases[] = {
      {TRect(0, 0, 0, 0), TRect(0, 0, 1280, 480)},
      {TRect(-1, -1, 1, 1), TRect(0, 0, 1280, 480)},
      {TRect(0, -1, 300, 1), TRect(0, 0, 300, 480)},
      {TRect(10, 20, 300, 200), TRect(10, 20, 300, 200)},
  };
  for (const Case& c : cases) {
    // Both fields are set before the scene is entered, since the area is completed on entry. A
    // change made while the scene runs is taken as written, as
    // ScrollFlagsAndAreaFollowTheirFieldsWithoutCompletion shows.
    world.street.SetRect(fid::SceneScrollableArea, c.area, ENotifyMode::Never);
    world.street.SetBool(fid::SceneScrollOnEdges, true, ENotifyMode::Never);
    const std::unique_ptr<THScene> scene = EnterStreet();
    const TEntity e = scene->entity;
    const RSceneScroll& state = registry.Get<RSceneScroll>(e);
    EXPECT_EQ(state.scrollableArea, c.expected) << c.area.x << "," << c.area.y << "," << c.area.width;
    EXPECT_EQ(state.sceneWidth, 1280);
    EXPECT_EQ(state.sceneHeight, 480);
    EXPECT_EQ(state.viewWidth, 640);
    EXPECT_EQ(state.viewHeight, 480);
    EXPECT_TRUE(state.scrollOnEdges);
    // The record points at the scene's own picture and holds no copy, so it is good only as long
    // as the scene lives.
    EXPECT_EQ(registry.Get<RSprite>(e).picture, &scene->GetBackground());
    EXPECT_NE(scene->GetBackground().GetTextureEntry(), nullptr) << "read and uploaded at once";
    EXPECT_EQ(registry.Get<TGScene*>(e), scene.get());
    EXPECT_TRUE(registry.Has<ERenderable>(e) && registry.Has<EActive>(e) && registry.Has<RTransform>(e));
    EXPECT_EQ(registry.Get<EParent>(e).parent, -1);
    ASSERT_TRUE(registry.Has<EEvents>(e));
    EXPECT_EQ(registry.Get<EEvents>(e).subscriptions.size(), 1u);
  }
}

TEST_F(SceneRuntimeTest, ARequestedScrollPositionIsClampedToTheAreaAndUsedOnce) {
  world.street.SetRect(fid::SceneScrollableArea, TRect(100, 50, 400, 200), ENotifyMode::Never);
  // The area spans x 100 to 500 and y 50 to 250. The asked x of 5000 is cut to 500, the area's
  // right edge, without taking off the view's width of 640; the asked y of -30 is raised to 50.
  scroll.requested = TPoint(5000, -30);
  const std::unique_ptr<THScene> scene = EnterStreet();
  const RSceneScroll& state = registry.Get<RSceneScroll>(scene->entity);
  EXPECT_EQ(state.scrollX, 500.0f);
  EXPECT_EQ(state.scrollY, 50.0f);
  // (-1, -1) means that nothing is requested. Entering puts it back, so the position serves one
  // entry and the next scene is not moved to it.
  EXPECT_EQ(scroll.requested, TPoint(-1, -1));
  EXPECT_FALSE(seams.log.Contains("host.ScrollToCurrentCharacter"));

  seams.log.Clear();
  const std::unique_ptr<THScene> again = EnterStreet();
  EXPECT_TRUE(seams.log.Contains("host.ScrollToCurrentCharacter")) << "without a request it follows the character";
}

TEST_F(SceneRuntimeTest, ObjectOrdersIncreaseStrictlyFromTheLastObjectToTheFirst) {
  // Door, lamp, well: all centred at -1.
  world.door.SetInt(fid::ObjectCenter, -1, ENotifyMode::Never);
  world.lamp.SetInt(fid::ObjectCenter, -1, ENotifyMode::Never);
  const TPelObjRef well = AddStreetObject(u"Well", -1, false);
  const std::unique_ptr<THScene> scene = EnterStreet();
  ASSERT_EQ(scene->GetObjects().size(), 3u);
  // Each object must lie above the one handled before it, and the first one above -1. A centre of
  // -1 never does, so each order is the next float up: about -0.99999994 for the well, -0.99999988
  // for the lamp and -0.99999982 for the door. The 10000 in nextafter only gives the direction.
  const float wellOrder = OrderOf(*scene, well), lampOrder = OrderOf(*scene, world.lamp);
  const float doorOrder = OrderOf(*scene, world.door);
  EXPECT_EQ(wellOrder, std::nextafter(-1.0f, 10000.0f)) << "the last object: just above -1";
  EXPECT_EQ(lampOrder, std::nextafter(wellOrder, 10000.0f));
  EXPECT_EQ(doorOrder, std::nextafter(lampOrder, 10000.0f));
  // GetObjects runs in the order of creation, opposite to the scene's object list, so front() is
  // the object that comes last in that list.
  EXPECT_EQ(scene->GetObjects().front()->GetObject(), well) << "made from the last object to the first";
  for (const std::unique_ptr<TObject>& object : scene->GetObjects())
    EXPECT_EQ(registry.Get<EParent>(object->entity).parent, scene->GetEntity());
}

TEST_F(SceneRuntimeTest, ACentreAboveThePreviousOrderIsKeptAndEqualCentresAreMadeDistinct) {
  // Walked well (300), lamp (300), door (380).
  world.lamp.SetInt(fid::ObjectCenter, 300, ENotifyMode::Never);
  const TPelObjRef well = AddStreetObject(u"Well", 300, false);
  const std::unique_ptr<THScene> scene = EnterStreet();
  // The well's 300 is above the starting -1 and is kept. The lamp's 300 is not above the well's,
  // so it moves one float step up, to about 300.00003. The door's 380 is above that and stays
  // exact, so small steps do not build up across distinct centres.
  EXPECT_EQ(OrderOf(*scene, well), 300.0f);
  EXPECT_EQ(OrderOf(*scene, world.lamp), std::nextafter(300.0f, 10000.0f));
  EXPECT_EQ(OrderOf(*scene, world.door), 380.0f);
}

TEST_F(SceneRuntimeTest, BrightnessIsClampedAndWrittenBackSilently) {
  world.street.SetInt(fid::SceneBrightness, 100, ENotifyMode::Never);
  const std::unique_ptr<THScene> scene = EnterStreet();
  EXPECT_EQ(registry.Get<RBrightness>(scene->entity).brightness, 1.0f);
  struct Case {
    int32_t written;
    int32_t kept;
  };
  // Each value differs from the one the field holds at that moment (150 against 100, -5 against
  // 100, 40 against 0), so IfChanged reports all three writes to the scene.
  for (const Case c : {Case{150, 100}, Case{-5, 0}, Case{40, 40}}) {
    world.street.SetInt(fid::SceneBrightness, c.written, ENotifyMode::IfChanged);
    // The field itself is corrected, not just the record: after writing 150 a reader of the field
    // gets 100, and the record holds 100 / 100 = 1.0.
    EXPECT_EQ(world.street.GetInt(fid::SceneBrightness), c.kept) << c.written;
    EXPECT_FLOAT_EQ(registry.Get<RBrightness>(scene->entity).brightness, static_cast<float>(c.kept) / 100.0f);
  }
}

TEST_F(SceneRuntimeTest, ScrollFlagsAndAreaFollowTheirFieldsWithoutCompletion) {
  const std::unique_ptr<THScene> scene = EnterStreet();
  world.street.SetBool(fid::SceneScrollOnEdges, true, ENotifyMode::IfChanged);
  // Always reports the write even if the field already holds this rectangle. The running scene
  // must take the empty area literally and not widen it to the 1280 x 480 background.
  world.street.SetRect(fid::SceneScrollableArea, TRect(0, 0, 0, 0), ENotifyMode::Always);
  const RSceneScroll& state = registry.Get<RSceneScroll>(scene->entity);
  EXPECT_TRUE(state.scrollOnEdges);
  EXPECT_EQ(state.scrollableArea, TRect(0, 0, 0, 0));
}

// Both hit areas cover (0, 0) to (100, 100), so at (50, 50) only the order decides: the door's
// centre of 380 gives it a higher order than the lamp's 300.
TEST_F(SceneRuntimeTest, ThePointQueryPicksTheHighestOrderAndTheFirstMetOnATie) {
  GiveArea(world.door, 100);
  GiveArea(world.lamp, 100);
  const std::unique_ptr<THScene> scene = EnterStreet();
  const int32_t door = scene->FindObjectEntity(world.door), lamp = scene->FindObjectEntity(world.lamp);
  ASSERT_GE(door, 0);
  ASSERT_GE(lamp, 0);
  UpdateScene(0, TPoint());  // the transforms
  EXPECT_EQ(scene->FindEntityAt(TPoint(50, 50), true, true, -1), door) << "380 over 300";
  EXPECT_EQ(scene->FindEntityAt(TPoint(50, 50), false, true, -1), -1) << "hit areas switched off";
  EXPECT_EQ(scene->FindEntityAt(TPoint(150, 50), true, true, -1), -1) << "outside both";

  // Equal orders: the one the walk meets first (the later place in the
  // draw-order pool) stays.
  registry.Get<EParent>(static_cast<TEntity>(lamp)).order = 380.0f;
  TPool<EParent>& parents = registry.GetPool<EParent>();
  // The test does not fix which of the two stands later in the pool, so it asks for the positions
  // and derives the expected winner from them.
  const int32_t first =
      parents.PositionOf(static_cast<TEntity>(door)) > parents.PositionOf(static_cast<TEntity>(lamp)) ? door : lamp;
  EXPECT_EQ(scene->FindEntityAt(TPoint(50, 50), true, true, -1), first);

  // Only the scene's own active children count.
  registry.Remove<EActive>(static_cast<TEntity>(first));
  EXPECT_EQ(scene->FindEntityAt(TPoint(50, 50), true, true, -1), first == door ? lamp : door);
  registry.Get<EParent>(static_cast<TEntity>(first == door ? lamp : door)).parent = -1;
  EXPECT_EQ(scene->FindEntityAt(TPoint(50, 50), true, true, -1), -1);
}

TEST_F(SceneRuntimeTest, ThePointQueryMapsThePointIntoTheEntityAndCountsPolygonHoles) {
  // A 100 x 100 square with a 20 x 20 hole at (40, 40), the lamp moved by
  // the scene's scroll.
  world.lamp.SetPointList(fid::ObjectPolygon,
                          {TPoint(0, 0), TPoint(100, 0), TPoint(100, 100), TPoint(0, 100), kPolygonSeparator,
                           TPoint(40, 40), TPoint(60, 40), TPoint(60, 60), TPoint(40, 60)},
                          ENotifyMode::Never);
  const std::unique_ptr<THScene> scene = EnterStreet();
  // Written straight into the record, and before UpdateScene, because the transforms that the
  // query uses are computed there from the scroll position.
  registry.Get<RSceneScroll>(scene->entity).scrollX = 30.0f;
  UpdateScene(0, TPoint());
  const int32_t lamp = scene->FindObjectEntity(world.lamp);
  // The scroll adds 30 to x. (10, 10) becomes (40, 10), which is on the square and above the hole.
  // (80, 10) becomes (110, 10), past the right edge at 100. (20, 50) becomes (50, 50), the middle
  // of the hole that the second outline cuts out.
  EXPECT_EQ(scene->FindEntityAt(TPoint(10, 10), true, false, -1), lamp);
  EXPECT_EQ(scene->FindEntityAt(TPoint(80, 10), true, false, -1), -1) << "x 110 in the scene";
  EXPECT_EQ(scene->FindEntityAt(TPoint(20, 50), true, false, -1), -1) << "inside the hole";
  EXPECT_EQ(scene->ScreenToScene(TPoint(10, 7)), TPoint(40, 7));
}

// An object scaled to zero (a transform component without "sc") has no
// inverse: the point query passes it by instead of converting an infinite or
// NaN coordinate to int, and the other object under the point is still found.
TEST_F(SceneRuntimeTest, AnObjectScaledToZeroIsHitNowhere) {
  GiveArea(world.door, 100);
  GiveArea(world.lamp, 100);
  const std::unique_ptr<THScene> scene = EnterStreet();
  const int32_t door = scene->FindObjectEntity(world.door), lamp = scene->FindObjectEntity(world.lamp);
  // 1e-30 is not zero, so comparing the scale with zero would let it through. Yet the product of
  // both scales, 1e-60, is below the smallest float, and 50 divided by 1e-30 is 5e31, far beyond
  // the range of int.
  for (const float scale : {0.0f, 1e-30f}) {
    world.door.SetFloat(fid::ObjectScaleX, scale, ENotifyMode::IfChanged);
    world.door.SetFloat(fid::ObjectScaleY, scale, ENotifyMode::IfChanged);
    UpdateScene(0, TPoint());
    // The points differ in what a missing inverse would make of them: a coordinate of 0 times
    // infinity is NaN, while 50 or -7 becomes infinite with either sign.
    for (const TPoint point : {TPoint(0, 0), TPoint(50, 50), TPoint(-7, 3)}) {
      EXPECT_NE(scene->FindEntityAt(point, true, true, -1), door) << scale << " at " << point.x << "," << point.y;
    }
    EXPECT_EQ(scene->FindEntityAt(TPoint(50, 50), true, true, -1), lamp) << scale;
  }
}

TEST_F(SceneRuntimeTest, ADeletedObjectLeavesTheMapSoAReusedEntityIsNotAnsweredForIt) {
  const std::unique_ptr<THScene> scene = EnterStreet();
  const int32_t door = scene->FindObjectEntity(world.door);
  ASSERT_GE(door, 0);
  // The last argument reports the removal, and the scene deals with it inside the call: the
  // TObject and its map entry are gone without an UpdateScene in between.
  world.street.RemoveLink(fid::SceneObjects, world.door.GetIdLink(), true);
  ASSERT_EQ(scene->GetObjects().size(), 1u) << "the door's TObject went";
  EXPECT_EQ(scene->FindObjectEntity(world.door), -1);
  // The registry hands the released id out again.
  EXPECT_EQ(registry.CreateEntity(), static_cast<TEntity>(door));
  EXPECT_EQ(scene->FindObjectEntity(world.door), -1);

  // The number is fetched before clearing, because afterwards the map no longer gives it and the
  // release of the entity could not be checked.
  const int32_t lamp = scene->FindObjectEntity(world.lamp);
  scene->ClearObjects();
  EXPECT_EQ(scene->FindObjectEntity(world.lamp), -1) << "cleared objects leave the map too";
  EXPECT_FALSE(registry.Has<EParent>(static_cast<TEntity>(lamp)));
}

TEST_F(SceneRuntimeTest, AnObjectAddedAtRunTimeIsMadeUnderTheSceneAndFound) {
  const std::unique_ptr<THScene> scene = EnterStreet();
  UpdateScene(0, TPoint());
  const TPelObjRef well = AddStreetObject(u"Well", 500, false);
  GiveArea(well, 40);
  // One notification after name, centre and area are set. The scene makes only what it lacks, so
  // the count goes from 2 to 3 and the door and lamp are not made again.
  world.street.Get()->NotifyFieldChanged(fid::SceneObjects, nullptr);
  ASSERT_EQ(scene->GetObjects().size(), 3u);
  const int32_t entity = scene->FindObjectEntity(well);
  ASSERT_GE(entity, 0) << "entered in the object map";
  EXPECT_EQ(registry.Get<EParent>(static_cast<TEntity>(entity)).parent, scene->GetEntity());
  EXPECT_EQ(registry.Get<EParent>(static_cast<TEntity>(entity)).level, 1);
  // Creating an object under the scene sets the registry's current parent for a while. It has to
  // be -1 again afterwards, or entities created later would become children of this scene.
  EXPECT_EQ(registry.GetCurrentParent(), -1);
  // The new object needs an update to get its transform before the point query can find it.
  UpdateScene(0, TPoint());
  EXPECT_EQ(scene->FindEntityAt(TPoint(10, 10), true, false, -1), entity);
  // The objects made at the start stay as they were.
  EXPECT_EQ(scene->GetObjects().size(), 3u);
  EXPECT_GE(scene->FindObjectEntity(world.door), 0);
}

TEST_F(SceneRuntimeTest, CharactersOnTheSceneJoinItAndTheOthersLeave) {
  const TEntity hero = registry.CreateEntity();
  const TEntity guard = registry.CreateEntity();
  TPelObjRef guardObject = world.Game().CreateObject(eCharacters, world.gameObject, fid::GameCharacterLinks, false);
  guardObject.SetName(u"Guard");
  // The guard belongs to the menu, so entering the street must turn him away while the hero joins.
  guardObject.SetLink(fid::CharacterScene, world.menu, false);
  host.characters = {{world.hero, hero}, {guardObject, guard}};
  // Given on purpose: the guard has to lose this record when the street is entered. Without it the
  // check for its absence would hold even if the scene did nothing.
  registry.Emplace<ERenderable>(guard);
  const std::unique_ptr<THScene> scene = EnterStreet();
  EXPECT_EQ(scene->GetCharacters().size(), 1u);
  EXPECT_EQ(registry.Get<EParent>(hero).parent, scene->GetEntity());
  EXPECT_EQ(registry.Get<EParent>(hero).level, 1);
  EXPECT_TRUE(registry.Has<ERenderable>(hero) && registry.Has<ECharacterOnScene>(hero));
  EXPECT_FALSE(registry.Has<ERenderable>(guard));
  EXPECT_EQ(registry.Get<EParent>(guard).parent, -1);
  EXPECT_TRUE(seams.log.Contains("host.CharacterJoinedScene Hero 480"));
  EXPECT_TRUE(seams.log.Contains("host.CharacterNotOnScene Guard"));

  // The link is changed without a notification, so nothing happens until UpdateCharacters looks at
  // the characters again. The hero still carries ECharacterOnScene at that point, hence the "was
  // on" in the log.
  world.hero.SetLink(fid::CharacterScene, world.menu, false);
  seams.log.Clear();
  scene->UpdateCharacters();
  EXPECT_TRUE(seams.log.Contains("host.CharacterNotOnScene Hero was on"));
  EXPECT_FALSE(registry.Has<ECharacterOnScene>(hero));
  EXPECT_TRUE(scene->GetCharacters().empty());
}

TEST_F(SceneRuntimeTest, APlacementAtNoPositionUsesTheFirstObjectsPosition) {
  host.characters = {{world.hero, registry.CreateEntity()}};
  const std::unique_ptr<THScene> scene = EnterStreet();
  struct Case {
    TPoint asked;
    TPoint doorPosition;
    std::string expected;
  };
  // (0, 0) and (-1, -1) both count as no position and take the door's (600, 380). In the third
  // case the door's x is 0, which does not count as a position either, so the asked (0, 0) goes
  // through. A real position such as (70, 80) is left alone. The first object here is the first of
  // the scene's list, not GetObjects().front().
  const Case cases[] = {
      {TPoint(0, 0), TPoint(600, 380), "600,380"},
      {TPoint(-1, -1), TPoint(600, 380), "600,380"},
      {TPoint(0, 0), TPoint(0, 380), "0,0"},
      {TPoint(70, 80), TPoint(600, 380), "70,80"},
  };
  for (const Case& c : cases) {
    world.door.SetPoint(fid::ObjectPosition, c.doorPosition, ENotifyMode::Never);
    seams.log.Clear();
    scene->PlaceCharacter(TPelObjRef(), c.asked, 90, world.street);
    EXPECT_TRUE(seams.log.Contains("host.PlaceCharacterOnScene Hero Street " + c.expected + " 90")) << c.expected;
  }
}

TEST_F(SceneRuntimeTest, ACharacterMovesOnItsOwnSceneAndIsPlacedOnAnother) {
  host.characters = {{world.hero, registry.CreateEntity()}};
  const std::unique_ptr<THScene> scene = EnterStreet();
  seams.log.Clear();
  // An empty character means the current one and an empty scene means this one. On its own scene
  // the character is moved by writing its position and direction, and the host is not asked to
  // place it.
  scene->SetCharacterToPosition(TPelObjRef(), TPelObjRef(), TPoint(10, 20), 90);
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterPosition), TPoint(10, 20));
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 90);
  scene->SetCharacterToObject(world.hero, world.door, -1);
  EXPECT_EQ(*world.hero.GetPoint(fid::CharacterPosition), TPoint(600, 380)) << "the door stands on its scene";
  EXPECT_EQ(world.hero.GetInt(fid::CharacterDirection), 90) << "-1 keeps the direction";
  EXPECT_TRUE(Starting(seams.log, "host.PlaceCharacterOnScene").empty());
  EXPECT_FALSE(seams.log.Contains("host.ClearUsedItem"));

  // The menu is another scene, so the host places the character and the used item is cleared. Here
  // -1 is handed on as it is and not replaced by the current direction. The recording host does
  // not change the hero's scene link, so the renewed look at the characters finds him on the
  // street and reports him as joined.
  scene->SetCharacterToPosition(world.hero, world.menu, TPoint(30, 40), -1);
  EXPECT_TRUE(seams.log.Contains("host.PlaceCharacterOnScene Hero Menu 30,40 -1"));
  EXPECT_TRUE(seams.log.Contains("host.ClearUsedItem"));
  EXPECT_TRUE(seams.log.Contains("host.CharacterJoinedScene Hero 480")) << "it left this scene: looked at again";

  // The chest stands on the menu, so placing the hero at it goes through the host. The target is
  // position plus offset: (50, 60) + (5, -5) = (55, 55).
  TPelObjRef chest = world.Game().CreateObject(eObjects, world.menu, fid::SceneObjects, false);
  chest.SetPoint(fid::ObjectPosition, TPoint(50, 60), ENotifyMode::Never);
  chest.SetPoint(fid::ObjectOffset, TPoint(5, -5), ENotifyMode::Never);
  seams.log.Clear();
  scene->SetCharacterToObject(TPelObjRef(), chest, 270);
  EXPECT_TRUE(seams.log.Contains("host.PlaceCharacterOnScene Hero Menu 55,55 270"));
  // An empty object is ignored without a host call, so the chest's call remains the only one in
  // the log.
  scene->SetCharacterToObject(world.hero, TPelObjRef(), 270);
  EXPECT_EQ(Starting(seams.log, "host.PlaceCharacterOnScene").size(), 1u) << "nothing for an empty object";
}

TEST_F(SceneRuntimeTest, TheScenesBeginningAndEndActionsRunInOrder) {
  // Adds an action of the given execution type to the street. Entering starts those of type 31 in
  // list order and leaving those of type 32; type 1 is started by neither. The actions have to
  // exist before the scene is entered.
  const auto addAction = [&](const std::u16string& name, int32_t type) {
    TPelObjRef action = world.Game().CreateObject(eActions, world.street, fid::SceneActions, false);
    action.SetName(name);
    action.SetInt(fid::ActionExecutionType, type, ENotifyMode::Never);
  };
  addAction(u"Enter one", 31);
  addAction(u"Leave one", 32);
  addAction(u"Click", 1);
  addAction(u"Enter two", 31);
  const std::unique_ptr<THScene> scene = EnterStreet();
  EXPECT_EQ(Starting(seams.log, "host.StartActionNow"),
            (std::vector<std::string>{"host.StartActionNow Enter one", "host.StartActionNow Enter two"}));
  seams.log.Clear();
  scene->Leave();
  EXPECT_EQ(Starting(seams.log, "host.StartActionNow"), (std::vector<std::string>{"host.StartActionNow Leave one"}));
}

TEST_F(SceneRuntimeTest, SceneBehavioursBeginTheSceneHearTheFixedStepAndAreReleased) {
  int fake = 0;
  seams.lua.componentInstance = reinterpret_cast<TScriptObject*>(&fake);  // opaque to the engine
  const auto addComponent = [&](int32_t type, const std::u16string& data) {
    TPelObjRef component = world.Game().CreateObject(eComponents, world.street, fid::SceneComponents, false);
    component.SetInt(fid::ComponentType, type, ENotifyMode::Never);
    component.SetString(fid::ComponentData, data, ENotifyMode::Never);
    return component;
  };
  // The closing brace is missing here and present in the next component, so the data alone makes
  // the difference between the two. The single quotes are accepted.
  addComponent(8, u"{'sh':'Street'");  // not JSON: skipped
  const TPelObjRef behaviour = addComponent(8, u"{'sh':'Street'}");
  addComponent(3, u"{}");  // not a behaviour
  auto scene = EnterStreet();
  ASSERT_EQ(scene->GetBehaviours().size(), 1u);
  EXPECT_TRUE(seams.log.Contains("lua.CreateComponentScriptInstance " + std::to_string(behaviour.GetIdLink().objectId) +
                                 " " + std::to_string(scene->entity)));
  EXPECT_TRUE(seams.log.Contains("scripts.CallBehaviour " + std::to_string(int(EBehaviourCall::kBeginScene)) + " 0"));
  scene->RenderBehaviours();  // the scene control's draw
  EXPECT_TRUE(seams.log.Contains("scripts.CallBehaviour " + std::to_string(int(EBehaviourCall::kRender)) + " 0"));
  seams.log.Clear();
  // A step of exactly kFixedStep brings one behaviour call, number 2. Destroying the scene then
  // releases the script object. The list compared below holds every call beginning with
  // "scripts.", so a second step or a missing release would show.
  physics.Get()->Step(EPhysicsSystem::kFixedStep);
  scene.reset();
  EXPECT_EQ(Starting(seams.log, "scripts."),
            (std::vector<std::string>{"scripts.CallBehaviour 2 0", "scripts.ObjectDecRef"}));
}

TEST_F(SceneRuntimeTest, TheParticleSystemIsAChildMadeFromDataAndEndsWithTheScene) {
  TPelObjRef container = world.Game().CreateObject(eParticleContainers, TPelObjRef(), -1, false);
  container.SetString(fid::ParticleContainerSettings, std::u16string(u"{ rate = 20 }"), ENotifyMode::Never);
  world.street.SetLink(fid::SceneParticleSystem, container, false);
  TParticles* made = nullptr;
  // `made` is kept only to compare addresses. The entity's RParticles record holds the system from
  // then on, so the pointer must not be followed once the scene has been left.
  seams.lua.makeParticles = [&] { return made = new TParticles(); };
  const std::unique_ptr<THScene> scene = EnterStreet();
  const int32_t particles = scene->GetParticleEntity();
  ASSERT_GE(particles, 0);
  EXPECT_TRUE(seams.log.Contains("lua.NewParticleSystem 1")) << "the settings go as data";
  const TEntity e = static_cast<TEntity>(particles);
  EXPECT_EQ(registry.Get<EParent>(e).parent, scene->GetEntity());
  // Above the door's 380 and the lamp's 300, so the particles come after both in the order.
  EXPECT_EQ(registry.Get<EParent>(e).order, 1000.0f);
  EXPECT_EQ(registry.Get<RParticles>(e).particles.get(), made);
  EXPECT_TRUE(registry.Has<EActive>(e) && registry.Has<ERenderable>(e) && registry.Has<RTransform>(e));
  EXPECT_EQ(registry.GetCurrentParent(), -1);
  scene->Leave();
  EXPECT_EQ(scene->GetParticleEntity(), -1);
  EXPECT_FALSE(registry.Has<EParent>(e));

  container.SetString(fid::ParticleContainerSettings, std::u16string(u"os.exit()"), ENotifyMode::Never);
  const std::unique_ptr<THScene> refused = EnterStreet();
  EXPECT_EQ(refused->GetParticleEntity(), -1) << "settings that are not a table of values make nothing";
}

TEST_F(SceneRuntimeTest, AMenuHidesTheRunningDialogAndTheNextSceneStartsItAgain) {
  host.runningDialog = world.dialog;
  TPelObjRef cursor = world.Game().CreateObject(eCursors, world.gameObject, fid::GameCursors, false);
  cursor.SetName(u"Menu cursor");
  world.menu.SetLink(fid::SceneCursor, cursor, false);
  auto menu = std::make_unique<THScene>(host, scroll);
  menu->AttachToScene(world.menu);
  // The scroll memory is filled in by hand as if a normal scene had just been left at (30, 40),
  // because this test enters its scenes without the runtime.
  scroll.saved = TPoint(30, 40);
  scroll.previousWasMenu = false;
  scroll.leftScene = TPoint(30, 40);
  menu->Enter();
  // The host forgets its dialog in StopDialog, so the scene must have taken it before that call
  // for the game's link to hold it now.
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameHiddenDialog), world.dialog);
  EXPECT_TRUE(seams.log.Contains("host.StopDialog"));
  EXPECT_TRUE(seams.log.Contains("host.SuspendActionsForMenu"));
  EXPECT_TRUE(seams.log.Contains("host.SelectCursor Menu cursor")) << "a menu shows its own cursor";
  EXPECT_EQ(scroll.lastNonMenuScene, TPelObjRef()) << "a menu is not remembered";

  seams.log.Clear();
  // The flag makes the street treat this as a return from a menu: it resumes the actions and
  // starts the hidden dialog. The menu is destroyed first, so the two scenes do not exist side by
  // side.
  scroll.previousWasMenu = true;
  menu.reset();
  const std::unique_ptr<THScene> street = EnterStreet();
  EXPECT_TRUE(seams.log.Contains("host.ResumeActionsAfterMenu"));
  EXPECT_TRUE(seams.log.Contains("host.StartDialog Greeting"));
  // The link is emptied once the dialog has been started, so a later scene does not start it a
  // second time.
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameHiddenDialog).IsEmpty());
  EXPECT_EQ(scroll.lastNonMenuScene, world.street);
  EXPECT_FALSE(seams.log.Contains("host.SelectCursor Menu cursor"));
}

TEST_F(SceneRuntimeTest, TheRuntimeChangesScenesAndTheMenuStopsAndResumesTheGame) {
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  EXPECT_EQ(runtime->GetCurrentScene(), nullptr);
  ASSERT_TRUE(runtime->ChangeScene(world.street, false, false));
  // Valid only until the next successful change, which destroys the scene. That is why the door's
  // entity number is fetched now and checked in the registry later.
  TGScene* street = runtime->GetCurrentScene();
  ASSERT_NE(street, nullptr);
  EXPECT_EQ(street->GetSceneObject(), world.street);
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameCurrentScene), world.street);
  const int32_t door = street->FindObjectEntity(world.door);
  ASSERT_GE(door, 0);
  EXPECT_FALSE(seams.log.Contains("host.SuspendActionsForMenu"));

  ASSERT_TRUE(runtime->ChangeScene(world.menu, false, false));
  ASSERT_NE(runtime->GetCurrentScene(), nullptr);
  EXPECT_TRUE(runtime->GetCurrentScene()->IsMenu());
  EXPECT_FALSE(registry.Has<EParent>(static_cast<TEntity>(door))) << "the street and its objects are gone";
  EXPECT_TRUE(seams.log.Contains("host.SuspendActionsForMenu"));

  ASSERT_TRUE(runtime->ChangeScene(world.street, false, false));
  EXPECT_TRUE(seams.log.Contains("host.ResumeActionsAfterMenu"));
  EXPECT_EQ(scroll.lastNonMenuScene, TPelObjRef()) << "the runtime keeps its own memory";

  // What is no scene is not entered: the street stays.
  TGScene* shown = runtime->GetCurrentScene();
  // The target is checked before the running scene is touched. An empty reference gives NotFound,
  // an object that is not a scene gives BadFormat, and afterwards both the scene pointer and the
  // game's current scene link are what they were. Unlike THScene::SetCharacterToObject, which
  // ignores an empty object, the runtime reports it as an error.
  EXPECT_EQ(runtime->ChangeScene(TPelObjRef(), false, false).Error().Code(), EErrorCode::NotFound);
  EXPECT_EQ(runtime->ChangeScene(world.door, false, false).Error().Code(), EErrorCode::BadFormat);
  EXPECT_EQ(runtime->ChangeSceneWithCharacter(world.hero, world.hero, TPoint(1, 1), -1).Error().Code(),
            EErrorCode::BadFormat);
  EXPECT_EQ(runtime->SetCharacterToObject(world.hero, TPelObjRef(), false, -1).Error().Code(), EErrorCode::NotFound);
  EXPECT_EQ(runtime->GetCurrentScene(), shown);
  EXPECT_EQ(world.gameObject.GetLinkedObject(fid::GameCurrentScene), world.street);

  runtime->EndScene();
  EXPECT_EQ(runtime->GetCurrentScene(), nullptr);
}

}  // namespace
