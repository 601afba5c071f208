// GLShader on llvmpipe: the renderer's own programs compile, link and draw
// what they should; locations are cached; samplers take units 2, 3, ...
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/ShaderArchive.h"
#include "graphicslib/subsystemGL/GLShader.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"

namespace {

// Pixels (0, 0) top left to clip space, column after column.
void PixelMatrix(float (&m)[16]) {
  const float w = float(TGLTestContext::kWidth);
  const float h = float(TGLTestContext::kHeight);
  // The values lie column after column: scale 2/w and -2/h, then the translation (-1, 1) in the
  // last column. Pixel x = 0 goes to -1 and x = w to 1, while y = 0 goes to 1 and y = h to -1, so
  // rows count downwards.
  const float values[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  for (int i = 0; i < 16; ++i) m[i] = values[i];
}

class GLShaderTest : public TGLTest {
 protected:
  // A failed load is only recorded with EXPECT, so the caller still gets the shader object and the
  // test runs on. The caller owns it and must drop it while the context lives; a local in the test
  // body does.
  std::unique_ptr<TShader> Load(const char* name) {
    std::unique_ptr<TShader> shader(backend->NewShader());
    EXPECT_TRUE(shader->LoadByName(name)) << name;
    return shader;
  }

  // A quad over the whole window, {x, y, u, v} per vertex, two triangles.
  void DrawQuad(TShader* shader, const char* uvName = "uv") {
    // Callers Use the shader and set its colours first; this adds the matrix, depth and vertex
    // data. The texture coordinate v is 1 at the top edge and 0 at the bottom, so the first texel
    // row uploaded lands at the bottom of the window.
    const float w = float(TGLTestContext::kWidth);
    const float h = float(TGLTestContext::kHeight);
    const float v[24] = {0, 0, 0, 1, w, 0, 1, 1, w, h, 1, 0, 0, 0, 0, 1, w, h, 1, 0, 0, h, 0, 0};
    // One buffer is made on the first draw and kept as a member, so it outlives the draw call that
    // reads from it; later draws only upload into it again.
    if (!mVertices) mVertices = backend->NewBuffer(false, false, 0);
    mVertices->Upload(sizeof v, v);
    float m[16];
    PixelMatrix(m);
    shader->SetMat4("mvp_mat", m);
    shader->SetFloat("depth", 0.0f);
    // Four floats per vertex make a stride of 16 bytes: the position is the two floats at byte 0,
    // the texture coordinates the two at byte 8.
    backend->SetVertexAttribute(shader->GetAttributeLocation("position"), 2, 16, 0, 4);
    const int32_t uv = shader->GetAttributeLocation(uvName);
    backend->SetVertexAttribute(uv, 2, 16, 8, 4);
    backend->DrawTriangles(0, 6);
  }

  // Expects the layout of ReadBackBuffer, three bytes per pixel with the top row first. There is
  // no bounds check, and the pointer is good only as long as the vector it was taken from.
  const uint8_t* At(const std::vector<uint8_t>& rgb, int x, int y) {
    return &rgb[(size_t(y) * TGLTestContext::kWidth + size_t(x)) * 3];
  }

  // A member of the derived test, hence destroyed before ~TGLTest removes the back end that made
  // it.
  std::unique_ptr<TBuffer> mVertices;
};

TEST_F(GLShaderTest, TheRenderersProgramsCompileAndLinkCleanly) {
  const char* names[] = {"textured.bin", "color.bin",  "color2.bin",      "stipple.bin",
                         "particles.bin", "text.bin",  "outline.bin",     "tunnel.bin",
                         "commitShift.bin", "yuv.bin", "revAA.bin",       "particleHaduken.bin",
                         "3d_diffuse.bin", "3d_toon.bin", "3d_geomonly.bin", "3d_normal.bin",
                         "3d_blobshadow.bin", "3d_shadowproj.bin", "3d_ao.bin", "3d_blurhori.bin",
                         "3d_blurvert.bin", "3d_edge.bin", "3d_dilation.bin", "3d_blur.bin"};
  TLogLevelScope level(3);
  for (const char* name : names) {
    // A fresh capture for each program, so that a message from one is not counted against the
    // next.
    TLogCapture log;
    std::unique_ptr<TShader> shader = Load(name);
    const GLuint program = static_cast<GLShader*>(shader.get())->GetProgram();
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE) << name;
    // Room for three although two are expected: glGetAttachedShaders reports at most as many as
    // fit, so with two slots a surplus shader would go unnoticed.
    GLuint shaders[3] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program, 3, &count, shaders);
    // One vertex and one fragment stage. They must still be attached after linking, since the loop
    // below asks them for their own state.
    EXPECT_EQ(count, 2) << name;
    for (GLsizei i = 0; i < count; ++i) {
      GLint compiled = 0;
      glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
      EXPECT_EQ(compiled, GL_TRUE) << name;
      GLint length = 0;
      glGetShaderiv(shaders[i], GL_INFO_LOG_LENGTH, &length);
      // The length GL reports includes the terminating null, so an empty log may count as 0 or as
      // 1. Anything longer is a warning, which fails the test even though the shader compiled.
      EXPECT_LE(length, 1) << name;
    }
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    EXPECT_LE(length, 1) << name;
    EXPECT_EQ(log.Text().find("log: "), std::string::npos) << name << ": " << log.Text();
  }
}

TEST_F(GLShaderTest, ProgramThatFailsToCompileIsNotLoaded) {
  TLogLevelScope level(0);
  TLogCapture log;
  std::unique_ptr<TShader> shader(backend->NewShader());
  // The fragment source comes first and the vertex source second. Only the fragment source is
  // faulty, which is why the message expected below names that stage.
  EXPECT_FALSE(shader->Compile("void main() { gl_FragColor = undeclared; }", "void main() { gl_Position = vec4(0.0); }",
                               nullptr, nullptr));
  EXPECT_FALSE(shader->IsLoaded());
  EXPECT_NE(log.Text().find("shader fragment stage failed: "), std::string::npos) << log.Text();
  // The undeclared name can only come from the driver's own text, so this shows that the compile
  // log is passed on along with the stage.
  EXPECT_NE(log.Text().find("undeclared"), std::string::npos) << log.Text();
  // A loaded program refuses a second compile and stays as it was.
  std::unique_ptr<TShader> good = Load("color.bin");
  const GLuint program = static_cast<GLShader*>(good.get())->GetProgram();
  EXPECT_FALSE(good->Compile("void main(){}", "void main(){}", nullptr, nullptr));
  // The same program id afterwards shows that the refused call did not put another program in its
  // place.
  EXPECT_EQ(static_cast<GLShader*>(good.get())->GetProgram(), program);
}

TEST_F(GLShaderTest, NamesOutsideTheBuiltInsAndThePackageAreNotRead) {
  TLogLevelScope level(0);
  TLogCapture log;
  std::unique_ptr<TShader> shader(backend->NewShader());
  EXPECT_FALSE(shader->LoadByName("/etc/passwd"));
  // Differs from the built-in textured.bin only in its capital letter, so built-in names must
  // match in case.
  EXPECT_FALSE(shader->LoadByName("Textured.bin"));
  EXPECT_NE(log.Text().find("Shader Binary doesnt exist /etc/passwd"), std::string::npos) << log.Text();
}

TEST_F(GLShaderTest, ALooseArchiveOfTheGameIsReadFromItsFile) {
  // An unpacked game: the archive is a file in the game's folder, named with
  // the engine's separator and another case.
  std::string text;
  // Taking a built-in archive gives contents known to load, so the results below depend on the
  // path alone. Without the text there is nothing to test, hence ASSERT.
  ASSERT_TRUE(LoadBuiltInShaderArchive("color.bin", text));
  TTestTempDir dir;
  WriteBytes(dir / "game/shaders/Loose.bin", text);
  // The same valid archive just outside the game's folder: when it is refused, the cause is its
  // place and not its contents.
  WriteBytes(dir / "outside.bin", text);
  // Makes game the current folder, against which the relative names below are resolved. It is
  // declared after dir and so ends before dir does.
  TCurrentDirScope cwd(dir / "game");
  std::unique_ptr<TShader> loose(backend->NewShader());
  EXPECT_TRUE(loose->LoadByName("shaders\\loose.bin"));
  EXPECT_TRUE(loose->IsLoaded());
  // Nothing outside the game's folder.
  TLogLevelScope level(0);
  // Three spellings of the one file that does exist: a parent step with the engine's separator, a
  // path that enters shaders and then climbs two levels (game/shaders, game, dir), and an absolute
  // path.
  for (const std::string& name : {std::string("..\\outside.bin"), std::string("shaders/../../outside.bin"),
                                  dir / "outside.bin"}) {
    std::unique_ptr<TShader> outside(backend->NewShader());
    EXPECT_FALSE(outside->LoadByName(name.c_str())) << name;
  }
}

TEST_F(GLShaderTest, UniformLocationsAreCachedAndSamplersFoundByShortName) {
  std::unique_ptr<TShader> shader = Load("textured.bin");
  const GLuint program = static_cast<GLShader*>(shader.get())->GetProgram();
  TLogLevelScope level(2);
  TLogCapture log;
  TGLCallCounter counter;
  // The three characters _t_ are dropped before the lookup, so this must give the location GL
  // reports for plain texel.
  const int32_t texel = shader->GetUniformLocation("_t_texel");
  EXPECT_EQ(texel, glGetUniformLocation(program, "texel"));
  EXPECT_NE(texel, -1);
  // Read only after the direct glGetUniformLocation above, so the test's own GL call cannot
  // disturb the comparison. An unchanged total then means the second lookup made no GL call at
  // all.
  const int64_t calls = counter.Total();
  EXPECT_EQ(shader->GetUniformLocation("_t_texel"), texel);
  EXPECT_EQ(counter.Total(), calls);
  // Asked twice on purpose: the failure is remembered as well, so the message appears once.
  EXPECT_EQ(shader->GetUniformLocation("nothing"), -1);
  EXPECT_EQ(shader->GetUniformLocation("nothing"), -1);
  EXPECT_EQ(shader->GetUniformLocation("_t"), -1);  // short names never read past their end
  EXPECT_EQ(shader->GetAttributeLocation("missing"), -1);
  const std::string text = log.Text();
  EXPECT_NE(text.find("no uniform nothing in shader"), std::string::npos) << text;
  // The first and the last occurrence are at the same position, so the message was logged exactly
  // once.
  EXPECT_EQ(text.find("no uniform nothing"), text.rfind("no uniform nothing")) << text;
  EXPECT_NE(text.find("no attrib missing in shader"), std::string::npos) << text;
  // Use skips glUseProgram when the program is current.
  shader->Use();
  // Reset after the first Use, whose glUseProgram is allowed; only the repeated Use and the
  // SetFloat are counted.
  counter.Reset();
  shader->Use();
  shader->SetFloat("depth", 0.5f);
  EXPECT_EQ(counter.Count("UseProgram"), 0);
  EXPECT_EQ(counter.Count("Uniform1f"), 1);
}

TEST_F(GLShaderTest, SamplersBindToUnitsFromTwoUpward) {
  std::unique_ptr<TShader> shader = Load("tunnel.bin");
  std::unique_ptr<TFramebuffer> first(backend->NewFramebuffer());
  std::unique_ptr<TFramebuffer> second(backend->NewFramebuffer());
  first->Create(false, false, false, 4, 4);
  second->Create(false, false, false, 4, 4);
  // Leaves the back buffer as the render target, so neither framebuffer is drawn into while its
  // texture is bound for sampling.
  backend->BindBackBuffer();
  shader->SetFramebufferSampler("composite", first.get());
  shader->SetFramebufferSampler("tex2", second.get());
  // Setting a name again must reuse its entry: tex2 stays on unit 3 below instead of moving on to
  // 4.
  shader->SetFramebufferSampler("tex2", second.get());  // the same entry again
  shader->SetFramebufferSampler("absent", first.get());
  shader->UseWithSamplers();
  const GLuint program = static_cast<GLShader*>(shader.get())->GetProgram();
  GLint unit = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "composite"), &unit);
  EXPECT_EQ(unit, 2);
  glGetUniformiv(program, glGetUniformLocation(program, "tex2"), &unit);
  EXPECT_EQ(unit, 3);
  // GL_TEXTURE_BINDING_2D answers for the active unit only, so unit 3 has to be selected before
  // asking what is bound there.
  glActiveTexture(GL_TEXTURE3);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), static_cast<TFramebufferGL*>(second.get())->GetColorTexture());
  // The call above changed the active unit behind the back end's record. Going back to the
  // recorded unit keeps the two in step; otherwise a later bind could land on the wrong unit.
  glActiveTexture(GLenum(GL_TEXTURE0 + gGLState.activeUnit));
}

TEST_F(GLShaderTest, ColorOverBlackBlendsPremultiplied) {
  std::unique_ptr<TShader> shader = Load("color.bin");
  backend->SetClearColor(0, 0, 0, 1);
  backend->Clear(false);
  backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
  shader->Use();
  // The colour is already multiplied by its alpha. Over black this gives 0.5 + 0 · (1 - 0.5) =
  // 0.5, or 127.5 of 255, hence the tolerance of 1 below. A second multiplication by alpha would
  // give about 64.
  shader->SetVec4("color", 0.5f, 0.0f, 0.0f, 0.5f);
  DrawQuad(shader.get());
  const auto rgb = ReadBackBuffer();
  const uint8_t* p = At(rgb, 10, 10);
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
}

TEST_F(GLShaderTest, StippleAlternatesInRunsOfTwoAlongTheDiagonals) {
  std::unique_ptr<TShader> shader = Load("stipple.bin");
  // One and zero replace the destination outright, so no clear is needed before the draw.
  backend->SetBlendFunc(kBlendOne, kBlendZero, 0, 0);
  shader->Use();
  shader->SetVec4("color1", 1, 1, 1, 1);
  shader->SetVec4("color2", 0, 0, 0, 1);
  DrawQuad(shader.get());
  const auto rgb = ReadBackBuffer();
  // Eight pixels each way cover two periods of the pattern. Row 0 has the sums 1, 2, 3, 4 and so
  // reads black, white, white, black; each row below is shifted by one pixel.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The pixel centre (x + 0.5, y + 0.5): x + y + 1 modulo 4 below 2 is color2.
      const bool first = (x + y + 1) % 4 >= 2;
      EXPECT_EQ(At(rgb, x, y)[0], first ? 255 : 0) << x << "," << y;
    }
}

TEST_F(GLShaderTest, TextTexelOfBlackStaysTransparent) {
  std::unique_ptr<TShader> shader = Load("text.bin");
  std::unique_ptr<TTexture> glyphs(backend->NewTexture());
  glyphs->Create(true, true, false, false, 4, 2, 1);
  // Two RGBA texels in one row, black and white, both with alpha 255. The transparency of the left
  // one must therefore come from its colour, not from its alpha.
  const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  glyphs->Upload(texels);
  // Green is in neither the text colour nor bg, so a green pixel can only be the untouched clear
  // colour.
  backend->SetClearColor(0, 1, 0, 1);
  backend->Clear(false);
  backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
  glyphs->Bind(0);
  shader->Use();
  // The sampler must name the unit the glyphs were bound to above, unit 0.
  shader->SetInt("texel", 0);
  shader->SetVec4("color", 1, 0, 0, 1);
  shader->SetVec4("bg", 0, 0, 1, 1);
  shader->SetVec2("offset", 0, 0);
  DrawQuad(shader.get());
  const auto rgb = ReadBackBuffer();
  const uint8_t* left = At(rgb, 10, 30);  // texel (0, 0, 0): transparent, the green stays
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[1], 255);
  EXPECT_EQ(left[2], 0);
  const uint8_t* right = At(rgb, 50, 30);  // full coverage: the text colour
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[1], 0);
  EXPECT_EQ(right[2], 0);
}

TEST_F(GLShaderTest, MatrixArraysReachEveryElementOfTheUniform) {
  std::unique_ptr<TShader> shader = Load("3d_diffuse.bin");
  const GLuint program = static_cast<GLShader*>(shader.get())->GetProgram();
  std::vector<float> palette(60 * 16);
  // Every float is different and a multiple of 0.5, from -7 to 472.5. Such values are exact in a
  // float, so the comparison below can demand equality.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = float(i) * 0.5f - 7.0f;
  shader->SetMat4Array("boneMatrices", 60, palette.data());
  // Element 0 shows the start, 1 the step of 16 floats between matrices, and 59 that the whole
  // count arrived.
  for (int element : {0, 1, 59}) {
    const std::string name = "boneMatrices[" + std::to_string(element) + "]";
    const GLint location = glGetUniformLocation(program, name.c_str());
    // glGetUniformfv needs a valid location, so a missing element ends the test here.
    ASSERT_NE(location, -1) << name;
    float read[16] = {};
    glGetUniformfv(program, location, read);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(read[i], palette[size_t(element) * 16 + size_t(i)]) << name << " " << i;
  }
  // A name the program lacks is ignored.
  shader->SetMat4Array("noSuchPalette", 60, palette.data());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
