// 10,000 textured-quad draws a frame through the OpenGL back end, against
// plain GL calls doing the same work (one program, a uniform per quad, the
// vertices streamed into the next of 500 buffers, two attribute pointers, an
// indexed draw) with the redundant binds left out by hand. Both run on the
// software renderer under a private Xvfb, in alternating order; the ratio is
// of main-thread CPU time per frame. Also reported: GL calls per quad of the
// back end, counted at the GL entry table.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GLShader.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "tests/graphicslib/GLContext.h"

namespace {

// Draws the same 10,000 quads through the back end and through direct GL calls, and compares the
// CPU time of the calling thread. TQuadScene owns the resources of both sides, which share one
// compiled program but stream into separate rings of buffers. Start must succeed before either
// frame method runs, and Stop must run while the back end and context still exist. Because the
// direct calls bypass the back end's state records, the scene has to keep GL and those records in
// step where the two meet.
constexpr int kQuads = 10000;
constexpr int kRing = 500;
constexpr double kGoal = 1.2;

const char* kVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 uv;\n"
    "varying vec2 vUv;\n"
    "void main() { vUv = uv; gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* kFragmentSource =
    "uniform vec4 color;\n"
    "varying vec2 vUv;\n"
    "void main() { gl_FragColor = color * vec4(vUv, 1.0, 1.0); }\n";

// Counts CPU time of the calling thread alone: sleeping and work done on other threads are left
// out.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// A quad of one pixel at (x, y) in clip space: {x, y, u, v} per corner.
void MakeQuad(int i, float (&out)[16]) {
  // Quads fill a 60 by 60 grid and then start over, so i = 61 and i = 3661 both land at (-0.96875,
  // -0.96875). The last column ends at 0.875, inside clip space.
  const float x = -1.0f + float(i % 60) / 32.0f;
  const float y = -1.0f + float(i / 60 % 60) / 32.0f;
  const float d = 1.0f / 32.0f;
  const float corners[16] = {x, y, 0, 0, x + d, y, 1, 0, x + d, y + d, 1, 1, x, y + d, 0, 1};
  for (int k = 0; k < 16; ++k) out[k] = corners[k];
}

struct TQuadScene {
  TGraphicsSubSystemGL* backend = nullptr;
  std::unique_ptr<TShader> shader;
  std::vector<std::unique_ptr<TBuffer>> ring;
  std::unique_ptr<TBuffer> indices;
  std::array<GLuint, kRing> plainRing{};
  GLuint plainIndices = 0;
  // Ring positions carry over between frames. With 10,000 quads and 500 buffers each buffer is
  // used 20 times a frame, and a frame ends where it began.
  int next = 0;
  int plainNext = 0;

  bool Start(TGraphicsSubSystemGL* b) {
    backend = b;
    shader = backend->NewShader();
    // The fragment source comes first. Failing here leaves no raw GL names behind, so the caller
    // may return without Stop.
    if (!shader->Compile(kFragmentSource, kVertexSource, nullptr, nullptr)) return false;
    for (int i = 0; i < kRing; ++i) ring.emplace_back(backend->NewBuffer(false, true, 200000));
    indices = backend->NewBuffer(true, true, 24);
    const uint32_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    indices->Upload(sizeof quadIndices, quadIndices);
    glGenBuffers(kRing, plainRing.data());
    glGenBuffers(1, &plainIndices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, plainIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_STATIC_DRAW);
    // The bind above went straight to GL, so the record is updated by hand; otherwise it would
    // name a buffer that is no longer bound.
    gGLState.elementBuffer = plainIndices;
    return true;
  }

  void Stop() {
    glDeleteBuffers(kRing, plainRing.data());
    glDeleteBuffers(1, &plainIndices);
    // GL may hand out deleted names again, so a record still holding one could mistake a new
    // buffer for the old.
    ForgetGLBuffer(plainIndices);
    for (GLuint name : plainRing) ForgetGLBuffer(name);
    ring.clear();
    indices.reset();
    shader.reset();
  }

  void EngineFrame() {
    const int32_t position = shader->GetAttributeLocation("position");
    const int32_t uv = shader->GetAttributeLocation("uv");
    float quad[16];
    for (int i = 0; i < kQuads; ++i) {
      MakeQuad(i, quad);
      shader->Use();
      // Green changes from each quad to the next (i = 300 gives 44 / 255), so the uniform is never
      // a repeat that could be skipped.
      shader->SetVec4("color", 1.0f, float(i & 255) / 255.0f, 0.5f, 1.0f);
      TBuffer* buffer = ring[size_t(next)].get();
      next = (next + 1) % kRing;
      buffer->Upload(sizeof quad, quad);
      indices->Bind();
      backend->SetVertexAttribute(position, 2, 16, 0, 4);
      backend->SetVertexAttribute(uv, 2, 16, 8, 4);
      backend->DrawIndexedTriangles(0, 6);
    }
  }

  void PlainFrame() {
    const GLuint program = static_cast<GLShader*>(shader.get())->GetProgram();
    const GLint color = glGetUniformLocation(program, "color");
    const GLint position = glGetAttribLocation(program, "position");
    const GLint uv = glGetAttribLocation(program, "uv");
    glUseProgram(program);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, plainIndices);
    glEnableVertexAttribArray(GLuint(position));
    glEnableVertexAttribArray(GLuint(uv));
    float quad[16];
    for (int i = 0; i < kQuads; ++i) {
      MakeQuad(i, quad);
      glUniform4f(color, 1.0f, float(i & 255) / 255.0f, 0.5f, 1.0f);
      glBindBuffer(GL_ARRAY_BUFFER, plainRing[size_t(plainNext)]);
      plainNext = (plainNext + 1) % kRing;
      // Passing null first detaches the old storage, so the driver need not wait for earlier draws
      // still reading it.
      glBufferData(GL_ARRAY_BUFFER, sizeof quad, nullptr, GL_STREAM_DRAW);
      glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
      // The pointer call captures the buffer bound at that moment, so it must follow the bind and
      // be repeated per quad; the last argument is a byte offset.
      glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
      glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
      glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    }
    // Leave GL as the back end's records say it is.
    glBindBuffer(GL_ARRAY_BUFFER, gGLState.arrayBuffer);
    // kNoGLName is a marker and not a program, so it is turned into 0, GL's name for none.
    glUseProgram(gGLState.currentProgram == kNoGLName ? 0 : gGLState.currentProgram);
  }
};

void BM_TenThousandQuadsPerFrame(benchmark::State& state) {
  std::string reason;
  TGLTestContext* context = TGLTestContext::Get(reason);
  if (!context) {
    state.SkipWithError(reason.c_str());
    return;
  }
  TGraphicsSubSystemGL backend;
  TSize size(TGLTestContext::kWidth, TGLTestContext::kHeight);
  if (!backend.Init(size, size, nullptr)) {
    state.SkipWithError("the GL back end did not initialise");
    return;
  }
  SDL_GL_SetSwapInterval(0);
  backend.SetSize(size.width, size.height, false);
  TQuadScene scene;
  if (!scene.Start(&backend)) {
    state.SkipWithError("the benchmark program did not compile");
    return;
  }
  backend.BindBackBuffer();
  backend.SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);

  int64_t engineCalls = 0;
  {
    scene.EngineFrame();  // warm: the first frame applies everything once
    glFinish();
    // Lives for one warmed-up frame and is gone before the timed loop.
    TGLCallCounter counter;
    scene.EngineFrame();
    engineCalls = counter.Total();
    glFinish();
  }

  double engineNs = 0;
  double plainNs = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      // With engineFirst true, pass 0 is the engine and pass 1 plain GL; with false they swap.
      // Either way each side runs once per iteration.
      const bool engine = (pass == 0) == engineFirst;
      const double t0 = ThreadCpuNs();
      if (engine)
        scene.EngineFrame();
      else
        scene.PlainFrame();
      const double spent = ThreadCpuNs() - t0;
      (engine ? engineNs : plainNs) += spent;
      // Finishes this side's queued work before the other side starts, after the clock was read so
      // that the wait is charged to neither.
      glFinish();
    }
    engineFirst = !engineFirst;
  }
  scene.Stop();
  const double frames = double(state.iterations());
  state.counters["engine_cpu_ms_per_frame"] = frames > 0 ? engineNs / frames / 1e6 : 0;
  state.counters["plain_gl_cpu_ms_per_frame"] = frames > 0 ? plainNs / frames / 1e6 : 0;
  // Divides total by total, so long frames weigh more than in a mean of per-iteration ratios.
  state.counters["ratio"] = plainNs > 0 ? engineNs / plainNs : 0;
  state.counters["gl_calls_per_quad"] = double(engineCalls) / kQuads;
  // Three characters of "1.200000" give "1.2"; a goal with two decimals would be cut short.
  state.SetLabel("goal: ratio <= " + std::to_string(kGoal).substr(0, 3) + " (engine / plain GL CPU time per frame)");
}
// The library's own time covers both sides and the glFinish waits, so the counters carry the
// comparison.
BENCHMARK(BM_TenThousandQuadsPerFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
