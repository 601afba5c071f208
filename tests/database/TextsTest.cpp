// Text languages, the text labels of the Texts table and the collector of a
// game's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/TextConvert.h"

namespace {

// The process-wide language choice and label settings back to their start.
class TextsTest : public ::testing::Test {
 protected:
  // Each test gets a new database, but these settings outlive it. Resetting them here rather than
  // at the end of a test also covers a test that an ASSERT cuts short.
  void TearDown() override {
    SetCurrentTextLanguageId(-1);
    SetSpeechLanguageId(-1);
    SetShowIdsInDescriptions(true);
    SetCommentSetEntryLabel(u"CommentSetEntry");
  }

  // Without a parent the object stands alone, and field stays -1 because there is no list to hang
  // it in. A name is set only when one is given, so unnamed objects keep whatever name creation
  // gave them.
  TPellucineObject* New(int32_t table, TPellucineObject* parent = nullptr, int32_t field = -1,
                        const char16_t* name = nullptr) {
    TPellucineObject* o = db.CreateObject(table, TPelObjRef::FromPointer(parent), field, true).Get();
    if (o && name) o->SetName(std::u16string(name));
    return o;
  }
  // A text with one entry per (language id, text, speech path).
  TPellucineObject* Text(TPellucineObject* parent, int32_t field, const char16_t* name,
                         std::vector<TextLanguageEntry> entries) {
    TPellucineObject* t = New(eTexts, parent, field, name);
    t->SetTextLanguages(fid::TextTextLanguages, entries, ENotifyMode::Never);
    return t;
  }
  static TextLanguageEntry Entry(int32_t language, const char16_t* text, const char16_t* speech = u"") {
    TextLanguageEntry e;
    e.languageId = language;
    e.text = TCompactString(std::u16string(text));
    e.speechPath = TCompactString(std::u16string(speech));
    return e;
  }
  // Keeps the order and any repeats of the list, since the collector tests check both. UTF-8 lets
  // them compare with plain string literals.
  static std::vector<std::string> Names(const TPellucineObjectList& list) {
    std::vector<std::string> names;
    for (const TPellucineObject* o : list) names.push_back(ToUtf8(o->GetName().ToWString()));
    return names;
  }

  TPellucineGame db;
};

TEST_F(TextsTest, EntriesForTheTextAndSpeechLanguages) {
  // Language -1 is the one in force at the start, so the first entry is found without choosing a
  // language.
  TPellucineObject* text = Text(nullptr, -1, u"T", {Entry(-1, u"default", u"a/b.ogg"), Entry(7, u"seven", u"c\\d.ogg")});
  EXPECT_EQ(GetTextInCurrentLanguage(text), u"default");
  SetCurrentTextLanguageId(7);
  EXPECT_EQ(GetTextInCurrentLanguage(text), u"seven");
  // Compares addresses: the lookup hands out the entry inside the object's own list, not a copy.
  EXPECT_EQ(&GetTextEntryForLanguage(text, 7), &text->GetTextLanguagesRef(fid::TextTextLanguages)[1]);

  std::u16string line, speech;
  GetTextAndSpeechFile(text, line, speech);
  EXPECT_EQ(line, u"seven");
  EXPECT_EQ(speech, u"c\\d.ogg");  // speech language -1: the text language's file
  SetSpeechLanguageId(-1 + 0);
  // Only -1 means "follow the text language". Another id without an entry gives no speech file,
  // while the line itself still comes from language 7.
  SetSpeechLanguageId(-5);
  GetTextAndSpeechFile(text, line, speech);
  EXPECT_EQ(line, u"seven");
  EXPECT_EQ(speech, u"");  // the text lacks the speech language
  SetSpeechLanguageId(-1);
  SetCurrentTextLanguageId(-1);
  // With both ids at -1 the first entry is used again; its path was stored as a/b.ogg and comes
  // out with a backslash.
  GetTextAndSpeechFile(text, line, speech);
  EXPECT_EQ(speech, u"a\\b.ogg");  // normalised

  // A language without an entry does not fall back to the -1 entry: the text is empty, not
  // "default", and the speech file is empty with it.
  SetCurrentTextLanguageId(3);
  EXPECT_EQ(GetTextInCurrentLanguage(text), u"");
  GetTextAndSpeechFile(text, line, speech);
  EXPECT_EQ(line, u"");
  EXPECT_EQ(speech, u"");
  // Null and the database's empty object both lead to the one shared constant, so callers get a
  // valid reference in either case.
  EXPECT_EQ(&GetTextEntryForCurrentLanguage(nullptr), &EmptyTextLanguageEntry);
  EXPECT_EQ(&GetTextEntryForLanguage(db.GetEmptyObjectPointer(), -1), &EmptyTextLanguageEntry);
}

TEST_F(TextsTest, GetOrAddAppendsQuietlyAndNeverHandsOutTheConstant) {
  TPellucineObject* text = Text(nullptr, -1, u"T", {Entry(1, u"one")});
  // Clears the flag after the text has been made, so the check below sees only what adding an
  // entry does.
  db.SetModified(false);
  TextLanguageEntry& added = GetOrAddTextEntryForLanguage(text, 4);
  EXPECT_EQ(added.languageId, 4);
  EXPECT_EQ(added.text.GetSize(), 0u);
  EXPECT_EQ(text->GetTextLanguagesRef(fid::TextTextLanguages).size(), 2u);
  EXPECT_FALSE(db.IsModified());
  // Language 1 already has an entry, so that very entry comes back and nothing is appended.
  EXPECT_EQ(&GetOrAddTextEntryForLanguage(text, 1), &text->GetTextLanguagesRef(fid::TextTextLanguages)[0]);

  // Null has no list to append to, yet the caller may write to what it gets. The entry must
  // therefore be separate from EmptyTextLanguageEntry, or this write would change what other
  // lookups of missing texts return.
  TextLanguageEntry& scratch = GetOrAddTextEntryForLanguage(nullptr, 4);
  scratch.languageId = 99;
  scratch.text = TCompactString(std::u16string(u"written"));
  EXPECT_EQ(EmptyTextLanguageEntry.languageId, -1);
  EXPECT_EQ(EmptyTextLanguageEntry.text.GetSize(), 0u);
  // The scratch entry starts afresh on each call: neither the 99 written above nor the requested 4
  // shows up in it.
  EXPECT_EQ(GetOrAddTextEntryForLanguage(nullptr, 4).languageId, -1);
}

TEST_F(TextsTest, LanguageSettersTakeOnlyLanguages) {
  TPellucineObject* language = New(eLanguages);
  // An object of another table and null are both ignored, so the ids stay at -1. A real language
  // then sets them to its object id.
  SetCurrentTextLanguage(New(eTexts));
  SetSpeechLanguage(nullptr);
  EXPECT_EQ(GetCurrentTextLanguageId(), -1);
  EXPECT_EQ(GetSpeechLanguageId(), -1);
  SetCurrentTextLanguage(language);
  SetSpeechLanguage(language);
  EXPECT_EQ(GetCurrentTextLanguageId(), language->GetObjectId());
  EXPECT_EQ(GetSpeechLanguageId(), language->GetObjectId());
}

// The line hangs below Anna, Main, P1, Sub, P2. Its label names only the character and the dialog
// directly below her, so the nested Sub and the part names do not appear.
TEST_F(TextsTest, DescribeTextOfDialogLines) {
  TPellucineObject* anna = New(eCharacters, db.GetGameObject(), fid::GameCharacterLinks, u"Anna");
  TPellucineObject* main = New(eDialogs, anna, fid::CharacterDialogs, u"Main");
  TPellucineObject* mainPart = New(eDialogParts, main, fid::DialogDialogParts, u"P1");
  TPellucineObject* sub = New(eDialogs, mainPart, fid::DialogPartNextDialog, u"Sub");
  TPellucineObject* subPart = New(eDialogParts, sub, fid::DialogDialogParts, u"P2");
  // No text is created by hand here: a dialog part supplies its own text objects.
  TPellucineObject* line = subPart->GetLinkedObject(fid::DialogPartText);
  ASSERT_NE(line, nullptr);
  line->SetTextLanguages(fid::TextTextLanguages, {Entry(-1, u"Hello there, stranger")}, ENotifyMode::Never);
  // The Texts group hands the label out as its description.
  std::u16string described;
  ASSERT_TRUE(line->GetTypeGroup()->GetDescription(line, described));
  // A text longer than 13 characters is cut to its first 10 plus three dots, so "Hello there,
  // stranger" becomes "Hello ther...".
  EXPECT_EQ(described, u"Id: " + FromUtf8(std::to_string(line->GetObjectId())) + u" - Anna: Main: Hello ther...");

  SetShowIdsInDescriptions(false);
  EXPECT_EQ(DescribeText(line), u"Anna: Main: Hello ther...");
  // 13 characters is the longest text shown whole. The next one has 14 and is cut to 10 plus the
  // dots, which again makes 13.
  line->SetTextLanguages(fid::TextTextLanguages, {Entry(-1, u"Thirteen char")}, ENotifyMode::Never);
  EXPECT_EQ(DescribeText(line), u"Anna: Main: Thirteen char");
  line->SetTextLanguages(fid::TextTextLanguages, {Entry(-1, u"Fourteen chars")}, ENotifyMode::Never);
  EXPECT_EQ(DescribeText(line), u"Anna: Main: Fourteen c...");

  // A part directly below a character's dialog: character, dialog, text name.
  TPellucineObject* direct = mainPart->GetLinkedObject(fid::DialogPartAnswerText);
  direct->SetName(std::u16string(u"Answer"));
  EXPECT_EQ(DescribeText(direct), u"Anna: Main: Answer");
  // A dialog part without a character above: only the text.
  TPellucineObject* loose = New(eDialogParts);
  TPellucineObject* looseText = loose->GetLinkedObject(fid::DialogPartText);
  looseText->SetTextLanguages(fid::TextTextLanguages, {Entry(-1, u"Hi")}, ENotifyMode::Never);
  EXPECT_EQ(DescribeText(looseText), u"Hi");
  EXPECT_EQ(DescribeText(nullptr), u"");
  // With ids switched on again, the empty object still gives an empty label and not a bare "Id:"
  // prefix.
  SetShowIdsInDescriptions(true);
  EXPECT_EQ(DescribeText(db.GetEmptyObjectPointer()), u"");
}

TEST_F(TextsTest, DescribeTextOfOtherOwners) {
  SetShowIdsInDescriptions(false);
  TPellucineObject* look = New(eCommentSets, nullptr, -1, u"Look");
  TPellucineObject* entry = New(eCommentSetEntries, look, fid::CommentSetEntries, u"E");
  TPellucineObject* comment = entry->GetLinkedObject(fid::CommentSetEntryText);
  comment->SetName(std::u16string(u"T"));
  comment->SetTextLanguages(fid::TextTextLanguages, {Entry(-1, u"Nice")}, ENotifyMode::Never);
  // The middle part is the label that SetCommentSetEntryLabel controls, not the entry's own name
  // "E". Unlike in dialog lines, the dots follow even a text as short as "Nice", and the text's
  // name comes last.
  EXPECT_EQ(DescribeText(comment), u"Look: CommentSetEntry: Nice...: T");

  TPellucineObject* scene = New(eScenes, db.GetGameObject(), fid::GameSceneLinks, u"Hall");
  TPellucineObject* door = New(eObjects, scene, fid::SceneObjects, u"Door");
  TPellucineObject* open = New(eActions, door, fid::ObjectActions, u"Open");
  TPellucineObject* part = New(eActionParts, open, fid::ActionActionParts, u"Say");
  TPellucineObject* said = Text(part, fid::ActionPartLink, u"S", {Entry(-1, u"Locked")});
  // For action texts the owners alone make the label: scene, object, action. The part's name
  // "Say", the text's name "S" and its content "Locked" are left out.
  EXPECT_EQ(DescribeText(said), u"Hall: Door: Open");
  TPellucineObject* item = New(eObjects, db.GetGameObject(), fid::GameItems, u"Key");
  TPellucineObject* use = New(eActions, item, fid::ObjectActions, u"Use");
  TPellucineObject* usePart = New(eActionParts, use, fid::ActionActionParts, u"U");
  // An item belongs to the game and not to a scene, so its label begins with the item itself.
  EXPECT_EQ(DescribeText(Text(usePart, fid::ActionPartLink, u"K", {})), u"Key: Use");
  EXPECT_EQ(DescribeText(item->GetLinkedObject(fid::ObjectName)), u"Key");
  EXPECT_EQ(DescribeText(door->GetLinkedObject(fid::ObjectName)), u"Hall: Door");
}

TEST_F(TextsTest, DialogThatLeadsBackIsCollectedOnce) {
  TPellucineObject* dialog = New(eDialogs, nullptr, -1, u"D");
  TPellucineObject* part = New(eDialogParts, dialog, fid::DialogDialogParts);
  part->GetLinkedObject(fid::DialogPartText)->SetName(std::u16string(u"q"));
  part->GetLinkedObject(fid::DialogPartAltText)->SetName(std::u16string(u"alt"));
  part->GetLinkedObject(fid::DialogPartAnswerText)->SetName(std::u16string(u"a"));
  // The part leads back to its own dialog by a plain link, not as a child. Without a check for
  // dialogs already on the way, the collector would never end.
  part->SetLink(fid::DialogPartNextDialog, dialog->GetIdLink(), false);
  TPellucineObject* action = New(eActions, part, fid::DialogPartAction);
  TPellucineObject* say = New(eActionParts, action, fid::ActionActionParts);
  Text(say, fid::ActionPartLink, u"said", {});

  TPellucineObjectList out;
  CollectDialogTexts(out, dialog);
  // Gives the order within one part: text, alternative text, answer, then the texts of its action.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"q", "alt", "a", "said"}));

  // Two dialogs leading to each other: each collected once along the chain.
  TPellucineObject* other = New(eDialogs, nullptr, -1, u"E");
  TPellucineObject* otherPart = New(eDialogParts, other, fid::DialogDialogParts);
  otherPart->GetLinkedObject(fid::DialogPartText)->SetName(std::u16string(u"e"));
  otherPart->SetLink(fid::DialogPartNextDialog, dialog->GetIdLink(), false);
  part->SetLink(fid::DialogPartNextDialog, other->GetIdLink(), false);
  out.Clear();
  CollectDialogTexts(out, dialog);
  // The two empty names are the alternative and answer texts of the other dialog's part, which
  // were never named. "said" comes last because the next dialog is followed before the part's own
  // action.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"q", "alt", "a", "e", "", "", "said"}));
}

// Visited once per chain, not once in all: a dialog reached along two
// chains is collected twice.
TEST_F(TextsTest, DialogReachedAlongTwoChainsIsCollectedTwice) {
  TPellucineObject* top = New(eDialogs, nullptr, -1, u"Top");
  TPellucineObject* shared = New(eDialogs, nullptr, -1, u"Shared");
  TPellucineObject* middle = New(eDialogs, nullptr, -1, u"Middle");
  // Drops the alternative and answer texts, so each part adds exactly one name and the expected
  // list shows the path taken.
  auto part = [&](TPellucineObject* dialog, const char16_t* name, TPellucineObject* next) {
    TPellucineObject* p = New(eDialogParts, dialog, fid::DialogDialogParts);
    p->GetLinkedObject(fid::DialogPartText)->SetName(std::u16string(name));
    for (int32_t field : {fid::DialogPartAltText, fid::DialogPartAnswerText})
      p->ClearLink(field, false);
    if (next) p->SetLink(fid::DialogPartNextDialog, next->GetIdLink(), false);
  };
  part(top, u"t1", shared);
  part(top, u"t2", middle);
  part(middle, u"m", shared);
  part(shared, u"s", top);  // back to the start: ends there
  TPellucineObjectList out;
  CollectDialogTexts(out, top);
  // The first part gives t1 and then s, where the link back to the top ends the chain. The second
  // gives t2, m and once more s, since the first chain no longer counts.
  EXPECT_EQ(Names(out), (std::vector<std::string>{"t1", "s", "t2", "m", "s"}));
}

TEST_F(TextsTest, CollectTextsInTheOrderOfUse) {
  TPellucineObject* game = db.GetGameObject();
  // The names run against the order of creation, so sorting by name and by creation would differ.
  TPellucineObject* hall = New(eScenes, game, fid::GameSceneLinks, u"B-Hall");
  TPellucineObject* attic = New(eScenes, game, fid::GameSceneLinks, u"A-Attic");
  TPellucineObject* door = New(eObjects, hall, fid::SceneObjects, u"Door");
  door->GetLinkedObject(fid::ObjectName)->SetTextLanguages(fid::TextTextLanguages, {Entry(-1, u"door")}, ENotifyMode::Never);
  door->GetLinkedObject(fid::ObjectName)->SetName(std::u16string(u"doorName"));
  TPellucineObject* knock = New(eActions, door, fid::ObjectActions);
  // This text has no entries but is still expected in the result. The skipping of empty texts seen
  // below for the box applies to its object name, not to the texts of action parts.
  Text(New(eActionParts, knock, fid::ActionActionParts), fid::ActionPartLink, u"knock", {});
  TPellucineObject* box = New(eObjects, attic, fid::SceneObjects, u"Box");
  box->GetLinkedObject(fid::ObjectName)->SetName(std::u16string(u"emptyName"));  // no text: skipped
  TPellucineObject* start = New(eActions, game, fid::GameStartAction);
  Text(New(eActionParts, start, fid::ActionActionParts), fid::ActionPartLink, u"intro", {});
  TPellucineObject* button = New(eButtons, nullptr, -1, u"Btn");
  button->GetLinkedObject(fid::ButtonName)->SetName(std::u16string(u"btnName"));
  // One entry in a language other than the current one is enough for the name to count as filled.
  button->GetLinkedObject(fid::ButtonName)->SetTextLanguages(fid::TextTextLanguages, {Entry(2, u"x")}, ENotifyMode::Never);

  TPellucineObjectList out;
  // A sprite, which no text collection would add by itself, so it shows whether the list was kept
  // or emptied.
  TPellucineObject* marker = New(eSprites);
  out.Add(marker);
  ASSERT_TRUE(CollectTableObjects(db, eTexts, out, true));
  // Appended to what the list held; scenes by name (the attic first).
  EXPECT_EQ(Names(out), (std::vector<std::string>{ToUtf8(marker->GetName().ToWString()), "doorName", "knock",
                                                  "intro", "btnName"}));

  // Other tables: the table's objects, the list emptied first.
  TPellucineObjectList scenes;
  scenes.Add(marker);
  ASSERT_TRUE(CollectTableObjects(db, eScenes, scenes, true));
  TPellucineObjectList all;
  db.GetAllObjects(eScenes, all, true);
  // The marker is gone and the order is the one GetAllObjects gives for the same flag.
  EXPECT_EQ(Names(scenes), Names(all));
  EXPECT_FALSE(CollectTableObjects(db, 44, scenes, false));
}

TEST_F(TextsTest, TextsOnlyProjectTakesTheTextsOfTheSceneList) {
  TPellucineObject* game = db.GetGameObject();
  // This name alone switches the collector over: it then takes the texts linked in the game's
  // scene list.
  game->SetName(std::u16string(u"##TEXTS"));
  TPellucineObject* second = Text(nullptr, -1, u"second", {});
  TPellucineObject* first = Text(nullptr, -1, u"first", {});
  // A real scene in the same list; it must not turn up among the texts.
  New(eScenes, game, fid::GameSceneLinks, u"scene");
  game->SetLink(fid::GameSceneLinks, second->GetIdLink(), false);
  game->SetLink(fid::GameSceneLinks, first->GetIdLink(), false);
  // Linked second but given a negative order number, it has to come out ahead of the other text.
  first->SetOrder(-5);  // order-number order, not list order
  TPellucineObjectList out;
  CollectTableObjects(db, eTexts, out, false);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
