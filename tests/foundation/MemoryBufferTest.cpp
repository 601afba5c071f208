/*
 * Exercises the growable byte buffer: typed and string appends, growth, reservation, failure
 * state, and zlib compression and inflation into another buffer or in place. The tests compare
 * content through a copied vector, and capacity and block address where the memory policy itself
 * is the subject. Several pin down that a refused or failed operation leaves the earlier content
 * readable. Tests that look for a failure line set the log level before they capture the log.
 */
#include "foundation/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// Copies the used bytes, not the capacity. A buffer without a block gives an empty vector, since
// null plus 0 is a valid empty range.
std::vector<uint8_t> Bytes(const TMemoryBuffer& b) {
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes
// everywhere. Such bytes hardly compress, which drives deflate towards its worst-case size.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

constexpr uint64_t k4MiB = 4 * 1024 * 1024;

TEST(MemoryBufferTest, NewBufferHasNoBlock) {
  TMemoryBuffer b;
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCapacity(), 0u);
}

TEST(MemoryBufferTest, TypedAppendsAreBigEndian) {
  TMemoryBuffer b;
  // Each append returns the buffer, so calls chain. Values are cut to their width: 0x1AB leaves
  // 0xAB, and -1 as 16 bits is FF FF.
  b.AppendU32BE(0x01020304).AppendU16BE(0x1234).AppendByte(0x1AB).AppendU16BE(-1);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{1, 2, 3, 4, 0x12, 0x34, 0xAB, 0xFF, 0xFF}));
  EXPECT_EQ(ReadBigEndianU32(b.GetData()), 0x01020304u);
}

TEST(MemoryBufferTest, StringAppends) {
  TMemoryBuffer b;
  b.AppendString(u"");
  EXPECT_EQ(b.GetSize(), 0u);
  // Unlike the plain append, an empty text still writes its two-byte length.
  b.AppendStringWithLength(u"");
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0}));
  b.Rewind();
  // UTF-8 form, cut at the first zero.
  b.AppendString(std::u16string(u"\u00e9a\0b", 4));
  // The explicit length 4 keeps the zero and the "b" in the string passed in, so it is the append
  // that stops at the zero.
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0xC3, 0xA9, 'a'}));
  b.Rewind();
  // The length counts UTF-8 bytes, not characters: 2 for the accented letter and 1 for "z" make 3.
  // A null C string adds nothing.
  b.AppendStringWithLength(u"\u00e9z").AppendCString("hi").AppendCString(nullptr);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 3, 0xC3, 0xA9, 'z', 'h', 'i'}));
}

TEST(MemoryBufferTest, OverlongLengthPrefixedTextIsCutToItsField) {
  TMemoryBuffer b;
  b.AppendStringWithLength(std::u16string(70000, u'a'));
  // The two-byte length can say at most 65535, so that many of the 70000 letters remain.
  ASSERT_EQ(b.GetSize(), 2u + 0xFFFF);
  EXPECT_EQ(b.GetData()[0], 0xFF);
  EXPECT_EQ(b.GetData()[1], 0xFF);
  // A cut never splits a multi-byte character.
  b.Rewind();
  b.AppendStringWithLength(std::u16string(40000, u'\u00e9'));
  const uint32_t length = uint32_t(b.GetData()[0]) << 8 | b.GetData()[1];
  // The 40000 letters need 80000 bytes at two each. The limit 65535 is odd, so a cut exactly there
  // would split a letter; an even length shows it did not.
  EXPECT_EQ(length % 2, 0u);
  EXPECT_EQ(b.GetSize(), 2u + length);
}

TEST(MemoryBufferTest, FirstGrowthLeavesFourMiBOfRoom) {
  TMemoryBuffer single;
  single.AppendByte(7);
  EXPECT_EQ(single.GetCapacity(), k4MiB);
  TMemoryBuffer run;
  const uint8_t bytes[10] = {};
  run.AppendBytes(bytes, 10);
  // A run gets the room on top of its own 10 bytes, while the single byte above is counted within
  // the 4 MiB.
  EXPECT_EQ(run.GetCapacity(), 10 + k4MiB);
}

TEST(MemoryBufferTest, GrowthIsGeometric) {
  TMemoryBuffer b;
  std::vector<uint8_t> piece(1024 * 1024, 0x5A);
  int growths = 0;
  uint64_t capacity = 0;
  for (int i = 0; i < 64; ++i) {
    b.AppendBytes(piece.data(), piece.size());
    // Capacity starts at 0, so the first allocation counts as a growth too.
    if (b.GetCapacity() != capacity) {
      ++growths;
      capacity = b.GetCapacity();
    }
  }
  EXPECT_EQ(b.GetSize(), 64u * piece.size());
  // Fixed 4 MiB steps would need 13 reallocations for 64 MiB.
  EXPECT_LE(growths, 6);
  EXPECT_EQ(b.GetData()[b.GetSize() - 1], 0x5A);
  EXPECT_FALSE(b.HasFailed());
}

TEST(MemoryBufferTest, AllocateReserveAndSetSize) {
  TMemoryBuffer b;
  ASSERT_TRUE(b.Allocate(100));
  EXPECT_EQ(b.GetCapacity(), 100u);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_TRUE(b.SetSize(100));
  // A size beyond the capacity is refused and the old size stays.
  EXPECT_FALSE(b.SetSize(101));
  EXPECT_EQ(b.GetSize(), 100u);
  uint8_t* block = b.GetData();
  ASSERT_TRUE(b.Allocate(50));  // fits: the block stays
  EXPECT_EQ(b.GetData(), block);
  EXPECT_EQ(b.GetSize(), 0u);
  b.AppendCString("abc");
  // The argument is the total capacity, not room added to the 3 bytes, and the content survives,
  // whereas Allocate sets the size back to 0.
  ASSERT_TRUE(b.Reserve(1000));
  EXPECT_EQ(b.GetCapacity(), 1000u);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'a', 'b', 'c'}));
  b.Clear();
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetCapacity(), 0u);
}

TEST(MemoryBufferTest, AbsurdReservationIsRefusedWithoutCrash) {
  TMemoryBuffer b;
  b.AppendCString("keep");
  EXPECT_FALSE(b.Reserve(uint64_t(1) << 62));
  EXPECT_TRUE(b.HasFailed());
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // The largest 64-bit value: adding anything to it would wrap round to a small size.
  EXPECT_FALSE(b.Allocate(~uint64_t(0)));
  b.Rewind();  // the failure belonged to the dropped content
  EXPECT_FALSE(b.HasFailed());
}

TEST(MemoryBufferTest, CompressionRoundTripOfOneMiBRandom) {
  const auto input = RandomBytes(1 << 20, 1);
  TMemoryBuffer b;
  b.AppendBytes(input.data(), input.size());
  ASSERT_TRUE(b.Compress());
  // The result sits in a block of zlib's worst-case size, not in the larger one that the append
  // had grown.
  EXPECT_EQ(b.GetCapacity(), compressBound(uLong(input.size())));
  // A plain zlib stream: deflate header, nothing of our own.
  EXPECT_EQ(b.GetData()[0], 0x78);

  TMemoryBuffer target;
  // Inflating into another buffer leaves the source as it was, so the same stream can be inflated
  // in place below.
  ASSERT_TRUE(b.Decompress(target, input.size()));
  EXPECT_EQ(Bytes(target), input);

  ASSERT_TRUE(b.DecompressInPlace(input.size()));
  EXPECT_EQ(Bytes(b), input);
}

TEST(MemoryBufferTest, SmallIncompressibleInputsCompress) {
  // 1.001 n + 12 is too small for these; the zlib bound is not.
  for (size_t n : {0u, 1u, 5u, 17u, 100u, 1000u, 70000u}) {
    const auto input = RandomBytes(n, unsigned(n));
    TMemoryBuffer b;
    // For n = 0 nothing is appended, so Compress starts from a buffer without a block.
    if (n) b.AppendBytes(input.data(), n);
    ASSERT_TRUE(b.Compress()) << n;
    ASSERT_TRUE(b.DecompressInPlace(n)) << n;
    EXPECT_EQ(Bytes(b), input) << n;
  }
}

TEST(MemoryBufferTest, InflatedStreamWrittenByZlibItself) {
  // A stream made by zlib directly, not by our own Compress.
  const std::string text(5000, 'q');
  std::vector<uint8_t> stream(compressBound(uLong(text.size())));
  // In and out: the room available before the call, the stream's length after it.
  uLongf streamLength = uLongf(stream.size());
  ASSERT_EQ(compress(stream.data(), &streamLength, reinterpret_cast<const Bytef*>(text.data()),
                     uLong(text.size())),
            Z_OK);
  TMemoryBuffer b;
  b.AppendBytes(stream.data(), streamLength);
  ASSERT_TRUE(b.DecompressInPlace(text.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()), text);
}

TEST(MemoryBufferTest, DecompressInPlaceWithWrongSizeKeepsContent) {
  const auto input = RandomBytes(4096, 2);
  TMemoryBuffer b;
  b.AppendBytes(input.data(), input.size());
  ASSERT_TRUE(b.Compress());
  const auto compressed = Bytes(b);
  // Opens the level for the expected line whatever an earlier test set; the scope restores it at
  // the end.
  TLogLevelScope level(3);
  TLogCapture capture;
  // One byte too little room must fail as a whole, not deliver a shortened result.
  EXPECT_FALSE(b.DecompressInPlace(input.size() - 1));
  const std::string log = capture.Text();
  EXPECT_NE(log.find("TMemoryBuffer::Deompress failed"), std::string::npos) << log;
  EXPECT_EQ(Bytes(b), compressed);
}

TEST(MemoryBufferTest, CorruptStreamFailsEverywhere) {
  TMemoryBuffer b;
  // The first byte, 't' or 0x74, has 4 in its low half where a zlib header needs 8 for deflate, so
  // the header is already refused.
  b.AppendCString("this is no zlib stream");
  const auto before = Bytes(b);
  TMemoryBuffer target;
  TLogLevelScope level(3);
  TLogCapture capture;
  EXPECT_FALSE(b.Decompress(target, 100));
  EXPECT_FALSE(b.DecompressInPlace(100));
  // A size claim far beyond what the stream could hold is not allocated.
  EXPECT_FALSE(b.DecompressInPlace(uint64_t(1) << 40));
  const std::string log = capture.Text();
  EXPECT_NE(log.find("TMemoryBuffer::Decompress failed"), std::string::npos) << log;
  EXPECT_EQ(Bytes(b), before);
}

TEST(MemoryBufferTest, ExaggeratedSizeClaimStillInflates) {
  const std::string text = "short text";
  TMemoryBuffer b;
  b.AppendCString(text.c_str());
  ASSERT_TRUE(b.Compress());
  ASSERT_TRUE(b.DecompressInPlace(1500000000));
  // The claim of 1.5 GB is only an upper limit; the block must follow what a stream this short can
  // produce.
  EXPECT_LT(b.GetCapacity(), 1000000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()), text);
}

TEST(MemoryBufferTest, EmptyContentCompressesToShortStream) {
  TMemoryBuffer b;
  ASSERT_TRUE(b.Compress());
  EXPECT_GT(b.GetSize(), 0u);
  // An empty zlib stream is 8 bytes: 2 of header, 2 of an empty block and 4 of checksum.
  EXPECT_LT(b.GetSize(), 16u);
  ASSERT_TRUE(b.DecompressInPlace(0));
  EXPECT_EQ(b.GetSize(), 0u);
}

TEST(MemoryBufferTest, MoveTakesTheBlock) {
  TMemoryBuffer a;
  a.AppendCString("xyz");
  TMemoryBuffer b(std::move(a));
  // The moved-from buffer gives up its pointer, so the block has one owner and is not freed twice.
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{'x', 'y', 'z'}));
}

}  // namespace
