// Texture memory: decoded pictures become GPU textures that the renderer can
// draw. A picture's pixels go into a TTextureEntry (TextureEntry.h) as pieces,
// each on a TTexturePage: one back-end texture per page, with a RectPacker
// that records which part of the page is in use. Pictures are cut to their
// opaque part first (unless kept whole), then placed by size:
//
// - Small pictures (at most kSharedPictureLimit texels in both directions)
//   share atlas pages of kSharedPageSize (never more than the page size), so
//   that the frames of an animation and the neighbours of a scene draw from
//   one texture and their quads go out in one draw call. Each picture takes
//   a slot of its own, found bottom-left in the page's packer, with a gutter
//   of kSharedGutter texels all round that repeats its edge texels: linear
//   and nearest sampling at the edge of the picture read those, as they
//   would read the clamped edge of a page of its own, never a neighbour.
//   A freed slot goes back to the packer, which merges it with the free
//   space around it for the next picture; the page goes when its last
//   picture goes.
// - Larger pictures, pictures kept whole (their users bind the whole page,
//   set its wrap mode or map it with their own coordinates: the Lua host's
//   memory pictures, particle images, skeleton atlases) and every picture
//   while texture compression is on get a page of their own, sized to the
//   picture.
// - A picture that reaches the page size in either direction is cut into
//   tiles with one-pixel overlaps (the border flags of the pieces), each on
//   its own page.
//
// Ownership: one TTextureMemory belongs to the graphics interface; it owns the
// page list (pages are only appended; a released page stays as a free slot),
// the upload scratch buffer and every page texture. Entries are shared by
// reference count and freed here by whoever drops the last reference. The
// back end is the process-wide one (GetGraphicsSubSystem).
//
// Threads: main thread. CreateTexture takes RenderMutex, which frame painting
// and the movie player hold while they draw, so no frame is drawn while
// pieces are allocated and uploaded. RenderMutex is recursive: a draw-time
// load inside painting takes it again. The renderer draws the sprites it has
// collected before it hands texture memory out (GraphicsInterface.h), so an
// upload into a reused slot never changes what a collected sprite shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/Thread.h"
#include "graphicslib/texture/RectPacker.h"
#include "graphicslib/texture/TextureEntry.h"

class TTexture;

// The process-wide render lock (recursive), alive before main and until the
// last static object is gone.
extern TMutex RenderMutex;

// Decimal form of an int32 for the statistics lines.
std::u16string IntToWideString(int32_t value);

// Holder of a page's GPU texture.
struct TPageTexture {
  TPageTexture(std::unique_ptr<TTexture> texture, int32_t width, int32_t height, int32_t bytesPerTexel);
  ~TPageTexture();

  std::unique_ptr<TTexture> texture;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerTexel = 0;
  // Every texel uploaded is opaque or transparent black, uncompressed: drawn
  // texel for pixel at full alpha, the page leaves every alpha 0 or 1.
  bool binaryAlpha = false;
};

struct TTexturePage {
  // Null marks a free slot that the next allocation reuses.
  std::unique_ptr<TPageTexture> pageTexture;
  float width = 0.0f;
  float height = 0.0f;
  int32_t usedArea = 0;
  int32_t bytesPerTexel = 0;
  // Page size by page size, without rotation; an atlas page's has the size
  // of its texture.
  RectPacker packer;
  // An atlas page: small pictures share it, each in a slot with a gutter.
  bool shared = false;
};

// Drawing that the developer page view needs from the renderer. Colours are
// 0x00BBGGRR with a separate alpha.
class TTexturePageCanvas {
 public:
  virtual ~TTexturePageCanvas() = default;
  virtual void FillRect(float x, float y, float width, float height, uint32_t color, float alpha) = 0;
  virtual void OutlineRect(float x, float y, float width, float height, uint32_t color, float alpha) = 0;
  // Draws the source rectangle of the entry into the destination rectangle.
  virtual void DrawEntry(TTextureEntry& entry, const TRect& source, float x, float y, float width, float height,
                         float alpha) = 0;
};

class TTextureMemory {
 public:
  // The page size until the device tells its maximum texture size.
  static constexpr int32_t kDefaultPageSize = 2048;
  // The smallest page size taken from a device; below it (0 without a
  // context) tiles would have no room for their borders.
  static constexpr int32_t kMinimumPageSize = 64;
  // Pictures at most this size in both directions (after trimming) share
  // atlas pages, unless SetSharedPictureLimit says otherwise.
  static constexpr int32_t kSharedPictureLimit = 256;
  // The side of an atlas page, at most the page size.
  static constexpr int32_t kSharedPageSize = 1024;
  // Edge texels repeated around each picture on an atlas page.
  static constexpr int32_t kSharedGutter = 1;

  TTextureMemory();
  ~TTextureMemory();
  TTextureMemory(const TTextureMemory&) = delete;
  TTextureMemory& operator=(const TTextureMemory&) = delete;

  // Configuration, set by the graphics interface.
  // The device's maximum texture size; values below kMinimumPageSize are
  // raised to it with a warning.
  void SetPageSize(int32_t maxTextureSize);
  int32_t GetPageSize() const { return mPageSize; }
  void SetTextureCompression(bool on) { mCompression = on; }
  // 0 linear, 1 nearest neighbour, 2 trilinear.
  void SetTextureFilters(int32_t minification, int32_t magnification);
  // Creates the upload scratch buffer once (page size squared times 4 bytes
  // up to a page size of 1000, else 4,000,000 bytes); answers its size.
  int32_t CreateScratchBuffer();
  int32_t GetScratchBufferSize() const { return static_cast<int32_t>(mScratch.size()); }
  // The largest picture side that goes onto atlas pages; 0 gives every
  // picture a page of its own.
  void SetSharedPictureLimit(int32_t texels) { mSharedLimit = texels; }
  int32_t GetSharedPictureLimit() const { return mSharedLimit; }
  // The side of atlas pages made from now on.
  int32_t GetSharedPageSize() const { return std::min(kSharedPageSize, mPageSize); }
  // Called with every entry about to be freed (the scaled-picture queue drops
  // the entry's job there).
  void SetFreeEntryListener(std::function<void(TTextureEntry*)> listener) { mFreeListener = std::move(listener); }

  // Creates the entry (always stored in `entry`), allocates its pieces and
  // uploads them. Without pixels one exact-size piece is allocated and
  // nothing is uploaded. 3-byte pixels are stored with 4 bytes per texel.
  // False when allocation fails; the entry then has no pieces.
  [[nodiscard]] bool CreateTexture(TTextureEntry*& entry, const uint8_t* pixels, int32_t width, int32_t height,
                                   int32_t bytesPerTexel, int32_t rowStride, bool keepWhole);
  // Releases the entry's pieces and deletes it.
  void FreeTexture(TTextureEntry* entry);
  // The texture of the page of the first piece; null without pieces.
  TTexture* GetEntryTexture(const TTextureEntry* entry) const;

  // Places the pieces of a width × height picture (trimmed to its opaque
  // part unless keepWhole) on pages and appends them to the entry.
  [[nodiscard]] bool AllocatePieces(TTextureEntry& entry, const uint8_t* pixels, int32_t width, int32_t height,
                                    int32_t bytesPerTexel, bool keepWhole);
  // One page of exactly this size; page index -1 when its texture could not
  // be created.
  TTexturePiece AllocateRect(int32_t width, int32_t height, int32_t bytesPerTexel);
  [[nodiscard]] bool CreatePageTexture(int32_t width, int32_t height, int32_t bytesPerTexel, TTexturePage& page);
  void ReleasePiece(const TTexturePiece& piece);
  // Destroys the page's texture and its holder; the page becomes a free
  // slot for the next allocation that needs one.
  void ReleasePageTexture(TTexturePage& page);

  int32_t GetTexturePageCount() const { return static_cast<int32_t>(mPages.size()); }
  const std::vector<std::unique_ptr<TTexturePage>>& GetTexturePageList() const { return mPages; }
  bool ArePagesPreallocated() const { return mPreallocated; }
  // Appends count full-size 4-byte pages with their textures created at once.
  void PreallocatePages(int32_t count);
  void ResetPagePackers();

  void GetTextureStatistics(std::vector<std::u16string>& lines) const;
  // Developer view of one page; false for an index outside the list or a
  // free slot.
  bool DrawTexturePage(TTexturePageCanvas& canvas, int32_t pageIndex, TPoint position, uint32_t backgroundColor,
                       float backgroundAlpha, std::u16string& text, float scale, TPoint point) const;

 private:
  // The first free slot, or a new page appended; its index in `index`.
  TTexturePage& TakeFreePage(int32_t& index);
  // A width × height picture goes onto an atlas page.
  bool SharesPage(int32_t width, int32_t height, int32_t bytesPerTexel, bool keepWhole) const;
  // Places the picture's slot on the first atlas page with room, or on a
  // new one; fills the piece's page rectangle and index. False when a new
  // page's texture cannot be made.
  bool PlaceOnSharedPage(int32_t width, int32_t height, int32_t bytesPerTexel, TTexturePiece& piece);
  // The packer rectangle a piece takes on its page.
  TRect CommittedRect(const TTexturePage& page, const TTexturePiece& piece) const;
  // Uploads rows of a piece on an atlas page with its gutter around it.
  void UploadWithGutter(TTexture& texture, const TTexturePiece& piece, const uint8_t* rows, size_t rowStride);
  void ReleasePieces(TTextureEntry& entry);
  // Ensures the scratch buffer holds `bytes`, growing in whole mebibytes.
  uint8_t* Scratch(size_t bytes);

  std::vector<std::unique_ptr<TTexturePage>> mPages;
  std::vector<uint8_t> mScratch;
  int32_t mPageSize = kDefaultPageSize;
  int32_t mMinFilter = 0;
  int32_t mMagFilter = 0;
  bool mCompression = false;
  bool mPreallocated = false;
  int32_t mSharedLimit = kSharedPictureLimit;
  std::function<void(TTextureEntry*)> mFreeListener;
};

// The opaque part of a rectangle of RGBA texels (alpha 0 is transparent)
// whose rows are rowLength texels long. Top and left are trimmed only when
// the rectangle's first texel is transparent; bottom and right always.
void FindOpaqueBoundsInRect(const uint8_t* rgba, int32_t rowLength, int32_t& x, int32_t& y, int32_t& width,
                            int32_t& height);
// The same over a whole picture, starting from (0, 0, width, height).
void FindOpaqueBounds(const uint8_t* rgba, int32_t pictureWidth, int32_t& x, int32_t& y, int32_t& width,
                      int32_t& height);
