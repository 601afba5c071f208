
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
#include <rapidxml/rapidxml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/ShortBytes.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"

namespace {

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

const Node* AsNode(const void* p) { return static_cast<const Node*>(p); }
const Attribute* AsAttribute(const void* p) { return static_cast<const Attribute*>(p); }

bool NameIs(const Node* node, std::string_view name) {
  return name.empty() || std::string_view(node->name(), node->name_size()) == name;
}

const Node* SkipToElement(const Node* node, std::string_view name) {
  while (node && (node->type() != rapidxml::node_element || !NameIs(node, name))) {
    node = node->next_sibling();
  }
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
  uint64_t digits = 0;
  int count = 0, fraction = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + uint64_t(*p - '0');
      fraction += point;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double magnitude = double(digits) / kPowersOfTen[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool ParseXMLBool(const char* begin, const char* end) {
  return begin && end - begin == 1 && (*begin == 'T' || *begin == 't');
}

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
  return {AsAttribute(mAttribute)->name(), AsAttribute(mAttribute)->name_size()};
}

std::string_view TXMLAttribute::GetValue() const {
  if (!mAttribute) return {};
  return {AsAttribute(mAttribute)->value(), AsAttribute(mAttribute)->value_size()};
}

int32_t TXMLAttribute::GetNameId() const {
  const std::string_view name = GetName();
  return GetXMLNameId(name.data(), name.size());
}

TXMLAttribute TXMLAttribute::Next() const {
  return TXMLAttribute(mAttribute ? AsAttribute(mAttribute)->next_attribute() : nullptr);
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

std::string_view TXMLNode::GetName() const {
  if (!mNode) return {};
  return {AsNode(mNode)->name(), AsNode(mNode)->name_size()};
}

int32_t TXMLNode::GetNameId() const {
  const std::string_view name = GetName();
  return GetXMLNameId(name.data(), name.size());
}

std::string_view TXMLNode::GetValue() const {
  if (!mNode) return {};
  return {AsNode(mNode)->value(), AsNode(mNode)->value_size()};
}

TXMLNode TXMLNode::FirstChild(std::string_view name) const {
  return TXMLNode(mNode ? SkipToElement(AsNode(mNode)->first_node(), name) : nullptr);
}

TXMLNode TXMLNode::NextSibling(std::string_view name) const {
  return TXMLNode(mNode ? SkipToElement(AsNode(mNode)->next_sibling(), name) : nullptr);
}

TXMLAttribute TXMLNode::FirstAttribute() const {
  return TXMLAttribute(mNode ? AsNode(mNode)->first_attribute() : nullptr);
}

TXMLAttribute TXMLNode::FindAttribute(std::string_view name) const {
  if (!mNode || name.empty()) return TXMLAttribute();
  return TXMLAttribute(AsNode(mNode)->first_attribute(name.data(), name.size()));
}

void TXMLNode::GetAttributes(TXMLAttributeList& list) const {
  if (!mNode) {
    list.clear();
    return;
  }
  const Node* node = AsNode(mNode);
  // A walk asks for an element's attributes as it comes to the element; the
  // tree is far larger than the caches, and without the fetch ahead every
  // step of the walk waits for memory.
  FetchAhead(reinterpret_cast<const char*>(node), kTreeFetchDistance, kTreeFetchLines);
  FetchAhead(node->name(), kTextFetchDistance, kTextFetchLines);
  const size_t hints = list.size();
  size_t count = 0;
  for (const Attribute* a = node->first_attribute(); a; a = a->next_attribute(), ++count) {
    const char* name = a->name();
    const size_t length = a->name_size();
    // Elements of one kind list the same names in the same order: the name
    // the list held at this place is compared before the name is looked up.
    int32_t id;
    if (count < hints && list[count].name.size() == length && SameBytes(list[count].name.data(), name, length)) {
      id = list[count].nameId;
    } else {
      id = GetXMLNameId(name, length);
    }
    const TXMLAttributeEntry entry{id, {name, length}, {a->value(), a->value_size()}};
    if (count < list.size()) {
      list[count] = entry;
    } else {
      list.push_back(entry);
    }
  }
  list.resize(count);
}

// ---- documents ----

struct TXMLDocument::Impl {
  std::string text;  // owned text, when the document was given one
  rapidxml::xml_document<char> document;
};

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

std::unique_ptr<TXMLDocument> TXMLDocument::Run(std::unique_ptr<Impl> impl, char* text, TXMLParseError* error) {
  TXMLParseError failure;
  try {
    impl->document.parse<0>(text);
    return std::unique_ptr<TXMLDocument>(new TXMLDocument(std::move(impl)));
  } catch (const rapidxml::parse_error& e) {
    failure.message = e.what();
    const char* where = e.where<char>();
    failure.offset = where ? int64_t(where - text) : -1;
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
  return Run(std::move(impl), checked.mText, error);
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
  return Run(std::move(impl), text.mText ? text.mText : empty, error);
}

TXMLNode TXMLDocument::FirstChild(std::string_view name) const {
  return TXMLNode(SkipToElement(mImpl->document.first_node(), name));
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
