// The container builder: keys, the path table, part names, progress, the
// written layout (against the independent Python writer) and the build's
// failure behaviour.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/Event.h"
#include "foundation/File.h"
#include "foundation/MemoryBuffer.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileFlags.h"
#include "storage/ComposedFileKey.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"

using namespace storage_test;

namespace {
// Repeatable test bytes. The i / 251 term keeps them from repeating every 256 bytes: with seed 1,
// byte 0 is 1 and byte 256 is (1792 + 1 + 1) & 0xFF = 2, so a block read from the wrong place
// gives a mismatch.
std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
  return bytes;
}


// Writes the same container with the Python writer; its bytes.
std::string PythonPack(const TTempFolder& folder, const std::string& password,
                       const std::vector<std::string>& files) {
  std::string command = std::string(Quoted(PEL_PYTHON)) + " " +
                        Quoted(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/make_pel3.py") +
                        " --pack " + Quoted(folder / "python.pel");
  // With an empty password the option is left out altogether. The password goes in unquoted, so it
  // has to be a plain word such as "pw".
  if (!password.empty()) command += " --password " + password;
  for (const std::string& file : files) command += " " + Quoted(file);
  std::string out, err;
  // EXPECT is used because a gtest ASSERT can only stand in a function returning void. After a
  // failure the function still goes on to read the file.
  EXPECT_EQ(RunCommand(command, out, err), 0) << err;
  return ReadWholeFile(folder / "python.pel");
}

// The source bytes of entry `index` with every transform undone.
std::string EntrySource(const std::u16string& container, const std::u16string& password, int index,
                        const std::u16string& name) {
  // Goes through the reader, not the builder's own entries, so it proves that the written file can
  // be opened with this password. The name must be the key the builder handed out, and the index
  // must be that of the same entry.
  TComposedFile reader;
  EXPECT_TRUE(reader.Open(container, password, -1));
  TFile view;
  EXPECT_TRUE(reader.OpenEntry(view, name, index));
  TMemoryBuffer source;
  EXPECT_TRUE(ReadEntrySource(view, source, PictureHeaderKey(name)));
  return std::string(reinterpret_cast<const char*>(source.GetData()), source.GetSize());
}

// Records progress in order of arrival, one element in each of the three lists per event, so equal
// positions belong to the same event. Events of another class fail the cast and are passed over.
class TCountingHandler : public EventHandler {
 public:
  bool HandleEvent(Event* event) override {
    auto* progress = dynamic_cast<BuildProgressEvent*>(event);
    if (progress) {
      types.push_back(event->type);
      stages.push_back(progress->stage);
      // The third value is the index of the entry: the progress test expects 0 and then 1 for a
      // container of two entries.
      indexes.push_back(progress->values[2]);
    }
    return true;
  }
  std::vector<int32_t> types;
  std::vector<int32_t> stages;
  std::vector<int32_t> indexes;
};
}  // namespace

TEST(ContainerKeys, EveryKindFormsItsKey) {
  struct Case {
    int32_t kind;
    int32_t number;
    const char16_t* expected;
  };
  // Numbers are padded to three characters, sign included: -1 gives -01, 2 gives 002 and 11 gives
  // 011. The two numbered kinds carry no letter between the name and the number. Kind 99 stands
  // for an unknown kind and has to come out with the p of the main container.
  const Case cases[] = {
      {kComposedSavegame, -1, u"name.xml#g#-01#00000#"},
      {kComposedMain, -1, u"name.xml#p#-01#00000#"},
      {kComposedScenes, 2, u"name.xml#s#002#00000#"},
      {kComposedCharacters, 0, u"name.xml#c#000#00000#"},
      {kComposedInterfaces, 11, u"name.xml#i#011#00000#"},
      {kComposedGameFiles, -1, u"name.xml#o#-01#00000#"},
      {kComposedNumberedEntry, 12, u"name.xml#012#000000#"},
      {kComposedNumberedWhole, 3, u"name.xml#003#m00000#"},
      {99, -1, u"name.xml#p#-01#00000#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A new container for each case keeps the entry index at 0, which the expected keys and the
    // parse check count on.
    TComposedFile container;
    container.ResetForBuild(c.number, c.kind, true);
    TMemoryBuffer data;
    std::u16string key;
    ASSERT_TRUE(container.AddBuffer(data, u"name.xml", key, 0));
    EXPECT_EQ(key, c.expected);
    // Every key the builder hands out parses back to its container and entry.
    ComposedFileKey parsed;
    ASSERT_TRUE(ParseComposedFileKey(key, parsed));
    EXPECT_EQ(parsed.containerNumber, c.number);
    const int32_t expectedKind = c.kind == 99 ? kComposedMain : c.kind;
    EXPECT_EQ(parsed.kind, expectedKind);
    // This form has m00000 where the other keys hold the index, so there is no entry number to
    // compare.
    if (c.kind != kComposedNumberedWhole) {
      EXPECT_EQ(parsed.entryIndex, 0);
    }
  }
}

TEST(ContainerKeys, IndexesCountEntriesAndNamesWithoutExtension) {
  TComposedFile container;
  container.ResetForBuild(-1, kComposedSavegame, true);
  TMemoryBuffer data;
  std::u16string key;
  // Buffers are not merged by name: twelve adds of x.bin make twelve entries, and the last key
  // carries index 11.
  for (int i = 0; i < 12; ++i) container.AddBuffer(data, u"x.bin", key, 0);
  EXPECT_EQ(key, u"x.bin#g#-01#00011#");
  // The only dot is in the folder name, so the file itself has no extension, and the key must
  // still be whole. The slash is turned into a backslash.
  container.AddBuffer(data, u"dir.d/README", key, 0);
  EXPECT_EQ(key, u"dir.d\\README#g#-01#00012#");
  ComposedFileKey parsed;
  ASSERT_TRUE(ParseComposedFileKey(key, parsed));
  EXPECT_EQ(parsed.entryIndex, 12);
  EXPECT_EQ(container.GetEntryCount(), 13);

  // The reset drops the thirteen entries, so the index starts at 0 again. The width of three is a
  // minimum: 1000 is written with all four digits and has to parse back.
  container.ResetNumbered(1000, u"data.bin", true, false);
  container.AddBuffer(data, u"a.png", key, 0);
  EXPECT_EQ(key, u"a.png#1000#000000#");
  ASSERT_TRUE(ParseComposedFileKey(key, parsed));
  EXPECT_EQ(parsed.containerNumber, 1000);
  EXPECT_EQ(parsed.kind, kComposedNumberedEntry);

  TComposedFile scenes;
  scenes.ResetForBuild(4, kComposedScenes, true);
  // The index is taken from the argument and not from the entry count, as this container has no
  // entries at all.
  EXPECT_EQ(scenes.MakeKey(key, u"png", 17), u"png#s#004#00017#");
}

TEST(ContainerKeys, SamePathTwiceIsStoredOnce) {
  TTempFolder folder;
  WriteWholeFile(folder / "a.txt", "alpha");
  WriteWholeFile(folder / "b.txt", "beta");
  TComposedFile container;
  container.ResetForBuild(-1, kComposedSavegame, true);
  PathKeyMap table(16);
  std::u16string first, second, third;
  ASSERT_TRUE(container.AddFile(folder.Wide("a.txt"), first, table, 0));
  ASSERT_TRUE(container.AddFile(folder.Wide("b.txt"), second, table, 0));
  // The path is already in the table, so the call succeeds with the first key and adds nothing.
  // Three adds therefore leave two entries and two table rows.
  ASSERT_TRUE(container.AddFile(folder.Wide("a.txt"), third, table, 0));
  EXPECT_EQ(first, third);
  EXPECT_NE(first, second);
  EXPECT_EQ(container.GetEntryCount(), 2);
  EXPECT_EQ(table.GetCount(), 2u);
}

TEST(ContainerKeys, MissingFilesAreNotAdded) {
  TTempFolder folder;
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table;
  std::u16string key;
  TLogCapture log;
  EXPECT_FALSE(container.AddFile(folder.Wide("missing.png"), key, table, 0));
  EXPECT_EQ(log.Count("Failed to load file '"), 1);
  // A path that ends in a slash names no file and is refused with a different message from that of
  // a missing file.
  EXPECT_FALSE(container.AddFile(folder.Wide("dir/"), key, table, 0));
  EXPECT_EQ(log.Count(". File was not added."), 1);
  EXPECT_FALSE(container.AddFile(u"", key, table, 0));
  // The empty path is refused without a log line. This check can only hold if each Count above has
  // already taken its lines out of the log.
  EXPECT_EQ(log.Take().size(), 0u);
  // Flag 0x20 takes the length when the container is written.
  EXPECT_TRUE(container.AddFile(folder.Wide("later.bin"), key, table, kEntryLengthFromFile));
  // The count of 1 is later.bin alone, so the three refused adds left no entry behind.
  EXPECT_EQ(container.GetEntryCount(), 1);
}

// One character runs through the whole hash: 0x61 plus itself shifted left by 10 is 0x18461, and
// the xor with that shifted right by 6 gives 0x18270. The closing steps turn this into 0xD95F0,
// 0xD9442 and 0xCA2E9442. An empty text never leaves 0, since shifting, adding and xoring 0 gives
// 0.
TEST(PathKeyTable, OneAtATimeHashAndChains) {
  // The one-at-a-time hash of "a" is 0xCA2E9442.
  EXPECT_EQ(PathKeyMap::Hash(u"a"), 0xCA2E9442u);
  EXPECT_EQ(PathKeyMap::Hash(u""), 0u);
  // A single bucket chains everything; lookups still find each key.
  PathKeyMap table(1);
  for (int i = 0; i < 20; ++i)
    table.Insert(u"p" + std::u16string(size_t(i), u'x'), u"k" + std::u16string(size_t(i), u'y'));
  // A key that is already there keeps its first value: the count stays at 20 and "p" still finds
  // "k", not "other".
  table.Insert(u"p", u"other");
  EXPECT_EQ(table.GetCount(), 20u);
  ASSERT_NE(table.Find(u"pxxx"), nullptr);
  EXPECT_EQ(*table.Find(u"pxxx"), u"kyyy");
  EXPECT_EQ(*table.Find(u"p"), u"k");
  EXPECT_EQ(table.Find(u"q"), nullptr);
}

TEST(PartNames, ExtensionsByKindAndNumber) {
  struct Case {
    int32_t kind;
    int32_t number;
    const char16_t* extension;
  };
  // The number is added only for some kinds and only when it is not negative: scenes give ps for
  // -1 and ps002 for 2, while main and game files ignore it. Savegames and the numbered kinds have
  // no extension of their own.
  const Case cases[] = {
      {kComposedMain, -1, u"pel"},        {kComposedMain, 3, u"pel"},
      {kComposedScenes, -1, u"ps"},       {kComposedScenes, 2, u"ps002"},
      {kComposedCharacters, 10, u"pc010"}, {kComposedMovies, 4, u"pv004"},
      {kComposedInterfaces, -1, u"pi"},   {kComposedGameFiles, 5, u"po"},
      {kComposedSavegame, -1, u""},       {kComposedNumberedEntry, 2, u""},
      {kComposedNumberedWhole, 2, u""},
  };
  for (const Case& c : cases) {
    TComposedFile container;
    container.ResetForBuild(c.number, c.kind, true);
    EXPECT_EQ(GetPartExtension(container), c.extension) << c.kind << " " << c.number;
  }

  TComposedFile scenes;
  scenes.ResetForBuild(1, kComposedScenes, true);
  std::vector<std::u16string> paths;
  // An extension is replaced and a missing one is added: for scenes number 1, game.pel becomes
  // game.ps001 and scenes becomes scenes.ps001. A savegame has no part extension, so its path
  // keeps .dat.
  EXPECT_TRUE(AddComposedFilePath(scenes, u"data/game.pel", paths));
  EXPECT_TRUE(AddComposedFilePath(scenes, u"data/scenes", paths));
  TComposedFile savegame;
  savegame.ResetForBuild(-1, kComposedSavegame, true);
  EXPECT_TRUE(AddComposedFilePath(savegame, u"save/savegame01.dat", paths));
  TLogCapture log;
  // There is no file name before which an extension could go. The list compared below is filled by
  // the three good calls only, so the refusal must not append anything.
  EXPECT_FALSE(AddComposedFilePath(scenes, u"data/", paths));
  EXPECT_EQ(log.Count("Invalid file path 'data/'. Composed file was not added."), 1);
  const std::vector<std::u16string> expected = {u"data\\game.ps001", u"data\\scenes.ps001",
                                                u"save\\savegame01.dat"};
  EXPECT_EQ(paths, expected);
}

// The 14 bytes are the 4 of "PEL3", a 4-byte entry count of 0, "HDR" and "END". Each entry would
// add a 16-byte record between the two marks, and its data after them.
TEST(ContainerBuild, EmptyContainerIsFourteenBytes) {
  TTempFolder folder;
  for (const char16_t* password : {u"", u"pw"}) {
    TComposedFile container;
    container.ResetForBuild(-1, kComposedMain, true);
    ASSERT_TRUE(container.BuildTo(folder.Wide("empty.pel"), password, nullptr, nullptr));
    const std::string expected = password[0] ? ReadWholeFile(FixturePath("empty_pw.pel"))
                                             : ReadWholeFile(FixturePath("empty.pel"));
    EXPECT_EQ(ReadWholeFile(folder / "empty.pel"), expected);
  }
  // Both passes write to the same path, so this measures the file of the second one, built with
  // the password.
  EXPECT_EQ(ReadWholeFile(folder / "empty.pel").size(), 14u);
  EXPECT_FALSE(fs::exists(folder / "empty.pel.tmp"));
}

TEST(ContainerBuild, SavegameLayoutMatchesTheIndependentWriter) {
  // The savegame form: the data buffer and the snapshot file, flags 0, in
  // the order added, directory enciphered with the password.
  TTempFolder folder;
  const std::string data = "<savegame>" + Pattern(3000, 1) + "</savegame>";
  const std::string snapshot = Pattern(777, 5);
  WriteWholeFile(folder / "savegame.xml", data);
  WriteWholeFile(folder / "snap.webp", snapshot);

  TComposedFile container;
  container.ResetForBuild(-1, kComposedSavegame, true);
  container.SetPath(folder.Wide("savegame01.dat"));
  TMemoryBuffer buffer;
  buffer.AppendBytes(data.data(), data.size());
  PathKeyMap table(16);
  std::u16string dataKey, snapshotKey;
  ASSERT_TRUE(container.AddBuffer(buffer, u"savegame.xml", dataKey, 0));
  ASSERT_TRUE(container.AddFile(folder.Wide("snap.webp"), snapshotKey, table, 0));
  EXPECT_EQ(dataKey, u"savegame.xml#g#-01#00000#");
  ASSERT_TRUE(container.Build(u"pw", nullptr, nullptr));

  // The files go in the order in which the entries were added, because the whole containers are
  // compared byte for byte. The Python writer reads from savegame.xml the same bytes that the
  // builder took from memory.
  const std::string python =
      PythonPack(folder, "pw", {folder / "savegame.xml", folder / "snap.webp"});
  EXPECT_EQ(ReadWholeFile(folder / "savegame01.dat"), python);
  EXPECT_EQ(EntrySource(folder.Wide("savegame01.dat"), u"pw", 0, dataKey), data);
}

TEST(ContainerBuild, CompressedMemoryEntryLeavesTheCallersBuffer) {
  TTempFolder folder;
  const std::string text = Pattern(5000, 2);
  TMemoryBuffer buffer;
  buffer.AppendBytes(text.data(), text.size());
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  std::u16string key;
  container.AddBuffer(buffer, u"a.txt", key, kEntryCompressed | kEntryEnciphered);
  ASSERT_TRUE(container.BuildTo(folder.Wide("a.pel"), u"pw", nullptr, nullptr));
  // A second build of the same entries gives the same file.
  const std::string first = ReadWholeFile(folder / "a.pel");
  // The second build would differ if the first had compressed or enciphered the entry's data in
  // place, as it would then be transformed twice.
  ASSERT_TRUE(container.BuildTo(folder.Wide("a.pel"), u"pw", nullptr, nullptr));
  EXPECT_EQ(ReadWholeFile(folder / "a.pel"), first);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), text);
  EXPECT_EQ(EntrySource(folder.Wide("a.pel"), u"pw", 0, key), text);

  TComposedFile reader;
  ASSERT_TRUE(reader.Open(folder.Wide("a.pel"), u"pw", -1));
  const ComposedFileEntry* entry = reader.GetEntry(0);
  ASSERT_NE(entry, nullptr);
  // The stored length counts the compressed bytes, the source length the 5000 bytes before
  // compression.
  EXPECT_LT(entry->storedLength, text.size());
  EXPECT_EQ(entry->sourceLength, text.size());
  EXPECT_EQ(entry->flags, uint32_t(kEntryCompressed | kEntryEnciphered));

  // Transforms a memory entry does not get are not named in the directory.
  std::u16string other;
  // The entry goes into the container that was already built twice, so it gets index 1. Of the
  // three flags asked for, only the enciphering is done and recorded; a reader undoes what the
  // directory names, so a flag without its transform would spoil the data.
  container.AddBuffer(buffer, u"b.xml", other, kEntryChunked | kEntryTsvCompanion | kEntryEnciphered);
  ASSERT_TRUE(container.BuildTo(folder.Wide("a.pel"), u"pw", nullptr, nullptr));
  TComposedFile again;
  ASSERT_TRUE(again.Open(folder.Wide("a.pel"), u"pw", -1));
  ASSERT_NE(again.GetEntry(1), nullptr);
  EXPECT_EQ(again.GetEntry(1)->flags, uint32_t(kEntryEnciphered));
  EXPECT_EQ(EntrySource(folder.Wide("a.pel"), u"pw", 1, other), text);
}

TEST(ContainerBuild, FailedPasteFailsTheBuildAndKeepsTheOldContainer) {
  TTempFolder folder;
  WriteWholeFile(folder / "a.txt", "alpha");
  TComposedFile good;
  good.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table;
  std::u16string key;
  ASSERT_TRUE(good.AddFile(folder.Wide("a.txt"), key, table, 0));
  ASSERT_TRUE(good.BuildTo(folder.Wide("game.pel"), u"", nullptr, nullptr));
  const std::string before = ReadWholeFile(folder / "game.pel");

  // A file added with flag 0x20 that is still missing at build time.
  TComposedFile bad;
  bad.ResetForBuild(-1, kComposedMain, true);
  // A table of its own is needed, since a.txt is already in the first one and would be answered
  // from there instead of being added to this container.
  PathKeyMap badTable;
  ASSERT_TRUE(bad.AddFile(folder.Wide("a.txt"), key, badTable, 0));
  // The add succeeds because the length is not needed yet, so the failure comes during the build,
  // after the good first entry.
  ASSERT_TRUE(bad.AddFile(folder.Wide("never.bin"), key, badTable, kEntryLengthFromFile));
  TLogCapture log;
  EXPECT_FALSE(bad.BuildTo(folder.Wide("game.pel"), u"", nullptr, nullptr));
  EXPECT_EQ(log.Count("Failed to paste file '"), 1);
  EXPECT_EQ(ReadWholeFile(folder / "game.pel"), before);
  // A failed build must leave neither a changed container nor its temporary file.
  EXPECT_FALSE(fs::exists(folder / "game.pel.tmp"));

  // A target that cannot be created.
  WriteWholeFile(folder / "plain", "x");
  // "plain" is a file, so no folder can be made below it and the build has to answer false.
  EXPECT_FALSE(good.BuildTo(folder.Wide("plain/sub/game.pel"), u"", nullptr, nullptr));
}

TEST(ContainerBuild, LengthFromFileIsTakenAtBuildTime) {
  TTempFolder folder;
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table;
  std::u16string key;
  // The file is added first and written afterwards, so the 1234 bytes can only have been measured
  // during the build.
  ASSERT_TRUE(container.AddFile(folder.Wide("later.bin"), key, table, kEntryLengthFromFile));
  const std::string bytes = Pattern(1234, 3);
  WriteWholeFile(folder / "later.bin", bytes);
  ASSERT_TRUE(container.BuildTo(folder.Wide("c.pel"), u"pw", nullptr, nullptr));
  TComposedFile reader;
  ASSERT_TRUE(reader.Open(folder.Wide("c.pel"), u"pw", -1));
  const ComposedFileEntry* entry = reader.GetEntry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->storedLength, bytes.size());
  EXPECT_EQ(entry->sourceLength, bytes.size());
  // Taking the length from the file is an instruction to the builder and is not stored with the
  // entry.
  EXPECT_EQ(entry->flags, 0u);
  EXPECT_EQ(EntrySource(folder.Wide("c.pel"), u"pw", 0, key), bytes);
}

TEST(ContainerBuild, ProgressEventsAndLogFile) {
  TTempFolder folder;
  WriteWholeFile(folder / "a.txt", "alpha");
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table;
  TMemoryBuffer buffer;
  buffer.AppendBytes("data", 4);
  std::u16string key;
  container.AddBuffer(buffer, u"mem.bin", key, 0);
  container.AddFile(folder.Wide("a.txt"), key, table, 0);

  TCountingHandler handler;
  wxFile log;
  ASSERT_TRUE(log.Open(folder.Wide("build.log"), EFileOpenMode::Write));
  // A password is given here so that the last check can prove that it does not reach the log.
  ASSERT_TRUE(container.BuildTo(folder.Wide("out"), u"secret", &log, &handler));
  log.Close();
  // Progress is posted and not delivered during the build, so the handler's lists are filled only
  // by this call, and the handler has to live until then.
  DispatchPostedEvents();
  EXPECT_EQ(handler.types, (std::vector<int32_t>{29, 29}));
  EXPECT_EQ(handler.stages, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(handler.indexes, (std::vector<int32_t>{0, 1}));

  // The main-data container gets its extension.
  EXPECT_TRUE(fs::exists(folder / "out.pel"));
  const std::u16string target = folder.Wide("out.pel");
  std::u16string normalized(target);
  for (char16_t& c : normalized)
    if (c == u'/') c = u'\\';
  // Paths appear with backslashes. A memory entry is logged by its name, a file by its full path:
  // dropping the 7 characters of "out.pel" leaves the folder with its separator, to which "a.txt"
  // is added. The upper rule has 79 dashes, the lower one 80.
  const std::string expected = "Container '" + ToUtf8(normalized) + "'\r\n" + std::string(79, '-') +
                               "\r\nmem.bin\r\n" + ToUtf8(normalized.substr(0, normalized.size() - 7)) +
                               "a.txt\r\n" + std::string(80, '-') + "\r\n";
  const std::string written = ReadWholeFile(folder / "build.log");
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.find("secret"), std::string::npos);
}

TEST(ContainerBuild, PrefixFileComesFirstWithItsTrailer) {
  TTempFolder folder;
  WriteWholeFile(folder / "stub.bin", "STUB-PROGRAM");
  TComposedFile container;
  container.ResetForBuild(-1, kComposedSavegame, true);
  container.SetPrefixPath(folder.Wide("stub.bin"));
  TMemoryBuffer buffer;
  buffer.AppendBytes("abc", 3);
  std::u16string key;
  container.AddBuffer(buffer, u"x", key, 0);
  ASSERT_TRUE(container.BuildTo(folder.Wide("joined.bin"), u"", nullptr, nullptr));
  const std::string bytes = ReadWholeFile(folder / "joined.bin");
  // The lengths are given because a zero byte would otherwise end the text. The numbers are
  // big-endian: 1 is the entry count, and in the 16-byte record the two 3s are the stored and
  // source lengths of "abc" and the last 0 its flags.
  const std::string expectedBody = std::string("PEL3\0\0\0\1HDR", 11) +
                                   std::string("\0\0\0\0\0\0\0\3\0\0\0\3\0\0\0\0", 16) + "END" + "abc";
  // The trailer is the prefix length, 0x0c for the 12 bytes of "STUB-PROGRAM", followed by "COM".
  // The literal is split because the C would otherwise be read as another hex digit of \x0c.
  EXPECT_EQ(bytes, "STUB-PROGRAM" + expectedBody + std::string("\0\0\0\x0c" "COM", 7));
}
