/*
 * Computes MD5 and SHA-1 digests of byte ranges, and MD5 of a file read in pieces, as raw bytes or
 * lowercase hexadecimal text. Each digest runs on a local state: the update functions count the
 * bytes and pass them to FeedBlocks, which hands whole 64-byte blocks to the block function and
 * keeps the rest. The finish function pads the message, runs the last one or two blocks and writes
 * the digest, so it must come once, after all input.
 */
#include "foundation/Hash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes two digits per byte, high half first, and a terminating zero, so out needs 2 * count + 1
// characters: 0xaf becomes "af".
void ToHex(const uint8_t* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 15];
  }
  out[2 * count] = 0;
}

// n must lie in 1..31, since a shift by 32 is undefined; the counts used here run from 1 to 30.
uint32_t RotateLeft(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Both digests take their input in 64-byte blocks; `State` keeps the bytes
// of an unfinished block in `block`/`blockUsed` until more input fills it.
template <typename State, typename BlockFn>
void FeedBlocks(State& s, const uint8_t* p, size_t n, BlockFn blockFn) {
  if (s.blockUsed > 0) {
    const size_t take = std::min(n, 64 - s.blockUsed);
    std::memcpy(s.block + s.blockUsed, p, take);
    s.blockUsed += take;
    p += take;
    n -= take;
    // Still short of a block: without this return the tail copy below would set blockUsed to 0 and
    // lose the gathered bytes.
    if (s.blockUsed < 64) return;
    blockFn(s, s.block);
    s.blockUsed = 0;
  }
  for (; n >= 64; n -= 64, p += 64) blockFn(s, p);
  // Fewer than 64 bytes are left, so blockUsed stays within 0..63 between calls; the padding
  // lengths in the finish functions rely on it.
  std::memcpy(s.block, p, n);
  s.blockUsed = n;
}

// ---- MD5 (RFC 1321) ----

struct Md5State {
  uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
  uint64_t byteCount = 0;
  uint8_t block[64];
  size_t blockUsed = 0;
};

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void Md5Block(Md5State& s, const uint8_t* p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Little-endian words built byte by byte, so the result depends neither on the host's byte
    // order nor on the alignment of p.
    m[i] = uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
           uint32_t(p[4 * i + 3]) << 24;
  }
  uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each later round takes the 16 words in its own order: 1, 6, 11, 0, ... here, then 5, 8,
      // 11, ... and in the last round 0, 7, 14, ...
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    // The order matters: c takes the old b before b changes, and a is overwritten last because the
    // sum for b still reads it.
    const uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kMd5Sines[i] + m[g], kMd5Shifts[i]);
    a = next;
  }
  s.a += a;
  s.b += b;
  s.c += c;
  s.d += d;
}

void Md5Update(Md5State& s, const uint8_t* p, size_t n) {
  s.byteCount += n;
  FeedBlocks(s, p, n, Md5Block);
}

void Md5Finish(Md5State& s, uint8_t digest[16]) {
  // Taken before the padding goes through Md5Update, which adds to byteCount too.
  const uint64_t bits = s.byteCount * 8;
  uint8_t pad[72] = {0x80};
  // Pads up to the last 8 bytes of a block, which hold the bit count. With 3 bytes held, 53 + 8
  // more complete the block; with 60 held, 60 + 8 more run into a second one. The longest case, 56
  // held, takes 64 + 8 = 72 bytes, the size of pad.
  const size_t padLength = (s.blockUsed < 56 ? 56 : 120) - s.blockUsed;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = uint8_t(bits >> (8 * i));
  Md5Update(s, pad, padLength + 8);
  const uint32_t words[4] = {s.a, s.b, s.c, s.d};
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = uint8_t(words[w] >> (8 * i));
  }
}

// ---- SHA-1 (FIPS 180-1) ----

struct Sha1State {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint32_t byteCount = 0;
  uint8_t block[64];
  size_t blockUsed = 0;
};

void Sha1Block(Sha1State& s, const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
           uint32_t(p[4 * i + 3]);
  }
  for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = t;
  }
  s.h[0] += a;
  s.h[1] += b;
  s.h[2] += c;
  s.h[3] += d;
  s.h[4] += e;
}

void Sha1Update(Sha1State& s, const uint8_t* p, size_t n) {
  s.byteCount += uint32_t(n);
  FeedBlocks(s, p, n, Sha1Block);
}

void Sha1Finish(Sha1State& s, uint8_t digest[20]) {
  // The bit count's upper word is always 0: the input length is 32-bit.
  const uint32_t bits = s.byteCount * 8;
  uint8_t pad[72] = {0x80};
  const size_t padLength = (s.blockUsed < 56 ? 56 : 120) - s.blockUsed;
  // SHA-1 stores the count big-endian, here in the last four of the eight length bytes; the first
  // four stay zero from the initialiser. Three input bytes make 24 bits, stored as 0, 0, 0, 24.
  for (int i = 0; i < 4; ++i) pad[padLength + 4 + i] = uint8_t(bits >> (24 - 8 * i));
  const uint32_t savedCount = s.byteCount;
  Sha1Update(s, pad, padLength + 8);
  s.byteCount = savedCount;
  for (int w = 0; w < 5; ++w) {
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = uint8_t(s.h[w] >> (24 - 8 * i));
  }
}

}  // namespace

void Md5Digest(const void* data, uint32_t length, uint8_t digest[16]) {
  Md5State state;
  // With length 0 the data pointer is not used and may be null; the digest then comes from the
  // padding block alone.
  if (length > 0) Md5Update(state, static_cast<const uint8_t*>(data), length);
  Md5Finish(state, digest);
}

std::string Md5Hex(const void* data, uint32_t length) {
  uint8_t digest[16];
  Md5Digest(data, length, digest);
  char text[33];
  ToHex(digest, 16, text);
  return std::string(text, 32);
}

std::optional<std::string> Md5HexOfFile(const std::string& path) {
  std::string systemPath = path;
  std::replace(systemPath.begin(), systemPath.end(), '\\', '/');
  FILE* file = std::fopen(systemPath.c_str(), "rb");
  if (!file) return std::nullopt;
  Md5State state;
  uint8_t piece[1024];
  size_t count;
  while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) Md5Update(state, piece, count);
  // Must be asked before fclose ends the stream. A read error also ends the loop above, and
  // without this check the digest of a partial file would be returned.
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) return std::nullopt;
  uint8_t digest[16];
  Md5Finish(state, digest);
  char text[33];
  ToHex(digest, 16, text);
  return std::string(text, 32);
}

namespace Sha1 {

void Compute(const void* data, uint32_t length, Digest& digest) {
  Sha1State state;
  if (length > 0) Sha1Update(state, static_cast<const uint8_t*>(data), length);
  Sha1Finish(state, digest.bytes);
}

void HexDigest(const Digest& digest, char out[41]) { ToHex(digest.bytes, 20, out); }

std::string HexOf(const void* data, uint32_t length) {
  Digest digest;
  Compute(data, length, digest);
  char text[41];
  HexDigest(digest, text);
  return std::string(text, 40);
}

}  // namespace Sha1
