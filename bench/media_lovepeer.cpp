// Whole frames against LÖVE 11.4 (Debian's `love`, run as a reference
// program, never linked): moving 32 × 32 sprites drawn the way a game draws
// them (TPictureIO::Draw with the object's transform), 1,000 and 10,000 a
// frame, and the empty frame. Both sides open a 1280 × 720 window without
// vsync on one private Xvfb with Mesa's llvmpipe, clear to black, draw the
// same picture (bench/peers/sprites/sprite.png) at the same positions and
// present (the engine's frames are begun as composed, as they end composed);
// each reports the wall time from one present to the next. The
// engine runs in this process, LÖVE as bench/peers/sprites; the two take
// turns (the order swapped every pair) and the ratio is the median of the
// engine's frame medians over the median of LÖVE's. Beside it each side's
// CPU time a frame over all its threads (llvmpipe draws on threads of its
// own), which a loaded machine disturbs less than the wall time.
//
// MinimalGLRatio_1000 sets the same 1,000 sprites on the engine's path
// against a minimal GL program written here: a window and context of its
// own on the same display, one 32 × 32 RGBA texture, one vertex buffer of
// the quads filled each frame and one draw call a frame, blended as the
// engine blends (goal: ratio <= 1.2).
//
// PEL_BENCH_PAIRS sets the pairs per repetition (default 5; bench/LovePeer.h);
// PEL_BENCH_OWN_PAGES=1 gives the picture a texture page of its own instead
// of a slot of an atlas page (to compare the two).
#define GL_GLEXT_PROTOTYPES 1
#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/LovePeer.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureMemory.h"
#include "media/pictures/PictureIO.h"

namespace {

using love_peer::kHeight;
using love_peer::kWidth;
using love_peer::Median;

constexpr int kWarmup = 10;

const std::string kPeer = std::string(PEL_BENCH_PEERS) + "/sprites";

// The positions of bench/peers/sprites/main.lua.
float SpriteX(int i, int frame) { return float((i * 37 + frame * 3) % (kWidth - 32)); }
float SpriteY(int i, int frame) { return float((i * 53 + frame * 2) % (kHeight - 32)); }

// The frame count of one run: about two seconds of LÖVE's frames.
int FramesFor(int sprites) { return sprites >= 10000 ? 40 : sprites >= 1000 ? 150 : 400; }

// Runs the LÖVE peer and answers the median of its frame times (ms), and
// in `cpuMs` its CPU time a frame (ms); 0 and `error` when it could not be
// run.
double RunLove(int sprites, int frames, double& cpuMs, std::string& error) {
  double cpu = -1;
  const double median = Median(love_peer::RunLove(
      kPeer, {std::to_string(sprites), std::to_string(frames), std::to_string(kWarmup)}, frames, error, &cpu));
  cpuMs = cpu / double(frames);
  return median;
}

// The engine's side: the window and the pictures, kept for the whole
// program.
class TEngineFrames {
 public:
  static TEngineFrames& Get() {
    static TEngineFrames frames;
    return frames;
  }
  const std::string& Failure() const { return mWindow.Failure(); }

  // The median frame time (ms) of `frames` frames of `sprites` sprites;
  // answers in `mainCpuMs` the main thread's CPU time a frame and in
  // `cpuMs` the process's (ms).
  double Run(int sprites, int frames, double& mainCpuMs, double& cpuMs) {
    while (int(mPictures.size()) < sprites) mPictures.push_back(std::make_unique<TPictureIO>(*mPictures.front()));
    TGraphicsInterface& renderer = mWindow.Renderer();
    std::vector<double> times;
    double main0 = 0, process0 = 0;
    auto last = std::chrono::steady_clock::now();
    const TColorBytes white;
    for (int frame = 0; frame < kWarmup + frames; ++frame) {
      if (frame == kWarmup) {
        main0 = love_peer::ThreadCpuMs();
        process0 = love_peer::ProcessCpuMs();
      }
      SDL_PumpEvents();
      renderer.BeginFrame(true, 0, EFrameEnd::kComposed);
      for (int i = 0; i < sprites; ++i)
        mPictures[size_t(i)]->Draw(TMatrix3::Translation(SpriteX(i, frame), SpriteY(i, frame)), 1.0f, white, 1.0f,
                                   nullptr);
      renderer.EndFrame(false, true);
      renderer.Present();
      const auto now = std::chrono::steady_clock::now();
      if (frame >= kWarmup) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    mainCpuMs = (love_peer::ThreadCpuMs() - main0) / double(frames);
    cpuMs = (love_peer::ProcessCpuMs() - process0) / double(frames);
    return Median(times);
  }

 private:
  TEngineFrames() {
    if (!mWindow.Failure().empty()) return;
    if (const char* own = std::getenv("PEL_BENCH_OWN_PAGES"); own && std::string(own) == "1")
      GetGraphicsInterface()->GetTextureMemory().SetSharedPictureLimit(0);
    auto first = std::make_unique<TPictureIO>();
    first->SetPath(TCompactString((kPeer + "/sprite.png").c_str()));
    if (!first->EnsureLoaded(0)) {
      mWindow.Fail("bench/peers/sprites/sprite.png did not load");
      return;
    }
    mPictures.push_back(std::move(first));
  }
  ~TEngineFrames() { mPictures.clear(); }

  love_peer::TBenchWindow mWindow;
  std::vector<std::unique_ptr<TPictureIO>> mPictures;
};

// The minimal GL program: its own window and context, made on first use
// while the engine's window is current, which it makes current again after
// each run.
class TMinimalGL {
 public:
  explicit TMinimalGL(int sprites) : mSprites(sprites) {}
  ~TMinimalGL() {
    if (!mContext) return;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(mWindow, mContext);
    glDeleteBuffers(2, mBuffers);
    glDeleteTextures(1, &mTexture);
    glDeleteProgram(mProgram);
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_DeleteContext(mContext);
    SDL_DestroyWindow(mWindow);
  }
  TMinimalGL(const TMinimalGL&) = delete;
  TMinimalGL& operator=(const TMinimalGL&) = delete;

  // The median frame time (ms) of `frames` frames; 0 and `error` when the
  // program could not start.
  double Run(int frames, std::string& error) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (!mContext && !Open(error)) {
      SDL_GL_MakeCurrent(window, context);
      return 0;
    }
    SDL_GL_MakeCurrent(mWindow, mContext);
    std::vector<double> times;
    std::vector<float> vertices(size_t(mSprites) * 16);
    auto last = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kWarmup + frames; ++frame) {
      SDL_PumpEvents();
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      for (int i = 0; i < mSprites; ++i) {
        const float x = SpriteX(i, frame), y = SpriteY(i, frame);
        const float quad[16] = {x, y, 0, 0, x + 32, y, 1, 0, x + 32, y + 32, 1, 1, x, y + 32, 0, 1};
        std::copy(quad, quad + 16, &vertices[size_t(i) * 16]);
      }
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
      glDrawElements(GL_TRIANGLES, mSprites * 6, GL_UNSIGNED_INT, nullptr);
      SDL_GL_SwapWindow(mWindow);
      const auto now = std::chrono::steady_clock::now();
      if (frame >= kWarmup) times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    SDL_GL_MakeCurrent(window, context);
    return Median(times);
  }

 private:
  bool Open(std::string& error) {
    mWindow = SDL_CreateWindow("minimal gl", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    mContext = mWindow ? SDL_GL_CreateContext(mWindow) : nullptr;
    if (!mContext) {
      error = std::string("the minimal GL program has no window: ") + SDL_GetError();
      return false;
    }
    SDL_GL_MakeCurrent(mWindow, mContext);
    SDL_GL_SetSwapInterval(0);
    const char* vertex =
        "#version 120\nattribute vec2 position; attribute vec2 uv; varying vec2 t;\n"
        "void main() { t = uv; gl_Position = vec4(position.x / 640.0 - 1.0, 1.0 - position.y / 360.0, 0.0, 1.0); }\n";
    const char* fragment =
        "#version 120\nuniform sampler2D texel; varying vec2 t;\n"
        "void main() { gl_FragColor = texture2D(texel, t); }\n";
    mProgram = glCreateProgram();
    for (const auto& [kind, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint shader = glCreateShader(GLenum(kind));
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      glAttachShader(mProgram, shader);
      glDeleteShader(shader);
    }
    glBindAttribLocation(mProgram, 0, "position");
    glBindAttribLocation(mProgram, 1, "uv");
    glLinkProgram(mProgram);
    GLint linked = 0;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    if (!linked) {
      error = "the minimal GL program's shaders did not link";
      return false;
    }
    glUseProgram(mProgram);
    glUniform1i(glGetUniformLocation(mProgram, "texel"), 0);
    // A disc, opaque inside and transparent outside, premultiplied.
    std::vector<uint8_t> pixels(32 * 32 * 4, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if ((x - 16) * (x - 16) + (y - 16) * (y - 16) > 15 * 15) continue;
        uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
        p[0] = 230, p[1] = 120, p[2] = 40, p[3] = 255;
      }
    glGenTextures(1, &mTexture);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glGenBuffers(2, mBuffers);
    glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[1]);
    std::vector<uint32_t> indices;
    for (uint32_t q = 0; q < uint32_t(mSprites); ++q)
      for (const uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(q * 4 + k);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kWidth, kHeight);
    return true;
  }

  int mSprites = 0;
  SDL_Window* mWindow = nullptr;
  SDL_GLContext mContext = nullptr;
  GLuint mProgram = 0;
  GLuint mTexture = 0;
  GLuint mBuffers[2] = {0, 0};
};

void BM_MinimalGLRatio(benchmark::State& state, int sprites, double goal) {
  TEngineFrames& engine = TEngineFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  static TMinimalGL minimal(sprites);
  const int frames = FramesFor(sprites);
  std::vector<double> ours, theirs;
  std::string error;
  for (auto _ : state) {
    for (int pair = 0; pair < love_peer::Pairs(); ++pair) {
      const bool engineFirst = pair % 2 == 0;
      double mainCpu = 0, cpu = 0;
      if (engineFirst) ours.push_back(engine.Run(sprites, frames, mainCpu, cpu));
      const double gl = minimal.Run(frames, error);
      if (gl <= 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      theirs.push_back(gl);
      if (!engineFirst) ours.push_back(engine.Run(sprites, frames, mainCpu, cpu));
    }
  }
  const double engineMs = Median(ours), glMs = Median(theirs);
  state.counters["engine_ms_per_frame"] = engineMs;
  state.counters["minimal_gl_ms_per_frame"] = glMs;
  state.counters["ratio"] = glMs > 0 ? engineMs / glMs : 0;
  state.counters["goal"] = goal;
  state.SetLabel("goal: ratio <= 1.2 (engine / a minimal GL program, one draw call a frame, wall time a frame)");
}

void BM_LovePeerRatio(benchmark::State& state, int sprites, double goal) {
  TEngineFrames& engine = TEngineFrames::Get();
  if (!engine.Failure().empty()) {
    state.SkipWithError(engine.Failure().c_str());
    return;
  }
  const int frames = FramesFor(sprites);
  std::vector<double> ours, theirs, oursMainCpu, oursCpu, theirsCpu;
  std::string error;
  auto runEngine = [&] {
    double mainCpu = 0, cpu = 0;
    ours.push_back(engine.Run(sprites, frames, mainCpu, cpu));
    oursMainCpu.push_back(mainCpu);
    oursCpu.push_back(cpu);
  };
  for (auto _ : state) {
    for (int pair = 0; pair < love_peer::Pairs(); ++pair) {
      const bool engineFirst = pair % 2 == 0;
      if (engineFirst) runEngine();
      double cpu = 0;
      const double love = RunLove(sprites, frames, cpu, error);
      if (love <= 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      theirs.push_back(love);
      theirsCpu.push_back(cpu);
      if (!engineFirst) runEngine();
    }
  }
  const double engineMs = Median(ours), loveMs = Median(theirs);
  state.counters["engine_ms_per_frame"] = engineMs;
  state.counters["engine_main_thread_cpu_ms_per_frame"] = Median(oursMainCpu);
  state.counters["engine_cpu_ms_per_frame"] = Median(oursCpu);
  state.counters["love_ms_per_frame"] = loveMs;
  state.counters["love_cpu_ms_per_frame"] = Median(theirsCpu);
  state.counters["cpu_ratio"] = Median(theirsCpu) > 0 ? Median(oursCpu) / Median(theirsCpu) : 0;
  state.counters["ratio"] = loveMs > 0 ? engineMs / loveMs : 0;
  state.counters["goal"] = goal;
  state.SetLabel("goal: ratio <= " + std::to_string(goal).substr(0, 3) + " (engine / LÖVE 11.4 wall time a frame)");
}

BENCHMARK_CAPTURE(BM_LovePeerRatio, SpritesRatio_1000, 1000, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LovePeerRatio, SpritesRatio_10000, 10000, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LovePeerRatio, EmptyFrameRatio, 0, 1.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimalGLRatio, MinimalGLRatio_1000, 1000, 1.2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
