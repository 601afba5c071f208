
#include "foundation/XmlReader.h"

#include <locale.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PEL_XML_SCAN_AVX2 1
#else
#define PEL_XML_SCAN_AVX2 0
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/ShortBytes.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"
#include "foundation/Utf8Encode.h"
#include "foundation/XmlNames.h"

namespace {

// ---- the tree ----
// The parse writes one record an element, in document order, each followed
// by the records of its attributes, into blocks the document owns. Only
// elements are kept: the node API never shows text, comments or CDATA, and
// an element's text content is its value. Names and values point into the
// parsed text.
using xml_internal::kLastAttribute;

// The records are in the header, for the node's inline steps.
using xml_internal::TAttributeRecord;
using xml_internal::TElementRecord;

const TAttributeRecord* AttributesOf(const TElementRecord* element) {
  return reinterpret_cast<const TAttributeRecord*>(element + 1);
}
static_assert(sizeof(TElementRecord) % alignof(TAttributeRecord) == 0);
// A load reads millions of them: the name is found from the value.
static_assert(sizeof(TAttributeRecord) == 24);

const TElementRecord* AsNode(const void* p) { return static_cast<const TElementRecord*>(p); }
const TAttributeRecord* AsAttribute(const void* p) { return static_cast<const TAttributeRecord*>(p); }

bool NameIs(const TElementRecord* node, std::string_view name) {
  return name.empty() || std::string_view(node->name, node->nameSize) == name;
}

const TElementRecord* SkipToElement(const TElementRecord* node, std::string_view name) {
  while (node && !NameIs(node, name)) node = node->nextSibling;
  return node;
}

// The parser lays the tree out in document order (an element, its
// attributes, its children), and the text it points into is in document
// order too: a walk in document order reads both as two streams, which are
// fetched this far ahead of the element it has come to.
constexpr size_t kTreeFetchDistance = 4096;
constexpr int kTreeFetchLines = 6;  // about the size of an element with a few attributes
constexpr size_t kTextFetchDistance = 1024;
constexpr int kTextFetchLines = 4;

void FetchAhead(const char* p, size_t distance, int lines) {
  for (int i = 0; i < lines; ++i) __builtin_prefetch(p + distance + 64 * i);
}

// Small ranges are copied onto the stack to get the terminator the C
// conversions need.
template <typename F>
auto WithTerminatedCopy(const char* begin, const char* end, F convert) {
  const size_t n = begin && end > begin ? size_t(end - begin) : 0;
  char local[64];
  std::string heap;
  char* text = local;
  if (n >= sizeof local) {
    heap.assign(begin, n);
    text = heap.data();
  } else {
    if (n) std::memcpy(local, begin, n);
    local[n] = 0;
  }
  return convert(text);
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// The parser descends recursively, one level per element: nesting deeper
// than any document of ours is refused before it can exhaust the stack.
constexpr int kMaxNesting = 1000;

// Where a document type declaration ends (its ">"), given the text after
// "<!DOCTYPE" and one blank, or null at the end of the text. Skipped as the
// parser skips it: an internal subset in brackets is passed over whole, so
// the tags written in there are no elements and must not count either way.
const char* DoctypeEnd(const char* p) {
  while (*p != '>') {
    if (!*p) return nullptr;
    if (*p++ != '[') continue;
    for (int brackets = 1; brackets > 0; ++p) {
      if (!*p) return nullptr;
      if (*p == '[') ++brackets;
      if (*p == ']') --brackets;
    }
  }
  return p;
}

// The parser's own test after "<!DOCTYPE".
bool IsXmlWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the bytes '<', '>', '"', '\'' and 0 lie in 64 bytes, one mask bit per byte.
struct TMarkupMasks {
  uint64_t open = 0;
  uint64_t close = 0;
  uint64_t doubleQuote = 0;
  uint64_t singleQuote = 0;
  uint64_t zero = 0;
};

TMarkupMasks FindMarkupDefault(const char* block) {
  TMarkupMasks m;
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('<'), close = _mm_set1_epi8('>');
  const __m128i doubleQuote = _mm_set1_epi8('"'), singleQuote = _mm_set1_epi8('\'');
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const auto bits = [&](__m128i c) {
      return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))) << (16 * i);
    };
    m.open |= bits(open);
    m.close |= bits(close);
    m.doubleQuote |= bits(doubleQuote);
    m.singleQuote |= bits(singleQuote);
    m.zero |= bits(zero);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    switch (block[i]) {
      case '<': m.open |= bit; break;
      case '>': m.close |= bit; break;
      case '"': m.doubleQuote |= bit; break;
      case '\'': m.singleQuote |= bit; break;
      case 0: m.zero |= bit; break;
      default: break;
    }
  }
#endif
  return m;
}

#if PEL_XML_SCAN_AVX2
// The same masks from two 32-byte compares each, where the processor has them.
__attribute__((target("avx2"))) TMarkupMasks FindMarkupAvx2(const char* block) {
  TMarkupMasks m;
  const __m256i open = _mm256_set1_epi8('<'), close = _mm256_set1_epi8('>');
  const __m256i doubleQuote = _mm256_set1_epi8('"'), singleQuote = _mm256_set1_epi8('\'');
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < 2; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * i));
    const int shift = 32 * i;
    m.open |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, open)))) << shift;
    m.close |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, close)))) << shift;
    m.doubleQuote |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, doubleQuote)))) << shift;
    m.singleQuote |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, singleQuote)))) << shift;
    m.zero |= uint64_t(uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)))) << shift;
  }
  return m;
}
#endif

using FindMarkupFunction = TMarkupMasks (*)(const char* block);

FindMarkupFunction ChooseFindMarkup() {
#if PEL_XML_SCAN_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return FindMarkupAvx2;
#endif
  return FindMarkupDefault;
}

// How far ahead of the scan its text is fetched.
constexpr size_t kScanPrefetchDistance = 2048;

// Position of the start tag that goes past kMaxNesting, or null. A light
// scan: comments, CDATA, declarations and quoted attribute values are
// skipped so that their contents do not count.
// The text is taken 64 bytes at a time; within a block the scan moves from
// one markup byte of interest to the next by its masks, so the bytes between
// (names, values, blanks) cost nothing each. Inside a start tag whose values
// are all in double quotes (or all in single quotes) the quotes are not
// visited one by one: a ">" ends the tag where an even number of quotes lies
// before it, which the running parity of the quote mask tells for the whole
// block at once. The rare constructs whose ends are longer texts (comments,
// CDATA, declarations, document types) are searched for as texts and the
// scan goes on after them.
uint64_t RunningParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// text[size] is 0; a zero byte before it ends the text (as it ends the
// parse), found by the scan itself rather than by a pass of its own.
const char* FindExcessiveNesting(const char* text, size_t size) {
  enum EScan { kContent, kStartTag, kDoubleQuoted, kSingleQuoted, kOtherTag };
  static const FindMarkupFunction findMarkup = ChooseFindMarkup();
  const char* end = text + size;
  EScan state = kContent;
  int depth = 0;
  const char* tag = nullptr;  // the open start tag
  const char* base = text;
  while (base < end) {
    const size_t left = size_t(end - base);
    TMarkupMasks m;
    if (left >= 64) {
      // The text is read once, far beyond the caches: fetched ahead.
      __builtin_prefetch(base + kScanPrefetchDistance);
      m = findMarkup(base);
    } else {
      char tail[64] = {};
      std::memcpy(tail, base, left);
      m = findMarkup(tail);
      m.zero &= ~(~uint64_t(0) << left);
    }
    if (m.zero) {
      end = base + __builtin_ctzll(m.zero);
      continue;  // the block again, up to the end
    }
    const char* next = base + 64;
    uint64_t ahead = ~uint64_t(0);  // the bits not passed yet
    for (;;) {
      if (state == kStartTag || state == kDoubleQuoted || state == kSingleQuoted) {
        // The quotes of the value open now, else of the next value.
        const uint64_t doubles = m.doubleQuote & ahead, singles = m.singleQuote & ahead;
        const bool single = state == kSingleQuoted ||
                            (state == kStartTag && singles &&
                             (!doubles || __builtin_ctzll(singles) < __builtin_ctzll(doubles)));
        const uint64_t quotes = single ? singles : doubles;
        const uint64_t other = single ? doubles : singles;
        uint64_t inValue = RunningParity(quotes);
        if (state != kStartTag) inValue = ~inValue;
        const uint64_t ends = m.close & ahead & ~inValue;
        const uint64_t before = ends ? (uint64_t(1) << __builtin_ctzll(ends)) - 1 : ~uint64_t(0);
        // Quotes of the other kind before the end: one at a time below.
        if (!(other & before)) {
          if (!ends) {
            // The tag goes on in the next block.
            if (__builtin_popcountll(quotes) & 1)
              state = state != kStartTag ? kStartTag : single ? kSingleQuoted : kDoubleQuoted;
            break;
          }
          const int bit = __builtin_ctzll(ends);
          ahead = bit == 63 ? 0 : ~uint64_t(0) << (bit + 1);
          if (base[bit - 1] != '/' && ++depth > kMaxNesting) return tag;
          state = kContent;
          continue;
        }
      }
      uint64_t wanted;
      switch (state) {
        case kContent: wanted = m.open; break;
        case kStartTag: wanted = m.close | m.doubleQuote | m.singleQuote; break;
        case kDoubleQuoted: wanted = m.doubleQuote; break;
        case kSingleQuoted: wanted = m.singleQuote; break;
        default: wanted = m.close; break;
      }
      wanted &= ahead;
      if (!wanted) break;
      const int bit = __builtin_ctzll(wanted);
      ahead = bit == 63 ? 0 : ~uint64_t(0) << (bit + 1);
      const char* p = base + bit;
      if (state == kContent) {
        const char* q = p + 1;
        if (*q == '/') {
          --depth;
          state = kOtherTag;
          continue;
        }
        if (*q != '!' && *q != '?') {
          tag = p;
          state = kStartTag;
          continue;
        }
        const char* skipTo;
        if (std::strncmp(q, "!--", 3) == 0) {
          skipTo = std::strstr(q + 3, "-->");
        } else if (std::strncmp(q, "![CDATA[", 8) == 0) {
          skipTo = std::strstr(q + 8, "]]>");
        } else if (*q == '?') {
          skipTo = std::strstr(q + 1, "?>");
        } else if (std::strncmp(q, "!DOCTYPE", 8) == 0 && IsXmlWhitespace(q[8])) {
          skipTo = DoctypeEnd(q + 9);
        } else {
          state = kOtherTag;
          continue;
        }
        if (!skipTo) return nullptr;
        next = skipTo + 1;
        break;
      } else if (state == kStartTag) {
        if (*p == '>') {
          if (p[-1] != '/' && ++depth > kMaxNesting) return tag;
          state = kContent;
        } else {
          state = *p == '"' ? kDoubleQuoted : kSingleQuoted;
        }
      } else if (state == kOtherTag) {
        state = kContent;
      } else {
        state = kStartTag;  // the value's closing quote
      }
    }
    base = next;
  }
  return nullptr;
}

// A whole range of the plain form [+-]digits[.digits] with at most 15
// digits (no blanks, no exponent), as the stored floats are written
// ("1.000000"): its digits are an exact double, so is the power of ten, and
// one division rounds correctly, so the value is strtod's. False for
// anything else.
bool ParsePlainDecimal(const char* p, const char* end, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Digits past the fifteenth make the text refused, so the wrap-around of
  // a longer run does not matter.
  uint64_t digits = 0;
  const char* whole = p;
  for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) digits = digits * 10 + uint64_t(*p - '0');
  const ptrdiff_t wholeCount = p - whole;
  ptrdiff_t fraction = 0;
  if (p < end && *p == '.') {
    const char* first = ++p;
    for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) digits = digits * 10 + uint64_t(*p - '0');
    fraction = p - first;
  }
  const ptrdiff_t count = wholeCount + fraction;
  if (p != end || count == 0 || count > 15) return false;
  const double magnitude = double(digits) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Where a piece of a text parsed in pieces begins: after the first ">" at
// or past `from` that is followed by blanks and a start tag, or null. A
// guess (the ">" may lie in a comment or a value), which the parse then
// checks.
const char* FindSplit(const char* text, size_t size, size_t from) {
  constexpr size_t kSearched = size_t(1) << 16;
  const char* p = text + from;
  const char* end = text + std::min(size, from + kSearched);
  while ((p = static_cast<const char*>(std::memchr(p, '>', size_t(end - p))))) {
    ++p;
    const char* q = p;
    while (q < end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r')) ++q;
    if (q + 1 < end && q[0] == '<' && q[1] != '/' && q[1] != '!' && q[1] != '?' && q[1] != 0) return p;
  }
  return nullptr;
}

// The most pieces a text is parsed in; the two threads take them one at a
// time, so that a thread that gets less of its core takes fewer.
constexpr size_t kMostPieces = 64;

// Where the pieces after the first begin, in order: as many pieces as the
// text holds of pieceSize / 2 bytes (any number for pieceSize 0; two at
// least, kMostPieces at most), each split at the first place FindSplit
// finds past its share of the text. Empty when no place is found.
std::vector<const char*> FindSplits(const char* text, size_t size, size_t pieceSize) {
  const size_t share = pieceSize / 2;
  const size_t count = share == 0 ? kMostPieces : std::clamp(size / share, size_t(2), kMostPieces);
  std::vector<const char*> splits;
  for (size_t i = 1; i < count; ++i) {
    const char* split = FindSplit(text, size, size / count * i + size % count * i / count);
    if (split && (splits.empty() || split > splits.back())) splits.push_back(split);
  }
  return splits;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// ---- the parser ----
// An in-place parse of the markup the engine's XML files use, element by
// element without recursion (an element with content stays open on a stack
// of its own). What it accepts and refuses, the error texts and places, and
// the bytes it writes into the text (a zero after every name and value, and
// character references replaced by their characters) are those of
// rapidxml's parse with flags 0, which the files were written for and the
// readers used before: an error message shows the text as that parse left
// it. Beyond that parse, nesting deeper than kMaxNesting is refused.

// The byte classes of the scan, as bits of one table entry.
enum : uint8_t {
  kByteBlank = 1,          // ' ', '\t', '\n', '\r'
  kByteEndsName = 2,       // 0, blanks, '/', '>', '?'
  kByteEndsAttribute = 4,  // an element name's ends and '!', '<', '='
  kByteEndsText = 8,       // 0, '<'
  kByteEndsSingleQuoted = 16,  // 0, '\''
  kByteEndsDoubleQuoted = 32,  // 0, '"'
  kByteAmpersand = 64,
  kByteQuote = 128,  // '\'', '"'
};

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> t{};
  for (const char c : {' ', '\t', '\n', '\r'}) t[uint8_t(c)] |= kByteBlank | kByteEndsName | kByteEndsAttribute;
  for (const char c : {'\0', '/', '>', '?'}) t[uint8_t(c)] |= kByteEndsName | kByteEndsAttribute;
  for (const char c : {'!', '<', '='}) t[uint8_t(c)] |= kByteEndsAttribute;
  t[0] |= kByteEndsText | kByteEndsSingleQuoted | kByteEndsDoubleQuoted;
  t[uint8_t('<')] |= kByteEndsText;
  t[uint8_t('\'')] |= kByteEndsSingleQuoted;
  t[uint8_t('"')] |= kByteEndsDoubleQuoted;
  t[uint8_t('&')] |= kByteAmpersand;
  t[uint8_t('\'')] |= kByteQuote;
  t[uint8_t('"')] |= kByteQuote;
  return t;
}

constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

bool Is(char c, uint8_t kind) { return kByteClasses[uint8_t(c)] & kind; }

// The value of a hexadecimal digit (also read in decimal references), or 0xFF.
uint8_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return uint8_t(c - '0');
  if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
  return 0xFF;
}

struct TParseFailure {
  const char* message;
  const char* where;
};

[[noreturn]] void Refuse(const char* message, const char* where) { throw TParseFailure{message, where}; }

void SkipBlanks(char*& p) {
  while (Is(*p, kByteBlank)) ++p;
}

// The same where mostly one blank or none comes (after a name or a value
// in a tag).
void SkipTagBlanks(char*& p) {
  if (*p == ' ' && !Is(p[1], kByteBlank)) {
    ++p;
  } else {
    SkipBlanks(p);
  }
}

// The same where runs are long: between elements, a line break and an
// indent. `limit` as for SkipName.
void SkipBlankRun(char*& p, const char* limit) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n'), carriageReturn = _mm_set1_epi8('\r');
  while (p < limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blanks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, carriageReturn)));
    const uint32_t other = ~uint32_t(_mm_movemask_epi8(blanks)) & 0xFFFFu;
    if (other) {
      p += __builtin_ctz(other);
      return;
    }
    p += 16;
  }
#else
  static_cast<void>(limit);
#endif
  SkipBlanks(p);
}

// Writes the UTF-8 form of a character reference at dest.
void PutCharacter(char*& dest, unsigned long code) {
  if (code >= 0x110000) Refuse("invalid numeric character entity", dest);
  dest += EncodeUtf8Char(static_cast<uint32_t>(code), dest);
}

// The entity at src ('&'), written at dest; false for an '&' that starts
// none (copied as it stands).
bool ExpandEntity(char*& src, char*& dest) {
  const auto put = [&](char c, int length) {
    *dest++ = c;
    src += length;
    return true;
  };
  switch (src[1]) {
    case 'a':
      if (src[2] == 'm' && src[3] == 'p' && src[4] == ';') return put('&', 5);
      if (src[2] == 'p' && src[3] == 'o' && src[4] == 's' && src[5] == ';') return put('\'', 6);
      return false;
    case 'q':
      if (src[2] == 'u' && src[3] == 'o' && src[4] == 't' && src[5] == ';') return put('"', 6);
      return false;
    case 'g':
      if (src[2] == 't' && src[3] == ';') return put('>', 4);
      return false;
    case 'l':
      if (src[2] == 't' && src[3] == ';') return put('<', 4);
      return false;
    case '#': {
      const bool hex = src[2] == 'x';
      const unsigned long base = hex ? 16 : 10;
      src += hex ? 3 : 2;
      unsigned long code = 0;
      for (uint8_t digit; (digit = DigitValue(*src)) != 0xFF; ++src) code = code * base + digit;
      PutCharacter(dest, code);
      if (*src != ';') Refuse("expected ;", src);
      ++src;
      return true;
    }
    default: return false;
  }
}

// The first byte of class `kind` at or after p, a name's end; `quoted` is
// set when a quote lies before it. `limit` is where 16 bytes can no longer
// be read at once; the text is terminated before it ends. Every byte that
// ends a name lies below 0x40 (names are mostly letters), and so do the
// quotes, so 16 bytes at a time are tested for bytes below 0x40 and only
// those looked at.
char* SkipName(char* p, const char* limit, uint8_t kind, bool& quoted) {
#if defined(__SSE2__)
  const __m128i high = _mm_set1_epi8(0x3F);
  while (p < limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    for (auto low = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, high), high))); low; low &= low - 1) {
      char* q = p + __builtin_ctz(low);
      const uint8_t classes = kByteClasses[uint8_t(*q)];
      if (classes & kind) return q;
      if (classes & kByteQuote) quoted = true;
    }
    p += 16;
  }
#else
  static_cast<void>(limit);
#endif
  for (; !Is(*p, kind); ++p)
    if (Is(*p, kByteQuote)) quoted = true;
  return p;
}

// The first of 0, '&' and the quote at or after p (see SkipName).
char* SkipValue(char* p, const char* limit, char quote) {
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8(quote), amp = _mm_set1_epi8('&'), zero = _mm_setzero_si128();
  while (p < limit) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, amp)),
                                      _mm_cmpeq_epi8(v, zero));
    if (const auto bits = uint32_t(_mm_movemask_epi8(ends))) return p + __builtin_ctz(bits);
    p += 16;
  }
#else
  static_cast<void>(limit);
#endif
  const uint8_t kind = (quote == '"' ? kByteEndsDoubleQuoted : kByteEndsSingleQuoted) | kByteAmpersand;
  while (!Is(*p, kind)) ++p;
  return p;
}

// Moves text from the first '&' (or end) the caller found to the first byte
// of class `ends`, expanding entities on the way; answers the end of the
// (possibly shorter) value.
char* ExpandFrom(char*& text, uint8_t ends) {
  char* src = text;
  char* dest = src;
  while (!Is(*src, ends)) {
    if (*src == '&' && ExpandEntity(src, dest)) continue;
    *dest++ = *src++;
  }
  text = src;
  return dest;
}

// Whether the text at p begins with s; no byte after the first that differs
// is read (the text may end there).
bool StartsWith(const char* p, std::string_view s) {
  for (const char c : s)
    if (*p++ != c) return false;
  return true;
}

// Moves p to the text `end`.
void SkipTo(char*& p, std::string_view end) {
  while (!StartsWith(p, end)) {
    if (!*p) Refuse("unexpected end of data", p);
    ++p;
  }
}

uint32_t CheckedSize(const char* begin, const char* end, uint32_t limit) {
  const size_t n = size_t(end - begin);
  if (n >= limit) Refuse("name or value too long", begin);
  return uint32_t(n);
}

// kInPlace: as described above. Otherwise the text is only read: no zeros
// are written, and values with character references are expanded into the
// tree's blocks; the tree is the same.
template <bool kInPlace>
class TParser {
 public:
  explicit TParser(std::vector<std::unique_ptr<std::byte[]>>& blocks) : mBlocks(blocks) {}

  // Whether an element's or an attribute's name held a quote: the nesting
  // check's scan takes a quote in a start tag for a value's, so only where
  // none did is its count of levels the parse's own (in pieces: wherever
  // any piece parsed).
  bool QuotedName() const { return mQuotedName; }

  // The first top-level element, or null. text[size] is 0.
  const TElementRecord* Run(char* text, size_t size) {
    char* p = Begin(text, size);
    Go(p);
    return mTop;
  }

  // The parse in pieces (kInPlace false), the first on this thread, the
  // others taken one at a time by this thread and another: from its split
  // on, a piece is parsed as the content of an element (any element: what
  // the parse does there does not depend on which), then on past its end
  // tag as the content of the element around it, and so on, up to the top
  // of an element's content at or past the next split. This thread then
  // parses on from the start, and where it comes to a split at the top of
  // an element's content, that piece's elements are the next children of
  // the elements open here, as far as its parts reach; where the piece
  // stopped, the parse goes on from there, else at the last of its end
  // tags through the text itself, up to the next split. Either way the tree
  // and the answer are those of one parse from the start.
  const TElementRecord* RunInPieces(char* text, size_t size, const std::vector<char*>& splits) {
    const size_t count = splits.size();
    std::vector<TPieceRun> runs(count);
    std::atomic<size_t> next{0};
    const auto takePieces = [&] {
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
        TPieceRun& run = runs[i];
        try {
          run.parser = std::make_unique<TParser>(run.blocks);
        } catch (const std::bad_alloc&) {
          continue;  // this thread parses that piece itself when it comes to it
        }
        run.parser->Piece(text, size, splits[i], i + 1 < count ? splits[i + 1] : nullptr);
      }
    };
    TSideTask task;
    task.Start(takePieces);
    char* p = Begin(text, size);
    mStopAt = StopAt(splits[0]);
    try {
      Go(p);
    } catch (...) {
      next.store(count, std::memory_order_relaxed);
      task.Finish();
      throw;
    }
    if (mStopped) {
      takePieces();
    } else {
      next.store(count, std::memory_order_relaxed);  // the text is parsed
    }
    task.Finish();
    for (const TPieceRun& run : runs)
      if (run.parser) mQuotedName = mQuotedName || run.parser->mQuotedName;
    size_t k = 0;  // the first split not passed
    while (mStopped) {
      mStopped = false;
      while (k < count && splits[k] < p) ++k;
      if (k < count && splits[k] == p) {
        TPieceRun& run = runs[k++];
        if (run.parser) p = Join(*run.parser, run.blocks, p);
        if (mStopped) continue;  // the piece stopped where the next may begin
      }
      mStopAt = k < count ? StopAt(splits[k]) : kNoStop;
      Go(p);
    }
    return mTop;
  }

 private:
  struct TOpen {
    TElementRecord* element;
    TElementRecord* lastChild;
  };

  // A piece's parser, with the blocks of its records.
  struct TPieceRun {
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::unique_ptr<TParser> parser;
  };

  // Where the parse stops: at the top of an element's content at or past
  // this address.
  static constexpr uintptr_t kNoStop = UINTPTR_MAX;
  static uintptr_t StopAt(const char* p) { return reinterpret_cast<uintptr_t>(p); }

  // Children, and the value, that a piece found for the innermost open
  // element.
  void Graft(TElementRecord* firstChild, TElementRecord* lastChild, const char* value, uint32_t valueSize) {
    TOpen& open = mOpen.back();
    TElementRecord& element = *open.element;
    if (firstChild) {
      if (open.lastChild) {
        open.lastChild->nextSibling = firstChild;
      } else {
        element.firstChild = firstChild;
      }
      open.lastChild = lastChild;
    }
    // The element's value is its first text that does not begin with a
    // zero byte; the piece chose its own by the same rule.
    if (value && (!element.value || element.value[0] == 0)) {
      element.value = value;
      element.valueSize = valueSize;
    }
  }

  // Takes in the piece parsed from p, where this parse stopped at the top
  // of an element's content, and answers where the parse goes on. The
  // piece's parts belong to the elements open here: the first part to the
  // innermost, the next to the one around it, ... A part that would go past
  // kMaxNesting here, and those after it, are parsed again by this thread,
  // which refuses the text at its place. Where the piece stopped and all of
  // it is taken, its open elements are opened here and mStopped is set: the
  // parse goes on where the piece stopped. Otherwise the parse goes on at
  // the end tag of the last part taken (or at p).
  char* Join(TParser& piece, std::vector<std::unique_ptr<std::byte[]>>& blocks, char* p) {
    const size_t depth = mOpen.size() - 1;
    size_t parts = 0;
    while (parts < std::min(piece.mParts.size(), depth) &&
           depth - parts + piece.mParts[parts].deepest <= size_t(kMaxNesting))
      ++parts;
    const bool whole = piece.mStopped && parts == piece.mParts.size() && parts < depth &&
                       depth - parts + piece.mDeepest <= size_t(kMaxNesting);
    for (size_t i = 0; i < parts; ++i) {
      const TPart& part = piece.mParts[i];
      Graft(part.firstChild, part.lastChild, part.value, part.valueSize);
      // The piece read the end tags of all but the last, and that one too
      // where the whole piece is taken.
      if (whole || i + 1 < parts) mOpen.pop_back();
      p = part.end;
    }
    if (whole) {
      const TOpen& standIn = piece.mOpen[1];
      Graft(standIn.element->firstChild, standIn.lastChild, standIn.element->value, standIn.element->valueSize);
      mOpen.insert(mOpen.end(), piece.mOpen.begin() + 2, piece.mOpen.end());
      p = piece.mStoppedAt;
      mStopped = true;
    }
    if (whole || parts > 0) {
      for (auto& block : blocks) mBlocks.push_back(std::move(block));
    }
    return p;
  }

  // Where the parse starts (after a byte-order mark).
  char* Begin(char* text, size_t size) {
    // Blocks of 16 bytes are read only where all their bytes belong to the text.
    mLimit = size >= 15 ? text + size - 15 : text;
    mOpen.push_back({nullptr, nullptr});
    char* p = text;
    if (uint8_t(p[0]) == 0xEF && uint8_t(p[1]) == 0xBB && uint8_t(p[2]) == 0xBF) p += 3;
    return p;
  }

  // Parses on from p, which is in the content of the innermost open element
  // or at the top level, to the end of the text, or to the top of an
  // element's content at or past mStopAt (then mStopped, and p is there).
  void Go(char*& p) {
    for (;;) {
      while (mOpen.size() > 1) {
        Content(p);
        if (mStopped) return;
      }
      SkipBlanks(p);
      if (!*p) return;
      if (*p != '<') Refuse("expected <", p);
      ++p;
      Node(p);
    }
  }

  // A piece, from p at the top of an element's content: parts that end at
  // the end tags of the element and of those around it, up to an error, the
  // end of the text or the top of an element's content at or past `stopAt`
  // (null: none; there mStopped is set and mStoppedAt left).
  void Piece(char* text, size_t size, char* p, const char* stopAt) {
    try {
      Begin(text, size);
      mParts.reserve(kPieceParts);
      mStandIns.resize(kPieceParts);
      mOpen.push_back({&mStandIns[0], nullptr});
      mStopAt = stopAt ? StopAt(stopAt) : kNoStop;
      while (mOpen.size() > 1 && !mStopped) Content(p);
      mStoppedAt = p;
    } catch (const TParseFailure&) {
      mStopped = false;
    } catch (const std::bad_alloc&) {
      mStopped = false;
    }
  }

  // A node after its "<". An element with content is left open.
  void Node(char*& p) {
    if (*p == '?') {
      // An XML declaration or a processing instruction: passed over.
      ++p;
      SkipTo(p, "?>");
      p += 2;
      return;
    }
    if (*p == '!') {
      if (p[1] == '-' && p[2] == '-') {
        p += 3;
        SkipTo(p, "-->");
        p += 3;
        return;
      }
      if (StartsWith(p + 1, "[CDATA[")) {
        p += 8;
        SkipTo(p, "]]>");
        if constexpr (kInPlace) *p = 0;  // the end of the (unkept) CDATA text
        p += 3;
        return;
      }
      if (StartsWith(p + 1, "DOCTYPE") && Is(p[8], kByteBlank)) {
        p += 9;
        Doctype(p);
        return;
      }
      ++p;
      while (*p != '>') {
        if (!*p) Refuse("unexpected end of data", p);
        ++p;
      }
      ++p;
      return;
    }
    Element(p);
  }

  void Doctype(char*& p) {
    while (*p != '>') {
      if (*p == '[') {
        ++p;
        for (int depth = 1; depth > 0; ++p) {
          if (*p == '[') ++depth;
          else if (*p == ']') --depth;
          else if (!*p) Refuse("unexpected end of data", p);
        }
      } else if (!*p) {
        Refuse("unexpected end of data", p);
      } else {
        ++p;
      }
    }
    ++p;
  }

  void Element(char*& p) {
    char* name = p;
    p = SkipName(p, mLimit, kByteEndsName, mQuotedName);
    if (p == name) Refuse("expected element name", p);
    const uint32_t nameSize = CheckedSize(name, p, UINT32_MAX);
    SkipTagBlanks(p);
    StartRecord(name, nameSize);
    while (!Is(*p, kByteEndsAttribute)) Attribute(p);
    TElementRecord* element = FinishRecord();
    if (*p == '>') {
      // The check before the parse counts the nesting by a light scan, which
      // names with quotes in them can mislead; past kMaxNesting the text is
      // refused here too. (The walks over the tree descend recursively.)
      // A second piece does not know its depth: it notes how deep it went.
      const size_t depth = mOpen.size();
      if (mStandIns.empty() && depth > size_t(kMaxNesting)) Refuse("elements nested too deeply", name - 1);
      mDeepest = std::max(mDeepest, depth - 1);
      ++p;
      mOpen.push_back({element, nullptr});
      return;
    }
    if (*p != '/') Refuse("expected >", p);
    ++p;
    if (*p != '>') Refuse("expected >", p);
    ++p;
    if constexpr (kInPlace) name[nameSize] = 0;
  }

  void Attribute(char*& p) {
    char* name = p;
    if (Is(*name, kByteQuote)) mQuotedName = true;
    p = SkipName(p + 1, mLimit, kByteEndsAttribute, mQuotedName);
    const uint32_t nameSize = CheckedSize(name, p, kLastAttribute);
    // Mostly neither side of the "=" has blanks.
    if (*p != '=') {
      SkipBlanks(p);
      if (*p != '=') Refuse("expected =", p);
    }
    ++p;
    if constexpr (kInPlace) name[nameSize] = 0;
    if (*p != '"' && *p != '\'') SkipBlanks(p);
    const char quote = *p;
    if (quote != '\'' && quote != '"') Refuse("expected ' or \"", p);
    ++p;
    char* value = p;
    p = SkipValue(p, mLimit, quote);
    char* end = p;
    // A value expanded into a copy has a copy of the name in front of it.
    const char* nameAt = name;
    if (*p == '&') {
      end = Expand(p, value, quote == '"' ? kByteEndsDoubleQuoted : kByteEndsSingleQuoted, name, nameSize);
      if constexpr (!kInPlace) nameAt = value - nameSize;
    }
    if (*p != quote) Refuse("expected ' or \"", p);
    ++p;
    if constexpr (kInPlace) *end = 0;
    SkipTagBlanks(p);
    const uint32_t valueSize = CheckedSize(value, end, UINT32_MAX);
    // Only billions of blanks around the "=" put the name further away:
    // then both are copied, each terminated as in the text.
    size_t nameOffset = size_t(value - nameAt);
    if (nameOffset > UINT32_MAX) [[unlikely]] {
      const size_t size = size_t(nameSize) + valueSize + 2;
      char* copy = CopySpace(size);
      std::memcpy(copy, name, nameSize);
      copy[nameSize] = 0;
      std::memcpy(copy + nameSize + 1, value, valueSize);
      copy[size - 1] = 0;
      UseCopySpace(copy, size);
      nameAt = copy;
      value = copy + nameSize + 1;
      nameOffset = nameSize + 1;
    }
    AddAttribute(nameAt, value, nameSize, uint32_t(nameOffset), valueSize);
  }

  // GetXMLNameId's answer for a name, through the names met last: a
  // document uses few names, over and over.
  int32_t NameId(const char* name, uint32_t size) {
    uint64_t word;
    if (size >= 8) {
      word = LoadWord<uint64_t>(name + size - 8);
    } else if (size >= 4) {
      word = LoadWord<uint32_t>(name) | uint64_t(LoadWord<uint32_t>(name + size - 4)) << 32;
    } else {
      word = uint64_t(uint8_t(name[0])) | uint64_t(uint8_t(name[size / 2])) << 8 |
             uint64_t(uint8_t(name[size - 1])) << 16;
    }
    TNameHint& hint = mNameHints[((word + size) * 0x9E3779B97F4A7C15ull) >> (64 - kNameHintBits)];
    if (hint.size == size && hint.name && SameBytes(hint.name, name, size)) return hint.id;
    const int32_t id = GetXMLNameId(name, size);
    hint = {name, size, id};
    return id;
  }

  // Elements of one name list the same attributes in the same order: an
  // attribute's name is compared with the one at its place in the last
  // element of that name before it is looked up.
  int32_t AttributeNameId(const char* name, uint32_t size, uint32_t place) {
    if (mLike && place < mLike->attributeCount) {
      const TAttributeRecord& like = AttributesOf(mLike)[place];
      if (like.NameSize() == size && SameBytes(like.Name(), name, size)) return like.nameId;
    }
    return NameId(name, size);
  }

  static size_t LastOfNameSlot(int32_t id) {
    return id >= 0 && id <= kLastXMLNameId ? size_t(id) : size_t(kLastXMLNameId) + 1;
  }

  // An element's record is written where the next record goes, its
  // attributes after it as they are read; a record that outgrows its block
  // moves to a new one.
  void StartRecord(const char* name, uint32_t nameSize) {
    Reserve(sizeof(TElementRecord), 0);
    mRecord = reinterpret_cast<TElementRecord*>(mNext);
    mRecord->name = name;
    mRecord->value = nullptr;
    mRecord->firstChild = nullptr;
    mRecord->nextSibling = nullptr;
    mRecord->nameSize = nameSize;
    mRecord->valueSize = 0;
    mRecord->attributeCount = 0;
    // Most elements repeat the name of their previous sibling.
    const TElementRecord* previous = mOpen.back().lastChild;
    mRecord->nameId = previous && previous->nameSize == nameSize && SameBytes(previous->name, name, nameSize)
                          ? previous->nameId
                          : NameId(name, nameSize);
    mLike = mLastOfName[LastOfNameSlot(mRecord->nameId)];
    mNext += sizeof(TElementRecord);
    mLeft -= sizeof(TElementRecord);
  }

  // Written member by member: a record built aside and copied whole would be
  // read back by wider loads than it was stored with, which stalls.
  void AddAttribute(const char* name, const char* value, uint32_t nameSize, uint32_t nameOffset, uint32_t valueSize) {
    if (mRecord->attributeCount + 1 >= kLastAttribute) Refuse("too many attributes", name);
    const size_t recordSize = sizeof(TElementRecord) + mRecord->attributeCount * sizeof(TAttributeRecord);
    if (mLeft < sizeof(TAttributeRecord)) {
      const auto* old = reinterpret_cast<const std::byte*>(mRecord);
      Reserve(2 * recordSize + sizeof(TAttributeRecord), 0);
      std::memcpy(mNext, old, recordSize);
      mRecord = reinterpret_cast<TElementRecord*>(mNext);
      mNext += recordSize;
      mLeft -= recordSize;
    }
    auto* attribute = reinterpret_cast<TAttributeRecord*>(mNext);
    attribute->value = value;
    attribute->valueSize = valueSize;
    attribute->nameId = AttributeNameId(name, nameSize, mRecord->attributeCount);
    attribute->nameSize = nameSize;
    attribute->nameOffset = nameOffset;
    mNext += sizeof(TAttributeRecord);
    mLeft -= sizeof(TAttributeRecord);
    ++mRecord->attributeCount;
  }

  // The record of an element whose attributes have been read, as the last
  // child of the innermost open element.
  TElementRecord* FinishRecord() {
    TElementRecord* element = mRecord;
    mLastOfName[LastOfNameSlot(element->nameId)] = element;
    if (const uint32_t count = element->attributeCount) {
      reinterpret_cast<TAttributeRecord*>(element + 1)[count - 1].nameSize |= kLastAttribute;
    }
    TOpen& parent = mOpen.back();
    if (parent.lastChild) {
      parent.lastChild->nextSibling = element;
    } else if (parent.element) {
      parent.element->firstChild = element;
    } else {
      mTop = element;
    }
    parent.lastChild = element;
    return element;
  }

  // The content of the innermost open element, up to its end or to a child
  // element with content (which is then the innermost).
  void Content(char*& p) {
    TElementRecord* element = mOpen.back().element;
    for (;;) {
      char* contentStart = p;
      if (StopAt(contentStart) >= mStopAt) {
        mStopped = true;
        return;
      }
      SkipBlankRun(p, mLimit);
      char next = *p;
      if (next != '<' && next != 0) next = Text(p, contentStart, *element);
      if (next == 0) Refuse("unexpected end of data", p);
      if (p[1] == '/') {
        const bool standIn = mParts.size() < mStandIns.size() && element == &mStandIns[mParts.size()];
        if (standIn) {
          mParts.push_back({element->firstChild, mOpen.back().lastChild, element->value, element->valueSize, p,
                            mDeepest});
          mDeepest = 0;
        }
        // The end tag; its name is not compared with the element's.
        p += 2;
        bool quoted = false;  // (of no concern in an end tag)
        p = SkipName(p, mLimit, kByteEndsName, quoted);
        SkipBlanks(p);
        if (*p != '>') Refuse("expected >", p);
        ++p;
        if constexpr (kInPlace) const_cast<char*>(element->name)[element->nameSize] = 0;
        mOpen.pop_back();
        // A piece goes on in the element around.
        if (standIn && mParts.size() < kPieceParts) mOpen.push_back({&mStandIns[mParts.size()], nullptr});
        return;
      }
      ++p;
      const size_t open = mOpen.size();
      Node(p);
      if (mOpen.size() > open) return;
    }
  }

  // Text from contentStart (blanks included); answers the byte that ended it,
  // which the value's terminator may have overwritten.
  char Text(char*& p, char* contentStart, TElementRecord& element) {
    char* value = contentStart;
    p = contentStart;
    while (!Is(*p, kByteEndsText | kByteAmpersand)) ++p;
    char* end = *p == '&' ? Expand(p, value, kByteEndsText) : p;
    // The element's value is its first text (a text that begins with a zero
    // byte, from "&#0;", counts as none).
    if (!element.value || element.value[0] == 0) {
      element.value = value;
      element.valueSize = CheckedSize(value, end, UINT32_MAX);
    }
    const char next = *p;
    if constexpr (kInPlace) *end = 0;
    return next;
  }

  // The value from `value` on, whose first '&' is at p, expanded up to the
  // first byte of class `ends` (where p is left): in place, or into a copy
  // (then value is the copy). Answers the value's end.
  // A copy goes in front of it `lead` (an attribute's name, leadSize bytes).
  char* Expand(char*& p, char*& value, uint8_t ends, const char* lead = nullptr, size_t leadSize = 0) {
    if constexpr (kInPlace) {
      return ExpandFrom(p, ends);
    } else {
      const char* rawEnd = p;
      while (!Is(*rawEnd, ends)) ++rawEnd;
      // The expanded value is never longer than the text it came from.
      const size_t rawSize = size_t(rawEnd - value);
      char* room = CopySpace(leadSize + rawSize);
      if (leadSize) std::memcpy(room, lead, leadSize);
      char* copy = room + leadSize;
      std::memcpy(copy, value, size_t(p - value));
      char* dest = copy + (p - value);
      char* src = p;
      while (!Is(*src, ends)) {
        if (*src == '&' && ExpandEntity(src, dest)) continue;
        *dest++ = *src++;
      }
      p = src;
      value = copy;
      UseCopySpace(room, size_t(dest - room));
      return dest;
    }
  }

  // Room for n bytes of copies in the tree's blocks, at the answer; then
  // UseCopySpace with the bytes taken.
  char* CopySpace(size_t n) {
    if (n > mCopyLeft) {
      constexpr size_t kCopyBlockSize = size_t(1) << 16;
      const size_t size = std::max(n, kCopyBlockSize);
      mBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      mCopyNext = reinterpret_cast<char*>(mBlocks.back().get());
      mCopyLeft = size;
    }
    return mCopyNext;
  }
  void UseCopySpace(const char* room, size_t n) {
    mCopyNext = const_cast<char*>(room) + n;
    mCopyLeft -= n;
  }

  // At least n bytes left in the block (a new block holds `keep` more).
  void Reserve(size_t n, size_t keep) {
    constexpr size_t kBlockSize = size_t(1) << 20;
    if (n <= mLeft) return;
    const size_t size = std::max(n + keep, kBlockSize);
    mBlocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    mNext = mBlocks.back().get();
    mLeft = size;
  }

  struct TNameHint {
    const char* name = nullptr;
    uint32_t size = 0;
    int32_t id = -1;
  };
  static constexpr unsigned kNameHintBits = 8;
  std::vector<std::unique_ptr<std::byte[]>>& mBlocks;
  TNameHint mNameHints[size_t(1) << kNameHintBits] = {};
  // By name id (the last: unknown names), the last element of that name
  // whose attributes were all read; mLike, the one for the element being
  // read.
  const TElementRecord* mLastOfName[size_t(kLastXMLNameId) + 2] = {};
  const TElementRecord* mLike = nullptr;
  std::byte* mNext = nullptr;
  size_t mLeft = 0;
  char* mCopyNext = nullptr;  // copies of values (expanded ones: kInPlace false)
  size_t mCopyLeft = 0;
  std::vector<TOpen> mOpen;
  TElementRecord* mRecord = nullptr;  // the element being read
  // Two pieces: where the first stops; the second's stand-ins for the
  // elements it is the content of, and what it found in each.
  struct TPart {
    TElementRecord* firstChild;
    TElementRecord* lastChild;
    const char* value;
    uint32_t valueSize;
    char* end;       // the end tag
    size_t deepest;  // levels of elements below the stand-in
  };
  static constexpr size_t kPieceParts = 64;
  uintptr_t mStopAt = kNoStop;
  bool mStopped = false;
  char* mStoppedAt = nullptr;  // a piece's end, where it stopped
  bool mQuotedName = false;
  size_t mDeepest = 0;  // in a second piece: see TPart
  std::vector<TElementRecord> mStandIns;
  std::vector<TPart> mParts;
  TElementRecord* mTop = nullptr;
  const char* mLimit = nullptr;
};

}  // namespace


float ParseXMLFloat(const char* begin, const char* end) {
  double plain;
  if (begin && end > begin && ParsePlainDecimal(begin, end, plain)) return float(plain);
  return WithTerminatedCopy(begin, end, [](const char* text) {
    return float(strtod_l(text, nullptr, CLocale()));
  });
}

int32_t ParseXMLInt(const char* begin, const char* end) {
  // As the C library's atoi does here: the number is read as a 64-bit long
  // (saturating) and its low 32 bits are the result, so an unsigned 32-bit
  // value such as a colour reads back as the same bits.
  if (!begin || end <= begin) return 0;
  const char* p = begin;
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (magnitude > (uint64_t(INT64_MAX) - uint64_t(*p - '0')) / 10) {
      saturated = true;
    } else {
      magnitude = magnitude * 10 + uint64_t(*p - '0');
    }
  }
  int64_t value;
  if (saturated) {
    value = negative ? INT64_MIN : INT64_MAX;
  } else {
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  }
  return int32_t(uint32_t(uint64_t(value)));
}

std::u16string ParseXMLText(const char* begin, const char* end) {
  if (!begin || end <= begin) return {};
  return FromUtf8(std::string_view(begin, size_t(end - begin)));
}

std::u16string ParseXMLPath(const char* begin, const char* end) {
  std::u16string path = ParseXMLText(begin, end);
  NormalizePath(path);
  return path;
}

// ---- attributes and nodes ----

std::string_view TXMLAttribute::GetName() const {
  if (!mAttribute) return {};
  const TAttributeRecord* a = AsAttribute(mAttribute);
  return {a->Name(), a->NameSize()};
}

std::string_view TXMLAttribute::GetValue() const {
  if (!mAttribute) return {};
  return {AsAttribute(mAttribute)->value, AsAttribute(mAttribute)->valueSize};
}

int32_t TXMLAttribute::GetNameId() const {
  const std::string_view name = GetName();
  return GetXMLNameId(name.data(), name.size());
}

TXMLAttribute TXMLAttribute::Next() const {
  if (!mAttribute || AsAttribute(mAttribute)->IsLast()) return TXMLAttribute();
  return TXMLAttribute(AsAttribute(mAttribute) + 1);
}

bool TXMLAttribute::AsBool() const {
  const std::string_view v = GetValue();
  return ParseXMLBool(v.data(), v.data() + v.size());
}
int32_t TXMLAttribute::AsInt() const {
  const std::string_view v = GetValue();
  return ParseXMLInt(v.data(), v.data() + v.size());
}
float TXMLAttribute::AsFloat() const {
  const std::string_view v = GetValue();
  return ParseXMLFloat(v.data(), v.data() + v.size());
}
std::u16string TXMLAttribute::AsText() const {
  const std::string_view v = GetValue();
  return ParseXMLText(v.data(), v.data() + v.size());
}
std::u16string TXMLAttribute::AsPath() const {
  const std::string_view v = GetValue();
  return ParseXMLPath(v.data(), v.data() + v.size());
}

int32_t TXMLNode::GetNameId() const {
  const std::string_view name = GetName();
  return GetXMLNameId(name.data(), name.size());
}

std::string_view TXMLNode::GetValue() const {
  if (!mNode || !AsNode(mNode)->value) return {};
  return {AsNode(mNode)->value, AsNode(mNode)->valueSize};
}

TXMLNode TXMLNode::FirstChild(std::string_view name) const {
  return TXMLNode(mNode ? SkipToElement(AsNode(mNode)->firstChild, name) : nullptr);
}

TXMLNode TXMLNode::NextSibling(std::string_view name) const {
  return TXMLNode(mNode ? SkipToElement(AsNode(mNode)->nextSibling, name) : nullptr);
}

TXMLAttribute TXMLNode::FirstAttribute() const {
  if (!mNode || AsNode(mNode)->attributeCount == 0) return TXMLAttribute();
  return TXMLAttribute(AttributesOf(AsNode(mNode)));
}

TXMLAttribute TXMLNode::FindAttribute(std::string_view name) const {
  if (!mNode || name.empty()) return TXMLAttribute();
  for (TXMLAttribute a = FirstAttribute(); a; a = a.Next())
    if (a.GetName() == name) return a;
  return TXMLAttribute();
}

void TXMLNode::GetAttributes(TXMLAttributeList& list) const {
  if (!mNode) {
    list.clear();
    return;
  }
  const TElementRecord* node = AsNode(mNode);
  // A walk asks for an element's attributes as it comes to the element; the
  // tree is far larger than the caches, and without the fetch ahead every
  // step of the walk waits for memory.
  FetchAhead(reinterpret_cast<const char*>(node), kTreeFetchDistance, kTreeFetchLines);
  FetchAhead(node->name, kTextFetchDistance, kTextFetchLines);
  const size_t count = node->attributeCount;
  const size_t hints = std::min(list.size(), count);
  list.resize(count);
  TXMLAttributeEntry* entry = list.data();
  const TAttributeRecord* a = AttributesOf(node);
  for (size_t i = 0; i < count; ++i, ++a, ++entry) {
    const char* name = a->Name();
    const size_t length = a->NameSize();
    // Elements of one kind list the same names in the same order: the name
    // the list held at this place is compared before the name is looked up.
    const int32_t id = i < hints && entry->name.size() == length && SameBytes(entry->name.data(), name, length)
                           ? entry->nameId
                           : GetXMLNameId(name, length);
    *entry = TXMLAttributeEntry{id, {name, length}, {a->value, a->valueSize}};
  }
}

// ---- documents ----

struct TXMLDocument::Impl {
  std::string text;  // owned text, when the document was given one
  std::vector<std::unique_ptr<std::byte[]>> blocks;  // the tree's records
  const TElementRecord* first = nullptr;             // the first top-level element
  // The XML name table's size when the parse looked the names up.
  int32_t nameCount = GetXMLNameCount();
};

namespace {

// The parsed ids of the elements from `first` on, their siblings and
// everything below, looked up again.
void LookUpNameIds(TElementRecord* first) {
  std::vector<TElementRecord*> pending;
  for (TElementRecord* e = first; e || !pending.empty();) {
    if (!e) {
      e = pending.back();
      pending.pop_back();
    }
    e->nameId = GetXMLNameId(e->name, e->nameSize);
    auto* a = reinterpret_cast<TAttributeRecord*>(e + 1);
    for (uint32_t i = 0; i < e->attributeCount; ++i) a[i].nameId = GetXMLNameId(a[i].Name(), a[i].NameSize());
    if (e->nextSibling) pending.push_back(e->nextSibling);
    e = e->firstChild;
  }
}

}  // namespace

void TXMLDocument::UpdateNameIds() {
  const int32_t count = GetXMLNameCount();
  if (count == mImpl->nameCount) return;
  mImpl->nameCount = count;
  LookUpNameIds(const_cast<TElementRecord*>(mImpl->first));
}

TXMLDocument::TXMLDocument(std::unique_ptr<Impl> impl) : mImpl(std::move(impl)) {}
TXMLDocument::~TXMLDocument() = default;

bool TXMLDocument::CheckText(char* text, size_t size, TXMLCheckedText& checked, TXMLParseError* error) {
  static char empty[1] = {0};
  if (!text) {
    text = empty;
    size = 0;
  }
  checked = TXMLCheckedText();
  if (const char* deep = FindExcessiveNesting(text, size)) {
    if (error) *error = TXMLParseError{"elements nested too deeply", int64_t(deep - text)};
    return false;
  }
  checked.mText = text;
  checked.mSize = size;
  return true;
}

std::unique_ptr<TXMLDocument> TXMLDocument::Run(std::unique_ptr<Impl> impl, char* text, size_t size,
                                               TXMLParseError* error) {
  TXMLParseError failure;
  try {
    impl->first = TParser<true>(impl->blocks).Run(text, size);
    return std::unique_ptr<TXMLDocument>(new TXMLDocument(std::move(impl)));
  } catch (const TParseFailure& e) {
    failure.message = e.message;
    failure.offset = int64_t(e.where - text);
  } catch (const std::bad_alloc&) {
    failure.message = "out of memory";
  }
  if (error) *error = failure;
  return nullptr;
}

std::unique_ptr<TXMLDocument> TXMLDocument::Parse(std::string text, TXMLParseError* error) {
  std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
  if (!impl) {
    if (error) *error = TXMLParseError{"out of memory", -1};
    return nullptr;
  }
  impl->text = std::move(text);
  TXMLCheckedText checked;
  if (!CheckText(impl->text.data(), impl->text.size(), checked, error)) return nullptr;
  return Run(std::move(impl), checked.mText, checked.mSize, error);
}

std::unique_ptr<TXMLDocument> TXMLDocument::ParseInPlace(char* text, TXMLParseError* error) {
  return ParseInPlace(text, text ? std::strlen(text) : 0, error);
}

std::unique_ptr<TXMLDocument> TXMLDocument::ParseInPlace(char* text, size_t size, TXMLParseError* error) {
  TXMLCheckedText checked;
  if (!CheckText(text, size, checked, error)) return nullptr;
  return ParseInPlace(checked, error);
}

std::unique_ptr<TXMLDocument> TXMLDocument::ParseInPlace(const TXMLCheckedText& text, TXMLParseError* error) {
  static char empty[1] = {0};
  std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
  if (!impl) {
    if (error) *error = TXMLParseError{"out of memory", -1};
    return nullptr;
  }
  return Run(std::move(impl), text.mText ? text.mText : empty, text.mText ? text.mSize : 0, error);
}

std::unique_ptr<TXMLDocument> TXMLDocument::ParseUnchanged(const char* text, size_t size, size_t pieceSize,
                                                          bool* checkPassed) {
  if (checkPassed) *checkPassed = false;
  std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
  if (!impl) return nullptr;
  try {
    // Only read in this mode.
    char* readOnly = const_cast<char*>(text);
    TParser<false> parser(impl->blocks);
    std::vector<char*> splits;
    if (size >= pieceSize) {
      for (const char* split : FindSplits(text, size, pieceSize)) splits.push_back(readOnly + (split - text));
    }
    impl->first = splits.empty() ? parser.Run(readOnly, size) : parser.RunInPieces(readOnly, size, splits);
    std::unique_ptr<TXMLDocument> document(new TXMLDocument(std::move(impl)));
    // The parse refuses nesting past kMaxNesting, and without quotes in
    // names the check's scan sees the parse's elements, tag for tag.
    if (checkPassed) *checkPassed = !parser.QuotedName();
    return document;
  } catch (const TParseFailure&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

TXMLNode TXMLDocument::FirstChild(std::string_view name) const {
  return TXMLNode(SkipToElement(mImpl->first, name));
}

std::unique_ptr<TXMLDocument> LoadXMLDocument(const std::string& path, TXMLParseError* error) {
  std::string systemPath = path;
  for (char& c : systemPath) {
    if (c == '\\') c = '/';
  }
  const std::u16string widePath = FromUtf8(path);
  FILE* file = std::fopen(systemPath.c_str(), "rb");
  if (!file) {
    PEL_LOG_WARNING(u"LoadXMLDocument: cannot open %s", widePath.c_str());
    return nullptr;
  }
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::string text;
  bool ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      text.resize(size_t(size));
    } catch (const std::exception&) {
      ok = false;
    }
  }
  ok = ok && std::fread(text.data(), 1, text.size(), file) == text.size();
  std::fclose(file);
  if (!ok) {
    PEL_LOG_ERROR(u"LoadXMLDocument: cannot read %s", widePath.c_str());
    return nullptr;
  }
  TXMLParseError failure;
  std::unique_ptr<TXMLDocument> document = TXMLDocument::Parse(std::move(text), &failure);
  if (!document) {
    PEL_LOG_ERROR(u"Failed to parse XML file %s. Error: %s Position: %d", widePath.c_str(),
                  FromUtf8(failure.message).c_str(), int32_t(failure.offset));
    if (error) *error = failure;
  }
  return document;
}
