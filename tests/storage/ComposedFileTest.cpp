/*
 * Opens ready-made container files and checks what the directory reading makes of them: entry
 * offsets and flags, decoded sources, raw copies, temporary files and the errors for damaged
 * input. Opening with number -1 reads the directory at once, while the tests that pass -2 leave it
 * to the first access. Much of the code is about the state after a failure. A container that could
 * not be opened tries again on later accesses and reports through hooks, whereas a file that is
 * present but broken calls no hook. Messages are checked twice, once in the log and once as the
 * error returned by a direct directory read.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/FileSystem.h"
#include "foundation/MemoryBuffer.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileFlags.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"
#include "storage/StandardPaths.h"

using namespace storage_test;

namespace {
// The length is passed explicitly, so zero bytes in a buffer do not cut the comparison short.
std::string BufferText(const TMemoryBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// The error of reading the container's directory, not logged.
TError DirectoryError(const std::string& fixture, const char16_t* password) {
  TComposedFile container;
  // With -2 Open succeeds even for a file that cannot be read, so TryReadDirectory makes the first
  // attempt and its error is the one returned. Internal is a code that no test here expects, so an
  // Open that fails would show up in the comparison.
  if (!container.Open(FixtureWide(fixture), password, -2)) return TError(EErrorCode::Internal, u"not deferred");
  TResult<void> result = container.TryReadDirectory();
  return result ? TError() : result.Error();
}

// Installs counting hooks for one test and removes them afterwards.
struct THookCounter {
  // The counts are static and would carry over from an earlier counter, so each new one starts
  // them at zero.
  THookCounter() {
    missing = 0;
    recovered = 0;
    lastText.clear();
  }
  // The hooks capture nothing and reach the counts through static members. Two counters alive at
  // once would share their numbers, so a test keeps one at a time.
  TServicesScope services{[](TServices& s) {
    s.containerHooks.missing = [](TComposedFile&, const char* what) {
      ++missing;
      lastText = what;
    };
    s.containerHooks.recovered = [] { ++recovered; };
  }};
  static inline int missing = 0;
  static inline int recovered = 0;
  static inline std::string lastText;
};
}  // namespace

// 14 bytes is the size of a container around no entries: 16 * 0 + 14. With or without a password
// it is a valid file, and asking for entry 0 gives null without putting the container into the
// failed state.
TEST(ComposedFile, EmptyContainerIsFourteenBytesAndReadsEmpty) {
  for (const char* name : {"empty.pel", "empty_pw.pel"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWholeFile(FixturePath(name)).size(), 14u);
    TComposedFile container;
    EXPECT_TRUE(container.Open(FixtureWide(name), std::string(name) == "empty.pel" ? u"" : u"pw", -1));
    EXPECT_EQ(container.GetEntryCount(), 0);
    EXPECT_EQ(container.GetEntry(0), nullptr);
    EXPECT_FALSE(container.NeedsReading());
    EXPECT_FALSE(container.HasFailed());
  }
}

TEST(ComposedFile, DirectoryOffsetsBecomeAbsolute) {
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("three.pel"), u"pw", -1));
  ASSERT_EQ(container.GetEntryCount(), 3);
  // Each entry takes 16 bytes in the directory and another 14 are fixed, so with three entries the
  // data start at 16 * 3 + 14 = 62.
  const uint32_t dataStart = 16 * 3 + 14;
  const uint32_t fileSize = static_cast<uint32_t>(ReadWholeFile(FixturePath("three.pel")).size());
  const ComposedFileEntry* e0 = container.GetEntry(0);
  const ComposedFileEntry* e1 = container.GetEntry(1);
  const ComposedFileEntry* e2 = container.GetEntry(2);
  EXPECT_EQ(e0->offset, dataStart);
  // The entries lie back to back: each starts where the one before it ends, and the last one ends
  // exactly at the end of the file. A gap or a wrong base would break one of these three checks.
  EXPECT_EQ(e1->offset, dataStart + e0->storedLength);
  EXPECT_EQ(e2->offset, e1->offset + e1->storedLength);
  EXPECT_EQ(e2->offset + e2->storedLength, fileSize);
  EXPECT_EQ(e0->flags, 0u);
  EXPECT_EQ(e1->flags, 0x01u);
  EXPECT_EQ(e2->flags, 0x02u);
  EXPECT_EQ(e1->sourceLength, ReadWholeFile(FixturePath("three.1.src")).size());
  // Reading the directory leaves the name empty. The path of a view comes from the caller of
  // OpenEntry.
  EXPECT_TRUE(e0->name.empty());
}

TEST(ComposedFile, EveryEntryComesBackAsItsSource) {
  struct Case {
    const char* container;
    int count;
  };
  // The name serves twice: "three" opens three.pel, and its entry 0 is compared with three.0.src.
  for (Case c : {Case{"three", 3}, Case{"flags", 7}, Case{"eight", 8}}) {
    TComposedFile container;
    ASSERT_TRUE(container.Open(FixtureWide(std::string(c.container) + ".pel"), u"pw", -1));
    ASSERT_EQ(container.GetEntryCount(), c.count);
    for (int i = 0; i < c.count; ++i) {
      const std::string src = std::string(c.container) + "." + std::to_string(i) + ".src";
      SCOPED_TRACE(src);
      TFile view;
      ASSERT_TRUE(container.OpenEntry(view, u"pic.png#p#-01#00000#", i));
      // The view reports the path it was given here, not the container's path, and takes over the
      // container's password.
      EXPECT_EQ(view.GetPath(), u"pic.png#p#-01#00000#");
      EXPECT_EQ(view.GetPassword(), u"pw");
      TMemoryBuffer source;
      TMemoryBuffer companion;
      // The key is derived from the view's path, which is why the path given to OpenEntry matters
      // for decoding. It is passed for every entry, whatever its flags are.
      ASSERT_TRUE(ReadEntrySource(view, source, PictureHeaderKey(view.GetPath()), &companion));
      EXPECT_EQ(BufferText(source), ReadWholeFile(FixturePath(src)));
      if (view.GetFlags() & kEntryTsvCompanion) {
        EXPECT_FALSE(BufferText(companion).empty());
      }
    }
  }
}

// One stored entry gives two texts. The source must end before the companion begins, and the
// companion keeps its tabs and its CR LF line ends.
TEST(ComposedFile, CompanionIsSplitOffTheSource) {
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("flags.pel"), u"pw", -1));
  TFile view;
  ASSERT_TRUE(container.OpenEntry(view, u"s.lua", 4));
  TMemoryBuffer source, companion;
  ASSERT_TRUE(ReadEntrySource(view, source, u"", &companion));
  EXPECT_EQ(BufferText(source), "script source\n");
  EXPECT_EQ(BufferText(companion), "key\tvalue\r\nk2\tv2\r\n");
}

// 99999 entries are accepted and 100000 are refused. The refusal is treated like a file that
// cannot be opened: failed state, missing hook and the "Could not open." message, with only the
// error code TooLarge telling them apart.
TEST(ComposedFile, EntryCountLimit) {
  THookCounter hooks;
  TLogCapture log;
  TComposedFile accepted;
  EXPECT_TRUE(accepted.Open(FixtureWide("count99999.pel"), u"", -1));
  EXPECT_EQ(accepted.GetEntryCount(), 99999);
  EXPECT_EQ(hooks.missing, 0);

  TComposedFile refused;
  EXPECT_FALSE(refused.Open(FixtureWide("count100000.pel"), u"", -1));
  EXPECT_TRUE(refused.HasFailed());
  EXPECT_EQ(hooks.missing, 1);
  EXPECT_EQ(hooks.lastText, "not found");
  EXPECT_EQ(log.Count("Failed to initialize the composed file '"), 1);
  // The failed state tries again on every access.
  EXPECT_EQ(refused.GetEntry(0), nullptr);
  EXPECT_EQ(hooks.missing, 2);
  const TError error = DirectoryError("count100000.pel", u"");
  EXPECT_EQ(error.Code(), EErrorCode::TooLarge);
  EXPECT_EQ(error.Detail(), u"Failed to initialize the composed file '" + FixtureWide("count100000.pel") +
                                u"'. Could not open.");
}

TEST(ComposedFile, BrokenFilesAndTheirMessages) {
  struct Case {
    const char* file;
    const char16_t* password;
    const char* message;
    // The three accesses are Open, GetEntry and OpenEntry below.
    int messagesOverThreeAccesses;
    bool staysToBeRead;
    EErrorCode code;
  };
  // A file too short for its header stays to be read, so each of the three accesses tries again
  // and logs: 3 messages. The others are settled by the first attempt, and later accesses fail
  // silently: 1 message.
  const Case cases[] = {
      {"short5.pel", u"", "is not a composed file.", 3, true, EErrorCode::Truncated},
      {"badmagic.pel", u"", "is not a composed file.", 1, false, EErrorCode::BadFormat},
      {"three.pel", u"wrong", "Invalid header.", 1, false, EErrorCode::WrongPassword},
      {"shortdir.pel", u"", "Invalid header.", 1, false, EErrorCode::Truncated},
      {"noend.pel", u"", "Invalid header.", 1, false, EErrorCode::WrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    THookCounter hooks;
    TLogCapture log;
    TComposedFile container;
    EXPECT_FALSE(container.Open(FixtureWide(c.file), c.password, -1));
    EXPECT_EQ(container.GetEntry(0), nullptr);
    TFile view;
    EXPECT_FALSE(container.OpenEntry(view, u"a.png", 0));
    EXPECT_EQ(log.Count(c.message), c.messagesOverThreeAccesses);
    EXPECT_EQ(container.NeedsReading(), c.staysToBeRead);
    // The file exists, so this is not the failed state and the missing hook stays quiet, unlike
    // for a file that cannot be opened.
    EXPECT_FALSE(container.HasFailed());
    EXPECT_EQ(container.GetEntryCount(), 0);
    EXPECT_EQ(hooks.missing, 0);
    // Uses a container of its own, after the log has been counted, so it cannot disturb the
    // numbers above.
    const TError error = DirectoryError(c.file, c.password);
    EXPECT_EQ(error.Code(), c.code);
    EXPECT_NE(ToUtf8(error.Detail()).find(c.message), std::string::npos) << ToUtf8(error.Detail());
  }
}

TEST(ComposedFile, WrongPasswordMessageNamesThePath) {
  TLogCapture log;
  TComposedFile container;
  EXPECT_FALSE(container.Open(FixtureWide("three.pel"), u"wrong", -1));
  std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Failed to initialize the composed file '" + FixturePath("three.pel") +
                          "'. Invalid header."),
            std::string::npos)
      << lines[0];
  const TError error = DirectoryError("three.pel", u"wrong");
  EXPECT_EQ(error.Code(), EErrorCode::WrongPassword);
  EXPECT_EQ(error.Detail(),
            u"Failed to initialize the composed file '" + FixtureWide("three.pel") + u"'. Invalid header.");
}

// A container opened before its file exists must start to work once the file is there, without
// another call to Open.
TEST(ComposedFile, RecoversWhenTheFileAppears) {
  THookCounter hooks;
  TLogCapture log;
  TTempFolder folder;
  TComposedFile container;
  // Any number other than -1 defers the reading to the first access.
  EXPECT_TRUE(container.Open(folder.Wide("late.pel"), u"pw", -2));
  EXPECT_TRUE(container.NeedsReading());
  // This access makes the first attempt. It finds no file, enters the failed state and calls the
  // missing hook once.
  EXPECT_EQ(container.GetEntry(0), nullptr);
  EXPECT_TRUE(container.HasFailed());
  EXPECT_EQ(hooks.missing, 1);
  EXPECT_EQ(log.Count("Could not open."), 1);

  std::filesystem::copy_file(FixturePath("three.pel"), folder / "late.pel");
  // The failed state makes this access read again, and now the entry is found.
  ASSERT_NE(container.GetEntry(2), nullptr);
  EXPECT_FALSE(container.HasFailed());
  EXPECT_EQ(hooks.recovered, 1);
  // The directory is already loaded, so this access neither reads again nor reports a recovery:
  // the hook fires on the change from failed to working only.
  EXPECT_NE(container.GetEntry(1), nullptr);
  EXPECT_EQ(hooks.recovered, 1);
  EXPECT_EQ(hooks.missing, 1);
  // One failed attempt and one successful one.
  EXPECT_EQ(container.GetDirectoryReadCount(), 2);
}

// The number is appended to the extension with at least three digits, so 7 turns .pc into .pc007,
// while -2 leaves the path as it is. None of these numbers is -1, so nothing is read and the files
// need not exist.
TEST(ComposedFile, NumberGoesIntoTheExtension) {
  struct Case {
    const char16_t* path;
    int32_t number;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"data\\game.pc", 7, u"data\\game.pc007"},
      {u"data\\game.ps", 2, u"data\\game.ps002"},
      {u"data\\game.pc", -2, u"data\\game.pc"},
      {u"data\\game.pi", 123, u"data\\game.pi123"},
  };
  for (const Case& c : cases) {
    TComposedFile container;
    EXPECT_TRUE(container.Open(c.path, u"", c.number));
    EXPECT_EQ(container.GetPath(), c.expected);
    EXPECT_TRUE(container.NeedsReading());
  }
}

TEST(ComposedFile, RawCopies) {
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("flags.pel"), u"pw", -1));
  TMemoryFile memory;
  // Entry 6 is empty: a copy of nothing succeeds.
  EXPECT_TRUE(container.ReadEntry(memory, u"x", 6));
  EXPECT_EQ(memory.GetSize(), 0);
  // The buffer is released between copies, so the size checked next belongs to the new copy alone.
  memory.Free();
  // Entry 1 is stored with its first 300 bytes enciphered: the copy is raw.
  ASSERT_TRUE(container.ReadEntry(memory, u"x", 1));
  const std::string source = ReadWholeFile(FixturePath("flags.1.src"));
  ASSERT_EQ(memory.GetSize(), 1000);
  std::string copy(reinterpret_cast<char*>(memory.GetData()), 1000);
  // The first 300 bytes differ from the source and the other 700 match it, which shows that
  // ReadEntry does not decipher.
  EXPECT_NE(copy.substr(0, 300), source.substr(0, 300));
  EXPECT_EQ(copy.substr(300), source.substr(300));
  memory.Free();
  // The container has 7 entries, so 6 is the last valid index. One past it and a negative index
  // are both refused.
  EXPECT_FALSE(container.ReadEntry(memory, u"x", 7));
  EXPECT_FALSE(container.ReadEntry(memory, u"x", -1));
}

// After a failed Open, entries of the previous file must not be handed out. Both kinds of failure
// are tried: one that is settled at once and one that is read again on the next access.
TEST(ComposedFile, ReopeningOnABrokenFileDropsTheOldDirectory) {
  TLogCapture log;
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("three.pel"), u"pw", -1));
  ASSERT_NE(container.GetEntry(0), nullptr);
  EXPECT_FALSE(container.Open(FixtureWide("badmagic.pel"), u"pw", -1));
  EXPECT_EQ(container.GetEntry(0), nullptr);
  EXPECT_FALSE(container.Open(FixtureWide("short5.pel"), u"pw", -1));
  EXPECT_EQ(container.GetEntry(0), nullptr);
}

// The directory promises more data than the file holds. The view is shortened to the 10 bytes that
// are there, and a read asking for 200 returns just those.
TEST(ComposedFile, TruncatedContainerViewsEndAtTheFileEnd) {
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("truncated.pel"), u"", -1));
  TFile view;
  ASSERT_TRUE(container.OpenEntry(view, u"x", 1));
  EXPECT_EQ(view.GetLength(), 10);
  char bytes[200];
  EXPECT_EQ(view.Read(bytes, sizeof bytes), 10u);
  EXPECT_EQ(std::string(bytes, 10), "0123456789");
}

TEST(ComposedFile, ExtractEntryWritesATemporaryFile) {
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("three.pel"), u"pw", -1));
  std::u16string path;
  // The file name is put together from the given name and extension, and the full path comes back
  // in `path`, which is needed to find the file.
  ASSERT_TRUE(container.ExtractEntry(0, path, u"extract-test", u".bin"));
  EXPECT_TRUE(path.ends_with(u"extract-test.bin"));
  EXPECT_EQ(ReadWholeFile(ToSystemPath(path)), ReadWholeFile(FixturePath("three.0.src")));
  // Removes the extracted file, so it must come after the comparison with the source.
  DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::exists(ToSystemPath(path)));
  // Three entries have indices 0 to 2, so 3 is refused.
  EXPECT_FALSE(container.ExtractEntry(3, path, u"extract-test", u".bin"));
}

TEST(ComposedFile, CompressedEntryWithAFalseSourceLength) {
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("badlength.pel"), u"", -1));
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    // A new capture for each entry, so the single message counted below belongs to this one.
    TLogCapture log;
    TFile view;
    ASSERT_TRUE(container.OpenEntry(view, u"bad.xml", index));
    TMemoryBuffer source;
    EXPECT_FALSE(ReadEntrySource(view, source, u""));
    EXPECT_EQ(log.Count("The compressed entry 'bad.xml' is damaged."), 1);
    // Limits what a failing read may allocate: the buffer stays under 1 MiB, whatever source
    // length the directory claims.
    EXPECT_LT(source.GetCapacity(), 1024u * 1024u);
  }
}
