// A particle system drawn by the OpenGL back end under Xvfb shows its
// particles where the emitter is. PEL_WRITE_PARTICLES_PPM=<path> writes the
// drawn picture.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "media/particles/ParticleRandom.h"
#include "media/particles/Particles.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"

namespace {

// A clock that moves when the test says so, which makes the number of particles independent of the
// machine's speed.
class TStepClock : public TParticleClock {
 public:
  uint32_t Ticks() override { return now; }
  uint32_t now = 5000;
};

class ParticleGL : public TGLTest {
 protected:
  void Start() {
    renderer = std::make_unique<TInstalledRenderer>(TSize(TGLTestContext::kWidth, TGLTestContext::kHeight), true);
    ASSERT_TRUE(renderer->ok);
    backend->BindBackBuffer();
    (*renderer)->SetProjection(0, 0);
  }
  // The order matters: the particle system and the shared draw resources belong to the graphics
  // context, so they go while the renderer is still there.
  ~ParticleGL() override {
    particles.reset();
    ReleaseParticleDrawResources();
    renderer.reset();
  }
  std::unique_ptr<TInstalledRenderer> renderer;
  // Declared before particles, which keep a pointer to it, so it outlives them.
  TStepClock clock;
  std::unique_ptr<TParticles> particles;
};

TEST_F(ParticleGL, ParticlesAppearAtTheEmitter) {
  Start();
  ThreadParticleRandom().Reset();
  TParticlesDescription d;
  d.creationRate = 10;
  d.maximum = 10;
  auto emitter = std::make_unique<PointEmitter>();
  emitter->centerX = 40;
  emitter->centerY = 20;
  const std::vector<float> one = {0, 1, 0, 1};
  // An even list without a separator is cut in half, so lower and upper are both 100 and the draw
  // is constant.
  emitter->life.SetFromList(std::vector<float>{0, 100, 0, 100});
  emitter->visibility.SetFromList(one);
  emitter->size.SetFromList(std::vector<float>{0, 6, 0, 6});
  // Without keys here the alpha would be 0 and nothing would show.
  emitter->visibilityOverLife.SetFromList(std::vector<float>{0, 1});
  emitter->sizeOverLife.SetFromList(std::vector<float>{0, 1});
  emitter->numberOfEmitted.SetFromList(std::vector<float>{0, 1});
  emitter->colorOverLife.SetFromList(std::vector<float>{0, float(0xFFFFFF)});
  d.emitter = std::move(emitter);
  particles = std::make_unique<TParticles>(&clock);
  particles->Construct(std::move(d));
  particles->images.push_back(ParticleImage());
  // A 2 x 2 picture of opaque white, 2 * 2 * 4 = 16 bytes, filled in by hand so no image file is
  // needed.
  particles->atlasPixels.width = particles->atlasPixels.height = 2;
  particles->atlasPixels.rgba.assign(16, 255);
  for (int i = 0; i < 3; ++i) {
    clock.now += 17;
    particles->Update();
  }
  // Without a living particle the picture would stay black, so the test stops here.
  ASSERT_GT(particles->aliveCount, 0);

  backend->SetClearColor(0, 0, 0, 1);
  backend->Clear(false);
  particles->Draw(TMatrix3(), 1.0f);
  const std::vector<uint8_t> rgb = ReadBackBuffer();
  const int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
  if (const char* out = std::getenv("PEL_WRITE_PARTICLES_PPM")) {  // for a look by eye
    std::ofstream file(out, std::ios::binary);
    // The header of a binary PPM; the pixels follow as plain RGB bytes, the layout rgb already
    // has.
    file << "P6\n" << w << ' ' << h << "\n255\n";
    file.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  }
  // A 6 x 6 white quad centred on the spawn point (40.5, 20.5): x 37.5..43.5.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = rgb[(size_t(y) * w + x) * 3];
      // Both bands keep clear of the quad's edges, and the pixels between them are not checked, as
      // an edge at 37.5 cuts through a pixel.
      const bool inside = x >= 38 && x <= 42 && y >= 18 && y <= 22;
      const bool outside = x < 36 || x > 45 || y < 16 || y > 25;
      if (inside) {
        EXPECT_GE(v, 250) << x << "," << y;
      }
      if (outside) {
        EXPECT_EQ(v, 0) << x << "," << y;
      }
    }
  }
}

}  // namespace
