/*
 * Finds the record of one language and stage in an archive text and unpacks it into a
 * ShaderProgramDesc, and also produces such archive texts by inflating either a built-in table
 * entry or a base64 blob. One cursor class does the field reading: ReadShaderRecord walks the
 * records with it, and each metadata section gets a cursor of its own, so a malformed section
 * cannot move the position in the archive. Lengths found in the text are cut to what is there, so
 * damaged input yields short or empty fields.
 */
#include "graphicslib/ShaderArchive.h"

#include <zlib.h>

#include <cstring>

#include "foundation/Base64.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace {

constexpr std::string_view kArchiveMagic{"PNBIN\n", 6};
constexpr std::string_view kBlobMarker{"PNCBIN"};
// The largest archive a blob may declare; anything above is refused before
// allocating (the largest built-in archive is about 43 KB).
constexpr uint32_t kMaxBlobArchiveBytes = 16u << 20;

// A cursor over the text that reads ';'-terminated fields.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view text, size_t pos = 0) : mText(text), mPos(pos) {}

  // The position may stand one past the size after an unterminated last field, hence >= and not
  // ==.
  bool AtEnd() const { return mPos >= mText.size(); }
  size_t Position() const { return mPos; }
  char Peek() const { return AtEnd() ? '\0' : mText[mPos]; }

  // The text up to ';' or the end; steps past the ';'.
  std::string_view Field() {
    // Clamped because substr throws for a start beyond the size, which the position can be after
    // an unterminated field.
    const size_t start = std::min(mPos, mText.size());
    size_t end = mText.find(';', start);
    if (end == std::string_view::npos) end = mText.size();
    // On "vs;12" the first call returns "vs" and leaves position 3; the second returns "12" and
    // leaves 6, one past the size of 5.
    mPos = end + 1;
    return mText.substr(start, end - start);
  }

  // An optional '-', then every character taken as a decimal digit.
  int32_t Integer() {
    const std::string_view field = Field();
    size_t i = 0;
    bool negative = false;
    if (!field.empty() && field[0] == '-') {
      negative = true;
      i = 1;
    }
    uint32_t value = 0;  // wraps like the stored writer's int arithmetic, without overflow UB
    // "-24" gives 2, then 2 * 10 + 4 = 24, negated at the end. An empty field gives 0.
    for (; i < field.size(); ++i) value = value * 10u + uint32_t(uint8_t(field[i])) - 48u;
    return negative ? int32_t(0u - value) : int32_t(value);
  }

  // The next `count` bytes (cut at the end), skipped over.
  std::string_view Take(int32_t count) {
    const size_t start = std::min(mPos, mText.size());
    // A zero or negative count takes nothing, so a bad length cannot move the cursor backwards
    // into text already read.
    const size_t n = count > 0 ? std::min(size_t(count), mText.size() - start) : 0;
    mPos = start + n;
    return mText.substr(start, n);
  }

 private:
  std::string_view mText;
  size_t mPos;
};

// Appends one attribute per group of four fields; "pos;3;4;POSITION;" gives 3 components of 4
// bytes. A group cut short is still appended, with 0 or empty text for the fields it lacks.
void ReadAttributes(std::string_view section, ShaderProgramDesc& out) {
  TFieldReader fields(section);
  while (!fields.AtEnd()) {
    const std::string_view name = fields.Field();
    if (name.empty()) break;
    TShaderAttributeDesc attribute;
    attribute.name = std::string(name);
    attribute.components = fields.Integer();
    attribute.bytesPerComponent = fields.Integer();
    attribute.semantic = std::string(fields.Field());
    out.attributes.push_back(std::move(attribute));
  }
}

void ReadUniforms(std::string_view section, ShaderProgramDesc& out) {
  TFieldReader fields(section);
  while (!fields.AtEnd()) {
    const std::string_view name = fields.Field();
    // This entry closes the list: whatever follows its number is ignored.
    if (name == "#size") {
      out.size = fields.Integer();
      return;
    }
    TShaderUniformDesc uniform;
    uniform.name = std::string(name);
    uniform.offset = fields.Integer();
    const char next = fields.Peek();
    // The optional integer is told from the next uniform's name by its first character alone, so
    // names must not start with a digit. In "a;0;b;4;" the cursor stands at 'b' after the offset
    // and extra stays 0.
    if (next >= '0' && next <= '9') uniform.extra = fields.Integer();
    out.uniforms.push_back(std::move(uniform));
  }
}

}  // namespace

bool ReadShaderRecord(std::string_view archive, const char* archiveName, std::string_view language,
                      std::string_view stage, ShaderProgramDesc& out) {
  // The section readers append, so a reused record would otherwise keep its old entries.
  out = ShaderProgramDesc{};
  const std::u16string name = FromUtf8(archiveName ? archiveName : "");
  if (archive.size() <= kArchiveMagic.size()) {
    PEL_LOG_ERROR(u"Shader Binary doesnt exist %s", name.c_str());
    return false;
  }
  if (archive.substr(0, kArchiveMagic.size()) != kArchiveMagic) {
    PEL_LOG_ERROR(u"Shader Binary incompatible %s", name.c_str());
    return false;
  }
  TFieldReader reader(archive, kArchiveMagic.size());
  while (!reader.AtEnd()) {
    const std::string_view recordLanguage = reader.Field();
    const std::string_view recordStage = reader.Field();
    const int32_t metadataLength = reader.Integer();
    if (recordLanguage == language && recordStage == stage) {
      const std::string_view metadata = reader.Take(metadataLength);
      const size_t hash = metadata.find('#');
      // Without a '#', hash is npos and the whole metadata is read as attributes.
      ReadAttributes(metadata.substr(0, hash), out);
      if (hash != std::string_view::npos && hash + 1 < metadata.size()) ReadUniforms(metadata.substr(hash + 1), out);
      // The inner call runs first and steps past the payload length, so Take starts at the payload
      // itself. The copy lets the record outlive the archive text.
      out.payload = std::string(reader.Take(reader.Integer()));
      return true;
    }
    // The payload length stands behind the metadata, so the metadata has to be skipped before it
    // can be read.
    reader.Take(metadataLength);
    reader.Take(reader.Integer());
  }
  PEL_LOG_ERROR(u"Shader Binary doesnt contain %s %s", FromUtf8(language).c_str(), name.c_str());
  return false;
}

bool LoadBuiltInShaderArchive(std::string_view name, std::string& text) {
  for (int32_t i = 0; i < BuiltInShaderArchiveCount(); ++i) {
    const TBuiltInShaderArchive& entry = BuiltInShaderArchiveAt(i);
    if (name != entry.name) continue;
    std::string inflated(size_t(entry.uncompressedLength), '\0');
    // In: the room available; out: the bytes written. A stream that needs more room than declared
    // makes uncompress fail, and a shorter one is trimmed by the resize below.
    uLongf length = uLongf(inflated.size());
    if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length, entry.data, uLong(entry.compressedLength)) !=
        Z_OK)
      return false;
    inflated.resize(length);
    text = std::move(inflated);
    return true;
  }
  return false;
}

std::string DecodeShaderBlob(std::string_view text) {
  if (text.find(kBlobMarker) == std::string_view::npos) return {};
  const std::string decoded = Base64Decode(text.size() > 6 ? text.substr(6) : std::string_view{});
  auto fail = [] {
    PEL_LOG_ERROR(u"decompressing shader failed");
    return std::string();
  };
  if (decoded.size() < 4) return fail();
  const auto* bytes = reinterpret_cast<const uint8_t*>(decoded.data());
  // Put together byte by byte, so neither the host's byte order nor alignment matters: 00 01 00 00
  // gives 256.
  const uint32_t length = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
  const uint64_t compressed = decoded.size() - 4;
  if (length > kMaxBlobArchiveBytes) return fail();
  std::string archive(length, '\0');
  uLongf got = length;
  if (uncompress(reinterpret_cast<Bytef*>(archive.data()), &got, bytes + 4, uLong(compressed)) != Z_OK)
    return fail();
  archive.resize(got);
  return archive;
}
