// The steps 180 to 199: build rules, walk steps, condition lists, volumes,
// audio-bus settings through the sound slot, particle components and
// package paths of components.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/AudioBusUpgrade.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/internal/UpgradeSteps.h"

namespace upgrade_test {
namespace {

// The field is read into a TStringList and copied to plain std::string, so a test can compare the
// whole list with a literal. Such a comparison covers the order and the number of the rules as
// well as their text, and a missing or surplus rule fails it.
std::vector<std::string> Rules(TObj* game) {
  TStringList rules;
  game->GetStringList(fid::GameBuildRules, rules);
  std::vector<std::string> out;
  for (const TCompactString& r : rules) out.emplace_back(r.CStr());
  return out;
}

// The scene count of 3 gives a numbered pattern, "data\scenes.ps<3i>", and the movie count of 1
// gives the bare path with ";copy" and no pattern. The slash of "data/scenes" comes out as a
// backslash. Movies precede scenes in the result although the scenes are set first here, so the
// order belongs to the upgrade and not to the order of the calls.
TEST(Upgrade180Test, BuildRulesFromTheComposedFileSettings) {
  TOldGame g(179);
  TObj* game = g.Game();
  game->SetInt(fid::GameSceneComposedFiles, 3, ENotifyMode::Never);
  game->SetPath(fid::GameSceneComposedFile, std::u16string(u"data/scenes"), ENotifyMode::Never);
  game->SetInt(fid::GameMovieComposedFiles, 1, ENotifyMode::Never);
  game->SetPath(fid::GameMovieComposedFile, std::u16string(u"data\\movies"), ENotifyMode::Never);
  // A count of 0 suppresses the rule of its category. The zeros are written out so that the
  // expected list does not depend on what a new game holds in these fields.
  for (int32_t f : {fid::GameCharacterComposedFiles, fid::GameInterfaceComposedFiles, fid::GameGameComposedFiles})
    game->SetInt(f, 0, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 179, false));
  EXPECT_EQ(Rules(game), (std::vector<std::string>{"\\eActionParts(VActionPartCommand=66);data\\movies;copy",
                                                   "\\eScenes;data\\scenes.ps<3i>", "\\eGame;<Main.pel>"}));
}

// A count of 2 in all five categories brings out every rule at once. Movies now get the pattern
// ".pv<3c>" before ";copy", unlike the plain path that a count of 1 gives. The scene pattern is
// "<3i>" here as well as for a count of 3, so its digit does not follow the count. Characters and
// interfaces share the ending ".pc".
TEST(Upgrade180Test, BuildRulesOfEveryCategory) {
  TOldGame g(179);
  TObj* game = g.Game();
  const int32_t counts[] = {fid::GameMovieComposedFiles, fid::GameSceneComposedFiles, fid::GameCharacterComposedFiles,
                            fid::GameInterfaceComposedFiles, fid::GameGameComposedFiles};
  // This array runs parallel to counts: index i must name the same category in both. The loop
  // writes the paths p0 to p4 by that index, so a mismatch shows up as a wrong digit in a rule.
  const int32_t paths[] = {fid::GameMovieComposedFile, fid::GameSceneComposedFile, fid::GameCharacterComposedFile,
                           fid::GameInterfaceComposedFile, fid::GameGameComposedFile};
  for (int i = 0; i < 5; ++i) {
    game->SetInt(counts[i], 2, ENotifyMode::Never);
    game->SetPath(paths[i], std::u16string(u"p") + char16_t(u'0' + i), ENotifyMode::Never);
  }
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 179, false));
  EXPECT_EQ(Rules(game), (std::vector<std::string>{"\\eActionParts(VActionPartCommand=66);p0.pv<3c>;copy",
                                                   "\\eScenes;p1.ps<3i>", "\\eCharacters;p2.pc<3i>",
                                                   "\\eInterfaces;p3.pc<3i>", "\\eObjects;p4.pi<3i>",
                                                   "\\eGame;<Main.pel>"}));
  // With every count at 0 the game rule still remains, so the list does not become empty.
  TOldGame none(179);
  for (int32_t f : counts) none.Game()->SetInt(f, 0, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(none.Db(), 179, false));
  EXPECT_EQ(Rules(none.Game()), (std::vector<std::string>{"\\eGame;<Main.pel>"}));
}

// Builds a walk animation below the outfit. There is one sprite for each pause, while the number
// of steps is free, so a test can give more steps than frames or no frames at all. The flag
// individual selects which pause the upgrade uses: those of the sprites, or the common pause of 20
// set at the end.
TObj* AddWalk(TOldGame& g, TObj* outfit, std::vector<int32_t> pauses, TFloatList steps, bool individual) {
  TObj* walk = g.Add(eAnimations, outfit, fid::OutfitWalkAnimations);
  TSpriteList sprites;
  for (int32_t p : pauses) {
    TSprite s;
    s.SetPath(TCompactString("w.png"));
    s.SetPause(p);
    sprites.push_back(s);
  }
  walk->SetSpriteList(fid::AnimationSprites, sprites, ENotifyMode::Never);
  walk->SetFloatList(fid::AnimationWalkSteps, steps, ENotifyMode::Never);
  walk->SetBool(fid::AnimationUseIndividualPause, individual, ENotifyMode::Never);
  walk->SetInt(fid::AnimationPause, 20, ENotifyMode::Never);
  return walk;
}

// A step is multiplied by a pause and divided by 1000. With individual pauses, 100 * 40 / 1000 = 4
// for the first step, which has no frame before it and takes its own pause. The zero step is
// dropped, and 50 at index 2 takes the pause of frame 1: 50 * 60 / 1000 = 3. The frame is
// therefore looked up by the index in the old list, not by the position in the shortened one.
TEST(Upgrade180Test, WalkStepsAreScaledByThePauseOfTheFrameBefore) {
  TOldGame g(184);
  TObj* outfit = g.Add(eOutfits);
  outfit->SetBool(fid::OutfitSlideWalkAnimation, false, ENotifyMode::Never);
  TObj* individual = AddWalk(g, outfit, {40, 60, 80}, {100.0f, 0.0f, 50.0f}, true);
  // The common pause of 20 applies here and the sprite pauses are ignored: 100 * 20 / 1000 = 2 and
  // 50 * 20 / 1000 = 1. The third step has no sprite to go with it and is cut off.
  TObj* common = AddWalk(g, outfit, {40, 60}, {100.0f, 50.0f, 30.0f}, false);
  // Without sprites there is no frame for the step to belong to, so the list ends up empty.
  TObj* noSprites = AddWalk(g, outfit, {}, {100.0f}, true);
  TObj* slideOutfit = g.Add(eOutfits);
  // An outfit with a sliding walk keeps its steps as stored, so this 100 must survive even though
  // the animation has a sprite with a pause.
  slideOutfit->SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
  TObj* slide = AddWalk(g, slideOutfit, {40}, {100.0f}, true);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 184, false));
  TFloatList steps;
  individual->GetFloatList(fid::AnimationWalkSteps, steps);
  EXPECT_EQ(steps, (TFloatList{4.0f, 3.0f}));
  common->GetFloatList(fid::AnimationWalkSteps, steps);
  EXPECT_EQ(steps, (TFloatList{2.0f, 1.0f}));
  noSprites->GetFloatList(fid::AnimationWalkSteps, steps);
  EXPECT_TRUE(steps.empty());
  slide->GetFloatList(fid::AnimationWalkSteps, steps);
  EXPECT_EQ(steps, (TFloatList{100.0f}));
}

// The two old links and their two negation flags turn into two lists that belong together by
// index: entry i of the negations applies to entry i of the conditions. The order stays first
// link, then second.
TEST(Upgrade180Test, TwoConditionLinksBecomeAList) {
  TOldGame g(186);
  TObj* a = g.Add(eConditions);
  TObj* b = g.Add(eConditions);
  TObj* both = g.Add(eConditions);
  both->SetBool(fid::ConditionIsVariable, false, ENotifyMode::Never);
  TOldGame::Link(both, fid::ConditionCondition1, a);
  both->SetBool(fid::ConditionCondition1Negate, false, ENotifyMode::Never);
  TOldGame::Link(both, fid::ConditionCondition2, b);
  both->SetBool(fid::ConditionCondition2Negate, true, ENotifyMode::Never);
  // Only the second link is set. The lists must close up instead of leaving a hole for the missing
  // first one, so the negation of the second condition moves to index 0.
  TObj* second = g.Add(eConditions);
  second->SetBool(fid::ConditionIsVariable, false, ENotifyMode::Never);
  TOldGame::Link(second, fid::ConditionCondition2, a);
  second->SetBool(fid::ConditionCondition2Negate, true, ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 186, false));
  const TObjList list = GetLinks(both, fid::ConditionConditions, false);
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_TRUE(IsSame(list.At(0), a));
  EXPECT_TRUE(IsSame(list.At(1), b));
  TBoolList negations;
  ASSERT_EQ(both->GetBoolList(fid::ConditionConditionsNegate, negations), 2);
  EXPECT_FALSE(negations.Get(0));
  EXPECT_TRUE(negations.Get(1));
  ASSERT_EQ(GetLinks(second, fid::ConditionConditions, false).Size(), 1u);
  ASSERT_EQ(second->GetBoolList(fid::ConditionConditionsNegate, negations), 1);
  EXPECT_TRUE(negations.Get(0));
}

// Percent becomes decibels by 20 * log10(percent / 100): 100 gives 0 and 10 gives -20. Silence has
// no logarithm and is stored as -100. Scenes and animation frames are both converted.
TEST(Upgrade180Test, VolumesBecomeDecibels) {
  TOldGame g(190);
  TObj* silent = g.Add(eScenes);
  silent->SetInt(fid::SceneMusicVolume, 0, ENotifyMode::Never);
  TObj* full = g.Add(eScenes);
  full->SetInt(fid::SceneMusicVolume, 100, ENotifyMode::Never);
  TObj* frame = g.Add(eAnimationFrames);
  frame->SetInt(fid::AnimationFrameSoundVolume, 10, ENotifyMode::Never);
  // The game has scenes, so the upgrade returns false unless a first character is linked.
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, g.Add(eCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 190, false));
  EXPECT_EQ(silent->GetInt(fid::SceneMusicVolume), -100);
  EXPECT_EQ(full->GetInt(fid::SceneMusicVolume), 0);
  EXPECT_EQ(frame->GetInt(fid::AnimationFrameSoundVolume), -20);
}

// The particle system moves into a new component of type 2 that refers to it through its links.
// The old link on the object is kept beside it, and an object without a particle system gets no
// component.
TEST(Upgrade180Test, ParticleSystemsBecomeComponents) {
  TOldGame g(197);
  TObj* particles = g.Add(23);
  TObj* object = g.Add(eObjects);
  TOldGame::Link(object, fid::ObjectParticleSystem, particles);
  TObj* plain = g.Add(eObjects);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 197, false));
  const TObjList components = GetLinks(object, fid::ObjectComponents, false);
  ASSERT_EQ(components.Size(), 1u);
  TObj* c = components.At(0);
  EXPECT_EQ(c->GetInt(fid::ComponentType), 2);
  EXPECT_EQ(c->GetString(fid::ComponentData), u"{'pt':0}");
  const TObjList links = GetLinks(c, fid::ComponentLinks, false);
  ASSERT_EQ(links.Size(), 1u);
  EXPECT_TRUE(IsSame(links.At(0), particles));
  EXPECT_TRUE(IsSame(LinkedObject(object, fid::ObjectParticleSystem), particles));
  EXPECT_EQ(GetLinks(plain, fid::ObjectComponents, false).Size(), 0u);
}

// Pairs of stored text and expected text for components of type 9. The value of 'm' gets the
// prefix "pelpath:" when it is a string that does not carry it yet, and an absolute path gets it
// too. Where 'm' is missing or a number, or the text is broken or empty, the text must come back
// character for character. That is why the spaces in "{ 'k' : 1 }" survive, while the already
// prefixed entry is written anew without its spaces.
TEST(Upgrade180Test, ComponentPathsGetThePackageScheme) {
  const std::pair<const char16_t*, const char16_t*> kData[] = {
      {u"{'m':'sounds/a.ogg','v':1}", u"{'m':'pelpath:sounds/a.ogg','v':1}"},
      {u"{'m':'C:\\\\x.ogg'}", u"{'m':'pelpath:C:\\\\x.ogg'}"},
      {u"{ 'm' : 'pelpath:b.ogg' }", u"{'m':'pelpath:b.ogg'}"},
      {u"{ 'k' : 1 }", u"{ 'k' : 1 }"},
      {u"{'m':3}", u"{'m':3}"},
      {u"{oops", u"{oops"},
      {u"", u""},
  };
  TOldGame g(198);
  std::vector<TObj*> components;
  for (const auto& [in, out] : kData) {
    TObj* c = g.Add(eComponents);
    c->SetInt(fid::ComponentType, 9, ENotifyMode::Never);
    c->SetString(fid::ComponentData, std::u16string(in), ENotifyMode::Never);
    components.push_back(c);
  }
  // Type 8 carries the same kind of data but must be left alone, which shows that the step selects
  // by component type and not by the content.
  TObj* other = g.Add(eComponents);
  other->SetInt(fid::ComponentType, 8, ENotifyMode::Never);
  other->SetString(fid::ComponentData, std::u16string(u"{'m':'a'}"), ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 198, false));
  for (size_t i = 0; i < components.size(); ++i)
    EXPECT_EQ(components[i]->GetString(fid::ComponentData), kData[i].second) << i;
  EXPECT_EQ(other->GetString(fid::ComponentData), u"{'m':'a'}");
}

// Stands in for the bus graph, so the step can be tested without real audio. It counts its calls,
// and hands out a fixed text and the links that the test has put in.
class TFakeBusUpgrader : public TAudioBusUpgrader {
 public:
  bool RebuildSettings(TPellucineObject& bus, std::string& text, std::vector<TLink>& objects) override {
    ++calls;
    // Type 5 plays the bus whose settings cannot be rebuilt. Returning before text and objects are
    // written leaves both as the caller passed them.
    if (bus.GetInt(fid::AudioBusType) == 5) return false;
    text = "[{'type':'mix','gain':1}]";
    objects = links;
    return true;
  }
  int calls = 0;
  std::vector<TLink> links;
};

// Runs one bus that can be rebuilt and one that fails through the same upgrade. A failure for one
// bus does not fail the upgrade: the broken bus keeps its stored text and the other gets the new
// text and its links.
TEST(Upgrade180Test, AudioBusSettingsAreRebuiltThroughTheInstalledGraph) {
  TOldGame g(193);
  TObj* value = g.Add(eValues);
  TObj* mix = g.Add(eAudioBusses, g.Game(), fid::GameAudioMixLinks);
  mix->SetInt(fid::AudioBusType, 0, ENotifyMode::Never);
  TObj* broken = g.Add(eAudioBusses, g.Game(), fid::GameAudioMixLinks);
  broken->SetInt(fid::AudioBusType, 5, ENotifyMode::Never);
  broken->SetString(fid::AudioBusSettings, std::u16string(u"[nonsense"), ENotifyMode::Never);
  TFakeBusUpgrader fake;
  fake.links = {value->GetIdLink(), TLink(999, eValues)};
  bool ok;
  {
    // The slot holds the bare address of the fake, which is declared outside this block and so
    // outlives the scope. The result is kept in ok and checked after the block has ended.
    TServicesScope services([&](TServices& s) { s.audioBusUpgrader = &fake; });
    ok = UpgradeProjectData(g.Db(), 193, false);
  }
  ASSERT_TRUE(ok);
  // Both buses were offered once, the failing one included, so a failure neither stops the pass
  // nor leads to a second attempt.
  EXPECT_EQ(fake.calls, 2);
  EXPECT_EQ(mix->GetString(fid::AudioBusSettings), u"[{'type':'mix','gain':1}]");
  const TObjList linked = GetLinks(mix, fid::AudioBusLinkedObjects, false);
  ASSERT_EQ(linked.Size(), 1u);  // the unresolvable link is left out
  EXPECT_TRUE(IsSame(linked.At(0), value));
  EXPECT_EQ(broken->GetString(fid::AudioBusSettings), u"[nonsense");
}

// Data from version 193 can be loaded where no bus graph is installed. The upgrade still succeeds,
// leaves the settings text as it was and reports this in the log.
TEST(Upgrade180Test, WithoutABusGraphTheSettingsStayAsStored) {
  TOldGame g(193);
  TObj* mix = g.Add(eAudioBusses, g.Game(), fid::GameAudioMixLinks);
  mix->SetString(fid::AudioBusSettings, std::u16string(u"[{'type':'mix'}]"), ENotifyMode::Never);
  TLogCapture log;
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 193, false));
  EXPECT_EQ(mix->GetString(fid::AudioBusSettings), u"[{'type':'mix'}]");
  EXPECT_TRUE(log.Contains("no bus graph is available"));
}

}  // namespace
}  // namespace upgrade_test
