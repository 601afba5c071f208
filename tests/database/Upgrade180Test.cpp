// The steps 180 to 199: build rules, walk steps, condition lists, volumes,
// audio-bus settings through the sound slot, particle components and
// package paths of components.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/AudioBusUpgrade.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/upgrade/UpgradeSteps.h"

namespace upgrade_test {
namespace {

std::vector<std::string> Rules(TObj* game) {
  TStringList rules;
  game->GetStringList(fGameBuildRules, rules);
  std::vector<std::string> out;
  for (const TCompactString& r : rules) out.emplace_back(r.CStr());
  return out;
}

TEST(Upgrade180Test, BuildRulesFromTheComposedFileSettings) {
  TOldGame g(179);
  TObj* game = g.Game();
  game->SetInt(fGameSceneComposedFiles, 3, 2);
  game->SetPath(fGameSceneComposedFile, std::u16string(u"data/scenes"), 2);
  game->SetInt(fGameMovieComposedFiles, 1, 2);
  game->SetPath(fGameMovieComposedFile, std::u16string(u"data\\movies"), 2);
  for (int32_t f : {fGameCharacterComposedFiles, fGameInterfaceComposedFiles, fGameGameComposedFiles})
    game->SetInt(f, 0, 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 179, false));
  EXPECT_EQ(Rules(game), (std::vector<std::string>{"\\eActionParts(VActionPartCommand=66);data\\movies;copy",
                                                   "\\eScenes;data\\scenes.ps<3i>", "\\eGame;<Main.pel>"}));
}

TEST(Upgrade180Test, BuildRulesOfEveryCategory) {
  TOldGame g(179);
  TObj* game = g.Game();
  const int32_t counts[] = {fGameMovieComposedFiles, fGameSceneComposedFiles, fGameCharacterComposedFiles,
                            fGameInterfaceComposedFiles, fGameGameComposedFiles};
  const int32_t paths[] = {fGameMovieComposedFile, fGameSceneComposedFile, fGameCharacterComposedFile,
                           fGameInterfaceComposedFile, fGameGameComposedFile};
  for (int i = 0; i < 5; ++i) {
    game->SetInt(counts[i], 2, 2);
    game->SetPath(paths[i], std::u16string(u"p") + char16_t(u'0' + i), 2);
  }
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 179, false));
  EXPECT_EQ(Rules(game), (std::vector<std::string>{"\\eActionParts(VActionPartCommand=66);p0.pv<3c>;copy",
                                                   "\\eScenes;p1.ps<3i>", "\\eCharacters;p2.pc<3i>",
                                                   "\\eInterfaces;p3.pc<3i>", "\\eObjects;p4.pi<3i>",
                                                   "\\eGame;<Main.pel>"}));
  TOldGame none(179);
  for (int32_t f : counts) none.Game()->SetInt(f, 0, 2);
  ASSERT_TRUE(UpgradeProjectData(none.Db(), 179, false));
  EXPECT_EQ(Rules(none.Game()), (std::vector<std::string>{"\\eGame;<Main.pel>"}));
}

TObj* AddWalk(TOldGame& g, TObj* outfit, std::vector<int32_t> pauses, TFloatList steps, bool individual) {
  TObj* walk = g.Add(kAnimations, outfit, fOutfitWalkAnimations);
  TSpriteList sprites;
  for (int32_t p : pauses) {
    TSprite s;
    s.SetPath(TCompactString("w.png"));
    s.SetPause(p);
    sprites.push_back(s);
  }
  walk->SetSpriteList(fAnimationSprites, sprites, 2);
  walk->SetFloatList(fAnimationWalkSteps, steps, 2);
  walk->SetBool(fAnimationUseIndividualPause, individual, 2);
  walk->SetInt(fAnimationPause, 20, 2);
  return walk;
}

TEST(Upgrade180Test, WalkStepsAreScaledByThePauseOfTheFrameBefore) {
  TOldGame g(184);
  TObj* outfit = g.Add(kOutfits);
  outfit->SetBool(fOutfitSlideWalkAnimation, false, 2);
  TObj* individual = AddWalk(g, outfit, {40, 60, 80}, {100.0f, 0.0f, 50.0f}, true);
  TObj* common = AddWalk(g, outfit, {40, 60}, {100.0f, 50.0f, 30.0f}, false);
  TObj* noSprites = AddWalk(g, outfit, {}, {100.0f}, true);
  TObj* slideOutfit = g.Add(kOutfits);
  slideOutfit->SetBool(fOutfitSlideWalkAnimation, true, 2);
  TObj* slide = AddWalk(g, slideOutfit, {40}, {100.0f}, true);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 184, false));
  TFloatList steps;
  individual->GetFloatList(fAnimationWalkSteps, steps);
  EXPECT_EQ(steps, (TFloatList{4.0f, 3.0f}));
  common->GetFloatList(fAnimationWalkSteps, steps);
  EXPECT_EQ(steps, (TFloatList{2.0f, 1.0f}));
  noSprites->GetFloatList(fAnimationWalkSteps, steps);
  EXPECT_TRUE(steps.empty());
  slide->GetFloatList(fAnimationWalkSteps, steps);
  EXPECT_EQ(steps, (TFloatList{100.0f}));
}

TEST(Upgrade180Test, TwoConditionLinksBecomeAList) {
  TOldGame g(186);
  TObj* a = g.Add(kConditions);
  TObj* b = g.Add(kConditions);
  TObj* both = g.Add(kConditions);
  both->SetBool(fConditionIsVariable, false, 2);
  TOldGame::Link(both, fConditionCondition1, a);
  both->SetBool(fConditionCondition1Negate, false, 2);
  TOldGame::Link(both, fConditionCondition2, b);
  both->SetBool(fConditionCondition2Negate, true, 2);
  TObj* second = g.Add(kConditions);
  second->SetBool(fConditionIsVariable, false, 2);
  TOldGame::Link(second, fConditionCondition2, a);
  second->SetBool(fConditionCondition2Negate, true, 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 186, false));
  const TObjList list = GetLinks(both, fConditionConditions, false);
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_TRUE(IsSame(list.At(0), a));
  EXPECT_TRUE(IsSame(list.At(1), b));
  TBoolList negations;
  ASSERT_EQ(both->GetBoolList(fConditionConditionsNegate, negations), 2);
  EXPECT_FALSE(negations.Get(0));
  EXPECT_TRUE(negations.Get(1));
  ASSERT_EQ(GetLinks(second, fConditionConditions, false).Size(), 1u);
  ASSERT_EQ(second->GetBoolList(fConditionConditionsNegate, negations), 1);
  EXPECT_TRUE(negations.Get(0));
}

TEST(Upgrade180Test, VolumesBecomeDecibels) {
  TOldGame g(190);
  TObj* silent = g.Add(kScenes);
  silent->SetInt(fSceneMusicVolume, 0, 2);
  TObj* full = g.Add(kScenes);
  full->SetInt(fSceneMusicVolume, 100, 2);
  TObj* frame = g.Add(kAnimationFrames);
  frame->SetInt(fAnimationFrameSoundVolume, 10, 2);
  TOldGame::Link(g.Game(), fGameFirstCharacter, g.Add(kCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 190, false));
  EXPECT_EQ(silent->GetInt(fSceneMusicVolume), -100);
  EXPECT_EQ(full->GetInt(fSceneMusicVolume), 0);
  EXPECT_EQ(frame->GetInt(fAnimationFrameSoundVolume), -20);
}

TEST(Upgrade180Test, ParticleSystemsBecomeComponents) {
  TOldGame g(197);
  TObj* particles = g.Add(23);
  TObj* object = g.Add(kObjects);
  TOldGame::Link(object, fObjectParticleSystem, particles);
  TObj* plain = g.Add(kObjects);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 197, false));
  const TObjList components = GetLinks(object, fObjectComponents, false);
  ASSERT_EQ(components.Size(), 1u);
  TObj* c = components.At(0);
  EXPECT_EQ(c->GetInt(fComponentType), 2);
  EXPECT_EQ(c->GetString(fComponentData), u"{'pt':0}");
  const TObjList links = GetLinks(c, fComponentLinks, false);
  ASSERT_EQ(links.Size(), 1u);
  EXPECT_TRUE(IsSame(links.At(0), particles));
  EXPECT_TRUE(IsSame(LinkedObject(object, fObjectParticleSystem), particles));
  EXPECT_EQ(GetLinks(plain, fObjectComponents, false).Size(), 0u);
}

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
    TObj* c = g.Add(kComponents);
    c->SetInt(fComponentType, 9, 2);
    c->SetString(fComponentData, std::u16string(in), 2);
    components.push_back(c);
  }
  TObj* other = g.Add(kComponents);
  other->SetInt(fComponentType, 8, 2);
  other->SetString(fComponentData, std::u16string(u"{'m':'a'}"), 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 198, false));
  for (size_t i = 0; i < components.size(); ++i)
    EXPECT_EQ(components[i]->GetString(fComponentData), kData[i].second) << i;
  EXPECT_EQ(other->GetString(fComponentData), u"{'m':'a'}");
}

class TFakeBusUpgrader : public TAudioBusUpgrader {
 public:
  bool RebuildSettings(TPellucineObject& bus, std::string& text, std::vector<TLink>& objects) override {
    ++calls;
    if (bus.GetInt(fAudioBusType) == 5) return false;
    text = "[{'type':'mix','gain':1}]";
    objects = links;
    return true;
  }
  int calls = 0;
  std::vector<TLink> links;
};

TEST(Upgrade180Test, AudioBusSettingsAreRebuiltThroughTheInstalledGraph) {
  TOldGame g(193);
  TObj* value = g.Add(kValues);
  TObj* mix = g.Add(kAudioBusses, g.Game(), fGameAudioMixLinks);
  mix->SetInt(fAudioBusType, 0, 2);
  TObj* broken = g.Add(kAudioBusses, g.Game(), fGameAudioMixLinks);
  broken->SetInt(fAudioBusType, 5, 2);
  broken->SetString(fAudioBusSettings, std::u16string(u"[nonsense"), 2);
  TFakeBusUpgrader fake;
  fake.links = {value->GetIdLink(), TLink(999, kValues)};
  SetAudioBusUpgrader(&fake);
  const bool ok = UpgradeProjectData(g.Db(), 193, false);
  SetAudioBusUpgrader(nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(fake.calls, 2);
  EXPECT_EQ(mix->GetString(fAudioBusSettings), u"[{'type':'mix','gain':1}]");
  const TObjList linked = GetLinks(mix, fAudioBusLinkedObjects, false);
  ASSERT_EQ(linked.Size(), 1u);  // the unresolvable link is left out
  EXPECT_TRUE(IsSame(linked.At(0), value));
  EXPECT_EQ(broken->GetString(fAudioBusSettings), u"[nonsense");
}

TEST(Upgrade180Test, WithoutABusGraphTheSettingsStayAsStored) {
  TOldGame g(193);
  TObj* mix = g.Add(kAudioBusses, g.Game(), fGameAudioMixLinks);
  mix->SetString(fAudioBusSettings, std::u16string(u"[{'type':'mix'}]"), 2);
  pel_test::TLogCapture log;
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 193, false));
  EXPECT_EQ(mix->GetString(fAudioBusSettings), u"[{'type':'mix'}]");
  EXPECT_TRUE(log.Contains("no bus graph is available"));
}

}  // namespace
}  // namespace upgrade_test
