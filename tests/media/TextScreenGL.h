// Test helper of the screen tests that draw game text: the renderer the
// player installs, at one size, over the back end of the running TGLTest; an
// off-screen target of that size; and the renderer's TrueType text bridge.
// Opened in SetUp after TGLTest::SetUp, closed in TearDown (or by the
// destructor), while the back end is still there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/fonts/RendererTextBridge.h"
#include "media/fonts/TextDrawing.h"
#include "graphicslib/GraphicsInterface.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/media/FontGLSupport.h"

class TTextScreen {
 public:
  TTextScreen() = default;
  TTextScreen(const TTextScreen&) = delete;
  TTextScreen& operator=(const TTextScreen&) = delete;
  ~TTextScreen() { Close(); }

  // False when the renderer does not start.
  [[nodiscard]] bool Open(TGraphicsSubSystem& backend, int32_t width, int32_t height) {
    graphics = std::make_unique<TInstalledRenderer>(TSize(width, height));
    if (!graphics->ok) return false;
    mBackend = &backend;
    mWidth = width;
    mHeight = height;
    target = backend.NewFramebuffer();
    target->Create(true, false, false, width, height);
    graphics->get()->SetProjection(0, 0);
    textRenderer.emplace(nullptr);
    InstallRendererTextBridge(graphics->get());
    return true;
  }
  // The text renderer first (it deletes the renderer's bridge), then the
  // target and the renderer.
  void Close() {
    textRenderer.reset();
    target.reset();
    graphics.reset();
  }
  TGraphicsInterface* Renderer() const { return graphics->get(); }
  // One frame into the target: cleared to (r, g, b), `draw` run, the
  // collected sprites drawn; the target's RGBA pixels, top row first.
  template <typename Draw>
  std::vector<uint8_t> Frame(Draw&& draw, float r = 0.1f, float g = 0.1f, float b = 0.12f) {
    target->Bind();
    mBackend->SetClearColor(r, g, b, 1.0f);
    mBackend->Clear(false);
    draw();
    Renderer()->FlushSprites();
    return ReadFramebufferTopDown(*target, mWidth, mHeight);
  }

  std::unique_ptr<TInstalledRenderer> graphics;
  std::unique_ptr<TFramebuffer> target;
  std::optional<TProcessWideScope<TTextRenderer>> textRenderer;

 private:
  TGraphicsSubSystem* mBackend = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
};
