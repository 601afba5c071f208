// The Direct3D shader state: shadow constant blocks filled from archive
// records, written only on a real change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/VectorMath.h"
#include "graphicslib/ShaderConstantBuffer.h"

namespace {

// The shared base with a loader over the hlsl4 records of an archive text.
class TTestConstantShader final : public TShaderConstantBuffer {
 public:
  bool LoadByName(const char* name) override {
    std::string text;
    return LoadBuiltInShaderArchive(name, text) && LoadFromArchive(text, name);
  }
  // Both records are read before the tables are filled, so an archive that lacks one stage returns
  // false with the tables and `mLoaded` as they were.
  bool LoadFromArchive(const std::string& archive, const char* name) override {
    ShaderProgramDesc pixel;
    ShaderProgramDesc vertex;
    if (!ReadShaderRecord(archive, name, "hlsl4", "ps", pixel) ||
        !ReadShaderRecord(archive, name, "hlsl4", "vs", vertex))
      return false;
    FillTables(pixel, vertex);
    mLoaded = true;
    return true;
  }
  void Use() override {}
  bool IsLoaded() const override { return mLoaded; }

 private:
  bool mLoaded = false;
};

// Both records have an empty payload, as only the metadata matters here. The pixel metadata
// "#size;0;" is 8 characters long and gives "hlsl4;ps;8;#size;0;0;".
std::string Archive(const std::string& psMeta, const std::string& vsMeta) {
  auto record = [](const char* stage, const std::string& meta) {
    return std::string("hlsl4;") + stage + ";" + std::to_string(meta.size()) + ";" + meta + "0;";
  };
  return "PNBIN\n" + record("ps", psMeta) + record("vs", vsMeta);
}

// Copies the bytes, because the block is a byte vector and reading it through a float pointer
// would break the aliasing rules.
float FloatAt(const std::vector<uint8_t>& block, int32_t byteOffset) {
  float v = 0.0f;
  std::memcpy(&v, &block[size_t(byteOffset)], 4);
  return v;
}

TEST(ShaderConstantBufferTest, BlockSizesAreRoundedToSixteenBytes) {
  TTestConstantShader shader;
  ASSERT_TRUE(shader.LoadFromArchive(Archive("#size;0;", "#mvp_mat;0;depth;16;#size;17;"), "t"));
  // 17 floats are 68 bytes, rounded up to 80. The pixel stage has size 0 and still gets a block of
  // 16.
  EXPECT_EQ(shader.VertexConstants().size(), 80u);
  EXPECT_EQ(shader.PixelConstants().size(), 16u);
  EXPECT_TRUE(shader.IsPixelDirty());
  EXPECT_TRUE(shader.IsVertexDirty());
}

TEST(ShaderConstantBufferTest, OnlyARealChangeMarksTheStageDirty) {
  TTestConstantShader shader;
  ASSERT_TRUE(shader.LoadFromArchive(Archive("#color;0;bg;4;#size;8;", "#mvp_mat;0;color;16;#size;20;"), "t"));
  // Loading leaves both stages dirty, so the flags are cleared before a change is looked for.
  shader.ClearDirty();
  shader.SetFloat("bg", 0.25f);
  EXPECT_TRUE(shader.IsPixelDirty());
  EXPECT_FALSE(shader.IsVertexDirty());
  shader.ClearDirty();
  shader.SetFloat("bg", 0.25f);
  EXPECT_FALSE(shader.IsPixelDirty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  shader.SetFloat("bg", nan);
  EXPECT_TRUE(shader.IsPixelDirty());
  shader.ClearDirty();
  shader.SetFloat("bg", nan);
  EXPECT_TRUE(shader.IsPixelDirty());  // NaN always counts as a change

  // A name in both tables goes into both blocks with one call.
  shader.ClearDirty();
  shader.SetVec4("color", 1.0f, 0.5f, 0.25f, 1.0f);
  EXPECT_TRUE(shader.IsPixelDirty());
  EXPECT_TRUE(shader.IsVertexDirty());
  EXPECT_EQ(FloatAt(shader.PixelConstants(), 4), 0.5f);
  // `color` begins at float 16 of the vertex block, which is byte 64; 8 bytes further is its third
  // component.
  EXPECT_EQ(FloatAt(shader.VertexConstants(), 64 + 8), 0.25f);
  shader.ClearDirty();
  shader.SetVec4("absent", 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_FALSE(shader.IsPixelDirty() || shader.IsVertexDirty());
}

TEST(ShaderConstantBufferTest, MatricesAreStoredTransposed) {
  TTestConstantShader shader;
  ASSERT_TRUE(shader.LoadFromArchive(Archive("#size;0;", "#mvp_mat;0;normal;16;#size;28;"), "t"));
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(i);
  shader.SetMat4("mvp_mat", m);
  // Float k of the block is element (k % 4) × 4 + k / 4 of the source, so float 1 holds element 4.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(FloatAt(shader.VertexConstants(), k * 4), float((k % 4) * 4 + k / 4));
  TMatrix3 n(0, 1, 2, 3, 4, 5, 6, 7, 8);
  // The nine floats lie packed from byte 64, with no padding after each three.
  shader.SetMat3("normal", n);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(FloatAt(shader.VertexConstants(), 64 + k * 4), float((k % 3) * 3 + k / 3));
}

TEST(ShaderConstantBufferTest, MatrixArraysGoIntoTheVertexBlockOnly) {
  TTestConstantShader shader;
  ASSERT_TRUE(shader.LoadFromArchive(
      Archive("#boneMatrices[0];0;#size;16;", "#modelMatrix;0;m2;16;boneMatrices[0];32;boneMatrices[1];48;#size;64;"),
      "t"));
  shader.ClearDirty();
  float bones[32];
  for (int i = 0; i < 32; ++i) bones[i] = float(100 + i);
  // The array is set by its plain name, although the tables list it with an index, as
  // "boneMatrices[0]".
  shader.SetMat4Array("boneMatrices", 2, bones);
  EXPECT_TRUE(shader.IsVertexDirty());
  EXPECT_FALSE(shader.IsPixelDirty());
  EXPECT_EQ(FloatAt(shader.VertexConstants(), 32 * 4), 100.0f);
  EXPECT_EQ(FloatAt(shader.VertexConstants(), 32 * 4 + 4), 104.0f);  // transposed
  // The second matrix begins at float 48 and holds source elements 16 to 31, so its first value is
  // 116.
  EXPECT_EQ(FloatAt(shader.VertexConstants(), 48 * 4), 116.0f);
  EXPECT_EQ(FloatAt(shader.PixelConstants(), 0), 0.0f);
  // A third matrix would run past the block: nothing is written out of it.
  float three[48] = {};
  // Starting at float 32, three matrices would need 80 floats; the block has 64.
  shader.SetMat4Array("boneMatrices", 3, three);
  EXPECT_EQ(shader.VertexConstants().size(), 256u);
}

TEST(ShaderConstantBufferTest, SamplersAreFoundByRegister) {
  TTestConstantShader shader;
  ASSERT_TRUE(shader.LoadByName("tunnel.bin"));
  EXPECT_EQ(shader.GetUniformLocation("_t_composite"), 4);  // register 1, in bytes
  // A sampler is found only under its prefixed name.
  EXPECT_EQ(shader.GetUniformLocation("texel"), -1);
  EXPECT_EQ(shader.GetAttributeLocation("position"), 0);
  EXPECT_FALSE(shader.Compile("x", "y", nullptr, nullptr));
}

TEST(ShaderConstantBufferTest, OffsetsOutsideTheBlockAndHugeBlocksAreRefused) {
  TTestConstantShader shader;
  // 1073741830 × 4 overflows 32 bits; -2 is before the block; 2,000,000,000
  // units would be an 8 GB block.
  ASSERT_TRUE(shader.LoadFromArchive(
      Archive("#far;1073741830;neg;-2;past;8;ok;4;#size;8;", "#color;0;bones[0];4;#size;2000000000;"), "t"));
  // Offset 8 in a block of 8 floats is the first one outside, so "past" is refused while "ok" at
  // float 4 becomes byte 16.
  EXPECT_EQ(shader.PixelConstants().size(), 32u);
  // The declared size is cut to 64 KiB and the load still succeeds.
  EXPECT_EQ(shader.VertexConstants().size(), 64u * 1024u);
  EXPECT_EQ(shader.GetUniformLocation("far"), -1);
  EXPECT_EQ(shader.GetUniformLocation("neg"), -1);
  EXPECT_EQ(shader.GetUniformLocation("past"), -1);
  EXPECT_EQ(shader.GetUniformLocation("ok"), 16);
  shader.ClearDirty();
  shader.SetFloat("far", 1.0f);
  shader.SetFloat("neg", 1.0f);
  EXPECT_FALSE(shader.IsPixelDirty());
  shader.SetVec4("color", 1.0f, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(FloatAt(shader.VertexConstants(), 12), 4.0f);
  // A matrix array longer than the block stops at its end.
  std::vector<float> many(16 * 1024, 1.0f);
  // 1 << 27 matrices of 64 bytes are 2^33 bytes, more than 32 bits hold. From byte 16, 1023 whole
  // matrices fit into the block, so the 1024 in `many` are enough to read from.
  shader.SetMat4Array("bones", 1 << 27, many.data());
  EXPECT_EQ(FloatAt(shader.VertexConstants(), 16 + 1022 * 64 + 60), 1.0f);  // the last whole matrix
}

}  // namespace
