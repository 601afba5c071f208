// A glyph texture: one back-end RGBA texture into which small pixel blocks
// (the parts: rendered glyphs) are packed with a RectPacker, one pixel of gap
// to the right of and below every part. Its font recycles it (Reset) when it
// is 90 % used or a part did not fit; the pixels are then overwritten part by
// part.
//
// Ownership: owns its back-end texture, made by the process-wide back end.
// Main thread only; creating the texture and uploading parts hold RenderMutex.
#pragma once

#include <cstdint>
#include <memory>

#include "graphicslib/texture/RectPacker.h"

class TTexture;

class BaseTexture {
 public:
  virtual ~BaseTexture() = default;
};

// Where AddPart placed a part; all zero when it did not fit.
struct TPartRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class TSpritePartTexture : public BaseTexture {
 public:
  TSpritePartTexture();
  ~TSpritePartTexture() override;

  // A new empty texture of this size (the old one and its pixels are gone).
  // Without a back end no texture exists afterwards.
  void Create(int32_t width, int32_t height);
  // Starts an empty packer page; the pixels stay.
  void Reset();
  // Places a w × h RGBA block (rows in texture order) and uploads it.
  TPartRect AddPart(int32_t w, int32_t h, const uint8_t* rgba);
  // Uploads zeros over the whole texture (a reloaded font starts clean).
  void ClearPixels();
  // Deletes the back-end texture; the size stays.
  void DestroyTexture();

  TTexture* GetTexture() const { return mTexture.get(); }
  int32_t GetWidth() const { return mWidth; }
  int32_t GetHeight() const { return mHeight; }
  // Pixels given out since the last reset, gaps included.
  int32_t GetUsed() const { return mUsed; }
  const RectPacker& GetPacker() const { return mPacker; }

 private:
  std::unique_ptr<TTexture> mTexture;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  RectPacker mPacker{0, 0, false};
  int32_t mUsed = 0;
};
