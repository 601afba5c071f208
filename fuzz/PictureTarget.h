// The body of the picture decoder targets (targets/picture_KIND.cpp): the
// header read from memory, then the pixels decoded twice, into a four-byte
// buffer with the alpha rule and into a three-byte, blue-first, bottom-up one
// with a colour key, as the sprite loaders ask for them. Pictures are held
// to 64 MiB so that a header claiming a huge size is refused, not allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
    static_cast<void>(format->DecodeFromMemory(picture));  // only a fault counts
    format->Close();
  }
}

}  // namespace fuzz
