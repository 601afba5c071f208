/*
 * Checks how key strings such as "pic.png#s#002#00017#" are parsed and how they lead to an entry
 * in one of the open containers. The fixture copies stored containers into a temporary folder,
 * opens the main container and then the parts, and its tests read entries through keys and compare
 * them with plain source files. The open containers are state shared by the whole process, so they
 * are reset after each test that opens some; the tests that expect no packed game rely on this.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/MemoryBuffer.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"

using namespace storage_test;

// A letter between the first two hashes selects the kind, and "-01" parses as container number -1.
// With digits in that place the key means a numbered container: "x.png#012#000004#" gives
// container 12 and entry 4, while the m in "clip.ogv#003#m00000#" names container 3 as a whole and
// leaves the entry at -1.
TEST(ContainerKey, ParseTable) {
  struct Case {
    const char16_t* path;
    bool isKey;
    int32_t kind;
    int32_t container;
    int32_t entry;  // -1: not set
  };
  // In the rows that are no key the numbers are mere filler, since the loop checks just the parse
  // result for them. The last row shows that a name without a dot still makes a key.
  const Case cases[] = {
      {u"pic.png#s#002#00017#", true, kComposedScenes, 2, 17},
      {u"pic.png#s#-01#00017#", true, kComposedScenes, -1, 17},
      {u"dir\\a.b\\pic.png#c#000#00003#", true, kComposedCharacters, 0, 3},
      {u"game.xml#p#-01#00042#", true, kComposedMain, -1, 42},
      {u"save.xml#g#-01#00000#", true, kComposedSavegame, -1, 0},
      {u"ui.png#i#001#00001#", true, kComposedInterfaces, 1, 1},
      {u"f.lua#o#-01#00009#", true, kComposedGameFiles, -1, 9},
      {u"m.ogv#m#004#00000#", true, kComposedMovies, 4, 0},
      {u"clip.ogv#003#m00000#", true, kComposedNumberedWhole, 3, -1},
      {u"x.png#012#000004#", true, kComposedNumberedEntry, 12, 4},
      {u"x.png#1000#000004#", true, kComposedNumberedEntry, 1000, 4},
      {u"a.b#q#001#00001#", false, 0, 0, -1},
      {u"x.s#02#00017#", false, 0, 0, -1},       // 11 characters after the dot
      {u"x.png#s#002#00017", false, 0, 0, -1},   // no closing "#"
      {u"x.png", false, 0, 0, -1},
      {u"", false, 0, 0, -1},
      {u"noext#s#002#00017#", true, kComposedScenes, 2, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    ComposedFileKey key;
    ASSERT_EQ(ParseComposedFileKey(c.path, key), c.isKey);
    if (!c.isKey) continue;
    EXPECT_EQ(key.kind, c.kind);
    EXPECT_EQ(key.containerNumber, c.container);
    EXPECT_EQ(key.entryIndex, c.entry);
  }
}

namespace {
// A packed game in a temporary folder: the main container and two scene
// parts (entries of "three" and "eight"), all with the password "pw".
class PackedGame : public ::testing::Test {
 protected:
  // The two scene parts are found by appending 000 and 001 to the given path, while the single
  // character container is opened under its path as it stands. The main container must come first,
  // because parts are opened only for a packed game. A failed assertion here skips the test body,
  // but TearDown still runs.
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy_file(FixturePath("three.pel"), mFolder / "game.pel");
    fs::copy_file(FixturePath("three.pel"), mFolder / "scenes.ps000");
    fs::copy_file(FixturePath("eight.pel"), mFolder / "scenes.ps001");
    fs::copy_file(FixturePath("flags.pel"), mFolder / "one.pc");
    fs::copy_file(FixturePath("eight.pel"), mFolder / "numbered-a.dat");
    fs::copy_file(FixturePath("three.pel"), mFolder / "numbered-b.dat");
    ASSERT_TRUE(OpenMainContainer(mFolder.Wide("game.pel"), u"pw"));
    ASSERT_TRUE(IsPackedGame());
    OpenPartContainers(u"pw", 0, u"", 2, mFolder.Wide("scenes.ps"), 1, mFolder.Wide("one.pc"), 0,
                       u"", 1, mFolder.Wide("movies.pv"));
  }
  // Runs before the fixture's members are destroyed, so the containers are reset while mFolder
  // still exists.
  void TearDown() override { ResetAllContainers(); }

  static std::string Source(const std::string& name) { return ReadWholeFile(FixturePath(name)); }

  // Opens the entry and undoes its flags. A failing step returns its own marker text, because
  // gtest's ASSERT macros need a function that returns void; the comparison in the test then fails
  // and shows which step it was.
  std::string ReadKey(const std::u16string& key) {
    TFile file;
    if (!file.Open(key)) return "<not opened>";
    TMemoryBuffer source;
    if (!ReadEntrySource(file, source, u"")) return "<not decoded>";
    return std::string(reinterpret_cast<const char*>(source.GetData()), source.GetSize());
  }

  TTempFolder mFolder;
};
}  // namespace

TEST_F(PackedGame, KeysFindTheirEntries) {
  // Scene part 1 is the copy of eight.pel, so its entry 2 must match eight.2.src; part 0 is a copy
  // of three.pel.
  EXPECT_EQ(ReadKey(u"pic.png#s#001#00002#"), Source("eight.2.src"));
  EXPECT_EQ(ReadKey(u"pic.png#s#000#00001#"), Source("three.1.src"));
  EXPECT_EQ(ReadKey(u"game.xml#p#-01#00002#"), Source("three.2.src"));
  // "-01" names the only container of a kind.
  EXPECT_EQ(ReadKey(u"c.png#c#-01#00000#"), Source("flags.0.src"));
  const ComposedFileEntry* entry = GetEntryForKey(u"s.lua#c#000#00004#");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags, 0x40u);
  EXPECT_EQ(GetEntryForKey(u"s.lua#c#000#00099#"), nullptr);
}

TEST_F(PackedGame, KeysWithoutAContainer) {
  struct Case {
    const char16_t* key;
  };
  // "-01" with two scene containers, a part number out of range, no
  // interface containers, movie keys (separate files), numbered containers
  // before any are opened.
  const Case cases[] = {{u"pic.png#s#-01#00001#"}, {u"pic.png#s#002#00001#"},
                        {u"ui.png#i#000#00001#"},  {u"m.ogv#m#001#00000#"},
                        {u"x.png#001#000001#"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.key));
    TLogCapture log;
    TFile file;
    EXPECT_FALSE(file.Open(c.key));
    // Take empties the capture, so the count at the end of the loop covers only what follows:
    // TryOpen reports through its result without logging this message, and LoadFromPath logs it
    // once.
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Could not find container for file '" + ToUtf8(c.key) + "'"),
              std::string::npos);
    const TResult<void> result = file.TryOpen(c.key);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Error().Code(), EErrorCode::NotFound);
    EXPECT_EQ(result.Error().Detail(), u"Could not find container for file '" + std::u16string(c.key) + u"'");
    TMemoryFile memory;
    EXPECT_FALSE(memory.LoadFromPath(c.key));
    EXPECT_EQ(memory.GetData(), nullptr);
    EXPECT_EQ(log.Count("Could not find container for file '"), 1);
  }
}

// three.pel holds entries 0 to 2, so index 3 is the first one outside. The container itself is
// found, hence a different message from that for a key without a container.
TEST_F(PackedGame, EntryOutsideTheDirectory) {
  TLogCapture log;
  TFile file;
  EXPECT_FALSE(file.Open(u"pic.png#s#000#00003#"));
  EXPECT_EQ(log.Count("Could not open file 'pic.png#s#000#00003#' in container '"), 1);
  const TResult<void> result = file.TryOpen(u"pic.png#s#000#00003#");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error().Code(), EErrorCode::NotFound);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(result.Error().Detail().rfind(u"Could not open file 'pic.png#s#000#00003#' in container '", 0), 0u);
}

TEST_F(PackedGame, NumberedContainersCountFromOne) {
  // Number 1 is the first path of this list, so with two paths both 000 and 003 name nothing.
  // Extra leading zeros do not matter: "0002" and "002" both mean the second container.
  OpenNumberedContainers(u"pw", {mFolder.Wide("numbered-a.dat"), mFolder.Wide("numbered-b.dat")});
  EXPECT_EQ(ReadKey(u"x.png#001#000005#"), Source("eight.5.src"));
  EXPECT_EQ(ReadKey(u"x.png#002#000000#"), Source("three.0.src"));
  EXPECT_EQ(ReadKey(u"x.png#0002#000001#"), Source("three.1.src"));
  std::u16string path;
  ASSERT_TRUE(GetContainerFilePath(u"clip.ogv#002#m00000#", path));
  EXPECT_EQ(path, mFolder.Wide("numbered-b.dat"));
  EXPECT_FALSE(GetContainerFilePath(u"clip.ogv#003#m00000#", path));
  EXPECT_FALSE(GetContainerFilePath(u"clip.ogv#000#m00000#", path));
  // A whole-container key names no entry.
  TLogCapture log;
  TFile file;
  EXPECT_FALSE(file.Open(u"clip.ogv#002#m00000#"));
}

TEST_F(PackedGame, MoviePartFiles) {
  std::u16string path;
  // The path is the movie prefix given to OpenPartContainers plus the key's number. It is returned
  // although the file is not written until later in this test and the movie count passed was 1.
  ASSERT_TRUE(GetContainerFilePath(u"intro.ogv#m#004#00000#", path));
  EXPECT_EQ(path, mFolder.Wide("movies.pv004"));
  EXPECT_FALSE(GetContainerFilePath(u"intro.ogv#s#004#00000#", path));

  const std::string original = Source("flags.1.src");
  WriteWholeFile(mFolder / "movies.pv004", original);
  // The transformation changes only bytes among the first 300, and a second run with the same
  // password restores them. TransformMoviePartFile works out the path from the key by itself.
  ASSERT_TRUE(TransformMoviePart(u"intro.ogv#m#004#00000#", path, u"pw"));
  const std::string transformed = ReadWholeFile(mFolder / "movies.pv004");
  EXPECT_NE(transformed.substr(0, 300), original.substr(0, 300));
  EXPECT_EQ(transformed.substr(300), original.substr(300));
  ASSERT_TRUE(TransformMoviePartFile(u"intro.ogv#m#004#00000#", u"pw"));
  EXPECT_EQ(ReadWholeFile(mFolder / "movies.pv004"), original);
  EXPECT_FALSE(TransformMoviePartFile(u"intro.ogv#m#005#00000#", u"pw"));  // no such file
}

TEST_F(PackedGame, PelFileExistsLooksOnlyForTheHash) {
  EXPECT_TRUE(PelFileExists(u"nothing\\by\\this#name"));
  EXPECT_FALSE(PelFileExists(mFolder.Wide("game.pel")));
  // Without a packed game the disk decides, so the same two paths now give the opposite answers.
  ResetAllContainers();
  EXPECT_FALSE(IsPackedGame());
  EXPECT_FALSE(PelFileExists(u"nothing\\by\\this#name"));
  EXPECT_TRUE(PelFileExists(mFolder.Wide("game.pel")));
}

TEST_F(PackedGame, ReleasedPartsAreGone) {
  ReleasePartContainers();
  TLogCapture log;
  TFile file;
  EXPECT_FALSE(file.Open(u"pic.png#s#001#00002#"));
  EXPECT_EQ(log.Count("Could not find container for file '"), 1);
  // The main container stays.
  EXPECT_EQ(ReadKey(u"game.xml#p#-01#00000#"), Source("three.0.src"));
}

// The probe leaves no main container open, which the last check confirms.
TEST(Containers, PackedGameFileProbe) {
  EXPECT_TRUE(IsPackedGameFile(FixtureWide("three.pel")));
  EXPECT_TRUE(IsPackedGameFile(FixtureWide("empty.pel")));
  EXPECT_FALSE(IsPackedGameFile(FixtureWide("badmagic.pel")));
  EXPECT_FALSE(IsPackedGameFile(FixtureWide("pbi.ped")));
  EXPECT_FALSE(IsPackedGameFile(u"\\no\\such\\file.pel"));
  EXPECT_FALSE(IsPackedGame());
}

TEST(Containers, PartsNeedAPackedGame) {
  TLogCapture log;
  EXPECT_TRUE(OpenMainContainer(FixtureWide("binary.ped"), u"") == false);
  EXPECT_FALSE(IsPackedGame());
  OpenPartContainers(u"", 0, u"", 1, FixtureWide("three.pel"), 0, u"", 0, u"", 0, u"");
  ComposedFileKey key;
  // "-01" would find a lone scene container, so the null result shows that none was opened.
  ASSERT_TRUE(ParseComposedFileKey(u"a.png#s#-01#00000#", key));
  EXPECT_EQ(FindContainerForKey(key), nullptr);
  ResetAllContainers();
}
