// Shader archives: the record reader against texts written by hand and by
// the packer (tools/shaderpack.py), the built-in table, and blobs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/Base64.h"
#include "graphicslib/ShaderArchive.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

// Builds one record: language, stage, metadata length, metadata, payload length, payload. No
// separator follows the metadata, because its length alone ends it; this lets the metadata hold
// semicolons itself. Language glsl, stage vs, empty metadata and the payload "ab" give
// "glsl;vs;0;2;ab".
std::string Record(const std::string& language, const std::string& stage, const std::string& metadata,
                   const std::string& payload) {
  return language + ";" + stage + ";" + std::to_string(metadata.size()) + ";" + metadata +
         std::to_string(payload.size()) + ";" + payload;
}

// The packer's archive of `name` from a description.
std::string Pack(const TTestTempDir& dir, const std::string& description, const std::string& name) {
  {
    // The inner block closes the stream, so the description is on disk before the packer starts.
    std::ofstream out(dir / "programs.txt");
    out << description;
  }
  // The paths are quoted for the shell but `name` is not, so it must not contain spaces. The
  // packer writes the archive to standard output, which is redirected into a file.
  const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                              "/tools/shaderpack.py\" --archive " + name + " \"" + (dir / "programs.txt") +
                              "\" > \"" + (dir / "out.bin") + "\"";
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // Binary mode keeps the bytes as written; the lengths in the records would no longer fit if line
  // ends were translated.
  std::ifstream in(dir / "out.bin", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ShaderArchiveTest, PackerRecordsReadBackForEveryLanguageAndStage) {
  TTestTempDir dir;
  const std::string archive = Pack(dir,
                                   "archive test.bin\n"
                                   "attributes position:2 uv:2 color:4b\n"
                                   "vs mvp_mat:mat4 depth:float\n"
                                   "ps color:vec4 size:vec2 uvSize:vec2\n"
                                   "samplers texel mask\n"
                                   "payload glsl vs void main() { /* glsl vs */ }\n"
                                   "payload glsl ps void main() { /* glsl ps */ }\n"
                                   "payload hlsl3 vs H3VS\n"
                                   "payload hlsl3 ps H3PS\n"
                                   "payload hlsl4 vs H4VS\n"
                                   "payload hlsl4 ps H4PS\n"
                                   "payload pssl vs PSVS\n"
                                   "payload pssl ps PSPS\n",
                                   "test.bin");
  ASSERT_EQ(archive.compare(0, 6, "PNBIN\n"), 0);
  const struct {
    const char* language;
    const char* stage;
    const char* payload;
  } table[] = {{"glsl", "vs", "void main() { /* glsl vs */ }\n"},
               {"glsl", "ps", "void main() { /* glsl ps */ }\n"},
               {"hlsl3", "vs", "H3VS\n"},
               {"hlsl3", "ps", "H3PS\n"},
               {"hlsl4", "vs", "H4VS\n"},
               {"hlsl4", "ps", "H4PS\n"},
               {"pssl", "vs", "PSVS\n"},
               // The last record leaves out the line feed its length counts.
               {"pssl", "ps", "PSPS"}};
  for (const auto& row : table) {
    // A new description for each row, so that no field can pass on the strength of an earlier
    // read.
    ShaderProgramDesc desc;
    ASSERT_TRUE(ReadShaderRecord(archive, "test.bin", row.language, row.stage, desc))
        << row.language << " " << row.stage;
    EXPECT_EQ(desc.payload, row.payload) << row.language << " " << row.stage;
    const bool glsl = std::string(row.language) == "glsl";
    if (std::string(row.stage) == "vs") {
      ASSERT_EQ(desc.attributes.size(), 3u);
      EXPECT_EQ(desc.attributes[0].name, "position");
      EXPECT_EQ(desc.attributes[0].semantic, "POSITION");
      EXPECT_EQ(desc.attributes[1].semantic, "TEXCOORD");
      EXPECT_EQ(desc.attributes[2].semantic, "COLOR");
      EXPECT_EQ(desc.attributes[2].components, 4);
      // The "4b" attribute has four components in each language, but its component size depends on
      // the record: 4 bytes for glsl, 1 for the others.
      EXPECT_EQ(desc.attributes[2].bytesPerComponent, glsl ? 4 : 1);
      if (!glsl) {
        ASSERT_EQ(desc.uniforms.size(), 2u);
        EXPECT_EQ(desc.uniforms[1].name, "depth");
        // Offsets count floats, not bytes: the matrix takes 0 to 15, `depth` takes 16, and the
        // size is therefore 17.
        EXPECT_EQ(desc.uniforms[1].offset, 16);
        EXPECT_EQ(desc.size, 17);
      }
    } else {
      EXPECT_TRUE(desc.attributes.empty());
      if (!glsl) {
        // Three declared uniforms and then the two samplers, which are listed under names with the
        // prefix "_t_".
        ASSERT_EQ(desc.uniforms.size(), 5u);
        EXPECT_EQ(desc.uniforms[3].name, "_t_texel");
        // Samplers are numbered from 0 by themselves; their offsets are registers and add nothing
        // to the size.
        EXPECT_EQ(desc.uniforms[3].offset, 0);
        EXPECT_EQ(desc.uniforms[4].offset, 1);
        // Shader model 3 gives each vector a register, model 4 packs them.
        const bool sm3 = std::string(row.language) == "hlsl3";
        // `color` takes 0 to 3 and `size` begins at 4 in both models. Model 3 moves `uvSize` on to
        // the next multiple of four, 8, and ends at 10; model 4 puts it right behind `size` at 6
        // and ends at 8.
        EXPECT_EQ(desc.uniforms[2].offset, sm3 ? 8 : 6) << row.language;
        EXPECT_EQ(desc.size, sm3 ? 10 : 8) << row.language;
      }
    }
    if (glsl) {
      EXPECT_TRUE(desc.uniforms.empty());
      EXPECT_EQ(desc.size, 0);
    }
  }
}

// The field after an offset is ambiguous: a number is the extra integer of the same uniform,
// anything else is the name of the next one. So "#a;3;7;" is one uniform with extra 7, while
// "#a;3;b;1;" is two with extra 0.
TEST(ShaderArchiveTest, UniformFieldsWithAndWithoutTheExtraInteger) {
  const std::string archive =
      "PNBIN\n" + Record("hlsl4", "ps", "#a;3;7;", "x") + Record("hlsl4", "vs", "#a;3;b;1;#size;9;", "y");
  ShaderProgramDesc desc;
  ASSERT_TRUE(ReadShaderRecord(archive, "t", "hlsl4", "ps", desc));
  ASSERT_EQ(desc.uniforms.size(), 1u);
  EXPECT_EQ(desc.uniforms[0].extra, 7);
  EXPECT_EQ(desc.uniforms[0].offset, 3);
  EXPECT_EQ(desc.uniforms[0].name, "a");
  EXPECT_EQ(desc.size, 0);  // no "#size": the section ends with the metadata
  ASSERT_TRUE(ReadShaderRecord(archive, "t", "hlsl4", "vs", desc));
  ASSERT_EQ(desc.uniforms.size(), 2u);
  EXPECT_EQ(desc.uniforms[0].extra, 0);
  EXPECT_EQ(desc.uniforms[0].offset, 3);
  EXPECT_EQ(desc.uniforms[1].name, "b");
  EXPECT_EQ(desc.uniforms[1].offset, 1);
  EXPECT_EQ(desc.size, 9);
  EXPECT_EQ(desc.payload, "y");
}

TEST(ShaderArchiveTest, BrokenTextsLogOneMessageAndGiveAnEmptyRecord) {
  TLogLevelScope level(0);
  const struct {
    std::string text;
    const char* language;
    const char* message;
  } table[] = {
      {"", "glsl", "Shader Binary doesnt exist broken.bin"},
      {"PNBIN\n", "glsl", "Shader Binary doesnt exist broken.bin"},
      {"PNBIX\nglsl;vs;0;0;", "glsl", "Shader Binary incompatible broken.bin"},
      {"PNBIN\n" + Record("hlsl3", "vs", "", "code"), "glsl", "Shader Binary doesnt contain glsl broken.bin"},
      // Lengths that run past the end, negative lengths: cut, never read past.
      {"PNBIN\nglsl;ps;999;abc", "glsl", "Shader Binary doesnt contain glsl broken.bin"},
  };
  for (const auto& row : table) {
    TLogCapture log;
    ShaderProgramDesc desc;
    // Old contents are put in first, to show that a failed read empties the description and
    // doesn't just leave it alone.
    desc.payload = "old";
    desc.size = 5;
    // The stage asked for is "vs" in each row, so in the last one the reader has to skip a "ps"
    // record whose length of 999 leads past the end of the text.
    EXPECT_FALSE(ReadShaderRecord(row.text, "broken.bin", row.language, "vs", desc)) << row.text;
    EXPECT_TRUE(desc.payload.empty());
    EXPECT_EQ(desc.size, 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find(row.message), std::string::npos) << text;
    // First and last occurrence are the same, so the message was logged exactly once.
    EXPECT_EQ(text.find("Shader Binary"), text.rfind("Shader Binary")) << text;
  }
  ShaderProgramDesc desc;
  // Negative lengths count as empty: the record is found, with no payload.
  EXPECT_TRUE(ReadShaderRecord("PNBIN\nglsl;vs;-4;-2;rest", "t", "glsl", "vs", desc));
  EXPECT_TRUE(desc.payload.empty());
  // The metadata length 5 takes "pos;2", which leaves "999;" as the payload length. Only three
  // bytes follow, and the payload is cut to them.
  EXPECT_TRUE(ReadShaderRecord("PNBIN\nglsl;vs;5;pos;2999;abc", "t", "glsl", "vs", desc));
  EXPECT_EQ(desc.payload, "abc");
}

TEST(ShaderArchiveTest, BuiltInArchivesAreFoundByExactName) {
  // The count and the positions below are fixed values; adding, removing or moving a built-in
  // archive means changing them here.
  ASSERT_EQ(BuiltInShaderArchiveCount(), 54);
  EXPECT_STREQ(BuiltInShaderArchiveAt(0).name, "yuv.bin");
  EXPECT_STREQ(BuiltInShaderArchiveAt(52).name, "tunnel.bin");
  EXPECT_STREQ(BuiltInShaderArchiveAt(53).name, "textured_plain.bin");
  std::string text = "unchanged";
  // The capital letter is enough to miss, and a miss leaves the output string untouched.
  EXPECT_FALSE(LoadBuiltInShaderArchive("Textured.bin", text));
  EXPECT_EQ(text, "unchanged");
  ASSERT_TRUE(LoadBuiltInShaderArchive("color.bin", text));
  TLogLevelScope level(0);
  // Captures from here to the end of the test, so the last check covers each read in between.
  TLogCapture log;
  ShaderProgramDesc desc;
  ASSERT_TRUE(ReadShaderRecord(text, "color.bin", "glsl", "vs", desc));
  ASSERT_EQ(desc.attributes.size(), 1u);
  EXPECT_EQ(desc.attributes[0].semantic, "POSITION");
  EXPECT_EQ(desc.attributes[0].name, "position");
  EXPECT_EQ(desc.attributes[0].components, 2);
  EXPECT_EQ(desc.attributes[0].bytesPerComponent, 4);
  EXPECT_TRUE(desc.uniforms.empty());
  EXPECT_EQ(desc.payload.back(), '\n');
  // `desc` still holds the glsl record; a read replaces the contents and doesn't append to them.
  ASSERT_TRUE(ReadShaderRecord(text, "color.bin", "hlsl3", "vs", desc));
  ASSERT_EQ(desc.uniforms.size(), 2u);
  EXPECT_EQ(desc.uniforms[0].name, "mvp_mat");
  EXPECT_EQ(desc.uniforms[1].name, "depth");
  EXPECT_EQ(desc.uniforms[1].offset, 16);
  EXPECT_EQ(desc.size, 17);
  ASSERT_TRUE(LoadBuiltInShaderArchive("yuv.bin", text));
  ASSERT_TRUE(ReadShaderRecord(text, "yuv.bin", "hlsl4", "ps", desc));
  EXPECT_EQ(desc.uniforms[1].name, "uvSize");
  EXPECT_EQ(desc.uniforms[1].offset, 2);
  EXPECT_EQ(desc.size, 4);
  // Every built-in archive reads for the three back ends without a message.
  for (int32_t i = 0; i < BuiltInShaderArchiveCount(); ++i) {
    const char* name = BuiltInShaderArchiveAt(i).name;
    ASSERT_TRUE(LoadBuiltInShaderArchive(name, text)) << name;
    // The length stored in the table must equal that of the unpacked text.
    EXPECT_EQ(int32_t(text.size()), BuiltInShaderArchiveAt(i).uncompressedLength);
    for (const char* language : {"glsl", "hlsl3", "hlsl4"})
      for (const char* stage : {"vs", "ps"})
        EXPECT_TRUE(ReadShaderRecord(text, name, language, stage, desc)) << name << language << stage;
  }
  EXPECT_EQ(log.Text(), "");
}

// Builds a blob: the marker, then in Base64 a four-byte length and the zlib stream. `declared` is
// passed separately from the real length so that tests can state a wrong one.
std::string Blob(const std::string& archive, uint32_t declared, bool corrupt) {
  // compressBound gives the largest size the stream can need; compress then sets `size` to the
  // real one, and the string is cut to it.
  uLongf size = compressBound(uLong(archive.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(archive.data()),
           uLong(archive.size()));
  packed.resize(size);
  // An exclusive or with a value other than zero changes the byte whatever it was, so the damage
  // is certain.
  if (corrupt) packed[packed.size() / 2] = char(packed[packed.size() / 2] ^ 0x5a);
  std::string raw(4, '\0');
  // Lowest byte first: 17 << 20 is stored as the bytes 00 00 10 01 in hexadecimal.
  for (int i = 0; i < 4; ++i) raw[size_t(i)] = char(declared >> (8 * i));
  raw += packed;
  return "PNCBIN" + Base64Encode(raw.data(), uint32_t(raw.size()));
}

TEST(ShaderArchiveTest, BlobsDecodeAndBrokenOnesAreRefused) {
  const std::string archive = "PNBIN\n" + Record("glsl", "vs", "", "void main(){}\n");
  EXPECT_EQ(DecodeShaderBlob(Blob(archive, uint32_t(archive.size()), false)), archive);
  EXPECT_EQ(DecodeShaderBlob("no marker here"), "");
  // The marker in the middle: the text is still decoded from byte 6.
  const std::string blob = Blob(archive, uint32_t(archive.size()), false);
  EXPECT_EQ(DecodeShaderBlob(blob.substr(0, 6) + blob.substr(6)), archive);
  TLogLevelScope level(0);
  // Beside the damaged stream and the wrong lengths, the last two texts are too short: one has
  // nothing after the marker, the other decodes to three bytes, fewer than the length field needs.
  const std::string broken[] = {Blob(archive, uint32_t(archive.size()), true),
                                Blob(archive, 4, false),           // too small for the content
                                Blob(archive, 17u << 20, false),   // above 16 MiB: refused unallocated
                                "PNCBIN", "PNCBINAAAA"};
  for (const std::string& text : broken) {
    // A capture for each text, so an earlier message can't satisfy the check for a later one.
    TLogCapture log;
    EXPECT_EQ(DecodeShaderBlob(text), "");
    EXPECT_NE(log.Text().find("decompressing shader failed"), std::string::npos) << text.substr(0, 20);
  }
}

}  // namespace
