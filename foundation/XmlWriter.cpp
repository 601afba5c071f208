/*
 * Builds an XML document as UTF-8 text in the buffer mOutput, with CRLF line ends and tab
 * indentation taken from mDepth. An element is written in stages: a begin call leaves its start
 * tag open, attribute calls add to it, and EndStartTag or WriteTextContent closes it, so
 * attributes cannot come later. EndStartTag(true) raises the depth and needs a matching end call,
 * which lowers it. The string writer keeps the whole text and may compress and encipher it in
 * Finish. The file writer passes the buffer on to its file when a new tag finds it over a
 * threshold, and writes the rest in Finish.
 */
#include "foundation/XmlWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "foundation/CompactString.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"

namespace {

constexpr char kDeclaration[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t";
// AppendIndent copies up to kMaxIndent bytes out of this literal, so raising the limit without
// lengthening the literal would read past its end. The subtracted one is the terminating zero.
static_assert(sizeof kTabs - 1 == TXMLWriter::kMaxIndent);
constexpr uint64_t kInitialCapacity = 0x400000;
// wxFile moves at most 32-bit counts per call.
constexpr uint64_t kLargestWrite = 0x40000000;

std::string_view NameOf(int32_t id) { return GetXMLName(id); }

// The entity for a byte that must not appear as itself, or null.
const char* EntityFor(char c) {
  // Testing single bytes is enough for UTF-8, because the bytes of a multi-byte character are all
  // 0x80 or above and cannot equal one of these four. The apostrophe needs no entity since
  // attribute values are written between double quotes.
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return nullptr;
  }
}

// Makes the same four replacements as EntityFor, but on UTF-16 units, for TXMLValue::ToText. The
// reserve covers a text without special characters; entities make the string grow beyond it.
std::u16string EscapeWide(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Engine text as UTF-8 up to its first zero unit.
std::string_view Utf8Of(std::u16string_view text, std::string& scratch) {
  // The returned view points into scratch, so the caller must keep scratch alive and unchanged
  // while using it. Units after an embedded zero are dropped.
  const size_t zero = text.find(u'\0');
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  ToUtf8String(text, scratch);
  return scratch;
}

}  // namespace

// ---- TXMLValue ----

TXMLValue TXMLValue::FromInt(int32_t value) {
  // The factories fill the one field that belongs to the kind they set, and ToText picks the field
  // by mKind, so the two must always be set together.
  TXMLValue v;
  v.mInt = value;
  v.mKind = eInt;
  return v;
}

TXMLValue TXMLValue::FromString(std::u16string value) {
  TXMLValue v;
  v.mString = std::move(value);
  v.mKind = eString;
  return v;
}

TXMLValue TXMLValue::FromBool(bool value) {
  TXMLValue v;
  v.mBool = value;
  v.mKind = eBool;
  return v;
}

TXMLValue TXMLValue::FromFloat(float value) {
  TXMLValue v;
  v.mFloat = value;
  v.mKind = eFloat;
  return v;
}

TXMLValue TXMLValue::FromText(std::u16string value) {
  TXMLValue v;
  v.mText = std::move(value);
  v.mKind = eText;
  return v;
}

// The path is made relative only when both it and the base are non-empty; otherwise it is kept as
// given. The base is copied because NormalizePath changes its argument. The result has the text
// kind, so ToText escapes it.
TXMLValue TXMLValue::FromRelativePath(std::u16string_view path, std::u16string_view base) {
  std::u16string text(path);
  if (!text.empty() && !base.empty()) {
    std::u16string normalizedBase(base);
    NormalizePath(normalizedBase);
    MakeRelativePath(text, normalizedBase);
  }
  return FromText(std::move(text));
}

// Gives text ready to stand between the quotes of an attribute: the string kinds are escaped here,
// so a caller must not escape again. A kind without a case gives an empty text.
std::u16string TXMLValue::ToText() const {
  switch (mKind) {
    case eInt: return FormatString(u"%ld", mInt);
    case eString: return EscapeWide(mString);
    case eBool: return mBool ? u"T" : u"F";
    // Read back when the project loads: the shortest text of the same
    // float, whose digits do not depend on the locale (the process locale
    // is left alone).
    case eFloat: {
      // Copying char by char into UTF-16 units is a valid conversion here because the text of a
      // number is plain ASCII.
      const std::string text = ExactNumberText(mFloat);
      return std::u16string(text.begin(), text.end());
    }
    case eText: return EscapeWide(mText);
    default: return {};
  }
}

// ---- TXMLWriter ----

TXMLWriter::TXMLWriter() {
  // The declaration enters the buffer while the base class is constructed, before a derived writer
  // can add a tag. For the file writer it therefore waits in the buffer until the first write.
  mOutput.Allocate(kInitialCapacity);
  WriteDeclaration();
}

TXMLWriter::~TXMLWriter() = default;

void TXMLWriter::WriteDeclaration() { mOutput.AppendBytes(kDeclaration, sizeof kDeclaration - 1); }

// Only the indentation is limited: mDepth goes on counting past kMaxIndent, so elements deeper
// than that share one margin and the closing tags line up again on the way back.
void TXMLWriter::AppendIndent() {
  const int32_t tabs = std::clamp(mDepth, 0, kMaxIndent);
  mOutput.AppendBytes(kTabs, size_t(tabs));
}

// Leaves the value's opening quote written. The caller must append an escaped value and then the
// closing quote.
void TXMLWriter::AppendAttributeStart(std::string_view name) {
  mOutput.AppendByte(' ');
  mOutput.AppendBytes(name.data(), name.size());
  mOutput.AppendBytes("=\"", 2);
}

// The flag changes nothing: double quotes become entities in text content as well as in
// attributes, which a reader decodes to the same character. For a<b the loop appends "a" and the
// entity at index 1 and sets start to 2; the append after the loop then adds "b".
void TXMLWriter::AppendEscaped(std::string_view utf8, bool /*quotes*/) {
  // Runs without special bytes are appended whole.
  size_t start = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char* entity = EntityFor(utf8[i]);
    if (!entity) continue;
    mOutput.AppendBytes(utf8.data() + start, i - start);
    mOutput.AppendCString(entity);
    start = i + 1;
  }
  mOutput.AppendBytes(utf8.data() + start, utf8.size() - start);
}

void TXMLWriter::AppendEscaped(std::u16string_view text, bool quotes) {
  std::string scratch;
  AppendEscaped(Utf8Of(text, scratch), quotes);
}

// The 64-bit parameter holds both int32_t and uint32_t values unchanged. The longest result is a
// sign and 19 digits, so 24 chars always suffice and the conversion needs no error check.
void TXMLWriter::AppendDecimal(int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  mOutput.AppendBytes(digits, size_t(result.ptr - digits));
}

// Neither closes the tag nor changes the depth; EndStartTag does both. The name is written
// unescaped, so it must already be a valid element name.
void TXMLWriter::OpenTag(std::string_view utf8Name) {
  AppendIndent();
  mOutput.AppendByte('<');
  mOutput.AppendBytes(utf8Name.data(), utf8Name.size());
}

void TXMLWriter::BeginElement(int32_t id) { OpenTag(NameOf(id)); }

void TXMLWriter::BeginBlock(int32_t id) {
  BeginElement(id);
  EndStartTag(true);
}

void TXMLWriter::BeginBlockNamed(std::string_view utf8Name) {
  OpenTag(utf8Name);
  EndStartTag(true);
}

void TXMLWriter::WriteValueAttribute(int32_t id, const TXMLValue& value) {
  AppendAttributeStart(NameOf(id));
  mOutput.AppendString(value.ToText());  // already escaped
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteBoolAttribute(int32_t id, bool value) {
  AppendAttributeStart(NameOf(id));
  // Both literals carry the closing quote with the letter, hence two bytes.
  mOutput.AppendBytes(value ? "T\"" : "F\"", 2);
}

void TXMLWriter::WriteFloatAttribute(int32_t id, float value) {
  AppendAttributeStart(NameOf(id));
  // Six decimals of the nearest value, "." whatever the locale.
  char text[64];
  // The largest float has 39 digits before the point, so with sign, point and six decimals it
  // needs 47 chars and fits in 64. Fixed decimals lose small values: 0.0000001 is written as
  // 0.000000, whereas a float passed through WriteValueAttribute keeps its exact value.
  const auto result = std::to_chars(text, text + sizeof text, double(value), std::chars_format::fixed, 6);
  if (result.ec == std::errc()) mOutput.AppendBytes(text, size_t(result.ptr - text));
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteIntAttribute(int32_t id, int32_t value) {
  AppendAttributeStart(NameOf(id));
  AppendDecimal(value);
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteUnsignedAttribute(int32_t id, uint32_t value) {
  AppendAttributeStart(NameOf(id));
  // Values above the int32_t range are written as 0: 0x7FFFFFFF gives 2147483647, but 0x80000000
  // gives 0. A number that needs its top bit must go through AppendDecimal directly, as the colour
  // in WriteSprite does.
  AppendDecimal(int32_t(value) < 0 ? 0 : value);
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteStringAttribute(int32_t id, const TCompactString& text) {
  AppendAttributeStart(NameOf(id));
  AppendEscaped(std::string_view(text.CStr()), true);
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteWideAttribute(int32_t id, std::u16string_view text) {
  AppendAttributeStart(NameOf(id));
  AppendEscaped(text, true);
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteNamedAttribute(std::string_view name, std::string_view utf8Value) {
  AppendAttributeStart(name);
  AppendEscaped(utf8Value, true);
  mOutput.AppendByte('"');
}

void TXMLWriter::WriteNamedAttribute(std::string_view name, std::u16string_view value) {
  AppendAttributeStart(name);
  AppendEscaped(value, true);
  mOutput.AppendByte('"');
}

// With children the depth rises and an end call must follow. Without them the element is complete,
// and an end call would write a stray closing tag and lower the depth of the parent.
void TXMLWriter::EndStartTag(bool hasChildren) {
  if (hasChildren) {
    mOutput.AppendBytes(">\r\n", 3);
    ++mDepth;
  } else {
    mOutput.AppendBytes("/>\r\n", 4);
  }
}

// The depth drops before the indentation is written, so the closing tag lines up with its start
// tag: a block opened at depth 2 has children at 3 and closes at 2. The name is not compared with
// the open element's; the caller must pass the same one.
void TXMLWriter::CloseTag(std::string_view utf8Name) {
  // An unbalanced close stays at the left margin instead of going negative.
  mDepth = std::max(mDepth - 1, 0);
  AppendIndent();
  mOutput.AppendBytes("</", 2);
  mOutput.AppendBytes(utf8Name.data(), utf8Name.size());
  mOutput.AppendBytes(">\r\n", 3);
}

void TXMLWriter::EndElement(int32_t id) { CloseTag(NameOf(id)); }

void TXMLWriter::EndElementNamed(std::string_view utf8Name) { CloseTag(utf8Name); }

// Stands in for both EndStartTag and EndElement after BeginElement, so mDepth stays as it was. The
// id must be the one the element was begun with. No line break or indentation is put around the
// text, since a reader would take it as part of the content.
void TXMLWriter::WriteTextContent(int32_t id, std::u16string_view text) {
  mOutput.AppendByte('>');
  AppendEscaped(text, false);
  const std::string_view name = NameOf(id);
  mOutput.AppendBytes("</", 2);
  mOutput.AppendBytes(name.data(), name.size());
  mOutput.AppendBytes(">\r\n", 3);
}

void TXMLWriter::WriteTextContent(std::u16string_view name, std::u16string_view text) {
  mOutput.AppendByte('>');
  AppendEscaped(text, false);
  mOutput.AppendBytes("</", 2);
  mOutput.AppendString(name);
  mOutput.AppendBytes(">\r\n", 3);
}

void TXMLWriter::WriteTextLine(std::u16string_view text) {
  AppendIndent();
  AppendEscaped(text, false);
  mOutput.AppendBytes("\r\n", 2);
}

// Bits are taken from the lowest of each word upwards: bit 37 is bit 5 of words[1]. The array must
// hold bitCount / 32 words, rounded up. An empty list writes no element at all, unlike
// WriteIntList or WriteFloatList.
void TXMLWriter::WriteBoolList(int32_t id, const uint32_t* words, uint64_t bitCount) {
  if (bitCount == 0 || !words) return;
  BeginBlock(id);
  for (uint64_t i = 0; i < bitCount; ++i) {
    BeginElement(eXMLName_value);
    WriteBoolAttribute(eXMLName_value, ((words[i / 32] >> (i % 32)) & 1u) != 0);
    EndStartTag(false);
  }
  EndElement(id);
}

void TXMLWriter::WriteTextLanguageList(int32_t id, const std::vector<TXMLTextLanguageItem>& entries) {
  if (entries.empty()) return;
  // Stands in for a null text or speech path, so the attribute is still written, only empty.
  static const TCompactString kNoText;
  BeginBlock(id);
  for (const TXMLTextLanguageItem& entry : entries) {
    BeginElement(eXMLName_text);
    WriteStringAttribute(eXMLName_Text, entry.text ? *entry.text : kNoText);
    WriteStringAttribute(eXMLName_path, entry.speechPath ? *entry.speechPath : kNoText);
    WriteIntAttribute(eXMLName_int, entry.languageId);
    EndStartTag(false);
  }
  EndElement(id);
}

// An empty vector still gives the start and end tags of the block, so the element is present in
// the document.
void TXMLWriter::WriteFloatList(int32_t id, const std::vector<float>& values) {
  BeginBlock(id);
  for (const float value : values) {
    BeginElement(eXMLName_float);
    WriteFloatAttribute(eXMLName_float, value);
    EndStartTag(false);
  }
  EndElement(id);
}

void TXMLWriter::WriteIntList(int32_t id, const std::vector<int32_t>& values) {
  BeginBlock(id);
  for (const int32_t value : values) {
    BeginElement(eXMLName_int);
    WriteIntAttribute(eXMLName_int, value);
    EndStartTag(false);
  }
  EndElement(id);
}

void TXMLWriter::WritePointList(int32_t id, const std::vector<TPoint>& points) {
  BeginBlock(id);
  for (const TPoint& point : points) WritePoint(eXMLName_point, point);
  EndElement(id);
}

void TXMLWriter::WritePathList(int32_t id, const std::vector<TCompactString>& paths) {
  BeginBlock(id);
  for (const TCompactString& path : paths) {
    BeginElement(eXMLName_path);
    WriteWideAttribute(eXMLName_path, path.ToNormalizedPath());
    EndStartTag(false);
  }
  EndElement(id);
}

void TXMLWriter::WriteSpriteList(int32_t id, const std::vector<TSprite>& sprites) {
  BeginBlock(id);
  for (const TSprite& sprite : sprites) WriteSprite(eXMLName_sprite, sprite);
  EndElement(id);
}

void TXMLWriter::WriteRectList(int32_t id, const std::vector<TRect>& rects) {
  BeginBlock(id);
  for (const TRect& rect : rects) WriteRect(eXMLName_rect, rect);
  EndElement(id);
}

// The attributes must precede EndStartTag, and the position is a child element, so the sprite is
// written as a block. The transparent colour appears only for colour-key transparency.
void TXMLWriter::WriteSprite(int32_t id, const TSprite& sprite) {
  BeginElement(id);
  WriteStringAttribute(eXMLName_name, sprite.GetName());
  WriteIntAttribute(eXMLName_pause, sprite.GetPause());
  WriteStringAttribute(eXMLName_path, sprite.GetPathUtf8());
  WriteIntAttribute(eXMLName_Transparency, sprite.GetTransparency());
  if (sprite.GetTransparency() == TSprite::eTransparencyColorKey) {
    // The colour's 32 bits as an unsigned number: a colour with the high
    // bit set is a colour, not "0". Readers parse it back modulo 2^32.
    AppendAttributeStart(NameOf(eXMLName_TranspColor));
    // The unsigned cast keeps the widening to 64 bits from adding a sign: 0xFF000000 is written as
    // 4278190080, where WriteUnsignedAttribute would give 0.
    AppendDecimal(uint32_t(sprite.GetTransparentColor()));
    mOutput.AppendByte('"');
  }
  EndStartTag(true);
  WritePoint(eXMLName_position, sprite.GetPosition());
  EndElement(id);
}

void TXMLWriter::WriteRect(int32_t id, const TRect& rect) {
  BeginElement(id);
  WriteIntAttribute(eXMLName_top, rect.GetY());
  WriteIntAttribute(eXMLName_left, rect.GetX());
  WriteIntAttribute(eXMLName_bottom, rect.GetBottom());
  WriteIntAttribute(eXMLName_right, rect.GetRight());
  EndStartTag(false);
}

void TXMLWriter::WritePoint(int32_t id, const TPoint& point) {
  BeginElement(id);
  WriteIntAttribute(eXMLName_x, point.GetX());
  WriteIntAttribute(eXMLName_y, point.GetY());
  EndStartTag(false);
}

// ---- TXMLStringWriter ----

bool TXMLStringWriter::Finish() {
  // Checked first so that an incomplete text is neither compressed nor enciphered. Compression
  // comes before enciphering because enciphered bytes hardly compress, and a reader has to undo
  // the steps in reverse order. Call this once: no earlier call is remembered, and a second would
  // process the result again.
  if (mOutput.HasFailed()) {
    PEL_LOG_ERROR(u"TXMLStringWriter: the document %s is incomplete (out of memory)",
                  mFileName.c_str());
    return false;
  }
  if ((mFlags & kFlagCompress) && !mOutput.Compress()) return false;
  if (mFlags & kFlagEncipher) mOutput.Encipher(mPassword);
  return true;
}

// ---- TXMLFileWriter ----

TXMLFileWriter::TXMLFileWriter(const std::u16string& path) : mFile(std::make_unique<wxFile>()) {
  mFileName = path;
  // A constructor cannot return the failure, so the flag carries it: later output is still
  // accepted but dropped by WritePending, and Finish returns false. IsOpened tells the caller at
  // once.
  if (!mFile->Open(path, EFileOpenMode::Write)) {
    PEL_LOG_ERROR(u"TXMLFileWriter: cannot open %s for writing", path.c_str());
    mWriteFailed = true;
  }
}

TXMLFileWriter::~TXMLFileWriter() = default;

bool TXMLFileWriter::IsOpened() const { return mFile->IsOpened(); }

void TXMLFileWriter::WritePending() {
  // Testing mWriteFailed as well keeps the error from being logged again on later calls.
  if (mOutput.HasFailed() && !mWriteFailed) {
    PEL_LOG_ERROR(u"TXMLFileWriter: the document %s is incomplete (out of memory)",
                  mFileName.c_str());
    mWriteFailed = true;
  }
  // The counter is a member passed by address, so it lasts from one write to the next although the
  // buffer starts afresh each time.
  if (mFlags & kFlagEncipher) mOutput.Encipher(mPassword, &mCipherCounter);
  const uint8_t* data = mOutput.GetData();
  uint64_t remaining = mOutput.GetSize();
  // A write may take fewer bytes than asked, so the loop advances by what was written. With full
  // writes, 0x50000000 bytes go out as 0x40000000 and then 0x10000000. A count of 0 is treated as
  // failure, which also ends the loop.
  while (!mWriteFailed && remaining > 0) {
    const uint32_t written = mFile->Write(data, uint32_t(std::min(remaining, kLargestWrite)));
    if (written == 0) {
      PEL_LOG_ERROR(u"TXMLFileWriter: writing %s failed", mFileName.c_str());
      mWriteFailed = true;
    }
    data += written;
    remaining -= written;
  }
  // Text that cannot be written is dropped: keeping it would only grow.
  mOutput.Rewind();
}

void TXMLFileWriter::OpenTag(std::string_view utf8Name) {
  // The buffer is written out before the new tag is added. The threshold only decides when to
  // write; attributes and text added between two tags can take the buffer well past it.
  if (mOutput.GetSize() > kFlushThreshold) WritePending();
  TXMLWriter::OpenTag(utf8Name);
}

void TXMLFileWriter::OpenTagW(std::u16string_view name) {
  std::string scratch;
  OpenTag(Utf8Of(name, scratch));
}

// Must be called to get the last text into the file, because the destructor is defaulted and
// writes nothing itself. Further calls only repeat the result, and text added after the first is
// not written by them.
bool TXMLFileWriter::Finish() {
  if (mFinished) return !mWriteFailed;
  mFinished = true;
  WritePending();
  if (mFile->IsOpened()) {
    // A write that was accepted can still fail when the file's buffers are emptied, so the flush
    // is checked before closing and counts towards the result.
    if (!mWriteFailed && !mFile->Flush()) {
      PEL_LOG_ERROR(u"TXMLFileWriter: writing %s failed", mFileName.c_str());
      mWriteFailed = true;
    }
    mFile->Close();
  }
  mOutput.Clear();
  return !mWriteFailed;
}
