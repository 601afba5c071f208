// The shader commands over the recording back end: shader numbers whatever
// the load gives, uniforms by kind and prefix, compressed blobs (and the
// ones refused), and the render-pass configurations.
#include "commands/cmds/ShaderCommands.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "graphicslib/RenderPasses.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/TestWorld.h"

using namespace std::string_literals;

namespace {

// A test helper's blob: "PNCBIN", then Base64 of the size (little-endian, as given) and the zlib
// stream of `bytes`.
std::string MakeShaderBlob(const std::string& bytes, uint32_t statedSize) {
  // compressBound gives the most the stream could take, and compress writes the real length back
  // into packedSize. Without the resize that follows, the unused zero bytes would be encoded into
  // the blob as well.
  uLongf packedSize = compressBound(bytes.size());
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(bytes.data()),
           bytes.size());
  packed.resize(packedSize);
  std::string data(4, '\0');
  // The size is taken from the caller and not from `bytes`, so a test can state a wrong one. 65u
  // << 20 is 0x04100000 and is stored as the bytes 00 00 10 04.
  for (int i = 0; i < 4; ++i) data[size_t(i)] = char((statedSize >> (8 * i)) & 0xFF);
  data += packed;
  return "PNCBIN" + Base64Encode(data.data(), uint32_t(data.size()));
}

// Members are destroyed in reverse order, so the script scope ends first and the recording back
// end last; keep the two process-wide scopes above the world and the scripts that work on them.
class ShaderCommandsTest : public ::testing::Test {
 protected:
  TRecordingShader& Shader(size_t number) {
    // Scripts count shaders from 1 and the vector from 0. at() throws for a number too high, and
    // for 0 too, since 0 - 1 wraps around. The cast holds only while the recording back end makes
    // the programs.
    return static_cast<TRecordingShader&>(*RenderPassConfig().scriptPrograms.at(number - 1));
  }
  std::string Run(const std::string& code) { return scripts.Run(code); }
  std::string Out(const std::string& code) { return scripts.Out(code); }

  TProcessWideScope<TGraphicsSubSystem> backend{std::make_unique<TRecordingBackend>()};
  TProcessWideScope<TRenderPassConfig> passes;
  TTestWorld world;
  TServicesScope services{[](TServices& s) { AddLuaHostServices(s); }};
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(ShaderCommandsTest, ShadersAreNumberedInOrderAndSetTheirUniformsByKind) {
  EXPECT_EQ(Out("out = shaderCompile('void main() {}', 'void main() {}')"), "1");
  EXPECT_TRUE(Shader(1).loaded);
  static_cast<TRecordingBackend*>(backend.Get())->failingShaders.insert("no such shader");
  EXPECT_EQ(Out("out = shaderCompile('no such shader')"), "2") << "a failed load keeps its number";
  EXPECT_FALSE(Shader(2).loaded);

  // `_i_` cuts the value to an integer and is dropped from the name (3.9 is stored as 3 under
  // "count"), but with nothing after it the name stays whole and 2.5 stays a float. `_t_` makes
  // the string a picture path. The numbers 9 and 0 name no shader and are passed over without an
  // error.
  EXPECT_EQ(Run("shaderUniform(1, '_i_count', 3.9) shaderUniform(1, '_i_', 2.5) shaderUniform(1, 'tint', {1, 2, 3}) "
                "shaderUniform(1, 'five', {1, 2, 3, 4, 5}) shaderUniform(1, 'm', {1,0,0, 0,1,0, 0,0,1}) "
                "shaderUniform(1, '_t_tex', 'pelpath:gfx\\\\a.png') shaderUniform(1, 'plain', 'gfx') "
                "shaderUniform(9, 'x', 1) shaderUniform(0, 'x', 1)"),
            "");
  TRecordingShader& shader = Shader(1);
  EXPECT_EQ(shader.Uniform("count"), (std::vector<float>{3}));
  EXPECT_EQ(shader.Uniform("_i_"), (std::vector<float>{2.5f}));
  EXPECT_EQ(shader.Uniform("tint"), (std::vector<float>{1, 2, 3}));
  // Five numbers fit no uniform kind: nothing is stored, yet the script goes on.
  EXPECT_TRUE(shader.Uniform("five").empty());
  EXPECT_EQ(shader.Uniform("m").size(), 9u);
  EXPECT_EQ(shader.pictureSamplers["tex"], "gfx\\a.png");
  EXPECT_EQ(shader.pictureSamplers.count("plain"), 0u);
  // A boolean, unlike a table of the wrong length, raises.
  EXPECT_EQ(Run("shaderUniform(1, 'flag', true)"), "test:1: Failed to execute command shaderUniform");
}

TEST_F(ShaderCommandsTest, CompressedBlobsLoadAsAMemoryFileOrFailTheCommand) {
  // The s suffix keeps the text after the embedded zero, which a plain C string would lose. The
  // whole is 25 + 3000 = 3025 bytes.
  const std::string archive = "archive entry\0with a zero"s + std::string(3000, 'x');
  // Base64 has no square brackets, so the blob cannot close the Lua long string early.
  ASSERT_EQ(Run("blob = [[" + MakeShaderBlob(archive, uint32_t(archive.size())) + "]]"), "");
  EXPECT_EQ(Out("out = shaderCompile(blob)"), "1");
  EXPECT_EQ(Shader(1).loadedName, "memory-file");
  ASSERT_FALSE(backend.Get() == nullptr);

  struct TCase {
    const char* name;
    std::string blob;
  };
  std::string corrupt = MakeShaderBlob(archive, uint32_t(archive.size()));
  // Position 20 is past the six letters of the prefix, the four size bytes and the two-byte zlib
  // header, so the change hits the compressed data. Swapping in another letter keeps the Base64
  // itself valid.
  corrupt[20] = corrupt[20] == 'A' ? 'B' : 'A';
  // Each blob fails for one reason: 10 is less than the 3025 bytes that come out, 0x80000000 is
  // negative as a signed 32-bit number, 65u << 20 is 65 MiB, and "AAA" decodes to two bytes, too
  // few for the size.
  const TCase refused[] = {
      {"a corrupt stream", corrupt},
      {"a stated size too small", MakeShaderBlob(archive, 10)},
      {"a negative size", MakeShaderBlob(archive, 0x80000000u)},
      {"a size above what any shader needs", MakeShaderBlob(archive, 65u << 20)},
      {"fewer than four bytes", "PNCBINAAA"},
  };
  // One shader exists already from the good blob, so the expected counts run from 2 to 6.
  int number = 1;
  for (const TCase& c : refused) {
    TLogCapture log(0);
    ASSERT_EQ(Run(std::string("blob = [[") + c.blob + "]]"), "") << c.name;
    EXPECT_EQ(Run("shaderCompile(blob)"), "test:1: Failed to execute command shaderCompile") << c.name;
    EXPECT_EQ(log.Count("decompressing shader failed"), 1) << c.name;
    EXPECT_EQ(RenderPassConfig().scriptPrograms.size(), size_t(++number)) << "the empty shader stays: " << c.name;
  }
}

TEST_F(ShaderCommandsTest, PassConfigurationsAreReplacedOrAppendedInOrder) {
  ASSERT_EQ(Run("shaderSetOptions({{shader = 1, comp_src = 4, comp_dst = 5}})"), "");
  const auto& lists = RenderPassConfig().lists;
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].size(), 1u);
  // With no index given, the configuration lands in list 0. The stored blend codes are one above
  // the script's: 4 becomes 5 and 5 becomes 6.
  EXPECT_EQ(lists[0][0].shader, 1);
  EXPECT_EQ(lists[0][0].compSrc, 5);
  EXPECT_EQ(lists[0][0].compDst, 6);

  // Index 1 equals the number of lists, so this one is appended. An empty table still makes a
  // pass, with defaults, and the named keys beside the passes apply to the whole configuration.
  ASSERT_EQ(Run("shaderSetOptions({{}, {comp_src = 9, comp_dst = 7, downsize = 0.5, clear = 0, source = 1.7}, "
                "renderbuffers = 2, transition = 3}, 1)"),
            "");
  ASSERT_EQ(lists.size(), 2u);
  const TRenderPass& defaults = lists[1][0];
  EXPECT_EQ(defaults.source, 0);
  EXPECT_EQ(defaults.target, 0);
  EXPECT_EQ(defaults.shader, 0);
  EXPECT_EQ(defaults.downsize, 1.0f);
  EXPECT_EQ(defaults.compSrc, 2) << "one";
  EXPECT_EQ(defaults.compDst, 1) << "zero";
  EXPECT_EQ(defaults.clear, 1);
  const TRenderPass& set = lists[1][1];
  EXPECT_EQ(set.compSrc, 10) << "9 and 7 map to their own codes";
  EXPECT_EQ(set.compDst, 8);
  EXPECT_EQ(set.downsize, 0.5f);
  EXPECT_EQ(set.clear, 0);
  // The source is cut to an integer, so 1.7 gives 1.
  EXPECT_EQ(set.source, 1);
  EXPECT_EQ(RenderPassConfig().passFramebuffers, 2);
  EXPECT_EQ(RenderPassConfig().transitionProgram, 3);

  TLogCapture log(0);
  // With two lists, 2 would be the next to append; 3 would leave a gap and is refused with the
  // lists unchanged.
  EXPECT_EQ(Run("shaderSetOptions({{}}, 3)"), "test:1: Failed to execute command shaderSetOptions");
  EXPECT_EQ(log.Count("invalid pass number 3"), 1);
  EXPECT_EQ(lists.size(), 2u);
  // An unknown option is only logged; the command succeeds.
  EXPECT_EQ(Run("shaderSetOptions({{blend = 1}})"), "");
  EXPECT_EQ(log.Count("ShaderSetOptions: blend option not recognized"), 1);
}

}  // namespace
