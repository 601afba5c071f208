// A tessellated polyline drawn by TVertexHolder::Draw with the OpenGL back
// end under Xvfb covers the pixels its geometry says: full colour inside the core, nothing beyond the
// fade. The picture is kept as a reference (tests/fixtures/polyline_gl.png)
// and compared within a tolerance; the drawn one is written beside the test
// binary (polyline_gl.png).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/PolylineTestSupport.h"
#include "tests/support/ReferenceImage.h"

using namespace polyline_test;

namespace {

class PolylineGL : public TGLTest {
 protected:
  void Start() {
    renderer = std::make_unique<TInstalledRenderer>(TSize(TGLTestContext::kWidth, TGLTestContext::kHeight), true);
    ASSERT_TRUE(renderer->ok);
    backend->BindBackBuffer();
    (*renderer)->SetProjection(0, 0);
  }
  ~PolylineGL() override { renderer.reset(); }
  std::unique_ptr<TInstalledRenderer> renderer;
};

TEST_F(PolylineGL, DrawnPolylineCoversItsGeometry) {
  const std::vector<TPointD> line = {{8, 10}, {40, 12}, {52, 40}, {20, 54}, {12, 30}};
  const double width = 6.0;
  const TVertexHolder holder = CollectUniform(line, width, JointBevel, CapRound);
  ASSERT_GT(holder.GetCount(), 0);

  Start();
  backend->SetClearColor(0, 0, 0, 1);
  backend->Clear(false);
  holder.Draw();  // "color2.bin" from the built-in archives
  const std::vector<uint8_t> rgb = ReadBackBuffer();
  const int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;

  double t = 1, R = 0;
  WidthToCoreAndFade(width, t, R);
  int inside = 0, outside = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = DistanceToPolyline({x + 0.5, y + 0.5}, line);
      const uint8_t value = rgb[(size_t(y) * w + x) * 3];
      if (d < t - 0.75) {
        EXPECT_GE(value, 250) << x << "," << y;
        ++inside;
      } else if (d > width / 2 + R + 1.5) {
        EXPECT_EQ(value, 0) << x << "," << y;
        ++outside;
      }
    }
  }
  EXPECT_GT(inside, 100);
  EXPECT_GT(outside, 1000);

  reference_image::ExpectMatchesReference(rgb, w, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/polyline_gl.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/polyline_gl.png",
                                          {.level = 8, .maxFarSamples = 12});
}

}  // namespace
