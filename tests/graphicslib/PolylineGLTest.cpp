// A tessellated polyline drawn by TVertexHolder::Draw with the OpenGL back
// end under Xvfb covers the pixels its geometry says: full colour inside the core, nothing beyond the
// fade. The picture is kept as a reference (tests/fixtures/polyline_gl.ppm)
// and compared within a tolerance; PEL_WRITE_POLYLINE_PPM=<path> writes the
// drawn one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/PolylineTestSupport.h"

using namespace polyline_test;

namespace {

std::vector<uint8_t> ReadPpm(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  std::vector<uint8_t> rgb(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
  if (magic != "P6" || !in) rgb.clear();
  return rgb;
}

void WritePpm(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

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
  if (const char* out = std::getenv("PEL_WRITE_POLYLINE_PPM")) WritePpm(out, rgb, w, h);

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

  int rw = 0, rh = 0;
  const std::vector<uint8_t> reference =
      ReadPpm(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/polyline_gl.ppm", rw, rh);
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  ASSERT_EQ(reference.size(), rgb.size());
  int differing = 0;
  for (size_t i = 0; i < rgb.size(); ++i) differing += std::abs(int(rgb[i]) - int(reference[i])) > 8;
  EXPECT_LE(differing, 12) << "pixels differing from the reference";
}

}  // namespace
