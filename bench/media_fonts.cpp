// TrueType fonts against the libraries underneath them.
//
// GlyphRasterisationRatio: first use of 2,000 glyphs of DejaVu Sans at 16 px
// (render, pack into the glyph texture, upload to a recording back end)
// against plain FT_Load_Char with FT_LOAD_RENDER of the same characters.
// Goal: ratio <= 1.2.
//
// DrawTextFrameRatio: 100 texts of 50 glyphs a frame through DrawText on the
// OpenGL back end (llvmpipe, private Xvfb) against the same glyph quads laid
// out beforehand and drawn as one batch (one upload, one indexed draw), the
// way batched texture drawing sends them. Main-thread CPU time per frame,
// alternating order. Goal: ratio <= 1.5.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "media/fonts/FreetypeFont.h"
#include "media/fonts/TextDrawing.h"
#include "tests/graphicslib/GLContext.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/media/FontGLSupport.h"

namespace {

const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 16.0f;

bool FontInstalled() {
  struct stat st {};
  return stat(kFontPath, &st) == 0;
}

// The first 2,000 characters from '!' up that the face has.
const std::vector<uint32_t>& Characters() {
  static const std::vector<uint32_t> codes = [] {
    std::vector<uint32_t> out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return out;
    if (FT_New_Face(library, kFontPath, 0, &face) == 0) {
      for (uint32_t c = 0x21; out.size() < 2000 && c < 0x10000; ++c)
        if (FT_Get_Char_Index(face, c) != 0) out.push_back(c);
      FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
  }();
  return codes;
}

struct EngineGlyphs {
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  TFreetypeFont font;
  void operator()() {
    if (!font.LoadFont(std::u16string(kFontPath, kFontPath + std::string(kFontPath).size()), kSize, 0xFFFFFF, false,
                       0, 0, false, nullptr))
      return;
    int64_t sum = 0;
    for (uint32_t c : Characters()) sum += font.GetGlyph(c).advance;
    benchmark::DoNotOptimize(sum);
    backend->ClearCalls();
  }
};

struct PlainFreetype {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  PlainFreetype() {
    FT_Init_FreeType(&library);
    FT_New_Face(library, kFontPath, 0, &face);
    FT_Set_Char_Size(face, 0, FT_F26Dot6(kSize * 64), 0, 0);
  }
  ~PlainFreetype() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  void operator()() {
    int64_t sum = 0;
    for (uint32_t c : Characters()) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) sum += face->glyph->metrics.horiAdvance;
    }
    benchmark::DoNotOptimize(sum);
  }
};

void BM_GlyphRasterisationRatio(benchmark::State& state) {
  if (!FontInstalled()) {
    state.SkipWithError("DejaVu fonts not installed");
    return;
  }
  BM_RatioAlternating<EngineGlyphs, PlainFreetype>(state, 1.2);
  state.SetLabel("goal: ratio <= 1.2");
}
BENCHMARK(BM_GlyphRasterisationRatio)->Unit(benchmark::kMillisecond);

constexpr int32_t kTexts = 100;
constexpr int32_t kGlyphs = 50;

// The GL back end, the font and the frame's texts, made once for the
// benchmark; null scene() when GL or the font cannot be had.
struct TTextScene {
  std::string reason;
  TGraphicsSubSystemGL* backend = nullptr;
  std::unique_ptr<TGLTextRenderer> renderer;
  std::unique_ptr<TFreetypeFont> font;
  std::vector<std::string> texts;
  std::vector<float> batch;  // every glyph quad of the frame, {x, y, s, t}
  std::unique_ptr<TBuffer> batchBuffer;
  int32_t quads = 0;

  static TTextScene& Get() {
    static TTextScene scene;
    return scene;
  }
  bool Ready() const { return font != nullptr; }

  bool Start() {
    if (!FontInstalled()) {
      reason = "DejaVu fonts not installed";
      return false;
    }
    if (!TGLTestContext::Get(reason)) return false;
    auto owned = std::make_unique<TGraphicsSubSystemGL>();
    backend = owned.get();
    TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
    if (!backend->Init(size, size, nullptr)) {
      reason = "the GL back end did not initialise";
      return false;
    }
    SDL_GL_SetSwapInterval(0);
    backend->SetSize(size.width, size.height, false);
    TProcessWide<TGraphicsSubSystem>::Install(std::move(owned));
    renderer = std::make_unique<TGLTextRenderer>(*backend, 640, 480);
    TProcessWide<TTextRenderer>::Install(renderer.get());
    auto loaded = std::make_unique<TFreetypeFont>();
    if (!loaded->LoadFont(std::u16string(kFontPath, kFontPath + std::string(kFontPath).size()), 12, 0xFFFFFF,
                          false, 0, 0, false, nullptr)) {
      reason = "font did not load";
      return false;
    }
    font = std::move(loaded);
    for (int32_t t = 0; t < kTexts; ++t) {
      std::string text;
      for (int32_t g = 0; g < kGlyphs; ++g) text += char('A' + (t * 7 + g * 3) % 58);
      texts.push_back(text);
    }
    for (int32_t t = 0; t < kTexts; ++t) {
      // Where DrawTextFrame puts the text: its corner plus the ascent.
      float penX = float(t % 7) * 80.0f;
      const float penY = float(t % 40) * 12.0f + float(font->GetMaxAscent());
      for (char c : texts[size_t(t)]) {
        const GlyphInfo& g = font->GetGlyph(uint32_t(uint8_t(c)));
        const float l = penX + float(g.bearingX), r = l + float(g.x1 - g.x0);
        const float top = penY - float(g.bearingY), b = top + float(g.y1 - g.y0);
        const float s0 = float(g.x0) / 1024, s1 = float(g.x1) / 1024, t0 = float(g.y0) / 1024,
                    t1 = float(g.y1) / 1024;
        const float q[16] = {l, top, s0, t1, r, top, s1, t1, r, b, s1, t0, l, b, s0, t0};
        batch.insert(batch.end(), std::begin(q), std::end(q));
        penX += float(g.advance);
      }
    }
    quads = int32_t(batch.size() / 16);
    renderer->SetProjection(0, 0);
    batchBuffer = backend->NewBuffer(false, true, 200000);
    return true;
  }

  void DrawTextFrame() {
    for (int32_t t = 0; t < kTexts; ++t)
      font->DrawString(float(t % 7) * 80.0f, float(t % 40) * 12.0f, texts[size_t(t)], 1.0f, 0, 0, nullptr, true);
    glFinish();
  }
  void BatchedFrame() {
    TShader* textured = renderer->GetNamedProgram("textured.bin");
    backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
    font->GetGlyphTexture().GetTexture()->Bind(0);
    textured->Use();
    textured->SetInt("texel", 0);
    textured->SetVec4("color", 1, 1, 1, 1);
    batchBuffer->Upload(int32_t(batch.size() * sizeof(float)), batch.data());
    renderer->BuildQuadIndices(quads);
    backend->SetVertexAttribute(textured->GetAttributeLocation("uv"), 2, 16, 8, 4);
    backend->SetVertexAttribute(textured->GetAttributeLocation("position"), 2, 16, 0, 4);
    backend->DrawIndexedTriangles(0, quads * 6);
    glFinish();
  }
  void Stop() {
    batchBuffer.reset();
    font.reset();  // the last font file frees the shared text buffers
    TProcessWide<TTextRenderer>::Uninstall();
    renderer.reset();
    TProcessWide<TGraphicsSubSystem>::Uninstall();
  }
};

struct DrawTextFrame {
  void operator()() { TTextScene::Get().DrawTextFrame(); }
};
struct BatchedFrame {
  void operator()() { TTextScene::Get().BatchedFrame(); }
};

// Main-thread CPU time per frame; each side ends with glFinish, whose wait
// on the software renderer's threads does not count.
void BM_DrawTextFrameRatio(benchmark::State& state) {
  TTextScene& scene = TTextScene::Get();
  if (!scene.Start()) {
    state.SkipWithError(scene.reason.c_str());
    scene.Stop();
    return;
  }
  scene.DrawTextFrame();  // warm: glyphs rendered, buffers made
  BM_RatioAlternating<DrawTextFrame, BatchedFrame, TThreadCpuClock>(state, 1.5);
  state.SetLabel("goal: ratio <= 1.5 (100 DrawText calls / one batched draw, CPU time per frame)");
  scene.Stop();
}
BENCHMARK(BM_DrawTextFrameRatio)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
