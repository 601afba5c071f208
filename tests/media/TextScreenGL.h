// Test helper of the screen tests that draw game text: the renderer the
// player installs, at one size, over the back end of the running TGLTest; an
// off-screen target of that size; and the renderer's TrueType text bridge.
// Opened in SetUp after TGLTest::SetUp, closed in TearDown (or by the
// destructor), while the back end is still there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/fonts/RendererTextBridge.h"
#include "media/fonts/TextDrawing.h"
#include "tests/graphicslib/InstalledRenderer.h"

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

  std::unique_ptr<TInstalledRenderer> graphics;
  std::unique_ptr<TFramebuffer> target;
  std::optional<TProcessWideScope<TTextRenderer>> textRenderer;
};
