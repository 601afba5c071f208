/*
 * Checks how emitters run through their cycle, place new particles and move them, and how they
 * describe themselves as text. Spawn draws the starting values and position, UpdateParticle then
 * applies the over-life curves, and Advance moves the emitter's own cycle. The draws come from the
 * calling thread's generator, so tests reset it before spawning to get repeatable particles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "media/particles/Emitter.h"
#include "media/particles/ParticleRandom.h"
#include "tests/media/ParticleTestSupport.h"

namespace {

constexpr float kPi = 3.14159265f;


// The reset makes two calls with equal emitters give the same list, in the same order.
std::vector<Particle> SpawnMany(Emitter& e, int n) {
  ThreadParticleRandom().Reset();
  std::vector<Particle> out(n);
  for (Particle& p : out) e.Spawn(p);
  return out;
}

TEST(ParticleEmitter, AdvanceLoopsThenHolds) {
  // With the default duration of 1, two loops are over at 2.5 and the position holds at 1; zero
  // loops means no end, so 2.5 is halfway through the third cycle.
  const struct {
    int32_t loops;
    float after;
    float position;
  } cases[] = {{2, 2.5f, 1.0f}, {2, 1.5f, 0.5f}, {1, 1.5f, 1.0f}, {0, 2.5f, 0.5f}};
  for (const auto& k : cases) {
    Emitter e;
    e.loops = k.loops;
    // Rounded because the float quotient may fall just below the whole number: 2.5 / 0.05 must
    // give 50 steps.
    const int steps = static_cast<int>(std::lround(k.after / 0.05f));
    for (int i = 0; i < steps; ++i) e.Advance(0.05f);
    EXPECT_NEAR(e.cyclePosition, k.position, 0.06f) << k.loops << " " << k.after;
  }
  Emitter held;
  held.loops = 2;
  // 100 steps make 5 units of time, far past two loops, yet both values must stay put.
  for (int i = 0; i < 100; ++i) held.Advance(0.05f);
  EXPECT_EQ(held.cyclePosition, 1.0f);
  EXPECT_EQ(held.completedLoops, 2);
}

TEST(ParticleEmitter, CircleSpawnsInItsRing) {
  CircleEmitter e;
  e.centerX = 100;
  e.centerY = 50;
  e.innerRadius = 10;
  e.radius = 20;
  int inner = 0;
  const auto particles = SpawnMany(e, 4000);
  for (const Particle& p : particles) {
    const float d = std::hypot(p.x - 100, p.y - 50);
    EXPECT_GE(d, 10 - 1e-3f);
    EXPECT_LE(d, 20 + 1e-3f);
    // A distance under 15 means sqrt(r) < 0.5, so r < 0.25. Spreading evenly over the ring's area
    // would give (225 - 100) / (400 - 100), about 0.42, instead.
    if (d < 15) ++inner;
  }
  // distance = sqrt(r) * 10 + 10: a quarter lies inside 15.
  EXPECT_NEAR(inner / 4000.0, 0.25, 0.03);
  // With equal radii the ring has no width, and particles land on the circle itself.
  e.innerRadius = e.radius;
  for (const Particle& p : SpawnMany(e, 200)) EXPECT_NEAR(std::hypot(p.x - 100, p.y - 50), 20, 1e-3);
}

TEST(ParticleEmitter, SquareSpawnsInItsCornerSquares) {
  SquareEmitter e;
  e.innerRadius = 10;
  e.radius = 20;
  int quadrant[4] = {0, 0, 0, 0};
  for (const Particle& p : SpawnMany(e, 4000)) {
    EXPECT_GE(std::fabs(p.x), 10.0f);
    EXPECT_LE(std::fabs(p.x), 20.0f);
    EXPECT_GE(std::fabs(p.y), 10.0f);
    EXPECT_LE(std::fabs(p.y), 20.0f);
    // Two comparisons form the index: (15, -12) counts in 1, (-15, 12) in 2. Both coordinates keep
    // at least 10 from the axes, so no particle falls between quadrants.
    ++quadrant[(p.x > 0) + 2 * (p.y > 0)];
  }
  for (int q : quadrant) EXPECT_NEAR(q / 4000.0, 0.25, 0.03);
}

TEST(ParticleEmitter, BoxAndLineSpawnOnTheirSegments) {
  BoxEmitter box;
  box.centerX = 200;
  box.centerY = 30;
  // sizeX is the full width around the centre, so x runs from 200 - 50 to 200 + 50; with sizeY
  // left at 0, y does not vary.
  box.sizeX = 100;
  double sum = 0;
  for (const Particle& p : SpawnMany(box, 4000)) {
    EXPECT_EQ(p.y, 30.0f);
    EXPECT_GE(p.x, 150.0f);
    EXPECT_LE(p.x, 250.0f);
    sum += p.x;
  }
  EXPECT_NEAR(sum / 4000, 200, 2.0);

  LineEmitter line;
  line.length = 10;
  // A quarter turn puts the line on the y axis; x is compared with a tolerance because the cosine
  // of the float angle is not exactly 0.
  line.angle = kPi / 2;
  line.Advance(0.0f);  // refreshes the direction
  for (const Particle& p : SpawnMany(line, 500)) {
    EXPECT_NEAR(p.x, 0.0f, 1e-5);
    EXPECT_LE(std::fabs(p.y), 10.0f + 1e-5f);
  }
}

TEST(ParticleEmitter, SameCallsGiveTheSameParticles) {
  PointEmitter e;
  SetConstant(e.life, 2);
  e.velocity.SetFromList(std::vector<float>{0, 1, 0, 5});
  e.emissionDirection.SetFromList(std::vector<float>{0, 0, 0, 6});
  SetConstant(e.velocityOverLife, 1);
  auto run = [&] {
    std::vector<Particle> particles = SpawnMany(e, 50);
    // 0.96 is 0.016 * 60: the second argument ages the particle, the third scales its motion.
    for (Particle& p : particles) e.UpdateParticle(p, 0.016f, 0.96f);
    return particles;
  };
  const auto a = run();
  const auto b = run();
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].direction, b[i].direction);
    EXPECT_EQ(a[i].velocity, b[i].velocity);
  }
  // Guards against a generator that repeats one number, which would pass the comparisons above.
  EXPECT_NE(a[0].velocity, a[1].velocity);
}

TEST(ParticleEmitter, FastAtan2AnswersAsTheEffectsWereTunedOn) {
  // Straight up and down: a full turn, not a quarter.
  EXPECT_EQ(FastAtan2(1, 0), 6.2831855f);
  // Compared exactly, since std::atan2 would give a quarter turn, -1.5708, and change the rotation
  // of particles that move straight up or down.
  EXPECT_EQ(FastAtan2(-1, 0), -6.2831855f);
  EXPECT_EQ(FastAtan2(0, 0), 0.0f);
  // The flat half is the polynomial itself, with pi on the left side.
  EXPECT_NEAR(FastAtan2(1, 1), kPi / 4, 0.006);
  EXPECT_NEAR(FastAtan2(0.5f, -1), kPi - std::atan(0.5f), 0.006);
  EXPECT_NEAR(FastAtan2(-0.5f, -1), -kPi + std::atan(0.5f), 0.006);
  // The steep half adds a full turn with the sign of y.
  EXPECT_NEAR(FastAtan2(1, 1e-6f), kPi / 2 + 2 * kPi, 1e-5);
  EXPECT_NEAR(FastAtan2(1, -1e-6f), kPi / 2 + 2 * kPi, 1e-5);
  EXPECT_NEAR(FastAtan2(-1, 1e-6f), -kPi / 2 - 2 * kPi, 1e-5);
  EXPECT_NEAR(FastAtan2(2, 1), std::atan2(2.0f, 1.0f) + 2 * kPi, 0.006);
  EXPECT_NEAR(FastAtan2(-2, -1), std::atan2(-2.0f, -1.0f) - 2 * kPi, 0.006);
  // Modulo a full turn it stays close to the true angle everywhere.
  for (float a = -3.1f; a < 3.1f; a += 0.01f) {
    // Finds the whole turns to take off. For a = 2 the steep half answers about 8.28, and (8.28 -
    // 2) / 6.28 rounds to 1.
    const float turns = std::round((FastAtan2(std::sin(a), std::cos(a)) - a) / (2 * kPi));
    EXPECT_NEAR(FastAtan2(std::sin(a), std::cos(a)) - turns * 2 * kPi, a, 0.006) << a;
  }
}

TEST(ParticleEmitter, UpdateMovesAndFadesOverLife) {
  PointEmitter e;
  SetConstant(e.life, 1);
  SetConstant(e.visibility, 1);
  SetConstant(e.weight, 2);
  SetConstant(e.weightOverLife, 1);
  e.directionToRotation = true;
  e.directionToRotationOffset = 1.0f;
  Particle p;
  ThreadParticleRandom().Reset();
  e.Spawn(p);
  e.UpdateParticle(p, 0.1f, 6.0f);
  // No visibilityOverLife keys: alpha 0; no velocityOverLife: no motion
  // but the weight pulls down (+y), and the rotation follows it: straight
  // down is a full turn (the effects were tuned on that), so the particle
  // keeps its offset's direction.
  EXPECT_EQ(p.alpha, 0.0f);
  EXPECT_EQ(p.x, 0.0f);
  // Weight 2 times its over-life factor 1 times the step of 6 gives 12.
  EXPECT_FLOAT_EQ(p.y, 12.0f);
  // The rotation is the offset less the direction: 1 - 2 * pi.
  EXPECT_FLOAT_EQ(p.rotation, 1.0f - 2 * kPi);
  SetConstant(e.visibilityOverLife, 0.5f);
  e.colorOverLife.SetFromList(std::vector<float>{0, float(0x0000FF)});
  e.UpdateParticle(p, 0.1f, 6.0f);
  EXPECT_FLOAT_EQ(p.alpha, 0.5f);
  // Red sits in the low byte of a colour, so 0x0000FF is full red.
  EXPECT_EQ(p.red, 255);
  EXPECT_FLOAT_EQ(p.age, 0.2f);
}

// Stands in for the picture loader: it knows one path, records the last one asked for, and leaves
// the pixels untouched when it refuses.
class TFakeImageLoader : public TParticleImageLoader {
 public:
  bool LoadPixels(const std::u16string& path, TParticlePixels& pixels) override {
    lastPath = path;
    // The path has a backslash, so the load succeeds only if the emitter has converted the slash
    // it was given.
    if (path != u"pics\\spark.png") return false;
    pixels.width = 4;
    pixels.height = 2;
    pixels.rgba.assign(4 * 2 * 4, 0);
    // (1, 0) opaque red, (3, 1) alpha 128 green, (2, 1) alpha 127.
    uint8_t* t = &pixels.rgba[(0 * 4 + 1) * 4];
    t[0] = 255, t[3] = 255;
    t = &pixels.rgba[(1 * 4 + 3) * 4];
    t[1] = 200, t[3] = 128;
    // One below the alpha of 128 that still emits, which pins the threshold.
    pixels.rgba[(1 * 4 + 2) * 4 + 3] = 127;
    return true;
  }
  std::u16string lastPath;
};

TEST(ParticleEmitter, ImageEmitsFromItsOpaquePixels) {
  TFakeImageLoader loader;
  // Declared after loader, so the installation ends before the loader is destroyed.
  const TProcessWideScope<TParticleImageLoader> installed(&loader);
  ImageEmitter e;
  e.centerX = 10;
  e.centerY = 20;
  e.LoadImage("pics/spark.png", ImageEmitter::kModeColor);
  EXPECT_EQ(loader.lastPath, u"pics\\spark.png");
  // Positions are x, y pairs in picture pixels, row by row.
  ASSERT_EQ(e.positions, (std::vector<float>{1, 0, 3, 1}));
  // Packed with alpha on top and red lowest: alpha 128 and green 200 give 0x8000C800.
  EXPECT_EQ(e.colors, (std::vector<uint32_t>{0xFF0000FF, 0x8000C800}));
  bool sawGreen = false;
  for (const Particle& p : SpawnMany(e, 100)) {
    // Half the picture size, (2, 1), is taken off and the centre added: pixel (1, 0) lands at (9,
    // 19) and (3, 1) at (11, 20).
    const bool first = p.x == 1 - 2 + 10 && p.y == 0 - 1 + 20;
    const bool second = p.x == 3 - 2 + 10 && p.y == 1 - 1 + 20;
    EXPECT_TRUE(first || second) << p.x << "," << p.y;
    if (second) sawGreen = p.green == 200 && p.red == 0;
  }
  EXPECT_TRUE(sawGreen);
  // A missing picture leaves no emitting pixels: positions stay unset.
  e.LoadImage("pics/missing.png", ImageEmitter::kModeAlpha);
  EXPECT_TRUE(e.positions.empty());
  Particle p;
  // A marker value: Spawn must leave it alone when there are no positions to choose from.
  p.x = 77;
  ThreadParticleRandom().Reset();
  e.Spawn(p);
  EXPECT_EQ(p.x, 77.0f);

  std::string text;
  e.Describe(text);
  // Finding the text at position 0 makes this a test of the beginning. The description keeps the
  // forward slash.
  EXPECT_EQ(text.rfind("{emitterType=\"image\",image=\"pelpath:pics/missing.png\",imageType=\"alpha\",center={", 0), 0u);
}

TEST(ParticleEmitter, DescribeWrapsThePropertiesByKind) {
  const std::unique_ptr<Emitter> e = Emitter::Create("point");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Kind(), EEmitterKind::Point);
  EXPECT_EQ(Emitter::Create("nonsense"), nullptr);
  e->loops = 3;
  e->velocityOverLife.SetFromList(std::vector<float>{0, 2});
  std::string text;
  e->Describe(text);
  EXPECT_EQ(text.rfind("{emitterType=\"point\",center={0,0},length=0,angle=0,sizeX=0,sizeY=0,radius=0,"
                       "innerRadius=0,duration=1.0,loops=3,directionToRotation=false,"
                       "directionToRotationOffset=0,emissionDirection={-10000,},",
                       0),
            0u)
      << text;
  // The commas around it make sure a whole property is matched.
  EXPECT_NE(text.find(",velocityOverLife={0,2.0},"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 18), ",colorOverLife={}}");
  std::string basic;
  Emitter().Describe(basic);
  EXPECT_EQ(basic.rfind("{emitterType=\"basic\",center=", 0), 0u);
}

}  // namespace

namespace {

// The draws every kind shares, without the kind's position.
struct TCommonOnly : PointEmitter {
  using Emitter::SpawnCommon;
};

TEST(ParticleEmitter, SpawnCommonDrawsTheSharedValuesOnly) {
  TCommonOnly e;
  SetConstant(e.life, 3);
  SetConstant(e.weight, 2);
  e.centerX = 50;
  Particle p;
  // Marker values: the position must survive, although centerX is 50, while the age must go back
  // to 0.
  p.x = 7;
  p.age = 9;
  ThreadParticleRandom().Reset();
  e.SpawnCommon(p);
  EXPECT_EQ(p.life, 3.0f);
  EXPECT_EQ(p.weight, 2.0f);
  EXPECT_EQ(p.age, 0.0f);
  EXPECT_EQ(p.x, 7.0f);  // the position is the kind's
}

}  // namespace
