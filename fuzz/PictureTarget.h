// The body of the picture decoder targets (targets/picture_KIND.cpp): the
// header read from memory, then the pixels decoded twice, into a four-byte
// buffer with the alpha rule and into a three-byte, blue-first, bottom-up one
// with a colour key, as the sprite loaders ask for them. Pictures are held
// to 64 MiB so that a header claiming a huge size is refused, not allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/Geometry.h"
#include "foundation/Sprite.h"
#include "fuzz/FuzzSupport.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PictureMem.h"

namespace fuzz {

inline constexpr uint64_t kPictureFuzzLimit = 64u << 20;

inline void DecodePicture(TPictureKind kind, const uint8_t* data, size_t size) {
  Setup();
  static const bool limited = (SetPictureMemoryLimit(kPictureFuzzLimit), true);
  (void)limited;
  for (bool alpha : {true, false}) {
    std::unique_ptr<TPictureFormat> format = MakePictureFormat(kind);
    Check(format != nullptr, "the kind has a format");
    int32_t width = 0, height = 0;
    if (!format->ReadHeaderFromMemory(data, size, width, height)) return;
    Check(IsPictureSizeAllowed(width, height), "the header step refuses sizes beyond the limit");
    TPictureMEM picture;
    picture.SetSize(width, height);
    if (alpha) {
      picture.SetTransparency(TSprite::eTransparencyAlpha, 0);
    } else {
      picture.SetTransparency(TSprite::eTransparencyColorKey, 0xFF00FF);
    }
    if (!picture.Create(alpha)) return;
    if (!alpha) picture.SetLayout(false, true);
    const bool decoded = format->DecodeFromMemory(picture);  // otherwise only a fault counts
    format->Close();
    if (!decoded || !alpha) continue;
    // A decoded picture is the same on every load, whatever the memory held
    // before, and scales without reading rows it does not have.
    std::unique_ptr<TPictureFormat> again = MakePictureFormat(kind);
    TPictureMEM second;
    second.SetSize(width, height);
    second.SetTransparency(TSprite::eTransparencyAlpha, 0);
    if (!again->ReadHeaderFromMemory(data, size, width, height) || !second.Create(true)) continue;
    std::memset(second.GetPixels(), 0xA5, static_cast<size_t>(second.GetByteSize()));
    const bool decodedAgain = again->DecodeFromMemory(second);
    again->Close();
    Check(decodedAgain && std::memcmp(picture.GetPixels(), second.GetPixels(),
                                      static_cast<size_t>(picture.GetByteSize())) == 0,
          "two loads of one picture are equal");
    TPictureMEM scaled;
    static_cast<void>(scaled.ScaleFrom(picture, TSize(7, 5), true, false));
  }
}

}  // namespace fuzz
