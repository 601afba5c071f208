// The player's renderer seam for tests and benchmarks that look at the
// frames the game control paints: every call goes to the real renderer
// service, and where a frame would be presented `onPresent` runs first.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "game/services/RendererService.h"

// The presentation runs `onPresent` instead, or before it with `present`.
class TPresentReader final : public TRendererService {
 public:
  // With `present`, the frame is presented after it was read.
  explicit TPresentReader(std::function<void()> onPresent, bool present = false)
      : mOnPresent(std::move(onPresent)), mPresent(present) {}
  int32_t UploadFinishedPictures() override { return mService.UploadFinishedPictures(); }
  int32_t GetSpriteCacheSize() override { return mService.GetSpriteCacheSize(); }
  void TrimSpriteCache() override { mService.TrimSpriteCache(); }
  void BeginFrame(bool background, int32_t target) override { mService.BeginFrame(background, target); }
  void EndFrame(bool present, bool composition) override { mService.EndFrame(present, composition); }
  void BeginComposedFrame(bool background) override { mService.BeginComposedFrame(background); }
  std::unique_ptr<TPicture> CreatePicture() override { return mService.CreatePicture(); }
  void SetTextureFilters(int32_t minification, int32_t magnification) override {
    mService.SetTextureFilters(minification, magnification);
  }
  void PreallocateTextures(int32_t count) override { mService.PreallocateTextures(count); }
  void SetPictureCacheSize(int32_t megabytes) override { mService.SetPictureCacheSize(megabytes); }
  void DrawSceneTransition(int32_t kind, float progress) override { mService.DrawSceneTransition(kind, progress); }
  void CaptureScreen(bool hold) override { mService.CaptureScreen(hold); }
  void ReleaseScreenCapture(bool force) override { mService.ReleaseScreenCapture(force); }
  void FillRect(const TRect& rect, uint32_t color, float alpha) override { mService.FillRect(rect, color, alpha); }
  void Present() override {
    mOnPresent();
    if (mPresent) mService.Present();
  }
  void ResetProjection() override { mService.ResetProjection(); }
  TSize GetRenderSize() override { return mService.GetRenderSize(); }

 private:
  TGraphicsRendererService mService;
  std::function<void()> mOnPresent;
  bool mPresent = false;
};
