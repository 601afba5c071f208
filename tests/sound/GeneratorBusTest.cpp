// The generator bus: its script object made through the scriptAudio seam
// (here a recording fake giving a sine), rendered like any leaf; without the
// seam it renders nothing and stays endless; off the main thread it is silent.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Services.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/ScriptAudio.h"
#include "tests/foundation/ServicesScope.h"

using namespace soundengine;

namespace {

// A stereo sine of 441 Hz at half scale, continued from call to call.
class SineSource : public IScriptAudioSource {
 public:
  explicit SineSource(std::vector<int32_t>& counts) : mCounts(counts) {}
  void FillBuffer(float* values, int32_t count) override {
    mCounts.push_back(count);
    for (int32_t i = 0; i + 1 < count; i += 2, ++mFrame) values[i] = values[i + 1] = Value(mFrame);
  }
  static float Value(int64_t frame) { return 0.5f * std::sin(2.0f * 3.14159265f * 441.0f * float(frame) / 44100.0f); }

 private:
  std::vector<int32_t>& mCounts;
  int64_t mFrame = 0;
};

class RecordingScriptAudio : public TScriptAudioService {
 public:
  std::unique_ptr<IScriptAudioSource> CreateSource(const std::string& className) override {
    classes.push_back(className);
    if (className != "Sine") return nullptr;
    return std::make_unique<SineSource>(fillCounts);
  }
  std::vector<std::string> classes;
  std::vector<int32_t> fillCounts;
};

std::unique_ptr<GeneratorBus> Generator(const std::string& className) {
  auto bus = std::make_unique<GeneratorBus>();
  bus->ClassName = className;
  bus->SampleRate = 44100;
  bus->CreateScriptSource();
  return bus;
}

TEST(GeneratorBus, RendersItsScriptSine) {
  PrepareMixer();
  RecordingScriptAudio scripts;
  TServicesScope services([&](TServices& s) { s.scriptAudio = &scripts; });
  auto bus = Generator("Sine");
  ASSERT_NE(bus->ScriptSource, nullptr);
  EXPECT_TRUE(bus->IsEndless());
  std::vector<float> out(2048);
  for (int block = 0; block < 3; ++block) {
    ASSERT_EQ(bus->Render(out.data(), 2048), 2048);
    for (int k = 0; k < 1024; ++k) {
      ASSERT_FLOAT_EQ(out[static_cast<size_t>(2 * k)], SineSource::Value(block * 1024 + k)) << block << " " << k;
      ASSERT_EQ(out[static_cast<size_t>(2 * k + 1)], out[static_cast<size_t>(2 * k)]);
    }
  }
  // The first read takes the history frame too; later ones keep it.
  EXPECT_EQ(scripts.fillCounts.front(), 2050);
  // A clone gets an object of its own; an unknown class gets none.
  auto clone = bus->Clone();
  EXPECT_EQ(scripts.classes, (std::vector<std::string>{"Sine", "Sine"}));
  EXPECT_NE(static_cast<GeneratorBus*>(clone.get())->ScriptSource, bus->ScriptSource);
  auto unknown = Generator("Nothing");
  EXPECT_EQ(unknown->ScriptSource, nullptr);
  EXPECT_EQ(unknown->Render(out.data(), 2048), 0);
  EXPECT_TRUE(unknown->IsEndless());
}

TEST(GeneratorBus, WithoutTheSeamRendersNothingAndStaysEndless) {
  TServicesScope services([](TServices& s) { s.scriptAudio = nullptr; });
  auto bus = Generator("Sine");
  EXPECT_EQ(bus->ScriptSource, nullptr);
  std::vector<float> out(64);
  EXPECT_EQ(bus->Render(out.data(), 64), 0);
  EXPECT_TRUE(bus->IsEndless());
}

TEST(GeneratorBus, OtherThreadsGetSilence) {
  PrepareMixer();
  RecordingScriptAudio scripts;
  TServicesScope services([&](TServices& s) { s.scriptAudio = &scripts; });
  auto bus = Generator("Sine");
  std::vector<float> out(256, 1.0f);
  std::thread([&] { bus->Render(out.data(), 256); }).join();
  EXPECT_TRUE(scripts.fillCounts.empty());
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

}  // namespace
