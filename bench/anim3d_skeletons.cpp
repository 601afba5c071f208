// 100 skeletons of 20 bones and 30 region slots, all on one atlas page each,
// posed (SetTime, world transforms) and drawn every frame into a 640 x 480
// render target on the software renderer under a private Xvfb. Reported:
// milliseconds a frame for posing and drawing together (goal 8, half a 60 Hz
// frame, the frame finished on the device) and for posing alone (goal 1),
// and the draw calls a frame. On the software renderer most of a finished
// frame is its rasteriser's threads filling the 3,000 quads: the frame's
// time on the calling thread (processor time, submission included) is
// reported beside it as cpu_frame_ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "anim3d/BonesAttachmentLoader.h"
#include "anim3d/BonesSystem.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Skeleton.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "media/pictures/PictureIO.h"
#include "tests/graphicslib/GLContext.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 20;
constexpr int kSlots = 30;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPage = 256;

// A chain of 20 bones, 30 slots with a 16 x 16 region each (region k of the
// page), and "wave": every bone turns back and forth over 1 s.
std::string SkeletonText() {
  std::string bones = "{\"name\":\"b0\"}", slots, skin, timelines;
  for (int b = 1; b < kBones; ++b)
    bones += ",{\"name\":\"b" + std::to_string(b) + "\",\"parent\":\"b" + std::to_string(b - 1) +
             "\",\"x\":6,\"length\":6}";
  for (int s = 0; s < kSlots; ++s) {
    const std::string name = "s" + std::to_string(s);
    slots += std::string(s ? "," : "") + "{\"name\":\"" + name + "\",\"bone\":\"b" + std::to_string(s % kBones) +
             "\",\"attachment\":\"r" + std::to_string(s) + "\"}";
    skin += std::string(s ? "," : "") + "\"" + name + "\":{\"r" + std::to_string(s) +
            "\":{\"width\":16,\"height\":16,\"rotation\":" + std::to_string(s * 7) + "}}";
  }
  for (int b = 0; b < kBones; ++b)
    timelines += std::string(b ? "," : "") + "\"b" + std::to_string(b) +
                 "\":{\"rotate\":[{\"time\":0,\"angle\":-10},{\"time\":0.5,\"angle\":10},{\"time\":1,\"angle\":-10}]}";
  return "{\"skeleton\":{},\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":{\"default\":{" + skin +
         "}},\"animations\":{\"wave\":{\"bones\":{" + timelines + "}}}}";
}

std::string AtlasText() {
  std::string text = "\npage.png\nsize: 256,256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
  for (int s = 0; s < kSlots; ++s)
    text += "r" + std::to_string(s) + "\n  rotate: false\n  xy: " + std::to_string((s % 15) * 16) + ", " +
            std::to_string((s / 15) * 16) + "\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";
  return text;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_HundredSkeletonsRatio(benchmark::State& state) {
  std::string reason;
  if (!TGLTestContext::Get(reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  const TProcessWideScope<TGraphicsSubSystem> backend(std::make_unique<TGraphicsSubSystemGL>());
  TGraphicsInterface renderer(true, 1, false, false, false, TSize(kWidth, kHeight));
  const TProcessWideScope<TGraphicsInterface> installed(&renderer);
  TSize render(kWidth, kHeight);
  TRect viewport;
  if (!renderer.Init(TSize(kWidth, kHeight), render, viewport)) {
    state.SkipWithError("the renderer did not initialise");
    return;
  }
  SDL_GL_SetSwapInterval(0);

  const std::string skeleton = SkeletonText(), atlas = AtlasText();
  std::vector<uint8_t> page(size_t(kPage) * kPage * 4);
  for (size_t i = 0; i < page.size(); i += 4) {
    page[i] = uint8_t(i * 7);
    page[i + 1] = uint8_t(i / 1024);
    page[i + 2] = 128;
    page[i + 3] = 255;
  }
  std::vector<std::unique_ptr<BonesSystem_Spine>> systems;
  for (int k = 0; k < kSkeletons; ++k) {
    auto system = std::make_unique<BonesSystem_Spine>();
    if (!system->LoadFromMemory(u"bench.json", u"", reinterpret_cast<const uint8_t*>(skeleton.data()),
                                int32_t(skeleton.size()), reinterpret_cast<const uint8_t*>(atlas.data()),
                                int32_t(atlas.size())) ||
        system->StartAnimationByName("wave", true) != 0) {
      state.SkipWithError("the skeleton did not load");
      return;
    }
    // The page's picture comes from memory: the benchmark keeps no files.
    spine::Skeleton* posed = system->GetSkeleton(0);
    spine::Attachment* first = posed->getDrawOrder().front()->getAttachment();
    auto* region = static_cast<spine::RegionAttachment*>(first);
    auto* record = static_cast<BonesTexture*>(region->region.atlasRegion->page->getRendererObject());
    std::vector<uint8_t> pixels = page;
    if (!record->picture->UploadBuffer(pixels.data(), kPage, kPage, 4)) {
      state.SkipWithError("the page did not upload");
      return;
    }
    system->SetPosition(0, float(40 + (k % 10) * 60), float(40 + (k / 10) * 45));
    systems.push_back(std::move(system));
  }

  float t = 0;
  auto pose = [&] {
    for (int k = 0; k < kSkeletons; ++k) {
      systems[size_t(k)]->SetTime(0, t + float(k) * 0.01f, true);
      systems[size_t(k)]->GetSkeleton(0)->updateWorldTransform();
    }
  };
  auto frame = [&] {
    renderer.BeginFrame(true, 0);
    for (int k = 0; k < kSkeletons; ++k) {
      systems[size_t(k)]->SetTime(0, t + float(k) * 0.01f, true);
      systems[size_t(k)]->Draw(0, TMatrix3(), 1, 1, 1, 1);
    }
    renderer.EndFrame(false, false);
    glFinish();
  };
  frame();
  int64_t drawCalls = 0;
  {
    TGLCallCounter counter;
    frame();
    drawCalls = counter.Count("DrawElements");
  }
  double frameMs = 0, poseMs = 0, cpuMs = 0;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMs();
    frame();
    cpuMs += ThreadCpuMs() - cpuStart;
    const auto middle = std::chrono::steady_clock::now();
    pose();
    const auto end = std::chrono::steady_clock::now();
    frameMs += Ms(middle - start);
    poseMs += Ms(end - middle);
  }
  const double frames = double(state.iterations());
  state.counters["frame_ms"] = frames > 0 ? frameMs / frames : 0;
  state.counters["goal_frame_ms"] = 8;
  state.counters["cpu_frame_ms"] = frames > 0 ? cpuMs / frames : 0;
  state.counters["pose_ms"] = frames > 0 ? poseMs / frames : 0;
  state.counters["goal_pose_ms"] = 1;
  state.counters["draw_calls_per_frame"] = double(drawCalls);
  systems.clear();
}
BENCHMARK(BM_HundredSkeletonsRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
