/*
 * Converts text between UTF-8 and UTF-16. The string helpers walk the input twice: a pass without
 * output counts the units, the string is sized to that count, and a second pass fills it. Both
 * passes need the same input and flags, or the count would not match what is written. The helpers
 * pass flags 0, so damaged input shortens the result instead of failing it. Composition, when
 * asked for, replaces the unit stored last by a match from sorted pair tables.
 */
#include "foundation/TextConvert.h"

#include <cstring>
#include <limits>

#include "foundation/Utf8Encode.h"

namespace {

// Continuation-byte count for the lead bytes 0x80-0xFF; 0 marks an invalid lead
// (stray continuation bytes, the overlong leads C0/C1, and F5-FF).
constexpr uint8_t kContinuationCount[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // B0
    0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // C0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // D0
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // E0
    3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // F0
};
// Indexed by the continuation count, these strip the length marker from the lead byte. Entry 0
// only keeps the lookup in range for invalid leads, whose value is discarded.
constexpr uint8_t kLeadMask[4] = {0, 0x1F, 0x0F, 0x07};
// A value below the minimum for its length is an overlong form: E0 80 80 decodes to 0, under
// 0x800, and is refused.
constexpr int32_t kSmallestCodePoint[4] = {0, 0x80, 0x800, 0x10000};

// Still needed after decoding, since the lead F4 can reach 0x13FFFF.
constexpr int32_t kMaxCodePoint = 0x10FFFF;

// One walk for measuring and converting, with and without composition.
template <bool kCompose>
int32_t ConvertUtf8(int32_t flags, const char* src, int32_t srcCount, char16_t* out, int32_t capacity) {
  if (!src || srcCount <= 0) return 0;
  const bool strict = (flags & kUtf8Strict) != 0;
  const bool measuring = out == nullptr || capacity <= 0;
  const uint8_t* pos = reinterpret_cast<const uint8_t*>(src);
  const uint8_t* const end = pos + srcCount;
  int32_t written = 0;
  char16_t last = 0;  // last stored character that may take a combining mark

  while (pos < end) {
    const uint8_t lead = *pos++;
    int32_t value;
    if (lead < 0x80) {
      // ASCII is stored as is and never looked up as a combining mark.
      if (!measuring) {
        if (written >= capacity) return -1;
        out[written] = lead;
      }
      ++written;
      if (kCompose) last = lead;
      continue;
    }
    value = DecodeUtf8Char(lead, pos, end);
    if (value < 0 || value > kMaxCodePoint) {
      // The decoder stops in front of a byte that does not continue the sequence, so that byte is
      // read next as a lead: C3 41 loses C3 and keeps 41.
      if (strict) return -2;
      continue;  // dropped; the walk resynchronises on the next lead
    }
    if (value <= 0xFFFF) {
      // A nonzero last means a unit was already counted, so written - 1 is a valid index. The
      // composed character takes that place without advancing written, and becomes last so that a
      // further mark can combine with it. Measuring takes the same path to reach the same count.
      if (kCompose && last != 0) {
        const char16_t composed = ComposeCharacters(last, static_cast<char16_t>(value));
        if (composed != 0) {
          if (!measuring) out[written - 1] = composed;
          last = composed;
          continue;
        }
      }
      if (!measuring) {
        if (written >= capacity) return -1;
        out[written] = static_cast<char16_t>(value);
      }
      ++written;
      if (kCompose) last = static_cast<char16_t>(value);
      continue;
    }
    if (!measuring) {
      // Both surrogates must fit, so a pair is never stored by half.
      if (capacity - written < 2) return -1;
      // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D. The low half can mask the
      // value directly, as 0x10000 has no bits there: 0x200 gives DE00.
      out[written] = static_cast<char16_t>(((value - 0x10000) >> 10) | 0xD800);
      out[written + 1] = static_cast<char16_t>((value & 0x3FF) | 0xDC00);
    }
    written += 2;
    if (kCompose) last = 0;
  }
  return written;
}

bool FitsCount(size_t n) { return n <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); }

}  // namespace

int32_t DecodeUtf8Char(uint8_t lead, const uint8_t*& pos, const uint8_t* end) {
  const int32_t n = lead >= 0x80 ? kContinuationCount[lead - 0x80] : 0;
  int32_t value = lead & kLeadMask[n];
  // Checked before the loop, which can then read n bytes without testing for the end. A truncated
  // sequence leaves pos just after the lead.
  if (end - pos < n) return -1;
  if (n < 1 || n > 3) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t b = *pos;
    if (b < 0x80 || b > 0xBF) return -1;
    // Each step appends six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3F);
    ++pos;
  }
  if (value < kSmallestCodePoint[n]) return -1;
  return value;
}

int32_t Utf8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  return 1 + kContinuationCount[lead - 0x80];
}

int32_t Utf8ToUtf16(int32_t flags, const char* src, int32_t srcCount, char16_t* out, int32_t capacity) {
  if (flags & kUtfCompose) return ConvertUtf8<true>(flags, src, srcCount, out, capacity);
  return ConvertUtf8<false>(flags, src, srcCount, out, capacity);
}

int32_t Utf8ToUtf16Composed(int32_t flags, const char* src, int32_t srcCount, char16_t* out,
                            int32_t capacity) {
  // Composes whether or not kUtfCompose is set; of the flags, only kUtf8Strict has an effect here.
  return ConvertUtf8<true>(flags, src, srcCount, out, capacity);
}

int32_t Utf16ToUtf8(int32_t flags, const char16_t* src, int32_t srcCount, char* out, int32_t capacity) {
  if (!src || srcCount <= 0) return 0;
  const bool strict = (flags & kUtf16Strict) != 0;
  const bool measuring = out == nullptr || capacity <= 0;
  int32_t written = 0;
  char bytes[4];
  for (int32_t i = 0; i < srcCount; ++i) {
    uint32_t code = src[i];
    if (code >= 0xD800 && code <= 0xDFFF) {
      if (code <= 0xDBFF && i + 1 < srcCount && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
        // Reverses the split into surrogates: D83D DE00 gives 0xF400 | 0x200 = 0xF600, plus
        // 0x10000 is U+1F600. The extra increment skips the low half.
        code = (((code & 0x3FF) << 10) | (src[i + 1] & 0x3FFu)) + 0x10000;
        ++i;
      } else {
        if (strict) return -2;
        continue;  // unpaired surrogate: dropped
      }
    }
    const int32_t n = EncodeUtf8Char(code, bytes);
    if (!measuring) {
      // Encoding into the small buffer first gives the length before out is touched, so no partial
      // sequence is written.
      if (capacity - written < n) return -1;
      std::memcpy(out + written, bytes, n);
    }
    written += n;
  }
  return written;
}

void AssignFromUtf8(std::u16string& target, const char* utf8) {
  if (!utf8) return;
  const size_t len = std::strlen(utf8);
  if (len == 0 || !FitsCount(len)) return;
  const int32_t n = Utf8ToUtf16(0, utf8, static_cast<int32_t>(len), nullptr, 0);
  if (n <= 0) return;
  target.assign(static_cast<size_t>(n), u'\0');
  Utf8ToUtf16(0, utf8, static_cast<int32_t>(len), target.data(), n);
}

void AppendUtf8(std::u16string& target, const char* utf8) {
  if (!utf8) return;
  const size_t len = std::strlen(utf8);
  if (len == 0 || !FitsCount(len)) return;
  const int32_t n = Utf8ToUtf16(0, utf8, static_cast<int32_t>(len), nullptr, 0);
  if (n <= 0) return;
  const size_t old = target.size();
  target.resize(old + static_cast<size_t>(n));
  // The write position is taken after the resize, which may have moved the text.
  Utf8ToUtf16(0, utf8, static_cast<int32_t>(len), target.data() + old, n);
}

void AssignUtf16AsUtf8(std::string& target, const char16_t* text) {
  if (!text) return;
  const size_t len = std::char_traits<char16_t>::length(text);
  if (len == 0 || !FitsCount(len)) return;
  const int32_t n = Utf16ToUtf8(0, text, static_cast<int32_t>(len), nullptr, 0);
  if (n <= 0) return;
  target.assign(static_cast<size_t>(n), '\0');
  Utf16ToUtf8(0, text, static_cast<int32_t>(len), target.data(), n);
}

std::string& ToUtf8String(std::u16string_view text, std::string& out) {
  // Cleared first, so unlike AssignUtf16AsUtf8 an empty or unconvertible text leaves an empty
  // string, not the old content.
  out.clear();
  if (text.empty() || !FitsCount(text.size())) return out;
  const int32_t count = static_cast<int32_t>(text.size());
  const int32_t n = Utf16ToUtf8(0, text.data(), count, nullptr, 0);
  if (n <= 0) return out;
  out.assign(static_cast<size_t>(n), '\0');
  Utf16ToUtf8(0, text.data(), count, out.data(), n);
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  ToUtf8String(text, out);
  return out;
}

std::string ToUtf8(const char16_t* text) {
  std::string out;
  AssignUtf16AsUtf8(out, text);
  return out;
}

std::u16string MakeWideFromUtf8(const char* utf8) {
  std::u16string out;
  AssignFromUtf8(out, utf8);
  return out;
}

std::u16string FromUtf8(std::string_view utf8) {
  std::u16string out;
  if (utf8.empty() || !FitsCount(utf8.size())) return out;
  const int32_t count = static_cast<int32_t>(utf8.size());
  const int32_t n = Utf8ToUtf16(0, utf8.data(), count, nullptr, 0);
  if (n <= 0) return out;
  out.assign(static_cast<size_t>(n), u'\0');
  Utf8ToUtf16(0, utf8.data(), count, out.data(), n);
  return out;
}

// Two binary searches: the first finds the entry for the second character, the next looks for the
// first character within that entry's pairs.
char16_t ComposeCharacters(char16_t first, char16_t second) {
  int32_t lo = 0;
  int32_t hi = kCompositionSecondCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const char16_t key = kCompositionIndex[mid].second;
    if (key == second) {
      int32_t a = kCompositionIndex[mid].firstPair;
      // An entry's pairs end where the next entry's begin: starts of 10 and 14 give the range 10
      // to 13. The closing entry makes mid + 1 valid for the last character too.
      int32_t b = kCompositionIndex[mid + 1].firstPair - 1;
      while (a <= b) {
        const int32_t m = (a + b) / 2;
        const char16_t f = kCompositionPairs[m].first;
        if (f == first) return kCompositionPairs[m].composed;
        if (f < first) a = m + 1; else b = m - 1;
      }
      return 0;
    }
    if (key < second) lo = mid + 1; else hi = mid - 1;
  }
  return 0;
}

std::u16string FromUtf8(const char* utf8) { return MakeWideFromUtf8(utf8); }
