// The steps that rebuild structures: standing animations, end positions of
// scene animations, interface classes in place of character-owned
// interfaces, text-language lists, dialog actions and the field values of
// the first steps.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/upgrade/UpgradeSteps.h"

namespace upgrade_test {
namespace {

TSprite SpriteAt(const char* path, int32_t x = 0, int32_t y = 0) {
  TSprite s;
  s.SetPath(TCompactString(path));
  s.SetPosition(TPoint{x, y});
  return s;
}

TEST(UpgradeStructureTest, WalksGetStandingAnimationsAndSpritelessWalksGo) {
  TOldGame g(110);
  TObj* outfit = g.AddNamed(kOutfits, u"Casual");
  TObj* down = g.AddNamed(kAnimations, u"WalkDown", outfit, fOutfitWalkAnimations);
  down->SetInt(fAnimationDirection, 0, 2);
  down->SetSprite(fAnimationStandingSprite, SpriteAt("stand0.png"), 2);
  down->SetSpriteList(fAnimationSprites, TSpriteList{SpriteAt("w0.png")}, 2);
  down->SetPoint(fAnimationCenter, TPoint{12, 80}, 2);
  TObj* right = g.AddNamed(kAnimations, u"WalkRight", outfit, fOutfitWalkAnimations);
  right->SetInt(fAnimationDirection, 90, 2);
  right->SetSprite(fAnimationStandingSprite, SpriteAt("stand90.png"), 2);
  right->SetSpriteList(fAnimationSprites, TSpriteList{SpriteAt("w90.png")}, 2);
  TObj* empty = g.AddNamed(kAnimations, u"WalkUp", outfit, fOutfitWalkAnimations);
  empty->SetInt(fAnimationDirection, 180, 2);
  TObjList held;  // keeps the deleted walk readable
  held.Add(empty);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 110, false));

  const TObjList standing = GetLinks(outfit, fOutfitStandingAnimations, true);
  ASSERT_EQ(standing.Size(), 2u);
  EXPECT_EQ(NameOf(standing.At(0)), u"WalkDown");
  EXPECT_EQ(standing.At(0)->GetInt(fAnimationDirection), 0);
  EXPECT_EQ(standing.At(0)->GetInt(fAnimationNumberOfLoops), 0);
  TSpriteList sprites;
  ASSERT_EQ(standing.At(0)->GetSpriteList(fAnimationSprites, sprites), 1);
  EXPECT_STREQ(sprites[0].GetPathUtf8().CStr(), "stand0.png");
  EXPECT_EQ(NameOf(standing.At(1)), u"WalkRight");
  EXPECT_EQ(standing.At(1)->GetInt(fAnimationDirection), 90);
  EXPECT_TRUE(standing.At(0)->GetOrder() < standing.At(1)->GetOrder());
  // The walk without sprites is gone from its outfit and its table.
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_EQ(GetLinks(outfit, fOutfitWalkAnimations, false).Size(), 2u);
}

TEST(UpgradeStructureTest, MirroredWalkGetsAStandingAnimationMirroringTheOther) {
  TOldGame g(110);
  TObj* outfit = g.AddNamed(kOutfits, u"Casual");
  TObj* right = g.AddNamed(kAnimations, u"WalkRight", outfit, fOutfitWalkAnimations);
  right->SetInt(fAnimationDirection, 90, 2);
  right->SetSprite(fAnimationStandingSprite, SpriteAt("stand90.png"), 2);
  right->SetSpriteList(fAnimationSprites, TSpriteList{SpriteAt("w90.png")}, 2);
  TObj* left = g.AddNamed(kAnimations, u"WalkLeft", outfit, fOutfitWalkAnimations);
  left->SetInt(fAnimationDirection, 270, 2);
  TOldGame::Link(left, fAnimationMirror, right);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 110, false));
  const TObjList standing = GetLinks(outfit, fOutfitStandingAnimations, true);
  ASSERT_EQ(standing.Size(), 2u);
  EXPECT_EQ(NameOf(standing.At(1)), u"WalkLeft");
  EXPECT_EQ(standing.At(1)->GetInt(fAnimationDirection), 270);
  EXPECT_TRUE(IsSame(LinkedObject(standing.At(1), fAnimationMirror), standing.At(0)));
  EXPECT_FALSE(left->IsEmpty());  // a mirrored walk stays
}

TEST(UpgradeStructureTest, SceneAnimationEndingAwayFromItsStartGetsAPositionPart) {
  TOldGame g(110);
  TObj* scene = g.AddNamed(kScenes, u"Hall");
  TObj* object = g.AddNamed(kObjects, u"Door", scene, 136);
  TObj* animation = g.AddNamed(kAnimations, u"Open", object, 171);
  animation->SetSpriteList(fAnimationSprites, TSpriteList{SpriteAt("a.png"), SpriteAt("b.png", 5, -3)}, 2);
  animation->SetInt(fAnimationNumberOfLoops, 0, 2);
  TObj* frame = g.Add(kAnimationFrames, animation, fAnimationPropertyFrames);
  frame->SetInt(fAnimationFrameIndex, 1, 2);
  TObj* action = g.Add(kActions, frame, fAnimationFrameAction);
  TObj* existing = g.AddActionPart(kPlaySound, 0, 0, 0, action);
  TObj* second = g.AddActionPart(kPlaySound, 0, 0, 0, action);
  TOldGame::Link(g.Game(), fGameFirstCharacter, g.Add(kCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 110, false));
  const TObjList parts = GetLinks(action, fActionActionParts, true);
  ASSERT_EQ(parts.Size(), 3u);
  EXPECT_EQ(parts.At(0)->GetInt(fActionPartCommand), kSetAnimationPosition);
  EXPECT_EQ(parts.At(0)->GetInt(fActionPartInt), 5);
  EXPECT_EQ(parts.At(0)->GetInt(fActionPartAltInt), -3);
  EXPECT_EQ(parts.At(0)->GetInt(fActionPartAltInt2), 1);
  EXPECT_TRUE(IsSame(parts.At(1), existing));
  EXPECT_TRUE(IsSame(parts.At(2), second));
}

TEST(UpgradeStructureTest, CharacterInterfacesBecomeGameInterfacesWithClasses) {
  TOldGame g(113);
  TObj* hero = g.AddNamed(kCharacters, u"Hero");
  TObj* owned[3];
  for (int i = 0; i < 3; ++i) {
    owned[i] = g.AddNamed(kInterfaces, i == 0 ? u"Main" : i == 1 ? u"Bag" : u"Extra", hero, fCharacterInterfaces);
    owned[i]->SetOrder(i);
  }
  TObj* button = g.AddNamed(kButtons, u"Look", owned[0], fInterfaceButtons);
  TObj* shared = g.AddNamed(kInterfaces, u"Shared", g.Game(), fGameInterfaces);
  TOldGame::Link(hero, fCharacterInterfaces, shared);
  shared->SetOrder(3);
  TObjList held;  // keeps the deleted originals readable
  for (TObj* o : owned) held.Add(o);
  TObj* showBag = g.AddActionPart(kShowHideInterface, 0, 1, 0);
  TOldGame::Link(showBag, fActionPartLink, owned[1]);
  TObj* showByNumber = g.AddActionPart(kFadeInterface, 2, 4, 5);
  TObj* setCommand = g.AddActionPart(kSetCommand, 0, 0, 0);
  TOldGame::Link(setCommand, fActionPartLink, button);
  TObj* change = g.AddActionPart(kChangeInterface, 7, 0, 0);
  TOldGame::Link(change, fActionPartAltLink, owned[2]);
  TOldGame::Link(g.Game(), fGameFirstCharacter, hero);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 113, false));

  const TObjList classes = GetLinks(g.Game(), fGameInterfaceClasses, false);
  ASSERT_EQ(classes.Size(), 5u);
  const char16_t* names[] = {u"MainInterface", u"Inventory", u"SecondaryInterface", u"OptionsInterface",
                             u"Miscellaneous"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(classes.At(i)->GetString(fInterfaceClassName), names[i]);

  const TObjList list = GetLinks(hero, fCharacterInterfaces, false);
  ASSERT_EQ(list.Size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(owned[i]->IsEmpty()) << i;  // the originals are gone
    EXPECT_EQ(TableOf(Parent(list.At(i))), -1) << i;  // copies live under the Game
  }
  EXPECT_EQ(NameOf(list.At(1)), u"Bag");
  EXPECT_TRUE(IsSame(LinkedObject(list.At(0), fInterfaceInterfaceClass), classes.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(list.At(1), fInterfaceInterfaceClass), classes.At(1)));
  EXPECT_TRUE(IsSame(LinkedObject(list.At(2), fInterfaceInterfaceClass), classes.At(4)));
  EXPECT_TRUE(IsSame(list.At(3), shared));
  EXPECT_TRUE(IsSame(LinkedObject(shared, fInterfaceInterfaceClass), classes.At(4)));
  EXPECT_EQ(ObjectCount(g.Db(), kInterfaces), 4);

  EXPECT_TRUE(IsSame(LinkedObject(showBag, fActionPartLink), classes.At(1)));
  EXPECT_EQ(showBag->GetInt(fActionPartInt), 1);
  EXPECT_EQ(showBag->GetInt(fActionPartAltInt), 0);
  EXPECT_TRUE(IsSame(LinkedObject(showByNumber, fActionPartLink), classes.At(1)));
  EXPECT_EQ(showByNumber->GetInt(fActionPartInt), 4);
  EXPECT_EQ(showByNumber->GetInt(fActionPartAltInt), 5);
  EXPECT_EQ(showByNumber->GetInt(fActionPartAltInt2), 0);
  const TObjList copiedButtons = GetLinks(list.At(0), fInterfaceButtons, true);
  ASSERT_EQ(copiedButtons.Size(), 1u);
  EXPECT_TRUE(IsSame(LinkedObject(setCommand, fActionPartLink), copiedButtons.At(0)));
  EXPECT_EQ(LinkedObject(change, fActionPartAltLink), nullptr);
  EXPECT_EQ(change->GetInt(fActionPartInt), 0);
}

TEST(UpgradeStructureTest, TextLanguagesMoveIntoTheTextsOwnList) {
  TOldGame g(166);
  TObj* english = g.AddNamed(18, u"English");
  TObj* german = g.AddNamed(18, u"German");
  TObj* text = g.Add(kTexts);
  TObj* en = g.Add(kTextLanguages, text, fTextAll);
  en->SetString(fTextLanguageText, std::u16string(u"Hello"), 2);
  en->SetPath(fTextLanguageSound, std::u16string(u"speech\\hello.ogg"), 2);
  TOldGame::Link(en, fTextLanguageLanguage, english);
  TObj* de = g.Add(kTextLanguages, text, fTextAll);
  TOldGame::Link(de, fTextLanguageLanguage, german);
  TObj* unknown = g.Add(kTextLanguages, text, fTextAll);
  unknown->SetString(fTextLanguageText, std::u16string(u"?"), 2);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 166, false));
  TTextLanguageList entries;
  ASSERT_EQ(text->GetTextLanguages(fTextTextLanguages, entries), 2);
  EXPECT_STREQ(entries[0].text.CStr(), "Hello");
  EXPECT_STREQ(entries[0].speechPath.CStr(), "speech\\hello.ogg");
  EXPECT_EQ(entries[0].languageId, english->GetObjectId());
  EXPECT_STREQ(entries[1].text.CStr(), "?");
  EXPECT_EQ(entries[1].languageId, -1);
  EXPECT_EQ(ObjectCount(g.Db(), kTextLanguages), 0);
}

TEST(UpgradeStructureTest, DialogActionKeepsItsOwnerWhenItMovesToTheLinkedAction) {
  TOldGame g(103);
  TObj* part = g.AddNamed(kDialogParts, u"Ask");
  TObj* action = g.AddNamed(kActions, u"Old", part, fDialogPartAction);
  g.AddActionPart(kPlaySound, 0, 0, 0, action);
  TObj* plain = g.AddNamed(kDialogParts, u"Tell");
  TObj* elsewhere = g.AddNamed(kActions, u"Shared");
  TOldGame::Link(plain, fDialogPartAction, elsewhere);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 103, false));
  ASSERT_FALSE(action->IsEmpty());
  EXPECT_EQ(LinkedObject(part, fDialogPartAction), nullptr);
  EXPECT_TRUE(IsSame(LinkedObject(part, fDialogPartLinkedAction), action));
  EXPECT_TRUE(LinkValue(part, fDialogPartLinkedAction).IsChild());
  EXPECT_EQ(action->GetParentField(), fDialogPartLinkedAction);
  EXPECT_EQ(action->GetInt(fActionExecutionType), 5);
  EXPECT_EQ(GetLinks(action, fActionActionParts, false).Size(), 1u);
  EXPECT_TRUE(IsSame(LinkedObject(plain, fDialogPartLinkedAction), elsewhere));
  EXPECT_EQ(LinkedObject(plain, fDialogPartAction), nullptr);
  // The step 108 then names both after the parts' labels.
  EXPECT_EQ(NameOf(part), u" ");
}

TEST(UpgradeStructureTest, DialogPartsAreNamedByTheirPlaceInTheirDialogs) {
  TOldGame g(107);
  TObj* outer = g.Add(kDialogs);
  TObj* first = g.Add(kDialogParts, outer, fDialogDialogParts);
  first->SetOrder(0);
  TObj* second = g.Add(kDialogParts, outer, fDialogDialogParts);
  second->SetOrder(1);
  TObj* inner = g.Add(kDialogs, second, 289);
  TObj* innerFirst = g.Add(kDialogParts, inner, fDialogDialogParts);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 107, false));
  EXPECT_EQ(NameOf(first), u"1. ");
  EXPECT_EQ(NameOf(second), u"2. ");
  EXPECT_EQ(NameOf(innerFirst), u"2.1. ");
  EXPECT_EQ(NameOf(inner), u"2. ");
}

TEST(UpgradeStructureTest, FirstStepFieldValues) {
  TOldGame g(99);
  TObj* font = g.Add(kFonts);
  font->SetString(fFontAlphabet, std::u16string(u"xyzab"), 2);
  font->SetRectList(fFontLetters, TRectList{{0, 0, 4, 9}, {0, 0, 5, 9}, {0, 0, 6, 9}, {0, 0, 7, 9}}, 2);
  TObj* noA = g.Add(kFonts);
  noA->SetString(fFontAlphabet, std::u16string(u"xyz"), 2);
  noA->SetRectList(fFontLetters, TRectList{{0, 0, 3, 9}}, 2);
  TObj* noLetters = g.Add(kFonts);
  noLetters->SetString(fFontAlphabet, std::u16string(u"a"), 2);
  TObj* button = g.Add(kButtons);
  button->SetInt(fButtonType, 3, 2);
  button->SetInt(fButtonAction, 8, 2);
  button->SetBool(fButtonUseOnOwnCharacter, true, 2);
  g.Game()->SetString(fGameAbout, std::u16string(u"a<br>b<br><br>"), 2);
  TOldGame::Link(g.Game(), fGameFirstCharacter, g.Add(kCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 99, false));
  EXPECT_EQ(font->GetInt(fFontSpaceWidth), 7);
  EXPECT_EQ(noA->GetInt(fFontSpaceWidth), 3);
  EXPECT_EQ(noLetters->GetInt(fFontSpaceWidth), 10);
  EXPECT_EQ(button->GetInt(fButtonCommandType), 3);
  EXPECT_EQ(button->GetInt(fButtonType), 8);
  EXPECT_TRUE(button->GetBool(fButtonUseOnCurrentCharacter));
  EXPECT_EQ(g.Game()->GetString(fGameAbout), u"a<br/>b<br/><br/>");
}

// Only the first steps: the TextLanguages table is emptied by a later one.
TEST(UpgradeStructureTest, TextLanguageTextsLoseTrailingBlanksAndGetClosedBreaks) {
  const std::pair<const char16_t*, const char16_t*> kCases[] = {
      {u"end<br>", u"end<br/>"}, {u"a  \n", u"a"}, {u" ", u" "},
      {u"   ", u" "},            {u"", u""},       {u"x <br> y\n", u"x <br/> y"}};
  TOldGame g(99);
  std::vector<TObj*> texts;
  for (const auto& [in, out] : kCases) {
    TObj* t = g.Add(kTextLanguages);
    t->SetString(fTextLanguageText, std::u16string(in), 2);
    texts.push_back(t);
  }
  RunSteps100To107(g.Db(), 99);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i]->GetString(fTextLanguageText), kCases[i].second) << i;
}

}  // namespace
}  // namespace upgrade_test
