// Test helper: a renderer (TGraphicsInterface) over the back end already
// installed, initialised at one size and installed process-wide; the
// destructor puts the renderer installed before back and deletes this one
// (before the test removes its back end).
//
//   TInstalledRenderer renderer(TSize(64, 64));
//   ASSERT_TRUE(renderer.ok);
//   renderer->GetProgram(kProgramColor2) ...
#pragma once

#include <memory>
#include <optional>

#include "graphicslib/GraphicsInterface.h"

class TInstalledRenderer {
 public:
  explicit TInstalledRenderer(TSize size, bool nearest = false)
      : mRenderer(std::make_unique<TGraphicsInterface>(nearest, 1, false, false, false, size)) {
    TSize render = size;
    TRect viewport;
    ok = mRenderer->Init(size, render, viewport);
    mInstalled.emplace(mRenderer.get());
  }
  ~TInstalledRenderer() {
    mInstalled.reset();
    mRenderer.reset();
  }
  TInstalledRenderer(const TInstalledRenderer&) = delete;
  TInstalledRenderer& operator=(const TInstalledRenderer&) = delete;

  TGraphicsInterface* operator->() const { return mRenderer.get(); }
  TGraphicsInterface* get() const { return mRenderer.get(); }

  bool ok = false;

 private:
  std::unique_ptr<TGraphicsInterface> mRenderer;
  std::optional<TProcessWideScope<TGraphicsInterface>> mInstalled;
};
