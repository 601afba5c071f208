// One frame of the demo's lighthouse keeper (demo/models/keeper.gltf) on the
// software renderer under a private Xvfb: the model's Update and Draw with
// every effect off, against a plain draw of the same meshes into one 4x
// multisampled 1024 x 1024 target with a diffuse program of this file (goal
// at most 1.2 times as long). Both finish on the device (glFinish) inside
// the timing. Reported beside the ratio: the milliseconds of a frame with
// each effect alone (toon, outline of 5 and of 7 passes, ambient
// occlusion, blob and projected shadow), the milliseconds a frame whose
// picture is drawn reduced adds for the output's mipmaps, and the heap
// allocations of one frame (goal 0: the shadow quad's upload allocates
// nothing on our side). A few frames of each side run before the timing:
// the software renderer compiles code for each new state on its first use
// (the first two model frames take 100 ms and more), which no later frame
// pays. Also reported: the milliseconds of the plain side's whole clear of
// its 4x target alone, its largest part on the software renderer and bound
// by memory (few instructions, 32 MB written), so the ratio moves with
// the machine's memory traffic. Instruction counts hold still: under
// valgrind --tool=callgrind (LP_NUM_THREADS=0, so the rasteriser runs on
// this thread) the inclusive costs of the out-of-line model and plain
// frame functions (the fourth and fifth lambdas), 60 calls each, are the
// two sides of the ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "anim3d/Model3D.h"
#include "anim3d/ModelCache.h"
#include "anim3d/ModelCamera.h"
#include "bench/BenchRatio.h"
#include "database/FieldIds.h"
#include "foundation/TextConvert.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "tests/graphicslib/GLContext.h"
#include "tests/support/TestWorld.h"

namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

// Every allocation through operator new is counted (the driver's too); a
// frame's share is the difference across it.
namespace {
void* Counted(size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace
void* operator new(size_t size) {
  if (void* p = Counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Counted(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Counted(size); }
// The replaced operator new takes its memory from malloc; GCC does not see
// that and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using anim3d::TModel3D;
using anim3d::TModelCache;

const char* const kPlainVertex = R"(
attribute vec4 inPosition;
attribute vec3 inNormal;
attribute vec4 inColor;
uniform mat4 modelViewProjectionMatrix;
varying vec3 vNormal;
varying vec4 vColor;
void main() {
  vNormal = inNormal;
  vColor = inColor / 255.0;
  gl_Position = modelViewProjectionMatrix * inPosition;
}
)";
const char* const kPlainFragment = R"(
varying vec3 vNormal;
varying vec4 vColor;
void main() {
  float light = 0.4 + 0.6 * max(dot(normalize(vNormal), vec3(0.0, 0.0, 1.0)), 0.0);
  gl_FragColor = vec4(vColor.rgb * light, vColor.a);
}
)";

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TEffect {
  const char* name;
  int32_t field;
  int32_t value;
};

void BM_KeeperFrameRatio(benchmark::State& state) {
  std::string reason;
  if (!TGLTestContext::Get(reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  const TProcessWideScope<TGraphicsSubSystem> installed(std::make_unique<TGraphicsSubSystemGL>());
  auto* backEnd = static_cast<TGraphicsSubSystemGL*>(GetGraphicsSubSystem());
  TSize size(1024, 1024);
  if (!backEnd->Init(size, size, nullptr)) {
    state.SkipWithError("the back end did not initialise");
    return;
  }
  SDL_GL_SetSwapInterval(0);
  TTestWorld world;
  TPelObjRef& outfit = world.outfit;
  auto set = [&outfit](int32_t field, int32_t value) { outfit.SetInt(field, value, ENotifyMode::Never); };
  set(fid::OutfitModelScaleFactor, 100);
  set(fid::OutfitCameraAngle, 10);
  set(fid::OutfitCameraHeight, 0);
  set(fid::OutfitModelShadow, 0);
  set(fid::OutfitModelShadowVisibility, 60);
  set(fid::OutfitModelAmbientOcclusion, 0);
  set(fid::OutfitModelOutlineWidth, 1);
  set(fid::OutfitModelToonNuances, 3);
  set(fid::OutfitLightColor, 0xFFFFFF);
  set(fid::OutfitAmbientLightColor, 0x606060);
  const TProcessWideScope<TModelCache> cache;
  const std::u16string name = FromUtf8(std::string(PEL_BENCH_SOURCE_DIR) + "/demo/models/keeper.gltf");
  TModel3D* keeper = TModelCache::Instance().GetOrLoad(name, outfit, false);
  if (!keeper || !TModelCache::Instance().SetUpModel(name)) {
    state.SkipWithError("the keeper did not load");
    return;
  }

  std::unique_ptr<TShader> plain = backEnd->NewShader();
  std::unique_ptr<TFramebuffer> target = backEnd->NewFramebuffer();
  target->CreateMultisampled(false, true, 1024, 1024);
  if (!plain->Compile(kPlainFragment, kPlainVertex, nullptr, nullptr)) {
    state.SkipWithError("the plain program did not compile");
    return;
  }
  double t = 0;
  auto modelDraw = [&] {
    t += 1000.0 / 60.0;
    keeper->Update(270);
    keeper->Draw(t, 0);
    glFinish();
  };
  auto plainDraw = [&] {
    backEnd->SetCulling(true);
    backEnd->SetDepthTest(true);
    target->Bind();
    backEnd->Clear(true);
    plain->Use();
    const TModelCamera& camera = *keeper->GetCamera();
    plain->SetMat4("modelViewProjectionMatrix",
                   MatrixProduct(camera.GetProjection(), camera.GetView(), keeper->GetSettings().modelMatrix));
    for (const TModelMesh& mesh : keeper->GetMeshes()) {
      if (!mesh.vertexBuffer) continue;
      backEnd->SetVertexAttribute(plain->GetAttributeLocation("inPosition"), 4, 72, 0, 4);
      backEnd->SetVertexAttribute(plain->GetAttributeLocation("inNormal"), 3, 72, 16, 4);
      backEnd->SetVertexAttribute(plain->GetAttributeLocation("inColor"), 4, 72, 28, 1);
      mesh.indexBuffer->Bind();
      mesh.vertexBuffer->Bind();
      backEnd->DrawIndexedTriangles(0, int32_t(mesh.faceCount * 3));
    }
    backEnd->BindBackBuffer();
    backEnd->SetCulling(false);
    backEnd->SetDepthTest(false);
    glFinish();
  };
  // The timed frames of each side and the effect frames out of line, so an
  // instruction count (valgrind --tool=callgrind, the inclusive cost of each
  // of the three) tells them apart without the warm-up frames.
  auto modelFrame = [&]() __attribute__((noinline)) { modelDraw(); };
  auto plainFrame = [&]() __attribute__((noinline)) { plainDraw(); };
  auto effectFrame = [&]() __attribute__((noinline)) { modelDraw(); };
  for (int i = 0; i < 5; ++i) {
    modelDraw();
    plainDraw();
  }
  const int64_t before = gAllocations.load();
  modelDraw();
  const int64_t allocations = gAllocations.load() - before;
  // The model's own share: Update and the draw calls' issue, the device's
  // work finished before.
  glFinish();
  const int64_t ownBefore = gAllocations.load();
  keeper->Update(270);
  const int64_t updateAllocations = gAllocations.load() - ownBefore;
  keeper->Draw(t, 0);
  const int64_t drawAllocations = gAllocations.load() - ownBefore - updateAllocations;
  glFinish();

  double modelNs = 0;
  double plainNs = 0;
  bool modelFirst = true;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    if (modelFirst) modelFrame(); else plainFrame();
    const auto b = std::chrono::steady_clock::now();
    if (modelFirst) plainFrame(); else modelFrame();
    const auto c = std::chrono::steady_clock::now();
    modelNs += std::chrono::duration<double, std::nano>(modelFirst ? b - a : c - b).count();
    plainNs += std::chrono::duration<double, std::nano>(modelFirst ? c - b : b - a).count();
    modelFirst = !modelFirst;
  }
  const double frames = double(state.iterations());
  state.counters["model_ms"] = frames > 0 ? modelNs / frames / 1e6 : 0;
  state.counters["plain_ms"] = frames > 0 ? plainNs / frames / 1e6 : 0;
  state.counters["ratio"] = plainNs > 0 ? modelNs / plainNs : 0;
  state.counters["goal"] = 1.2;
  state.counters["allocations_per_frame"] = double(allocations);
  state.counters["update_allocations"] = double(updateAllocations);
  state.counters["draw_allocations"] = double(drawAllocations);
  state.counters["goal_allocations_per_frame"] = 0;

  // The plain side's whole clear alone.
  {
    constexpr int kFrames = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      target->Bind();
      backEnd->Clear(true);
      glFinish();
    }
    backEnd->BindBackBuffer();
    state.counters["plain_clear_ms"] = Ms(std::chrono::steady_clock::now() - start) / kFrames;
  }

  // The output's mipmaps, made where the picture is drawn reduced.
  {
    constexpr int kFrames = 5;
    for (int i = 0; i < 3; ++i) {  // the first generations compile their code
      keeper->Draw(t, 0);
      keeper->GenerateOutputMipmaps();
      glFinish();
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      keeper->Update(270);
      keeper->Draw(t, 0);
      keeper->GenerateOutputMipmaps();
      glFinish();
    }
    const double reduced = Ms(std::chrono::steady_clock::now() - start) / kFrames;
    state.counters["reduced_mipmaps_ms"] = reduced - (frames > 0 ? modelNs / frames / 1e6 : 0);
  }

  // Each effect alone, a few frames each.
  const TEffect effects[] = {{"toon_ms", fid::OutfitModelUseToonShading, 1},
                             {"outline5_ms", fid::OutfitModelOutlineWidth, 10},
                             {"outline7_ms", fid::OutfitModelOutlineWidth, 14},
                             {"occlusion_ms", fid::OutfitModelAmbientOcclusion, 50},
                             {"blob_shadow_ms", fid::OutfitModelShadow, 1},
                             {"projected_shadow_ms", fid::OutfitModelShadow, 2}};
  for (const TEffect& effect : effects) {
    const bool outline = effect.field == fid::OutfitModelOutlineWidth;
    if (effect.field == fid::OutfitModelUseToonShading) {
      outfit.SetBool(effect.field, true, ENotifyMode::Never);
    } else {
      set(effect.field, effect.value);
    }
    if (outline) outfit.SetBool(fid::OutfitModelShowOutline, true, ENotifyMode::Never);
    effectFrame();  // makes the effect's resources
    constexpr int kFrames = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) effectFrame();
    state.counters[effect.name] = Ms(std::chrono::steady_clock::now() - start) / kFrames;
    outfit.SetBool(fid::OutfitModelUseToonShading, false, ENotifyMode::Never);
    outfit.SetBool(fid::OutfitModelShowOutline, false, ENotifyMode::Never);
    set(fid::OutfitModelAmbientOcclusion, 0);
    set(fid::OutfitModelShadow, 0);
  }
  plain.reset();
  target.reset();
}
BENCHMARK(BM_KeeperFrameRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace
