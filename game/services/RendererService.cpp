/*
 * Passes frame, cache and settings calls on to the installed TGraphicsInterface, looking it up
 * again on each call, so a change of renderer takes effect at once. No setting is remembered here:
 * one made while there is no renderer is dropped, and queries then answer zero. Pictures are
 * separate objects owned by whoever creates them; they can exist before the renderer and check for
 * it only when drawn.
 */
#include "game/services/RendererService.h"

#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePreload.h"

namespace {
// A TPictureIO as the loading screen uses it.
class TRendererPicture final : public TPicture {
 public:
  bool LoadFromFile(const std::u16string& path) override { return !path.empty() && mPicture.LoadFromFile(path, 0); }
  int32_t GetWidth() const override { return mPicture.GetWidth(); }
  int32_t GetHeight() const override { return mPicture.GetHeight(); }
  TPoint GetPosition() const override { return mPicture.GetPosition(); }
  void SetPosition(TPoint position) override { mPicture.SetPosition(position); }
  void Draw(double alpha) override {
    if (GetGraphicsInterface()) mPicture.Draw(TMatrix3(), static_cast<float>(alpha), TColorBytes(), 1.0f, nullptr);
  }
  void DrawPart(const TRect& part, double alpha) override {
    // A part of zero or negative width or height, such as 0 x 40, stops here and does not reach
    // the picture.
    if (GetGraphicsInterface() && part.width > 0 && part.height > 0) {
      mPicture.DrawPart(part, static_cast<float>(alpha), TColorBytes());
    }
  }

 private:
  TPictureIO mPicture;
};
}  // namespace

int32_t TGraphicsRendererService::UploadFinishedPictures() {
  if (!GetGraphicsInterface()) return 0;
  // The :: picks the free function; without it this method would call itself without end.
  return ::UploadFinishedPictures();
}

// The cache trims itself down to its limit; the per-frame size check of the
// game control has no count to compare, so it never asks.
int32_t TGraphicsRendererService::GetSpriteCacheSize() {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  return renderer ? renderer->GetSpriteCache().GetCount() : 0;
}

void TGraphicsRendererService::TrimSpriteCache() {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->GetSpriteCache().Trim();
}

void TGraphicsRendererService::BeginFrame(bool useBackgroundColor, int32_t target) {
  // A target n above 0 draws into pass framebuffer n - 1 and raises the configured count to at
  // least n; while that count is above 0, no frame can begin directly on the back buffer.
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->BeginFrame(useBackgroundColor, target);
}

// kComposed makes EndFrame compose even when its composition argument is false; that promise lets
// the renderer stay on the back buffer.
void TGraphicsRendererService::BeginComposedFrame(bool useBackgroundColor) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface())
    renderer->BeginFrame(useBackgroundColor, 0, EFrameEnd::kComposed);
}

void TGraphicsRendererService::EndFrame(bool present, bool composition) {
  // With present set the renderer presents as part of this call, so no separate Present() is
  // needed.
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->EndFrame(present, composition);
}

void TGraphicsRendererService::DrawSceneTransition(int32_t kind, float progress) {
  // Kinds 1, 2, 4, 5, 6, 8, 9 and 11 end the frame without presenting it; other kinds leave it
  // open for the caller to end. Kind 1 at progress 0.25 lays black over the frame at alpha 0.75.
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->DrawTransition(kind, progress);
}

void TGraphicsRendererService::CaptureScreen(bool hold) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->CaptureScreen(hold);
}

void TGraphicsRendererService::ReleaseScreenCapture(bool force) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->ReleaseScreenCapture(force);
}

void TGraphicsRendererService::FillRect(const TRect& rect, uint32_t color, float alpha) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->FillRect(rect, color, alpha);
}

void TGraphicsRendererService::Present() {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->Present();
}

void TGraphicsRendererService::ResetProjection() {
  // BeginFrame sets its projection with the same two zeros, so this restores the state a frame
  // starts with.
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->SetProjection(0.0f, 0.0f);
}

TSize TGraphicsRendererService::GetRenderSize() {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  return renderer ? TSize(renderer->GetRenderWidth(), renderer->GetRenderHeight()) : TSize();
}

std::unique_ptr<TPicture> TGraphicsRendererService::CreatePicture() { return std::make_unique<TRendererPicture>(); }

void TGraphicsRendererService::SetTextureFilters(int32_t minification, int32_t magnification) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->SetTextureFilters(minification, magnification);
}

void TGraphicsRendererService::PreallocateTextures(int32_t count) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->GetTextureMemory().PreallocatePages(count);
}

void TGraphicsRendererService::SetPictureCacheSize(int32_t megabytes) {
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->SetSpriteCacheSize(megabytes);
}
