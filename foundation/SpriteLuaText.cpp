/*
 * Escapes text for Lua string literals and reads a Lua table constructor made of literals into a
 * tree of values, without running any Lua. ParseLuaTableText hands the text to a recursive parser
 * whose methods share one position; where it stands when one of them fails becomes the error
 * offset. TSprite::FromLuaText parses its text as UTF-8, looks keys up with Find and converts
 * coordinates with ToNumber, which calls the parser again for numeric strings. The sprite is
 * written only after the table has parsed and a string path was found.
 */
#include "foundation/SpriteLuaText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "foundation/Utf8Encode.h"

namespace {

// Deeper nesting than this is refused, so hostile text cannot exhaust the
// stack of the recursive parser.
constexpr int kMaxTableDepth = 32;

// ParseTable and ParseValue call each other, and a Parse method that answers true leaves mPos just
// past what it read. A false is passed straight up, with no second reading tried. Text and names
// are held by reference and must outlive the parser.
class TLuaTableParser {
 public:
  TLuaTableParser(const std::string& text, const std::vector<TLuaTextName>& names)
      : mText(text), mNames(names) {}

  // The final comparison refuses leftovers, so "{} {}" fails. It tests mPos rather than Peek,
  // because Peek gives the same zero for a zero character inside the text as for its end.
  bool ParseChunk(TLuaTextValue& table) {
    SkipBlanks();
    if (TakeWord("return")) SkipBlanks();
    if (Peek() != '{' || !ParseTable(table, 0)) return false;
    SkipBlanks();
    if (Peek() == ';') {
      ++mPos;
      SkipBlanks();
    }
    return mPos == mText.size();
  }
  size_t Offset() const { return mPos; }

 private:
  char Peek(size_t ahead = 0) const {
    return mPos + ahead < mText.size() ? mText[mPos + ahead] : '\0';
  }
  static bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

  bool TakeWord(const char* word) {
    const size_t n = std::strlen(word);
    if (mText.compare(mPos, n, word) != 0 || IsNameChar(Peek(n))) return false;
    mPos += n;
    return true;
  }

  // The level of a long bracket "[==[" at the position (-1 when there is
  // none); the position is left after it when found.
  int TakeLongBracketOpen() {
    if (Peek() != '[') return -1;
    // A copy of the position is moved, so a failed try consumes nothing: "[==[" gives level 2 and
    // moves four characters, "[=x" gives -1 and stays.
    size_t p = mPos + 1;
    int level = 0;
    while (p < mText.size() && mText[p] == '=') {
      ++level;
      ++p;
    }
    if (p >= mText.size() || mText[p] != '[') return -1;
    mPos = p + 1;
    return level;
  }

  // Expects mPos just after the opening bracket. The body runs to the first closing bracket of the
  // same level, so [=[a]]b]=] holds a]]b. With a null `out` the body is skipped, which is how
  // comments use it.
  bool ReadLongBracketBody(int level, std::string* out) {
    // A newline right after the opening bracket is not part of the text.
    if (Peek() == '\r' || Peek() == '\n') {
      const char first = Peek();
      ++mPos;
      if ((Peek() == '\r' || Peek() == '\n') && Peek() != first) ++mPos;
    }
    const std::string close = "]" + std::string(static_cast<size_t>(level), '=') + "]";
    const size_t end = mText.find(close, mPos);
    if (end == std::string::npos) {
      mPos = mText.size();
      return false;
    }
    if (out) out->assign(mText, mPos, end - mPos);
    mPos = end + close.size();
    return true;
  }

  void SkipBlanks() {
    for (;;) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++mPos;
      } else if (c == '-' && Peek(1) == '-') {
        mPos += 2;
        const size_t start = mPos;
        // The long form is tried first, as it may span lines. Any other comment stops before the
        // next newline, which the loop then skips as a blank.
        const int level = TakeLongBracketOpen();
        if (level >= 0) {
          if (!ReadLongBracketBody(level, nullptr)) return;
        } else {
          mPos = start;
          while (mPos < mText.size() && mText[mPos] != '\n') ++mPos;
        }
      } else {
        return;
      }
    }
  }

  static void AppendUtf8(std::string& out, uint32_t code) {
    char bytes[4];
    out.append(bytes, static_cast<size_t>(EncodeUtf8Char(code, bytes)));
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Expects mPos on the opening quote and ends after the matching one; the other kind of quote is
  // plain text inside.
  bool ParseQuoted(std::string& out) {
    const char quote = mText[mPos++];
    while (mPos < mText.size()) {
      const char c = mText[mPos++];
      if (c == quote) return true;
      if (c == '\n' || c == '\r') return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (mPos >= mText.size()) return false;  // a backslash ends the text: the error is at its end
      const char e = mText[mPos++];
      switch (e) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '\n': out += '\n'; break;
        case 'z':
          while (mPos < mText.size() && std::strchr(" \t\r\n\f\v", mText[mPos])) ++mPos;
          break;
        case 'x': {
          const int hi = HexValue(Peek());
          const int lo = HexValue(Peek(1));
          if (hi < 0 || lo < 0) return false;
          out += static_cast<char>(hi * 16 + lo);
          mPos += 2;
          break;
        }
        case 'u': {
          if (Peek() != '{') return false;
          ++mPos;
          uint32_t code = 0;
          int digits = 0;
          for (int h; (h = HexValue(Peek())) >= 0; ++mPos, ++digits) {
            code = code * 16 + static_cast<uint32_t>(h);
            if (code > 0x10FFFF) return false;
          }
          if (digits == 0 || Peek() != '}') return false;
          // A lone surrogate has no place in engine text: the path would not
          // survive being written back.
          if (code >= 0xD800 && code <= 0xDFFF) return false;
          ++mPos;
          AppendUtf8(out, code);
          break;
        }
        default: {
          if (!IsDigit(e)) return false;
          // Takes up to three decimal digits: \0651 gives 65, the letter A, followed by a plain 1.
          // This reads back the escapes of EscapeLuaStringText; \256 is refused because it does
          // not fit a byte.
          int value = e - '0';
          for (int i = 0; i < 2 && IsDigit(Peek()); ++i) value = value * 10 + (mText[mPos++] - '0');
          if (value > 255) return false;
          out += static_cast<char>(value);
        }
      }
    }
    return false;
  }

  // Reads the number without its sign. The caller must have seen a digit, or a point and a digit,
  // because strtoll and strtod would also accept leading blanks and signs. A point or an exponent
  // makes a float: 12 is an integer, 12.0 is not.
  bool ParseNumber(TLuaTextValue& value, bool negative) {
    const char* start = mText.c_str() + mPos;
    char* end = nullptr;
    const bool hex = Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
    bool integral = true;
    if (hex) {
      const unsigned long long u = std::strtoull(start, &end, 16);
      if (end == start + 2) return false;
      if (*end == '.' || *end == 'p' || *end == 'P') {
        integral = false;
        value.number = std::strtod(start, &end);
      } else {
        value.integer = static_cast<int64_t>(u);  // wraps as Lua's hexadecimal integers do
      }
    } else {
      size_t p = mPos;
      while (p < mText.size() && IsDigit(mText[p])) ++p;
      if (p < mText.size() && (mText[p] == '.' || mText[p] == 'e' || mText[p] == 'E'))
        integral = false;
      if (integral) {
        errno = 0;
        const long long v = std::strtoll(start, &end, 10);
        if (errno == ERANGE) {
          integral = false;  // a decimal integer beyond 64 bits reads as a float in Lua
          value.number = std::strtod(start, &end);
        } else {
          value.integer = v;
        }
      } else {
        value.number = std::strtod(start, &end);
      }
    }
    // The conversion stops at the first character it cannot use; if that could continue a name,
    // the number is malformed, as in 12ab or 1e.
    if (end == start || IsNameChar(*end)) return false;
    mPos += static_cast<size_t>(end - start);
    value.type = TLuaTextValue::Type::kNumber;
    value.isInteger = integral;
    if (integral) {
      // Negated as unsigned, because the signed negation of the lowest 64-bit value, read from
      // 0x8000000000000000, would overflow.
      if (negative) value.integer = static_cast<int64_t>(0 - static_cast<uint64_t>(value.integer));
      value.number = static_cast<double>(value.integer);
    } else if (negative) {
      value.number = -value.number;
    }
    return true;
  }

  // The first character decides the kind of value. Only a nested table raises the depth: the
  // outermost is at 0, so one at depth 33 is refused.
  bool ParseValue(TLuaTextValue& value, int depth) {
    SkipBlanks();
    const char c = Peek();
    if (c == '{') return ParseTable(value, depth + 1);
    if (c == '\'' || c == '"') {
      value.type = TLuaTextValue::Type::kString;
      return ParseQuoted(value.text);
    }
    if (c == '[') {
      const int level = TakeLongBracketOpen();
      if (level < 0) return false;
      value.type = TLuaTextValue::Type::kString;
      return ReadLongBracketBody(level, &value.text);
    }
    if (c == '-') {
      ++mPos;
      SkipBlanks();
      // Only a numeral may follow the minus, so -x and - -5 are refused, while - 5 reads as -5.
      if (!IsDigit(Peek()) && !(Peek() == '.' && IsDigit(Peek(1)))) return false;
      return ParseNumber(value, true);
    }
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return ParseNumber(value, false);
    if (IsNameStart(c)) {
      const size_t start = mPos;
      while (IsNameChar(Peek())) ++mPos;
      const std::string name = mText.substr(start, mPos - start);
      if (name == "true" || name == "false") {
        value.type = TLuaTextValue::Type::kBoolean;
        value.integer = name == "true";
        return true;
      }
      // A name followed by anything that would make it an expression (a
      // call, an index, an operator) is not a literal.
      SkipBlanks();
      const char next = Peek();
      if (next != ',' && next != ';' && next != '}') return false;
      for (const TLuaTextName& known : mNames) {
        if (name == known.name) {
          value.type = TLuaTextValue::Type::kNumber;
          value.isInteger = true;
          value.integer = known.value;
          value.number = static_cast<double>(known.value);
          return true;
        }
      }
      value.type = TLuaTextValue::Type::kNil;  // an unknown global is nil
      return true;
    }
    return false;
  }

  // Expects mPos on the opening brace. Fields are kept in text order, and those without a key are
  // numbered from 1 on their own count: {5, x=1, 6} gives the keys 1, "x" and 2.
  bool ParseTable(TLuaTextValue& table, int depth) {
    if (depth > kMaxTableDepth) return false;
    ++mPos;  // '{'
    table.type = TLuaTextValue::Type::kTable;
    int64_t nextIndex = 1;
    for (;;) {
      SkipBlanks();
      if (Peek() == '}') {
        ++mPos;
        return true;
      }
      TLuaTextValue key;
      TLuaTextValue value;
      // "[[" or "[=" here opens a long string, which is a value without a key, so those two are
      // left to ParseValue.
      if (Peek() == '[' && Peek(1) != '[' && Peek(1) != '=') {
        ++mPos;
        if (!ParseValue(key, depth)) return false;
        SkipBlanks();
        if (Peek() != ']') return false;
        ++mPos;
        SkipBlanks();
        if (Peek() != '=') return false;
        ++mPos;
        if (!ParseValue(value, depth)) return false;
      } else {
        // A name may be a key or a value, and only a single = after it tells. Without one the
        // position goes back to the name and ParseValue reads it as a positional value.
        const size_t start = mPos;
        bool named = false;
        if (IsNameStart(Peek())) {
          while (IsNameChar(Peek())) ++mPos;
          const size_t nameEnd = mPos;
          SkipBlanks();
          if (Peek() == '=' && Peek(1) != '=') {
            named = true;
            key.type = TLuaTextValue::Type::kString;
            key.text = mText.substr(start, nameEnd - start);
            ++mPos;
          }
        }
        if (!named) {
          mPos = start;
          key.type = TLuaTextValue::Type::kNumber;
          key.isInteger = true;
          key.integer = nextIndex;
          key.number = static_cast<double>(nextIndex);
          ++nextIndex;
        }
        if (!ParseValue(value, depth)) return false;
      }
      table.fields.emplace_back(std::move(key), std::move(value));
      // A separator may stand right before the closing brace, so {1,} has one field; {,} fails
      // because a value is expected before the comma.
      SkipBlanks();
      if (Peek() == ',' || Peek() == ';') {
        ++mPos;
      } else if (Peek() != '}') {
        return false;
      }
    }
  }

  const std::string& mText;
  const std::vector<TLuaTextName>& mNames;
  size_t mPos = 0;
};

// Lua's conversion of a float to an integer for the sprite keys that take
// "truncated" values; values outside 64 bits give 0.
int64_t TruncateNumber(double value) {
  // Written as a negated range test so that NaN, which fails every comparison, also gives 0. The
  // bounds lie just inside the 64-bit range, which keeps the cast defined.
  if (!(value > -9.2e18 && value < 9.2e18)) return 0;
  return static_cast<int64_t>(value);
}

}  // namespace

// Both kinds of quote are escaped, so the result fits between either. Characters beyond ASCII,
// surrogate halves included, pass through unchanged.
std::u16string EscapeLuaStringText(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'\\': out += u"\\\\"; break;
      case u'\'': out += u"\\'"; break;
      case u'"': out += u"\\\""; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Three digits, so a following digit cannot join the escape.
          out += u'\\';
          out += static_cast<char16_t>(u'0' + c / 100);
          out += static_cast<char16_t>(u'0' + c / 10 % 10);
          out += static_cast<char16_t>(u'0' + c % 10);
        } else {
          out += c;
        }
    }
  }
  return out;
}

TLuaTextValue::TLuaTextValue() = default;

// Only string keys can match, so positional fields are passed over. The pointer leads into this
// table's own fields and is valid only while they stay unchanged; null means there is no such key.
const TLuaTextValue* TLuaTextValue::Find(const char* name) const {
  for (const auto& field : fields)
    if (field.first.type == Type::kString && field.first.text == name) return &field.second;
  return nullptr;
}

bool TLuaTextValue::ToNumber(double& out) const {
  if (type == Type::kNumber) {
    out = number;
    return true;
  }
  if (type != Type::kString) return false;
  TLuaTextValue parsed;
  size_t offset = 0;
  // A numeric string: the number grammar alone, with blanks around it.
  const std::string wrapped = "{" + text + "}";
  // The braces make the string a table the parser can read: " 12 " becomes { 12 } and gives 12,
  // while an empty string has no field and gives false. No names are passed, so the name of a
  // constant reads as nil and is refused.
  if (!ParseLuaTableText(wrapped, {}, parsed, offset) || parsed.fields.size() != 1 ||
      parsed.fields[0].second.type != Type::kNumber)
    return false;
  out = parsed.fields[0].second.number;
  return true;
}

// On failure `table` may hold the fields read so far, so go by the answer; `errorOffset` is
// written only then.
bool ParseLuaTableText(const std::string& text, const std::vector<TLuaTextName>& names,
                       TLuaTextValue& table, size_t& errorOffset) {
  TLuaTableParser parser(text, names);
  table = TLuaTextValue();
  if (parser.ParseChunk(table)) return true;
  errorOffset = parser.Offset();
  return false;
}

// Members are written directly, not through Assign, so a picture's override does not run. Name,
// flags and size keep their values.
bool TSprite::FromLuaText(const std::u16string& text) {
  static const std::vector<TLuaTextName> kNames = {
      {"eTransparencyUndefined", eTransparencyUndefined},
      {"eTransparencyNone", eTransparencyNone},
      {"eTransparencyColorKey", eTransparencyColorKey},
      {"eTransparencyAlpha", eTransparencyAlpha},
  };
  TLuaTextValue table;
  size_t offset = 0;
  if (!ParseLuaTableText(ToUtf8(text), kNames, table, offset)) {
    PEL_LOG_WARNING(u"Sprite text is not a sprite table (character %d)", static_cast<int32_t>(offset));
    return false;
  }
  const TLuaTextValue* path = table.Find("path");
  // This is the last exit with false and must stay ahead of the first write to the sprite; the
  // keys below fall back to defaults instead of failing.
  if (!path || path->type != TLuaTextValue::Type::kString) return false;
  mPath = TCompactString(path->text.c_str(), path->text.c_str() + path->text.size());

  TPoint position(0, 0);
  // Coordinates go through ToNumber and so accept numeric strings, x='12' as 12; transparency,
  // colour and pause have to be real numbers.
  const TLuaTextValue* point = table.Find("position");
  if (point && point->type == TLuaTextValue::Type::kTable) {
    double v = 0;
    const TLuaTextValue* x = point->Find("x");
    const TLuaTextValue* y = point->Find("y");
    // A partly readable point keeps the part that was read.
    if (x && x->ToNumber(v)) {
      position.x = static_cast<int32_t>(TruncateNumber(v));
      if (y && y->ToNumber(v)) position.y = static_cast<int32_t>(TruncateNumber(v));
    }
  }
  mPosition = position;

  int32_t mode = eTransparencyUndefined;
  const TLuaTextValue* transparency = table.Find("transparency");
  if (transparency && transparency->type == TLuaTextValue::Type::kNumber) {
    // Only an exact integer value counts; any other number gives 0.
    const double v = transparency->number;
    // 2.0 gives 2, while 1.5 gives 0, which is eTransparencyNone. The size limit keeps the cast
    // defined for values such as 1e300.
    mode = transparency->isInteger ? static_cast<int32_t>(transparency->integer)
           : (std::floor(v) == v && std::fabs(v) < 9.2e18) ? static_cast<int32_t>(static_cast<int64_t>(v))
                                                            : 0;
  }
  // Only the low 32 bits are kept, so -16711936 and 0xFF00FF00 store the same colour. With a
  // colour key and no number here, -1 is stored as 0xFFFFFFFF.
  int32_t color = -1;
  const TLuaTextValue* transpcolor = table.Find("transpcolor");
  if (transpcolor && transpcolor->type == TLuaTextValue::Type::kNumber)
    color = static_cast<int32_t>(transpcolor->isInteger ? transpcolor->integer
                                                        : TruncateNumber(transpcolor->number));
  SetTransparency(mode, static_cast<uint32_t>(color));

  // A fraction is cut toward zero, so 2.9 gives 2.
  int32_t pause = -1;
  const TLuaTextValue* pauseValue = table.Find("pause");
  if (pauseValue && pauseValue->type == TLuaTextValue::Type::kNumber)
    pause = static_cast<int32_t>(pauseValue->isInteger ? pauseValue->integer
                                                       : TruncateNumber(pauseValue->number));
  SetPause(static_cast<int16_t>(pause));
  return true;
}
