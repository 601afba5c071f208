// Particle systems: one update and one vertex build of 10,000 and 50,000
// live particles against a plain loop over the same records doing the same
// curve evaluations, motion and quad writing. ratio = engine / reference;
// goal: ratio <= 1.5. ns_per_particle is the engine's time per particle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "media/particles/ParticleRandom.h"
#include "media/particles/Particles.h"

namespace {

// Times a particle system against a hand-written loop over a copy of the same particles. The
// benchmark builds one TBench for each particle count, whose constructor has the system emit its
// particles and then copies them. Each iteration then runs one engine step and one reference step,
// timed separately, and the totals give the ratio. Time comes from a hand-moved clock, so a step
// covers the same span however long the machine takes over it.
class TStepClock : public TParticleClock {
 public:
  uint32_t Ticks() override { return now; }
  uint32_t now = 1000;
};

// Both keys sit at position 0, one with the low and one with the high value, so the range does not
// change along its axis.
void Constant(ValueCurveRange& range, float lo, float hi) { range.SetFromList(std::vector<float>{0, lo, 0, hi}); }

// A fountain: long-lived particles that move, turn, fade and shrink.
std::unique_ptr<Emitter> Fountain() {
  auto e = std::make_unique<CircleEmitter>();
  e->radius = 50;
  // At 0.016 a step a life of 1e6 lasts over 60 million steps, so no particle dies and the count
  // stays at n throughout the run.
  Constant(e->life, 1e6f, 1e6f);
  Constant(e->visibility, 0.5f, 1.0f);
  Constant(e->size, 4, 12);
  Constant(e->velocity, 0.5f, 2.0f);
  Constant(e->emissionDirection, 0, 6.28f);
  Constant(e->spin, 0.01f, 0.05f);
  Constant(e->weight, 0.1f, 0.2f);
  // The lists are pairs of position and value: full speed at birth, half at mid-life, none at the
  // end.
  e->velocityOverLife.SetFromList(std::vector<float>{0, 1, 0.5f, 0.5f, 1, 0});
  e->sizeOverLife.SetFromList(std::vector<float>{0, 1, 1, 0.2f});
  e->visibilityOverLife.SetFromList(std::vector<float>{0, 0, 0.1f, 1, 1, 0});
  e->spinOverLife.SetFromList(std::vector<float>{0, 1});
  e->weightOverLife.SetFromList(std::vector<float>{0, 1});
  return e;
}

// The clock is declared before the system because the system is built with its address and must be
// destroyed first.
struct TBench {
  TStepClock clock;
  TParticles system{&clock};
  std::vector<Particle> plain;
  std::vector<TParticleVertex> plainVertices;

  explicit TBench(int32_t n) {
    ThreadParticleRandom().Reset();
    TParticlesDescription d;
    d.creationRate = n;
    d.maximum = n;
    d.emitter = Fountain();
    d.emitter->numberOfEmitted.SetFromList(std::vector<float>{0, static_cast<float>(n)});
    system.Construct(std::move(d));
    system.images.push_back(ParticleImage());
    clock.now += 16;
    system.Update();  // emits all n
    // Copied only after the emitting update, so both sides start from identical records.
    plain = system.particles;
    plainVertices.resize(plain.size() * 4);
  }

  void Engine() {
    clock.now += 16;
    system.Update();
    benchmark::DoNotOptimize(system.BuildVertices(1.0f));
    benchmark::ClobberMemory();
  }

  // The same work written as one flat loop.
  void Reference() {
    const Emitter& e = *system.emitter;
    const float dt = 0.016f;
    // Speeds, spin and weight are per particle frame; this scales them to the 0.016 step, which
    // matches the 16 ticks Engine adds.
    const float s = dt / kParticleFrameTime;
    const ParticleImage& img = system.images[0];
    TParticleVertex* out = plainVertices.data();
    for (Particle& p : plain) {
      p.age += dt;
      const float a = p.age / p.life;
      const float speed = e.velocityOverLife.Evaluate(a) * p.velocity;
      p.x += std::cos(p.direction) * speed * s;
      p.y += std::sin(p.direction) * speed * s;
      p.y += e.weightOverLife.Evaluate(a) * p.weight * s;
      p.rotation += e.spinOverLife.Evaluate(a) * p.spin * s;
      p.sizeFactor = e.sizeOverLife.Evaluate(a);
      p.alpha = e.visibilityOverLife.Evaluate(a) * p.visibility;
      const float k = p.size / img.aspect;
      // Full alpha gives 256 and is capped at 255 to fit a byte; 0.5 gives 128. The colours are
      // multiplied by it, so a red of 200 becomes 100.
      const int32_t m = std::min(static_cast<int32_t>(p.alpha * 256.0f), 255);
      const uint8_t c[4] = {static_cast<uint8_t>(m * p.red / 255), static_cast<uint8_t>(m * p.green / 255),
                            static_cast<uint8_t>(m * p.blue / 255), static_cast<uint8_t>(m)};
      // The corners stay unturned and unscaled; each vertex carries the centre, rotation and size
      // factor instead.
      const float l = p.x - 0.5f * k, r = p.x + 0.5f * k, t = p.y - 0.5f * p.size, b = p.y + 0.5f * p.size;
      *out++ = {l, t, 0, 0, {c[0], c[1], c[2], c[3]}, p.x, p.y, p.rotation, p.sizeFactor};
      *out++ = {r, t, 1, 0, {c[0], c[1], c[2], c[3]}, p.x, p.y, p.rotation, p.sizeFactor};
      *out++ = {r, b, 1, 1, {c[0], c[1], c[2], c[3]}, p.x, p.y, p.rotation, p.sizeFactor};
      *out++ = {l, b, 0, 1, {c[0], c[1], c[2], c[3]}, p.x, p.y, p.rotation, p.sizeFactor};
    }
    benchmark::DoNotOptimize(plainVertices.data());
    benchmark::ClobberMemory();
  }
};

// Every iteration runs both sides, so the library's own time covers their sum; only the counters
// tell them apart.
void BM_ParticlesUpdateDraw(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int32_t n = static_cast<int32_t>(state.range(0));
  TBench bench(n);
  double engineNs = 0, referenceNs = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    // Alternate the order so neither side always runs on a warm cache.
    const auto t0 = Clock::now();
    if (engineFirst) bench.Engine(); else bench.Reference();
    const auto t1 = Clock::now();
    if (engineFirst) bench.Reference(); else bench.Engine();
    const auto t2 = Clock::now();
    const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
    // The flag must still hold this iteration's order here, so it flips only after both times are
    // booked.
    engineNs += engineFirst ? first : second;
    referenceNs += engineFirst ? second : first;
    engineFirst = !engineFirst;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ns_per_particle"] = engineNs / iterations / n;
  state.counters["reference_ns_per_particle"] = referenceNs / iterations / n;
  state.counters["ratio"] = referenceNs > 0 ? engineNs / referenceNs : 0;
  state.SetLabel("goal: ratio <= 1.5");
}

BENCHMARK(BM_ParticlesUpdateDraw)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace
