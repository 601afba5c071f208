/*
 * Puts the pixels of pictures on GPU texture pages and takes the space back. CreateTexture widens
 * RGB to RGBA, has AllocatePieces reserve page rectangles and then uploads piece by piece. Small
 * pictures share a page, middling ones get a page of their own, and larger ones are cut into
 * overlapping tiles. Each page carries a packer and a used area; ReleasePiece rebuilds the
 * committed rectangle from the piece and drops the page's texture once the area is used up. Pieces
 * name pages by index, so an emptied page keeps its slot in mPages for reuse.
 */
#include "graphicslib/texture/TextureMemory.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/WideString.h"
#include "graphicslib/GraphicsSubSystem.h"

TMutex RenderMutex;

std::u16string IntToWideString(int32_t value) { return IntToString(&value); }

namespace {

// Each of the `texels` RGBA texels is opaque or transparent black.
bool AlphaIsBinary(const uint8_t* texels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* t = texels + i * 4;
    // Colour counts too: a transparent white texel (255, 255, 255, 0) makes the answer false.
    if (t[3] != 255 && (t[3] != 0 || t[0] != 0 || t[1] != 0 || t[2] != 0)) return false;
  }
  return true;
}

constexpr size_t kScratchGrain = 1048576;

bool IsTransparent(const uint8_t* rgba, int32_t rowLength, int32_t x, int32_t y) {
  // rowLength counts texels, not bytes, and + 3 picks the alpha byte: with rows of 10 texels,
  // texel (2, 3) has its alpha at (30 + 2) * 4 + 3 = 131. Widening to size_t first keeps large
  // pictures from overflowing.
  return rgba[(static_cast<size_t>(y) * static_cast<size_t>(rowLength) + static_cast<size_t>(x)) * 4 + 3] == 0;
}

bool RowTransparent(const uint8_t* rgba, int32_t rowLength, int32_t y, int32_t x0, int32_t width) {
  for (int32_t x = x0; x < x0 + width; ++x) {
    if (!IsTransparent(rgba, rowLength, x, y)) return false;
  }
  return true;
}

bool ColumnTransparent(const uint8_t* rgba, int32_t rowLength, int32_t x, int32_t y0, int32_t height) {
  for (int32_t y = y0; y < y0 + height; ++y) {
    if (!IsTransparent(rgba, rowLength, x, y)) return false;
  }
  return true;
}

}  // namespace

// Shrinks the rectangle in place, top and left first, then bottom and right. In a 4x4 picture
// whose one opaque texel is at (2, 1), one row and two columns go first, leaving (2, 1) with size
// 2x3, and the last loops cut that to 1x1. A null picture or an empty rectangle is left as it
// came.
void FindOpaqueBoundsInRect(const uint8_t* rgba, int32_t rowLength, int32_t& x, int32_t& y, int32_t& width,
                            int32_t& height) {
  if (!rgba || width <= 0 || height <= 0) return;
  // An opaque first texel lies in both the first row and the first column, so neither could be
  // trimmed and the scan is spared.
  if (IsTransparent(rgba, rowLength, x, y)) {
    int32_t skip = 0;
    while (skip < height && RowTransparent(rgba, rowLength, y + skip, x, width)) ++skip;
    y += skip;
    height -= skip;
    // When every texel is transparent the height is now 0, and a column of no rows would count as
    // transparent. The caller sees the height of 0 as nothing to place.
    if (height > 0) {
      skip = 0;
      while (skip < width && ColumnTransparent(rgba, rowLength, x + skip, y, height)) ++skip;
      x += skip;
      width -= skip;
    }
  }
  if (height <= 0 || width <= 0) return;
  // The first row and column are never looked at: after the step above they
  // hold an opaque texel, or the first texel is opaque.
  while (height > 1 && RowTransparent(rgba, rowLength, y + height - 1, x, width)) --height;
  while (width > 1 && ColumnTransparent(rgba, rowLength, x + width - 1, y, height)) --width;
}

void FindOpaqueBounds(const uint8_t* rgba, int32_t pictureWidth, int32_t& x, int32_t& y, int32_t& width,
                      int32_t& height) {
  FindOpaqueBoundsInRect(rgba, pictureWidth, x, y, width, height);
}

TPageTexture::TPageTexture(std::unique_ptr<TTexture> t, int32_t w, int32_t h, int32_t b)
    : texture(std::move(t)), width(w), height(h), bytesPerTexel(b) {}

TPageTexture::~TPageTexture() = default;

TTextureMemory::TTextureMemory() = default;

TTextureMemory::~TTextureMemory() = default;

void TTextureMemory::SetPageSize(int32_t maxTextureSize) {
  if (maxTextureSize < kMinimumPageSize) {
    PEL_LOG_WARNING(u"Maximum texture size %d is too small for texture pages, using %d.", maxTextureSize,
                    kMinimumPageSize);
    // AllocatePieces relies on this floor, since a tile covers at most the page size less 3 texels
    // in each direction.
    maxTextureSize = kMinimumPageSize;
  }
  mPageSize = maxTextureSize;
}

// Read when CreatePageTexture makes a texture; pages that already have one are not touched here.
void TTextureMemory::SetTextureFilters(int32_t minification, int32_t magnification) {
  mMinFilter = minification;
  mMagFilter = magnification;
}

int32_t TTextureMemory::CreateScratchBuffer() {
  if (mScratch.empty()) {
    // The two cases meet at a page size of 1000, where 1000 * 1000 * 4 is 4,000,000 bytes. The
    // size is no upper bound, as Scratch grows the buffer on demand.
    const size_t bytes = mPageSize <= 1000
                             ? static_cast<size_t>(mPageSize) * static_cast<size_t>(mPageSize) * 4
                             : static_cast<size_t>(4000000);
    mScratch.assign(bytes, 0);
  }
  return GetScratchBufferSize();
}

uint8_t* TTextureMemory::Scratch(size_t bytes) {
  if (mScratch.size() < bytes) {
    // Letting go of the old storage before the resize avoids holding both blocks at once and
    // copying bytes that nobody needs. A pointer from an earlier call is invalid after this.
    mScratch.clear();
    mScratch.shrink_to_fit();
    // Rounds up to whole grains, so slightly larger requests later need no new storage: 1,500,000
    // bytes become 2,097,152.
    mScratch.resize((bytes + kScratchGrain - 1) / kScratchGrain * kScratchGrain);
  }
  return mScratch.data();
}

bool TTextureMemory::SharesPage(int32_t width, int32_t height, int32_t bytesPerTexel, bool keepWhole) const {
  // Compressed textures take uploads in whole blocks of their own: a slot
  // beside another picture could not be written alone.
  const int32_t side = GetSharedPageSize() - 2 * kSharedGutter;
  return !keepWhole && !mCompression && bytesPerTexel == 4 && width <= mSharedLimit && height <= mSharedLimit &&
         width <= side && height <= side;
}

// Takes the first shared page in index order that has room, not the tightest fit, and opens a new
// one when none has. The packer and the used area record the slot with its gutter, while the piece
// gets the inner rectangle of the picture alone; CommittedRect later adds the gutter back.
bool TTextureMemory::PlaceOnSharedPage(int32_t width, int32_t height, int32_t bytesPerTexel, TTexturePiece& piece) {
  const int32_t slotWidth = width + 2 * kSharedGutter;
  const int32_t slotHeight = height + 2 * kSharedGutter;
  int32_t index = -1;
  TRect slot;
  for (size_t i = 0; i < mPages.size(); ++i) {
    TTexturePage& page = *mPages[i];
    if (!page.shared || !page.pageTexture || page.bytesPerTexel != bytesPerTexel) continue;
    const TRect found = page.packer.FindBottomLeft(slotWidth, slotHeight);
    if (found.height > 0) {
      index = static_cast<int32_t>(i);
      slot = found;
      break;
    }
  }
  if (index < 0) {
    TTexturePage& page = TakeFreePage(index);
    const int32_t side = GetSharedPageSize();
    // The page's other fields are set after this succeeds, so on failure the slot remains a free
    // one for the next TakeFreePage.
    if (!CreatePageTexture(side, side, bytesPerTexel, page)) return false;
    page.shared = true;
    // The slot's packer was set up for the full page size, so it must be set up again for the side
    // of a shared page.
    page.packer.Init(side, side, false);
    page.width = static_cast<float>(side);
    page.height = static_cast<float>(side);
    page.bytesPerTexel = bytesPerTexel;
    page.usedArea = 0;
    // Nothing uploaded yet; each picture's upload clears it when it may.
    page.pageTexture->binaryAlpha = true;
    // The new page is empty and SharesPage has checked the size, so the top left corner needs no
    // search.
    slot = TRect(0, 0, slotWidth, slotHeight);
  }
  TTexturePage& page = *mPages[static_cast<size_t>(index)];
  page.packer.CommitRect(slot);
  page.usedArea += slotWidth * slotHeight;
  piece.pageX0 = slot.x + kSharedGutter;
  piece.pageY0 = slot.y + kSharedGutter;
  piece.pageX1 = piece.pageX0 + width;
  piece.pageY1 = piece.pageY0 + height;
  piece.pageX = static_cast<float>(piece.pageX0);
  piece.pageY = static_cast<float>(piece.pageY0);
  piece.pageIndex = index;
  return true;
}

// Rebuilds from a piece the rectangle the packer was given. It reads page.shared, so it has to run
// before ReleasePageTexture clears that flag. A 100x50 piece on a page of its own gives 101x51.
TRect TTextureMemory::CommittedRect(const TTexturePage& page, const TTexturePiece& piece) const {
  const int32_t w = piece.pageX1 - piece.pageX0;
  const int32_t h = piece.pageY1 - piece.pageY0;
  if (page.shared)
    return TRect(piece.pageX0 - kSharedGutter, piece.pageY0 - kSharedGutter, w + 2 * kSharedGutter,
                 h + 2 * kSharedGutter);
  // One texel wider and taller than the piece, as committed for a page of
  // its own and for tiles.
  return TRect(piece.pageX0, piece.pageY0, w + 1, h + 1);
}

// Copies the picture into the scratch block with its outermost texels repeated all round, so
// linear filtering at an edge blends with the picture's own colour and not with a neighbour's. It
// expects 4 bytes per texel, which SharesPage ensures, and rowStride in bytes.
void TTextureMemory::UploadWithGutter(TTexture& texture, const TTexturePiece& piece, const uint8_t* rows,
                                      size_t rowStride) {
  constexpr int32_t g = kSharedGutter;
  const int32_t w = piece.pageX1 - piece.pageX0;
  const int32_t h = piece.pageY1 - piece.pageY0;
  const int32_t slotWidth = w + 2 * g;
  const int32_t slotHeight = h + 2 * g;
  const size_t slotRow = static_cast<size_t>(slotWidth) * 4;
  // CreateTexture scans this block for alpha right after the upload, so no other Scratch call may
  // come in between.
  uint8_t* block = Scratch(slotRow * static_cast<size_t>(slotHeight));
  for (int32_t y = 0; y < slotHeight; ++y) {
    // Rows above the picture repeat row 0 and rows below repeat row h - 1; copying the widened
    // rows fills the corners as well.
    const int32_t sourceY = std::clamp(y - g, 0, h - 1);
    const uint8_t* src = rows + static_cast<size_t>(sourceY) * rowStride;
    uint8_t* dst = block + static_cast<size_t>(y) * slotRow;
    for (int32_t x = 0; x < g; ++x) std::memcpy(dst + static_cast<size_t>(x) * 4, src, 4);
    std::memcpy(dst + static_cast<size_t>(g) * 4, src, static_cast<size_t>(w) * 4);
    for (int32_t x = g + w; x < slotWidth; ++x)
      std::memcpy(dst + static_cast<size_t>(x) * 4, src + static_cast<size_t>(w - 1) * 4, 4);
  }
  // The target starts one gutter up and left of the piece, at the corner of the committed slot.
  texture.UploadRect(piece.pageX0 - g, piece.pageY0 - g, slotWidth, slotHeight, block);
}

// A page without a texture counts as free, whether it was emptied or never filled. The page stays
// free until CreatePageTexture gives it a texture, so callers do that before they ask for another.
// The reference outlasts later growth of mPages, because the vector holds pointers to the pages.
TTexturePage& TTextureMemory::TakeFreePage(int32_t& index) {
  for (size_t i = 0; i < mPages.size(); ++i) {
    if (!mPages[i]->pageTexture) {
      index = static_cast<int32_t>(i);
      return *mPages[i];
    }
  }
  auto page = std::make_unique<TTexturePage>();
  page->packer.Init(mPageSize, mPageSize, false);
  index = static_cast<int32_t>(mPages.size());
  mPages.push_back(std::move(page));
  return *mPages.back();
}

// Touches the page only in its last step, so every failure leaves it without a texture and thus
// free.
bool TTextureMemory::CreatePageTexture(int32_t width, int32_t height, int32_t bytesPerTexel, TTexturePage& page) {
  if (bytesPerTexel != 3 && bytesPerTexel != 4) {
    PEL_LOG_ERROR(u"Unsupported texture format. Bytes per texel: %d", bytesPerTexel);
    return false;
  }
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) {
    PEL_LOG_ERROR(u"TTextureMemory::CreatePageTexture: no graphics back end");
    return false;
  }
  std::unique_ptr<TTexture> texture(backEnd->NewTexture());
  if (!texture) return false;
  texture->Create(mMinFilter == 1, mMagFilter == 1, false, mCompression, bytesPerTexel, width, height);
  page.pageTexture = std::make_unique<TPageTexture>(std::move(texture), width, height, bytesPerTexel);
  return true;
}

// Gives a picture without pixels a page of exactly its size. When the texture cannot be made, the
// piece comes back with pageIndex -1, which ReleasePiece and GetEntryTexture pass over.
TTexturePiece TTextureMemory::AllocateRect(int32_t width, int32_t height, int32_t bytesPerTexel) {
  int32_t index = -1;
  TTexturePage& page = TakeFreePage(index);
  page.usedArea = width * height;
  if (mPreallocated && (width > mPageSize || height > mPageSize)) {
    PEL_LOG_WARNING(
        u"Preallocated textures are used but no free texture was found. You should increase the preallocated "
        u"textures.");
  }
  TTexturePiece piece;
  piece.sourceX1 = width;
  piece.sourceY1 = height;
  piece.pageX1 = width;
  piece.pageY1 = height;
  if (!CreatePageTexture(width, height, bytesPerTexel, page)) {
    page.usedArea = 0;
    return piece;
  }
  page.packer.CommitRect(TRect(0, 0, width, height));
  page.width = static_cast<float>(width);
  page.height = static_cast<float>(height);
  page.bytesPerTexel = bytesPerTexel;
  piece.pageIndex = index;
  return piece;
}

// Reserves page space and adds the pieces, but uploads nothing. Source coordinates refer to the
// whole picture, so the trimmed offset (tx, ty) is added back everywhere. On failure the pieces
// placed so far are released and the entry is left without any.
bool TTextureMemory::AllocatePieces(TTextureEntry& entry, const uint8_t* pixels, int32_t width, int32_t height,
                                    int32_t bytesPerTexel, bool keepWhole) {
  entry.SetByteSize(0);
  int32_t tx = 0;
  int32_t ty = 0;
  int32_t w = width;
  int32_t h = height;
  if (bytesPerTexel == 4 && w > 0 && h > 0 && !keepWhole) FindOpaqueBounds(pixels, width, tx, ty, w, h);
  // A wholly transparent picture succeeds with no pieces and a byte size of 0, so there is nothing
  // to upload.
  if (w <= 0 || h <= 0) return true;

  const int32_t pageSize = mPageSize;
  // Places one page of tw × th for a piece; false when its texture fails.
  auto placePage = [&](int32_t tw, int32_t th, TTexturePiece& piece) {
    int32_t index = -1;
    TTexturePage& page = TakeFreePage(index);
    page.usedArea = tw * th;
    if (!CreatePageTexture(tw, th, bytesPerTexel, page)) {
      page.usedArea = 0;
      return false;
    }
    // Has to match what CommittedRect rebuilds for a page that is not shared, since that is the
    // rectangle given back.
    page.packer.CommitRect(TRect(0, 0, tw + 1, th + 1));
    page.width = static_cast<float>(tw);
    page.height = static_cast<float>(th);
    page.bytesPerTexel = bytesPerTexel;
    piece.pageX1 = tw;
    piece.pageY1 = th;
    piece.pageIndex = index;
    return true;
  };
  auto fail = [&]() {
    ReleasePieces(entry);
    entry.SetByteSize(0);
    return false;
  };

  if (SharesPage(w, h, bytesPerTexel, keepWhole)) {
    TTexturePiece piece;
    if (!PlaceOnSharedPage(w, h, bytesPerTexel, piece)) return fail();
    piece.sourceX0 = tx;
    piece.sourceY0 = ty;
    piece.sourceX1 = tx + w;
    piece.sourceY1 = ty + h;
    entry.AddPiece(piece);
  } else if (w < pageSize && h < pageSize) {
    // The test is strict because one texel more is committed each way: on a page size of 512, a
    // picture 511 wide commits 512, while one 512 wide goes to the tiling below.
    TTexturePiece piece;
    if (!placePage(w, h, piece)) return fail();
    piece.sourceX0 = tx;
    piece.sourceY0 = ty;
    piece.sourceX1 = tx + w;
    piece.sourceY1 = ty + h;
    entry.AddPiece(piece);
  } else {
    // This packer works in picture coordinates: its free rectangles are the parts no tile covers
    // yet, and the loop ends when none is left.
    RectPacker cover(w, h, false);
    while (!cover.GetFreeRects().empty()) {
      const TRect f = cover.GetFreeRects().front();
      // The 3 extra texels are one border on each side and one spare column. They cancel out
      // below, so a tile covers min(pageSize - 3, f.width) columns wherever it lies; rows work the
      // same way.
      int32_t m = std::min(pageSize, f.width + 3);
      int32_t p = std::min(pageSize, f.height + 3);
      const bool right = f.x + m >= w;
      if (right) --m;
      const bool bottom = f.y + p >= h;
      if (bottom) --p;
      const bool left = f.x == 0;
      if (left) --m;
      const bool top = f.y == 0;
      if (top) --p;
      // The tile's texture size, including the borders it shares with its neighbours.
      const int32_t tw = m - 1;
      const int32_t th = p - 1;
      // What the tile newly covers. For a picture 1000 wide on pages of 512, the first tile has m
      // = 511, tw = 510 and cw = 509. The next starts at 509 with 491 columns left: m = 493, tw =
      // 492 and cw = 491, which reaches 1000.
      const int32_t cw = tw + 1 - (right ? 1 : 2) - (left ? 0 : 1);
      const int32_t ch = th + 1 - (bottom ? 1 : 2) - (top ? 0 : 1);
      if (cw <= 0 || ch <= 0) {
        // Cannot happen with a page size of kMinimumPageSize or more; a tile
        // that covers nothing would never finish the picture.
        PEL_LOG_ERROR(u"TTextureMemory::AllocatePieces: page size %d cannot tile a %dx%d picture", pageSize, w, h);
        return fail();
      }
      TTexturePiece piece;
      if (!placePage(tw, th, piece)) return fail();
      // Only the newly covered part is committed, not the borders, so neighbouring tiles can
      // overlap in the picture.
      cover.CommitRect(TRect(f.x, f.y, cw, ch));
      // Widens the covered part by one texel on each side with a border, so the source is as wide
      // as the texture: in the example, 0 to 510 (510 columns) and 508 to 1000 (492 columns).
      piece.sourceX0 = tx + f.x - (left ? 0 : 1);
      piece.sourceY0 = ty + f.y - (top ? 0 : 1);
      piece.sourceX1 = tx + f.x + cw + (right ? 0 : 1);
      piece.sourceY1 = ty + f.y + ch + (bottom ? 0 : 1);
      piece.borderFlags = static_cast<uint8_t>((left ? 0 : kPieceBorderLeft) | (right ? 0 : kPieceBorderRight) |
                                               (top ? 0 : kPieceBorderTop) | (bottom ? 0 : kPieceBorderBottom));
      entry.AddPiece(piece);
    }
  }

  uint64_t bytes = 0;
  for (const auto& piece : entry.GetPieces()) {
    bytes += static_cast<uint64_t>(piece->pageX1 - piece->pageX0) * static_cast<uint64_t>(piece->pageY1 - piece->pageY0) *
             static_cast<uint64_t>(bytesPerTexel);
  }
  // Summed in 64 bits and capped, because the entry stores 32 bits and a wrapped sum would make a
  // huge picture look small to the sprite cache.
  entry.SetByteSize(static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)));
  return true;
}

// The entry is handed out before anything can fail, so a caller that gets false still holds one,
// without pieces, to pass to FreeTexture. Widening and the opacity scan run before the lock is
// taken; reserving pages and uploading run under it.
bool TTextureMemory::CreateTexture(TTextureEntry*& out, const uint8_t* pixels, int32_t width, int32_t height,
                                   int32_t bytesPerTexel, int32_t rowStride, bool keepWhole) {
  auto* entry = new TTextureEntry();
  entry->width = width;
  entry->height = height;
  out = entry;

  // Declared out here because pixels may point into it until the last upload is done.
  std::vector<uint8_t> expanded;
  if (bytesPerTexel == 3 && pixels && width > 0 && height > 0) {
    expanded.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowStride);
      uint8_t* dst = expanded.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
      for (int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
      }
    }
    pixels = expanded.data();
    // From here on the picture counts as tightly packed RGBA, so it can be trimmed and share a
    // page like any other.
    bytesPerTexel = 4;
    rowStride = width * 4;
  }

  if (pixels && width > 0 && height > 0 && bytesPerTexel == 4) {
    // Looks at the whole picture, including margins that are trimmed later, and stops at the first
    // texel that is not opaque.
    bool opaque = true;
    for (int32_t y = 0; y < height && opaque; ++y) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(rowStride);
      for (int32_t x = 0; x < width; ++x)
        if (row[static_cast<size_t>(x) * 4 + 3] != 255) {
          opaque = false;
          break;
        }
    }
    entry->opaque = opaque;
  }

  TMutexLocker lock(RenderMutex);
  if (!pixels) {
    // Nothing is uploaded for a picture without pixels, and the result is true even when the piece
    // got no page.
    entry->AddPiece(AllocateRect(width, height, bytesPerTexel));
    return true;
  }
  if (!AllocatePieces(*entry, pixels, width, height, bytesPerTexel, keepWhole)) return false;

  for (const auto& piece : entry->GetPieces()) {
    const int32_t w = piece->pageX1 - piece->pageX0;
    const int32_t h = piece->pageY1 - piece->pageY0;
    TTexturePage& page = *mPages[static_cast<size_t>(piece->pageIndex)];
    if (page.shared) {
      const uint8_t* src = pixels + static_cast<size_t>(piece->sourceY0) * static_cast<size_t>(rowStride) +
                           static_cast<size_t>(piece->sourceX0) * 4;
      TPageTexture& shared = *page.pageTexture;
      UploadWithGutter(*shared.texture, *piece, src, static_cast<size_t>(rowStride));
      // The scratch block holds the slot, gutter and all; the page stays
      // binary while every picture on it is.
      const size_t slotTexels = static_cast<size_t>(w + 2 * kSharedGutter) * static_cast<size_t>(h + 2 * kSharedGutter);
      // The cheap tests come first: the texels are scanned only while the page is still binary and
      // the picture is not known to be opaque. Once false, the flag stays so until the page gets a
      // new texture.
      shared.binaryAlpha = shared.binaryAlpha && (entry->opaque || AlphaIsBinary(mScratch.data(), slotTexels));
      continue;
    }
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bytesPerTexel);
    const uint8_t* rows = nullptr;
    const bool whole = piece->sourceX0 == 0 && piece->sourceY0 == 0 && w == width && h == height;
    // UploadRect is given no stride, so rows must lie end to end. A whole picture 100 wide with a
    // stride of 400 goes up straight from the caller's memory; with a stride of 512, or as a tile
    // or trimmed part, it is packed into scratch first.
    if (whole && static_cast<size_t>(rowStride) == rowBytes) {
      rows = pixels;
    } else {
      uint8_t* scratch = Scratch(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
      const uint8_t* src = pixels + static_cast<size_t>(piece->sourceY0) * static_cast<size_t>(rowStride) +
                           static_cast<size_t>(piece->sourceX0) * static_cast<size_t>(bytesPerTexel);
      for (int32_t y = 0; y < h; ++y) {
        std::memcpy(scratch + static_cast<size_t>(y) * rowBytes, src + static_cast<size_t>(y) * static_cast<size_t>(rowStride),
                    rowBytes);
      }
      rows = scratch;
    }
    // With compression on the back end compresses what it receives, so the
    // upload is the same either way.
    TPageTexture& own = *page.pageTexture;
    own.texture->UploadRect(0, 0, w, h, rows);
    // An opaque picture's scan above already said so.
    own.binaryAlpha =
        !mCompression && bytesPerTexel == 4 && (entry->opaque || AlphaIsBinary(rows, size_t(w) * size_t(h)));
  }
  return true;
}

void TTextureMemory::ReleasePiece(const TTexturePiece& piece) {
  // Pieces that lie on no page have index -1 and own nothing to give back.
  if (piece.pageIndex < 0 || static_cast<size_t>(piece.pageIndex) >= mPages.size()) return;
  TTexturePage& page = *mPages[static_cast<size_t>(piece.pageIndex)];
  const TRect r = CommittedRect(page, piece);
  page.packer.Free(r);
  // On a shared page this takes off exactly what placing added, so the page lives until its last
  // picture goes. A page of its own counted 100 * 50 = 5000 but loses 101 * 51 = 5151 here; the
  // result of -151 still passes the test below.
  page.usedArea -= r.width * r.height;
  // Compared as an area, not as a ratio: a page of area 0 is released too.
  if (page.usedArea <= 0) ReleasePageTexture(page);
}

// The page object stays in mPages without a texture, which is how TakeFreePage recognises it.
void TTextureMemory::ReleasePageTexture(TTexturePage& page) {
  page.pageTexture.reset();
  if (page.shared) {
    // The slot may next hold a page of its own, whose packer spans the page
    // size.
    page.shared = false;
    page.packer.Init(mPageSize, mPageSize, false);
  }
}

void TTextureMemory::ReleasePieces(TTextureEntry& entry) {
  for (const auto& piece : entry.GetPieces()) ReleasePiece(*piece);
  // Emptying the list keeps a later FreeTexture from giving the same rectangles back twice, as
  // after a failed AllocatePieces.
  entry.GetPieces().clear();
}

// Deletes the entry whatever its reference count, so callers must be done with it.
void TTextureMemory::FreeTexture(TTextureEntry* entry) {
  if (!entry) return;
  // The listener runs first, while the entry and its pieces are still whole.
  if (mFreeListener) mFreeListener(entry);
  ReleasePieces(*entry);
  delete entry;
}

TTexture* TTextureMemory::GetEntryTexture(const TTextureEntry* entry) const {
  if (!entry || entry->GetPieces().empty()) return nullptr;
  // Looks at the first piece alone, so for a tiled picture the answer is the texture of one tile.
  const int32_t index = entry->GetPieces().front()->pageIndex;
  if (index < 0 || static_cast<size_t>(index) >= mPages.size()) return nullptr;
  const TTexturePage& page = *mPages[static_cast<size_t>(index)];
  return page.pageTexture ? page.pageTexture->texture.get() : nullptr;
}

void TTextureMemory::PreallocatePages(int32_t count) {
  if (count <= 0) return;
  mPreallocated = true;
  for (int32_t i = 0; i < count; ++i) {
    auto page = std::make_unique<TTexturePage>();
    page->packer.Init(mPageSize, mPageSize, false);
    if (CreatePageTexture(mPageSize, mPageSize, 4, *page)) {
      page->width = static_cast<float>(mPageSize);
      page->height = static_cast<float>(mPageSize);
      page->bytesPerTexel = 4;
    }
    mPages.push_back(std::move(page));
  }
}

void TTextureMemory::ResetPagePackers() {
  // Textures and used areas stay as they are, so the FreeTexture calls that follow in
  // TSpriteCache::Clear still count pages down to their release.
  for (auto& page : mPages) page->packer.Reset();
}

namespace {

// Used share of a page's area, 0 for a page of no area.
float FillRatio(const TTexturePage& page) {
  const float area = page.width * page.height;
  return area > 0.0f ? static_cast<float>(page.usedArea) / area : 0.0f;
}

}  // namespace

// Slots without a texture count as unused and add no bytes. The average is weighted by page size:
// 4 MB half full and 1 MB full give 3 of 5 MB, or 60 %.
void TTextureMemory::GetTextureStatistics(std::vector<std::u16string>& lines) const {
  int32_t used = 0;
  int32_t unused = 0;
  int64_t needed = 0;
  int64_t filled = 0;
  for (const auto& page : mPages) {
    if (!page->pageTexture) {
      ++unused;
      continue;
    }
    ++used;
    // The first factor is widened to 64 bits, so the whole product is worked out in 64 bits.
    const int64_t bytes = static_cast<int64_t>(static_cast<int32_t>(page->width)) * page->bytesPerTexel *
                          static_cast<int32_t>(page->height);
    needed += bytes;
    filled += static_cast<int64_t>(FillRatio(*page) * static_cast<float>(bytes));
  }
  const int32_t ratio = needed > 0 ? static_cast<int32_t>(static_cast<double>(filled) / static_cast<double>(needed) * 100.0) : 0;
  lines.push_back(u"Total Number Of Used Textures: " + IntToWideString(used) + u" (Unused: " +
                  IntToWideString(unused) + u")");
  lines.push_back(u"Total Needed Texture Size: " + IntToWideString(static_cast<int32_t>(needed >> 10)) + u" KB");
  lines.push_back(u"Total Used Texture Size: " + IntToWideString(static_cast<int32_t>(filled >> 10)) + u" KB");
  lines.push_back(u"Average Fill Ratio: " + IntToWideString(ratio) + u" %");
  lines.push_back(u"");
}

// Paints in layers: background, page texture, the pieces of live entries, then the packer's free
// rectangles. Page texels are divided by scale, so a scale of 2 draws at half size. Returns false
// without drawing when the index is out of range or the page has no texture.
bool TTextureMemory::DrawTexturePage(TTexturePageCanvas& canvas, int32_t pageIndex, TPoint position,
                                     uint32_t backgroundColor, float backgroundAlpha, std::u16string& text,
                                     float scale, TPoint point) const {
  if (pageIndex < 0 || static_cast<size_t>(pageIndex) >= mPages.size()) return false;
  const TTexturePage& page = *mPages[static_cast<size_t>(pageIndex)];
  if (!page.pageTexture) return false;
  // Written as a negation so that a NaN is replaced along with zero and negative values.
  if (!(scale > 0.0f)) scale = 1.0f;

  const int32_t pw = static_cast<int32_t>(page.width);
  const int32_t ph = static_cast<int32_t>(page.height);
  const float px = static_cast<float>(position.x);
  const float py = static_cast<float>(position.y);
  const float w = page.width / scale;
  const float h = page.height / scale;

  canvas.FillRect(px - 1.0f, py - 1.0f, w + 2.0f, h + 2.0f, backgroundColor, backgroundAlpha);
  {
    // A temporary entry showing the whole page.
    TTextureEntry whole;
    // The enclosing block matters: this entry is on the live list while it exists, and if it were
    // still there for the walk below it would be painted as a picture covering the page. It is not
    // passed to FreeTexture, so the page's area stays untouched.
    whole.width = pw;
    whole.height = ph;
    TTexturePiece piece;
    piece.sourceX1 = pw;
    piece.sourceY1 = ph;
    piece.pageX1 = pw;
    piece.pageY1 = ph;
    piece.pageIndex = pageIndex;
    whole.AddPiece(piece);
    canvas.DrawEntry(whole, TRect(0, 0, pw, ph), px, py, w, h, 1.0f);
  }

  for (const TTextureEntry* entry : TTextureEntry::GetLiveEntries()) {
    for (const auto& piece : entry->GetPieces()) {
      if (piece->pageIndex != pageIndex) continue;
      const float x = px + static_cast<float>(piece->pageX0) / scale;
      const float y = py + static_cast<float>(piece->pageY0) / scale;
      const float pw2 = static_cast<float>(piece->pageX1 - piece->pageX0) / scale;
      const float ph2 = static_cast<float>(piece->pageY1 - piece->pageY0) / scale;
      // A single holder shows as grey; for a cached picture that holder is the cache itself.
      if (entry->GetRefCount() == 1) {
        canvas.FillRect(x, y, pw2, ph2, 0xCCCCCC, 0.5f);
      } else {
        canvas.FillRect(x, y, pw2, ph2, 0x0000FF, 0.2f);
        canvas.OutlineRect(x, y, pw2, ph2, 0xFF00FF, 1.0f);
      }
    }
  }

  for (const TRect& f : page.packer.GetFreeRects()) {
    const float x = px + static_cast<float>(f.x) / scale;
    const float y = py + static_cast<float>(f.y) / scale;
    const float fw = static_cast<float>(f.width) / scale;
    const float fh = static_cast<float>(f.height) / scale;
    const float qx = static_cast<float>(point.x);
    const float qy = static_cast<float>(point.y);
    // Right and bottom edges are exclusive. Free rectangles may overlap, so several can be filled
    // under one point.
    if (qx >= x && qx < x + fw && qy >= y && qy < y + fh) {
      canvas.FillRect(x, y, fw, fh, 0xFF00FFFF, 0.4f);
    } else {
      canvas.OutlineRect(x, y, fw, fh, 0x00FFFF, 0.6f);
    }
  }

  const float ratio = FillRatio(page);
  const int32_t kb = (ph * pw * page.bytesPerTexel) >> 10;
  // A page of 1024x1024 with 4 bytes per texel is 4096 KB; half full it reads "Ratio: 50%, Memory
  // Size: 2048/4096 KB, Byte/Texel: 4".
  text = u"Ratio: " + IntToWideString(static_cast<int32_t>(ratio * 100.0f)) + u"%, Memory Size: " +
         IntToWideString(static_cast<int32_t>(static_cast<float>(kb) * ratio)) + u"/" + IntToWideString(kb) +
         u" KB" + u", Byte/Texel: " + IntToWideString(page.bytesPerTexel);
  return true;
}
