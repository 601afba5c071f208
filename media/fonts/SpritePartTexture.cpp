/*
 * Keeps the packer's map of taken places and the back-end texture's pixels side by side. Create
 * sets up both, Reset restarts only the packing, and DestroyTexture drops only the texture.
 */
#include "media/fonts/SpritePartTexture.h"

#include <vector>

#include "foundation/Log.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/texture/TextureMemory.h"

TSpritePartTexture::TSpritePartTexture() = default;

TSpritePartTexture::~TSpritePartTexture() {
  DestroyTexture();
  mPacker.Clear();
}

void TSpritePartTexture::Create(int32_t width, int32_t height) {
  mUsed = 0;
  mPacker.Init(width, height, false);
  TMutexLocker lock(RenderMutex);
  mTexture.reset();
  mWidth = width;
  mHeight = height;
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) {
    PEL_LOG_ERROR(u"TSpritePartTexture::Create: no graphics back end");
    return;
  }
  mTexture = backEnd->NewTexture();
  if (mTexture) mTexture->Create(false, false, false, false, 4, width, height);
}

void TSpritePartTexture::Reset() {
  mPacker.Init(mWidth, mHeight, false);
  mUsed = 0;
}

TPartRect TSpritePartTexture::AddPart(int32_t w, int32_t h, const uint8_t* rgba) {
  // The extra column and row are the gap: a 10 x 12 part takes 11 x 13 and adds 143 to mUsed.
  const TRect place = mPacker.FindBottomLeft(w + 1, h + 1);
  if (place.width == 0) return {};
  mPacker.CommitRect(place);
  // Without a texture the place is still taken and counted.
  if (mTexture && rgba && w > 0 && h > 0) {
    TMutexLocker lock(RenderMutex);
    mTexture->UploadRect(place.x, place.y, w, h, rgba);
  }
  mUsed += (w + 1) * (h + 1);
  return {static_cast<float>(place.x), static_cast<float>(place.y), static_cast<float>(w), static_cast<float>(h)};
}

void TSpritePartTexture::ClearPixels() {
  if (!mTexture || mWidth <= 0 || mHeight <= 0) return;
  // Built before the lock is taken, so the mutex is held only for the upload.
  const std::vector<uint8_t> zeros(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4, 0);
  TMutexLocker lock(RenderMutex);
  mTexture->UploadRect(0, 0, mWidth, mHeight, zeros.data());
}

void TSpritePartTexture::DestroyTexture() {
  TMutexLocker lock(RenderMutex);
  mTexture.reset();
}
