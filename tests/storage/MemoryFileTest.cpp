/*
 * Checks how TMemoryFile fills its block from a container entry or a disk file, and how that block
 * is reserved, freed and moved. The container tests open a savegame container whose second entry
 * lies beyond the end of the data, and reset the containers afterwards. The others need no
 * container and use disk files or reserved memory.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "storage/Containers.h"
#include "storage/MemoryFile.h"

using namespace storage_test;

namespace {
// Null data yields an empty string, just as zero bytes do, so tests that care about the difference
// check GetData themselves.
std::string Content(const TMemoryFile& memory) {
  return memory.GetData() ? std::string(reinterpret_cast<const char*>(memory.GetData()),
                                        static_cast<size_t>(memory.GetSize()))
                          : std::string();
}

class MemoryFileFromContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A savegame container can be opened and read without a main container. This one lists two
    // entries, 0 and 1.
    ASSERT_TRUE(OpenSavegameContainer(FixtureWide("truncated.pel"), u""));
  }
  void TearDown() override { ResetAllContainers(); }
  TMemoryFile mMemory;
};
}  // namespace

TEST_F(MemoryFileFromContainer, EntriesArriveAsStored) {
  ASSERT_TRUE(mMemory.LoadFromPath(u"save.xml#g#-01#00000#"));
  EXPECT_EQ(Content(mMemory), "abcd");
}

TEST_F(MemoryFileFromContainer, EntryBeyondTheEndGivesAnEmptyFile) {
  TLogCapture log;
  // The entry is in the directory but has no bytes to read. This counts as success: size 0, null
  // data and no message.
  EXPECT_TRUE(mMemory.LoadFromPath(u"save.xml#g#-01#00001#"));
  EXPECT_EQ(mMemory.GetSize(), 0);
  EXPECT_EQ(mMemory.GetData(), nullptr);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(MemoryFileFromContainer, FailuresAndTheirMessages) {
  TLogCapture log;
  // The index lies outside the directory.
  EXPECT_FALSE(mMemory.LoadFromPath(u"save.xml#g#-01#00002#"));
  EXPECT_EQ(log.Count("Could not open file 'save.xml#g#-01#00002#' in container '"), 1);
  // No scene containers exist: the memory file is left untouched.
  ASSERT_TRUE(mMemory.LoadFromPath(u"save.xml#g#-01#00000#"));
  const uint8_t* held = mMemory.GetData();
  EXPECT_FALSE(mMemory.LoadFromPath(u"pic.png#s#000#00001#"));
  EXPECT_EQ(log.Count("Could not find container for file 'pic.png#s#000#00001#'"), 1);
  // The container is looked up before the held block is given up, so the same pointer and bytes
  // survive the failure.
  EXPECT_EQ(mMemory.GetData(), held);
  EXPECT_EQ(Content(mMemory), "abcd");
}

TEST(MemoryFile, DiskFiles) {
  TTempFolder folder;
  WriteWholeFile(folder / "empty.txt", "");
  WriteWholeFile(folder / "text.txt", "some text");
  TMemoryFile memory;
  ASSERT_TRUE(memory.LoadFromPath(folder.Wide("empty.txt")));
  EXPECT_EQ(memory.GetSize(), 0);
  // An empty disk file has a block of its own, unlike the empty container entry above, so null
  // data does not simply mean size 0.
  EXPECT_NE(memory.GetData(), nullptr);
  memory.Free();
  ASSERT_TRUE(memory.LoadFromPath(folder.Wide("text.txt")));
  EXPECT_EQ(Content(memory), "some text");
  memory.Free();

  TLogCapture log;
  EXPECT_FALSE(memory.LoadFromPath(folder.Wide("missing.txt")));
  EXPECT_EQ(log.Count("Could not open file '" + (folder / "missing.txt") + "'"), 1);
  // "a.b#q#..." is no key (unknown letter), so it is looked for on disk.
  EXPECT_FALSE(memory.LoadFromPath(u"a.b#q#001#00001#"));
  EXPECT_EQ(log.Count("Could not open file 'a.b#q#001#00001#'"), 1);
}

TEST(MemoryFile, BufferAndReserve) {
  TLogCapture log;
  TMemoryFile memory;
  // GetBuffer logs when there is no block, whereas GetData quietly returns null.
  EXPECT_EQ(memory.GetBuffer(), nullptr);
  EXPECT_EQ(log.Count("Accessing buffer of memory file but buffer does not exist"), 1);

  ASSERT_TRUE(memory.Reserve(16));
  uint8_t* block = memory.GetBuffer();
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(memory.GetSize(), 16);
  // A smaller reservation keeps the block but counts only the bytes asked for.
  ASSERT_TRUE(memory.Reserve(4));
  EXPECT_EQ(memory.GetData(), block);
  EXPECT_EQ(memory.GetSize(), 4);
  // 64 bytes exceed the 16 of the first block, so from here on the old pointer must not be used.
  ASSERT_TRUE(memory.Reserve(64));
  EXPECT_EQ(memory.GetSize(), 64);
  // A negative size fails and also drops the block already held.
  EXPECT_FALSE(memory.Reserve(-1));
  EXPECT_EQ(memory.GetData(), nullptr);
  EXPECT_EQ(memory.GetSize(), 0);
  memory.Free();
  memory.Free();  // twice is harmless
}

TEST(MemoryFile, TheBytesMoveWithTheMemoryFile) {
  TTempFolder folder;
  WriteWholeFile(folder / "text.txt", "some text");
  TMemoryFile first;
  ASSERT_TRUE(first.LoadFromPath(folder.Wide("text.txt")));
  const uint8_t* bytes = first.GetData();
  TMemoryFile second(std::move(first));
  EXPECT_EQ(second.GetData(), bytes);
  EXPECT_EQ(Content(second), "some text");
  // The source gives up its pointer and size, so the block has one owner and is not freed twice
  // when both objects are destroyed.
  EXPECT_EQ(first.GetData(), nullptr);
  EXPECT_EQ(first.GetSize(), 0);
  // Assigning over a loaded memory file frees what it held (the leak check
  // of the sanitizer build watches this).
  TMemoryFile third;
  ASSERT_TRUE(third.Reserve(32));
  third = std::move(second);
  EXPECT_EQ(Content(third), "some text");
}
