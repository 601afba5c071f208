// The clipboard database: copying object sets in, pasting them into a
// database under a parent field, the stash, and the system clipboard side of
// copy and paste (under a private Xvfb server).
#include <string>

#include "database/Clipboard.h"
#include "foundation/SystemClipboard.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/database/RuntimeTestSupport.h"
#include "tests/foundation/ClipboardVideo.h"

// SDL's video start opens the session bus, and libdbus keeps a few blocks
// until its own shutdown, which this SDL never calls.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using pel_runtime_test::RuntimeTest;

// Replaces the clipboard's text forms in the installed services record (the
// test's TServicesScope puts the old ones back).
void InstallTextForms(TDatabaseTextWriter writer, TDatabaseTextReader reader) {
  // Starting from a copy of the installed record keeps the other services as they are; only the
  // text pair changes. A null pointer for either half stands for that half not being installed,
  // which the refusal tests rely on.
  TServices services = GetServices();
  services.clipboardText = {writer, reader};
  InstallServices(services);
}

// The fixture's scenes live in the game database, while each test builds its own
// TPellucineClipboard. Counts in the game therefore have to be compared with a value taken
// beforehand, whereas counts in a new clipboard start at zero.
class ClipboardTest : public RuntimeTest {
 protected:
  // Two scenes; the first holds two objects, the first object links an
  // animation owned by the second object (inside the set) and a condition
  // outside it.
  void SetUp() override {
    game_ = game.GetGame();
    outside = Variable(u"outside", true);
    s1 = Create(eScenes, u"S1", game_, fid::GameSceneLinks);
    s2 = Create(eScenes, u"S2", game_, fid::GameSceneLinks);
    o1 = Create(eObjects, u"O1", s1, fid::SceneObjects);
    o2 = Create(eObjects, u"O2", s1, fid::SceneObjects);
    // A2 belongs to O2 but is linked from O1, so the link crosses between two siblings of the same
    // scene. A paste has to translate such a link to the new copy, while the link to the outside
    // condition has to stay as it is.
    a2 = Create(eAnimations, u"A2", o2, fid::ObjectAnimations);
    o1.SetLink(fid::ObjectAnimation, a2, false);
    o1.SetLink(fid::ObjectCondition, outside, false);
  }

  // The order S1, S2 matters: the paste test expects the top copies to come out in the order in
  // which they were listed.
  TPellucineObjectList Scenes() {
    TPellucineObjectList list;
    list.Add(s1.Get());
    list.Add(s2.Get());
    return list;
  }

  int32_t Count(int32_t table) { return game.GetObjectCount(table); }

  // The copy of O1 under a pasted S1.
  static TPelObjRef FirstObject(const TPelObjRef& scene) {
    TPellucineObjectList objects;
    scene.GetLinksOrdered(fid::SceneObjects, objects);
    // A scene without objects gives an empty handle instead of reading index 0 of an empty list,
    // so callers should check the result before using the object.
    return objects.IsEmpty() ? TPelObjRef() : TPelObjRef::FromObject(objects.At(0));
  }

  // The game_ handle is the root object that owns the scenes; the inherited game is the database
  // itself. Pasting needs both, the database as target and game_ as parent.
  TPelObjRef game_, outside, s1, s2, o1, o2, a2;
};

TEST_F(ClipboardTest, ClipboardDatabaseHasTheGameTablesAndItsOwnGameObject) {
  TPellucineClipboard clipboard;
  EXPECT_EQ(clipboard.GetTableCount(), 44);
  ASSERT_NE(clipboard.GetGameObject(), nullptr);
  EXPECT_EQ(clipboard.GetGameTypeGroup()->GetObjectElementId(), kClipboardGameNameId);
  EXPECT_NE(clipboard.GetGameTypeGroup()->FindField(kClipboardObjectsField), nullptr);
  EXPECT_NE(clipboard.GetGameTypeGroup()->FindField(kClipboardParentTableField), nullptr);
  EXPECT_NE(clipboard.GetGameTypeGroup()->FindField(kClipboardParentFieldField), nullptr);
  EXPECT_EQ(clipboard.GetTableTypeGroup(eScenes)->FindField(fid::SceneObjects)->GetKind(), eFieldLinkList);
  // The clipboard's own game object was found above, yet all 44 counts are zero, so that object is
  // not counted in any table.
  for (int32_t t = 0; t < 44; ++t) EXPECT_EQ(clipboard.GetObjectCount(t), 0) << t;
}

TEST_F(ClipboardTest, AddObjectsCopiesSubtreesOnceWithTheirIds) {
  TPellucineClipboard clipboard;
  // The list ends up with four entries, S1, S2, O2 and S1 again, but only two separate trees. The
  // counts below show that O2, already reached through S1, and the repeated S1 add no second copy.
  TPellucineObjectList listed = Scenes();
  listed.Add(o2.Get());  // inside S1 already
  listed.Add(s1.Get());  // twice
  clipboard.AddObjects(listed);
  EXPECT_EQ(clipboard.GetObjectCount(eScenes), 2);
  EXPECT_EQ(clipboard.GetObjectCount(eObjects), 2);
  EXPECT_EQ(clipboard.GetObjectCount(eAnimations), 1);
  EXPECT_EQ(clipboard.GetObjectCount(eConditions), 0) << "a linked object outside the trees is not copied";
  TPelObjRef copy;
  // Copies in the clipboard keep the ids of their originals, so the original's link finds the copy
  // here. Pasted copies differ: they get new ids.
  ASSERT_TRUE(clipboard.ResolveLink(a2.GetIdLink(), copy, false));
  EXPECT_EQ(copy.GetName().ToWString(), u"A2");
  TPellucineObjectList objects;
  TPelObjRef::FromPointer(clipboard.GetGameObject()).GetLinks(kClipboardObjectsField, false, objects);
  // The list field keeps one entry for each object given, duplicates and nested ones included, so
  // it holds 4 although only 2 scenes were copied as trees.
  EXPECT_EQ(objects.Size(), 4u);
}

TEST_F(ClipboardTest, PastingTwiceGivesIndependentSetsWithLinksInside) {
  TPellucineClipboard clipboard;
  clipboard.AddObjects(Scenes());
  // Taken before the first paste because the game already holds the fixture's own two scenes and
  // two objects. Two pastes of two scenes with two objects between them must add exactly 4 to each
  // count.
  const int32_t scenesBefore = Count(eScenes), objectsBefore = Count(eObjects);

  TPellucineObjectList first, second;
  ASSERT_TRUE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, first));
  ASSERT_TRUE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, second));
  ASSERT_EQ(first.Size(), 2u);
  ASSERT_EQ(second.Size(), 2u);
  EXPECT_EQ(Count(eScenes), scenesBefore + 4);
  EXPECT_EQ(Count(eObjects), objectsBefore + 4);

  // Top copies follow the existing scenes, in copy order.
  TPellucineObjectList scenes;
  game_.GetLinksOrdered(fid::GameSceneLinks, scenes);
  ASSERT_EQ(scenes.Size(), 6u);
  EXPECT_EQ(scenes.At(0), s1.Get());
  EXPECT_EQ(scenes.At(1), s2.Get());
  EXPECT_EQ(scenes.At(2), first.At(0));
  EXPECT_EQ(scenes.At(3), first.At(1));
  EXPECT_EQ(scenes.At(4), second.At(0));

  // Both sets go through the same checks, because the second paste must not depend on, or link
  // into, what the first one created.
  for (const TPellucineObjectList* set : {&first, &second}) {
    const TPelObjRef scene = TPelObjRef::FromObject(set->At(0));
    // The game still holds the original S1, so its copy needs another id. Only the name is carried
    // over unchanged.
    EXPECT_NE(scene.GetIdLink().objectId, s1.GetIdLink().objectId);
    EXPECT_EQ(scene.GetName().ToWString(), u"S1");
    EXPECT_EQ(scene.GetParent().Get(), game_.Get());
    const TPelObjRef object = FirstObject(scene);
    ASSERT_FALSE(object.IsEmpty());
    EXPECT_NE(object.Get(), o1.Get());
    EXPECT_EQ(object.GetParent().Get(), scene.Get()) << "the subtree keeps its structure";
    // The animation link points at this set's copy of A2, the condition
    // link still at the original outside the set.
    const TPelObjRef animation = object.GetLinkedObject(fid::ObjectAnimation);
    EXPECT_EQ(animation.GetName().ToWString(), u"A2");
    EXPECT_NE(animation.Get(), a2.Get());
    // Two steps up from the animation copy lead through the copy of O2 to the pasted scene. This
    // proves that the link was moved to the copy in the same set and not just to some animation
    // named A2.
    EXPECT_EQ(animation.GetParent().GetParent().Get(), scene.Get());
    EXPECT_EQ(object.GetLinkedObject(fid::ObjectCondition).Get(), outside.Get());
  }
  // Checking each set against the original is not enough, since both could share one copy of A2.
  // Comparing the two targets directly rules that out.
  EXPECT_NE(FirstObject(TPelObjRef::FromObject(first.At(0))).GetLinkedObject(fid::ObjectAnimation).Get(),
            FirstObject(TPelObjRef::FromObject(second.At(0))).GetLinkedObject(fid::ObjectAnimation).Get());
  // The originals are untouched.
  EXPECT_EQ(o1.GetLinkedObject(fid::ObjectAnimation).Get(), a2.Get());
}

TEST_F(ClipboardTest, PastingIntoAFieldOfAnotherTableCreatesNothing) {
  TPellucineClipboard clipboard;
  clipboard.AddObjects(Scenes());
  const int32_t scenesBefore = Count(eScenes), objectsBefore = Count(eObjects);
  struct Case {
    const char* what;
    TPelObjRef parent;
    int32_t field;
  };
  // Each row fails for a different reason: a link field meant for another table, a field missing
  // from the parent's table, ids outside the valid range on both sides, and a field that holds no
  // links. All must be refused before any object is created.
  const Case cases[] = {
      {"link table of another table", game_, fid::GameCharacterLinks},
      {"field the parent's table lacks", game_, fid::SceneObjects},
      {"field id below the dictionary", game_, 5},
      {"negative field id", game_, -7},
      {"field id beyond the map", game_, 100000},
      {"plain int field", s2, fid::SceneBrightness},
  };
  for (const Case& c : cases) {
    TPellucineObjectList pasted;
    pasted.Add(o2.Get());  // must survive a refused paste
    EXPECT_FALSE(clipboard.PasteInto(game, c.parent, c.field, pasted)) << c.what;
    EXPECT_EQ(pasted.Size(), 1u) << c.what;
    EXPECT_EQ(Count(eScenes), scenesBefore) << c.what;
    EXPECT_EQ(Count(eObjects), objectsBefore) << c.what;
  }
}

// Nothing to paste counts as success, and the result list is emptied. A refused paste, by
// contrast, returns false and leaves the caller's list as it was.
TEST_F(ClipboardTest, EmptySetPastesNothingAndSucceeds) {
  TPellucineClipboard clipboard;
  clipboard.AddObjects(TPellucineObjectList());
  TPellucineObjectList pasted;
  pasted.Add(o2.Get());
  const int32_t scenesBefore = Count(eScenes);
  EXPECT_TRUE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, pasted));
  EXPECT_TRUE(pasted.IsEmpty());
  EXPECT_EQ(Count(eScenes), scenesBefore);
}

TEST_F(ClipboardTest, ObjectsOwningEachOtherDoNotLoopTheCopy) {
  // Only broken data makes an object own its owner; the copy must end.
  TPellucineClipboard clipboard;
  clipboard.AddObjects(Scenes());
  TPelObjRef sceneCopy, objectCopy;
  ASSERT_TRUE(clipboard.ResolveLink(s1.GetIdLink(), sceneCopy, false));
  ASSERT_TRUE(clipboard.ResolveLink(o2.GetIdLink(), objectCopy, false));
  TLinkList looped;
  // The flag true marks the entry as a child link. O2's copy lies below S1's copy, so making S1
  // its child closes the ring S1, O2, S1, and a copy that simply followed child links would never
  // end.
  looped.push_back(TLinkValue::ForField(sceneCopy.GetIdLink(), fid::ObjectAnimations, true));
  const TFieldDescriptor* d = objectCopy.Get()->GetTypeGroup()->FindField(fid::ObjectAnimations);
  ASSERT_NE(d, nullptr);
  // The list is written straight into the field's storage, so the setters get no chance to reject
  // or adjust a scene placed in an animation field.
  AsLinkListValue(objectCopy.Get()->GetFieldAddress(*d)) = looped;
  TPellucineObjectList pasted;
  EXPECT_TRUE(clipboard.PasteInto(game, game_, fid::GameSceneLinks, pasted));
  EXPECT_EQ(pasted.Size(), 2u);
}

TEST_F(ClipboardTest, ReadTextRefusesEmptyOversizedAndWithoutReader) {
  TPellucineClipboard clipboard;
  TLogLevelScope level(0);
  TLogCapture log;
  EXPECT_FALSE(clipboard.ReadText(u""));
  // The callback changes nothing. The scope is needed for its end, when the services that were
  // installed before the test come back, even if an assertion leaves the test early.
  TServicesScope services([](TServices&) {});
  const TDatabaseTextWriter writer = GetServices().clipboardText.writer;
  InstallTextForms(writer, nullptr);
  EXPECT_FALSE(clipboard.ReadText(u"<x/>"));
  EXPECT_TRUE(log.Contains("no project text reader is installed"));

  // Static so that the lambda can set it without a capture. A static keeps its value if the test
  // is run again in the same process, hence the separate reset on the next line.
  static bool called;
  called = false;
  InstallTextForms(writer, [](TPellucine&, const std::u16string&) { return called = true; });
  // The limit is a setting outside the clipboard object, so it must be put back at the end. The
  // checks in between use EXPECT, which carries on after a failure; an ASSERT there could skip the
  // restore.
  const size_t limit = GetClipboardTextLimit();
  SetClipboardTextLimit(100);
  // 60 units of three UTF-8 bytes each: 180 bytes.
  EXPECT_FALSE(clipboard.ReadText(std::u16string(60, u'\u4e2d')));
  EXPECT_FALSE(clipboard.ReadText(std::u16string(101, u'a')));
  EXPECT_TRUE(log.Contains("refused a text larger than the limit of 100 bytes"));
  EXPECT_FALSE(called);
  // With one byte per letter, 101 letters were one too many and 100 are accepted, so the limit
  // itself is still allowed.
  EXPECT_TRUE(clipboard.ReadText(std::u16string(100, u'a')));
  EXPECT_TRUE(called);
  SetClipboardTextLimit(limit);
}

TEST_F(ClipboardTest, StashTakesASubtreeWithItsReferrersAndRestoresIt) {
  // Two referrers stay outside the stashed tree: hero links its root, watcher links an object deep
  // inside it. Restoring must repair both kinds of link.
  TPelObjRef hero = Create(eCharacters, u"hero");
  hero.SetLink(fid::CharacterScene, s1, false);
  TPelObjRef watcher = Create(eObjects, u"watcher", s2, fid::SceneObjects);
  watcher.SetLink(fid::ObjectAnimation, a2, false);
  // Links are plain ids that stay usable after the objects are gone, so they are read before the
  // deletion and serve for every later lookup.
  const TLink s1Link = s1.GetIdLink();
  const TLink a2Link = a2.GetIdLink();

  TPellucineClipboard clipboard;
  clipboard.StashObjectTree(s1);
  TPellucineObjectList stashed;
  clipboard.GetStashedObjects(stashed);
  // S1 first, then its subtree (the objects and the texts they own).
  ASSERT_GE(stashed.Size(), 4u);
  EXPECT_EQ(stashed.At(0)->GetIdLink(), s1Link);
  // Compares by id link, so a stashed copy counts as the same object as its original.
  auto holds = [&](const TPelObjRef& o) {
    for (const TPellucineObject* x : stashed)
      if (x->GetIdLink() == o.GetIdLink()) return true;
    return false;
  };
  EXPECT_TRUE(holds(o1) && holds(o2) && holds(a2));
  EXPECT_FALSE(holds(outside) || holds(s2) || holds(hero));
  EXPECT_EQ(clipboard.GetStashDepth(), 1u);

  // Deleting has to come after the stash: it empties the links in hero and watcher, and from then
  // on the game no longer shows who referred to the tree.
  TPelObjRef(s1).DeleteObject();
  TPelObjRef gone;
  EXPECT_FALSE(game.ResolveLink(s1Link, gone, false));
  EXPECT_TRUE(hero.GetLinkedObject(fid::CharacterScene).IsEmpty());
  EXPECT_TRUE(watcher.GetLinkedObject(fid::ObjectAnimation).IsEmpty());

  TPelObjRef restored;
  clipboard.RestoreStash(restored, s1Link, game);
  ASSERT_FALSE(restored.IsEmpty());
  // A restore brings the object back under its old id and old parent, unlike a paste, which
  // creates new ids and takes the parent from the caller.
  EXPECT_EQ(restored.GetIdLink(), s1Link);
  EXPECT_EQ(restored.GetParent().Get(), game_.Get());
  EXPECT_EQ(clipboard.GetStashDepth(), 0u);
  EXPECT_EQ(clipboard.GetObjectCount(eScenes), 0) << "restored objects leave the clipboard";
  // The referrers point at the restored objects again; the subtree is whole.
  EXPECT_EQ(hero.GetLinkedObject(fid::CharacterScene).Get(), restored.Get());
  EXPECT_EQ(watcher.GetLinkedObject(fid::ObjectAnimation).GetIdLink(), a2Link);
  const TPelObjRef object = FirstObject(restored);
  EXPECT_EQ(object.GetName().ToWString(), u"O1");
  EXPECT_EQ(object.GetLinkedObject(fid::ObjectAnimation).GetIdLink(), a2Link);
  EXPECT_EQ(object.GetLinkedObject(fid::ObjectCondition).Get(), outside.Get());
  TPellucineObjectList scenes;
  game_.GetLinksOrdered(fid::GameSceneLinks, scenes);
  // Two scenes again means that the restored S1 was linked into the game once, without a duplicate
  // entry.
  EXPECT_EQ(scenes.Size(), 2u);
}

// The stash works as a stack: the last tree stashed is the one reported and dropped first. Each
// query also replaces the list's previous contents, which is why the same list can be used
// throughout.
TEST_F(ClipboardTest, DropStashPopsTheTopEntry) {
  TPellucineClipboard clipboard;
  clipboard.StashObjectTree(s1);
  clipboard.StashObjectTree(s2);
  EXPECT_EQ(clipboard.GetStashDepth(), 2u);
  TPellucineObjectList top;
  clipboard.GetStashedObjects(top);
  ASSERT_FALSE(top.IsEmpty());
  EXPECT_EQ(top.At(0)->GetIdLink(), s2.GetIdLink());
  clipboard.DropStash(s2.GetIdLink());
  clipboard.GetStashedObjects(top);
  EXPECT_EQ(top.At(0)->GetIdLink(), s1.GetIdLink());
  clipboard.DropStash(s1.GetIdLink());
  clipboard.DropStash(s1.GetIdLink());  // nothing left: no effect
  clipboard.GetStashedObjects(top);
  EXPECT_TRUE(top.IsEmpty());
  // Starts with a real object so that the check below can tell a cleared handle from one left
  // untouched when there is nothing to restore.
  TPelObjRef out = s2;
  clipboard.RestoreStash(out, s1.GetIdLink(), game);
  EXPECT_EQ(out.Get(), nullptr);
}

// ---- the system clipboard ----

class SystemClipboardCopyTest : public ClipboardTest {
 protected:
  void SetUp() override {
    ClipboardTest::SetUp();
    // Both halves are remembered so that a test can replace one and pass the other on unchanged.
    mReader = GetServices().clipboardText.reader;
    mWriter = GetServices().clipboardText.writer;
    std::string skip;
    // Where the private video server cannot start, the test is skipped rather than failed. The
    // skip in SetUp also keeps the test body from running.
    if (!mVideo.Start(skip)) GTEST_SKIP() << skip;
  }
  static std::u16string Clip() {
    std::u16string text;
    EXPECT_TRUE(SystemClipboard::GetText(text));
    return text;
  }

  // Created with the fixture, so it records the services before a test body can swap the text
  // forms, and restores them when the fixture is destroyed.
  TServicesScope mServices{[](TServices&) {}};
  TClipboardVideo mVideo;
  TDatabaseTextWriter mWriter = nullptr;
  TDatabaseTextReader mReader = nullptr;
};

TEST_F(SystemClipboardCopyTest, FailedCopyLeavesTheUsersClipboardAndReportsFailure) {
  TLogLevelScope level(0);
  ASSERT_TRUE(SystemClipboard::SetText(u"the user's text"));
  // Three ways to fail follow: no writer at all, a writer that leaves partial text and reports
  // failure, and one that reports success with empty text. After each, the earlier text must still
  // be there, so the clipboard may be written only once the result is known to be good.
  InstallTextForms(nullptr, mReader);
  EXPECT_FALSE(CopyObjectsToClipboard(Scenes()));
  EXPECT_EQ(Clip(), u"the user's text");
  InstallTextForms([](TPellucine&, std::u16string& text) { text = u"partial"; return false; }, mReader);
  EXPECT_FALSE(CopyObjectsToClipboard(Scenes()));
  EXPECT_EQ(Clip(), u"the user's text");
  InstallTextForms([](TPellucine&, std::u16string& text) { text.clear(); return true; }, mReader);
  EXPECT_FALSE(CopyObjectsToClipboard(Scenes()));
  EXPECT_EQ(Clip(), u"the user's text");
}

TEST_F(SystemClipboardCopyTest, CopyHandsTheClipboardDatabaseToTheWriter) {
  // Static because the writer lambda takes no captures; it records what it sees and the test
  // checks the numbers after the copy has returned.
  static int32_t scenes, objects, listed;
  InstallTextForms(
      [](TPellucine& db, std::u16string& text) {
        scenes = db.GetObjectCount(eScenes);
        objects = db.GetObjectCount(eObjects);
        TPellucineObjectList l;
        TPelObjRef::FromPointer(db.GetGameObject()).GetLinks(kClipboardObjectsField, false, l);
        listed = static_cast<int32_t>(l.Size());
        text = u"<?xml version=\"1.0\"?><copied/>";
        return true;
      },
      mReader);
  EXPECT_TRUE(CopyObjectsToClipboard(Scenes()));
  EXPECT_EQ(Clip(), u"<?xml version=\"1.0\"?><copied/>");
  EXPECT_EQ(scenes, 2);
  EXPECT_EQ(objects, 2);
  EXPECT_EQ(listed, 2);
}

TEST_F(SystemClipboardCopyTest, PasteRefusesEmptyAndOversizedClipboardText) {
  // Counts reader calls. It must still be 0 at the end, which shows that both texts were refused
  // before any parsing began.
  static int reads;
  reads = 0;
  InstallTextForms(mWriter, [](TPellucine&, const std::u16string&) { ++reads; return true; });
  TLogLevelScope level(0);
  TLogCapture log;
  const int32_t scenesBefore = Count(eScenes);
  TPellucineObjectList pasted;
  ASSERT_TRUE(SystemClipboard::SetText(u""));
  EXPECT_FALSE(PasteObjectsFromClipboard(game, game_, fid::GameSceneLinks, pasted));
  const size_t limit = GetClipboardTextLimit();
  SetClipboardTextLimit(1000);
  // 5000 ASCII letters make 5000 bytes, five times the limit just set, and the log message names
  // that size.
  ASSERT_TRUE(SystemClipboard::SetText(std::u16string(5000, u'x')));
  EXPECT_FALSE(PasteObjectsFromClipboard(game, game_, fid::GameSceneLinks, pasted));
  SetClipboardTextLimit(limit);
  EXPECT_TRUE(log.Contains("refused a text of 5000 bytes")) << log.Text();
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(Count(eScenes), scenesBefore);
}

}  // namespace
