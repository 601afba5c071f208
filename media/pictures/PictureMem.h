// Pictures: the decoded pixels of a sprite and the operations on them.
//
// TPictureMEM is a TSprite with a pixel buffer of 3 or 4 bytes per texel
// (red first unless the flag says otherwise, rows top-down unless flagged
// bottom-up, packed without gaps). The buffer lives on the heap (owned by
// the picture, malloc'd) or inside a TTextureMemoryBlock that someone else
// owns (a preloader thread, or the renderer's main block): the picture never
// frees a block's memory. Every decoder writes through GetRow and SetPixel,
// so it never depends on the row or channel order.
//
// Sizes are checked before anything is allocated: each side at most
// kMaxPictureSide texels and the buffer (computed in 64 bits) at most the
// picture-memory limit, so a hostile header cannot ask for a huge block.
// A picture is used by one thread at a time; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/Sprite.h"

inline constexpr int32_t kMaxPictureSide = 100000;
// Capacities are 32-bit: no picture buffer may exceed this many bytes.
inline constexpr uint64_t kMaxPictureBytes = 0x7FFFFFFF;

// The largest picture buffer in bytes that Create accepts (and the decoders
// answer in their header steps). kMaxPictureBytes unless lowered, e.g. by a
// fuzzing driver that cannot afford gigabytes. Set before pictures decode.
uint64_t GetPictureMemoryLimit();
void SetPictureMemoryLimit(uint64_t bytes);
// True when a width x height picture of `bytesPerTexel` fits both limits.
bool IsPictureSizeAllowed(int64_t width, int64_t height, int bytesPerTexel = 4);

// A shared block of pixel memory. A picture placed in it takes its buffer at
// data + used; the owner advances `used` and resets it. The block owns its
// data and grows in whole MiB (its old contents are lost then).
struct TTextureMemoryBlock {
  TTextureMemoryBlock() = default;
  explicit TTextureMemoryBlock(int32_t capacityBytes);
  ~TTextureMemoryBlock();
  TTextureMemoryBlock(const TTextureMemoryBlock&) = delete;
  TTextureMemoryBlock& operator=(const TTextureMemoryBlock&) = delete;

  // Makes the capacity at least `bytes` (rounded up to a multiple of
  // 1048576); false when the memory cannot be had (capacity 0 then).
  bool Reserve(uint64_t bytes);

  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;
};

class TPictureMEM : public TSprite {
 public:
  TPictureMEM() = default;
  explicit TPictureMEM(const TSprite& sprite);
  // Copies take the description and their own heap copy of the pixels.
  TPictureMEM(const TPictureMEM& other);
  TPictureMEM& operator=(const TPictureMEM& other);
  TPictureMEM(TPictureMEM&& other) noexcept;
  TPictureMEM& operator=(TPictureMEM&& other) noexcept;
  ~TPictureMEM() override;

  // A buffer for the sprite's width x height with 4 (alpha) or 3 bytes per
  // texel, red first and top-down. Logs and answers false for a size outside
  // the limits ("Image size of %s is invalid") or when memory runs out.
  [[nodiscard]] bool Create(bool alpha);
  // Frees the buffer unless it lives in a block; no buffer afterwards.
  void FreePixels();
  // Later buffers are taken from `block` (null: the heap). Does not touch
  // the current buffer.
  void SetPixelMemory(TTextureMemoryBlock* block) { mBlock = block; }
  TTextureMemoryBlock* GetPixelMemory() const { return mBlock; }
  // Adopts a malloc'd buffer (owned by the picture unless a block is set).
  void Attach(uint8_t* buffer, int32_t width, int32_t height, bool alpha, bool redFirst,
              bool bottomUp);

  uint8_t* GetPixels() { return mPixels; }
  const uint8_t* GetPixels() const { return mPixels; }
  int32_t GetPixelWidth() const { return mPixelWidth; }
  int32_t GetPixelHeight() const { return mPixelHeight; }
  int32_t GetBytesPerTexel() const { return mBytesPerTexel; }
  int32_t GetRowBytes() const { return mRowBytes; }
  bool IsRedFirst() const { return mRedFirst != 0; }
  bool IsBottomUp() const { return mBottomUp != 0; }
  bool GetPremultiply() const { return mPremultiply != 0; }
  void SetPremultiply(bool premultiply) { mPremultiply = premultiply ? 1 : 0; }
  void SetLayout(bool redFirst, bool bottomUp) {
    mRedFirst = redFirst ? 1 : 0;
    mBottomUp = bottomUp ? 1 : 0;
  }
  // Row bytes x height; 0 without a buffer.
  uint64_t GetByteSize() const;

  // Row i counted from the top; null without a buffer or outside the rows.
  uint8_t* GetRow(int32_t i) {
    if (!mPixels || i < 0 || i >= mPixelHeight) return nullptr;
    const int32_t stored = mBottomUp ? mPixelHeight - 1 - i : i;
    return mPixels + static_cast<size_t>(stored) * static_cast<size_t>(mRowBytes);
  }
  const uint8_t* GetRow(int32_t i) const { return const_cast<TPictureMEM*>(this)->GetRow(i); }

  // Writes one texel in the picture's channel order (alpha only at 4 bytes
  // per texel) and answers the next texel; a null pointer writes nothing.
  uint8_t* SetPixel(uint8_t* p, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) const {
    if (!p) return p;
    p[0] = mRedFirst ? red : blue;
    p[1] = green;
    p[2] = mRedFirst ? blue : red;
    if (mBytesPerTexel == 4) p[3] = alpha;
    return p + mBytesPerTexel;
  }
  // The reverse; alpha is read only at 4 bytes per texel.
  const uint8_t* GetPixel(const uint8_t* p, uint8_t& red, uint8_t& green, uint8_t& blue,
                          uint8_t& alpha) const {
    if (!p) return p;
    red = mRedFirst ? p[0] : p[2];
    green = p[1];
    blue = mRedFirst ? p[2] : p[0];
    if (mBytesPerTexel == 4) alpha = p[3];
    return p + mBytesPerTexel;
  }

  // 0x00BBGGRR of a texel (each channel times `factor` when it is below 1);
  // 0xFFFFFF without a buffer or outside the picture.
  uint32_t GetColorAt(const TPoint& point, float factor = 1.0f) const;
  // Alpha of a texel of a 4-byte buffer addressed top-down without regard
  // to the row order; 0 otherwise.
  uint8_t GetAlphaAt(const TPoint& point) const;
  // Reverses the texel order of every row in place.
  void MirrorRows();

  // One bit per 4 x 4 block, set where the block's top-left texel is
  // transparent: alpha below 127 (transparency 2, needs 4 bytes per texel)
  // or equal to the key colour (transparency 1). Bit 0 of each byte is the
  // leftmost block; rows of ((width + 3) / 4 + 7) / 8 bytes.
  bool BuildHitMask(uint32_t color, int32_t transparency, std::vector<uint8_t>& mask,
                    int32_t& maskRowBytes) const;

  // This picture becomes `source` scaled to `size` (Lanczos through
  // libswscale, bilinear when Lanczos is refused). Every source row takes
  // part. The row order becomes `bottomUp`; channel order, texel size and
  // transparency come from the source (`redFirst` is unused: kept for
  // callers that pass the layout they hold).
  bool ScaleFrom(const TPictureMEM& source, const TSize& size, bool redFirst, bool bottomUp);

  // Copies `rect` of `source` (whole source for (-1,-1,0,0) or (0,0,0,0))
  // to `position` of this picture, clipped to both.
  void CopyRect(const TPictureMEM& source, const TRect& rect, const TPoint& position);
  // A new buffer of the rectangle's size holding that part of `source`.
  bool CreateFromPicture(const TPictureMEM& source, const TRect& rect);
  // A new buffer of `size` filled with the colour at alpha 0, then `rect` of
  // `source` copied to `position`.
  bool CreateFilled(const TPictureMEM& source, const TRect& rect, const TSize& size,
                    const TPoint& position, uint32_t color);

 private:
  void CopyPixelsFrom(const TPictureMEM& other);
  void TakePixelsFrom(TPictureMEM& other);

  TTextureMemoryBlock* mBlock = nullptr;
  uint8_t* mPixels = nullptr;
  int32_t mPixelWidth = 0;
  int32_t mPixelHeight = 0;
  uint8_t mBytesPerTexel = 0;
  int32_t mRowBytes = 0;
  uint8_t mPremultiply = 1;
  uint8_t mBottomUp = 0;
  uint8_t mRedFirst = 1;
};

// `out` becomes a intersected with b (width and height 0 when empty);
// answers whether a and b overlap.
bool IntersectRects(TRect& out, const TRect& a, const TRect& b);

// The cubic B-spline kernel.
float CubicBSplineWeight(float x);

// c x alpha / 255 rounded down, exact for every pair of bytes.
inline uint8_t PremultiplyChannel(uint32_t c, uint32_t alpha) {
  const uint32_t x = c * alpha;
  return static_cast<uint8_t>((x + 1 + (x >> 8)) >> 8);
}
// Premultiplies `count` RGBA (or BGRA) texels in place.
void PremultiplyTexels(uint8_t* texels, size_t count);
