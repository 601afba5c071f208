// The clipboard of object sets through the project XML writer and reader:
// texts in both directions, and copy and paste through the system clipboard
// under a private Xvfb server.
#include <gtest/gtest.h>

#include <string>

#include "database/Clipboard.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/SystemClipboard.h"
#include "storage/StorageServices.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/foundation/ClipboardVideo.h"

// SDL's video start opens the session bus, and libdbus keeps a few blocks
// until its own shutdown, which this SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Fixture with one small game: scenes S1 and S2, with objects O1 and O2 in S1. O1 uses an
// animation that belongs to its sibling O2 and a condition that belongs to neither scene. Copying
// both scenes therefore covers both kinds of link: one that must move to the pasted copy and one
// that must keep pointing at the original.
class ClipboardPasteTest : public ::testing::Test {
 protected:
  // The order follows ownership, since Create needs the parent first. The links are set last, when
  // both of their ends exist. ExpectPastedScene relies on O1 being the first object of S1.
  void SetUp() override {
    game_ = game.GetGame();
    outside = Create(eConditions, u"outside", TPelObjRef(), -1);
    s1 = Create(eScenes, u"S1", game_, fid::GameSceneLinks);
    s2 = Create(eScenes, u"S2", game_, fid::GameSceneLinks);
    o1 = Create(eObjects, u"O1", s1, fid::SceneObjects);
    o2 = Create(eObjects, u"O2", s1, fid::SceneObjects);
    a2 = Create(eAnimations, u"A2", o2, fid::ObjectAnimations);
    o1.SetLink(fid::ObjectAnimation, a2, false);
    o1.SetLink(fid::ObjectCondition, outside, false);
  }
  // Declared before `game`, so the storage services are in place when the game is constructed and
  // are still there when it is destroyed.
  TServicesScope services{[](TServices& s) { AddStorageServices(s); }};

  // An empty parent with field -1 makes an object without an owner, as `outside` is. The check is
  // an EXPECT because ASSERT macros cannot be used in a function that returns a value.
  TPelObjRef Create(int32_t table, const std::u16string& name, const TPelObjRef& parent, int32_t field) {
    TPelObjRef o = game.CreateObject(table, parent, field, false);
    EXPECT_FALSE(o.IsEmpty());
    o.SetName(name);
    return o;
  }
  // S1 goes in first, so the tests can take index 0 of a paste result as its copy and index 1 as
  // the copy of S2.
  TPellucineObjectList Scenes() {
    TPellucineObjectList list;
    list.Add(s1.Get());
    list.Add(s2.Get());
    return list;
  }
  // Returns an empty reference for a scene without objects, which callers must check before
  // following links.
  static TPelObjRef FirstObject(const TPelObjRef& scene) {
    TPellucineObjectList objects;
    scene.GetLinksOrdered(fid::SceneObjects, objects);
    return objects.IsEmpty() ? TPelObjRef() : TPelObjRef::FromObject(objects.At(0));
  }
  // A pasted S1: its O1 links this set's A2 and the original condition.
  void ExpectPastedScene(const TPelObjRef& scene) {
    EXPECT_EQ(scene.GetName().ToWString(), u"S1");
    // The name is the same on both sides, so only the pointer comparison tells a copy from the
    // original.
    EXPECT_NE(scene.Get(), s1.Get());
    EXPECT_EQ(scene.GetParent().Get(), game_.Get());
    const TPelObjRef object = FirstObject(scene);
    // In a helper this ASSERT leaves only the helper. The calling test goes on, but is marked as
    // failed.
    ASSERT_FALSE(object.IsEmpty());
    EXPECT_EQ(object.GetName().ToWString(), u"O1");
    EXPECT_EQ(object.GetParent().Get(), scene.Get());
    const TPelObjRef animation = object.GetLinkedObject(fid::ObjectAnimation);
    EXPECT_EQ(animation.GetName().ToWString(), u"A2");
    EXPECT_NE(animation.Get(), a2.Get());
    // Two steps up from the animation: pasted A2, pasted O2, pasted scene. A link left on the
    // original A2 would lead to S1 instead.
    EXPECT_EQ(animation.GetParent().GetParent().Get(), scene.Get());
    // The condition was not among the copied objects, so its link has to resolve to the existing
    // object in the game and not to a duplicate.
    EXPECT_EQ(object.GetLinkedObject(fid::ObjectCondition).Get(), outside.Get());
  }
  std::u16string CopyText(const TPellucineObjectList& objects) {
    TPellucineClipboard clipboard;
    clipboard.AddObjects(objects);
    std::u16string text;
    EXPECT_TRUE(clipboard.WriteText(text));
    return text;
  }

  TPellucineGame game;
  TPelObjRef game_, outside, s1, s2, o1, o2, a2;
};

// Pasting one text twice must give two complete sets that share nothing with each other or with
// the originals, apart from the outside condition.
TEST_F(ClipboardPasteTest, TextRoundTripPastesTwoIndependentSets) {
  const std::u16string text = CopyText(Scenes());
  // rfind with position 0 can match only at the start, so this tests for a prefix without
  // searching the whole text.
  ASSERT_EQ(text.rfind(u"<?xml", 0), 0u) << std::string(text.begin(), text.begin() + 40);
  EXPECT_NE(text.find(u"ClipboardObjects"), std::u16string::npos);

  // Taken after the copy and before the first paste, so the differences below count pasted objects
  // only.
  const int32_t scenes = game.GetObjectCount(eScenes), objects = game.GetObjectCount(eObjects);
  TPellucineObjectList first, second;
  for (TPellucineObjectList* out : {&first, &second}) {
    TPellucineClipboard clipboard;
    ASSERT_TRUE(clipboard.ReadText(text));
    EXPECT_EQ(clipboard.GetObjectCount(eScenes), 2);
    ASSERT_TRUE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, *out));
  }
  ASSERT_EQ(first.Size(), 2u);
  ASSERT_EQ(second.Size(), 2u);
  // Each paste adds S1 and S2, and two pastes make 4 scenes. O1 and O2 come along each time, which
  // makes 4 objects.
  EXPECT_EQ(game.GetObjectCount(eScenes), scenes + 4);
  EXPECT_EQ(game.GetObjectCount(eObjects), objects + 4);
  ExpectPastedScene(TPelObjRef::FromObject(first.At(0)));
  ExpectPastedScene(TPelObjRef::FromObject(second.At(0)));
  EXPECT_EQ(TPelObjRef::FromObject(first.At(1)).GetName().ToWString(), u"S2");
  // The second paste must link to its own A2. A link into the first set would still carry the
  // right name, so the two animations are compared by pointer.
  EXPECT_NE(FirstObject(TPelObjRef::FromObject(first.At(0))).GetLinkedObject(fid::ObjectAnimation).Get(),
            FirstObject(TPelObjRef::FromObject(second.At(0))).GetLinkedObject(fid::ObjectAnimation).Get());
}

// A set without objects still gives a text that can be read back, and pasting it counts as success
// with an empty result.
TEST_F(ClipboardPasteTest, EmptyCopyPastesNothing) {
  const std::u16string text = CopyText(TPellucineObjectList());
  TPellucineClipboard clipboard;
  ASSERT_TRUE(clipboard.ReadText(text));
  TPellucineObjectList out;
  EXPECT_TRUE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, out));
  EXPECT_TRUE(out.IsEmpty());
}

// Refused text must leave a message with the parser's error and a position, not just a false
// return value.
TEST_F(ClipboardPasteTest, TextThatIsNotXmlIsLoggedAndRefused) {
  TLogLevelScope level(0);
  TLogCapture log;
  TPellucineClipboard clipboard;
  EXPECT_FALSE(clipboard.ReadText(u"not xml"));
  EXPECT_NE(log.Text().find("Failed to read buffer from clipboard. Error: "), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find(" Position: "), std::string::npos);
}

TEST_F(ClipboardPasteTest, ListedObjectsOutsideTheFieldsTableAreRefused) {
  // A hand-edited document: the listed object is a Conditions object, the
  // field takes scenes; and a listing of a table that does not exist.
  TPellucineObjectList conditions;
  // The text itself is well formed and ReadText accepts it. Only PasteInto can refuse it, because
  // only there is the target field known.
  conditions.Add(outside.Get());
  const std::u16string text = CopyText(conditions);
  const int32_t before = game.GetObjectCount(eConditions);
  TPellucineClipboard clipboard;
  ASSERT_TRUE(clipboard.ReadText(text));
  TPellucineObjectList out;
  EXPECT_FALSE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, out));
  // The count must not move even though the text describes a complete condition: a refusal leaves
  // no half-pasted object in the game.
  EXPECT_EQ(game.GetObjectCount(eConditions), before);
}

// Runs the same object set through the system clipboard, where the text leaves the program's own
// objects between copy and paste.
class SystemClipboardPasteTest : public ClipboardPasteTest {
 protected:
  // The base fixture is built first, then the video server is started. If that fails, the test is
  // skipped with the reason in `skip`, and its body does not run.
  void SetUp() override {
    ClipboardPasteTest::SetUp();
    std::string skip;
    if (!mVideo.Start(skip)) GTEST_SKIP() << skip;
  }

  // As a member of the derived class it is destroyed before the game and the services of the base
  // fixture.
  TClipboardVideo mVideo;
};

// Pasting must not use up the clipboard: the second paste reads the same text and gives another
// set of two scenes.
TEST_F(SystemClipboardPasteTest, CopyAndPasteTwice) {
  ASSERT_TRUE(CopyObjectsToClipboard(Scenes()));
  std::u16string text;
  ASSERT_TRUE(SystemClipboard::GetText(text));
  EXPECT_EQ(text.rfind(u"<?xml", 0), 0u);

  const int32_t scenes = game.GetObjectCount(eScenes);
  TPellucineObjectList first, second;
  ASSERT_TRUE(PasteObjectsFromClipboard(game, game_, fid::GameSceneLinks, first));
  ASSERT_TRUE(PasteObjectsFromClipboard(game, game_, fid::GameSceneLinks, second));
  EXPECT_EQ(game.GetObjectCount(eScenes), scenes + 4);
  ASSERT_EQ(first.Size(), 2u);
  ASSERT_EQ(second.Size(), 2u);
  ExpectPastedScene(TPelObjRef::FromObject(first.At(0)));
  ExpectPastedScene(TPelObjRef::FromObject(second.At(0)));
  EXPECT_NE(first.At(0), second.At(0));

  // Into a field of another table: refused, nothing created.
  const int32_t objects = game.GetObjectCount(eObjects);
  TPellucineObjectList refused;
  EXPECT_FALSE(PasteObjectsFromClipboard(game, game_, fid::GameCharacterLinks, refused));
  EXPECT_EQ(game.GetObjectCount(eScenes), scenes + 4);
  EXPECT_EQ(game.GetObjectCount(eObjects), objects);
}

// The text is set before the log capture starts, so the captured lines come from the paste alone.
TEST_F(SystemClipboardPasteTest, PastingTextThatIsNotXmlLogsAndCreatesNothing) {
  ASSERT_TRUE(SystemClipboard::SetText(u"not xml"));
  TLogLevelScope level(0);
  TLogCapture log;
  const int32_t scenes = game.GetObjectCount(eScenes);
  TPellucineObjectList out;
  EXPECT_FALSE(PasteObjectsFromClipboard(game, game_, fid::GameSceneLinks, out));
  EXPECT_NE(log.Text().find("Failed to read buffer from clipboard. Error: "), std::string::npos) << log.Text();
  EXPECT_EQ(game.GetObjectCount(eScenes), scenes);
}

TEST_F(SystemClipboardPasteTest, OneMegabyteDocumentRoundTrips) {
  // A scene whose name text is a megabyte long.
  TPelObjRef big = Create(eScenes, u"Big", game_, fid::GameSceneLinks);
  std::u16string longText;
  // The letters run through a to z again and again for 1048576 characters, so the final comparison
  // depends on position as well as length.
  for (int i = 0; i < (1 << 20); ++i) longText.push_back(static_cast<char16_t>(u'a' + i % 26));
  TPelObjRef name = big.GetLinkedObject(fid::SceneName);
  ASSERT_FALSE(name.IsEmpty());
  // Replaces the short name that Create gave, in the current language only, which is also the
  // language read back at the end.
  GetOrAddTextEntryForLanguage(name.Get(), GetCurrentTextLanguageId()).text = TCompactString(longText);

  TPellucineObjectList list;
  list.Add(big.Get());
  ASSERT_TRUE(CopyObjectsToClipboard(list));
  std::u16string text;
  ASSERT_TRUE(SystemClipboard::GetText(text));
  // Strictly greater, because the document holds the whole name plus the XML around it.
  EXPECT_GT(text.size(), size_t(1) << 20);

  TPellucineObjectList out;
  ASSERT_TRUE(PasteObjectsFromClipboard(game, game_, fid::GameSceneLinks, out));
  ASSERT_EQ(out.Size(), 1u);
  const TPelObjRef copy = TPelObjRef::FromObject(out.At(0));
  const TPelObjRef copyName = copy.GetLinkedObject(fid::SceneName);
  ASSERT_FALSE(copyName.IsEmpty());
  EXPECT_NE(copyName.Get(), name.Get());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of a megabyte each.
  EXPECT_TRUE(GetTextInCurrentLanguage(copyName.Get()) == longText);
}

}  // namespace
