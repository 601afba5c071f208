// The chunked compressed stream: the writer's layout, the reader's limits
// and messages. Streams for the reader are put together by hand here so that
// every header field can be set on its own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PasswordCipher.h"
#include "storage/internal/ChunkedStream.h"
#include "storage/ComposedFileFlags.h"
#include "storage/File.h"

using namespace storage_test;

namespace {
std::string U32BE(uint32_t value) {
  const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  return std::string(bytes, 4);
}

const std::string kTerminator("\xFF\xEE\xFF\xEE\0\0\0\0", 8);

std::string Compressed(const std::string& bytes) {
  TMemoryBuffer buffer;
  buffer.AppendBytes(bytes.data(), bytes.size());
  EXPECT_TRUE(buffer.Compress());
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::string Record(uint32_t uncompressed, const std::string& payload) {
  return U32BE(uncompressed) + U32BE(static_cast<uint32_t>(payload.size())) + payload;
}

std::string Text(const TMemoryBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

class ChunkedRead : public ::testing::Test {
 protected:
  // Reads `stream` as an entry with the given flags; the text in mText, the
  // error in mError (reported by the reader, not logged).
  bool Read(const std::string& stream, int flags = 0, std::u16string_view password = u"pw") {
    WriteWholeFile(mFolder / "stream.bin", "HEAD" + stream + "TAIL");
    TFile file;
    EXPECT_TRUE(file.OpenInContainer(mFolder.Wide("stream.bin"), password, 4,
                                     static_cast<uint32_t>(stream.size())));
    file.SetFlags(flags);
    mText.Rewind();
    TResult<void> result = TryReadChunkedStream(file, password, mText);
    mError = result ? TError() : result.Error();
    return result.Ok();
  }
  // Whether the error's text holds `line`.
  bool Reported(const std::string& line) const { return ToUtf8(mError.Detail()).find(line) != std::string::npos; }

  TTempFolder mFolder;
  TMemoryBuffer mText;
  TError mError;
};
}  // namespace

TEST_F(ChunkedRead, TerminatorAloneIsEmptyAndTextFormEndsWithZero) {
  ASSERT_TRUE(Read(kTerminator));
  EXPECT_EQ(mText.GetSize(), 0u);
  EXPECT_TRUE(Read(""));
  EXPECT_EQ(mText.GetSize(), 0u);

  WriteWholeFile(mFolder / "one.bin", Record(5, Compressed("hello")) + kTerminator + "junk");
  TFile file;
  ASSERT_TRUE(file.OpenRead(mFolder.Wide("one.bin")));
  TMemoryBuffer text;
  ASSERT_TRUE(ReadChunkedText(file, u"", text));
  EXPECT_EQ(Text(text), std::string("hello\0", 6));
}

TEST_F(ChunkedRead, PiecesJoinWithOrWithoutTerminator) {
  const std::string a = "first piece of the text;";
  const std::string b = "second piece.";
  ASSERT_TRUE(Read(Record(uint32_t(a.size()), Compressed(a)) + Record(uint32_t(b.size()), Compressed(b)) +
                   kTerminator + "bytes after the terminator are not read"));
  EXPECT_EQ(Text(mText), a + b);
  ASSERT_TRUE(Read(Record(uint32_t(a.size()), Compressed(a)) + Record(uint32_t(b.size()), Compressed(b))));
  EXPECT_EQ(Text(mText), a + b);
}

TEST_F(ChunkedRead, EachPieceIsDecipheredFromKeyByteZero) {
  const std::string a(37, 'a');
  const std::string b = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb0123456789";
  const std::string stream = Record(uint32_t(a.size()), Ciphered(Compressed(a), u"pw")) +
                             Record(uint32_t(b.size()), Ciphered(Compressed(b), u"pw")) + kTerminator;
  ASSERT_TRUE(Read(stream, kEntryEnciphered));
  EXPECT_EQ(Text(mText), a + b);
  // Without the flag the payloads are taken as they are and do not inflate.
  EXPECT_FALSE(Read(stream, 0));
  EXPECT_TRUE(Reported("Failed to uncompress buffer of project file. File is corrupt."));
  EXPECT_EQ(mError.Code(), EErrorCode::Corrupt);

  // One transform over the payloads as a whole (key running on) does not
  // read back once the first payload is not a multiple of 16 bytes.
  const std::string pa = Compressed(a);
  const std::string pb = Compressed(b);
  ASSERT_NE(pa.size() % 16, 0u);
  const std::string whole = Ciphered(pa + pb, u"pw");
  const std::string wrong = Record(uint32_t(a.size()), whole.substr(0, pa.size())) +
                            Record(uint32_t(b.size()), whole.substr(pa.size())) + kTerminator;
  EXPECT_FALSE(Read(wrong, kEntryEnciphered));
}

TEST_F(ChunkedRead, CutStreamsAreRefused) {
  const std::string good = Record(5, Compressed("hello"));
  for (size_t cut = 1; cut < 8; ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(Read(good + good.substr(0, cut)));
    EXPECT_TRUE(Reported("Invalid chunk, file is corrupt."));
    EXPECT_EQ(mError.Code(), EErrorCode::Truncated);
    // The text of the complete chunk before the cut stays.
    EXPECT_EQ(Text(mText), "hello");
  }
  // The line names the file and the offset of the broken record.
  EXPECT_FALSE(Read(good + good + good.substr(0, 3)));
  EXPECT_TRUE(Reported("Invalid chunk, file is corrupt. File: " + mFolder.Path() + "/stream.bin Position: " +
                     std::to_string(2 * good.size())));
  EXPECT_FALSE(Read(good.substr(0, good.size() - 3)));
  EXPECT_TRUE(Reported("Invalid chunk size, expected chunk size is " +
                     std::to_string(good.size() - 8) + ", read chunk size is " +
                     std::to_string(good.size() - 11) + ". File is corrupt."));
}

TEST_F(ChunkedRead, TheBoolFormLogsTheErrorOnce) {
  const std::string good = Record(5, Compressed("hello"));
  WriteWholeFile(mFolder / "cut.bin", good + good.substr(0, 3));
  TFile file;
  ASSERT_TRUE(file.OpenRead(mFolder.Wide("cut.bin")));
  TLogCapture log;
  TMemoryBuffer text;
  EXPECT_FALSE(ReadChunkedStream(file, u"", text));
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Invalid chunk, file is corrupt. File: " + mFolder.Path() + "/cut.bin Position: " +
                          std::to_string(good.size())),
            std::string::npos)
      << lines[0];
}

TEST_F(ChunkedRead, StoredSizeLimit) {
  // A valid stream padded to exactly 2 MiB is accepted (inflation stops at
  // the stream's end); one byte more is refused before it is read.
  std::string payload = Compressed("limit");
  payload.resize(0x200000, '\0');
  ASSERT_TRUE(Read(Record(5, payload) + kTerminator));
  EXPECT_EQ(Text(mText), "limit");

  payload.resize(0x200001, '\0');
  EXPECT_FALSE(Read(Record(5, payload) + kTerminator));
  EXPECT_TRUE(Reported(
      "Invalid chunk size, compressed chunk size is 2097153, maximum chunk size is 2097152. File is "
      "corrupt."));
  EXPECT_EQ(mError.Code(), EErrorCode::TooLarge);
  // A huge claim in a short file is refused from the header alone.
  EXPECT_FALSE(Read(U32BE(100) + U32BE(0xFFFFFFF0u) + "tiny"));
  EXPECT_TRUE(Reported("compressed chunk size is 4294967280"));
}

TEST_F(ChunkedRead, UncompressedSizeClaims) {
  const std::string text(1000, 'z');
  const std::string payload = Compressed(text);
  // Fewer bytes announced than the data produce: refused.
  EXPECT_FALSE(Read(Record(999, payload)));
  EXPECT_TRUE(Reported("Failed to uncompress buffer of project file. File is corrupt."));
  // More announced: the bytes actually produced.
  ASSERT_TRUE(Read(Record(5000, payload)));
  EXPECT_EQ(Text(mText), text);
  // No writer makes a piece above 8 MiB; such a claim does not get to size
  // the inflation.
  EXPECT_TRUE(Read(Record(0x800000, payload)));
  EXPECT_FALSE(Read(Record(0x800001, payload)));
  EXPECT_TRUE(Reported("uncompressed chunk size is 8388609, maximum chunk size is 8388608"));
  EXPECT_FALSE(Read(Record(0xFFFFFFFEu, payload)));
  // An empty payload is no zlib stream.
  EXPECT_FALSE(Read(Record(0, "") + kTerminator));
}

TEST(ChunkedWrite, SixteenMebibytesGiveTwoChunks) {
  TTempFolder folder;
  std::string source(16u << 20, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = char((i / 4096) * 31 + (i % 7));
  WriteWholeFile(folder / "big.bin", source);
  const std::string pieces[2] = {Compressed(source.substr(0, 0x800000)),
                                 Compressed(source.substr(0x800000))};

  for (bool encipher : {false, true}) {
    SCOPED_TRACE(encipher);
    TFile target;
    ASSERT_TRUE(target.OpenWrite(folder.Wide("stream.bin")));
    target.WriteBytes("PRE", 3);  // the stream goes at the current position
    uint64_t written = 0;
    uint64_t read = 0;
    ASSERT_TRUE(WriteChunkedStream(target, folder.Wide("big.bin"), u"pw", encipher, written, &read));
    target.Close();
    EXPECT_EQ(read, source.size());
    const std::string bytes = ReadWholeFile(folder / "stream.bin");
    ASSERT_EQ(bytes.size(), 3 + written);
    size_t at = 3;
    for (int chunk = 0; chunk < 2; ++chunk) {
      ASSERT_LE(at + 8, bytes.size());
      EXPECT_EQ(ReadBigEndianU32(bytes.data() + at), 0x800000u);
      const uint32_t stored = ReadBigEndianU32(bytes.data() + at + 4);
      std::string payload = bytes.substr(at + 8, stored);
      if (encipher) payload = Ciphered(payload, u"pw");
      EXPECT_TRUE(payload == pieces[chunk]);
      at += 8 + stored;
    }
    EXPECT_EQ(bytes.substr(at), kTerminator);

    TFile file;
    ASSERT_TRUE(file.OpenInContainer(folder.Wide("stream.bin"), u"pw", 3, uint32_t(written)));
    file.SetFlags(encipher ? int(kEntryEnciphered) : 0);
    TMemoryBuffer text;
    ASSERT_TRUE(ReadChunkedStream(file, u"pw", text));
    EXPECT_TRUE(Text(text) == source);
  }
}

// 8 MiB that do not compress used to go out as one piece of about 8 MiB,
// which the reader refuses (at most 2 MiB stored): the writer reported
// success for a stream nobody could read.
TEST(ChunkedWrite, DataThatDoesNotCompressIsSplitIntoPiecesTheReaderTakes) {
  TTempFolder folder;
  std::string source(kChunkSourceBytes, '\0');
  uint32_t state = 12345;
  for (char& c : source) {
    state = state * 1664525u + 1013904223u;
    c = char(state >> 24);
  }
  WriteWholeFile(folder / "noise.bin", source);
  TFile target;
  ASSERT_TRUE(target.OpenWrite(folder.Wide("stream.bin")));
  uint64_t written = 0;
  ASSERT_TRUE(WriteChunkedStream(target, folder.Wide("noise.bin"), u"", false, written));
  target.Close();

  const std::string bytes = ReadWholeFile(folder / "stream.bin");
  uint64_t covered = 0;
  size_t at = 0;
  while (at + 8 <= bytes.size() && ReadBigEndianU32(bytes.data() + at) != kChunkTerminator) {
    const uint32_t stored = ReadBigEndianU32(bytes.data() + at + 4);
    EXPECT_LE(stored, kChunkLargestStored);
    covered += ReadBigEndianU32(bytes.data() + at);
    at += 8 + stored;
  }
  EXPECT_EQ(covered, source.size());

  TFile file;
  ASSERT_TRUE(file.OpenRead(folder.Wide("stream.bin")));
  TMemoryBuffer text;
  ASSERT_TRUE(ReadChunkedStream(file, u"", text));
  EXPECT_TRUE(Text(text) == source);
}

TEST(ChunkedWrite, EmptyAndMissingSources) {
  TTempFolder folder;
  WriteWholeFile(folder / "empty.bin", "");
  TFile target;
  ASSERT_TRUE(target.OpenWrite(folder.Wide("stream.bin")));
  uint64_t written = 99;
  ASSERT_TRUE(WriteChunkedStream(target, folder.Wide("empty.bin"), u"", false, written));
  EXPECT_EQ(written, 8u);
  EXPECT_FALSE(WriteChunkedStream(target, folder.Wide("missing.bin"), u"", false, written));
  EXPECT_EQ(written, 0u);
  target.Close();
  EXPECT_EQ(ReadWholeFile(folder / "stream.bin"), kTerminator);
}
