/*
 * Manages the pixel buffers of pictures: getting memory from the heap or a shared block, copying
 * and moving it, and working on the texels by scaling, clipped copies, mirroring and hit masks.
 * Operations that build a new picture set the sprite's size first and then call Create, which
 * checks that size, obtains the buffer and sets the default layout; only then are texels written.
 * Whether mBlock is set decides who owns the buffer, so it has to describe the current buffer
 * whenever pixels are freed. CopyRect and CreateFilled go through GetRow and SetPixel, which hide
 * row and channel order.
 */
#include "media/pictures/PictureMem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <utility>

extern "C" {
#include <libswscale/swscale.h>
}

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"

namespace {
constexpr uint64_t kBlockGrain = 1048576;

// A lower limit than kMaxPictureBytes, in TProcessWide<TPictureMemoryLimit>:
// made by the first SetPictureMemoryLimit, on the main thread before the
// loader threads that read it run; until then the limit is kMaxPictureBytes.
struct TPictureMemoryLimit {
  std::atomic<uint64_t> bytes{kMaxPictureBytes};
};
}  // namespace

uint64_t GetPictureMemoryLimit() {
  const TPictureMemoryLimit* limit = TProcessWide<TPictureMemoryLimit>::Get();
  // Relaxed order is enough because the limit is a lone number that guards no other data.
  return limit ? limit->bytes.load(std::memory_order_relaxed) : kMaxPictureBytes;
}

// Values above kMaxPictureBytes are cut to it, so buffer sizes keep fitting the 32-bit capacities.
void SetPictureMemoryLimit(uint64_t bytes) {
  TProcessWide<TPictureMemoryLimit>::Instance().bytes.store(std::min(bytes, kMaxPictureBytes),
                                                            std::memory_order_relaxed);
}

// The sides are checked before multiplying, so the product is at most 100000 x 100000 x
// bytesPerTexel and cannot overflow 64 bits. A side of 0 is allowed. At 4 bytes and the default
// limit, 23170 x 23170 passes (2147395600 bytes) and 23171 x 23171 fails (2147580964).
bool IsPictureSizeAllowed(int64_t width, int64_t height, int bytesPerTexel) {
  if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
             static_cast<uint64_t>(bytesPerTexel) <=
         GetPictureMemoryLimit();
}

// ---- TTextureMemoryBlock ----

TTextureMemoryBlock::TTextureMemoryBlock(int32_t capacityBytes) {
  // A size of 0 or less, or a failed allocation, leaves an empty block with capacity 0; Reserve
  // can still grow it later.
  if (capacityBytes > 0) {
    data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacityBytes)));
    if (data) capacity = capacityBytes;
  }
}

TTextureMemoryBlock::~TTextureMemoryBlock() { std::free(data); }

// Growing frees the old memory, so pictures placed in the block earlier must not be used
// afterwards. `used` is left as it was; resetting it is the owner's task.
bool TTextureMemoryBlock::Reserve(uint64_t bytes) {
  if (bytes <= static_cast<uint64_t>(capacity)) return true;
  // Rounds up to whole grains: 1048577 bytes become 2097152. As the rounded size is what gets
  // compared with kMaxPictureBytes, the largest block is 2047 MiB.
  const uint64_t rounded = (bytes + kBlockGrain - 1) / kBlockGrain * kBlockGrain;
  std::free(data);
  data = nullptr;
  capacity = 0;
  if (rounded > kMaxPictureBytes) return false;
  data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rounded)));
  if (!data) return false;
  capacity = static_cast<int32_t>(rounded);
  return true;
}

// ---- TPictureMEM ----

TPictureMEM::TPictureMEM(const TSprite& sprite) : TSprite(sprite) {}

// The new picture starts without a block, so its pixels come from the heap. If that allocation
// fails, the copy has the description but no buffer, which GetPixels shows as null.
TPictureMEM::TPictureMEM(const TPictureMEM& other) : TSprite(other) {
  SetSize(other.GetWidth(), other.GetHeight());
  CopyPixelsFrom(other);
}

TPictureMEM& TPictureMEM::operator=(const TPictureMEM& other) {
  if (this != &other) {
    TSprite::operator=(other);
    SetSize(other.GetWidth(), other.GetHeight());
    // The old buffer must go before CopyPixelsFrom clears mBlock: FreePixels needs the old value
    // to know whether the memory may be freed. The self-assignment test above keeps this from
    // destroying the source.
    FreePixels();
    CopyPixelsFrom(other);
  }
  return *this;
}

TPictureMEM::TPictureMEM(TPictureMEM&& other) noexcept : TSprite(std::move(other)) {
  SetSize(other.GetWidth(), other.GetHeight());
  TakePixelsFrom(other);
}

TPictureMEM& TPictureMEM::operator=(TPictureMEM&& other) noexcept {
  if (this != &other) {
    TSprite::operator=(std::move(other));
    SetSize(other.GetWidth(), other.GetHeight());
    FreePixels();
    TakePixelsFrom(other);
  }
  return *this;
}

TPictureMEM::~TPictureMEM() { FreePixels(); }

void TPictureMEM::CopyPixelsFrom(const TPictureMEM& other) {
  mPremultiply = other.mPremultiply;
  mBottomUp = other.mBottomUp;
  mRedFirst = other.mRedFirst;
  const uint64_t bytes = other.GetByteSize();
  if (bytes == 0) return;
  // A copy owns its pixels, even when the original's live in a block.
  auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!copy) return;
  std::memcpy(copy, other.mPixels, static_cast<size_t>(bytes));
  mBlock = nullptr;
  mPixels = copy;
  mPixelWidth = other.mPixelWidth;
  mPixelHeight = other.mPixelHeight;
  mBytesPerTexel = other.mBytesPerTexel;
  mRowBytes = other.mRowBytes;
}

// The block pointer travels with the pixels, so the new holder frees them only if they came from
// the heap. The source keeps its block but has a null buffer, which makes its own FreePixels
// harmless. The caller must have released this picture's old buffer first.
void TPictureMEM::TakePixelsFrom(TPictureMEM& other) {
  mBlock = other.mBlock;
  mPixels = std::exchange(other.mPixels, nullptr);
  mPixelWidth = std::exchange(other.mPixelWidth, 0);
  mPixelHeight = std::exchange(other.mPixelHeight, 0);
  mBytesPerTexel = std::exchange(other.mBytesPerTexel, 0);
  mRowBytes = std::exchange(other.mRowBytes, 0);
  mPremultiply = other.mPremultiply;
  mBottomUp = other.mBottomUp;
  mRedFirst = other.mRedFirst;
}

// Pixel width and height keep their old values here, so a null mPixels, not a size of 0, marks a
// picture without a buffer.
void TPictureMEM::FreePixels() {
  if (!mBlock) std::free(mPixels);
  mPixels = nullptr;
  mBytesPerTexel = 0;
  mRowBytes = 0;
}

// The old buffer is released before the size check, so after a false answer the picture has no
// pixels at all. The contents of a new buffer are not initialised, and a block's `used` is not
// advanced.
bool TPictureMEM::Create(bool alpha) {
  FreePixels();
  const int32_t width = GetWidth();
  const int32_t height = GetHeight();
  const int bytesPerTexel = alpha ? 4 : 3;
  if (!IsPictureSizeAllowed(width, height, bytesPerTexel)) {
    const std::u16string path = GetPath();
    PEL_LOG_WARNING(u"Image size of %s is invalid", path.c_str());
    return false;
  }
  mPixelWidth = width;
  mPixelHeight = height;
  const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                        static_cast<uint64_t>(bytesPerTexel);
  uint8_t* pixels = nullptr;
  if (mBlock) {
    // The block's owner restarts it before a picture that does not fit in
    // its free part; a buffer never reaches past the block's end.
    if (mBlock->Reserve(size) && mBlock->used >= 0 &&
        static_cast<uint64_t>(mBlock->used) + size <= static_cast<uint64_t>(mBlock->capacity))
      pixels = mBlock->data + mBlock->used;
  } else {
    // An empty picture still asks for 1 byte, because malloc(0) may return null and that would be
    // taken for a failure.
    pixels = static_cast<uint8_t*>(std::malloc(size ? static_cast<size_t>(size) : 1));
  }
  if (!pixels) {
    const std::u16string path = GetPath();
    PEL_LOG_ERROR(u"Could not reserve memory (%d KB) for image '%s'.",
                  static_cast<int32_t>(size / 1024), path.c_str());
    return false;
  }
  mPixels = pixels;
  mBytesPerTexel = static_cast<uint8_t>(bytesPerTexel);
  // This cannot overflow: the size check limits the width to 100000, so a row has at most 400000
  // bytes.
  mRowBytes = width * bytesPerTexel;
  // The renderer's layout: red first, top-down.
  mRedFirst = 1;
  mBottomUp = 0;
  return true;
}

// Sizes are not checked here: the buffer must hold height rows of width x 3 or 4 bytes without
// gaps. With a block set, the picture will not free the buffer.
void TPictureMEM::Attach(uint8_t* buffer, int32_t width, int32_t height, bool alpha, bool redFirst,
                         bool bottomUp) {
  FreePixels();
  mPixels = buffer;
  mPixelWidth = width;
  mPixelHeight = height;
  SetSize(width, height);
  SetTransparency(alpha ? eTransparencyAlpha : eTransparencyNone, 0);
  mBytesPerTexel = alpha ? 4 : 3;
  mRowBytes = width * mBytesPerTexel;
  SetLayout(redFirst, bottomUp);
}

uint64_t TPictureMEM::GetByteSize() const {
  if (!mPixels) return 0;
  return static_cast<uint64_t>(mRowBytes) * static_cast<uint64_t>(mPixelHeight);
}

// Channels are scaled in float and cut to whole numbers, so 201 at factor 0.5 gives 100. Red lands
// in the low byte: red 0x10, green 0x20, blue 0x30 answers 0x302010.
uint32_t TPictureMEM::GetColorAt(const TPoint& point, float factor) const {
  if (!mPixels || point.x < 0 || point.y < 0 || point.x >= mPixelWidth || point.y >= mPixelHeight)
    return 0xFFFFFF;
  uint8_t r = 0, g = 0, b = 0, a = 0;
  GetPixel(GetRow(point.y) + static_cast<size_t>(point.x) * mBytesPerTexel, r, g, b, a);
  if (factor < 1.0f) {
    r = static_cast<uint8_t>(static_cast<float>(r) * factor);
    g = static_cast<uint8_t>(static_cast<float>(g) * factor);
    b = static_cast<uint8_t>(static_cast<float>(b) * factor);
  }
  return static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(g) << 8 | r;
}

uint8_t TPictureMEM::GetAlphaAt(const TPoint& point) const {
  if (!mPixels || mBytesPerTexel != 4 || point.x < 0 || point.y < 0 || point.x >= mPixelWidth ||
      point.y >= mPixelHeight)
    return 0;
  return mPixels[static_cast<size_t>(point.y) * mRowBytes + static_cast<size_t>(point.x) * 4 + 3];
}

void TPictureMEM::MirrorRows() {
  for (int32_t y = 0; y < mPixelHeight; ++y) {
    uint8_t* row = GetRow(y);
    // Whole texels are swapped from both ends inwards, so the channel order inside a texel
    // survives. At width 5 the pairs are 0 and 4, then 1 and 3; texel 2 stays in place.
    for (int32_t l = 0, r = mPixelWidth - 1; l < r; ++l, --r)
      std::swap_ranges(row + static_cast<size_t>(l) * mBytesPerTexel,
                       row + static_cast<size_t>(l + 1) * mBytesPerTexel,
                       row + static_cast<size_t>(r) * mBytesPerTexel);
  }
}

bool TPictureMEM::BuildHitMask(uint32_t color, int32_t transparency, std::vector<uint8_t>& mask,
                               int32_t& maskRowBytes) const {
  if (!mPixels) return false;
  if (transparency == eTransparencyAlpha && mBytesPerTexel != 4) return false;
  // Partial blocks at the right and bottom count as full ones. A 33 x 10 picture has 9 blocks
  // across, so 2 bytes per mask row, and 3 mask rows: 6 bytes in all.
  const int32_t blocksWide = (mPixelWidth + 3) / 4;
  maskRowBytes = (blocksWide + 7) / 8;
  const int32_t maskRows = (mPixelHeight + 3) / 4;
  mask.assign(static_cast<size_t>(maskRowBytes) * static_cast<size_t>(maskRows), 0);
  // The key's bytes as they lie in the buffer.
  const uint8_t keyR = color & 0xFF, keyG = (color >> 8) & 0xFF, keyB = (color >> 16) & 0xFF;
  const uint8_t key0 = mRedFirst ? keyR : keyB;
  const uint8_t key2 = mRedFirst ? keyB : keyR;
  for (int32_t j = 0; j < maskRows; ++j) {
    // The last mask row still starts inside the picture: at height 10, row 2 samples texel row 8.
    // GetRow therefore does not answer null here.
    const uint8_t* row = GetRow(j * 4);
    uint8_t* maskRow = mask.data() + static_cast<size_t>(j) * maskRowBytes;
    for (int32_t k = 0; k < blocksWide; ++k) {
      const uint8_t* t = row + static_cast<size_t>(k) * 4 * mBytesPerTexel;
      bool transparent = false;
      // With a transparency that is neither alpha nor colour key, no bit is set and the whole
      // picture counts as solid.
      if (transparency == eTransparencyAlpha)
        transparent = t[3] < 127;
      else if (transparency == eTransparencyColorKey)
        transparent = t[0] == key0 && t[1] == keyG && t[2] == key2;
      if (transparent) maskRow[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    }
  }
  return true;
}

// `source` must be another picture, because Create releases this picture's buffer before the
// source is read.
bool TPictureMEM::ScaleFrom(const TPictureMEM& source, const TSize& size, bool /*redFirst*/,
                            bool bottomUp) {
  SetSize(std::max(size.width, 1), std::max(size.height, 1));
  if (!source.mPixels || !Create(source.mBytesPerTexel == 4)) return false;
  mBottomUp = bottomUp ? 1 : 0;
  SetAlpha(true);
  mBytesPerTexel = source.mBytesPerTexel;
  // Create has set red first; the source's order replaces it, since the scaled bytes are stored in
  // the order they come in.
  mRedFirst = source.mRedFirst;
  SetTransparency(source.GetTransparency(), static_cast<uint32_t>(source.GetTransparentColor()));
  mRowBytes = mBytesPerTexel * size.width;
  // The format serves to tell 4-byte from 3-byte texels. As it is the same on both sides, a
  // blue-first source comes out blue-first.
  const AVPixelFormat format = mBytesPerTexel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  if (source.mPixelWidth <= 0 || source.mPixelHeight <= 0) {
    // Nothing to scale from (a header whose size wrapped to 0): the target
    // is transparent black.
    for (int32_t y = 0; y < mPixelHeight; ++y) std::memset(GetRow(y), 0, static_cast<size_t>(mRowBytes));
    return true;
  }
  const int sourceWidth = source.mPixelWidth;
  const int sourceHeight = source.mPixelHeight;
  SwsContext* context = sws_getContext(sourceWidth, sourceHeight, format, size.width, size.height,
                                       format, SWS_LANCZOS, nullptr, nullptr, nullptr);
  if (!context)
    context = sws_getContext(sourceWidth, sourceHeight, format, size.width, size.height, format,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!context) {
    PEL_LOG_ERROR(u"Cannot initialize the conversion context");
    return false;
  }
  // The scaler reads its rows in vector-sized blocks, past the end of a
  // row and of the last one: it gets a copy whose rows are padded to 64
  // bytes and followed by a padding row.
  const size_t rowBytes = size_t(source.mPixelWidth) * source.mBytesPerTexel;
  // Rounds up to a multiple of 64 and adds 64 more, so even an exact multiple gets spare bytes: a
  // row of 300 bytes has a stride of 384, one of 64 a stride of 128.
  const size_t stride = (rowBytes + 63) / 64 * 64 + 64;
  std::vector<uint8_t> padded(stride * (size_t(sourceHeight) + 1), 0);
  // Reads the source as packed rows in storage order, which relies on its buffers having no gaps
  // between rows.
  for (int32_t y = 0; y < sourceHeight; ++y)
    std::memcpy(&padded[size_t(y) * stride], source.mPixels + size_t(y) * rowBytes, rowBytes);
  const uint8_t* sourceRows[4] = {padded.data(), nullptr, nullptr, nullptr};
  const int sourceStrides[4] = {int(stride), 0, 0, 0};
  // The same for what it writes: padded rows, copied out row by row.
  const size_t targetBytes = size_t(mRowBytes);
  const size_t targetStride = (targetBytes + 63) / 64 * 64 + 64;
  std::vector<uint8_t> scaled(targetStride * (size_t(size.height) + 1), 0);
  uint8_t* targetRows[4] = {scaled.data(), nullptr, nullptr, nullptr};
  const int targetStrides[4] = {int(targetStride), 0, 0, 0};
  sws_scale(context, sourceRows, sourceStrides, 0, sourceHeight, targetRows, targetStrides);
  for (int32_t y = 0; y < size.height; ++y)
    std::memcpy(mPixels + size_t(y) * targetBytes, &scaled[size_t(y) * targetStride], targetBytes);
  sws_freeContext(context);
  return true;
}

void TPictureMEM::CopyRect(const TPictureMEM& source, const TRect& rect, const TPoint& position) {
  if (!mPixels || !source.mPixels) return;
  TRect r = rect;
  if ((r.x == -1 && r.y == -1 && r.width == 0 && r.height == 0) ||
      (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0))
    r = TRect(0, 0, source.mPixelWidth, source.mPixelHeight);
  // Negative edges move to 0 and keep the right and bottom edges.
  if (r.x < 0) {
    r.width += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.height += r.y;
    r.y = 0;
  }
  r.width = std::min(r.width, source.mPixelWidth - r.x);
  r.height = std::min(r.height, source.mPixelHeight - r.y);
  int32_t dx = position.x, dy = position.y;
  // A negative target position cuts off the part that would fall outside: at x = -3 a
  // 10-texel-wide rectangle starting at 0 becomes one starting at 3, 7 wide, placed at 0.
  if (dx < 0) {
    r.x -= dx;
    r.width += dx;
    dx = 0;
  }
  if (dy < 0) {
    r.y -= dy;
    r.height += dy;
    dy = 0;
  }
  r.width = std::min(r.width, mPixelWidth - dx);
  r.height = std::min(r.height, mPixelHeight - dy);
  // The clipping steps above may push a size below 0, for instance when the rectangle lies wholly
  // beside the source; this one test catches them all.
  if (r.width <= 0 || r.height <= 0) return;

  // The key belongs to the target, not the source. It forces the slow path even for equal layouts,
  // because each texel's alpha has to be worked out anew.
  const bool colorKey = GetTransparency() == eTransparencyColorKey;
  const bool sameLayout = mRedFirst == source.mRedFirst && mBytesPerTexel == source.mBytesPerTexel;
  const uint32_t key = static_cast<uint32_t>(GetTransparentColor());
  for (int32_t y = 0; y < r.height; ++y) {
    const uint8_t* from = source.GetRow(r.y + y) + static_cast<size_t>(r.x) * source.mBytesPerTexel;
    uint8_t* to = GetRow(dy + y) + static_cast<size_t>(dx) * mBytesPerTexel;
    if (sameLayout && !colorKey) {
      std::memcpy(to, from, static_cast<size_t>(r.width) * mBytesPerTexel);
      continue;
    }
    for (int32_t x = 0; x < r.width; ++x) {
      // Alpha starts at 255 because GetPixel leaves it alone for 3-byte sources, which thus arrive
      // opaque in a 4-byte target.
      uint8_t red = 0, green = 0, blue = 0, alpha = 255;
      from = source.GetPixel(from, red, green, blue, alpha);
      if (colorKey) {
        const uint32_t texel = static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 | red;
        alpha = texel == (key & 0xFFFFFF) ? 0 : 255;
      }
      to = SetPixel(to, red, green, blue, alpha);
    }
  }
}

bool TPictureMEM::CreateFromPicture(const TPictureMEM& source, const TRect& rect) {
  TRect r = rect;
  // An empty rectangle at any position means the whole source. This is settled before SetSize,
  // since the rectangle gives the new buffer its size.
  if ((r.x == -1 && r.y == -1 && r.width == 0 && r.height == 0) || (r.width == 0 && r.height == 0))
    r = TRect(0, 0, source.mPixelWidth, source.mPixelHeight);
  SetSize(r.width, r.height);
  if (!Create(source.mBytesPerTexel == 4)) return false;
  CopyRect(source, r, TPoint(0, 0));
  return true;
}

bool TPictureMEM::CreateFilled(const TPictureMEM& source, const TRect& rect, const TSize& size,
                               const TPoint& position, uint32_t color) {
  SetSize(size.width, size.height);
  if (!Create(source.mBytesPerTexel == 4)) return false;
  // The fill comes before the copy, so the colour stays only where the copied part does not reach.
  // In a 3-byte picture SetPixel drops the alpha and just the colour remains.
  for (int32_t y = 0; y < mPixelHeight; ++y) {
    uint8_t* p = GetRow(y);
    for (int32_t x = 0; x < mPixelWidth; ++x)
      p = SetPixel(p, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, 0);
  }
  CopyRect(source, rect, position);
  return true;
}

bool IntersectRects(TRect& out, const TRect& a, const TRect& b) {
  const int32_t left = std::max(a.x, b.x);
  const int32_t top = std::max(a.y, b.y);
  int32_t width = std::min(a.x + a.width, b.x + b.width) - left;
  int32_t height = std::min(a.y + a.height, b.y + b.height) - top;
  // If either side is empty, both become 0. For (0,0,10,10) and (6,8,10,10) the result is
  // (6,8,4,2); rectangles that only share an edge give an empty result and the answer false.
  if (width <= 0 || height <= 0) width = height = 0;
  out = TRect(left, top, width, height);
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

// Sums truncated cubes, each of which joins in once its argument is positive. The weight is 4/6 at
// 0, 1/6 at -1 and 1, and 0 at -2 and 2. x must not exceed 2: beyond it the terms no longer
// cancel, and x = 3 would give -1/6.
float CubicBSplineWeight(float x) {
  auto cube = [](float v) { return v > 0 ? v * v * v : 0.0f; };
  return (cube(x + 2) - 4 * cube(x + 1) + 6 * cube(x) - 4 * cube(x - 1)) / 6.0f;
}

// Run this once per buffer, as a second pass would darken the texels again. Alpha sits in byte 3
// in both channel orders, and the other three bytes are treated alike: 200 at alpha 128 becomes
// 100.
void PremultiplyTexels(uint8_t* texels, size_t count) {
  for (size_t i = 0; i < count; ++i, texels += 4) {
    const uint32_t a = texels[3];
    // Full alpha leaves the channels unchanged, so opaque texels are skipped.
    if (a == 255) continue;
    texels[0] = PremultiplyChannel(texels[0], a);
    texels[1] = PremultiplyChannel(texels[1], a);
    texels[2] = PremultiplyChannel(texels[2], a);
  }
}
