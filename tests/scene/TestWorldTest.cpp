// The test world: what it builds, and its round trip through the project
// XML writer and reader with every field and link kept.
#include <gtest/gtest.h>

#include <string>

#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/FieldKinds.h"
#include "database/FieldValue.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/TextConvert.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"
#include "storage/ProjectXmlReader.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TestWorld.h"

namespace {

// The fields in which two objects differ. The database never counts two
// text-language lists as equal; they are compared entry by entry here.
TFieldDifferenceList Differences(const TPellucineObject& a, const TPellucineObject& b) {
  TFieldDifferenceList differences;
  a.CompareWith(b, differences);
  // The predicate answers true for a difference to be dropped. It starts from the complete list,
  // so a field of another kind is never lost by accident.
  std::erase_if(differences, [&](const TFieldDifference& d) {
    const auto* mine = static_cast<const TTextLanguageList*>(a.GetValue(d.fieldId, eFieldTextLanguageList));
    const auto* theirs = static_cast<const TTextLanguageList*>(b.GetValue(d.fieldId, eFieldTextLanguageList));
    // No language list on one side, or a different number of entries, is a real difference and
    // stays in the list.
    if (!mine || !theirs || mine->size() != theirs->size()) return false;
    for (size_t i = 0; i < mine->size(); ++i) {
      const TextLanguageEntry& x = (*mine)[i];
      const TextLanguageEntry& y = (*theirs)[i];
      // Entries are compared by position, so the same languages in another order still count as
      // different.
      if (x.languageId != y.languageId || !TCompactString::Equals(x.text, y.text) ||
          !TCompactString::Equals(x.speechPath, y.speechPath))
        return false;
    }
    return true;
  });
  return differences;
}

std::u16string Name(const TPelObjRef& object) { return object.GetName().ToWString(); }

// Checks the links in the database against the handles the world gives out, so that other tests
// can use either way to an object and arrive at the same one.
TEST(TestWorld, HandsBackEveryObjectLinkedWhereTheGameFindsIt) {
  TTestWorld world;
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameFirstScene).IsSameAs(world.street.Get()));
  EXPECT_TRUE(world.gameObject.GetLinkedObject(fid::GameFirstCharacter).IsSameAs(world.hero.Get()));
  EXPECT_TRUE(world.menu.GetBool(fid::SceneIsMenu));
  TPellucineObjectList list;
  world.street.GetLinks(fid::SceneObjects, true, list);
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0), world.door.Get());
  EXPECT_EQ(world.door.GetPoint(fid::ObjectPosition)->x, 600);
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterScene).IsSameAs(world.street.Get()));
  EXPECT_TRUE(world.hero.GetLinkedObject(fid::CharacterCurrentOutfit).IsSameAs(world.outfit.Get()));
  for (const auto* animations : {&world.walkAnimations, &world.standingAnimations, &world.talkAnimations}) {
    ASSERT_EQ(animations->size(), 4u);
    // The parent and the link lists are separate relations: here the outfit has to be the parent
    // of the animations, and further down its walk field has to link to four of them.
    for (const TPelObjRef& a : *animations) EXPECT_TRUE(a.GetParent().IsSameAs(world.outfit.Get()));
  }
  // One list serves the whole test and is cleared before each further GetLinks, so that a count
  // belongs to a single field.
  list.Clear();
  world.outfit.GetLinks(fid::OutfitWalkAnimations, true, list);
  EXPECT_EQ(list.Size(), 4u);
  list.Clear();
  world.inventory.GetLinks(fid::InterfaceButtons, true, list);
  EXPECT_EQ(list.Size(), 5u);
  EXPECT_EQ(world.lookButton.GetInt(fid::ButtonType), eButtonCommand);
  EXPECT_EQ(world.slotButton.GetInt(fid::ButtonType), eButtonPlaceholder);
  list.Clear();
  world.gameObject.GetLinks(fid::GameItems, true, list);
  EXPECT_EQ(list.Size(), 2u);
  list.Clear();
  world.doorAction.GetLinks(fid::ActionActionParts, true, list);
  EXPECT_EQ(list.Size(), 2u);
  EXPECT_EQ(world.doorActionParts[1].GetInt(fid::ActionPartCommand), acmd::MakePause);
  list.Clear();
  world.dialog.GetLinks(fid::DialogDialogParts, true, list);
  EXPECT_EQ(list.Size(), 2u);
  EXPECT_EQ(Name(world.dialogParts[1]), u"Bye");
}

// Writes the world to text, loads that text from a file into a second game, and compares the two
// in three ways: the document written again, the stored fields object by object, and a few links
// followed by name.
TEST(TestWorld, SurvivesTheProjectXmlRoundTripWithEveryFieldAndLink) {
  TTestWorld world;
  const std::u16string text = WriteProjectToString(world.Game());
  ASSERT_FALSE(text.empty());
  storage_test::TTempFolder folder;
  // The reader takes a path, so the text goes through a file as UTF-8. The folder object has to
  // stay alive until the load is done.
  storage_test::WriteWholeFile(folder / "world.ped", ToUtf8(text));
  TPellucineGame back;
  ASSERT_TRUE(LoadPedFile(back, FromUtf8(folder / "world.ped"), u"", kProjectData, kLoadModeSingle, nullptr, nullptr,
                          nullptr));
  // Written again, the document is the same, every field and link in it.
  EXPECT_EQ(ToUtf8(WriteProjectToString(back)), ToUtf8(text));
  // Object by object, every stored field equal.
  int32_t compared = 0;
  // The comparison of the texts cannot show a field the writer leaves out, since it would be
  // absent from both. The objects themselves are therefore compared as well.
  for (int32_t table = 0; table < kGameTableCount; ++table) {
    TTable* here = world.Game().GetTableByIndex(table);
    TTable* there = back.GetTableByIndex(table);
    ASSERT_TRUE(here && there);
    // The loop below walks the original's objects only, so a surplus object in the loaded game
    // would show up nowhere but in this count.
    EXPECT_EQ(there->GetObjectCount(), here->GetObjectCount()) << "table " << table;
    for (TPellucineObject* a : here->GetObjects()) {
      // The list of objects may have empty places, which have nothing to compare.
      if (!a) continue;
      // Looks up by id and not by position, because links name objects by their id and the ids
      // have to survive the round trip.
      TPellucineObject* b = there->FindById(a->GetObjectId());
      ASSERT_NE(b, nullptr) << "table " << table << " id " << a->GetObjectId();
      TFieldDifferenceList differences = Differences(*a, *b);
      EXPECT_TRUE(differences.empty()) << "table " << table << " id " << a->GetObjectId() << " field "
                                       << (differences.empty() ? 0 : differences.front().fieldId) << " " << (differences.empty() ? std::string() : ToUtf8(differences.front().here)) << " | " << (differences.empty() ? std::string() : ToUtf8(differences.front().there));
      ++compared;
    }
  }
  // Guards against a loop that passes because it had nothing to compare.
  EXPECT_GT(compared, 30);
  EXPECT_TRUE(Differences(*world.Game().GetGameObject(), *back.GetGameObject()).empty());
  // Links resolve to the same objects.
  TPelObjRef hero;
  // The names are searched in the loaded game, so the links followed from here stay within it and
  // cannot lead back to the first world.
  ASSERT_TRUE(back.FindObjectByName(u"Hero", eCharacters, hero));
  EXPECT_EQ(Name(hero.GetLinkedObject(fid::CharacterCurrentOutfit)), u"Hero outfit");
  EXPECT_EQ(Name(back.GetGame().GetLinkedObject(fid::GameFirstScene)), u"Street");
  TPelObjRef door;
  ASSERT_TRUE(back.FindObjectByName(u"Door", eObjects, door));
  EXPECT_EQ(Name(door.GetParent()), u"Street");
  TPelObjRef action;
  ASSERT_TRUE(back.FindObjectByName(u"Door: Look", eActions, action));
  EXPECT_EQ(Name(action.GetLinkedObject(fid::ActionCommand)), u"Look");
  // Every link but the character's scene, which is run-time state (a
  // savegame's, not the project's).
  EXPECT_TRUE(hero.GetLinkedObject(fid::CharacterScene).IsEmpty());
  // The hero's scene is the one link that is left out, so the loaded table is shorter by exactly
  // 1; any other lost or doubled link would break the count.
  EXPECT_EQ(back.GetLinkTable().size(), world.Game().GetLinkTable().size() - 1);
}

}  // namespace
