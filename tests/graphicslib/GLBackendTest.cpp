// The OpenGL back end on llvmpipe: what it draws, what reaches GL, and how
// it reports what GL refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/GLTestSupport.h"

namespace {

using GLBackendTest = TGLTest;

TEST_F(GLBackendTest, ClearedBackBufferReadsBackRedAndNamesTheSoftwareRenderer) {
  backend->SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  backend->Clear(false);
  backend->BindBackBuffer();
  EXPECT_EQ(backend->GetRenderTarget(), nullptr);
  uint8_t pixels[4 * 4 * 3];
  // Filled with a value that is neither 0 nor 255, so a read that writes nothing cannot pass.
  std::fill(std::begin(pixels), std::end(pixels), uint8_t(7));
  ASSERT_TRUE(backend->ReadPixels(0, 0, 4, 4, pixels));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pixels[i * 3 + 0], 255) << "texel " << i;
    EXPECT_EQ(pixels[i * 3 + 1], 0) << "texel " << i;
    EXPECT_EQ(pixels[i * 3 + 2], 0) << "texel " << i;
  }
  const std::string description = backend->GetDeviceDescription();
  EXPECT_NE(description.find("llvmpipe"), std::string::npos) << description;
  EXPECT_EQ(backend->GetInfo(), "");
  EXPECT_GE(backend->GetMaxTextureSize(), 2048);
}

GLint GLValue(GLenum which) {
  // Starts at -1 because GL leaves the variable alone when it refuses a query, which then fails
  // the comparison.
  GLint value = -1;
  glGetIntegerv(which, &value);
  return value;
}

TEST_F(GLBackendTest, BlendCodesReachGLAsTheirFactors) {
  // The arguments are source and destination for colour, then source and destination for alpha.
  backend->SetBlendFunc(2, 6, 5, 0);
  EXPECT_EQ(GLValue(GL_BLEND_SRC_RGB), GL_ONE);
  EXPECT_EQ(GLValue(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(GLValue(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
  EXPECT_EQ(GLValue(GL_BLEND_DST_ALPHA), GL_ZERO);

  // sourceAlpha 0: alpha blends with the colour factors.
  backend->SetBlendFunc(2, 6, 0, 0);
  EXPECT_EQ(GLValue(GL_BLEND_SRC_ALPHA), GL_ONE);
  EXPECT_EQ(GLValue(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);

  // 0 and 12 name no factor and become GL_ZERO. Alpha has its own factors here, since its source
  // code is not 0.
  backend->SetBlendFunc(0, 12, 2, 2);
  EXPECT_EQ(GLValue(GL_BLEND_SRC_RGB), GL_ZERO);
  EXPECT_EQ(GLValue(GL_BLEND_DST_RGB), GL_ZERO);
  EXPECT_EQ(GLValue(GL_BLEND_SRC_ALPHA), GL_ONE);
  EXPECT_EQ(GLValue(GL_BLEND_DST_ALPHA), GL_ONE);

  // Covers the whole range and both sides of it: 0, 12 and -1 have no factor and give GL_ZERO, the
  // same as code 1.
  const struct {
    int32_t code;
    GLenum factor;
  } table[] = {{0, GL_ZERO},
               {1, GL_ZERO},
               {2, GL_ONE},
               {3, GL_SRC_COLOR},
               {4, GL_ONE_MINUS_SRC_COLOR},
               {5, GL_SRC_ALPHA},
               {6, GL_ONE_MINUS_SRC_ALPHA},
               {7, GL_DST_ALPHA},
               {8, GL_ONE_MINUS_DST_ALPHA},
               {9, GL_DST_COLOR},
               {10, GL_ONE_MINUS_DST_COLOR},
               {11, GL_SRC_ALPHA_SATURATE},
               {12, GL_ZERO},
               {-1, GL_ZERO}};
  for (const auto& row : table) EXPECT_EQ(TGraphicsSubSystemGL::BlendFactor(row.code), row.factor) << row.code;
}

TEST_F(GLBackendTest, RepeatedBindsIssueNoGLCall) {
  std::unique_ptr<TBuffer> vertices(backend->NewBuffer(false, false, 200000));
  std::unique_ptr<TBuffer> indices(backend->NewBuffer(true, true, 24));
  std::unique_ptr<TTexture> texture(backend->NewTexture());
  texture->Create(false, false, false, false, 4, 8, 8);
  // Starts counting only after the objects are made, as creating them binds too.
  TGLCallCounter counter;
  vertices->Bind();
  vertices->Bind();
  EXPECT_EQ(counter.Count("BindBuffer"), 1);
  indices->Bind();
  indices->Bind();
  EXPECT_EQ(counter.Count("BindBuffer"), 2);
  // Asks GL itself, so a bind that was skipped wrongly would show even if the counts agreed.
  EXPECT_EQ(GLValue(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(static_cast<TBufferGL*>(indices.get())->GetName()));

  counter.Reset();
  texture->Bind(1);
  texture->Bind(1);  // only unit 0's texture is recorded: the unit switch is saved
  texture->Bind(0);  // Create left it bound on unit 0
  texture->Bind(0);
  // The unit switches once to 1 and once back to 0. Both binds on unit 1 reach GL because that
  // unit's texture is not recorded; both on unit 0 are skipped, which leaves two of each call.
  EXPECT_EQ(counter.Count("ActiveTexture"), 2);
  EXPECT_EQ(counter.Count("BindTexture"), 2);
  EXPECT_EQ(GLValue(GL_TEXTURE_BINDING_2D), GLint(static_cast<TTextureGL*>(texture.get())->GetName()));
}

TEST_F(GLBackendTest, SecondDrawReusesTheEnabledArrays) {
  std::unique_ptr<TBuffer> vertices(backend->NewBuffer(false, false, 200000));
  // Six vertices of four floats, 16 bytes each: two floats at offset 0 and two at offset 8,
  // matching the attributes set below.
  const float quad[6 * 4] = {};
  vertices->Upload(sizeof quad, quad);
  TGLCallCounter counter;
  backend->SetVertexAttribute(0, 2, 16, 0, 4);
  backend->SetVertexAttribute(1, 2, 16, 8, 4);
  backend->SetVertexAttribute(-1, 4, 16, 0, 1);  // a dropped attribute: ignored
  backend->DrawTriangles(0, 6);
  EXPECT_EQ(counter.Count("EnableVertexAttribArray"), 2);
  EXPECT_EQ(counter.Count("VertexAttribPointer"), 2);
  EXPECT_EQ(counter.Count("DrawArrays"), 1);
  counter.Reset();
  backend->DrawTriangles(0, 6);
  // The arrays are still enabled and their pointers unchanged, so the second draw comes down to
  // the draw call alone.
  EXPECT_EQ(counter.Count("EnableVertexAttribArray") + counter.Count("DisableVertexAttribArray") +
                counter.Count("VertexAttribPointer"),
            0);
  EXPECT_EQ(counter.Total(), 1);
  GLint enabled = 0;
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 1);

  // A one-record layout after a layout of three disables arrays 1 and 2.
  TVertexAttribute a{0, 0, 16, 2, 4, true};
  // The layout of three is set before the counter is reset, so only the change to one record is
  // counted.
  backend->SetVertexAttributes(a, a, a);
  counter.Reset();
  backend->SetVertexAttributes(a);
  EXPECT_EQ(counter.Count("DisableVertexAttribArray"), 2);
  EXPECT_EQ(counter.Count("EnableVertexAttribArray"), 0);
  glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, 0);
}

TEST_F(GLBackendTest, IndexedDrawStartsAtTheByteOffsetOfItsFirstIndex) {
  std::unique_ptr<TBuffer> indices(backend->NewBuffer(true, true, 24));
  // Nine indices, of which the draw below takes the last three.
  const uint32_t values[9] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
  indices->Upload(sizeof values, values);
  const void* seen = nullptr;
  // The replacement below must be a plain function pointer, so its lambda cannot capture; it
  // reaches the local variable through this static.
  static const void** sSeen = nullptr;
  sSeen = &seen;
  auto saved = gGL.DrawElements;
  // Swaps the entry in the back end's function table: the draw ends here, and only the offset it
  // was given is kept.
  gGL.DrawElements = [](GLenum, GLsizei, GLenum, const void* offset) { *sSeen = offset; };
  backend->DrawIndexedTriangles(6, 3);
  gGL.DrawElements = saved;
  // Six indices of four bytes each come before the first one drawn.
  EXPECT_EQ(reinterpret_cast<intptr_t>(seen), 24);
}

TEST_F(GLBackendTest, TextureKeepsTheAskedSizeAndDetachedColourOutlivesItsFramebuffer) {
  std::unique_ptr<TTexture> texture(backend->NewTexture());
  EXPECT_FALSE(texture->IsCreated());
  // The fourth flag asks for a compressed texture. The object reports the 61 it was asked for,
  // while the width GL allocates is rounded up to 64.
  texture->Create(false, false, false, true, 4, 61, 64);
  EXPECT_TRUE(texture->IsCreated());
  EXPECT_EQ(texture->GetWidth(), 61);
  EXPECT_EQ(texture->GetHeight(), 64);
  EXPECT_EQ(texture->GetChannels(), 4);
  GLint allocated = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &allocated);
  EXPECT_EQ(allocated, 64);

  std::unique_ptr<TFramebuffer> framebuffer(backend->NewFramebuffer());
  EXPECT_FALSE(framebuffer->IsCreated());
  framebuffer->Create(false, false, false, 16, 8);
  ASSERT_TRUE(framebuffer->IsCreated());
  framebuffer->Bind();
  EXPECT_EQ(backend->GetRenderTarget(), framebuffer.get());
  backend->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  backend->Clear(false);
  // Detaching hands the texture to the caller, who then owns its GL name; the frame buffer must
  // not delete it any more.
  std::unique_ptr<TTexture> colour(framebuffer->DetachColorTexture());
  const GLuint name = static_cast<TTextureGL*>(colour.get())->GetName();
  EXPECT_EQ(colour->GetWidth(), 16);
  EXPECT_EQ(colour->GetHeight(), 8);
  // There is only one colour texture to give away: a second detach returns an object that holds no
  // GL name.
  std::unique_ptr<TTexture> second(framebuffer->DetachColorTexture());
  EXPECT_EQ(static_cast<TTextureGL*>(second.get())->GetName(), kNoGLName);
  EXPECT_FALSE(second->IsCreated());
  framebuffer.reset();
  EXPECT_EQ(backend->GetRenderTarget(), nullptr);  // a deleted target is forgotten
  EXPECT_TRUE(glIsTexture(name));
  // The detached texture still holds what was drawn into the frame buffer.
  colour->Bind(0);
  std::vector<uint8_t> texels(16 * 8 * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  EXPECT_EQ(texels[0], 0);
  // The clear colour was green, so the second byte of the first texel is full and the first is 0.
  EXPECT_EQ(texels[1], 255);
  colour.reset();
  EXPECT_FALSE(glIsTexture(name));
}

TEST_F(GLBackendTest, FramebufferStatusMessages) {
  TLogLevelScope level(0);
  // Static because the lambda below has to be a plain function pointer and so cannot capture a
  // local.
  static GLenum sStatus = 0;
  auto saved = gGL.CheckFramebufferStatusEXT;
  gGL.CheckFramebufferStatusEXT = [](GLenum) { return sStatus; };
  // The two ways of creating report differently: an incomplete attachment is named for a plain
  // frame buffer, but gives the general "invalid Framebuffer" text for a multisampled one.
  const struct {
    GLenum status;
    bool multisampled;
    const char* message;
  } table[] = {
      {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, false, "OpenGL init: Incomplete attachment."},
      {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, false, "OpenGL init: Missing attachment."},
      {GL_FRAMEBUFFER_UNSUPPORTED, false, "OpenGL init: Framebuffer unsupported."},
      {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, false, "OpenGL init: invalid Framebuffer."},
      {GL_FRAMEBUFFER_UNSUPPORTED, true, "OpenGL init: Framebuffer unsupported."},
      {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, true, "OpenGL init: invalid Framebuffer."},
      {GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, true, "OpenGL init: invalid Framebuffer."},
  };
  for (const auto& row : table) {
    sStatus = row.status;
    // A new capture for each row, so a message left by the row before cannot satisfy this one.
    TLogCapture log;
    std::unique_ptr<TFramebuffer> framebuffer(backend->NewFramebuffer());
    if (row.multisampled)
      framebuffer->CreateMultisampled(false, true, 8, 8);
    else
      framebuffer->Create(false, true, false, 8, 8);
    const std::string text = log.Text();
    EXPECT_NE(text.find(row.message), std::string::npos) << row.status << ": " << text;
    // The first and last occurrence are the same place, so the message was logged exactly once.
    EXPECT_EQ(text.find("OpenGL init:"), text.rfind("OpenGL init:")) << "one line only: " << text;
    EXPECT_TRUE(framebuffer->IsCreated());  // the names are kept
  }
  // The real check has to be back before the last case, which relies on GL's own verdict.
  gGL.CheckFramebufferStatusEXT = saved;

  // A real incomplete one: a frame buffer of no size.
  TLogCapture log;
  std::unique_ptr<TFramebuffer> empty(backend->NewFramebuffer());
  empty->Create(false, false, false, 0, 0);
  EXPECT_NE(log.Text().find("OpenGL init: Incomplete attachment."), std::string::npos) << log.Text();
}

TEST_F(GLBackendTest, CompleteFramebuffersLogNothing) {
  TLogLevelScope level(0);
  TLogCapture log;
  std::unique_ptr<TFramebuffer> plain(backend->NewFramebuffer());
  plain->Create(true, true, false, 32, 16);
  std::unique_ptr<TFramebuffer> stencil(backend->NewFramebuffer());
  // The third flag asks for stencil. Depth then lives in one texture shared with it, and the
  // separate depth texture is not made.
  stencil->Create(false, false, true, 32, 16);
  EXPECT_NE(static_cast<TFramebufferGL*>(stencil.get())->GetDepthStencilTexture(), kNoGLName);
  EXPECT_EQ(static_cast<TFramebufferGL*>(stencil.get())->GetDepthTexture(), kNoGLName);
  std::unique_ptr<TFramebuffer> multi(backend->NewFramebuffer());
  multi->CreateMultisampled(false, true, 32, 16);
  multi->CreateMultisampled(false, false, 32, 16);  // again: replaces the old resources
  EXPECT_EQ(log.Text(), "");

  // Multisampled content is resolved into a plain frame buffer by BlitTo.
  multi->Bind();
  backend->SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  backend->Clear(false);
  multi->BlitTo(plain.get());
  // Selects the plain frame buffer as the source that the pixels are read from.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<TFramebufferGL*>(plain.get())->GetName());
  std::vector<uint8_t> pixels(32 * 16 * 4);
  plain->ReadPixels(pixels.data());
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[2], 255);
  // The last four bytes are the final pixel, and size - 2 is its blue, so the copy reached the far
  // corner as well.
  EXPECT_EQ(pixels[pixels.size() - 2], 255);
  backend->BindBackBuffer();
}

// A scissored clear of a multisampled target sets the attachments' texels
// directly (and clears through GL where the context cannot): the rectangle
// gets the colour and depth a whole clear gives (clear colours whose bytes
// round either way included), the rest keeps what it held, and the
// rectangle is held to the target.
TEST_F(GLBackendTest, AScissoredClearOfAMultisampledTargetSetsOnlyTheRectangle) {
  // Without this entry the first round below would take the fallback and the direct way would go
  // untested.
  ASSERT_TRUE(gGL.ClearTexSubImage) << "llvmpipe offers glClearTexSubImage";
  const auto direct = gGL.ClearTexSubImage;
  // The entry goes back however the test ends.
  struct TRestore {
    decltype(gGL.ClearTexSubImage) entry;
    ~TRestore() { gGL.ClearTexSubImage = entry; }
  } restore{direct};
  constexpr int32_t kW = 32;
  constexpr int32_t kH = 16;
  std::unique_ptr<TFramebuffer> multi(backend->NewFramebuffer());
  multi->CreateMultisampled(false, true, kW, kH);
  std::unique_ptr<TFramebuffer> resolved(backend->NewFramebuffer());
  resolved->Create(true, true, false, kW, kH);
  auto* multiGL = static_cast<TFramebufferGL*>(multi.get());
  auto* resolvedGL = static_cast<TFramebufferGL*>(resolved.get());
  // The resolved colour and depth, bottom row first.
  struct TTexels {
    std::vector<uint8_t> colour;
    std::vector<float> depth;
  };
  // Copies the multisampled content into the plain frame buffer and reads that, because GL does
  // not let multisampled pixels be read directly. BlitTo brings the colour; depth is blitted here
  // with GL_NEAREST, the only filter GL allows for it.
  auto read = [&] {
    multi->BlitTo(resolved.get());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, multiGL->GetName());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedGL->GetName());
    glBlitFramebuffer(0, 0, kW, kH, 0, 0, kW, kH, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, resolvedGL->GetName());
    // The depth starts at -1, outside the range a depth buffer can hold, so a texel that was not
    // read stands out.
    TTexels texels{std::vector<uint8_t>(size_t(kW) * kH * 4), std::vector<float>(size_t(kW) * kH, -1.0f)};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, texels.colour.data());
    glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, texels.depth.data());
    return texels;
  };
  // A whole clear (or, with a scissor, a scissored one) of colour and depth.
  auto clear = [&](const float* c, double depth, const int32_t* scissor = nullptr, bool withDepth = true) {
    // Binds the target each time, since reading leaves the plain frame buffer bound.
    multi->Bind();
    backend->SetClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(depth);
    if (scissor) backend->EnableScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    backend->Clear(withDepth);
    // Switched off again, or the next whole clear would be limited to this rectangle.
    if (scissor) backend->DisableScissor();
  };
  const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Times 255, the second colour gives 0.5, 1.5 and 254.5, halfway between two byte values, where
  // the direct way could round differently from glClear. The third rectangle starts at x = -5 and
  // is 12 wide, so it keeps columns 0 to 6, and rows 10 to 15 of the 16.
  const struct {
    float colour[4];
    int32_t scissor[4];
  } table[] = {
      {{0.3f, 0.5f, 0.7f, 1.0f}, {4, 2, 10, 5}},
      {{1.0f / 510.0f, 3.0f / 510.0f, 509.0f / 510.0f, 0.0f}, {0, 0, kW, 3}},
      {{0.25f, 0.75f, 0.1f, 0.5f}, {-5, 10, 12, 40}},  // held to the target
      {{0.9f, 0.9f, 0.9f, 0.9f}, {40, 2, 5, 5}},       // outside: nothing
      {{0.9f, 0.9f, 0.9f, 0.9f}, {3, 3, 0, 5}},        // empty: nothing
  };
  // Runs the table twice: first setting texels directly, then with the entry removed so that the
  // clear goes through GL.
  for (const bool texels : {true, false}) {
    gGL.ClearTexSubImage = texels ? direct : nullptr;
    for (const auto& row : table) {
      const int32_t* r = row.scissor;
      // Makes the two references: the look of a whole clear with the row's colour and depth 0.75,
      // and the black with depth 0.25 on which the scissored clear then starts.
      clear(row.colour, 0.75);
      const TTexels whole = read();
      clear(black, 0.25);
      const TTexels low = read();
      TGLCallCounter counter;
      clear(row.colour, 0.75, r);
      // The direct way must not call glClear at all, while the fallback calls it once.
      EXPECT_EQ(counter.Count("Clear"), texels ? 0 : 1);
      // One call for the colour and one for the depth, and none when the rectangle is empty or
      // starts right of the target, as with x = 40 at width 32.
      EXPECT_EQ(counter.Count("ClearTexSubImage"), texels && r[2] > 0 && r[0] < kW ? 2 : 0);
      const TTexels cleared = read();
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
          const size_t i = size_t(y) * kW + size_t(x);
          // No limiting to the target is needed here, since x and y only run over texels that
          // exist.
          const bool inside = x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3];
          const TTexels& expected = inside ? whole : low;
          for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ(cleared.colour[i * 4 + k], expected.colour[i * 4 + k]) << texels << " " << r[0] << " " << x;
          ASSERT_EQ(cleared.depth[i], expected.depth[i]) << texels << " " << r[0] << " " << x << "," << y;
          if (inside) {
            // Shows that the depth really changed inside the rectangle: a clear that wrote none
            // would leave 0.25.
            ASSERT_NE(cleared.depth[i], low.depth[i]);
          }
        }
      }
    }
  }
  // Put back by hand here, because the colour-only clear that follows should use the direct way
  // again.
  gGL.ClearTexSubImage = direct;
  // A colour-only clear leaves the depth.
  clear(black, 0.25);
  const TTexels low = read();
  const int32_t all[4] = {0, 0, kW, kH};
  // The clear depth is set to 0.75 but not asked for, so the 0.25 from before has to remain.
  clear(table[0].colour, 0.75, all, false);
  const TTexels cleared = read();
  EXPECT_NE(cleared.colour, low.colour);
  EXPECT_EQ(cleared.depth, low.depth);
  // Puts GL's default clear depth back, as the calls above changed it in the context itself.
  glClearDepth(1.0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  backend->BindBackBuffer();
}

TEST_F(GLBackendTest, WrapModesReachTheTexture) {
  std::unique_ptr<TTexture> texture(backend->NewTexture());
  texture->Create(true, true, false, false, 3, 5, 3);  // odd RGB rows need alignment 1
  // Only the first row of 15 bytes is listed; the other two rows are zero.
  const uint8_t pixels[5 * 3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  texture->Upload(pixels);
  // Modes 1 and 3 both clamp to the edge; only mode 0 uses the border, whose colour the four
  // floats below give.
  const struct {
    int32_t mode;
    GLint wrap;
  } table[] = {{0, GL_CLAMP_TO_BORDER}, {1, GL_CLAMP_TO_EDGE}, {2, GL_REPEAT}, {3, GL_CLAMP_TO_EDGE}};
  for (const auto& row : table) {
    texture->Bind(0);
    texture->SetWrapMode(row.mode, 0.25f, 0.5f, 0.75f, 1.0f);
    GLint s = 0;
    GLint t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, row.wrap) << row.mode;
    EXPECT_EQ(t, row.wrap) << row.mode;
  }
  texture->Bind(0);
  std::vector<uint8_t> back(5 * 3 * 3);
  // The same holds for reading back: with GL's default alignment of 4, each 15-byte row would be
  // padded to 16 and overrun the 45-byte vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  // Byte 14 ends the first row and byte 15 begins the second.
  EXPECT_EQ(back[14], 15);
  EXPECT_EQ(back[15], 0);
}

TEST_F(GLBackendTest, TexelExactBindsSampleNearestUntilTheNextBind) {
  // The filters the texture samples with, read from GL after binding it on unit 0.
  auto filters = [](TTexture& texture) {
    GLint minification = 0, magnification = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnification);
    // The parameter queries answer for whatever is bound, so this makes sure it is the texture
    // asked about.
    EXPECT_EQ(GLValue(GL_TEXTURE_BINDING_2D), GLint(static_cast<TTextureGL&>(texture).GetName()));
    return std::pair<GLint, GLint>(minification, magnification);
  };
  using TFilters = std::pair<GLint, GLint>;
  std::unique_ptr<TTexture> linear(backend->NewTexture());
  // Made with linear minification and nearest magnification, an uneven pair that shows whether
  // both filters are restored.
  linear->Create(false, true, false, false, 4, 8, 8);
  TGLCallCounter counter;
  linear->BindTexelExact(0);
  EXPECT_EQ(filters(*linear), TFilters(GL_NEAREST, GL_NEAREST));
  linear->BindTexelExact(0);
  // Two calls, one for each filter, from the first texel-exact bind; the repeat adds none.
  EXPECT_EQ(counter.Count("TexParameteri"), 2);
  linear->Bind(0);
  EXPECT_EQ(filters(*linear), TFilters(GL_LINEAR, GL_NEAREST));  // as made
  linear->Bind(0);
  // The ordinary bind restores both filters with two more calls, and its repeat again adds none.
  EXPECT_EQ(counter.Count("TexParameteri"), 4);

  // Left as made: mipmapped, compressed, already nearest, and a texture
  // given mipmap filtering later.
  struct TCase {
    const char* name;
    bool nearestMin, nearestMag, mipmaps, compressed, mipmapFilterLater;
    TFilters made;
  };
  const TCase cases[] = {
      {"mipmaps", false, false, true, false, false, {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}},
      {"compressed", false, false, false, true, false, {GL_LINEAR, GL_LINEAR}},
      {"nearest", true, true, false, false, false, {GL_NEAREST, GL_NEAREST}},
      {"mipmap filter", false, false, false, false, true, {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTexture> texture(backend->NewTexture());
    texture->Create(c.nearestMin, c.nearestMag, c.mipmaps, c.compressed, 4, 8, 8);
    if (c.mipmapFilterLater) texture->SetMipmapFilter(true);
    // Creating a texture sets filters too, so the count restarts just before the bind under test.
    counter.Reset();
    texture->BindTexelExact(0);
    // These textures keep their own filters, so a texel-exact bind works on them as an ordinary
    // one.
    EXPECT_EQ(counter.Count("TexParameteri"), 0);
    EXPECT_EQ(filters(*texture), c.made);
  }
}

TEST_F(GLBackendTest, DeletedNamesAreForgottenByTheBindRecords) {
  // GL hands a deleted name out again; the records must not skip its bind.
  std::unique_ptr<TTexture> first(backend->NewTexture());
  first->Create(false, false, false, false, 4, 4, 4);
  const GLuint name = static_cast<TTextureGL*>(first.get())->GetName();
  first.reset();
  std::unique_ptr<TTexture> second(backend->NewTexture());
  second->Create(false, false, false, false, 4, 4, 4);
  // GL is free to pick another name, so the check applies only if the old one came back. Had the
  // record kept the deleted name, Create's bind would have been skipped and the query would show
  // another binding.
  if (static_cast<TTextureGL*>(second.get())->GetName() == name) {
    EXPECT_EQ(GLValue(GL_TEXTURE_BINDING_2D), GLint(name));
  }
  std::unique_ptr<TBuffer> buffer(backend->NewBuffer(false, false, 0));
  buffer->Bind();
  const GLuint bufferName = static_cast<TBufferGL*>(buffer.get())->GetName();
  buffer.reset();
  // The record must not go on naming a deleted buffer, or a new one given the same name would
  // never be bound.
  EXPECT_NE(gGLState.arrayBuffer, bufferName);
}

TEST_F(GLBackendTest, InjectedGlewFailureIsLoggedWithGlewsText) {
  TLogLevelScope level(0);
  TLogCapture log;
  // A second back end takes the failing Init, so the fixture's own stays as it was.
  TGraphicsSubSystemGL other;
  auto saved = gGL.Init;
  gGL.Init = [] { return GLenum(GLEW_ERROR_NO_GL_VERSION); };
  TSize size(8, 8);
  EXPECT_FALSE(other.Init(size, size, nullptr));
  // Put back before the assertions, since a failing ASSERT leaves the function at once.
  gGL.Init = saved;
  const std::string text = log.Text();
  const size_t first = text.find("GLEW initialization error: ");
  ASSERT_NE(first, std::string::npos) << text;
  const std::string glewText = reinterpret_cast<const char*>(glewGetErrorString(GLEW_ERROR_NO_GL_VERSION));
  // The search starts at the prefix, so GLEW's own text has to come after it.
  EXPECT_NE(text.find(glewText, first), std::string::npos) << text;
}

TEST_F(GLBackendTest, MissingVersionTwoIsRefused) {
  TLogLevelScope level(0);
  TLogCapture log;
  TGraphicsSubSystemGL other;
  auto saved = gGL.HasVersion20;
  // GLEW itself starts up normally here; only the question about version 2.0 is answered with no.
  gGL.HasVersion20 = [] { return false; };
  TSize size(8, 8);
  EXPECT_FALSE(other.Init(size, size, nullptr));
  gGL.HasVersion20 = saved;
  EXPECT_NE(log.Text().find("OpenGL 2.0 not supported. Make sure you have the latest video card driver installed "
                            "and that hardware acceleration is turned on."),
            std::string::npos)
      << log.Text();
}

TEST_F(GLBackendTest, InitWithoutACurrentContextIsReportedNotDereferenced) {
  TLogLevelScope level(0);
  TLogCapture log;
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  // Detaches the context from this thread while keeping the window, so Init finds none to work
  // with.
  SDL_GL_MakeCurrent(context->Window(), nullptr);
  TGraphicsSubSystemGL other;
  TSize size(8, 8);
  EXPECT_FALSE(other.Init(size, size, nullptr));
  // Made current again before the checks, as the fixture still needs it for its own clean-up.
  SDL_GL_MakeCurrent(context->Window(), current);
  EXPECT_NE(log.Text().find("no current OpenGL context"), std::string::npos) << log.Text();
}

TEST_F(GLBackendTest, ObjectsOutlivingTheBackEndReleaseNothing) {
  std::unique_ptr<TTexture> texture(backend->NewTexture());
  texture->Create(false, false, false, false, 4, 4, 4);
  std::unique_ptr<TBuffer> buffer(backend->NewBuffer(false, false, 0));
  std::unique_ptr<TShader> shader(backend->NewShader());
  // From here on the three objects outlive the back end that made them.
  installedBackend.reset();  // the one owner deletes it once
  // The plain pointer now refers to a deleted object, so it is cleared.
  backend = nullptr;
  EXPECT_EQ(GetGraphicsSubSystem(), nullptr);
  // Created after the back end is gone, so the calls of its own clean-up are not counted and only
  // the three objects are.
  TGLCallCounter counter;
  texture.reset();
  buffer.reset();
  shader.reset();
  EXPECT_EQ(counter.Total(), 0);
}

TEST_F(GLBackendTest, ScissorDepthAndCullingSwitchGLState) {
  backend->EnableScissor(1, 2, 3, 4);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  // The first and last numbers of the box show that the four arguments arrive in GL's order: x, y,
  // width, height.
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[3], 4);
  backend->DisableScissor();
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  backend->SetDepthTest(true);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  backend->SetDepthTest(false);
  backend->SetCulling(true);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // Clockwise triangles count as the front, the opposite of GL's default; drawing code has to wind
  // them that way when culling is on.
  EXPECT_EQ(GLValue(GL_FRONT_FACE), GL_CW);
  backend->SetCulling(false);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  // Blending is on although this test never touches it, so none of the switches above may turn it
  // off.
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(GLBackendTest, UnbindTextureSkipsAnUnboundUnitZero) {
  std::unique_ptr<TTexture> texture(backend->NewTexture());
  // Create leaves the texture bound on unit 0, which gives the first unbind something to do.
  texture->Create(false, false, false, false, 4, 4, 4);
  TGLCallCounter counter;
  backend->UnbindTexture(0);
  EXPECT_EQ(counter.Count("BindTexture"), 1);
  backend->UnbindTexture(0);
  EXPECT_EQ(counter.Count("BindTexture"), 1);
  backend->UnbindTexture(3);
  // Unit 3 is not recorded, so its unbind is carried out: one unit switch and a second
  // BindTexture.
  EXPECT_EQ(counter.Count("ActiveTexture"), 1);
  EXPECT_EQ(counter.Count("BindTexture"), 2);
}

TEST_F(GLBackendTest, FloatTexturesKeepValuesOutsideZeroToOne) {
  std::unique_ptr<TTexture> texture = backend->NewTexture();
  texture->CreateFloatTarget(2, 2);
  EXPECT_TRUE(texture->IsFloat());
  EXPECT_EQ(texture->GetChannels(), 4);
  // Holds negative values and values up to 1000, which a normalised format would clamp, and
  // fractions such as 0.1 that half precision would round.
  const float texels[16] = {-0.5f, 2.0f, 0.25f, 1.0f, 3.5f, -1.0f, 0.1f, 0.0f,
                            0.0f,  0.5f, 1.5f,  -2.f, 1e3f, 1e-3f, -0.75f, 0.9f};
  texture->Upload(texels);
  texture->Bind(0);
  GLint type = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, &type);
  EXPECT_EQ(type, GL_FLOAT);
  float read[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read);
  // Compared exactly: the values go in and come out as 32-bit floats, so no tolerance is needed.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(read[i], texels[i]) << i;
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  // A float target is made with linear filtering and clamped edges without being asked, as
  // CreateFloatTarget takes only a size.
  EXPECT_EQ(filter, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &filter);
  EXPECT_EQ(filter, GL_CLAMP_TO_EDGE);
}

}  // namespace
