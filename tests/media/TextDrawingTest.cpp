/*
 * Draws text through real fonts over a back end that records calls, then checks the recorded
 * draws, colours and vertices. The fixture installs a recording text renderer for the process,
 * Load creates the fonts, and Draws replays the call log into one TDraw per indexed draw. Tests
 * usually load a font, call ClearCalls so that loading leaves no trace in the log, draw, and then
 * examine the result.
 */
#include "media/fonts/TextDrawing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "media/fonts/FreetypeFont.h"
#include "tests/media/FontTestSupport.h"

namespace {

using font_test::kDejaVuSans;
using font_test::Wide;

// The graphics interface's part of text drawing over the recording back end.
class TRecordingTextRenderer : public TTextRenderer {
 public:
  explicit TRecordingTextRenderer(TRecordingBackend& backend) : mBackend(backend) {
    // These programs must exist before the first draw, because GetNamedProgram creates nothing and
    // gives null for a name not in the map.
    for (const char* name : {"textured.bin", "outline.bin", "text.bin"}) {
      programs[name] = backend.NewShader();
      programs[name]->LoadByName(name);
    }
  }
  TShader* GetNamedProgram(const char* name) override {
    auto it = programs.find(name);
    return it == programs.end() ? nullptr : it->second.get();
  }
  void SetProjection(float x, float y) override { projections.push_back({x, y}); }
  const float* GetProjectionMatrix() override { return matrix; }
  // Keeps the largest request, so a test can check that no batch asked for more quads than fit.
  void BuildQuadIndices(int32_t quads) override { largestQuadList = std::max(largestQuadList, quads); }
  // Script shaders count from 1: number 1 is element 0, while 0, negative numbers and numbers past
  // the end give null.
  TShader* GetScriptShader(int32_t n) override {
    return n >= 1 && size_t(n) <= scriptShaders.size() ? scriptShaders[size_t(n - 1)].get() : nullptr;
  }

  std::map<std::string, std::unique_ptr<TShader>> programs;
  std::vector<std::unique_ptr<TShader>> scriptShaders;
  std::vector<std::pair<float, float>> projections;
  int32_t largestQuadList = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  TRecordingBackend& mBackend;
};

// One indexed draw with the state in force when it was issued. The values first and count are in
// indices, six to a glyph quad.
struct TDraw {
  const void* program;  // the shader made current last
  const void* buffer;   // the vertex buffer bound last
  double first;
  double count;
  std::vector<double> color;  // the last "color" of that program
};

class TextDrawingTest : public font_test::FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // A skip in the base SetUp does not end this function, so it must return by itself before
    // using the back end.
    if (IsSkipped()) return;
    renderer = std::make_unique<TRecordingTextRenderer>(*backend);
    textRenderer.emplace(renderer.get());
  }
  // Takes things down in reverse order of use: the process-wide scope goes before the renderer it
  // points to, and the fonts go while the back end still exists. The shader settings outlive a
  // single test, so they are cleared here to keep a script shader from leaking into the next one.
  void TearDown() override {
    textRenderer.reset();
    FontShaderSettings() = {};
    fonts.clear();  // the last font file frees the shared vertex buffers
    renderer.reset();
    FontTest::TearDown();
  }
  // Colours have red in the lowest byte: 0x0000FF for the text is red, and 0x00FF00 for the border
  // is green. The fixture keeps the font, so the reference stays valid until TearDown.
  TFreetypeFont& Load(float size, bool border, bool shadow) {
    fonts.push_back(std::make_unique<TFreetypeFont>());
    TPoint offset(2, 3);
    EXPECT_TRUE(fonts.back()->LoadFont(Wide(kDejaVuSans), size, 0x0000FF, border, 1.5f, 0x00FF00, shadow, &offset));
    return *fonts.back();
  }
  // Every indexed draw since the last ClearCalls, with its state.
  std::vector<TDraw> Draws() const {
    std::vector<TDraw> draws;
    const void* program = nullptr;
    const void* buffer = nullptr;
    // Colours are kept per shader because a uniform belongs to its program: switching programs and
    // back brings the earlier colour into force again without a new call.
    std::map<const void*, std::vector<double>> colors;
    for (const TRecordedCall& call : backend->Calls()) {
      // The log is read in order, so program and buffer hold the latest binding when a draw call
      // is reached.
      if (call.name == "Shader::Use") program = call.object;
      if (call.name == "Buffer::Bind") buffer = call.object;
      if (call.name == "Shader::SetVec4" && call.text == "color") colors[call.object] = call.args;
      if (call.name == "DrawIndexedTriangles")
        draws.push_back({program, buffer, call.args[0], call.args[1], colors[program]});
    }
    return draws;
  }
  TShader* Program(const char* name) { return renderer->programs[name].get(); }

  std::unique_ptr<TRecordingTextRenderer> renderer;
  std::optional<TProcessWideScope<TTextRenderer>> textRenderer;
  std::vector<std::unique_ptr<TFreetypeFont>> fonts;
};

TEST_F(TextDrawingTest, ShadowPassComesFirstWithThePlainProgram) {
  TFreetypeFont& font = Load(24, true, true);
  backend->ClearCalls();
  font.DrawString(10, 20, "Ab", 1.0f, 0, 0, nullptr, false);
  const std::vector<TDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].program, Program("textured.bin"));
  EXPECT_EQ(draws[0].color, (std::vector<double>{0, 0, 0, 1}));
  // Two glyphs of six indices each.
  EXPECT_EQ(draws[0].count, 12);
  EXPECT_EQ(draws[1].program, Program("outline.bin"));
  EXPECT_EQ(draws[1].color, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(static_cast<TRecordingShader*>(Program("outline.bin"))->Uniform("borderColor"),
            (std::vector<float>{0, 1, 0, 1}));
  // Projection moved to the text's origin, then back.
  ASSERT_EQ(renderer->projections.size(), 2u);
  // The origin's y is the baseline, so the font's maximum ascent is added to the 20 passed in.
  EXPECT_EQ(renderer->projections[0], std::make_pair(10.0f, 20.0f + float(font.GetMaxAscent())));
  EXPECT_EQ(renderer->projections[1], std::make_pair(0.0f, 0.0f));
}

TEST_F(TextDrawingTest, EmptyTextsAndSpacesDrawNothing) {
  TFreetypeFont& font = Load(20, false, false);
  backend->ClearCalls();
  font.DrawString(0, 0, "", 1.0f, 0, 0, nullptr, false);
  font.DrawString(0, 0, "  \t ", 1.0f, 0, 0, nullptr, false);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
  // A font that was never loaded must accept a draw and do nothing.
  TFreetypeFont unloaded;
  unloaded.DrawString(0, 0, "x", 1.0f, 0, 0, nullptr, false);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
}

TEST_F(TextDrawingTest, CarriageReturnAndLineFeedEachStartALine) {
  TFreetypeFont& font = Load(20, false, false);
  backend->ClearCalls();
  font.DrawString(0, 0, "x\r\nx", 1.0f, 0, 0, nullptr, false);
  const auto* buffer = static_cast<const TRecordingBuffer*>(Draws().back().buffer);
  std::vector<float> v = buffer->As<float>();
  // Two quads of four vertices with four floats each make 32. The second quad starts at float 16,
  // with x at 16 and y at 17. The breaks themselves add no quads.
  ASSERT_EQ(v.size(), 32u);
  // Two line heights, not one, because the pair \r\n counts as two line starts. The equal x values
  // below show that the second x begins at the left edge again.
  EXPECT_EQ(v[16 + 1] - v[1], 2.0f * float(font.GetLineHeight()));
  EXPECT_EQ(v[16], v[0]);

  backend->ClearCalls();
  // With the last argument true the text stays on one line: both x glyphs share a y, and the
  // second follows after exactly one advance, so the break characters take no width.
  font.DrawString(0, 0, "x\r\nx", 1.0f, 0, 0, nullptr, true);
  v = static_cast<const TRecordingBuffer*>(Draws().back().buffer)->As<float>();
  EXPECT_EQ(v[16 + 1], v[1]);
  EXPECT_EQ(v[16] - v[0], float(font.GetGlyph('x').advance));
}

TEST_F(TextDrawingTest, RangesGiveOneDrawPerColourSegment) {
  TFreetypeFont& font = Load(20, false, false);
  const std::string text = "aaa bbbccc";  // 10 characters, 9 quads
  // Range positions count from the base passed to DrawText, here 100, so 100 to 104 covers
  // characters 0 to 3, "aaa " with its space. That gives three quads, or 18 indices, and the next
  // segments start at indices 18 and 36.
  const std::vector<TextRange> three = {{100, 104, 0x0000FF, 0}, {104, 107, 0x00FF00, 0}, {107, 110, 0xFF0000, 0}};
  backend->ClearCalls();
  font.DrawText(0, 0, text.data(), text.data() + text.size(), 1.0f, &three, 100, nullptr, false);
  std::vector<TDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].first, 0);
  EXPECT_EQ(draws[0].count, 18);
  EXPECT_EQ(draws[0].color, (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(draws[1].first, 18);
  EXPECT_EQ(draws[1].count, 18);
  EXPECT_EQ(draws[1].color, (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(draws[2].first, 36);
  EXPECT_EQ(draws[2].count, 18);
  EXPECT_EQ(draws[2].color, (std::vector<double>{0, 0, 1, 1}));

  // A range in the middle: default, range, default.
  const std::vector<TextRange> middle = {{2, 5, 0x00FF00, 0}};
  backend->ClearCalls();
  font.DrawText(0, 0, text.data(), text.data() + text.size(), 1.0f, &middle, 0, nullptr, false);
  draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  // "aa" before the range has two quads, and "bbccc" after it has five, giving 12 and 30 indices.
  // With the 12 in the middle this makes 54, the nine quads of the whole text.
  EXPECT_EQ(draws[0].count, 12);
  EXPECT_EQ(draws[1].count, 12);  // "a b": the space has no quad
  EXPECT_EQ(draws[1].color, (std::vector<double>{0, 1, 0, 1}));
  EXPECT_EQ(draws[2].count, 30);

  // Ranges that end before the base: everything in the font's colour.
  const std::vector<TextRange> before = {{0, 5, 0x00FF00, 0}};
  backend->ClearCalls();
  // The text occupies positions 50 to 59, so a range ending at 5 touches none of it and the nine
  // quads go out in one draw of 54 indices.
  font.DrawText(0, 0, text.data(), text.data() + text.size(), 1.0f, &before, 50, nullptr, false);
  draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].count, 54);
  EXPECT_EQ(draws[0].color, (std::vector<double>{1, 0, 0, 1}));
}

TEST_F(TextDrawingTest, LongTextsAreDrawnInBatchesWithinTheScratch) {
  TFreetypeFont& font = Load(12, false, true);
  const std::string text(20000, 'x');
  backend->ClearCalls();
  font.DrawString(0, 0, text, 1.0f, 0, 0, nullptr, true);
  const std::vector<TDraw> draws = Draws();
  // A quad takes 64 bytes of scratch: four vertices of four floats. The expected draw count relies
  // on 20000 quads needing more than one batch but no more than two.
  const int32_t perBatch = kTextScratchBytes / 64;
  // Both shadow batches come before the main ones, so the shadow of a later batch cannot cover
  // glyphs already drawn by an earlier one.
  ASSERT_EQ(draws.size(), 4u);  // shadow and main, two batches each
  EXPECT_EQ(draws[0].count, perBatch * 6);
  EXPECT_EQ(draws[1].count, (20000 - perBatch) * 6);
  EXPECT_EQ(draws[2].program, Program("textured.bin"));
  EXPECT_EQ(draws[0].color, (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(draws[3].count, (20000 - perBatch) * 6);
  EXPECT_LE(renderer->largestQuadList, perBatch);
}

TEST_F(TextDrawingTest, CachedDrawShowsItsOwnShadow) {
  TFreetypeFont& font = Load(20, false, true);
  TextVertexCache cache;
  font.DrawString(0, 0, "Hello", 1.0f, 0, 0, &cache, false);
  ASSERT_NE(cache.floatCount, 0);
  ASSERT_TRUE(cache.shadowBuffer);
  // An uncached draw in between shows that the cache does not depend on shared buffers, which this
  // longer text would have overwritten.
  font.DrawString(0, 0, "Something else entirely", 1.0f, 0, 0, nullptr, false);
  backend->ClearCalls();
  font.DrawString(0, 0, "Hello", 1.0f, 0, 0, &cache, false);
  const std::vector<TDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  // The cache owns one buffer for the shadow and one for the text, and a repeated draw must bind
  // these two in that order.
  EXPECT_EQ(draws[0].buffer, cache.shadowBuffer.get());
  EXPECT_EQ(draws[1].buffer, cache.buffer.get());
  // Five glyphs of six indices each.
  EXPECT_EQ(draws[1].count, 30);
  EXPECT_EQ(backend->Count("Buffer::Upload"), 0);  // nothing laid out or uploaded again
}

TEST_F(TextDrawingTest, ScriptFontShaderGetsVertexIds) {
  TFreetypeFont& font = Load(20, false, false);
  renderer->scriptShaders.emplace_back(backend->NewShader());
  renderer->scriptShaders.back()->LoadByName("script");
  // Number 1 selects the first script shader, which then replaces the built-in program for the
  // draw.
  FontShaderSettings().fontShader = 1;
  FontShaderSettings().fontShaderIndices = {7, 8};
  backend->ClearCalls();
  font.DrawString(0, 0, "abc", 1.0f, 0, 0, nullptr, false);
  const std::vector<TDraw> draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].program, renderer->scriptShaders[0].get());
  const std::vector<float> v = static_cast<const TRecordingBuffer*>(draws[0].buffer)->As<float>();
  // With a script shader a vertex has a fifth float, the id, so a quad takes 20 floats and the ids
  // of successive glyphs stand at 4, 24 and 44.
  ASSERT_EQ(v.size(), 3u * 4u * 5u);
  EXPECT_EQ(v[4], 7.0f);
  EXPECT_EQ(v[20 + 4], 8.0f);
  EXPECT_EQ(v[40 + 4], 8.0f);  // beyond the list: its last entry
  // The stride in bytes: five floats of four bytes.
  EXPECT_EQ(backend->Last("SetVertexAttribute").args[2], 20);
}

}  // namespace
