// Object movies through the movie seam, and the natives of the scripts'
// Object class: StartMovie, Movie and GetBody as a checked handle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "scene/object/Object.h"
#include "scene/object/ObjectMovies.h"
#include "scene/physics/PhysicsSystem.h"
#include "tests/foundation/LogCapture.h"
#include "tests/scene/ObjectTestSupport.h"
#include "tests/scene/SceneTestSupport.h"

using namespace scene_test;

namespace {

// Drives object movies, movie components and body handles through recording seams, and checks both
// the order of the logged calls and the records left in the registry. StartObjectMovie,
// GetObjectMovie and GetObjectBody find the object through the shell's entity map, so most tests
// call ShowDoor first and keep the returned object alive. During construction the map has no entry
// yet, and the movie functions then fall back to the object being built. Tests clear the log
// between steps, so that each comparison covers one step.
class ObjectMovies : public SceneFixture {
 protected:
  // The door's run-time object, mapped as the scene maps it.
  std::unique_ptr<TObject> ShowDoor() {
    // The object comes first because the map needs its entity. The map is replaced whole, so
    // calling this again after the object is gone maps the door to the new entity.
    auto object = std::make_unique<TObject>(world.door);
    seams.shell.entities = {{world.door.GetIdLink().objectId, int32_t(object->entity)}};
    return object;
  }
  std::vector<std::string> MovieCalls() const {
    std::vector<std::string> calls;
    // The log is shared by all seams. Filtering keeps the relative order of the movie calls and
    // drops the rest, so the exact comparisons don't break on unrelated shell or script calls.
    for (const std::string& call : log.Calls())
      if (call.starts_with("movie.") || call == "sound.CreateMovie") calls.push_back(call);
    return calls;
  }
};

TEST_F(ObjectMovies, StartingTwiceClosesTheFirstAndKeepsOneRecord) {
  auto door = ShowDoor();
  // The prefix is dropped and the slash turned round, so "pelpath:a/b.ogv" is opened as "a\b.ogv".
  // The first flag becomes blend mode 1 and the last one turns looping off.
  StartObjectMovie(world.door, u"pelpath:a/b.ogv", true, 2.0f, TPoint(3, 4), false);
  ASSERT_TRUE(registry.Has<RMovie>(door->entity));
  EXPECT_EQ(MovieCalls(), (std::vector<std::string>{"sound.CreateMovie", "movie.Open a\\b.ogv",
                                                    "movie.Options subtitles -1,-1 '' audio '' font -1 no fonts",
                                                    "movie.SetBlendMode 1", "movie.SetLoop off"}));
  const RMovie& record = registry.Get<RMovie>(door->entity);
  EXPECT_EQ(record.x, 3.0f);
  EXPECT_EQ(record.y, 4.0f);
  EXPECT_EQ(record.scale, 2.0f);
  EXPECT_TRUE(registry.Has<ERenderable>(door->entity));

  log.Clear();
  StartObjectMovie(world.door, u"c//d.ogv", false, 1.0f, TPoint(0, 0), true);
  // The first movie is closed and deleted before the second is created, so the two don't exist
  // side by side. The doubled slash in "c//d.ogv" becomes a single backslash.
  EXPECT_EQ(MovieCalls(), (std::vector<std::string>{"movie.Close", "movie.Deleted", "sound.CreateMovie",
                                                    "movie.Open c\\d.ogv",
                                                    "movie.Options subtitles -1,-1 '' audio '' font -1 no fonts",
                                                    "movie.SetBlendMode 0", "movie.SetLoop on"}));
  EXPECT_EQ(registry.GetPool<RMovie>().Size(), 1u);
  // The record holds the second movie, which may lie where the freed first
  // one did: one that still held the first would be used after its end here
  // (which the sanitizer reports).
  log.Clear();
  registry.Get<RMovie>(door->entity).movie->SetLoop(false);
  EXPECT_EQ(MovieCalls(), std::vector<std::string>{"movie.SetLoop off"});
}

TEST_F(ObjectMovies, TheGameSettingsAndTheSubtitleFontFallBack) {
  TPelObjRef actionFont = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
  TPelObjRef videoFont = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
  // Just the action text font is linked at first, so the options must carry its id in place of the
  // unset subtitle font.
  world.gameObject.SetLink(fid::GameActionTextFont, actionFont, false);
  world.gameObject.SetPoint(fid::GameVideoSubtitlePosition, TPoint(20, 400), ENotifyMode::Never);
  world.gameObject.SetString(fid::GameVideoSubtitleLanguage, std::u16string(u"de"), ENotifyMode::Never);
  world.gameObject.SetString(fid::GameVideoAudioLanguage, std::u16string(u"en"), ENotifyMode::Never);
  TFontManager* fonts = reinterpret_cast<TFontManager*>(&world);  // opaque to the movie
  seams.shell.fonts = fonts;
  const std::string font = std::to_string(actionFont.GetIdLink().objectId);
  // The door isn't shown here: opening a movie directly needs no entity, as it is StartObjectMovie
  // that stores the record.
  EXPECT_NE(OpenObjectMovie(world.door, u"m.ogv", false, true), nullptr);
  EXPECT_TRUE(log.Contains("movie.Options subtitles 20,400 'de' audio 'en' font " + font + " fonts"));
  // Once the subtitle font is linked it wins over the action font, which stays linked.
  world.gameObject.SetLink(fid::GameVideoSubtitleFont, videoFont, false);
  EXPECT_NE(OpenObjectMovie(world.door, u"m.ogv", false, true), nullptr);
  EXPECT_TRUE(log.Contains("movie.Options subtitles 20,400 'de' audio 'en' font " +
                           std::to_string(videoFont.GetIdLink().objectId) + " fonts"));
}

TEST_F(ObjectMovies, AMovieThatCannotOpenGetsNoRecordAndNoEnd) {
  auto door = ShowDoor();
  StartObjectMovie(world.door, u"first.ogv", false, 1.0f, TPoint(0, 0), true);
  // From here on opening fails, while the movie started above still has its record on the door.
  seams.sound.movieOpens = false;
  TLogCapture capture(1);
  log.Clear();
  StartObjectMovie(world.door, u"pelpath:missing.ogv", false, 1.0f, TPoint(0, 0), true);
  // The old movie is given up before the new one is tried, so a failed start leaves the door with
  // no movie at all, not with the old one.
  EXPECT_FALSE(registry.Has<RMovie>(door->entity));
  EXPECT_TRUE(capture.Contains("The movie 'missing.ogv' of object 'Door'")) << capture.Text();
  // The first close and delete belong to the old movie, the last pair to the one that failed to
  // open. That one still receives its options before it is dropped.
  EXPECT_EQ(MovieCalls(), (std::vector<std::string>{"movie.Close", "movie.Deleted", "sound.CreateMovie",
                                                    "movie.Open missing.ogv",
                                                    "movie.Options subtitles -1,-1 '' audio '' font -1 no fonts",
                                                    "movie.Close", "movie.Deleted"}));
}

TEST_F(ObjectMovies, NotShownOrEmptyMeansNothing) {
  StartObjectMovie(world.door, u"a.ogv", false, 1.0f, TPoint(0, 0), true);
  EXPECT_TRUE(MovieCalls().empty()) << "the door is not shown";
  // Without an entity in the map the getters answer with null and an empty handle.
  EXPECT_EQ(GetObjectMovie(world.door), nullptr);
  EXPECT_TRUE(GetObjectBody(world.door).IsEmpty());
  auto door = ShowDoor();
  // An empty path returns before a movie is created, so even the create call must be missing from
  // the log.
  StartObjectMovie(world.door, u"", false, 1.0f, TPoint(0, 0), true);
  EXPECT_TRUE(MovieCalls().empty()) << "an empty path";
  EXPECT_EQ(GetObjectMovie(world.door), nullptr) << "no movie";
  EXPECT_FALSE(log.Contains("scripts.NewMovieObject"));
  StartObjectMovie(world.door, u"a.ogv", false, 1.0f, TPoint(0, 0), true);
  GetObjectMovie(world.door);
  EXPECT_TRUE(log.Contains("scripts.NewMovieObject")) << "a wrapper that does not own the movie";
}

TEST_F(ObjectMovies, AMovieComponentLoopsByDefaultAndAwakeReachesTheObjectBeingBuilt) {
  // No loop key is given, so the "movie.SetLoop on" expected below comes from the default. The 'o'
  // point gives the record its x of 7.
  AddObjectComponent(world.door, eComponentMovie, u"{'m':'pelpath:intro.ogv','o':{'x':7,'y':8},'s':0.5}");
  AddObjectComponent(world.door, eComponentBehaviour, u"{'sh':'Player'}");
  int fake = 0;
  seams.lua.componentInstance = reinterpret_cast<TScriptObject*>(&fake);  // opaque to the engine
  // Awake runs before the scene maps the object: the constructing object
  // is found instead.
  bool reached = false;
  // The hook has to be in place before the door is built, because Awake is called from inside the
  // TObject constructor.
  seams.scripts.onBehaviour = [&](EBehaviourCall call) {
    if (call != EBehaviourCall::kAwake) return;
    // This record, at x 1, is replaced by the movie component's at x 7 later in the same
    // construction, which leaves one record in the pool.
    StartObjectMovie(world.door, u"awake.ogv", false, 1.0f, TPoint(1, 1), false);
    GetObjectMovie(world.door);
    reached = log.Contains("scripts.NewMovieObject");
    EXPECT_TRUE(GetObjectBody(world.door).IsEmpty()) << "GetBody has no such fall-back";
  };
  TObject door(world.door);
  EXPECT_TRUE(reached);
  EXPECT_TRUE(log.Contains("movie.Open intro.ogv"));
  EXPECT_TRUE(log.Contains("movie.SetLoop on"));
  EXPECT_TRUE(log.Contains("movie.Open awake.ogv"));
  ASSERT_TRUE(registry.Has<RMovie>(door.entity));
  EXPECT_EQ(registry.Get<RMovie>(door.entity).x, 7.0f) << "types are sorted: the movie component came after";
  EXPECT_EQ(registry.GetPool<RMovie>().Size(), 1u);
}

TEST_F(ObjectMovies, GetBodyAnswersNoBodyOnceTheSceneChanged) {
  AddObjectComponent(world.door, eComponentBody, u"{'st':false,'gs':1}");
  auto door = ShowDoor();
  const TBodyHandle handle = GetObjectBody(world.door);
  // The handle must start out valid, or the null checks after the change would prove nothing.
  ASSERT_FALSE(handle.IsEmpty());
  b2Body* body = handle.Get();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(BodyEntity(body), door->entity);

  // The scene changes: the object goes, and a new one comes back on the
  // same entity id with a new body.
  const TEntity entity = door->entity;
  // Destroying the object takes its body along. The handle notices and answers null instead of a
  // pointer to the freed body.
  door.reset();
  EXPECT_EQ(handle.Get(), nullptr);
  door = ShowDoor();
  // The case needs the entity id to be reused: with a different id, the old handle would miss the
  // new body for a trivial reason.
  ASSERT_EQ(door->entity, entity);
  ASSERT_NE(GetObjectBody(world.door).Get(), nullptr);
  EXPECT_EQ(handle.Get(), nullptr) << "the old handle never reaches the new body";
  // The object still stands and is still mapped, but without the body record a fresh handle also
  // resolves to null.
  registry.Remove<EPhysicsBody>(entity);
  EXPECT_EQ(GetObjectBody(world.door).Get(), nullptr);
}

}  // namespace
