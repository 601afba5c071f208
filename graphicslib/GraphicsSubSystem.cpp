/*
 * Gives back ends a fallback texture upload and a refusing shader compile.
 */
#include "graphicslib/GraphicsSubSystem.h"

#include <utility>
#include <vector>

#include "foundation/Log.h"

void TTexture::UploadBgra(const uint8_t* pixels) {
  if (!pixels || mChannels != kChannelsRGBA || mIsFloat) return;
  std::vector<uint8_t> rgba(pixels, pixels + size_t(mWidth) * size_t(mHeight) * 4);
  // Swaps in a copy, the input being const: (10, 20, 30, 255) becomes (30, 20, 10, 255).
  for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  Upload(rgba.data());
}

bool TShader::Compile(const char*, const char*, const char*, const char* const*) {
  PEL_LOG_ERROR(u"SubSystem doesn't support runtime shaders");
  return false;
}

