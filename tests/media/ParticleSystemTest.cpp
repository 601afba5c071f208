/*
 * Drives particle systems with a hand-set clock and checks emission, reuse of records, quad
 * building, image choice, atlas packing and the calls a draw makes. The emission tests construct a
 * system from Description and call Step with rising frame numbers, which sets the clock and runs
 * one update each time. The draw tests skip emission: records and images are put in directly, Draw
 * runs against a recording back end, and the recorded calls are then compared. Several tests first
 * reset the per-thread random state, which they would otherwise inherit from tests that ran
 * earlier.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "media/particles/ParticleRandom.h"
#include "media/particles/Particles.h"
#include "media/pictures/PictureIO.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/media/ParticleTestSupport.h"

namespace {

// Time stands still until a test writes now, so an update sees just the milliseconds the test
// chose. Systems are handed the clock's address, so the clock has to be declared before them and
// outlive them.
class TFakeClock : public TParticleClock {
 public:
  uint32_t Ticks() override { return now; }
  // Step counts from this same 100000, so frame 0 is the moment at which a freshly made system was
  // constructed.
  uint32_t now = 100000;
};


// A point emitter with long-lived, fully visible particles of size 10.
TParticlesDescription Description(float perFrame, int32_t maximum, float life = 100.0f) {
  TParticlesDescription d;
  // Must not be zero, because a system with creationRate 0 creates nothing.
  d.creationRate = 1000;
  d.maximum = maximum;
  auto e = std::make_unique<PointEmitter>();
  e->centerX = 40;
  e->centerY = 30;
  SetConstant(e->life, life);
  SetConstant(e->visibility, 1);
  SetConstant(e->size, 10);
  SetConstant(e->visibilityOverLife, 1);
  SetConstant(e->sizeOverLife, 1);
  // The number emitted per 60 Hz update, fractions allowed. Tests that put in their records by
  // hand pass 0, so that nothing else is emitted.
  SetConstant(e->numberOfEmitted, perFrame);
  d.emitter = std::move(e);
  return d;
}

// 60 updates per second on whole milliseconds.
void Step(TFakeClock& clock, TParticles& particles, int frame) {
  // Worked out from the frame number instead of adding to the last time, so rounding does not pile
  // up: frames 1, 2 and 3 fall on 17, 33 and 50 ms, and frame 60 on exactly 1000 ms.
  clock.now = 100000 + static_cast<uint32_t>(std::lround(frame * 1000.0 / 60.0));
  particles.Update();
}

// Records not dead: the alive count (an expired record dies at the next
// update).
int32_t NotDead(const TParticles& p) {
  // Recounted from the records themselves, so the tests can hold it against the aliveCount that
  // the system keeps on its own.
  int32_t n = 0;
  for (const Particle& r : p.particles) n += !r.IsDead();
  return n;
}

// The unused half has to carry over to the next update; if it were dropped, nothing would ever be
// emitted. Sixty updates of 0.5 give 30 particles, and with a life of 100 seconds none has died by
// then.
TEST(ParticleSystem, HalfAParticlePerUpdateEmitsEverySecondUpdate) {
  ThreadParticleRandom().Reset();
  TFakeClock clock;
  TParticles particles(&clock);
  particles.Construct(Description(0.5f, 1000));
  int32_t previous = 0;
  for (int frame = 1; frame <= 60; ++frame) {
    Step(clock, particles, frame);
    // At most one new particle per update: the right total reached in bursts would fail here.
    EXPECT_LE(particles.aliveCount - previous, 1) << frame;
    previous = particles.aliveCount;
  }
  EXPECT_NEAR(particles.aliveCount, 30, 1);
  EXPECT_EQ(particles.aliveCount, NotDead(particles));
}

// Each update asks for 50 particles where only 10 may live. A life of 0.1 s lasts about six
// updates, so over 1200 updates, 20 seconds, the ten records die and are refilled many times.
TEST(ParticleSystem, MaximumBoundsTheLiveParticles) {
  ThreadParticleRandom().Reset();
  TFakeClock clock;
  TParticles particles(&clock);
  particles.Construct(Description(50.0f, 10, 0.1f));
  size_t records = 0;
  for (int frame = 1; frame <= 1200; ++frame) {
    Step(clock, particles, frame);
    ASSERT_LE(particles.aliveCount, 10);
    ASSERT_EQ(particles.aliveCount, NotDead(particles));
    // The length halfway through is compared with the length at the end, so slow growth would show
    // as well as a wrong size.
    if (frame == 600) records = particles.particles.size();
  }
  // Dead records are reused before any is appended: the list stays at the
  // maximum instead of growing every update.
  EXPECT_EQ(records, 10u);
  EXPECT_EQ(particles.particles.size(), 10u);
  // creationRate 0 creates nothing.
  TParticles none(&clock);
  TParticlesDescription d = Description(50.0f, 10);
  d.creationRate = 0;
  none.Construct(std::move(d));
  Step(clock, none, 200);
  EXPECT_TRUE(none.particles.empty());
}

// The clock jumps by a whole second, yet elapsed grows by only 0.05 s: one update advances by 50
// ms at most, so a stall does not turn into one huge step.
TEST(ParticleSystem, APauseAdvancesOnlyTheCappedStep) {
  TFakeClock clock;
  TParticles particles(&clock);
  particles.Construct(Description(0.0f, 10));
  particles.emitter->duration = 100.0f;
  clock.now += 1000;
  particles.Update();
  EXPECT_FLOAT_EQ(particles.emitter->elapsed, 0.05f);
  // warmup 60 runs sixty updates of 16 ms at construction.
  TParticles warm(&clock);
  TParticlesDescription d = Description(0.0f, 10);
  d.warmup = 60;
  warm.Construct(std::move(d));
  // 60 x 0.016 = 0.96 s, although the clock does not move during Construct: warm-up steps use
  // their own fixed length. The tolerance takes up the rounding of sixty float additions.
  EXPECT_NEAR(warm.emitter->elapsed, 60 * 0.016f, 1e-4);
}

TEST(ParticleSystem, VerticesAreQuadsWithPremultipliedColour) {
  ThreadParticleRandom().Reset();
  TFakeClock clock;
  TParticles particles(&clock);
  particles.Construct(Description(0.0f, 10));
  // The image covers u from 0.5 to 1 and v from 0 to 1, with its centre in the middle; the last
  // value, 2, is height over width.
  particles.images.push_back({0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.5f, 2.0f});  // twice as high as wide
  particles.particles.resize(3);
  for (Particle& p : particles.particles) {
    p.x = 100;
    p.y = 50;
    p.size = 20;
    p.life = 5;
    p.alpha = 1.0f;
    p.red = 255;
    p.sizeFactor = 1.5f;
    p.rotation = 0.25f;
  }
  particles.particles[1].age = Particle::kDead;  // dead records are not drawn
  particles.particles[2].alpha = 0.5f;
  // The result counts quads, not vertices: three records less the dead one.
  ASSERT_EQ(particles.BuildVertices(1.0f), 2);
  // A quad takes four consecutive vertices and a dead record leaves no gap, so v[0] opens the
  // first particle's quad and v[4] the third's.
  const TParticleVertex* v = particles.vertexStaging.data();
  // A full-red particle at full alpha: (255, 0, 0, 255).
  EXPECT_EQ(v[0].color[0], 255);
  EXPECT_EQ(v[0].color[1], 0);
  EXPECT_EQ(v[0].color[3], 255);
  // Half alpha: m = 128, premultiplied red 128.
  EXPECT_EQ(v[4].color[3], 128);
  EXPECT_EQ(v[4].color[0], 128);
  // Width = size / aspect = 10, centred; height 20.
  const float expected[4][4] = {{95, 40, 0.5f, 0}, {105, 40, 1, 0}, {105, 60, 1, 1}, {95, 60, 0.5f, 1}};
  // Corners run from top left clockwise around the position (100, 50): x is 100 less and plus 5, y
  // is 50 less and plus 10.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
    EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
    EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
    // Centre, rotation and scale travel with each vertex instead of being worked into x and y.
    // That is why the corners above still span 95 to 105 despite a scale of 1.5 and a rotation of
    // 0.25.
    EXPECT_EQ(v[i].centerX, 100.0f);
    EXPECT_EQ(v[i].rotation, 0.25f);
    EXPECT_EQ(v[i].scale, 1.5f);
  }
  // No images: nothing to draw.
  particles.images.clear();
  EXPECT_EQ(particles.BuildVertices(1.0f), 0);
}

// With a maximum of one long-lived particle, record 0 is the same particle throughout. 40 frames
// last about 667 ms, so at 0.1 s per image it changes about six times, enough to wrap past the
// third image.
TEST(ParticleSystem, ImagesCycleByImageChoice) {
  ThreadParticleRandom().Reset();
  TFakeClock clock;
  TParticles particles(&clock);
  TParticlesDescription d = Description(1.0f, 1);
  d.imageChoice = 0.1;
  particles.Construct(std::move(d));
  // Default images are enough, since only the chosen index is looked at. They are put in after
  // construction, so no files are needed.
  particles.images.assign(3, ParticleImage());
  std::vector<uint64_t> shown;
  for (int frame = 1; frame <= 40; ++frame) {
    Step(clock, particles, frame);
    // at throws on an empty list, so the test also fails if the first step emits nothing.
    const uint64_t index = particles.particles.at(0).imageIndex;
    // Only changes are noted, which makes the check independent of how many frames each image
    // stays.
    if (shown.empty() || shown.back() != index) shown.push_back(index);
  }
  ASSERT_GE(shown.size(), 5u);
  // The sequence has to be 0, 1, 2, 0, 1 and so on, starting at the first image and skipping none.
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], i % 3);
}

// Ten updates of 20 aim at 200 particles, about 67 for each of the three images. The bound of 20
// is far below that, so it only catches an image that is hardly ever picked.
TEST(ParticleSystem, RandomImagesAndNewRecordsGetARandomHue) {
  ThreadParticleRandom().Reset();
  TFakeClock clock;
  TParticles particles(&clock);
  TParticlesDescription d = Description(20.0f, 200);
  d.randomImage = true;
  particles.Construct(std::move(d));
  particles.images.assign(3, ParticleImage());
  for (int frame = 1; frame <= 10; ++frame) Step(clock, particles, frame);
  int seen[3] = {0, 0, 0};
  bool someHue = false;
  for (const Particle& p : particles.particles) {
    // Has to be a fatal check, because the next line uses the index on a three-element array.
    ASSERT_LT(p.imageIndex, 3u);
    ++seen[p.imageIndex];
    // A grey or white particle has three equal channels, so one difference anywhere proves that a
    // hue was given.
    someHue |= p.red != p.green || p.green != p.blue;
  }
  for (int s : seen) EXPECT_GT(s, 20);
  EXPECT_TRUE(someHue);
  uint8_t r, g, b;
  // Hue is in degrees: 0 is pure red and 240 pure blue.
  HueToRgb(0.0f, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  HueToRgb(240.0f, r, g, b);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(r, 0);
}

TEST(ParticleSystem, DescribeAndBlendMode) {
  TFakeClock clock;
  TParticles particles(&clock);
  TParticlesDescription d = Description(0.0f, 7);
  d.transferMode = "blend";
  d.imageChoice = 0.5;
  particles.Construct(std::move(d));
  // Paths set directly appear in the description without any file being loaded.
  particles.imagePaths = {"a.png", "b.png"};
  EXPECT_FALSE(particles.additive);
  std::string text;
  particles.Describe(text);
  // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of the
  // emitter's text is left open.
  EXPECT_EQ(text.rfind("{warmup=0,creationRate=1000,maximum=7,transferMode=\"blend\","
                       "images={\"pelpath:a.png\",\"pelpath:b.png\",},imageChoice=0.5,"
                       "emitter={emitterType=\"point\",",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.back(), '}');
  TParticles add(&clock);
  add.Construct(Description(0.0f, 1));
  // The description names no transferMode here, so additive is the default and "blend" above is
  // what turned it off.
  EXPECT_TRUE(add.additive);
}

TEST(ParticleSystem, AtlasSideDoublesUntilEveryImageFits) {
  int32_t side = 0;
  std::vector<TRect> rects;
  // An empty list succeeds with the smallest side, 128.
  ASSERT_TRUE(LayoutParticleAtlas({}, 16384, side, rects));
  EXPECT_EQ(side, 128);
  ASSERT_TRUE(LayoutParticleAtlas({TSize(100, 100)}, 16384, side, rects));
  EXPECT_EQ(side, 128);
  // Two images of 100 side by side need 200 pixels, so 128 holds only one of the three and the
  // side doubles once.
  ASSERT_TRUE(LayoutParticleAtlas({TSize(100, 100), TSize(100, 100), TSize(100, 100)}, 16384, side, rects));
  EXPECT_EQ(side, 256);
  ASSERT_EQ(rects.size(), 3u);
  for (size_t i = 0; i < rects.size(); ++i) {
    for (size_t j = i + 1; j < rects.size(); ++j) {
      // 101 is the image's 100 plus one free pixel, which keeps neighbours from touching. Two
      // places are apart if one lies fully left of, right of, above or below the other.
      const bool apart = rects[i].x + 101 <= rects[j].x || rects[j].x + 101 <= rects[i].x ||
                         rects[i].y + 101 <= rects[j].y || rects[j].y + 101 <= rects[i].y;
      EXPECT_TRUE(apart) << i << " " << j;
    }
  }
  // Wider than the largest side, so no doubling can help: the call reports failure and leaves side
  // at the limit.
  EXPECT_FALSE(LayoutParticleAtlas({TSize(20000, 10)}, 16384, side, rects));
  EXPECT_EQ(side, 16384);
  // The doubling stops at the largest side; what fits there is kept, in
  // order, and what does not gets an empty place.
  EXPECT_FALSE(LayoutParticleAtlas({TSize(200, 200), TSize(300, 10), TSize(40, 40)}, 256, side, rects));
  EXPECT_EQ(side, 256);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].width, 200);
  // The image 300 wide keeps its slot with width 0, so places still match the input by index and
  // the third image is not shifted.
  EXPECT_EQ(rects[1].width, 0);
  EXPECT_EQ(rects[2].width, 40);
}

}  // namespace

// Drawing through the recording back end.
namespace {

class ParticleDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer = std::make_unique<TInstalledRenderer>(TSize(800, 600));
    ASSERT_TRUE(renderer->ok);
    // Drops the calls made while the renderer was set up, so that the tests count only what
    // drawing does.
    backend->ClearCalls();
  }
  // The order matters: the system with its atlas texture goes first, then the objects that draws
  // share between systems, and the renderer last. The recording back end is a member and so
  // outlives all three.
  void TearDown() override {
    system.reset();
    ReleaseParticleDrawResources();
    renderer.reset();
  }

  // n live particles with one image.
  void Fill(int32_t n, bool additive) {
    // The records are filled by hand and no update runs, so life, size and alpha need usable
    // values here. The additive flag is set after Construct, which would otherwise decide it from
    // the description.
    system = std::make_unique<TParticles>(&clock);
    system->Construct(Description(0.0f, n));
    system->additive = additive;
    system->images.push_back(ParticleImage());
    system->atlasPixels.width = system->atlasPixels.height = 2;
    // 2 x 2 texels of four bytes each, opaque white, ready for Draw to upload as the atlas.
    system->atlasPixels.rgba.assign(16, 255);
    system->particles.resize(n);
    for (Particle& p : system->particles) {
      p.life = 10;
      p.size = 4;
      p.alpha = 1;
    }
  }

  TFakeClock clock;
  // Declared before backend, which is initialised from it, and before renderer, which must be
  // created and destroyed while the recording back end is installed.
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<TParticles> system;
};

TEST_F(ParticleDraw, BatchesOfAThousandFromConsecutiveRingBuffers) {
  Fill(2500, true);
  system->Draw(TMatrix3(), 1.0f);
  int ring = 0;
  for (const TRecordedCall& call : backend->Calls()) {
    // 144000 bytes is one full batch: 1000 quads of 144 bytes, or 36 bytes for each of a quad's
    // four vertices.
    ring += call.name == "NewBuffer" && call.args == std::vector<double>{0, 1, 144000};
  }
  // The first draw makes the whole ring at once, however many batches it needs.
  EXPECT_EQ(ring, kParticleBufferRing);
  EXPECT_EQ(backend->Last("Shader::LoadByName").text, "particleHaduken.bin");
  const auto draws = backend->Texts("DrawIndexedTriangles");
  // Six indices per quad, two triangles: 1000 quads give 6000 and the remaining 500 give 3000.
  // Each batch starts at index 0, because its vertices sit at the front of a buffer of its own.
  EXPECT_EQ(draws, (std::vector<std::string>{"DrawIndexedTriangles(0,6000)", "DrawIndexedTriangles(0,6000)",
                                               "DrawIndexedTriangles(0,3000)"}));
  // Vertex uploads: 1000, 1000 and 500 quads of 144 bytes, into three
  // different buffers taken in ring order.
  std::vector<const void*> buffers;
  std::vector<double> bytes;
  for (const TRecordedCall& call : backend->Calls()) {
    if (call.name != "Buffer::Upload") continue;
    auto* buffer = static_cast<const TRecordingBuffer*>(call.object);
    // Index data is uploaded through the same call and would upset the list of vertex uploads.
    if (buffer->IsIndexBuffer()) continue;
    buffers.push_back(call.object);
    bytes.push_back(call.args.at(0));
  }
  EXPECT_EQ(bytes, (std::vector<double>{144000, 144000, 72000}));
  ASSERT_EQ(buffers.size(), 3u);
  EXPECT_NE(buffers[0], buffers[1]);
  EXPECT_NE(buffers[1], buffers[2]);
  // Additive batches, then the normal blend restored.
  const auto blends = backend->Texts("SetBlendFunc");
  EXPECT_EQ(blends, (std::vector<std::string>{"SetBlendFunc(2,2,0,0)", "SetBlendFunc(2,2,0,0)",
                                                "SetBlendFunc(2,2,0,0)", "SetBlendFunc(2,6,0,0)"}));
  // Six attributes are set again for each of the three batches, as each one reads from a different
  // buffer.
  EXPECT_EQ(backend->Count("SetVertexAttribute"), 3 * 6);
  // The atlas texture was made and bound to unit 0.
  EXPECT_EQ(backend->Count("Texture::Create"), 1);
  EXPECT_EQ(backend->Last("Texture::Bind").Text(), "Texture::Bind(0)");

  // mvp_mat is the transform times the renderer's projection.
  const TMatrix3 shift = TMatrix3::Translation(5, 7);
  backend->ClearCalls();
  system->Draw(shift, 1.0f);
  const TRecordedCall mvp = backend->Last("Shader::SetMat4");
  EXPECT_EQ(mvp.text, "mvp_mat");
  // The order of the factors counts: the shift is applied first and the projection after it.
  const TMatrix4 expected = TMatrix4::Multiply(shift.ToMatrix4(), (*renderer)->GetProjection());
  ASSERT_EQ(mvp.args.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(float(mvp.args[size_t(i)]), expected.m[i]) << i;
  // The next draw continues in the ring and reuses the shared objects.
  EXPECT_EQ(backend->Count("NewBuffer"), 0);
  EXPECT_EQ(backend->Count("Texture::Create"), 0);
}

TEST_F(ParticleDraw, BlendModeAndEmptySystems) {
  Fill(3, false);
  system->particles[1].age = Particle::kDead;
  system->Draw(TMatrix3(), 1.0f);
  // The first call is for the single batch and the second restores the normal blend. They look
  // alike because this system draws with the normal blend itself.
  EXPECT_EQ(backend->Texts("SetBlendFunc"),
            (std::vector<std::string>{"SetBlendFunc(2,6,0,0)", "SetBlendFunc(2,6,0,0)"}));
  EXPECT_EQ(backend->Last("DrawIndexedTriangles").Text(), "DrawIndexedTriangles(0,12)");  // the dead one left out
  // No images: nothing drawn.
  backend->ClearCalls();
  system->images.clear();
  system->Draw(TMatrix3(), 1.0f);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
}

}  // namespace

// Images decoded through the picture layer.
namespace {

// A width x height PNG whose texel (x, y) is (x * 40, y * 40, 7, alpha(x, y)).
void WriteAlphaPng(const std::string& path, int32_t width, int32_t height, uint8_t (*alpha)(int32_t, int32_t)) {
  TPictureIO picture;
  picture.SetSize(width, height);
  picture.SetAlpha(true);
  // A fatal check in a helper ends only the helper; the calling test runs on.
  ASSERT_TRUE(picture.Create(true));
  uint8_t* p = picture.GetPixels();
  for (int32_t y = 0; y < height; ++y) {
    // SetPixel returns the place of the next texel, so texels have to be written row by row
    // without a gap. Colours wrap at 256: x = 7 gives 280 - 256 = 24, which does not matter to
    // tests that look only at sizes.
    for (int32_t x = 0; x < width; ++x) p = picture.SetPixel(p, uint8_t(x * 40), uint8_t(y * 40), 7, alpha(x, y));
  }
  ASSERT_TRUE(picture.SaveToFile(FromUtf8(path), false));
}

TEST_F(ParticleDraw, SeveralImagesArePackedIntoOneAtlas) {
  TTestTempDir dir;
  WriteAlphaPng(dir / "a.png", 4, 2, [](int32_t, int32_t) -> uint8_t { return 255; });
  WriteAlphaPng(dir / "b.png", 3, 5, [](int32_t x, int32_t) -> uint8_t { return x == 1 ? 255 : 0; });
  system = std::make_unique<TParticles>(&clock);
  TParticlesDescription d = Description(0.0f, 4);
  d.images = {dir / "a.png", dir / "b.png"};
  // Only the first image is given a centre; the second must fall back to 0.5.
  d.imageCenters = {{0.25f, 1.0f}};
  system->Construct(std::move(d));
  ASSERT_EQ(system->images.size(), 2u);
  EXPECT_EQ(system->atlasPixels.width, 128);
  const ParticleImage& a = system->images[0];
  const ParticleImage& b = system->images[1];
  EXPECT_FLOAT_EQ(a.tw, 4 / 128.0f);
  EXPECT_FLOAT_EQ(b.th, 5 / 128.0f);
  EXPECT_FLOAT_EQ(b.aspect, 5 / 3.0f);
  EXPECT_EQ(a.centerX, 0.25f);
  EXPECT_EQ(b.centerX, 0.5f);
  // Each image sits in its own rectangle with its own pixels.
  system->particles.resize(1);
  // One live record gives Draw something to do, so that it gets as far as uploading the atlas.
  system->particles[0].life = 1;
  system->Draw(TMatrix3(), 1.0f);
  TRecordingTexture* atlas = static_cast<TRecordingTexture*>(system->atlasTexture.get());
  ASSERT_TRUE(atlas);
  // Frames are stored as fractions of the atlas side, so multiplying by 128 gives back the pixel
  // position.
  const int32_t ax = static_cast<int32_t>(a.tx * 128), ay = static_cast<int32_t>(a.ty * 128);
  const int32_t bx = static_cast<int32_t>(b.tx * 128), by = static_cast<int32_t>(b.ty * 128);
  // Texel (3, 1) of the first image was written as red 3 x 40 = 120 and green 1 x 40 = 40.
  EXPECT_EQ(atlas->Texel(ax + 3, ay + 1, 0), 120);
  EXPECT_EQ(atlas->Texel(ax + 3, ay + 1, 1), 40);
  EXPECT_EQ(atlas->Texel(ax + 3, ay + 1, 3), 255);
  // Texel (1, 4) of the second image has green 4 x 40 = 160. Only column 1 is opaque there, so the
  // neighbour in column 2 must have alpha 0; a shift by one pixel would show.
  EXPECT_EQ(atlas->Texel(bx + 1, by + 4, 1), 160);
  EXPECT_EQ(atlas->Texel(bx + 1, by + 4, 3), 255);
  EXPECT_EQ(atlas->Texel(bx + 2, by + 4, 3), 0);
  EXPECT_TRUE(system->atlasPixels.rgba.empty());  // released once uploaded
}

// The atlas grows no larger than the back end's largest texture: the images
// that fit keep their frames in order, each one left out is logged, and an
// image that does not load gets no frame.
TEST_F(ParticleDraw, TheAtlasStopsAtTheLargestTextureAndSaysWhatIsLeftOut) {
  TTestTempDir dir;
  WriteAlphaPng(dir / "big.png", 100, 100, [](int32_t, int32_t) -> uint8_t { return 255; });
  WriteAlphaPng(dir / "small.png", 20, 10, [](int32_t, int32_t) -> uint8_t { return 255; });
  // Has to be set before LoadImages, which limits the atlas by it.
  backend->maxTextureSize = 128;
  system = std::make_unique<TParticles>(&clock);
  TLogCapture log;
  system->LoadImages({dir / "big.png", dir / "missing.png", dir / "big.png", dir / "small.png"});
  EXPECT_EQ(system->imagePaths.size(), 4u) << "every path stays in the list";
  // The missing file and the second big picture drop out. Two pictures of 100 do not fit into 128,
  // but the 20 x 10 one still fits beside the first, so frame 1 is the small picture.
  ASSERT_EQ(system->images.size(), 2u);
  EXPECT_EQ(system->atlasPixels.width, 128);
  EXPECT_FLOAT_EQ(system->images[0].tw, 100 / 128.0f);
  EXPECT_FLOAT_EQ(system->images[1].tw, 20 / 128.0f);
  EXPECT_TRUE(log.Contains("missing.png\" could not be loaded"));
  EXPECT_TRUE(log.Contains("big.png\" (100x100) does not fit into the largest atlas (128x128)"));
  EXPECT_EQ(LargestParticleAtlasSide(), 128) << "the back end's largest texture";
}

TEST(ParticleImages, ImageEmitterReadsAPictureFile) {
  TTestTempDir dir;
  WriteAlphaPng(dir / "dots.png", 5, 3, [](int32_t x, int32_t y) -> uint8_t { return x == y ? 200 : 100; });
  ImageEmitter e;
  e.LoadImage(dir / "dots.png", ImageEmitter::kModeColor);
  EXPECT_EQ(e.imageWidth, 5);
  // Positions are x, y pairs. Only the diagonal, with alpha 200, is taken and alpha 100 is not,
  // which leaves three points in a 5 x 3 picture.
  EXPECT_EQ(e.positions, (std::vector<float>{0, 0, 1, 1, 2, 2}));
  ASSERT_EQ(e.colors.size(), 3u);
  // Red is in the lowest byte, then green, then blue; the mask leaves out the top byte.
  // Premultiplied by alpha 200, the 80 would have become about 63.
  EXPECT_EQ(e.colors[2] & 0xFFFFFF, 80u | (80u << 8) | (7u << 16));  // not premultiplied
  TLogCapture log;
  e.LoadImage(dir / "none.png", ImageEmitter::kModeAlpha);
  // A failed load also clears the positions left by the picture loaded before.
  EXPECT_TRUE(e.positions.empty());
}

}  // namespace
