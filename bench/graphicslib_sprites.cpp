// 10,000 sprites of 32 × 32 a frame into a 1280 × 720 render target on the
// software renderer under a private Xvfb: through DrawScaledTexture one by
// one and through the batched DrawTexture path, beside plain GL drawing the
// same quads with the same program (one draw per quad, and one draw for all).
// The four run in the same iteration in rotating order; reported are the
// main-thread CPU time per sprite as ratios engine / plain GL (goals: ≤ 1.5
// one by one, ≤ 1.2 batched) and GL calls per sprite.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GLShader.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "tests/graphicslib/GLContext.h"

namespace {

constexpr int kSprites = 10000;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Each one-by-one pass goes round the ring 20 times (10,000 / 500), so a buffer is refilled only
// after 499 other draws have used different ones.
constexpr int kRing = 500;

// Counts only the calling thread's CPU time: time spent blocked, and work done on other threads,
// is left out.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The modulus keeps the whole quad inside the target: x is at most 1247, so the right edge is at
// most 1279. Sprite 100 lands at x = 3700 % 1248 = 1204, y = 5300 % 688 = 484.
float SpriteX(int i) { return float((i * 37) % (kWidth - 32)); }
float SpriteY(int i) { return float((i * 53) % (kHeight - 32)); }

// Holds what the four drawing paths share. Start must run before any of them, and Stop while the
// renderer and the GL context still exist.
struct TSpriteScene {
  TGraphicsInterface* renderer = nullptr;
  TTextureEntry* entry = nullptr;
  GLuint program = 0;
  GLint position = -1, uv = -1, color = -1;
  std::array<GLuint, kRing> ring{};
  GLuint bigBuffer = 0, indices = 0;
  int next = 0;
  std::vector<float> all;

  void Start(TGraphicsInterface* r) {
    renderer = r;
    std::vector<uint8_t> pixels(32 * 32 * 4, 255);
    if (!renderer->GetTextureMemory().CreateTexture(entry, pixels.data(), 32, 32, 4, 32 * 4, true)) entry = nullptr;
    // The cast relies on the GL back end being the installed one. Using the engine's own program
    // keeps shader cost equal on both sides.
    program = static_cast<GLShader*>(renderer->GetProgram(kProgramTextured))->GetProgram();
    position = glGetAttribLocation(program, "position");
    uv = glGetAttribLocation(program, "uv");
    color = glGetUniformLocation(program, "color");
    glGenBuffers(kRing, ring.data());
    glGenBuffers(1, &bigBuffer);
    glGenBuffers(1, &indices);
    std::vector<uint32_t> list;
    // Two triangles per quad: q = 1 gives 4, 5, 6, 4, 6, 7. The first six indices also serve every
    // single-quad draw.
    for (uint32_t q = 0; q < uint32_t(kSprites); ++q) {
      const uint32_t b = q * 4;
      list.insert(list.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.size() * 4), list.data(), GL_STATIC_DRAW);
    all.resize(size_t(kSprites) * 16);
  }
  void Stop() {
    glDeleteBuffers(kRing, ring.data());
    glDeleteBuffers(1, &bigBuffer);
    glDeleteBuffers(1, &indices);
    // GL may hand a deleted name out again, so no record of the old buffers may remain.
    for (GLuint name : ring) ForgetGLBuffer(name);
    ForgetGLBuffer(bigBuffer);
    ForgetGLBuffer(indices);
    if (entry) renderer->GetTextureMemory().FreeTexture(entry);
  }

  void EngineOneByOne() {
    const TMatrix3 identity;
    for (int i = 0; i < kSprites; ++i)
      renderer->DrawScaledTexture(entry, identity, SpriteX(i), SpriteY(i), 32, 1.0f, 1.0f, false, TColorBytes{},
                                  nullptr, false);
  }
  void EngineBatched() {
    const TMatrix3 identity;
    renderer->BeginBatch();
    for (int i = 0; i < kSprites; ++i)
      renderer->DrawTexture(entry, identity, TRect(0, 0, 32, 32), SpriteX(i), SpriteY(i), 32, 32, 1.0f, false,
                            TColorBytes{}, nullptr, false);
    renderer->EndBatch();
  }
  // Writes 16 floats to v: four corners of x, y, u, v, in the order the index list expects. Sprite
  // 1 starts 37, 53, 0, 0 and its opposite corner is 69, 85, 1, 1.
  static void Quad(int i, float* v) {
    const float x = SpriteX(i), y = SpriteY(i);
    const float q[16] = {x, y, 0, 0, x + 32, y, 1, 0, x + 32, y + 32, 1, 1, x, y + 32, 0, 1};
    std::copy(q, q + 16, v);
  }
  // These calls go straight to GL, past the back end's records, so End must follow. Only the color
  // uniform is set by the plain paths; any other keeps the value it already has in the program.
  void Begin() {
    glUseProgram(program);
    renderer->GetTextureMemory().GetEntryTexture(entry)->Bind(0);
    glEnableVertexAttribArray(GLuint(position));
    glEnableVertexAttribArray(GLuint(uv));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
  }
  void End() {
    // Leave GL as the back end's records say it is.
    glBindBuffer(GL_ARRAY_BUFFER, gGLState.arrayBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gGLState.elementBuffer);
    glUseProgram(gGLState.currentProgram == kNoGLName ? 0 : gGLState.currentProgram);
  }
  // Costs seven GL calls per sprite, besides those of Begin and End.
  void PlainOneByOne() {
    Begin();
    float v[16];
    for (int i = 0; i < kSprites; ++i) {
      Quad(i, v);
      glUniform4f(color, 1, 1, 1, 1);
      glBindBuffer(GL_ARRAY_BUFFER, ring[size_t(next)]);
      next = (next + 1) % kRing;
      // Passing null first detaches the old storage, so the upload need not wait for a draw still
      // reading it.
      glBufferData(GL_ARRAY_BUFFER, sizeof v, nullptr, GL_STREAM_DRAW);
      glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
      // The pointer calls capture the buffer bound at that moment, so they must be repeated after
      // each ring bind. A vertex is 16 bytes, with uv at byte 8.
      glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
      glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    }
    End();
  }
  void PlainBatched() {
    Begin();
    // Building the vertices stays inside the timed path, as the engine also has to compute its own
    // for each sprite.
    for (int i = 0; i < kSprites; ++i) Quad(i, &all[size_t(i) * 16]);
    glUniform4f(color, 1, 1, 1, 1);
    glBindBuffer(GL_ARRAY_BUFFER, bigBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * 4), nullptr, GL_STREAM_DRAW);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * 4), all.data(), GL_STREAM_DRAW);
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_INT, nullptr);
    End();
  }
};

void BM_TenThousandSprites(benchmark::State& state) {
  std::string reason;
  if (!TGLTestContext::Get(reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  // Declared outside the inner block so that the renderer is destroyed before the back end it
  // draws through.
  const TProcessWideScope<TGraphicsSubSystem> backend(std::make_unique<TGraphicsSubSystemGL>());
  {
    TGraphicsInterface renderer(true, 1, false, false, false, TSize(kWidth, kHeight));
    TSize render(kWidth, kHeight);
    TRect viewport;
    if (!renderer.Init(TSize(kWidth, kHeight), render, viewport)) {
      state.SkipWithError("the renderer did not initialise");
      return;
    }
    SDL_GL_SetSwapInterval(0);
    TSpriteScene scene;
    scene.Start(&renderer);
    renderer.BeginFrame(false, 0);
    // Warm every path once, then count GL calls of the two engine paths.
    scene.EngineOneByOne();
    scene.EngineBatched();
    glFinish();
    int64_t oneByOneCalls = 0;
    int64_t batchedCalls = 0;
    {
      TGLCallCounter counter;
      scene.EngineOneByOne();
      oneByOneCalls = counter.Total();
      // Without the reset, the batched total would include the one-by-one calls.
      counter.Reset();
      scene.EngineBatched();
      batchedCalls = counter.Total();
    }
    glFinish();
    double ns[4] = {};
    int rotation = 0;
    for (auto _ : state) {
      for (int k = 0; k < 4; ++k) {
        // With rotation 1 the order is 1, 2, 3, 0. Over four iterations each path takes each
        // position once, which evens out the effect of what ran before it.
        const int which = (k + rotation) % 4;
        const double t0 = ThreadCpuNs();
        switch (which) {
          case 0: scene.EngineOneByOne(); break;
          case 1: scene.PlainOneByOne(); break;
          case 2: scene.EngineBatched(); break;
          default: scene.PlainBatched(); break;
        }
        // The clock is read before glFinish, so the wait is not charged, yet the queue is drained
        // before the next path starts.
        ns[which] += ThreadCpuNs() - t0;
        glFinish();
      }
      rotation = (rotation + 1) % 4;
    }
    renderer.EndFrame(false, false);
    // Must come before the block ends, because the texture is freed through the renderer.
    scene.Stop();
    const double sprites = double(state.iterations()) * kSprites;
    state.counters["engine_one_ns_per_sprite"] = sprites > 0 ? ns[0] / sprites : 0;
    state.counters["plain_one_ns_per_sprite"] = sprites > 0 ? ns[1] / sprites : 0;
    state.counters["engine_batched_ns_per_sprite"] = sprites > 0 ? ns[2] / sprites : 0;
    state.counters["plain_batched_ns_per_sprite"] = sprites > 0 ? ns[3] / sprites : 0;
    // Both sums cover the same number of sprites, so the totals divide directly.
    state.counters["ratio_one_by_one"] = ns[1] > 0 ? ns[0] / ns[1] : 0;
    state.counters["ratio_batched"] = ns[3] > 0 ? ns[2] / ns[3] : 0;
    state.counters["gl_calls_per_sprite_one"] = double(oneByOneCalls) / kSprites;
    state.counters["gl_calls_per_sprite_batched"] = double(batchedCalls) / kSprites;
    state.SetLabel("goals: ratio_one_by_one <= 1.5, ratio_batched <= 1.2");
  }
}
// The time the library itself reports spans all four paths and their glFinish calls; the counters
// hold the separate results.
BENCHMARK(BM_TenThousandSprites)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
