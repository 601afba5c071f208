/*
 * Checks the vertex holder's colour packing, strip handling and drawing, along with the colour
 * conversions. Strips with predictable positions are pushed, appended, joined and swapped, so a
 * vertex can be recognised by its x. The drawing tests run a real renderer over the recording back
 * end, then inspect the order of the recorded calls and the contents of the uploaded buffers. The
 * renderer must be started before a holder is drawn, and its start-up calls are cleared so that
 * counts begin with the draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graphicslib/polyline/ColorConversion.h"
#include "graphicslib/polyline/VertexHolder.h"

namespace {

const TColorRGBA kOpaqueWhite(1, 1, 1, 1);

// Builds a zigzag strip in which x equals the vertex's index and y alternates between 0 and 1.
TVertexHolder Strip(int n) {
  TVertexHolder strip(TVertexHolder::kStrip);
  for (int i = 0; i < n; ++i) strip.Push({double(i), double(i % 2)}, kOpaqueWhite);
  return strip;
}

TEST(VertexHolder, ChannelsAreTruncatedToTheirLowByte) {
  const struct {
    float c;
    uint8_t stored;
  } cases[] = {{1.0f, 255}, {0.999f, 254}, {1.01f, 1}, {0.0f, 0}, {0.5f, 127}, {NAN, 0}};
  // The channel is scaled by 255, cut to an integer and reduced to its low byte, not clamped: 1.01
  // gives 257 and wraps to 1, 0.999 gives 254. NaN is stored as 0.
  for (const auto& k : cases) EXPECT_EQ(PolyChannelByte(k.c), k.stored) << k.c;
  TVertexHolder h;
  h.Push({1, 2}, TColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
  EXPECT_EQ(h.GetColorWord(0), 0xFF007FFFu);  // bytes R, G, B, A in memory order
  // The last argument sets the stored alpha to 0 and leaves the colour bytes as they are.
  h.Push({1, 2}, TColorRGBA(1.0f, 0.5f, 0.0f, 1.0f), true);
  EXPECT_EQ(h.GetColorWord(1), 0x00007FFFu);
  EXPECT_FLOAT_EQ(h.GetColor(0).g, 127.0f / 255.0f);
}

TEST(VertexHolder, StripsBecomeTrianglesOnAppend) {
  const struct {
    int strip;
    int appended;
  } cases[] = {{2, 0}, {3, 3}, {5, 9}};
  // A strip of n vertices yields n - 2 triangles of three vertices each: 5 gives 9, while 2 gives
  // none.
  for (const auto& k : cases) {
    TVertexHolder triangles;
    TVertexHolder::Append(triangles, Strip(k.strip));
    EXPECT_EQ(triangles.GetCount(), k.appended) << k.strip;
  }
  // Vertices i-2, i-1, i of the strip, word for word.
  TVertexHolder triangles;
  const TVertexHolder strip = Strip(4);
  triangles.Append(strip);
  const int expected[] = {0, 1, 2, 1, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(triangles.GetPosition(i).x, strip.GetPosition(expected[i]).x);
  // Same modes copy everything; a triangle list into a strip appends nothing.
  TVertexHolder strip2 = Strip(2);
  // Strips are joined end to end, 2 + 3 = 5, without extra vertices between them.
  strip2.Append(Strip(3));
  EXPECT_EQ(strip2.GetCount(), 5);
  strip2.Append(triangles);
  EXPECT_EQ(strip2.GetCount(), 5);
}

TEST(VertexHolder, JumpDoublesTheNextVertex) {
  TVertexHolder strip = Strip(3);
  // Repeating the last vertex and doubling the next one makes triangles without area between two
  // parts of a strip, so they stay visually apart.
  strip.Jump();
  EXPECT_EQ(strip.GetCount(), 4);  // the last vertex repeated
  EXPECT_TRUE(strip.GetJump());
  // The push stores two copies, at 4 and 5, and returns the index of the first. It also ends the
  // jump, so the push after it adds a single vertex.
  EXPECT_EQ(strip.Push({7, 7}, kOpaqueWhite), 4);
  EXPECT_EQ(strip.GetCount(), 6);
  EXPECT_FALSE(strip.GetJump());
  EXPECT_EQ(strip.GetPosition(5).x, 7.0);
  strip.Push({8, 8}, kOpaqueWhite);
  EXPECT_EQ(strip.GetCount(), 7);

  TVertexHolder triangles;
  triangles.Push({1, 1}, kOpaqueWhite);
  // A triangle list has no connection to break, so the call neither adds a vertex nor leaves a
  // jump pending.
  triangles.Jump();
  EXPECT_EQ(triangles.GetCount(), 1);
  EXPECT_FALSE(triangles.GetJump());
}

TEST(VertexHolder, AccessorsWrapAndSwap) {
  TVertexHolder a = Strip(3);
  EXPECT_EQ(a.GetPositionWrapped(-1).x, 2.0);
  // Not a true modulo: -10 on three vertices would give 2, but an index too far below zero yields
  // the first vertex.
  EXPECT_EQ(a.GetPositionWrapped(-10).x, 0.0);
  EXPECT_EQ(a.GetPositionWrapped(1).x, 1.0);
  TVertexHolder b;
  // The mode changes hands with the vertices, so the strip's old holder becomes an empty triangle
  // list.
  b.Swap(a);
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetMode(), TVertexHolder::kTriangles);
  EXPECT_EQ(b.GetMode(), TVertexHolder::kStrip);
  // The target index comes first: vertex 2 is copied over vertex 0.
  b.CopyVertex(0, 2);
  EXPECT_EQ(b.GetPosition(0).x, 2.0);
  b.SetVertex(1, {9, 9}, TColorRGBA(0, 0, 1, 1));
  // Blue and alpha are the upper two bytes of the word, as red takes the lowest.
  EXPECT_EQ(b.GetColorWord(1), 0xFFFF0000u);
  b.Clear();
  EXPECT_EQ(b.GetCount(), 0);
  // An empty holder answers with a zero position instead of reading a vertex.
  EXPECT_EQ(b.GetPositionWrapped(-1).x, 0.0);
}

TEST(ColorConversion, RgbHsvRoundTrip) {
  // Hue is in degrees, with -1 for black. For (0.5, 0.25, 0.25) the value is the largest channel
  // and the saturation is (0.5 - 0.25) / 0.5 = 0.5.
  const struct {
    float r, g, b, hue, saturation, value;
  } cases[] = {{0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 1, 1}, {0, 0, 1, 240, 1, 1},
               {0, 1, 0, 120, 1, 1}, {1, 0, 1, 300, 1, 1}, {0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f}};
  for (const auto& k : cases) {
    float h, s, v;
    RgbToHsv(k.r, k.g, k.b, h, s, v);
    EXPECT_FLOAT_EQ(h, k.hue);
    EXPECT_FLOAT_EQ(s, k.saturation);
    EXPECT_FLOAT_EQ(v, k.value);
    // Black has no hue, so it is not converted back.
    if (k.value == 0) continue;
    float r, g, b;
    HsvToRgb(h, s, v, r, g, b);
    EXPECT_NEAR(r, k.r, 1e-6);
    EXPECT_NEAR(g, k.g, 1e-6);
    EXPECT_NEAR(b, k.b, 1e-6);
  }
  float h, s, v;
  RgbToHsv(0.5f, 0.5f, 0.5f, h, s, v);  // grey: no division by zero
  EXPECT_FALSE(std::isnan(h));
}

TEST(ColorConversion, PackingMixingAndGamma) {
  EXPECT_EQ(PackRgba(1, 2, 3, 4), 0x04030201u);
  // Each argument keeps its low byte: 257 becomes 01 and -1 becomes FF, and neither spills into
  // its neighbour.
  EXPECT_EQ(PackRgba(257, -1, 0, 255), 0xFF00FF01u);
  // A factor of 2 is limited to 1; otherwise the channels would come out as 2.
  const TColorRGBA mixed = LerpColorRgba(TColorRGBA(0, 0, 0, 0), TColorRGBA(1, 1, 1, 1), 2.0f);
  EXPECT_EQ(mixed, TColorRGBA(1, 1, 1, 1));
  TColorRGBA c(0.5f, 0.002f, 1.0f, 0.25f);
  TColorRGBA back = c;
  LinearToGamma(back, true);
  // With true the sRGB curve is used, whose dark end is a straight line of slope 12.92, and 0.002
  // lies on it. With false it is a plain power of 1 / 2.2. Alpha is left alone.
  EXPECT_FLOAT_EQ(back.g, 0.002f * 12.92f);
  EXPECT_FLOAT_EQ(back.a, 0.25f);
  GammaToLinear(back, true);
  EXPECT_NEAR(back.r, c.r, 1e-5);
  EXPECT_NEAR(back.g, c.g, 1e-6);
  back = c;
  LinearToGamma(back, false);
  EXPECT_NEAR(back.r, std::pow(0.5f, 1 / 2.2f), 1e-6);
  TColorRGBA x(0.1f, 0.2f, 0.3f, 1);
  EXPECT_EQ(*ColorChannel(x, 1), 0.2f);
  // An index out of range falls back to the first channel.
  EXPECT_EQ(*ColorChannel(x, 7), 0.1f);
}

}  // namespace

// Drawing through the renderer over the recording back end.
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

// Fixture that runs a real renderer over the recording back end. Starting is kept apart from SetUp
// so that a test can start again under other conditions.
class VertexHolderDraw : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void Start() {
    renderer = std::make_unique<TInstalledRenderer>(TSize(800, 600));
    ASSERT_TRUE(renderer->ok);
    // Drops the calls made while the renderer was set up, so the tests see those of the draw
    // alone.
    backend->ClearCalls();
  }
  // Declared before the renderer, so the back end is there first and is destroyed last.
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  std::unique_ptr<TInstalledRenderer> renderer;
};

TEST_F(VertexHolderDraw, StripDrawsItsTrianglesAndRestoresTheFrameBlend) {
  Strip(5).Draw();
  EXPECT_EQ(backend->Last("Shader::Use").object, (*renderer)->GetProgram(kProgramColor2));
  const std::vector<std::string> calls = backend->Texts();
  // Position of the first matching call, or the number of calls if there is none.
  auto at = [&](const std::string& text) {
    return std::find(calls.begin(), calls.end(), text) - calls.begin();
  };
  // Source-alpha blending while drawing, the frame's blending afterwards.
  EXPECT_LT(at("SetBlendFunc(5,6,0,0)"), at("DrawIndexedTriangles(0,9)"));
  EXPECT_EQ(calls.back(), "SetBlendFunc(2,6,0,0)");
  EXPECT_NE(at("UnbindTexture(0)"), std::ptrdiff_t(calls.size()));
  EXPECT_EQ(backend->Count("Shader::Use"), 1);
  // 5 vertices of 12 bytes; indices (i, i+1, i+2) of 3 triangles.
  std::vector<double> uploads;
  std::vector<uint32_t> indices;
  for (const TRecordedCall& call : backend->Calls()) {
    if (call.name != "Buffer::Upload") continue;
    // Index and vertex buffers share one upload call, so the buffer itself tells which kind it is.
    auto* buffer = static_cast<const TRecordingBuffer*>(call.object);
    if (buffer->IsIndexBuffer()) {
      indices = buffer->As<uint32_t>();
    } else {
      uploads.push_back(call.args.at(0));
    }
  }
  // One vertex upload of 5 * 12 bytes: two floats for the position and four colour bytes, which is
  // why the colour starts at offset 8.
  EXPECT_EQ(uploads, std::vector<double>{60});
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3, 2, 3, 4}));
  ASSERT_EQ(backend->layout.size(), 2u);
  EXPECT_EQ(backend->layout[0].components, 2);
  EXPECT_EQ(backend->layout[1].offset, 8);
  EXPECT_EQ(backend->layout[1].bytesPerComponent, 1);
}

TEST_F(VertexHolderDraw, TrianglesDrawTheirCountAndEmptyHoldersNothing) {
  TVertexHolder triangles;
  for (int i = 0; i < 4; ++i) triangles.Push({double(i), 0}, kOpaqueWhite);
  triangles.Draw();
  // The count is passed on as it is, even though 4 is not a multiple of three.
  EXPECT_EQ(backend->Last("DrawTriangles").Text(), "DrawTriangles(0,4)");
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
  backend->ClearCalls();
  TVertexHolder().Draw();
  // Two vertices form no triangle, so not even a blend or program call is made.
  Strip(2).Draw();
  EXPECT_TRUE(backend->Calls().empty());
  // A program that did not load draws nothing and leaves the blend alone.
  renderer.reset();
  backend->failingShaders.insert("color2.bin");
  Start();
  Strip(5).Draw();
  EXPECT_EQ(backend->Count("SetBlendFunc"), 0);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
}

}  // namespace
