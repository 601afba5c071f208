// The particle images' default loader: the picture layer's own decoding
// (every supported format, files on disk or in the game package), pixels
// only, not premultiplied.
#include "foundation/CompactString.h"
#include "foundation/TextConvert.h"
#include "media/particles/Emitter.h"
#include "media/pictures/PictureIO.h"

namespace {

class TPictureParticleLoader final : public TParticleImageLoader {
 public:
  bool LoadPixels(const std::u16string& path, TParticlePixels& pixels) override {
    TPictureIO picture;
    picture.SetPath(TCompactString(path));
    picture.SetPremultiply(false);
    if (!picture.ReadImage()) return false;
    const int32_t width = picture.GetPixelWidth();
    const int32_t height = picture.GetPixelHeight();
    if (width <= 0 || height <= 0) return false;
    pixels.width = width;
    pixels.height = height;
    pixels.rgba.resize(static_cast<size_t>(width) * height * 4);
    uint8_t* out = pixels.rgba.data();
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* texel = picture.GetRow(y);
      for (int32_t x = 0; x < width; ++x, out += 4) {
        out[3] = 255;
        texel = picture.GetPixel(texel, out[0], out[1], out[2], out[3]);
      }
    }
    return true;
  }
};

}  // namespace

TParticleImageLoader& PictureParticleImageLoader() {
  static TPictureParticleLoader loader;
  return loader;
}
