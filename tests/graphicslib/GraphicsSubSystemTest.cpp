// The process-wide back end and what the interface itself implements.
#include <gtest/gtest.h>

#include <memory>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

// The slot owns the installed back end: a fall-back that replaces it and the
// shutdown delete each exactly once (ProcessWideTest holds the slot's own
// replace-and-uninstall cases); a scope deletes its back end when it ends.
TEST(GraphicsSubSystemTest, TheOneOwnerDeletesTheBackEndExactlyOnce) {
  static int sDeleted = 0;
  struct TCountingBackend : TRecordingBackend {
    ~TCountingBackend() override { ++sDeleted; }
  };
  sDeleted = 0;
  {
    TProcessWideScope<TGraphicsSubSystem> first(std::make_unique<TCountingBackend>());
    ASSERT_NE(GetGraphicsSubSystem(), nullptr);
    {
      TProcessWideScope<TGraphicsSubSystem> none(nullptr);
      EXPECT_EQ(GetGraphicsSubSystem(), nullptr);
    }
    EXPECT_EQ(GetGraphicsSubSystem(), first.Get());
    EXPECT_EQ(sDeleted, 0);
  }
  EXPECT_EQ(sDeleted, 1);
  EXPECT_EQ(GetGraphicsSubSystem(), nullptr);
}

TEST(GraphicsSubSystemTest, BaseShaderRefusesRuntimeCompilation) {
  TLogLevelScope level(0);
  TLogCapture log;
  TRecordingBackend backend;
  std::unique_ptr<TShader> shader(backend.NewShader());
  // The recording shader compiles; the interface's own Compile refuses.
  EXPECT_FALSE(shader->TShader::Compile("void main(){}", "void main(){}", nullptr, nullptr));
  EXPECT_NE(log.Text().find("SubSystem doesn't support runtime shaders"), std::string::npos) << log.Text();
}

TEST(GraphicsSubSystemTest, RecordingBackendAnswersLikeADevice) {
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  std::unique_ptr<TFramebuffer> target(backend->NewFramebuffer());
  target->Create(false, false, false, 16, 8);
  target->Bind();
  EXPECT_EQ(backend->GetRenderTarget(), target.get());
  backend->BindBackBuffer();
  EXPECT_EQ(backend->GetRenderTarget(), nullptr);
  std::unique_ptr<TTexture> texture(backend->NewTexture());
  texture->Create(false, false, false, false, 4, 2, 2);
  const uint8_t red[4] = {255, 0, 0, 255};
  texture->UploadRect(1, 1, 1, 1, red);
  EXPECT_EQ(static_cast<TRecordingTexture*>(texture.get())->Texel(1, 1, 0), 255);
  backend->SetBlendFunc(2, 6, 0, 0);
  EXPECT_EQ(backend->Last("SetBlendFunc").Text(), "SetBlendFunc(2,6,0,0)");
  EXPECT_EQ(backend->Count("Texture::UploadRect"), 1);
  texture.reset();
  target.reset();
}

}  // namespace
