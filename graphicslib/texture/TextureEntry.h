// The GPU texture of one picture: a reference-counted TTextureEntry listing
// the TTexturePieces that hold its pixels, each a rectangle on a texture page
// of the texture memory (TextureMemory.h).
//
// Ownership: the creator of an entry holds its first reference, every further
// holder (a picture, the sprite cache) adds one; whoever brings the count to
// 0 hands the entry to TTextureMemory::FreeTexture, which releases its page
// rectangles and deletes it. Every live entry is listed in one process-wide
// list (the developer page view walks it). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TFramebuffer;

// Sides of a tile that repeat one pixel row or column of the neighbouring
// tile's content.
enum : uint8_t {
  kPieceBorderLeft = 1,
  kPieceBorderRight = 2,
  kPieceBorderTop = 4,
  kPieceBorderBottom = 8,
};

struct TTexturePiece {
  // The picture's pixels that the piece holds; x1 and y1 exclusive.
  int32_t sourceX0 = 0;
  int32_t sourceY0 = 0;
  int32_t sourceX1 = 0;
  int32_t sourceY1 = 0;
  // Position of the piece on its page.
  float pageX = 0.0f;
  float pageY = 0.0f;
  // The piece's rectangle on the page; x1 and y1 exclusive.
  int32_t pageX0 = 0;
  int32_t pageY0 = 0;
  int32_t pageX1 = 0;
  int32_t pageY1 = 0;
  // Index into the page list; -1 when the piece lies on no page.
  int32_t pageIndex = -1;
  // Set only on pieces that show a render target instead of a page (not owned).
  TFramebuffer* framebuffer = nullptr;
  // kPieceBorder* bits; 0 for untiled pieces.
  uint8_t borderFlags = 0;
};

class TTextureEntry {
 public:
  TTextureEntry();
  ~TTextureEntry();
  TTextureEntry(const TTextureEntry&) = delete;
  TTextureEntry& operator=(const TTextureEntry&) = delete;

  void AddRef() { ++mRefCount; }
  // Drops one reference and answers the count left; at 0 the caller frees
  // the entry through TTextureMemory::FreeTexture.
  int32_t Release() { return --mRefCount; }
  int32_t GetRefCount() const { return mRefCount; }

  // Sum over the pieces of page-rectangle area times bytes per texel.
  uint32_t GetByteSize() const { return mByteSize; }
  void SetByteSize(uint32_t bytes) { mByteSize = bytes; }

  // Appends a copy of the piece.
  void AddPiece(const TTexturePiece& piece) { mPieces.push_back(std::make_unique<TTexturePiece>(piece)); }
  const std::vector<std::unique_ptr<TTexturePiece>>& GetPieces() const { return mPieces; }
  std::vector<std::unique_ptr<TTexturePiece>>& GetPieces() { return mPieces; }

  // The picture size given at creation.
  int32_t width = 0;
  int32_t height = 0;
  // Honoured by the texture drawing when a split is positive; texture memory
  // creates every entry with all three at 0.
  int32_t fillSplitY = 0;
  int32_t fillSplitX = 0;
  uint32_t fillColor = 0;
  // Every texel has alpha 255 (set by texture memory when it uploads the
  // pixels): drawn at full alpha the entry leaves the frame's alpha at 1.
  bool opaque = false;
  // Hit-test bit mask that pictures attach; owned by the entry.
  std::unique_ptr<uint8_t[]> hitMask;
  int32_t hitMaskRowBytes = 0;

  // Every live entry, in construction order.
  static const std::vector<TTextureEntry*>& GetLiveEntries();

 private:
  uint32_t mByteSize = 0;
  std::vector<std::unique_ptr<TTexturePiece>> mPieces;
  int32_t mRefCount = 1;
};
