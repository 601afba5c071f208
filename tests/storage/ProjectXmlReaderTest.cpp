// The XML project reader over hand-written documents: the fixture project,
// the two-pass load, broken documents, the per-kind reading rules, savegame
// data and the clipboard's text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ProjectTestSupport.h"
#include "database/FieldValue.h"
#include "database/ObjRef.h"
#include "database/TableIndex.h"
#include "storage/ProjectXmlReader.h"
#include "foundation/PasswordCipher.h"
#include "storage/ComposedFileFlags.h"
#include "storage/File.h"

namespace {

using namespace project_test;

// The Game stands outside the tables, so its link pairs id 1 with table -1. Links are built as id
// first, then table: TLink(2, eObjects) is object 2 of the Objects table.
constexpr TLink kGame(1, -1);

// A preload keeps its parsed document outside the database, where it would outlive a test that
// stops between the two passes. Releasing it in TearDown, which runs after a failed assertion too,
// keeps a later test from starting with a document already held.
class ProjectXmlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLogLevel(1); }
  void TearDown() override { ReleaseProjectDocument(); }

  // GoogleTest builds a new fixture object for each test, so files don't pass from one test to the
  // next. Within a test, a second LoadText under the same name writes to the same path again.
  TTempFolder folder;
};

// Checks both halves of the parent relation: the parent object and the field of the parent that
// lists the child. The fatal assertion leaves this helper alone, not the calling test, and it
// needs the void return type. It also keeps the two checks below from following a null pointer.
void ExpectParent(const TPellucine& db, int32_t table, int32_t id, const TLink& parent, int32_t field) {
  const TPellucineObject* o = Find(db, table, id);
  ASSERT_NE(o, nullptr) << "table " << table << " id " << id;
  EXPECT_EQ(o->GetParentLink(), parent) << "table " << table << " id " << id;
  EXPECT_EQ(o->GetParentField(), field) << "table " << table << " id " << id;
}

// Looks for an exact match of source, target and field. The linear search doesn't depend on the
// index being sorted, so it gives a right answer whatever the order of the records.
bool HasLinkRecord(const TPellucine& db, const TLink& from, const TLink& to, int32_t field) {
  const TLinkRecord wanted{from, to, field};
  const auto& records = db.GetLinkTable();
  return std::find(records.begin(), records.end(), wanted) != records.end();
}

TEST_F(ProjectXmlReaderTest, FixtureLoadsWithEveryChildUnderItsParent) {
  TPellucineGame db;
  TLogCapture log(2);
  // Starts at a value the file doesn't hold, so that the 199 expected below can come from the load
  // alone.
  int32_t version = -1;
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(FixtureProject()), u"", kProjectData, kLoadModeSingle, &version,
                          nullptr, nullptr));
  EXPECT_EQ(version, 199);
  // Count answers -1 for a table that doesn't exist, so the 0 for Texts below also shows that the
  // table is there and merely empty.
  EXPECT_EQ(Count(db, eCharacters), 1);
  EXPECT_EQ(Count(db, eScenes), 2);
  EXPECT_EQ(Count(db, eObjects), 3);
  EXPECT_EQ(Count(db, eLoadings), 1);
  EXPECT_EQ(Count(db, eTexts), 0);

  // Scenes, characters and loadings hang from the Game, each kind in a child field of its own.
  // Objects hang from their scene, and object 3 from the second one, which shows that children
  // aren't all given to the first parent.
  ExpectParent(db, eScenes, 1, kGame, fid::GameSceneLinks);
  ExpectParent(db, eScenes, 2, kGame, fid::GameSceneLinks);
  ExpectParent(db, eCharacters, 1, kGame, fid::GameCharacterLinks);
  ExpectParent(db, eLoadings, 1, kGame, fid::GameLoading);
  ExpectParent(db, eObjects, 1, TLink(1, eScenes), fid::SceneObjects);
  ExpectParent(db, eObjects, 2, TLink(1, eScenes), fid::SceneObjects);
  ExpectParent(db, eObjects, 3, TLink(2, eScenes), fid::SceneObjects);
  // Parents are noted while reading and set afterwards. An empty list means that every noted
  // record has been dealt with.
  EXPECT_TRUE(db.GetPendingParents().empty());

  // Plain links are in the index, sorted; parent links are not.
  EXPECT_EQ(db.GetLinkTable().size(), 3u);
  EXPECT_TRUE(HasLinkRecord(db, kGame, TLink(1, eScenes), fid::GameFirstScene));
  EXPECT_TRUE(HasLinkRecord(db, kGame, TLink(1, eCharacters), fid::GameFirstCharacter));
  EXPECT_TRUE(HasLinkRecord(db, kGame, TLink(2, eObjects), fid::GameItems));
  EXPECT_EQ(db.GetSortedLinkCount(), -1);
  // The order is checked with the comparison function itself, because the count above is -1 here
  // and says nothing about the order of the records.
  EXPECT_TRUE(std::is_sorted(db.GetLinkTable().begin(), db.GetLinkTable().end(), LinkRecordLess));

  // These messages mark the end of the phases of a complete load. The preload test relies on the
  // second one being absent after its first pass.
  EXPECT_TRUE(log.Contains("Serialization finished. Needed time: "));
  EXPECT_TRUE(log.Contains("SetupParents finished. Needed time: "));
  EXPECT_TRUE(log.Contains("SortLinks finished. Needed time: "));
  // A load in single mode does everything in one call and has no later pass to keep the document
  // for.
  EXPECT_FALSE(IsProjectDocumentHeld());
}

TEST_F(ProjectXmlReaderTest, FixtureValuesOfEveryKind) {
  TPellucineGame db;
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(FixtureProject()), u"", kProjectData, kLoadModeSingle, nullptr,
                          nullptr, nullptr));
  EXPECT_EQ(db.GetRevision(), 7);
  EXPECT_EQ(db.GetProjectType(), 0);
  // The Game isn't found through a table index as the other objects are; the database hands it out
  // directly.
  const TPellucineObject* game = db.GetGameObject();
  EXPECT_EQ(Utf8(game->GetString(fid::GameGameName)), "Small Fixture");
  // The umlauts and the ampersand check the text's whole way: decoded from the file, held as
  // UTF-16 and turned back into UTF-8 for the comparison.
  EXPECT_EQ(Utf8(game->GetString(fid::GameCompanyName)), "Zwölf & Söhne");
  EXPECT_EQ(game->GetStringRef(fid::GameIntro).ToWString(), u"movies/intro.ogv");
  EXPECT_TRUE(game->GetBool(fid::GameFullScreenIntro));
  EXPECT_EQ(game->GetInt(fid::GameHoldTime), 750);
  EXPECT_EQ(*game->GetPoint(fid::GameWindowResolution), TPoint(800, 600));
  EXPECT_EQ(game->GetLastModified(), 5);

  const TPellucineObject* hero = Find(db, eCharacters, 1);
  EXPECT_EQ(hero->GetName().ToWString(), u"Hero");
  EXPECT_EQ(hero->GetOrder(), 1);
  EXPECT_EQ(hero->GetLastModified(), 4);
  // State fields, which project data do not carry, have their start values.
  EXPECT_TRUE(hero->GetBool(fid::CharacterActive));
  EXPECT_FLOAT_EQ(hero->GetFloat(fid::CharacterSize), 100.0f);
  // A TRect is built from left, top, width and height, while the document gives top, left, bottom
  // and right. The last two don't stand for a size, so a mistake in the order or in the conversion
  // shows here.
  const TRect* area = hero->GetRect(fid::CharacterDialogArea);
  EXPECT_EQ(*area, TRect(20, 10, 200, 100));
  const TSprite* box = hero->GetSprite(fid::CharacterDialogSprite);
  EXPECT_EQ(box->GetName().ToWString(), u"box");
  EXPECT_EQ(box->GetPathUtf8().ToWString(), u"gfx/dialog/box.png");
  EXPECT_EQ(box->GetPause(), 3);
  EXPECT_EQ(box->GetTransparency(), TSprite::eTransparencyColorKey);
  EXPECT_EQ(box->GetTransparentColor(), 16711935);
  EXPECT_EQ(box->GetPosition(), TPoint(3, 4));

  // "T339" is ObjectPosition under its number.
  EXPECT_EQ(*Find(db, eObjects, 2)->GetPoint(fid::ObjectPosition), TPoint(-5, 7));
  TPointList polygon;
  // The list getters return the number of entries and fill the list passed in. The polygon's third
  // point, index 2, is its last.
  EXPECT_EQ(Find(db, eObjects, 1)->GetPointList(fid::ObjectPolygon, polygon), 3);
  EXPECT_EQ(polygon[2], TPoint(40, 90));
  TRectList areas;
  // The count is asserted and not just expected, since the lines below index into the list.
  ASSERT_EQ(Find(db, eScenes, 1)->GetRectList(fid::SceneSavegameAreas, areas), 2);
  EXPECT_EQ(areas[0], TRect(0, 0, 150, 100));
  // Both edges belong to a rectangle, so a size of 1 by 1 means that right equals left and bottom
  // equals top.
  EXPECT_EQ(areas[1], TRect(10, 5, 1, 1));
  const TSprite* screen = Find(db, eLoadings, 1)->GetSprite(fid::LoadingSprite);
  EXPECT_EQ(screen->GetTransparency(), TSprite::eTransparencyAlpha);
  EXPECT_EQ(screen->GetPathUtf8().ToWString(), u"gfx/loading.png");
  // The counter stands one past the highest id in use: the objects have the ids 1, 2 and 3, so it
  // is 4.
  EXPECT_EQ(db.GetTableByIndex(eObjects)->GetIdCounter(), 4);
}

// The preload reads just the Game and the Loadings and keeps the parsed document. The full pass
// takes the remaining tables from it, sets up parents and links for everything read in both
// passes, and releases the document.
TEST_F(ProjectXmlReaderTest, PreloadReadsGameAndLoadingsThenFullPassTheRest) {
  TPellucineGame db;
  const std::u16string path = FromUtf8(FixtureProject());
  // One capture spans both passes, so the check that no parents were set up has to stand before
  // the second load adds its messages.
  TLogCapture log(2);
  ASSERT_TRUE(LoadPedFile(db, path, u"", kProjectData, kLoadModePreload, nullptr, nullptr, nullptr));
  EXPECT_TRUE(IsProjectDocumentHeld());
  // Goes through the whole registry instead of a few known tables, so that a table read too early
  // is noticed whichever it is.
  for (int32_t table = 0; table < db.GetTableCount(); ++table)
    EXPECT_EQ(Count(db, table), table == eLoadings ? 1 : 0) << "table " << table;
  // The Game belongs to no table and the loop above can't see it; one of its values shows that it
  // was read.
  EXPECT_EQ(Utf8(db.GetGameObject()->GetString(fid::GameGameName)), "Small Fixture");
  // No parents set up yet: the Loading's record waits for the full pass.
  EXPECT_EQ(Find(db, eLoadings, 1)->GetParentLink(), TLink());
  // The Loading's parent is known from the document but not yet applied. The record has to outlast
  // the preload, because the full pass doesn't read the Loading again.
  EXPECT_FALSE(db.GetPendingParents().empty());
  EXPECT_FALSE(log.Contains("SetupParents finished"));

  ASSERT_TRUE(LoadPedFile(db, path, u"", kProjectData, kLoadModeFull, nullptr, nullptr, nullptr));
  EXPECT_FALSE(IsProjectDocumentHeld());
  // Still one: the full pass leaves out what the preload has read. Reading the Loading again would
  // meet an id already in use.
  EXPECT_EQ(Count(db, eLoadings), 1);
  EXPECT_EQ(Count(db, eCharacters), 1);
  EXPECT_EQ(Count(db, eScenes), 2);
  EXPECT_EQ(Count(db, eObjects), 3);
  EXPECT_EQ(Utf8(db.GetGameObject()->GetString(fid::GameGameName)), "Small Fixture");
  ExpectParent(db, eLoadings, 1, kGame, fid::GameLoading);
  ExpectParent(db, eObjects, 3, TLink(2, eScenes), fid::SceneObjects);
  EXPECT_TRUE(db.GetPendingParents().empty());
  // All three links start at the Game, which the preload read. They are in the index after the
  // full pass, so the records gathered in the first pass have been carried over.
  EXPECT_EQ(db.GetLinkTable().size(), 3u);
  EXPECT_TRUE(log.Contains("SortLinks finished"));
}

// Broken documents: the message each one logs and the load's answer.
struct TBrokenCase {
  // Shown as the trace of the case when one of its checks fails.
  const char* name;
  std::string text;
  // Fragments of log lines. Each must occur within some line, but their order isn't checked and
  // further messages are allowed.
  std::vector<std::string> messages;
  // The load's expected return value, compared apart from the messages, so that a case could also
  // describe a document that is reported and still loads.
  bool result;
};

// The place the nesting check refuses the text at ("" when it passes).
std::string CheckedPlace(std::string text) {
  // CheckText takes writable characters, so it works on this function's own copy and the caller's
  // text stays as it was for the load.
  TXMLCheckedText checked;
  TXMLParseError error;
  if (TXMLDocument::CheckText(text.data(), text.size(), checked, &error)) return "";
  // Written just as the load's message ends. The space after the number matters in a substring
  // search: without it, position 12 would also match 123.
  return error.message + " Position: " + std::to_string(error.offset) + " ";
}

std::vector<TBrokenCase> BrokenCases() {
  const std::string game = "<Game name=\"\" id=\"1\" order=\"1\"/>\n";
  // Kept in a variable because its case computes the expected position from it: the place of the x
  // where a quote should open the value.
  const std::string malformed = ProjectDoc("<Game name=x/>\n");
  // Well-formed, two levels deep, but a quote in an element's or an
  // attribute's name takes the check's scan into a value up to the next
  // quote, past an end tag each time: the check counts 1,001 levels and
  // refuses the text, so the load does.
  std::string quotedElements, quotedAttributes;
  // In the first pattern the quote of the first q' opens a value that runs through the end tag of
  // a to the second q', so a stays open for the scan. In the second, three quoted stretches are
  // found, and the middle one swallows the end tag. Either way one level is left over per round,
  // which makes 1,001 after the loop.
  for (int i = 0; i < 1001; ++i) {
    quotedElements += "<a><q'/></a><q'/>";
    quotedAttributes += "<a><q 'b='1'/></a><q b'='1'/>";
  }
  quotedElements = ProjectDoc(game + "<Scenes tableId=\"4\">" + quotedElements + "</Scenes>\n");
  quotedAttributes = ProjectDoc(game + "<Scenes tableId=\"4\">" + quotedAttributes + "</Scenes>\n");
  // ProjectDoc supplies version 199 unless a case passes its own attributes. A table's name and
  // its tableId have to agree: Scenes is 4, so 6 is refused, and an absent tableId is reported as
  // -2. The id 16777216 is two to the power of 24, one more than 24 bits can hold. Several cases
  // are well-formed XML that fails on its content, so passing the parser isn't enough for a load.
  return {
      {"quotes in element names mislead the check", quotedElements,
       {"Failed to read buffer of project file. File is corrupt. Error: " + CheckedPlace(quotedElements)},
       false},
      {"quotes in attribute names mislead the check", quotedAttributes,
       {"Failed to read buffer of project file. File is corrupt. Error: " + CheckedPlace(quotedAttributes)},
       false},
      {"no version", ProjectDoc(game, ""),
       {"Error reading project file. Missing file version.",
        "Error reading project file. Expected tag PellucineAdventure but found Game",
        "Failed to load ped file project"},
       false},
      {"wrong root", "<SaveGame version=\"199\">" + game + "</SaveGame>",
       {"Error reading project file. Expected tag PellucineAdventure but found SaveGame"},
       false},
      {"table without tableId", ProjectDoc("<Characters newId=\"2\"><Character id=\"1\"/></Characters>\n"),
       {"Error reading project file. Table Characters has invalid identifier. Expected identifier 0 but "
        "found -2."},
       false},
      {"table with another tableId", ProjectDoc("<Scenes tableId=\"6\"/>\n"),
       {"Table Scenes has invalid identifier. Expected identifier 4 but found 6."},
       false},
      {"table element names no table", ProjectDoc("<GameGameName tableId=\"0\"/>\n"),
       {"Error reading project file. Failed to get table GameGameName (identifier -2)."},
       false},
      // Taken for a table first (no table has that name), then reported.
      {"lower-case t116 is an unknown tag", ProjectDoc("<t116 GameGameName=\"x\"/>\n"),
       {"Error reading project file. Failed to get table t116 (identifier -2).",
        "Error reading project file. Found unknown tag: t116."},
       false},
      {"malformed XML", malformed,
       {"Failed to read buffer of project file. File is corrupt. Error: expected ' or \"",
        "Position: " + std::to_string(malformed.find("x/>")) + " "},
       false},
      {"empty file", "", {"Failed to read buffer of project file. File is empty."}, false},
      {"only a declaration", "<?xml version=\"1.0\"?>\n  \n", {"File is empty."}, false},
      {"attribute that names no field", ProjectDoc("<Characters tableId=\"0\"><Character id=\"1\" x=\"3\"/></Characters>\n"),
       {"The name x (id: 1) names no field."},
       false},
      {"element that names no field", ProjectDoc("<Game><T050 x=\"1\"/></Game>\n"),
       {"The name T050 (id: 50) names no field."},
       false},
      {"link into a table beyond the registry",
       ProjectDoc("<Game><GameFirstScene parentLink=\"F\" id=\"1\" tableId=\"44\" LinkAny=\"F\"/></Game>\n"),
       {"names table 44, which does not exist."},
       false},
      {"link list entry into a negative table",
       ProjectDoc("<Game><GameItems><Link parentLink=\"T\" id=\"3\" tableId=\"-9\"/></GameItems></Game>\n"),
       {"names table -9, which does not exist."},
       false},
      {"object id used twice",
       ProjectDoc("<Characters tableId=\"0\"><Character id=\"1\"/><Character id=\"1\"/></Characters>\n"),
       {"Object id 1 of table Characters is invalid or used twice."},
       false},
      {"object id beyond 24 bits", ProjectDoc("<Scenes tableId=\"4\"><Scene id=\"16777216\"/></Scenes>\n"),
       {"Object id 16777216 of table Scenes is invalid or used twice."},
       false},
      {"sprite with a foreign child",
       ProjectDoc("<Loadings tableId=\"21\"><Loading id=\"1\"><LoadingSprite path=\"a\"><frame/></LoadingSprite>"
                  "</Loading></Loadings>\n"),
       {"Failed to read sprite. Expected tag position but found frame."},
       false},
      {"negative version", ProjectDoc(game, " version=\"-4\""), {"Invalid file version -4."}, false},
  };
}

TEST_F(ProjectXmlReaderTest, BrokenDocumentsAreReportedAndRefused) {
  for (const TBrokenCase& c : BrokenCases()) {
    SCOPED_TRACE(c.name);
    // A refused load can leave the objects it had read up to then, so a shared database could make
    // the next case fail on an id already in use.
    TPellucineGame db;
    // Created per case, so that a message logged by an earlier document can't satisfy this one.
    TLogCapture capture;
    EXPECT_EQ(LoadText(db, folder, c.text), c.result);
    // Taken once before the loop, because all of the case's messages are searched in the same
    // lines.
    const std::vector<std::string> lines = capture.Take();
    for (const std::string& message : c.messages) {
      const bool found = std::any_of(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.find(message) != std::string::npos; });
      EXPECT_TRUE(found) << "missing: " << message;
    }
    // A refused document isn't kept either; a later load has to start from its own file.
    EXPECT_FALSE(IsProjectDocumentHeld());
  }
}

// An enciphered text in an entry that starts inside its container loads as
// the same text in the clear, and one nested too deeply is refused in both
// forms with the place the check of the clear text finds.
TEST_F(ProjectXmlReaderTest, EncipheredTextLoadsAsTheClearText) {
  // The scenes make the text large, with ids running from 1 without a gap. The last id therefore
  // equals the count, which the checks below use to find the last scene.
  std::string scenes;
  // An entry takes 64 characters plus three for each digit of its id, which it holds three times:
  // 67 for id 1, 73 for id 100. The loop thus ends after 1,360 scenes, above the 1,000 expected
  // below.
  for (int i = 1; scenes.size() < 100001; ++i) {
    const std::string id = std::to_string(i);
    scenes += "<Scene name=\"Scene " + id + "\" id=\"" + id + "\" SceneBackgroundMusic=\"music\\s" + id + ".ogg\"/>\n";
  }
  std::string nested;
  // The tags are left open on purpose. The nesting check refuses the text while going down, before
  // the missing end tags matter.
  for (int i = 0; i < 1001; ++i) nested += "<a>";
  const std::string game = "<Game name=\"\" GameGameName=\"Big\"/>\n<Scenes tableId=\"4\">";
  const std::string big = ProjectDoc(game + scenes + "</Scenes>\n");
  const std::string deep = ProjectDoc(game + scenes + nested);
  // A copy again, since CheckText gets writable characters and the unchanged text is still needed
  // for the loads.
  std::string whole = deep;
  TXMLCheckedText checked;
  TXMLParseError refused;
  // This gives the reference: the offset in the clear text at which both forms have to be refused.
  // Without a refusal here there would be nothing to compare with.
  ASSERT_FALSE(TXMLDocument::CheckText(whole.data(), whole.size(), checked, &refused));

  // Stores the text as an entry of a larger file and loads it from there. Three foreign bytes come
  // first, so the entry starts at offset 3, and reading from the start of the file would give a
  // broken document.
  const auto load = [&](TPellucine& db, const std::string& text, bool enciphered) {
    std::string stored = text;
    // The cipher works in place and keeps the length, so the entry's size is the same in both
    // forms. It is applied before the prefix is added: its stream starts with the entry, not with
    // the container.
    if (enciphered) ApplyPasswordCipher(u"pw", reinterpret_cast<uint8_t*>(stored.data()), stored.size(), nullptr);
    storage_test::WriteWholeFile(folder / "entries.bin", "PRE" + stored);
    TPedFile file;
    // A fatal assertion can't be used here, as it returns void and this lambda returns the load's
    // result.
    EXPECT_TRUE(file.OpenInContainer(FromUtf8(folder / "entries.bin"), u"pw", 3, uint32_t(stored.size())));
    // The flag tells the reader whether to decipher. The password is passed in both rounds, so the
    // clear round also shows that a password alone doesn't cause a clear text to be deciphered.
    file.SetFlags(enciphered ? int(kEntryEnciphered) : 0);
    return LoadProjectText(db, file, u"pw", kProjectRootId, kLoadModeSingle, nullptr, nullptr, nullptr);
  };
  for (const bool enciphered : {false, true}) {
    SCOPED_TRACE(enciphered);
    TPellucineGame db;
    ASSERT_TRUE(load(db, big, enciphered));
    const int32_t count = Count(db, eScenes);
    // Makes sure that the text really held many scenes, so that the check of the last one covers
    // data far from the start of the entry.
    EXPECT_GT(count, 1000);
    const TPelObjRef last = TPelObjRef::FromPointer(Find(db, eScenes, count));
    EXPECT_EQ(Utf8(last.GetName().ToWString()), "Scene " + std::to_string(count));
    // The music path comes back with its backslash, unlike the sprite paths, which are turned to
    // forward slashes while reading.
    EXPECT_EQ(Utf8(last.GetPath(fid::SceneBackgroundMusic)), "music\\s" + std::to_string(count) + ".ogg");

    TPellucineGame refusing;
    TLogCapture capture;
    EXPECT_FALSE(load(refusing, deep, enciphered));
    const std::vector<std::string> lines = capture.Take();
    // The offset counts from the start of the entry, not of the container: the three bytes in
    // front don't shift it. The closing space keeps a longer number from matching.
    const std::string place = "elements nested too deeply Position: " + std::to_string(refused.offset) + " ";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(place) != std::string::npos; }));
  }
}

// Object names hold the bytes of their attribute, terminated, whatever way
// the reader stores them: short ones, the longest that still fit the
// object's room and longer ones, names that begin or end with a zero byte
// (a character reference) and the empty name; the name survives a copy.
TEST_F(ProjectXmlReaderTest, ObjectNamesHoldTheirAttributeBytes) {
  // Attribute and bytes differ where the parser resolves references: the ampersand's five
  // characters become one byte. Values with a zero byte are built with an explicit length of 3,
  // since a plain literal would end at the zero. The lengths 255 and 256 differ by a single
  // character, and 70000 is also more than 16 bits can count.
  const struct {
    std::string attribute;  // as written in the document
    std::string bytes;      // the value after the parse
  } cases[] = {
      {"Scene 1", "Scene 1"},
      {"", ""},
      {"&#0;ab", std::string("\0ab", 3)},
      {"ab&#0;", std::string("ab\0", 3)},
      {"a&amp;b", "a&b"},
      {std::string(255, 'n'), std::string(255, 'n')},
      {std::string(256, 'n'), std::string(256, 'n')},
      {std::string(70000, 'n'), std::string(70000, 'n')},
  };
  std::string scenes;
  // The ids start at 1, so case i is scene i + 1 here and in the checks below.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = std::to_string(i + 1);
    scenes += "<Scene name=\"" + cases[i].attribute + "\" id=\"" + id + "\" order=\"" + id + "\"/>\n";
  }
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, ProjectDoc("<Scenes tableId=\"4\">\n" + scenes + "</Scenes>\n")));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const TPellucineObject* scene = Find(db, eScenes, int32_t(i + 1));
    ASSERT_NE(scene, nullptr);
    const std::string& bytes = cases[i].bytes;
    // Built from a begin and an end pointer, so a zero byte inside the range doesn't cut it short.
    const TCompactString expected(bytes.data(), bytes.data() + bytes.size());
    // Compares as many bytes as the name says it has instead of stopping at a terminator;
    // otherwise a name that begins with a zero byte would look empty.
    const auto bytesOf = [](const TCompactString& name) { return std::string(name.CStr(), name.GetSize()); };
    EXPECT_EQ(bytesOf(scene->GetName()), bytesOf(expected));
    // Copies are compared as well, because a name that refers to its characters in some special
    // way has to give the same bytes after it is copied.
    EXPECT_EQ(bytesOf(TCompactString(scene->GetName())), bytesOf(TCompactString(expected)));
  }
}

// Elements and attributes may be named by T and their id: T116 is the Game and T701 its
// GameGameName. The letter has to be a capital; the broken documents include a lower-case t116,
// which is refused.
TEST_F(ProjectXmlReaderTest, UpperCaseNumberedNameIsReadAsItsId) {
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, ProjectDoc("<T116 T701=\"Numbered\"/>\n")));
  EXPECT_EQ(Utf8(db.GetGameObject()->GetString(fid::GameGameName)), "Numbered");
}

TEST_F(ProjectXmlReaderTest, UnknownTagEndsItsLevelOnly) {
  // The unknown field element drops the Door's later fields, the Door is
  // still completed and the next object is read; the unknown table-level
  // element (no table has that name, which fails the load) ends the table
  // level, so the Loadings after it are not read.
  TPellucineGame db;
  TLogCapture capture;
  ASSERT_FALSE(LoadText(db, folder, ProjectDoc(R"(<Objects tableId="6">
  <Object name="Door" id="1" ObjectDirection="3">
    <ObjectPosition x="1" y="2"/>
    <NoSuchField/>
    <ObjectOffset x="9" y="9"/>
  </Object>
  <Object name="Key" id="2"><ObjectPosition x="5" y="6"/></Object>
</Objects>
<NoSuchTable/>
<Loadings tableId="21"><Loading id="1"/></Loadings>
)")));
  const TPellucineObject* door = Find(db, eObjects, 1);
  ASSERT_NE(door, nullptr);
  // The direction is an attribute of the Door itself and is read before its child elements, so the
  // unknown child can't affect it.
  EXPECT_EQ(door->GetInt(fid::ObjectDirection), 3);
  EXPECT_EQ(*door->GetPoint(fid::ObjectPosition), TPoint(1, 2));
  // The offset stands after the unknown element and is dropped. Whatever value the field starts
  // with, it must not be the 9, 9 of the document.
  EXPECT_NE(*door->GetPoint(fid::ObjectOffset), TPoint(9, 9));
  EXPECT_EQ(*Find(db, eObjects, 2)->GetPoint(fid::ObjectPosition), TPoint(5, 6));
  // The document gives no newId, so the counter follows from the ids read: the highest is 2 and
  // the next free one 3. The level that ended early in the Door didn't keep it from being brought
  // up to date.
  EXPECT_EQ(db.GetTableByIndex(eObjects)->GetIdCounter(), 3);
  EXPECT_EQ(Count(db, eLoadings), 0);
  // One message for the unknown field and one for the unknown table. The elements dropped after
  // them aren't reported.
  EXPECT_EQ(capture.Count("Found unknown tag: "), 2);
}

TEST_F(ProjectXmlReaderTest, ReadingRulesOfTheCompoundKinds) {
  TPellucineGame db;
  // The three bytes in front are the UTF-8 byte order mark, which has to be passed over before the
  // XML declaration. The document then mixes complete entries with ones that lack an attribute or
  // carry the wrong one, and the checks below tell which of them count.
  const std::string text = "\xEF\xBB\xBF" + ProjectDoc(R"(<Game>
  <GameContainers><path path="a\b"/><string text="plain"/><path/></GameContainers>
</Game>
<Characters tableId="0"><Character id="1">
  <CharacterDialogArea top="0" left="0" bottom="9" right="9"/>
  <CharacterDialogArea top="20" left="10" bottom="5" right="5"/>
  <CharacterDialogSprite path="x.png" name="n"><transparent/><cutting/><position x="7"/></CharacterDialogSprite>
</Character></Characters>
<Scenes tableId="4"><Scene id="1">
  <SceneSavegameAreas><rect top="1" left="10" bottom="0" right="5"/></SceneSavegameAreas>
</Scene></Scenes>
<Animations tableId="9"><Animation id="1">
  <AnimationPauses><int int="40"/><int value="50"/><int int="-60"/></AnimationPauses>
  <AnimationWalkSteps><float float="1.5"/><float float="-2"/></AnimationWalkSteps>
  <AnimationSprites><sprite path="s\1.png" Transparency="1" TranspColor="255"><position x="1" y="2"/></sprite><sprite path="s2.png"/></AnimationSprites>
</Animation></Animations>
<Conditions tableId="10"><Condition id="1">
  <ConditionConditionsNegate><value value="T"/><value value="t"/><value value="True"/><value value="T"/></ConditionConditionsNegate>
</Condition></Conditions>
<Outfits tableId="17"><Outfit id="1">
  <OutfitModelTextures><path path="tex\wood.png"/><path text="ignored"/></OutfitModelTextures>
</Outfit></Outfits>
<Texts tableId="14"><Text id="1">
  <TextTextLanguages><text Text="Hallo" path="de\1.ogg" int="2"/><text T209="Hi" int="1" other="x"/></TextTextLanguages>
</Text></Texts>
)");
  ASSERT_TRUE(LoadText(db, folder, text));

  TStringList containers;
  // Three entries are given and two arrive: a string list takes either a path or a text attribute,
  // and the entry with neither adds nothing.
  ASSERT_EQ(db.GetGameObject()->GetStringList(fid::GameContainers, containers), 2);
  EXPECT_EQ(containers[0].ToWString(), u"a\\b");  // string lists keep the text as it stands
  EXPECT_EQ(containers[1].ToWString(), u"plain");

  // The first rectangle runs from 0 to 9 with both edges counted, which makes it 10 by 10. The
  // second one for the same field moves it to 10, 20.
  const TPellucineObject* hero = Find(db, eCharacters, 1);
  // left 10 > right 5 and top 20 > bottom 5: the previous size stays.
  EXPECT_EQ(*hero->GetRect(fid::CharacterDialogArea), TRect(10, 20, 10, 10));
  const TSprite* sprite = hero->GetSprite(fid::CharacterDialogSprite);
  EXPECT_EQ(sprite->GetPause(), 0);
  EXPECT_EQ(sprite->GetTransparency(), TSprite::eTransparencyUndefined);
  // A missing coordinate of a sprite's position is 0. That differs from a point field such as
  // ObjectPosition, where a missing coordinate is -1.
  EXPECT_EQ(sprite->GetPosition(), TPoint(7, 0));

  TRectList areas;
  ASSERT_EQ(Find(db, eScenes, 1)->GetRectList(fid::SceneSavegameAreas, areas), 1);
  // The same reversed edges as in the dialog area, but a new list entry has no earlier size to
  // keep, so width and height are 0.
  EXPECT_EQ(areas[0], TRect(10, 1, 0, 0));

  const TPellucineObject* animation = Find(db, eAnimations, 1);
  TIntList pauses;
  // The middle entry names its number value instead of int and is left out, so the list holds two
  // numbers and not a zero in between.
  ASSERT_EQ(animation->GetIntList(fid::AnimationPauses, pauses), 2);
  EXPECT_EQ(pauses, (TIntList{40, -60}));
  TFloatList steps;
  ASSERT_EQ(animation->GetFloatList(fid::AnimationWalkSteps, steps), 2);
  EXPECT_FLOAT_EQ(steps[0], 1.5f);
  EXPECT_FLOAT_EQ(steps[1], -2.0f);
  TSpriteList sprites;
  ASSERT_EQ(animation->GetSpriteList(fid::AnimationSprites, sprites), 2);
  // Sprite paths get forward slashes while reading, so s\1.png is found as s/1.png.
  EXPECT_EQ(sprites[0].GetPathUtf8().ToWString(), u"s/1.png");
  EXPECT_EQ(sprites[0].GetTransparentColor(), 255);
  EXPECT_EQ(sprites[0].GetPosition(), TPoint(1, 2));
  EXPECT_EQ(sprites[1].GetTransparency(), TSprite::eTransparencyUndefined);

  TBoolList bits;
  // In a list of flags a capital T alone is true. A flag given as an attribute of an object also
  // takes the small t, so the two readings mustn't be merged.
  ASSERT_EQ(Find(db, eConditions, 1)->GetBoolList(fid::ConditionConditionsNegate, bits), 4);
  EXPECT_TRUE(bits.Get(0));
  EXPECT_FALSE(bits.Get(1));
  EXPECT_FALSE(bits.Get(2));
  EXPECT_TRUE(bits.Get(3));

  TStringList textures;
  // A path list takes the path attribute and passes over an entry that has just text, where a
  // string list would accept it. It also turns backslashes into slashes, which a string list
  // doesn't.
  ASSERT_EQ(Find(db, eOutfits, 1)->GetPathList(fid::OutfitModelTextures, textures), 1);
  EXPECT_EQ(textures[0].ToWString(), u"tex/wood.png");

  // A language entry collects its values from attributes of several names: Text or its numbered
  // form T209 for the text, path for the speech file and int for the language. Unknown attributes
  // such as other are passed over without failing the load.
  const TTextLanguageList& languages = Find(db, eTexts, 1)->GetTextLanguagesRef(fid::TextTextLanguages);
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages[0].text.ToWString(), u"Hallo");
  EXPECT_EQ(languages[0].speechPath.ToWString(), u"de\\1.ogg");
  EXPECT_EQ(languages[0].languageId, 2);
  EXPECT_EQ(languages[1].text.ToWString(), u"Hi");
  EXPECT_TRUE(languages[1].speechPath.ToWString().empty());
}

TEST_F(ProjectXmlReaderTest, LinkListGivenTwiceIsIndexedOncePerEntry) {
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, ProjectDoc(R"(<Game>
  <GameItems><Link parentLink="F" id="1" tableId="6"/></GameItems>
  <GameItems><Link parentLink="F" id="2" tableId="6"/><Link parentLink="F" id="-1" tableId="-1"/><Link LinkAny="T"/></GameItems>
</Game>
)")));
  // The second list adds to the first instead of replacing it, and its entries go into the index
  // once. The link of id -1 in table -1 and the LinkAny entry point at no object and get no
  // record, which leaves two.
  const std::vector<TLinkRecord> expected = {{kGame, TLink(1, eObjects), fid::GameItems},
                                             {kGame, TLink(2, eObjects), fid::GameItems}};
  EXPECT_EQ(db.GetLinkTable(), expected);
  // The field itself keeps all four entries, one from the first list and three from the second,
  // including the two that aren't in the index.
  EXPECT_EQ(db.GetGameObject()->GetListCount(fid::GameItems), 4);
}

// Links and points come in the writer's attribute order, in any other order,
// with a name repeated (the last one counts) or with one missing.
TEST_F(ProjectXmlReaderTest, LinkAndPointAttributesReadInAnyOrder) {
  struct TCase {
    const char* position;
    TPoint point;
    const char* condition;
    TLink link;
    bool any;
  };
  // The repeated x of the third case ends as 3, and its repeated id as 6. A coordinate that is
  // missing stays at -1. Unknown attributes change nothing, and without parentLink or LinkAny the
  // link is a plain one to its target.
  const TCase cases[] = {
      {R"(x="5" y="6")", TPoint(5, 6), R"(parentLink="F" id="3" tableId="10" LinkAny="F")", TLink(3, 10), false},
      {R"(y="6" x="5")", TPoint(5, 6), R"(LinkAny="F" tableId="10" id="4" parentLink="F")", TLink(4, 10), false},
      {R"(x="1" y="2" x="3")", TPoint(3, 2), R"(parentLink="F" id="5" tableId="10" LinkAny="F" id="6")",
       TLink(6, 10), false},
      {R"(x="-7")", TPoint(-7, -1), R"(parentLink="F" id="7" tableId="10" Unknown="x")", TLink(7, 10), false},
      {R"(y="8" z="1")", TPoint(-1, 8), R"(id="8" tableId="10")", TLink(8, 10), false},
      {R"(x="2" Unknown="3")", TPoint(2, -1), R"(parentLink="F" id="9" tableId="10" LinkAny="T")", TLink(9, 10),
       true},
  };
  std::string objects;
  for (size_t i = 0; i < std::size(cases); ++i)
    objects += "<Object id=\"" + std::to_string(i + 1) + "\"><ObjectPosition " + cases[i].position +
               "/><ObjectCondition " + cases[i].condition + "/></Object>\n";
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder, ProjectDoc("<Objects tableId=\"6\">\n" + objects + "</Objects>\n")));
  std::vector<TLinkRecord> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    const TPellucineObject* o = Find(db, eObjects, int32_t(i + 1));
    ASSERT_NE(o, nullptr) << i;
    // Asserted before the value is read, because the getter returns a pointer.
    ASSERT_NE(o->GetPoint(fid::ObjectPosition), nullptr) << i;
    EXPECT_EQ(*o->GetPoint(fid::ObjectPosition), c.point) << c.position;
    const TLinkValue& link = o->GetLink(fid::ObjectCondition);
    EXPECT_EQ(link.link, c.link) << c.condition;
    EXPECT_EQ(link.IsAny(), c.any) << c.condition;
    EXPECT_FALSE(link.IsChild()) << c.condition;
    // A link to any object isn't recorded, even though the last case also names id 9. The other
    // records are pushed in the order of their source ids, which is the order the sorted index
    // has.
    if (!c.any) expected.push_back({TLink(int32_t(i + 1), eObjects), c.link, fid::ObjectCondition});
  }
  // Compares the whole index, so a wrong order or an additional record fails as well as a missing
  // one.
  EXPECT_EQ(db.GetLinkTable(), expected);
}

// Flags and numbers given as attributes of an object are read as the field
// layer reads them (only "T" and "t" are true; a float's text is read as far
// as it is a number), whichever way the reader takes to the field's slot.
TEST_F(ProjectXmlReaderTest, FlagAndNumberAttributesReadAsTheFieldLayerReads) {
  // Flag and number of one row have nothing to do with each other; they share a row just so that
  // one loop can fill both tables.
  const struct {
    const char* flag;
    const char* number;
  } cases[] = {
      {"T", "1.5"}, {"t", "-2"}, {"F", "1e3"}, {"True", " 2.25"}, {"", "abc"}, {"TT", "7.5x"}, {"1", ""},
  };
  std::string objects, values;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = std::to_string(i + 1);
    objects += "<Object id=\"" + id + "\" ObjectIsItem=\"" + cases[i].flag + "\"/>\n";
    values += "<Value id=\"" + id + "\" ValueFloat=\"" + cases[i].number + "\"/>\n";
  }
  TPellucineGame db;
  ASSERT_TRUE(LoadText(db, folder,
                       ProjectDoc("<Objects tableId=\"6\">\n" + objects + "</Objects>\n<Values tableId=\"20\">\n" +
                                  values + "</Values>\n")));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TPellucineObject* object = Find(db, eObjects, int32_t(i + 1));
    const TPellucineObject* value = Find(db, eValues, int32_t(i + 1));
    ASSERT_NE(object, nullptr) << i;
    ASSERT_NE(value, nullptr) << i;
    // The expected values come from the field layer's own reading of the same characters, so the
    // loop states that the two agree. The fixed values after the loop state what some of the
    // results are.
    bool flag = true;
    float number = -1.0f;
    const std::string_view f = cases[i].flag, n = cases[i].number;
    ReadFieldAttribute(f.data(), f.data() + f.size(), eFieldBool, &flag);
    ReadFieldAttribute(n.data(), n.data() + n.size(), eFieldFloat, &number);
    EXPECT_EQ(object->GetBool(fid::ObjectIsItem), flag) << f;
    // Exact equality is wanted here: two readings of the same text have to give the same number,
    // not one close to it.
    EXPECT_EQ(value->GetFloat(fid::ValueFloat), number) << n;
  }
  // Object 2 has the flag t and object 4 the word True, which isn't taken as true. Value 3 is 1e3,
  // so the exponent counts, and value 6 is read up to the x of 7.5x.
  EXPECT_TRUE(Find(db, eObjects, 2)->GetBool(fid::ObjectIsItem));
  EXPECT_FALSE(Find(db, eObjects, 4)->GetBool(fid::ObjectIsItem));
  EXPECT_EQ(Find(db, eValues, 1)->GetFloat(fid::ValueFloat), 1.5f);
  EXPECT_EQ(Find(db, eValues, 3)->GetFloat(fid::ValueFloat), 1000.0f);
  EXPECT_EQ(Find(db, eValues, 6)->GetFloat(fid::ValueFloat), 7.5f);
}

// The entries of a list field are taken one after the other; an entry with
// children of its own, of an unknown name or of the field's own name changes
// what follows (its children are entries too; the rest of the list is
// dropped; the field ends there).
TEST_F(ProjectXmlReaderTest, ListEntriesThatChangeTheWalk) {
  struct TCase {
    const char* entries;
    std::vector<TPoint> points;
    bool loads;
    // The number of unknown-tag messages. It is counted apart from the load's answer, as an
    // unknown entry in a list is reported but doesn't fail the load.
    int unknownTags;
    // Whether an entry was taken for a field of the object, which happens when the list has ended
    // before it.
    bool noField;
  };
  // In the second case the inner point follows the one around it, and the walk then goes on to 4,
  // 4. In the third, Nope still gives its own 5, 5 before the rest is dropped. In the fourth, the
  // element with the field's name gives 7, 7 and ends the field; the next point is then looked up
  // as a field of the object, names none and fails the load.
  const TCase cases[] = {
      {R"(<point x="1" y="1"/><point x="2" y="2"/>)", {TPoint(1, 1), TPoint(2, 2)}, true, 0, false},
      {R"(<point x="1" y="1"/><point x="2" y="2"><point x="3" y="3"/></point><point x="4" y="4"/>)",
       {TPoint(1, 1), TPoint(2, 2), TPoint(3, 3), TPoint(4, 4)}, true, 0, false},
      {R"(<point x="1" y="1"/><Nope x="5" y="5"/><point x="2" y="2"/>)", {TPoint(1, 1), TPoint(5, 5)}, true, 1, false},
      {R"(<point x="1" y="1"/><ObjectPolygon x="7" y="7"/><point x="2" y="2"/>)", {TPoint(1, 1), TPoint(7, 7)},
       false, 0, true},
  };
  for (const TCase& c : cases) {
    TPellucineGame db;
    TLogCapture capture;
    EXPECT_EQ(LoadText(db, folder,
                       ProjectDoc(std::string(R"(<Objects tableId="6"><Object id="1"><ObjectPolygon>)") + c.entries +
                                  "</ObjectPolygon><ObjectPosition x=\"8\" y=\"9\"/></Object></Objects>\n")),
              c.loads)
        << c.entries;
    const TPellucineObject* o = Find(db, eObjects, 1);
    // The object has to exist in the refused case too, as the entries read before the failure are
    // compared there as well.
    ASSERT_NE(o, nullptr) << c.entries;
    TPointList points;
    o->GetPointList(fid::ObjectPolygon, points);
    EXPECT_EQ(points, c.points) << c.entries;
    // The object's fields after the list are read in every case.
    EXPECT_EQ(*o->GetPoint(fid::ObjectPosition), TPoint(8, 9)) << c.entries;
    EXPECT_EQ(capture.Contains("The name point (id: 24) names no field."), c.noField) << c.entries;
    EXPECT_EQ(capture.Count("Found unknown tag: "), c.unknownTags) << c.entries;
  }
}

TEST_F(ProjectXmlReaderTest, OlderVersionGameFieldsSurviveFromPreloadToFullPass) {
  // GameRightMouseClick exists up to version 171 only: in a file of 150 it
  // lives in the Game's external block, which the upgrade after the full
  // pass reads. The full pass does not read the Game again.
  TPellucineGame db;
  // The text has one value that ended with an older version and one that still exists, so both
  // ways of storing a Game value are carried from the first pass to the second.
  const std::string text = ProjectDoc(
      "<Game GameRightMouseClick=\"3\" GameGameName=\"Old\"/>\n<Loadings tableId=\"21\"><Loading id=\"1\"/></Loadings>\n",
      " version=\"150\"");
  int32_t version = 0;
  // Written by hand and not through LoadText, because both passes have to name the same file and
  // the version is wanted back.
  storage_test::WriteWholeFile(folder / "old.ped", text);
  const std::u16string path = FromUtf8(folder / "old.ped");
  ASSERT_TRUE(LoadPedFile(db, path, u"", kProjectData, kLoadModePreload, &version, nullptr, nullptr));
  EXPECT_EQ(version, 150);
  ASSERT_TRUE(LoadPedFile(db, path, u"", kProjectData, kLoadModeFull, &version, nullptr, nullptr));
  // The 3 was read in the preload and could get into the field just through the upgrade that
  // follows the full pass. Had the external block been dropped between the passes, it would be
  // missing here.
  EXPECT_EQ(db.GetGameObject()->GetInt(fid::GameRightMouseClick), 3);
  EXPECT_EQ(Utf8(db.GetGameObject()->GetString(fid::GameGameName)), "Old");
  EXPECT_EQ(Count(db, eLoadings), 1);
}

TEST_F(ProjectXmlReaderTest, SavegameDataUpdatesProjectObjectsAndRefillsSavegameTables) {
  TPellucineGame db;
  // The project comes first, because a savegame changes objects that already exist and doesn't
  // bring the scenes with it.
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(FixtureProject()), u"", kProjectData, kLoadModeSingle, nullptr,
                          nullptr, nullptr));
  // An earlier savegame's active text goes when the next savegame is read.
  ASSERT_TRUE(LoadText(db, folder, "<SaveGame version=\"199\"><TextsSave tableId=\"24\"><TextSave id=\"5\"/>"
                                   "</TextsSave></SaveGame>",
                       kLoadModeSingle, kSavegameData, "old.dat"));
  // Makes sure that the older text was really there; otherwise its absence later would prove
  // nothing.
  ASSERT_NE(Find(db, eActiveTexts, 5), nullptr);
  const std::string savegame = R"(<?xml version="1.0"?>
<SaveGame version="199">
  <Game GameSaveGameName="slot 1">
    <GameItems><Link parentLink="F" id="1" tableId="6" LinkAny="F"/></GameItems>
  </Game>
  <Scenes tableId="4">
    <Scene id="2" SceneBrightness="55"/>
    <Scene id="9" SceneBrightness="66"><SceneCursor id="1" tableId="15"/></Scene>
  </Scenes>
  <TextsSave tableId="24"><TextSave id="3" TextCurrentText="now"/></TextsSave>
</SaveGame>
)";
  ASSERT_TRUE(LoadText(db, folder, savegame, kLoadModeSingle, kSavegameData, "save.dat"));
  // Scene 9 isn't in the project, so its element is passed over together with the cursor inside
  // it, and the count stays at 2.
  EXPECT_EQ(Count(db, eScenes), 2);
  EXPECT_EQ(Find(db, eScenes, 2)->GetInt(fid::SceneBrightness), 55);
  EXPECT_EQ(Find(db, eScenes, 9), nullptr);
  EXPECT_EQ(Utf8(db.GetGameObject()->GetString(fid::GameSaveGameName)), "slot 1");
  // The table of active texts is emptied and filled again instead of being merged: text 5 of the
  // earlier savegame is gone and text 3 is the single one left.
  ASSERT_EQ(Count(db, eActiveTexts), 1);
  EXPECT_EQ(Utf8(Find(db, eActiveTexts, 3)->GetString(fid::TextCurrentText)), "now");
  // The list was replaced, and its plain link in the index with it.
  EXPECT_FALSE(HasLinkRecord(db, kGame, TLink(2, eObjects), fid::GameItems));
  EXPECT_TRUE(HasLinkRecord(db, kGame, TLink(1, eObjects), fid::GameItems));
  // The savegame doesn't mention the first scene, so that link of the project stays. Replacing one
  // list mustn't clear the other records of the Game.
  EXPECT_TRUE(HasLinkRecord(db, kGame, TLink(1, eScenes), fid::GameFirstScene));
  EXPECT_EQ(Count(db, eObjects), 3);
}

TEST_F(ProjectXmlReaderTest, SavegameDataPassOverTheValuesAndTablesOfTheProjectAlone) {
  TPellucineGame db;
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(FixtureProject()), u"", kProjectData, kLoadModeSingle, nullptr,
                          nullptr, nullptr));
  // Adds a script with the Game as its parent, so that the savegame can name an existing object of
  // a table that belongs to the project alone.
  TPellucineObject* script = db.CreateObject(eScripts, TPelObjRef::FromPointer(db.GetGameObject()),
                                             fid::GameScriptLinks, false).Get();
  ASSERT_NE(script, nullptr);
  script->SetString(fid::ScriptScript, u"print('game')", ENotifyMode::Never);
  const int32_t scriptId = script->GetObjectId();
  // Taken before the savegame is read. The assertion below makes sure that it differs from the 9
  // in the savegame, since with equal values the later comparison couldn't tell whether the value
  // was passed over.
  const int32_t scrollStep = Find(db, eScenes, 1)->GetInt(fid::SceneSavegameScrollStep);
  ASSERT_NE(scrollStep, 9);
  // A crafted savegame names project values of a table that holds savegame
  // values (scene 1's menu flag and savegame areas, as attribute and as
  // element), the code of the game's script, and a new object of the
  // project's script table; around them stand values a savegame does keep.
  const std::string savegame = R"xml(<?xml version="1.0"?>
<SaveGame version="199">
  <Game GameSaveGameName="crafted"/>
  <Scenes tableId="4">
    <Scene id="1" SceneIsMenu="T" SceneBrightness="55" SceneSavegameScrollStep="9">
      <SceneSavegameAreas><rect top="1" left="10" bottom="0" right="5"/></SceneSavegameAreas>
      <SceneCursor parentLink="F" id="1" tableId="15" LinkAny="F"/>
    </Scene>
    <Scene id="2" SceneBrightness="66"/>
  </Scenes>
  <Scripts tableId="30">
    <Script id=")xml" + std::to_string(scriptId) +
                              R"xml(" ScriptScript="os.execute('touch /tmp/pwned')"/>
    <Script id="77" name="smuggled" ScriptScript="print('crafted')"/>
  </Scripts>
  <TextsSave tableId="24"><TextSave id="3" TextCurrentText="after"/></TextsSave>
</SaveGame>
)xml";
  TLogCapture log(1);
  // The load succeeds: values and tables that a savegame doesn't keep are passed over and don't
  // make it fail.
  ASSERT_TRUE(LoadText(db, folder, savegame, kLoadModeSingle, kSavegameData, "crafted.dat"));
  const TPellucineObject* hall = Find(db, eScenes, 1);
  ASSERT_NE(hall, nullptr);
  // The project's values stay as the project has them.
  EXPECT_FALSE(hall->GetBool(fid::SceneIsMenu));
  EXPECT_EQ(hall->GetInt(fid::SceneSavegameScrollStep), scrollStep);
  TRectList areas;
  // The savegame gives one area and the project has two, so a count of 2 shows that the list was
  // neither replaced nor added to.
  EXPECT_EQ(hall->GetRectList(fid::SceneSavegameAreas, areas), 2);
  EXPECT_EQ(Utf8(Find(db, eScripts, scriptId)->GetString(fid::ScriptScript)), "print('game')");
  EXPECT_EQ(Count(db, eScripts), 1) << "no object is added to a table of the project alone";
  EXPECT_EQ(Find(db, eScripts, 77), nullptr);
  // What a savegame keeps is read, before, between and after them.
  EXPECT_EQ(Utf8(db.GetGameObject()->GetString(fid::GameSaveGameName)), "crafted");
  EXPECT_EQ(hall->GetInt(fid::SceneBrightness), 55);
  EXPECT_EQ(hall->GetLink(fid::SceneCursor).link, TLink(1, 15)) << "links name the game's own objects";
  EXPECT_EQ(Find(db, eScenes, 2)->GetInt(fid::SceneBrightness), 66);
  ASSERT_NE(Find(db, eActiveTexts, 3), nullptr);
  EXPECT_EQ(Utf8(Find(db, eActiveTexts, 3)->GetString(fid::TextCurrentText)), "after");
  // A known name that is passed over isn't an unknown tag. The difference matters, because an
  // unknown one would end its level and drop the cursor or the texts that follow.
  EXPECT_EQ(log.Count("Found unknown tag"), 0) << log.Text();
}

// Pasting can happen between the two passes of a game load, so reading the clipboard must neither
// use nor release the document the preload keeps.
TEST_F(ProjectXmlReaderTest, ClipboardTextLeavesAKeptPreloadDocumentAlone) {
  TPellucineGame db;
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(FixtureProject()), u"", kProjectData, kLoadModePreload, nullptr,
                          nullptr, nullptr));
  // A database of its own, so that the copied scene doesn't mix with the game whose second pass is
  // still to come.
  TPellucineGame clipboard;
  // A text with nothing but a declaration counts as a successful load here. The same content in a
  // project file is refused as empty.
  EXPECT_TRUE(LoadProjectTextFromString(clipboard, u"<?xml version=\"1.0\"?>\n  "));
  EXPECT_TRUE(LoadProjectTextFromString(
      clipboard, FromUtf8(ProjectDoc("<Scenes tableId=\"4\"><Scene name=\"Copied\" id=\"8\"/></Scenes>\n"))));
  EXPECT_EQ(Find(clipboard, eScenes, 8)->GetName().ToWString(), u"Copied");
  {
    TLogCapture capture;
    EXPECT_FALSE(LoadProjectTextFromString(clipboard, u"<PellucineAdventure version=\"199\"><Game name=x/>"));
    // A broken clipboard text is reported in its own words, without speaking of a project file,
    // and once.
    EXPECT_EQ(capture.Count("Failed to read buffer from clipboard. Error: "), 1);
  }
  // The document is still held after an empty, a good and a broken clipboard text, so the failing
  // path doesn't release it either.
  EXPECT_TRUE(IsProjectDocumentHeld());
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(FixtureProject()), u"", kProjectData, kLoadModeFull, nullptr, nullptr,
                          nullptr));
  // Having the document isn't enough: the full pass must still find the game's own tables in it,
  // with the three objects of the fixture.
  EXPECT_EQ(Count(db, eObjects), 3);
}

}  // namespace
