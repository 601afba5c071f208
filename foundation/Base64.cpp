#include "foundation/Base64.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of each character, placed where the character of a group
// of four at `place` (0 first) puts it in the group's 24 bits; characters
// outside the alphabet set the top bit, so that one test over the four
// looked-up values finds them.
constexpr uint32_t kForeign = 0x80000000u;
using TDecodeTable = std::array<uint32_t, 256>;

constexpr TDecodeTable MakeDecodeTable(int place) {
  TDecodeTable table{};
  for (uint32_t& entry : table) entry = kForeign;
  for (uint32_t v = 0; v < 64; ++v) {
    table[static_cast<unsigned char>(kAlphabet[v])] = v << (18 - 6 * place);
  }
  return table;
}

constexpr TDecodeTable kDecode0 = MakeDecodeTable(0);
constexpr TDecodeTable kDecode1 = MakeDecodeTable(1);
constexpr TDecodeTable kDecode2 = MakeDecodeTable(2);
constexpr TDecodeTable kDecode3 = MakeDecodeTable(3);

inline uint32_t Group(const unsigned char* c) {
  return kDecode0[c[0]] | kDecode1[c[1]] | kDecode2[c[2]] | kDecode3[c[3]];
}

}  // namespace

std::string Base64Encode(const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out((size_t(length) + 2) / 3 * 4, '\0');
  char* o = out.data();
  uint32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
    o += 4;
  }
  const uint32_t rest = length - i;
  if (rest > 0) {
    uint32_t v = uint32_t(p[i]) << 16;
    if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
  }
  return out;
}

size_t Base64DecodeInto(std::string_view text, uint8_t* out, size_t* charactersUsed) {
  const auto* c = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint8_t* o = out;
  size_t i = 0;
  // Whole groups while no character ends the text.
  for (; i + 4 <= n; i += 4) {
    const uint32_t group = Group(c + i);
    if (group & kForeign) break;
    o[0] = static_cast<uint8_t>(group >> 16);
    o[1] = static_cast<uint8_t>(group >> 8);
    o[2] = static_cast<uint8_t>(group);
    o += 3;
  }
  // The last group, or the one holding the character that ends the text.
  uint32_t group = 0;
  int count = 0;
  for (; i < n && count < 4; ++i) {
    const uint32_t v = kDecode3[c[i]];
    if (v & kForeign) break;  // "=" included: it ends the data
    group = group << 6 | v;
    ++count;
  }
  if (charactersUsed) *charactersUsed = i;
  if (count == 2) {
    *o++ = static_cast<uint8_t>(group >> 4);
  } else if (count == 3) {
    *o++ = static_cast<uint8_t>(group >> 10);
    *o++ = static_cast<uint8_t>(group >> 2);
  }
  return static_cast<size_t>(o - out);
}

std::string Base64Decode(std::string_view text) {
  std::string out(Base64DecodedBound(text.size()), '\0');
  out.resize(Base64DecodeInto(text, reinterpret_cast<uint8_t*>(out.data())));
  return out;
}
