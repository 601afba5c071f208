// The memory buffer's inflations against zlib's uncompress: the same answer
// (success and bytes) for good streams of every kind and for broken ones,
// also when the output is told of part by part.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/MemoryBuffer.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Deflate(const TBytes& input, int level, int windowBits = MAX_WBITS, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
  TBytes out(deflateBound(&s, uLong(input.size())) + 16);
  s.next_in = const_cast<Bytef*>(input.data());
  s.avail_in = uInt(input.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Project-like text: repeats near and far, so every code path of the
// decoder is taken.
TBytes Text(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < n)
    text += "<Object name=\"Door " + std::to_string(rng() % 5000) + "\" id=\"" + std::to_string(rng()) + "\"/>\n";
  text.resize(n);
  return TBytes(text.begin(), text.end());
}

// What uncompress says of the stream with an output of `limit` bytes.
bool Reference(const TBytes& stream, uint64_t limit, TBytes& out) {
  out.assign(size_t(limit) + 1, 0);
  uLongf length = uLongf(limit);
  static const uint8_t kNothing = 0;
  const bool ok = uncompress(limit ? out.data() : &out[0], &length, stream.empty() ? &kNothing : stream.data(),
                             uLong(stream.size())) == Z_OK;
  out.resize(ok ? length : 0);
  return ok;
}

// The parts an inflation tells of: each must be in the block, final, when
// told.
struct TPartLog final : TInflateProgress {
  const TBytes* expected = nullptr;  // the whole output when known
  const uint8_t* block = nullptr;
  uint64_t bytes = 0;
  int parts = 0;
  bool inOrder = true;
  void Produced(const uint8_t* b, uint64_t n) override {
    if ((block && b != block) || n <= bytes) inOrder = false;
    if (expected && (n > expected->size() || std::memcmp(b, expected->data(), size_t(n)) != 0)) inOrder = false;
    block = b;
    bytes = n;
    ++parts;
  }
};

// Copies the stream into a block of its own size (an append would reserve
// megabytes of room).
void Fill(TMemoryBuffer& buffer, const TBytes& stream) {
  ASSERT_TRUE(buffer.Allocate(stream.size()));
  if (!stream.empty()) std::memcpy(buffer.GetData(), stream.data(), stream.size());
  buffer.SetSize(stream.size());
}

// The inflation told of parts gives uncompress's answer too, each part final
// when told and the last one the whole output; a failure after some parts
// keeps what they told in place.
void ExpectSameInParts(const TBytes& stream, uint64_t limit, bool expectOk, const TBytes& expected,
                       const std::string& what) {
  TMemoryBuffer source;
  Fill(source, stream);
  TPartLog log;
  if (expectOk) log.expected = &expected;
  const bool ok = source.DecompressInPlace(limit, &log);
  ASSERT_EQ(ok, expectOk) << what;
  EXPECT_TRUE(log.inOrder) << what;
  if (ok) {
    ASSERT_EQ(TBytes(source.GetData(), source.GetData() + source.GetSize()), expected) << what;
    if (!expected.empty()) {
      EXPECT_EQ(log.block, source.GetData()) << what;
      EXPECT_EQ(log.bytes, expected.size()) << what;
    }
  } else if (log.parts > 0) {
    EXPECT_EQ(source.GetData(), log.block) << what;
    EXPECT_EQ(source.GetSize(), log.bytes) << what;
  } else {
    EXPECT_EQ(TBytes(source.GetData(), source.GetData() + source.GetSize()), stream) << what;
  }
}

// The buffer's inflations agree with uncompress.
void ExpectSameAsUncompress(const TBytes& stream, uint64_t limit, const std::string& what) {
  TBytes expected;
  const bool expectOk = Reference(stream, limit, expected);
  ExpectSameInParts(stream, limit, expectOk, expected, what);
  TMemoryBuffer source;
  Fill(source, stream);
  TMemoryBuffer target;
  const bool ok = source.Decompress(target, limit);
  ASSERT_EQ(ok, expectOk) << what;
  if (ok) {
    ASSERT_EQ(TBytes(target.GetData(), target.GetData() + target.GetSize()), expected) << what;
  }
  const bool inPlace = source.DecompressInPlace(limit);
  ASSERT_EQ(inPlace, expectOk) << what;
  if (inPlace) {
    ASSERT_EQ(TBytes(source.GetData(), source.GetData() + source.GetSize()), expected) << what;
  }
}

TEST(MemoryBufferInflateTest, AgreesWithUncompressOnGoodAndBrokenStreams) {
  TLogLevelScope quiet(-1);
  const TBytes text = Text(200000, 1);
  const TBytes small = Text(300, 2);
  const TBytes stream = Deflate(text, 6);
  // Several parts of output, and one just a part long.
  const TBytes large = Text(1100000, 4);
  const TBytes onePart = Text(256 * 1024, 5);
  struct TCase {
    std::string what;
    TBytes stream;
    uint64_t limit;
  };
  std::vector<TCase> cases = {
      {"default level", stream, text.size()},
      {"limit far above the size", stream, text.size() * 3},
      {"several parts", Deflate(large, 6), large.size()},
      {"several parts, limit above", Deflate(large, 6), large.size() + 5},
      {"several parts, output one byte short", Deflate(large, 6), large.size() - 1},
      {"exactly one part", Deflate(onePart, 6), onePart.size()},
      {"stored blocks", Deflate(text, 0), text.size()},
      {"fixed codes", Deflate(small, 9, MAX_WBITS, Z_FIXED), small.size()},
      {"runs only", Deflate(text, 9, MAX_WBITS, Z_RLE), text.size()},
      {"small window", Deflate(text, 9, 9), text.size()},
      {"empty input", Deflate({}, 6), 0},
      {"empty input, room for more", Deflate({}, 6), 10},
      {"one byte, no room", Deflate({'x'}, 6), 0},
      {"output one byte short", stream, text.size() - 1},
      {"no bytes", {}, 100},
      {"one byte", {0x78}, 100},
      {"header only", {0x78, 0x9C}, 100},
  };
  TBytes garbage = stream;
  garbage.insert(garbage.end(), {1, 2, 3, 4, 5});
  cases.push_back({"bytes after the trailer", garbage, text.size()});
  for (size_t cut : {1u, 2u, 3u, 4u, 5u, 100u}) {
    TBytes truncated(stream.begin(), stream.end() - cut);
    cases.push_back({"cut by " + std::to_string(cut), truncated, text.size()});
  }
  for (size_t at : {1u, 2u, 3u, 4u}) {
    TBytes wrong = stream;
    wrong[wrong.size() - at] ^= 0x10;
    cases.push_back({"checksum byte " + std::to_string(at) + " from the end", wrong, text.size()});
  }
  // Failures after parts were told: the block they are in stays.
  TBytes largeWrong = Deflate(large, 6);
  largeWrong.back() ^= 0x10;
  cases.push_back({"several parts, checksum wrong", largeWrong, large.size()});
  const TBytes largeStream = Deflate(large, 6);
  cases.push_back({"several parts, cut", TBytes(largeStream.begin(), largeStream.end() - 100), large.size()});
  // Header bytes: check bits, method, window size, preset dictionary.
  auto withHeader = [&](uint8_t method, uint8_t flags) {
    TBytes s = stream;
    s[0] = method;
    s[1] = flags;
    return s;
  };
  cases.push_back({"check bits wrong", withHeader(0x78, 0x9D), text.size()});
  cases.push_back({"method 7", withHeader(0x77, uint8_t(31 - (0x77 * 256) % 31)), text.size()});
  cases.push_back({"window of 64 KiB", withHeader(0x88, uint8_t(31 - (0x88 * 256) % 31)), text.size()});
  cases.push_back({"preset dictionary", withHeader(0x78, 0xBB), text.size()});
  for (const TCase& c : cases) ExpectSameAsUncompress(c.stream, c.limit, c.what);
}

// Random damage anywhere in short streams, and random bytes behind a valid
// header: the answer always equals uncompress's.
TEST(MemoryBufferInflateTest, AgreesWithUncompressOnRandomDamage) {
  TLogLevelScope quiet(-1);
  std::mt19937 rng(7);
  const TBytes text = Text(3000, 3);
  const TBytes stream = Deflate(text, 6);
  for (int i = 0; i < 2000; ++i) {
    TBytes damaged = stream;
    const int flips = 1 + int(rng() % 3);
    for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
    ExpectSameAsUncompress(damaged, text.size() + rng() % 2, "damaged stream " + std::to_string(i));
  }
  for (int i = 0; i < 500; ++i) {
    TBytes noise(2 + rng() % 64);
    for (auto& b : noise) b = uint8_t(rng());
    noise[0] = 0x78;
    noise[1] = 0x9C;
    ExpectSameAsUncompress(noise, 1 + rng() % 4096, "noise " + std::to_string(i));
  }
}

}  // namespace
