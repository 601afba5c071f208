// Scaled pictures: drawn once through the "revAA.bin" magnification filter
// at twice their size, then down to the scaled size; the result is taken
// over as the texture of a new page of texture memory.
#include <algorithm>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"

namespace {

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

}  // namespace

bool TGraphicsInterface::QueueScaledTexture(TTextureEntry*& entry, const uint8_t* pixels, int32_t width,
                                            int32_t height, int32_t bytesPerTexel, int32_t, float scale) {
  entry = new TTextureEntry();
  entry->width = width;
  entry->height = height;
  if (!pixels || width <= 0 || height <= 0) return true;
  TScaledTextureJob job;
  job.entry = entry;
  job.width = width;
  job.height = height;
  job.scale = scale;
  const size_t texels = size_t(width) * size_t(height);
  if (bytesPerTexel == 3) {
    job.pixels.resize(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
      job.pixels[i * 4 + 0] = pixels[i * 3 + 0];
      job.pixels[i * 4 + 1] = pixels[i * 3 + 1];
      job.pixels[i * 4 + 2] = pixels[i * 3 + 2];
      job.pixels[i * 4 + 3] = 255;
    }
  } else {
    job.pixels.assign(pixels, pixels + texels * 4);
  }
  mScaledJobs.push_back(std::move(job));
  return true;
}

void TGraphicsInterface::DrawUnitQuad(TShader* shader) {
  TGraphicsSubSystem* backend = Backend();
  const bool up = backend->upsideDown;
  const float v[16] = {0, 0, 0, up ? 1.0f : 0.0f, 1, 0, 1, up ? 1.0f : 0.0f,
                       1, 1, 1, up ? 0.0f : 1.0f, 0, 1, 0, up ? 0.0f : 1.0f};
  AdvanceRing()->Upload(sizeof v, v);
  mQuadIndexBuffer->Bind();
  SetLayoutPositionUv(shader);
  backend->DrawIndexedTriangles(0, 6);
}

void TGraphicsInterface::RenderScaledTexture(TScaledTextureJob& job) {
  TGraphicsSubSystem* backend = Backend();
  const int32_t w2 = int32_t(float(job.width) * job.scale);
  const int32_t h2 = int32_t(float(job.height) * job.scale);
  // A scaled size that truncates to nothing gets no page (the entry stays
  // without pieces and draws nothing).
  if (w2 <= 0 || h2 <= 0) return;
  std::unique_ptr<TTexture> source(backend->NewTexture());
  std::unique_ptr<TFramebuffer> doubled(backend->NewFramebuffer());
  std::unique_ptr<TFramebuffer> scaled(backend->NewFramebuffer());
  source->Create(true, true, false, false, kChannelsRGBA, job.width, job.height);
  source->Upload(job.pixels.data());
  source->SetWrapMode(kWrapClamp, 0.0f, 0.0f, 0.0f, 0.0f);
  TMatrix4 unit;
  MatrixOrtho(unit, 0.0f, 1.0f, 1.0f, 0.0f);
  // Both passes copy (one, zero) into targets cleared to transparent, so
  // transparent parts of the picture stay (0, 0, 0, 0).
  backend->SetBlendFunc(kBlendOne, kBlendZero, 0, 0);
  backend->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);

  doubled->Create(false, false, false, job.width * 2, job.height * 2);
  doubled->Bind();
  backend->Clear(false);
  if (!mScaledRevAA) mScaledRevAA = backend->NewShader();
  if (!mScaledRevAA->IsLoaded()) static_cast<void>(mScaledRevAA->LoadByName("revAA.bin"));
  mScaledRevAA->Use();
  mScaledRevAA->SetMat4("mvp_mat", unit);
  mScaledRevAA->SetInt("tex", 0);
  mScaledRevAA->SetFloat("depth", 0.0f);
  mScaledRevAA->SetVec2("resolution", float(job.width), float(job.height));
  mScaledRevAA->SetVec2("bias", 0.0f, 0.0f);
  source->Bind(0);
  DrawUnitQuad(mScaledRevAA.get());

  scaled->Create(false, false, false, w2, h2);
  scaled->Bind();
  backend->Clear(false);
  if (!mScaledTextured) mScaledTextured = backend->NewShader();
  if (!mScaledTextured->IsLoaded()) static_cast<void>(mScaledTextured->LoadByName("textured.bin"));
  mScaledTextured->Use();
  mScaledTextured->SetMat4("mvp_mat", unit);
  mScaledTextured->SetInt("texel", 0);
  mScaledTextured->SetFloat("depth", 0.0f);
  mScaledTextured->SetVec4("color", 1.0f, 1.0f, 1.0f, 1.0f);
  doubled->BindColorTexture(0);
  DrawUnitQuad(mScaledTextured.get());
  backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, kBlendOne, kBlendOne);

  // The scaled colour becomes the texture of a new page of exactly its size.
  std::unique_ptr<TTexture> result(scaled->DetachColorTexture());
  if (!result) return;  // a back end that cannot hand its colour over
  TTexturePiece piece = mTextureMemory.AllocateRect(w2, h2, 4);
  const auto& pages = mTextureMemory.GetTexturePageList();
  if (piece.pageIndex < 0 || piece.pageIndex >= int32_t(pages.size()) || !pages[size_t(piece.pageIndex)] ||
      !pages[size_t(piece.pageIndex)]->pageTexture)
    return;
  pages[size_t(piece.pageIndex)]->pageTexture->texture = std::move(result);
  piece.sourceX0 = 0;
  piece.sourceY0 = 0;
  piece.sourceX1 = w2;
  piece.sourceY1 = h2;
  piece.pageX = 0.0f;
  piece.pageY = 0.0f;
  piece.pageX0 = 0;
  piece.pageY0 = 0;
  piece.pageX1 = w2;
  piece.pageY1 = h2;
  piece.borderFlags = 0;
  job.entry->AddPiece(piece);
}

void TGraphicsInterface::RenderScaledTextures() {
  if (mScaledJobs.empty() || !Backend() || !mQuadIndexBuffer) return;
  for (TScaledTextureJob& job : mScaledJobs) RenderScaledTexture(job);
  mScaledJobs.clear();
  BindFrameTarget();
}
