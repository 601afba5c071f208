// The steps that rebuild structures: standing animations, end positions of
// scene animations, interface classes in place of character-owned
// interfaces, text-language lists, dialog actions and the field values of
// the first steps.
#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "UpgradeTestSupport.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "database/internal/UpgradeSteps.h"

namespace upgrade_test {
namespace {

// Sets up a structure as an old version stored it, upgrades the game and checks which objects
// exist, who owns them, and how they are linked, ordered and named. Later steps run in the same
// call, so a check can also see their work, such as the names of dialog parts. The last test calls
// one range of steps directly instead. SpriteAt makes the sprites for the animation tests: the
// path makes a sprite count as present, and the position matters where an animation moves.
TSprite SpriteAt(const char* path, int32_t x = 0, int32_t y = 0) {
  TSprite s;
  s.SetPath(TCompactString(path));
  s.SetPosition(TPoint{x, y});
  return s;
}

TEST(UpgradeStructureTest, WalksGetStandingAnimationsAndSpritelessWalksGo) {
  TOldGame g(110);
  TObj* outfit = g.AddNamed(eOutfits, u"Casual");
  TObj* down = g.AddNamed(eAnimations, u"WalkDown", outfit, fid::OutfitWalkAnimations);
  down->SetInt(fid::AnimationDirection, 0, ENotifyMode::Never);
  // The old data keeps the standing picture in a field of the walk itself. The upgrade turns it
  // into a separate animation that has this picture as its only sprite.
  down->SetSprite(fid::AnimationStandingSprite, SpriteAt("stand0.png"), ENotifyMode::Never);
  down->SetSpriteList(fid::AnimationSprites, TSpriteList{SpriteAt("w0.png")}, ENotifyMode::Never);
  down->SetPoint(fid::AnimationCenter, TPoint{12, 80}, ENotifyMode::Never);
  TObj* right = g.AddNamed(eAnimations, u"WalkRight", outfit, fid::OutfitWalkAnimations);
  right->SetInt(fid::AnimationDirection, 90, ENotifyMode::Never);
  right->SetSprite(fid::AnimationStandingSprite, SpriteAt("stand90.png"), ENotifyMode::Never);
  right->SetSpriteList(fid::AnimationSprites, TSpriteList{SpriteAt("w90.png")}, ENotifyMode::Never);
  // Has neither sprites nor a mirror link, so the upgrade deletes it and makes no standing
  // animation for it.
  TObj* empty = g.AddNamed(eAnimations, u"WalkUp", outfit, fid::OutfitWalkAnimations);
  empty->SetInt(fid::AnimationDirection, 180, ENotifyMode::Never);
  TObjList held;  // keeps the deleted walk readable
  held.Add(empty);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 110, false));

  // Two standing animations from three walks. They take over name and direction from their walks
  // and are ordered like them, 0 before 90.
  const TObjList standing = GetLinks(outfit, fid::OutfitStandingAnimations, true);
  ASSERT_EQ(standing.Size(), 2u);
  EXPECT_EQ(NameOf(standing.At(0)), u"WalkDown");
  EXPECT_EQ(standing.At(0)->GetInt(fid::AnimationDirection), 0);
  EXPECT_EQ(standing.At(0)->GetInt(fid::AnimationNumberOfLoops), 0);
  TSpriteList sprites;
  // One sprite, and it is the standing picture stand0.png, not the walk frame w0.png.
  ASSERT_EQ(standing.At(0)->GetSpriteList(fid::AnimationSprites, sprites), 1);
  EXPECT_STREQ(sprites[0].GetPathUtf8().CStr(), "stand0.png");
  EXPECT_EQ(NameOf(standing.At(1)), u"WalkRight");
  EXPECT_EQ(standing.At(1)->GetInt(fid::AnimationDirection), 90);
  EXPECT_TRUE(standing.At(0)->GetOrder() < standing.At(1)->GetOrder());
  // The walk without sprites is gone from its outfit and its table.
  EXPECT_TRUE(empty->IsEmpty());
  // The outfit's own link list must lose the deleted walk too, going from three links to two.
  EXPECT_EQ(GetLinks(outfit, fid::OutfitWalkAnimations, false).Size(), 2u);
}

TEST(UpgradeStructureTest, MirroredWalkGetsAStandingAnimationMirroringTheOther) {
  TOldGame g(110);
  TObj* outfit = g.AddNamed(eOutfits, u"Casual");
  TObj* right = g.AddNamed(eAnimations, u"WalkRight", outfit, fid::OutfitWalkAnimations);
  right->SetInt(fid::AnimationDirection, 90, ENotifyMode::Never);
  right->SetSprite(fid::AnimationStandingSprite, SpriteAt("stand90.png"), ENotifyMode::Never);
  right->SetSpriteList(fid::AnimationSprites, TSpriteList{SpriteAt("w90.png")}, ENotifyMode::Never);
  TObj* left = g.AddNamed(eAnimations, u"WalkLeft", outfit, fid::OutfitWalkAnimations);
  left->SetInt(fid::AnimationDirection, 270, ENotifyMode::Never);
  // The mirror link is what keeps this walk: it has no sprites, just like the walk that is deleted
  // in the test before.
  TOldGame::Link(left, fid::AnimationMirror, right);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 110, false));
  const TObjList standing = GetLinks(outfit, fid::OutfitStandingAnimations, true);
  ASSERT_EQ(standing.Size(), 2u);
  EXPECT_EQ(NameOf(standing.At(1)), u"WalkLeft");
  EXPECT_EQ(standing.At(1)->GetInt(fid::AnimationDirection), 270);
  // The new animation has to mirror the other standing animation. Copying the walk's link
  // unchanged would make it mirror the walking one.
  EXPECT_TRUE(IsSame(LinkedObject(standing.At(1), fid::AnimationMirror), standing.At(0)));
  EXPECT_FALSE(left->IsEmpty());  // a mirrored walk stays
}

TEST(UpgradeStructureTest, SceneAnimationEndingAwayFromItsStartGetsAPositionPart) {
  TOldGame g(110);
  TObj* scene = g.AddNamed(eScenes, u"Hall");
  TObj* object = g.AddNamed(eObjects, u"Door", scene, 136);
  TObj* animation = g.AddNamed(eAnimations, u"Open", object, 171);
  // The first sprite lies at (0, 0) and the last at (5, -3). This difference between start and end
  // is what calls for a position part.
  animation->SetSpriteList(fid::AnimationSprites, TSpriteList{SpriteAt("a.png"), SpriteAt("b.png", 5, -3)}, ENotifyMode::Never);
  animation->SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);
  TObj* frame = g.Add(eAnimationFrames, animation, fid::AnimationPropertyFrames);
  // Index 1 is the last of the two sprites, so the frame at which the new part belongs already
  // exists and has an action. The step must use that action.
  frame->SetInt(fid::AnimationFrameIndex, 1, ENotifyMode::Never);
  TObj* action = g.Add(eActions, frame, fid::AnimationFrameAction);
  // Two parts are there already, to show that the new one goes in front and that these keep their
  // order behind it.
  TObj* existing = g.AddActionPart(acmd::PlaySound, 0, 0, 0, action);
  TObj* second = g.AddActionPart(acmd::PlaySound, 0, 0, 0, action);
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, g.Add(eCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 110, false));
  const TObjList parts = GetLinks(action, fid::ActionActionParts, true);
  ASSERT_EQ(parts.Size(), 3u);
  EXPECT_EQ(parts.At(0)->GetInt(fid::ActionPartCommand), acmd::SetAnimationPosition);
  // 5 and -3 are the last sprite's position, which here is also its distance from the first sprite
  // at (0, 0).
  EXPECT_EQ(parts.At(0)->GetInt(fid::ActionPartInt), 5);
  EXPECT_EQ(parts.At(0)->GetInt(fid::ActionPartAltInt), -3);
  EXPECT_EQ(parts.At(0)->GetInt(fid::ActionPartAltInt2), 1);
  EXPECT_TRUE(IsSame(parts.At(1), existing));
  EXPECT_TRUE(IsSame(parts.At(2), second));
}

TEST(UpgradeStructureTest, CharacterInterfacesBecomeGameInterfacesWithClasses) {
  TOldGame g(113);
  TObj* hero = g.AddNamed(eCharacters, u"Hero");
  TObj* owned[3];
  for (int i = 0; i < 3; ++i) {
    // The place in the list decides the later class, not the name: the first becomes
    // MainInterface, the second Inventory and the third Miscellaneous.
    owned[i] = g.AddNamed(eInterfaces, i == 0 ? u"Main" : i == 1 ? u"Bag" : u"Extra", hero, fid::CharacterInterfaces);
    owned[i]->SetOrder(i);
  }
  TObj* button = g.AddNamed(eButtons, u"Look", owned[0], fid::InterfaceButtons);
  // Already owned by the game and only linked by the character. It is therefore kept as the same
  // object and not copied, and merely gets a class.
  TObj* shared = g.AddNamed(eInterfaces, u"Shared", g.Game(), fid::GameInterfaces);
  TOldGame::Link(hero, fid::CharacterInterfaces, shared);
  shared->SetOrder(3);
  TObjList held;  // keeps the deleted originals readable
  for (TObj* o : owned) held.Add(o);
  // Names its interface by link, with the values 0, 1, 0. After the upgrade the link leads to the
  // class, and the values have moved down one field, so Int is 1 and AltInt is 0.
  TObj* showBag = g.AddActionPart(acmd::ShowHideInterface, 0, 1, 0);
  TOldGame::Link(showBag, fid::ActionPartLink, owned[1]);
  // Names its interface by number and has no link. The number counts from one, so 2 means the
  // second interface, the bag.
  TObj* showByNumber = g.AddActionPart(acmd::FadeInterface, 2, 4, 5);
  // Links to a button inside an owned interface, so it must follow the button into the copy.
  TObj* setCommand = g.AddActionPart(acmd::SetCommand, 0, 0, 0);
  TOldGame::Link(setCommand, fid::ActionPartLink, button);
  // Both values of this command are dropped: the number 7 becomes 0 and the link to the third
  // interface is cleared.
  TObj* change = g.AddActionPart(acmd::ChangeInterface, 7, 0, 0);
  TOldGame::Link(change, fid::ActionPartAltLink, owned[2]);
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, hero);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 113, false));

  const TObjList classes = GetLinks(g.Game(), fid::GameInterfaceClasses, false);
  // All five classes are made, although the four interfaces here use only three of them.
  ASSERT_EQ(classes.Size(), 5u);
  const char16_t* names[] = {u"MainInterface", u"Inventory", u"SecondaryInterface", u"OptionsInterface",
                             u"Miscellaneous"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(classes.At(i)->GetString(fid::InterfaceClassName), names[i]);

  const TObjList list = GetLinks(hero, fid::CharacterInterfaces, false);
  ASSERT_EQ(list.Size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(owned[i]->IsEmpty()) << i;  // the originals are gone
    EXPECT_EQ(TableOf(Parent(list.At(i))), -1) << i;  // copies live under the Game
  }
  EXPECT_EQ(NameOf(list.At(1)), u"Bag");
  EXPECT_TRUE(IsSame(LinkedObject(list.At(0), fid::InterfaceInterfaceClass), classes.At(0)));
  EXPECT_TRUE(IsSame(LinkedObject(list.At(1), fid::InterfaceInterfaceClass), classes.At(1)));
  // The third interface gets the last class, Miscellaneous, and not SecondaryInterface, which has
  // the same index as the interface.
  EXPECT_TRUE(IsSame(LinkedObject(list.At(2), fid::InterfaceInterfaceClass), classes.At(4)));
  EXPECT_TRUE(IsSame(list.At(3), shared));
  EXPECT_TRUE(IsSame(LinkedObject(shared, fid::InterfaceInterfaceClass), classes.At(4)));
  // Three copies and the shared interface. Originals left in the table would make it seven.
  EXPECT_EQ(ObjectCount(g.Db(), eInterfaces), 4);

  EXPECT_TRUE(IsSame(LinkedObject(showBag, fid::ActionPartLink), classes.At(1)));
  EXPECT_EQ(showBag->GetInt(fid::ActionPartInt), 1);
  EXPECT_EQ(showBag->GetInt(fid::ActionPartAltInt), 0);
  EXPECT_TRUE(IsSame(LinkedObject(showByNumber, fid::ActionPartLink), classes.At(1)));
  // The number 2 has become the class link, so the values 4 and 5 move down one field each and
  // AltInt2 is left at 0.
  EXPECT_EQ(showByNumber->GetInt(fid::ActionPartInt), 4);
  EXPECT_EQ(showByNumber->GetInt(fid::ActionPartAltInt), 5);
  EXPECT_EQ(showByNumber->GetInt(fid::ActionPartAltInt2), 0);
  const TObjList copiedButtons = GetLinks(list.At(0), fid::InterfaceButtons, true);
  ASSERT_EQ(copiedButtons.Size(), 1u);
  // The button is reached through the copied interface, since the original button went with its
  // owner.
  EXPECT_TRUE(IsSame(LinkedObject(setCommand, fid::ActionPartLink), copiedButtons.At(0)));
  EXPECT_EQ(LinkedObject(change, fid::ActionPartAltLink), nullptr);
  EXPECT_EQ(change->GetInt(fid::ActionPartInt), 0);
}

TEST(UpgradeStructureTest, TextLanguagesMoveIntoTheTextsOwnList) {
  TOldGame g(166);
  TObj* english = g.AddNamed(18, u"English");
  TObj* german = g.AddNamed(18, u"German");
  TObj* text = g.Add(eTexts);
  TObj* en = g.Add(eTextLanguages, text, fid::TextAll);
  en->SetString(fid::TextLanguageText, std::u16string(u"Hello"), ENotifyMode::Never);
  en->SetPath(fid::TextLanguageSound, std::u16string(u"speech\\hello.ogg"), ENotifyMode::Never);
  TOldGame::Link(en, fid::TextLanguageLanguage, english);
  // Has a language but neither text nor sound, so it gives no entry in the new list.
  TObj* de = g.Add(eTextLanguages, text, fid::TextAll);
  TOldGame::Link(de, fid::TextLanguageLanguage, german);
  // The opposite case, a text without a language: the entry is kept, with -1 as its language id.
  TObj* unknown = g.Add(eTextLanguages, text, fid::TextAll);
  unknown->SetString(fid::TextLanguageText, std::u16string(u"?"), ENotifyMode::Never);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 166, false));
  TTextLanguageList entries;
  // Three old objects give two entries in their old order, so the entry without a language moves
  // up to index 1.
  ASSERT_EQ(text->GetTextLanguages(fid::TextTextLanguages, entries), 2);
  EXPECT_STREQ(entries[0].text.CStr(), "Hello");
  EXPECT_STREQ(entries[0].speechPath.CStr(), "speech\\hello.ogg");
  // The list stores the language's object id in place of a link to the language object.
  EXPECT_EQ(entries[0].languageId, english->GetObjectId());
  EXPECT_STREQ(entries[1].text.CStr(), "?");
  EXPECT_EQ(entries[1].languageId, -1);
  // The old table ends empty, so the German object without content is removed as well and not left
  // behind.
  EXPECT_EQ(ObjectCount(g.Db(), eTextLanguages), 0);
}

TEST(UpgradeStructureTest, DialogActionKeepsItsOwnerWhenItMovesToTheLinkedAction) {
  TOldGame g(103);
  // This part lies in no dialog, so its later name has no place number in front.
  TObj* part = g.AddNamed(eDialogParts, u"Ask");
  TObj* action = g.AddNamed(eActions, u"Old", part, fid::DialogPartAction);
  g.AddActionPart(acmd::PlaySound, 0, 0, 0, action);
  TObj* plain = g.AddNamed(eDialogParts, u"Tell");
  TObj* elsewhere = g.AddNamed(eActions, u"Shared");
  // The second case: the action is only linked, not owned. Here the link has to move to the new
  // field without the part becoming the owner.
  TOldGame::Link(plain, fid::DialogPartAction, elsewhere);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 103, false));
  // The old field owned the action, so clearing it carelessly could delete the action. The checks
  // that follow all rest on its having survived.
  ASSERT_FALSE(action->IsEmpty());
  EXPECT_EQ(LinkedObject(part, fid::DialogPartAction), nullptr);
  EXPECT_TRUE(IsSame(LinkedObject(part, fid::DialogPartLinkedAction), action));
  // Two sides have to agree after the move: the part's link must be a child link, and the action
  // must name the new field as the one that owns it.
  EXPECT_TRUE(LinkValue(part, fid::DialogPartLinkedAction).IsChild());
  EXPECT_EQ(action->GetParentField(), fid::DialogPartLinkedAction);
  EXPECT_EQ(action->GetInt(fid::ActionExecutionType), 5);
  // The action is moved as a whole, so the sound part in it is still there.
  EXPECT_EQ(GetLinks(action, fid::ActionActionParts, false).Size(), 1u);
  EXPECT_TRUE(IsSame(LinkedObject(plain, fid::DialogPartLinkedAction), elsewhere));
  EXPECT_EQ(LinkedObject(plain, fid::DialogPartAction), nullptr);
  // The step 108 then names both after the parts' labels.
  EXPECT_EQ(NameOf(part), u" ");
}

TEST(UpgradeStructureTest, DialogPartsAreNamedByTheirPlaceInTheirDialogs) {
  TOldGame g(107);
  TObj* outer = g.Add(eDialogs);
  TObj* first = g.Add(eDialogParts, outer, fid::DialogDialogParts);
  // Orders start at 0 but the names count from 1, so order 0 becomes "1. " and order 1 becomes "2.
  // ".
  first->SetOrder(0);
  TObj* second = g.Add(eDialogParts, outer, fid::DialogDialogParts);
  second->SetOrder(1);
  // Hangs below the second part, which makes it a nested dialog. Its parts are numbered under that
  // part.
  TObj* inner = g.Add(eDialogs, second, 289);
  TObj* innerFirst = g.Add(eDialogParts, inner, fid::DialogDialogParts);
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 107, false));
  EXPECT_EQ(NameOf(first), u"1. ");
  EXPECT_EQ(NameOf(second), u"2. ");
  // The number of the enclosing part comes first, then the place in the inner dialog: part 2,
  // place 1. The inner dialog itself is named with the number of the part that owns it.
  EXPECT_EQ(NameOf(innerFirst), u"2.1. ");
  EXPECT_EQ(NameOf(inner), u"2. ");
}

TEST(UpgradeStructureTest, FirstStepFieldValues) {
  TOldGame g(99);
  TObj* font = g.Add(eFonts);
  // The space takes the width of the letter a. It is the fourth character here, so the fourth
  // rectangle counts and gives 7. The alphabet is one character longer than the rectangle list,
  // which must do no harm.
  font->SetString(fid::FontAlphabet, std::u16string(u"xyzab"), ENotifyMode::Never);
  font->SetRectList(fid::FontLetters, TRectList{{0, 0, 4, 9}, {0, 0, 5, 9}, {0, 0, 6, 9}, {0, 0, 7, 9}}, ENotifyMode::Never);
  // Without an a in the alphabet the width comes from the one rectangle there is, 3.
  TObj* noA = g.Add(eFonts);
  noA->SetString(fid::FontAlphabet, std::u16string(u"xyz"), ENotifyMode::Never);
  noA->SetRectList(fid::FontLetters, TRectList{{0, 0, 3, 9}}, ENotifyMode::Never);
  // The a is found at index 0 but there is no rectangle for it, so the fixed width 10 is used.
  TObj* noLetters = g.Add(eFonts);
  noLetters->SetString(fid::FontAlphabet, std::u16string(u"a"), ENotifyMode::Never);
  TObj* button = g.Add(eButtons);
  // Two values move in a chain: the type 3 goes to ButtonCommandType, then the action 8 goes to
  // ButtonType. In the reverse order the 3 would be overwritten before it was read.
  button->SetInt(fid::ButtonType, 3, ENotifyMode::Never);
  button->SetInt(fid::ButtonAction, 8, ENotifyMode::Never);
  button->SetBool(fid::ButtonUseOnOwnCharacter, true, ENotifyMode::Never);
  // Two breaks in a row and one at the very end, to show that none of them is skipped.
  g.Game()->SetString(fid::GameAbout, std::u16string(u"a<br>b<br><br>"), ENotifyMode::Never);
  TOldGame::Link(g.Game(), fid::GameFirstCharacter, g.Add(eCharacters));
  ASSERT_TRUE(UpgradeProjectData(g.Db(), 99, false));
  EXPECT_EQ(font->GetInt(fid::FontSpaceWidth), 7);
  EXPECT_EQ(noA->GetInt(fid::FontSpaceWidth), 3);
  EXPECT_EQ(noLetters->GetInt(fid::FontSpaceWidth), 10);
  EXPECT_EQ(button->GetInt(fid::ButtonCommandType), 3);
  EXPECT_EQ(button->GetInt(fid::ButtonType), 8);
  EXPECT_TRUE(button->GetBool(fid::ButtonUseOnCurrentCharacter));
  EXPECT_EQ(g.Game()->GetString(fid::GameAbout), u"a<br/>b<br/><br/>");
}

// Only the first steps: the TextLanguages table is emptied by a later one.
TEST(UpgradeStructureTest, TextLanguageTextsLoseTrailingBlanksAndGetClosedBreaks) {
  // Trailing blanks and line ends go, so "a" is left of the third-blank case with its newline, but
  // a text of blanks alone keeps one: both one and three blanks end as one. An empty text stays
  // empty. Breaks are closed at the end and in the middle of a text, and the blanks around an
  // inner break stay.
  const std::pair<const char16_t*, const char16_t*> kCases[] = {
      {u"end<br>", u"end<br/>"}, {u"a  \n", u"a"}, {u" ", u" "},
      {u"   ", u" "},            {u"", u""},       {u"x <br> y\n", u"x <br/> y"}};
  TOldGame g(99);
  std::vector<TObj*> texts;
  for (const auto& [in, out] : kCases) {
    TObj* t = g.Add(eTextLanguages);
    t->SetString(fid::TextLanguageText, std::u16string(in), ENotifyMode::Never);
    // Kept in the order of kCases, so that index i below finds both the object and its expected
    // text.
    texts.push_back(t);
  }
  RunSteps100To107(g.Db(), 99);
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i]->GetString(fid::TextLanguageText), kCases[i].second) << i;
}

}  // namespace
}  // namespace upgrade_test
