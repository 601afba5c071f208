// TrueType text drawn through the OpenGL back end on llvmpipe under a
// private Xvfb: what reaches the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "media/fonts/FreetypeFont.h"
#include "media/fonts/RendererTextBridge.h"
#include "media/fonts/TextDrawing.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/FontTestSupport.h"
#include "tests/support/ReferenceImage.h"

// The GL test program's LeakSanitizer suppressions (X, Mesa, dbus), shared
// with the graphics tests; defined once per test program.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

using font_test::Wide;

// Drawn once through the test's own program set and once through the
// renderer the player installs (its programs, projection and quad indices).
class FontGLTest : public TGLTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Target, projections and readback share this one size, so a text position given in a test is
  // also a pixel position in the array that Pixels() returns.
  static constexpr int32_t kW = 360;
  static constexpr int32_t kH = 140;

  void SetUp() override {
    TGLTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one has to stop by itself.
    if (IsSkipped()) return;
    if (!font_test::FileExists(font_test::kDejaVuSans) || !font_test::FileExists(font_test::kDejaVuSerif))
      GTEST_SKIP() << "DejaVu fonts not installed";
    if (GetParam()) {
      graphics = std::make_unique<TInstalledRenderer>(TSize(kW, kH));
      ASSERT_TRUE(graphics->ok);
    }
    target = backend->NewFramebuffer();
    target->Create(true, false, false, kW, kH);
    target->Bind();
    // About (77, 77, 89) in bytes, a colour that no text here uses. Its green and blue lie above
    // the limit of 40 in the red letter test, so bare background never counts as red there.
    backend->SetClearColor(0.3f, 0.3f, 0.35f, 1.0f);
    backend->Clear(false);
    if (graphics) {
      graphics->get()->SetProjection(0, 0);
      // The scope opens with nothing installed. The bridge that is put in next then lies within it
      // and goes when the scope is reset.
      textRenderer.emplace(nullptr);
      InstallRendererTextBridge(graphics->get());
      ASSERT_NE(GetTextRenderer(), nullptr);
    } else {
      renderer = std::make_unique<TGLTextRenderer>(*backend, kW, kH);
      ASSERT_TRUE(renderer->ok);
      // The scope gets a plain pointer and renderer stays the owner, so the scope has to end
      // before renderer is reset.
      textRenderer.emplace(renderer.get());
    }
  }
  // The order matters: first the text renderer is uninstalled while what it points to is still
  // alive, then fonts and target go, and the installed renderer last.
  void TearDown() override {
    textRenderer.reset();  // deletes the renderer's bridge
    fonts.clear();
    renderer.reset();
    target.reset();
    graphics.reset();
  }
  // The returned reference stays valid when a later Load makes the vector grow, because the vector
  // moves the pointers and not the fonts. A failed load is reported but does not end the test,
  // since a fatal assertion needs a function that returns void.
  TFreetypeFont& Load(const char* path, float size, int32_t color, bool border, bool shadow) {
    fonts.push_back(std::make_unique<TFreetypeFont>());
    TPoint offset(2, 2);
    EXPECT_TRUE(fonts.back()->LoadFont(Wide(path), size, color, border, 1.5f, 0xFFFFFF, shadow, &offset));
    return *fonts.back();
  }
  // The frame buffer as RGBA, top row first.
  std::vector<uint8_t> Pixels() { return ReadFramebufferTopDown(*target, kW, kH); }

  std::unique_ptr<TFramebuffer> target;
  std::unique_ptr<TGLTextRenderer> renderer;
  std::unique_ptr<TInstalledRenderer> graphics;
  std::vector<std::unique_ptr<TFreetypeFont>> fonts;
  std::optional<TProcessWideScope<TTextRenderer>> textRenderer;
};

// Works out from the glyph's metrics where the letter has to land, then sorts the pixels of the
// whole target into those inside and outside that box.
TEST_P(FontGLTest, RedLetterLandsInsideItsGlyphBox) {
  TFreetypeFont& font = Load(font_test::kDejaVuSans, 40, 0x0000FF, false, false);
  font.DrawString(10, 10, "A", 1.0f, 0, 0, nullptr, false);
  const std::vector<uint8_t> rgba = Pixels();
  const GlyphInfo& g = font.GetGlyph('A');
  const int32_t left = 10 + g.bearingX;
  // The y given to DrawString is the top of the line. The baseline lies the maximum ascent below
  // it, and bearingY counts up from the baseline: with an ascent of 37 and a bearingY of 29 the
  // box would start at row 10 + 37 - 29 = 18.
  const int32_t top = 10 + font.GetMaxAscent() - g.bearingY;
  const uint8_t* background = &rgba[rgba.size() - 4];  // bottom-right corner
  int inside = 0;
  int outside = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * kW + size_t(x)) * 4];
      const bool lit = p[0] != background[0] || p[1] != background[1] || p[2] != background[2];
      const bool in = x >= left && x < left + (g.x1 - g.x0) && y >= top && y < top + (g.y1 - g.y0);
      // Only nearly pure red counts. Smoothed edge pixels are mixed with the background and may be
      // neither red nor background, which is fine inside the box; outside it a single changed
      // pixel fails the test.
      if (in && p[0] > 200 && p[1] < 40 && p[2] < 40) ++inside;
      if (!in && lit) ++outside;
    }
  }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
}

TEST_P(FontGLTest, ParagraphMatchesItsReferencePicture) {
  // Colours are 0x00BBGGRR: this one is red 255, green 192, blue 48, an orange, and the serif's
  // 0xFFD040 is red 64, green 208, blue 255, a light blue.
  TFreetypeFont& sans = Load(font_test::kDejaVuSans, 22, 0x30C0FF, true, true);
  TFreetypeFont& serif = Load(font_test::kDejaVuSerif, 16, 0xFFD040, false, true);
  sans.DrawString(8, 6, "Pellucine text:\nborder and shadow", 1.0f, 0, 0, nullptr, false);
  serif.DrawString(8, 70, "A second font, smaller, in blue,\nwith its own shadow.", 1.0f, 0, 0, nullptr, false);
  const std::vector<uint8_t> rgba = Pixels();

  // Both parameter values are held against the same reference, so the two ways of drawing must
  // also agree with each other within the tolerance. The path in the build directory differs,
  // which keeps the two runs apart.
  reference_image::ExpectMatchesReference(
      rgba, kW, kH, 4,
      std::string(PEL_TEST_BINARY_DIR) + (GetParam() ? "/font_paragraph_renderer.png" : "/font_paragraph.png"),
      std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/font_paragraph.png",
      reference_image::RasterTolerance(rgba.size()));
}

// The suffixes have to be unique and may hold only letters, digits and underscores, as gtest
// demands of parameter names.
INSTANTIATE_TEST_SUITE_P(Renderers, FontGLTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ThroughTheGraphicsInterface" : "ThroughTestPrograms";
                         });

}  // namespace
