// The paste operations of TFile: entries written at the position of a file
// open for writing, with the transforms their flags name.
#include <string>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PasswordCipher.h"
#include "storage/ComposedFileFlags.h"
#include "storage/File.h"

using namespace storage_test;

namespace {
// Since 31 is odd, the low byte takes 256 different values before it repeats (7, 38, 69 and so
// on). Bytes that land one place too early or too late therefore differ from the expected ones.
std::string PastePattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

// Each test gets its own folder, but PasteFile calls within a test share out.bin, so a test must
// keep the returned string if it needs an earlier result.
class Paste : public ::testing::Test {
 protected:
  // Pastes `name` with the flags into a fresh output after a 5-byte lead;
  // returns what was pasted (without the lead).
  std::string PasteFile(const std::string& name, int flags, bool expectOk = true) {
    TFile target;
    EXPECT_TRUE(target.OpenWrite(mFolder.Wide("out.bin")));
    target.WriteBytes("LEAD:", 5);
    // Both counters are cleared before each paste, so a count left by an earlier call cannot
    // satisfy a later check.
    mStored = 0;
    mSource = 0;
    EXPECT_EQ(target.PasteFile(mFolder.Wide(name), u"pw", flags, mStored, &mSource), expectOk);
    target.Close();
    // The lead has to be there in full: substr throws when the file is shorter than 5 bytes. Its
    // content is dropped without being compared.
    return ReadWholeFile(mFolder / "out.bin").substr(5);
  }
  TTempFolder mFolder;
  uint64_t mStored = 0;
  uint64_t mSource = 0;
};
}  // namespace

TEST_F(Paste, FirstThreeHundredBytes) {
  const std::string thousand = PastePattern(1000);
  WriteWholeFile(mFolder / "small.bin", thousand.substr(0, 20));
  WriteWholeFile(mFolder / "large.bin", thousand);

  // A source shorter than 300 bytes is transformed to its end.
  const std::string small = PasteFile("small.bin", kEntryStartEnciphered);
  EXPECT_EQ(small, Ciphered(thousand.substr(0, 20), u"pw"));
  // Comparing with Ciphered alone would also pass if Ciphered returned its input; this shows that
  // all 20 bytes really change.
  for (size_t i = 0; i < 20; ++i) EXPECT_NE(small[i], thousand[i]) << i;

  const std::string large = PasteFile("large.bin", kEntryStartEnciphered);
  ASSERT_EQ(large.size(), 1000u);
  // The expected bytes come from the 300-byte piece alone, so neither the lead before it nor the
  // plain tail after it may influence the transform.
  EXPECT_EQ(large.substr(0, 300), Ciphered(thousand.substr(0, 300), u"pw"));
  EXPECT_EQ(large.substr(300), thousand.substr(300));
  EXPECT_EQ(mStored, 1000u);
  EXPECT_EQ(mSource, 1000u);

  // The whole-file transform wins over the 300-byte one.
  EXPECT_EQ(PasteFile("large.bin", kEntryEnciphered | kEntryStartEnciphered),
            Ciphered(thousand, u"pw"));
}

TEST_F(Paste, CompressedReportsItsStoredSize) {
  const std::string text(20000, 'q');
  WriteWholeFile(mFolder / "text.txt", text);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (int flags : {int(kEntryCompressed), int(kEntryCompressed | kEntryEnciphered)}) {
    SCOPED_TRACE(flags);
    std::string stored = PasteFile("text.txt", flags);
    // The stored size counts the bytes after compression and leaves out the 5-byte lead, while the
    // source size stays at 20000.
    EXPECT_EQ(mStored, stored.size());
    EXPECT_LT(mStored, text.size());
    EXPECT_EQ(mSource, text.size());
    // The paste compresses first and enciphers the result, so the cipher has to come off before
    // inflating. Applying Ciphered a second time undoes it.
    if (flags & kEntryEnciphered) stored = Ciphered(stored, u"pw");
    TMemoryBuffer buffer;
    buffer.AppendBytes(stored.data(), stored.size());
    ASSERT_TRUE(buffer.DecompressInPlace(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), text);
  }
}

TEST_F(Paste, CompanionFollowsAfterAZeroByte) {
  WriteWholeFile(mFolder / "script.lua", "print(1)\n");
  WriteWholeFile(mFolder / "script.lua.tsv", "key\tvalue\r\n");
  // The explicit length is needed because a plain literal would end at the inner zero: 9 bytes of
  // script, 1 zero byte and 11 bytes of companion make 21.
  EXPECT_EQ(PasteFile("script.lua", kEntryTsvCompanion),
            std::string("print(1)\n\0key\tvalue\r\n", 21));
  EXPECT_EQ(mStored, 21u);
  // Only the script is enciphered. The zero byte and the companion, 12 bytes together, stay plain.
  EXPECT_EQ(PasteFile("script.lua", kEntryTsvCompanion | kEntryEnciphered),
            Ciphered("print(1)\n", u"pw") + std::string("\0key\tvalue\r\n", 12));

  // A missing companion is no error: the zero byte is still written.
  WriteWholeFile(mFolder / "alone.lua", "x = 2\n");
  EXPECT_EQ(PasteFile("alone.lua", kEntryTsvCompanion), std::string("x = 2\n\0", 7));
  EXPECT_EQ(mStored, 7u);
}

TEST_F(Paste, ChunkedSinglePiece) {
  WriteWholeFile(mFolder / "project.xml", "<project/>");
  const std::string stored = PasteFile("project.xml", kEntryChunked);
  ASSERT_EQ(stored.size(), mStored);
  // This must hold before the reads below: with fewer than 16 bytes the unsigned subtractions
  // could wrap and the header reads could run past the string.
  ASSERT_GE(stored.size(), 16u);
  // The piece starts with two big-endian words, its source length (10 for "<project/>") and its
  // stored length. With the 8 closing bytes that makes 16 bytes around the data, hence the size
  // minus 16.
  EXPECT_EQ(ReadBigEndianU32(stored.data()), 10u);
  EXPECT_EQ(ReadBigEndianU32(stored.data() + 4), stored.size() - 16);
  EXPECT_EQ(stored.substr(stored.size() - 8), std::string("\xFF\xEE\xFF\xEE\0\0\0\0", 8));
}

TEST_F(Paste, MissingSourceWritesNothing) {
  for (int flags : {0, int(kEntryCompressed), int(kEntryChunked), int(kEntryTsvCompanion)}) {
    SCOPED_TRACE(flags);
    // With the source missing, only the lead is left in the output. Even the companion flag adds
    // no zero byte here, unlike a missing companion beside a source that exists.
    EXPECT_EQ(PasteFile("missing.bin", flags, false), "");
    EXPECT_EQ(mStored, 0u);
  }
}

TEST_F(Paste, DataCompressesACopyOfTheBuffer) {
  const std::string text(5000, 'm');
  TMemoryBuffer buffer;
  buffer.AppendBytes(text.data(), text.size());
  TFile target;
  ASSERT_TRUE(target.OpenWrite(mFolder.Wide("out.bin")));
  uint64_t stored = 0;
  ASSERT_TRUE(target.PasteData(buffer, u"pw", kEntryCompressed | kEntryEnciphered, stored));
  // The same buffer is pasted again without flags. Had the first paste compressed it in place,
  // these bytes and the count below would no longer be those of the text.
  ASSERT_TRUE(target.PasteData(buffer, u"pw", 0, stored));
  EXPECT_EQ(stored, text.size());
  // The file is still open here, so the pasted bytes must already be readable through its path and
  // the position must stand at its end.
  EXPECT_EQ(target.Tell(), static_cast<int64_t>(ReadWholeFile(mFolder / "out.bin").size()));
  target.Close();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()), text);
  const std::string bytes = ReadWholeFile(mFolder / "out.bin");
  EXPECT_EQ(bytes.substr(bytes.size() - text.size()), text);
  // What precedes the plain copy is the first paste. 5000 equal letters shrink to under 100 bytes,
  // so it was really compressed.
  EXPECT_LT(bytes.size() - text.size(), 100u);

  // Nothing is pasted into a file that is not open for writing.
  TFile closed;
  EXPECT_FALSE(closed.PasteData(buffer, u"", 0, stored));
}

TEST_F(Paste, WriteBufferCanKeepThePosition) {
  TFile target;
  ASSERT_TRUE(target.OpenWrite(mFolder.Wide("out.bin")));
  TMemoryBuffer buffer;
  buffer.AppendBytes("abcdef", 6);
  // With false the position moves past the written bytes; with true, as below, it returns to where
  // the write began.
  EXPECT_EQ(target.WriteBuffer(buffer, false), 6u);
  EXPECT_EQ(target.Tell(), 6);
  ASSERT_TRUE(target.Seek(2, ESeekOrigin::Start));
  TMemoryBuffer patch;
  patch.AppendBytes("XY", 2);
  EXPECT_EQ(target.WriteBuffer(patch, true), 2u);
  EXPECT_EQ(target.Tell(), 2);
  // Because the position stayed at 2, this write covers the same two bytes again and ends at 4.
  // The file keeps its 6 bytes, giving "abXYef".
  EXPECT_EQ(target.WriteBuffer(patch, false), 2u);
  EXPECT_EQ(target.Tell(), 4);
  target.Close();
  EXPECT_EQ(ReadWholeFile(mFolder / "out.bin"), "abXYef");
}

TEST_F(Paste, TransformFileHeaderTwiceRestoresTheFile) {
  // One size lies below the 300-byte limit and one above it, so covered is 20 in the first round
  // and 300 in the second.
  for (size_t size : {size_t(20), size_t(1000)}) {
    SCOPED_TRACE(size);
    const std::string original = PastePattern(size);
    WriteWholeFile(mFolder / "movie.ogv", original);
    ASSERT_TRUE(TransformFileHeader(mFolder.Wide("movie.ogv"), u"pw"));
    const std::string once = ReadWholeFile(mFolder / "movie.ogv");
    const size_t covered = std::min<size_t>(size, 300);
    EXPECT_EQ(once.substr(0, covered), Ciphered(original.substr(0, covered), u"pw"));
    EXPECT_EQ(once.substr(covered), original.substr(covered));
    // The transform is its own inverse: a second run with the same password gives back the
    // original bytes, and the length never changes.
    ASSERT_TRUE(TransformFileHeader(mFolder.Wide("movie.ogv"), u"pw"));
    EXPECT_EQ(ReadWholeFile(mFolder / "movie.ogv"), original);
  }
  WriteWholeFile(mFolder / "empty.ogv", "");
  // An empty file counts as a failure, just like one that does not exist.
  EXPECT_FALSE(TransformFileHeader(mFolder.Wide("empty.ogv"), u"pw"));
  EXPECT_FALSE(TransformFileHeader(mFolder.Wide("none.ogv"), u"pw"));
}
