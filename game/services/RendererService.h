// The renderer seam filled by the 2D renderer and the picture layer: frames
// through the installed TGraphicsInterface, pictures as TPictureIO. The
// player installs it in the services record; until a renderer exists
// (GetGraphicsInterface() null) frames and pictures draw nothing.
#pragma once

#include "game/services/AppServices.h"

class TGraphicsRendererService final : public TRendererService {
 public:
  int32_t UploadFinishedPictures() override;
  int32_t GetSpriteCacheSize() override;
  void TrimSpriteCache() override;
  void BeginFrame(bool useBackgroundColor, int32_t target) override;
  void EndFrame(bool present, bool composition) override;
  void BeginComposedFrame(bool useBackgroundColor) override;
  void DrawSceneTransition(int32_t kind, float progress) override;
  void CaptureScreen(bool hold) override;
  void ReleaseScreenCapture(bool force) override;
  void FillRect(const TRect& rect, uint32_t color, float alpha) override;
  void Present() override;
  void ResetProjection() override;
  TSize GetRenderSize() override;
  std::unique_ptr<TPicture> CreatePicture() override;
  void SetTextureFilters(int32_t minification, int32_t magnification) override;
  void PreallocateTextures(int32_t count) override;
  void SetPictureCacheSize(int32_t megabytes) override;
};
