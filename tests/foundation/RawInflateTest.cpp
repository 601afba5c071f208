// Our inflation against zlib's raw inflate on the same bytes: the same
// answer (success, bytes produced, input consumed, output) for streams of
// every kind deflate writes and for damaged and random ones.
#include "foundation/RawInflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

struct TAnswer {
  bool ok = false;
  size_t produced = 0;
  size_t consumed = 0;
  TBytes out;
};

TAnswer Zlib(const TBytes& in, size_t limit) {
  TAnswer a;
  a.out.assign(limit + 1, 0);
  z_stream s{};
  if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return a;
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = uInt(in.size());
  s.next_out = a.out.data();
  s.avail_out = uInt(limit);
  a.ok = inflate(&s, Z_FINISH) == Z_STREAM_END;
  a.produced = limit - s.avail_out;
  a.consumed = in.size() - s.avail_in;
  inflateEnd(&s);
  a.out.resize(a.produced);
  return a;
}

TAnswer Ours(const TBytes& in, size_t limit) {
  TAnswer a;
  a.out.assign(limit + 1, 0);
  TRawInflateResult r;
  a.ok = InflateRaw(in.data(), in.size(), a.out.data(), limit, r);
  a.produced = r.produced;
  a.consumed = r.consumed;
  a.out.resize(a.ok ? a.produced : 0);
  return a;
}

void ExpectSame(const TBytes& in, size_t limit, const std::string& what) {
  const TAnswer expected = Zlib(in, limit);
  const TAnswer got = Ours(in, limit);
  ASSERT_EQ(got.ok, expected.ok) << what;
  if (!got.ok) return;
  ASSERT_EQ(got.produced, expected.produced) << what;
  ASSERT_EQ(got.consumed, expected.consumed) << what;
  ASSERT_TRUE(got.out == expected.out) << what;
}

// Raw deflate data of the input in pieces, with a flush of the given kind
// between pieces (stored empty blocks, byte alignment in the middle).
TBytes Deflate(const TBytes& input, int level, int windowBits, int strategy, size_t piece, int flush) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -windowBits, 8, strategy), Z_OK);
  TBytes out(deflateBound(&s, uLong(input.size())) + 64 + input.size() / 8);
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  size_t at = 0;
  do {
    const size_t n = std::min(piece, input.size() - at);
    s.next_in = const_cast<Bytef*>(input.data() + at);
    s.avail_in = uInt(n);
    at += n;
    const int rc = deflate(&s, at == input.size() ? Z_FINISH : flush);
    EXPECT_TRUE(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR);
  } while (at < input.size());
  while (deflate(&s, Z_FINISH) == Z_OK) {
  }
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TBytes Sample(std::mt19937& rng, size_t n) {
  TBytes v(n);
  const int style = int(rng() % 4);
  std::string words[] = {"<Object ", "name=\"", "Door", "\" id=\"", "17", "/>\n", "Scene", " "};
  for (size_t i = 0; i < n;) {
    if (style == 0) {
      v[i++] = uint8_t(rng());  // incompressible
    } else if (style == 1) {
      const size_t run = 1 + rng() % 300;
      const uint8_t b = uint8_t(rng() % 3);
      for (size_t k = 0; k < run && i < n; ++k) v[i++] = b;  // long runs, distance 1
    } else {
      const std::string& w = words[rng() % 8];
      for (char c : w)
        if (i < n) v[i++] = uint8_t(style == 3 && rng() % 50 == 0 ? rng() : c);
    }
  }
  return v;
}

TEST(RawInflateTest, AgreesWithZlibOnDeflatedData) {
  std::mt19937 rng(11);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  const int flushes[] = {Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH};
  for (int i = 0; i < 300; ++i) {
    const size_t n = i < 20 ? size_t(i) : 1 + rng() % (i % 10 == 0 ? 300000 : 5000);
    const TBytes input = Sample(rng, n);
    const TBytes stream = Deflate(input, int(rng() % 10), 9 + int(rng() % 7), strategies[rng() % 5],
                                  1 + rng() % 70000, flushes[rng() % 4]);
    const std::string what = "stream " + std::to_string(i);
    ExpectSame(stream, n, what);
    ExpectSame(stream, n + 100, what + " with room");
    if (n) ExpectSame(stream, n - 1, what + " one byte short");
    TBytes trailing = stream;
    trailing.insert(trailing.end(), {0x12, 0x34, 0x56, 0x78, 0x9A});
    ExpectSame(trailing, n, what + " with bytes after it");
    ExpectSame(TBytes(stream.begin(), stream.begin() + long(rng() % (stream.size() + 1))), n, what + " cut");
  }
}

TEST(RawInflateTest, AgreesWithZlibOnDamagedAndRandomData) {
  std::mt19937 rng(12);
  const TBytes text = Sample(rng, 4000);
  const TBytes streams[] = {Deflate(text, 6, 15, Z_DEFAULT_STRATEGY, 4000, Z_NO_FLUSH),
                            Deflate(text, 1, 15, Z_FIXED, 4000, Z_NO_FLUSH),
                            Deflate(text, 9, 10, Z_DEFAULT_STRATEGY, 700, Z_SYNC_FLUSH)};
  for (int i = 0; i < 6000; ++i) {
    TBytes damaged = streams[i % 3];
    const int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
    ExpectSame(damaged, text.size() + rng() % 2, "damaged " + std::to_string(i));
  }
  // Random bytes behind each block type: dynamic headers with every kind of
  // broken, incomplete and over-subscribed code set.
  for (int i = 0; i < 20000; ++i) {
    TBytes noise(1 + rng() % 200);
    for (auto& b : noise) b = uint8_t(rng());
    noise[0] = uint8_t((noise[0] & ~7u) | (1u + 2u * (1u + rng() % 2)));  // final, fixed or dynamic
    if (i % 8 == 0) noise[0] &= ~6u;                                           // stored
    ExpectSame(noise, rng() % 2 ? 100000 : 1 + rng() % 64, "noise " + std::to_string(i));
  }
}

// Writes bits the way deflate reads them: values from their low bit,
// Huffman codes from their high bit.
class TBitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  TBytes Done() const { return mBytes; }

 private:
  void Bit(uint32_t bit) {
    if (mUsed % 8 == 0) mBytes.push_back(0);
    mBytes.back() = uint8_t(mBytes.back() | bit << (mUsed % 8));
    ++mUsed;
  }
  TBytes mBytes;
  int mUsed = 0;
};

// A final dynamic block with the given literal/length and distance code
// lengths (each code length sent as itself, every code length code 4 bits
// long), then the given body bits.
TBytes DynamicBlock(const std::vector<uint8_t>& litLen, const std::vector<uint8_t>& dist,
                    const std::vector<std::pair<uint32_t, int>>& body) {
  TBitWriter w;
  w.Bits(1, 1);
  w.Bits(2, 2);
  w.Bits(uint32_t(litLen.size() - 257), 5);
  w.Bits(uint32_t(dist.size() - 1), 5);
  w.Bits(15, 4);  // all 19 code length codes follow
  // Lengths 0..15 get 4-bit codes 0..15 (a complete set of 16), 16..18 none.
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (int symbol : order) w.Bits(symbol < 16 ? 4 : 0, 3);
  for (uint8_t l : litLen) w.Code(l, 4);
  for (uint8_t l : dist) w.Code(l, 4);
  for (const auto& [code, length] : body) w.Code(code, length);
  w.Bits(0, 16);
  return w.Done();
}

// Code sets at the edges of what zlib accepts: one-bit codes left
// incomplete, a distance code without codes, over-subscribed and
// incomplete longer sets.
TEST(RawInflateTest, AgreesWithZlibOnEdgeCodeSets) {
  auto lengths = [](size_t n, std::initializer_list<std::pair<int, uint8_t>> set) {
    std::vector<uint8_t> v(n, 0);
    for (const auto& [symbol, length] : set) v[size_t(symbol)] = length;
    return v;
  };
  // Literal 'A' is code 0, end of block code 1; length 3 (symbol 257) where
  // it has a code.
  const auto twoCodes = lengths(257, {{'A', 1}, {256, 1}});
  const auto withLength = lengths(258, {{'A', 2}, {256, 2}, {257, 1}});
  struct TCase {
    std::string what;
    TBytes stream;
  };
  const TCase cases[] = {
      {"complete one-bit codes", DynamicBlock(twoCodes, lengths(1, {{0, 1}}), {{0, 1}, {0, 1}, {1, 1}})},
      {"one distance code of one bit", DynamicBlock(withLength, lengths(1, {{0, 1}}), {{2, 2}, {0, 1}, {0, 1}, {1, 1}, {3, 2}})},
      {"the unused distance code", DynamicBlock(withLength, lengths(1, {{0, 1}}), {{2, 2}, {0, 1}, {0, 2}, {3, 2}})},
      {"no distance codes, literals only", DynamicBlock(twoCodes, lengths(1, {}), {{0, 1}, {1, 1}})},
      {"no distance codes, a length", DynamicBlock(withLength, lengths(1, {}), {{2, 2}, {0, 1}, {0, 1}, {3, 2}})},
      {"only the end of block code", DynamicBlock(lengths(257, {{256, 1}}), lengths(1, {{0, 1}}), {{0, 1}})},
      {"the unused literal code", DynamicBlock(lengths(257, {{256, 1}}), lengths(1, {{0, 1}}), {{1, 1}})},
      {"no end of block code", DynamicBlock(lengths(257, {{'A', 1}}), lengths(1, {{0, 1}}), {{0, 1}})},
      {"over-subscribed literals", DynamicBlock(lengths(257, {{'A', 1}, {'B', 1}, {256, 1}}), lengths(1, {{0, 1}}), {{0, 1}})},
      {"incomplete two-bit literals", DynamicBlock(lengths(257, {{'A', 2}, {256, 1}}), lengths(1, {{0, 1}}), {{0, 1}})},
      {"incomplete distances", DynamicBlock(withLength, lengths(2, {{0, 2}, {1, 1}}), {{3, 2}})},
      {"over-subscribed distances", DynamicBlock(withLength, lengths(3, {{0, 1}, {1, 1}, {2, 1}}), {{3, 2}})},
  };
  for (const TCase& c : cases)
    for (size_t limit : {0, 1, 2, 3, 4, 100}) ExpectSame(c.stream, limit, c.what + ", limit " + std::to_string(limit));
}

}  // namespace
