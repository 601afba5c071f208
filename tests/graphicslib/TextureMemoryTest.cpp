/*
 * Checks how a texture memory places pictures on pages, by creating entries against a recording
 * back end and reading back the pieces, pages, packer rectangles and statistics that result. A
 * patterned picture gives each texel recognisable bytes, so a page can be compared with the source
 * region its piece names. The fixture installs the back end before it builds the memory, and it
 * keeps a list of entries that it frees at teardown. A test that frees an entry itself must
 * therefore take it off that list first. Later tests cover shared atlas pages with their gutters,
 * and the page view, which draws through a canvas that turns each call into a line of text.
 */
#include "graphicslib/texture/TextureMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

// An RGBA picture filled with a pattern that names each texel, so uploads can
// be checked texel by texel.
struct TPicture {
  int32_t width;
  int32_t height;
  // Rows from top to bottom without padding, four bytes a texel, so the row stride passed on is
  // width * 4.
  std::vector<uint8_t> rgba;

  TPicture(int32_t w, int32_t h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* t = Texel(x, y);
        t[0] = uint8_t(x);
        // One byte cannot tell columns apart beyond 255, so the high part goes into the second
        // channel: x = 4092 is stored as 252 and 15. Rows have a single byte, which suffices up to
        // a height of 256.
        t[1] = uint8_t(x >> 8);
        t[2] = uint8_t(y);
        t[3] = 255;
      }
    }
  }
  // Points at the four channels of one texel. Coordinates are not checked, so callers must stay
  // inside the picture.
  uint8_t* Texel(int32_t x, int32_t y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  // Makes every texel outside (x0, y0)-(x1, y1) transparent.
  void ClearOutside(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The kept rectangle is half-open: column x1 and row y1 are cleared too. Alpha alone changes
    // and the colour bytes stay, so an upload can still be compared in full.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (x < x0 || x >= x1 || y < y0 || y >= y1) Texel(x, y)[3] = 0;
  }
};

// Fixture that owns a texture memory over a recording back end. Entries listed in it are freed
// after each test, while the memory and the back end still exist.
class TextureMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // An entry already freed by the test must no longer be listed here, or it would be freed
    // twice.
    for (TTextureEntry* e : entries) memory.FreeTexture(e);
  }

  TTextureEntry* Create(const TPicture& p, bool keepWhole = false) {
    TTextureEntry* entry = nullptr;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns one. The entry is listed even if creation failed, as a failed call can
    // leave an entry behind too.
    EXPECT_TRUE(memory.CreateTexture(entry, p.rgba.data(), p.width, p.height, 4, p.width * 4, keepWhole));
    entries.push_back(entry);
    return entry;
  }
  TRecordingTexture& PageTexture(const TTexturePiece& piece) {
    // The cast relies on the recording back end having made the texture. The page must still hold
    // its texture, since the pointers are followed without a check.
    return static_cast<TRecordingTexture&>(
        *memory.GetTexturePageList()[size_t(piece.pageIndex)]->pageTexture->texture);
  }
  // Every texel of the piece's page equals the source texel it came from.
  void ExpectUploaded(TPicture& p, const TTexturePiece& piece) {
    // Suits a page that holds this one piece: the sizes must match and the comparison starts at
    // page texel (0, 0). A piece on an atlas page would fail the size check. A failing ASSERT
    // leaves this helper, not the calling test.
    TRecordingTexture& t = PageTexture(piece);
    ASSERT_EQ(t.GetWidth(), piece.sourceX1 - piece.sourceX0);
    ASSERT_EQ(t.GetHeight(), piece.sourceY1 - piece.sourceY0);
    for (int32_t y = 0; y < t.GetHeight(); ++y)
      for (int32_t x = 0; x < t.GetWidth(); ++x)
        for (int32_t c = 0; c < 4; ++c)
          ASSERT_EQ(t.Texel(x, y, c), p.Texel(piece.sourceX0 + x, piece.sourceY0 + y)[c]) << x << "," << y;
  }
  std::vector<std::u16string> Statistics() {
    std::vector<std::u16string> lines;
    memory.GetTextureStatistics(lines);
    return lines;
  }

  // Members are built in this order and destroyed in reverse, so the back end is in place before
  // the memory is made and outlives it.
  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
  TTextureMemory memory;
  std::vector<TTextureEntry*> entries;
};

TEST_F(TextureMemoryTest, TransparentFrameIsTrimmed) {
  memory.SetSharedPictureLimit(0);  // a page of its own
  TPicture p(100, 100);
  p.ClearOutside(10, 10, 90, 90);
  TTextureEntry* e = Create(p);
  ASSERT_EQ(e->GetPieces().size(), 1u);
  const TTexturePiece& piece = *e->GetPieces()[0];
  // Trimming cuts ten texels from each side: source texels 10 to 89 remain on both axes, and the
  // piece starts at 0 on its page.
  EXPECT_EQ((std::vector<int32_t>{piece.sourceX0, piece.sourceY0, piece.sourceX1, piece.sourceY1}),
            (std::vector<int32_t>{10, 10, 90, 90}));
  EXPECT_EQ((std::vector<int32_t>{piece.pageX0, piece.pageY0, piece.pageX1, piece.pageY1}),
            (std::vector<int32_t>{0, 0, 80, 80}));
  EXPECT_EQ(piece.borderFlags, 0);
  // 80 * 80 * 4 bytes, so trimmed texels are not counted, while the entry goes on reporting the
  // untrimmed width of 100.
  EXPECT_EQ(e->GetByteSize(), 25600u);
  EXPECT_EQ(e->width, 100);
  const TTexturePage& page = *memory.GetTexturePageList()[size_t(piece.pageIndex)];
  EXPECT_EQ(page.width, 80.0f);
  EXPECT_EQ(page.usedArea, 6400);
  // The packer reserves one texel more than the piece on each axis, 81 instead of 80. The used
  // area above leaves that extra out: 80 * 80 = 6400.
  EXPECT_EQ(page.packer.GetUsedRects().back(), TRect(0, 0, 81, 81));
  EXPECT_EQ(backend->Last("Texture::Create").Text(), "Texture::Create(0,0,0,0,4,80,80)");
  ExpectUploaded(p, piece);
}

TEST_F(TextureMemoryTest, OpaqueFirstTexelKeepsTopAndLeft) {
  memory.SetSharedPictureLimit(0);  // a page of its own
  TPicture p(100, 100);
  p.ClearOutside(10, 10, 90, 90);
  // One visible texel in the corner stretches the kept bounds to the top and left edges; right and
  // bottom are still cut at 90.
  p.Texel(0, 0)[3] = 255;
  const TTexturePiece& piece = *Create(p)->GetPieces()[0];
  EXPECT_EQ((std::vector<int32_t>{piece.sourceX0, piece.sourceY0, piece.sourceX1, piece.sourceY1}),
            (std::vector<int32_t>{0, 0, 90, 90}));
  ExpectUploaded(p, piece);
}

TEST_F(TextureMemoryTest, KeepWholeAndThreeBytePicturesAreNotTrimmed) {
  TPicture p(20, 10);
  // Leaves the single texel (5, 5) visible. Trimming would end the piece at column 6, so a right
  // edge of 20 shows that the keep-whole flag was obeyed.
  p.ClearOutside(5, 5, 6, 6);
  EXPECT_EQ(Create(p, true)->GetPieces()[0]->sourceX1, 20);

  // Three bytes per texel become four with alpha 255; nothing is trimmed.
  std::vector<uint8_t> rgb(61 * 10, 7);  // a row stride of 61 bytes
  // The picture has 20 * 3 = 60 bytes a row, so the last byte of each 61-byte row is padding that
  // must not be taken for a texel.
  TTextureEntry* e = nullptr;
  ASSERT_TRUE(memory.CreateTexture(e, rgb.data(), 20, 10, 3, 61, false));
  entries.push_back(e);
  const TTexturePiece& piece = *e->GetPieces()[0];
  EXPECT_EQ(piece.sourceX1 - piece.sourceX0, 20);
  EXPECT_EQ(piece.sourceY1 - piece.sourceY0, 10);
  // Counted after widening to four channels: 20 * 10 * 4, not the 600 bytes of texels that came
  // in.
  EXPECT_EQ(e->GetByteSize(), 800u);
  TRecordingTexture& t = PageTexture(piece);
  EXPECT_EQ(t.GetChannels(), 4);
  // Every source byte is 7, so this probe gives the same answer if the piece sits a texel away
  // from the page's corner.
  EXPECT_EQ(t.Texel(19, 9, 0), 7);
  EXPECT_EQ(t.Texel(19, 9, 3), 255);
}

TEST_F(TextureMemoryTest, WidePictureIsTiledWithBorders) {
  memory.SetPageSize(4096);
  TPicture p(5000, 100);
  TTextureEntry* e = Create(p);
  ASSERT_EQ(e->GetPieces().size(), 2u);
  const TTexturePiece& first = *e->GetPieces()[0];
  const TTexturePiece& second = *e->GetPieces()[1];
  // The tiles overlap by two columns, 4092 and 4093. Column 4093 is the first tile's right border
  // and column 4092 the second tile's left border, so the contents meet at 4093 without a gap.
  EXPECT_EQ((std::vector<int32_t>{first.sourceX0, first.sourceY0, first.sourceX1, first.sourceY1}),
            (std::vector<int32_t>{0, 0, 4094, 100}));
  EXPECT_EQ(first.pageX1, 4094);
  EXPECT_EQ(first.borderFlags, kPieceBorderRight);
  EXPECT_EQ((std::vector<int32_t>{second.sourceX0, second.sourceY0, second.sourceX1, second.sourceY1}),
            (std::vector<int32_t>{4092, 0, 5000, 100}));
  EXPECT_EQ(second.pageX1, 908);
  EXPECT_EQ(second.borderFlags, kPieceBorderLeft);
  EXPECT_NE(first.pageIndex, second.pageIndex);
  // Border columns count as well: 4094 + 908 = 5002 columns for a picture of 5000.
  EXPECT_EQ(e->GetByteSize(), (4094u + 908u) * 100u * 4u);
  ExpectUploaded(p, first);
  ExpectUploaded(p, second);
}

TEST_F(TextureMemoryTest, PictureAsWideAsAPageIsTiled) {
  memory.SetPageSize(256);
  TPicture p(256, 10);
  TTextureEntry* e = Create(p);
  ASSERT_EQ(e->GetPieces().size(), 2u);
  // The first tile reaches the right edge by its size, so it carries no
  // right border; the second repeats the first one's last column.
  EXPECT_EQ(e->GetPieces()[0]->sourceX1, 253);
  // Without a border its content runs through column 252. The second tile's content starts at 253,
  // after its left border column, so no column is lost.
  EXPECT_EQ(e->GetPieces()[0]->borderFlags, 0);
  EXPECT_EQ(e->GetPieces()[1]->sourceX0, 252);
  EXPECT_EQ(e->GetPieces()[1]->borderFlags, kPieceBorderLeft);
}

TEST_F(TextureMemoryTest, TilesCoverTheContentWithoutGapsOrOverlap) {
  memory.SetPageSize(64);
  TPicture p(300, 150);
  TTextureEntry* e = Create(p);
  // One counter per source texel: after all tiles, 0 would be a gap and 2 an overlap.
  std::vector<int> covered(300 * 150, 0);
  for (const auto& piece : e->GetPieces()) {
    // The content is the source rectangle without its border rows/columns.
    const int32_t x0 = piece->sourceX0 + ((piece->borderFlags & kPieceBorderLeft) ? 1 : 0);
    // A tile in the middle has borders on both sides and loses a column at each end; a tile at the
    // picture's edge keeps its outermost column as content.
    const int32_t x1 = piece->sourceX1 - ((piece->borderFlags & kPieceBorderRight) ? 1 : 0);
    const int32_t y0 = piece->sourceY0 + ((piece->borderFlags & kPieceBorderTop) ? 1 : 0);
    const int32_t y1 = piece->sourceY1 - ((piece->borderFlags & kPieceBorderBottom) ? 1 : 0);
    // The limit applies to the whole source width, borders included.
    EXPECT_LE(piece->sourceX1 - piece->sourceX0, 64);
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) ++covered[size_t(y) * 300 + size_t(x)];
    ExpectUploaded(p, *piece);
  }
  for (int c : covered) ASSERT_EQ(c, 1);
}

TEST_F(TextureMemoryTest, TinyOrMissingMaximumTextureSizeStillTiles) {
  // Tile content is a few texels narrower than the page, 253 for a page of 256, so a size of 0 or
  // 3 would leave nothing to advance by. Such sizes are raised to the minimum.
  for (int32_t size : {0, 3, 63}) {
    TLogLevelScope quiet(-1);
    memory.SetPageSize(size);
    EXPECT_EQ(memory.GetPageSize(), TTextureMemory::kMinimumPageSize);
  }
  TPicture p(200, 70);
  TTextureEntry* e = Create(p);
  // Four columns by two rows: the width of 200 needs four tiles and the height of 70 just exceeds
  // one.
  EXPECT_EQ(e->GetPieces().size(), 8u);
}

TEST_F(TextureMemoryTest, FreedPagesAreReusedAndCounted) {
  memory.SetSharedPictureLimit(0);  // a page of its own
  TPicture p(50, 40);
  TTextureEntry* e = Create(p);
  // 50 * 40 * 4 = 8000 bytes, which is 7.8 KB and is shown rounded down. The ratio reaches 100 %
  // because the packer's extra row and column are not part of the page.
  EXPECT_EQ(Statistics(), (std::vector<std::u16string>{u"Total Number Of Used Textures: 1 (Unused: 0)",
                                                        u"Total Needed Texture Size: 7 KB",
                                                        u"Total Used Texture Size: 7 KB", u"Average Fill Ratio: 100 %",
                                                        u""}));
  // Takes the entry off the teardown list before it is freed by hand.
  entries.clear();
  memory.FreeTexture(e);
  // The page's texture is destroyed at once, but its slot stays in the list and is counted as
  // unused.
  EXPECT_EQ(Statistics()[0], u"Total Number Of Used Textures: 0 (Unused: 1)");
  EXPECT_EQ(Statistics()[3], u"Average Fill Ratio: 0 %");
  EXPECT_EQ(backend->Count("Texture::~Texture"), 1);

  TPicture q(30, 30);
  TTextureEntry* f = Create(q);
  // The new picture takes slot 0 again, so the page indices of other entries stay valid and the
  // list does not grow.
  EXPECT_EQ(f->GetPieces()[0]->pageIndex, 0);
  EXPECT_EQ(memory.GetTexturePageCount(), 1);
  // The page's packer has its whole area back before the new rectangle.
  EXPECT_EQ(memory.GetTexturePageList()[0]->packer.GetUsedRects(), (std::vector<TRect>{{0, 0, 31, 31}}));
  EXPECT_EQ(Statistics()[0], u"Total Number Of Used Textures: 1 (Unused: 0)");
}

TEST_F(TextureMemoryTest, UnsupportedTexelSizeFails) {
  // Both objects must exist before the call, since the message is logged while the texture is
  // being created.
  TLogLevelScope level(0);
  TLogCapture log;
  std::vector<uint8_t> pixels(16 * 16 * 2, 255);
  TTextureEntry* e = nullptr;
  EXPECT_FALSE(memory.CreateTexture(e, pixels.data(), 16, 16, 2, 32, false));
  // A failed call still hands back an entry without pieces, and the caller has to free it like any
  // other.
  ASSERT_NE(e, nullptr);
  entries.push_back(e);
  EXPECT_TRUE(e->GetPieces().empty());
  EXPECT_EQ(e->GetByteSize(), 0u);
  EXPECT_NE(log.Text().find("Unsupported texture format. Bytes per texel: 2"), std::string::npos);
  EXPECT_EQ(memory.GetEntryTexture(e), nullptr);
  EXPECT_EQ(backend->Count("Texture::UploadRect"), 0);
}

TEST_F(TextureMemoryTest, FailedTileReleasesThePagesPlacedBefore) {
  memory.SetPageSize(64);
  // At a page size of 64 a width of 200 needs several tiles, so the unsupported two-byte format is
  // met during tiling.
  std::vector<uint8_t> pixels(200 * 10 * 2, 1);
  TTextureEntry* e = nullptr;
  TLogLevelScope quiet(-1);
  EXPECT_FALSE(memory.CreateTexture(e, pixels.data(), 200, 10, 2, 400, false));
  entries.push_back(e);
  EXPECT_TRUE(e->GetPieces().empty());
  // The first 32 characters end just after the used count of 0. The unused count is left out, as
  // it depends on how many pages were placed before the failure.
  EXPECT_EQ(Statistics()[0].substr(0, 32), u"Total Number Of Used Textures: 0");
}

TEST_F(TextureMemoryTest, EmptyAndTransparentPicturesHaveNoPieces) {
  TPicture clear(8, 8);
  // An empty rectangle contains no texel, so the whole picture becomes transparent.
  clear.ClearOutside(0, 0, 0, 0);
  EXPECT_TRUE(Create(clear)->GetPieces().empty());
  const uint8_t texel[4] = {1, 2, 3, 4};
  TTextureEntry* e = nullptr;
  // The pixel pointer must not be null here: null pixels ask for an empty page, whereas an empty
  // picture with pixels succeeds and takes no page.
  ASSERT_TRUE(memory.CreateTexture(e, texel, 0, 5, 4, 0, false));
  entries.push_back(e);
  EXPECT_TRUE(e->GetPieces().empty());
  EXPECT_EQ(memory.GetEntryTexture(e), nullptr);
  EXPECT_EQ(memory.GetTexturePageCount(), 0);
}

TEST_F(TextureMemoryTest, EntryWithoutPixelsGetsOneExactPage) {
  TTextureEntry* e = nullptr;
  // Null pixels reserve a page of exactly the requested size, in one piece even at a width of
  // 5000. Nothing is uploaded, and the byte size stays 0 although a texture exists.
  ASSERT_TRUE(memory.CreateTexture(e, nullptr, 5000, 20, 4, 0, false));
  entries.push_back(e);
  ASSERT_EQ(e->GetPieces().size(), 1u);
  EXPECT_EQ(e->GetPieces()[0]->pageX1, 5000);
  EXPECT_EQ(e->GetByteSize(), 0u);
  EXPECT_NE(memory.GetEntryTexture(e), nullptr);
  EXPECT_EQ(backend->Count("Texture::UploadRect"), 0);
}

TEST_F(TextureMemoryTest, PageOfNoAreaIsReleased) {
  TTextureEntry* e = nullptr;
  // Even a request of 0 by 0 takes a page. Its used area is zero from the start, yet freeing the
  // entry must still release the texture.
  ASSERT_TRUE(memory.CreateTexture(e, nullptr, 0, 0, 4, 0, false));
  memory.FreeTexture(e);
  EXPECT_EQ(memory.GetTexturePageList()[0]->pageTexture, nullptr);
}

TEST_F(TextureMemoryTest, ReleasePageTextureLeavesAFreeSlot) {
  TTextureEntry* e = nullptr;
  ASSERT_TRUE(memory.CreateTexture(e, nullptr, 10, 10, 4, 0, false));
  TTexturePage& page = *memory.GetTexturePageList()[0];
  ASSERT_NE(page.pageTexture, nullptr);
  // Drops the texture while an entry still has a piece on the page, so the later free has to cope
  // with a page that has none.
  memory.ReleasePageTexture(page);
  EXPECT_EQ(page.pageTexture, nullptr);
  memory.FreeTexture(e);
}

TEST_F(TextureMemoryTest, CompressedTexturesAreStillUploaded) {
  // These settings are made before creation because they go into the texture's creation arguments:
  // the first and fourth are 1 here and 0 for a page made with the defaults.
  memory.SetTextureCompression(true);
  memory.SetTextureFilters(1, 0);
  TPicture p(30, 10);
  const TTexturePiece& piece = *Create(p)->GetPieces()[0];
  EXPECT_EQ(backend->Last("Texture::Create").Text(), "Texture::Create(1,0,0,1,4,30,10)");
  EXPECT_EQ(backend->Last("Texture::UploadRect").Text(), "Texture::UploadRect(0,0,30,10)");
  ExpectUploaded(p, piece);
}

TEST_F(TextureMemoryTest, PreallocatedPagesAreNeverTakenAsFreeSlots) {
  // A request for no pages leaves the memory as it was, with preallocation still off.
  memory.PreallocatePages(0);
  EXPECT_FALSE(memory.ArePagesPreallocated());
  EXPECT_EQ(memory.GetTexturePageCount(), 0);

  memory.SetPageSize(128);
  memory.PreallocatePages(2);
  EXPECT_TRUE(memory.ArePagesPreallocated());
  EXPECT_EQ(memory.GetTexturePageCount(), 2);
  TPicture p(10, 10);
  // Slots 0 and 1 are the preallocated pages. They count as used even while empty, so the picture
  // gets a third page.
  EXPECT_EQ(Create(p)->GetPieces()[0]->pageIndex, 2);
  EXPECT_EQ(Statistics()[0], u"Total Number Of Used Textures: 3 (Unused: 0)");

  TLogLevelScope level(1);
  TLogCapture log;
  TTextureEntry* e = nullptr;
  // With preallocation on, having to add a page is reported in the log, which is why the capture
  // starts only now.
  ASSERT_TRUE(memory.CreateTexture(e, nullptr, 200, 10, 4, 0, false));
  entries.push_back(e);
  EXPECT_NE(log.Text().find("Preallocated textures are used but no free texture was found. You should increase "
                            "the preallocated textures."),
            std::string::npos);
}

TEST_F(TextureMemoryTest, ScratchBufferFollowsThePageSize) {
  memory.SetPageSize(512);
  // Four bytes for each texel of a full page, here 1,048,576. A page of 4096 would need 67,108,864
  // bytes, so the second memory shows the cap of 4,000,000.
  EXPECT_EQ(memory.CreateScratchBuffer(), 512 * 512 * 4);
  TTextureMemory other;
  other.SetPageSize(4096);
  EXPECT_EQ(other.CreateScratchBuffer(), 4000000);
}

TEST_F(TextureMemoryTest, FreeListenerSeesEveryFreedEntry) {
  std::vector<TTextureEntry*> freed;
  // The listener refers to a local vector. The list is emptied below, so teardown frees no entry
  // and does not call it after that vector is gone.
  memory.SetFreeEntryListener([&](TTextureEntry* e) { freed.push_back(e); });
  TPicture p(4, 4);
  TTextureEntry* e = Create(p);
  entries.clear();
  memory.FreeTexture(e);
  EXPECT_EQ(freed, (std::vector<TTextureEntry*>{e}));
}

// Small pictures share an atlas page, each in a slot of its own with a
// gutter of its edge texels all round.
TEST_F(TextureMemoryTest, SmallPicturesShareAnAtlasPageInSlotsWithGutters) {
  TPicture p(30, 20);
  TPicture q(10, 40);
  // The pattern gives both pictures the same top-left texel, so mixed-up slots would not show at
  // that corner or in the gutter copied from it.
  q.Texel(0, 0)[0] = 200;  // the two pictures start differently
  const TTexturePiece& a = *Create(p)->GetPieces()[0];
  TTextureEntry* second = Create(q);
  const TTexturePiece& b = *second->GetPieces()[0];
  ASSERT_EQ(a.pageIndex, b.pageIndex);
  EXPECT_EQ(backend->Count("Texture::Create"), 1);
  EXPECT_EQ(backend->Last("Texture::Create").Text(), "Texture::Create(0,0,0,0,4,1024,1024)");
  const TTexturePage& page = *memory.GetTexturePageList()[size_t(a.pageIndex)];
  EXPECT_TRUE(page.shared);
  EXPECT_EQ(page.width, 1024.0f);
  // Each slot is the picture plus one gutter texel on every side: 704 + 504 = 1208. The first slot
  // lies at the page's origin, so its picture starts at (1, 1).
  EXPECT_EQ(page.usedArea, 32 * 22 + 12 * 42);
  EXPECT_EQ((std::vector<int32_t>{a.pageX0, a.pageY0, a.pageX1, a.pageY1}), (std::vector<int32_t>{1, 1, 31, 21}));
  EXPECT_EQ(a.pageX, 1.0f);
  EXPECT_EQ(a.pageY, 1.0f);
  EXPECT_EQ(second->GetByteSize(), 10u * 40u * 4u);  // the picture, not its slot

  struct TCase {
    TPicture* picture;
    const TTexturePiece* piece;
  };
  for (const TCase& c : {TCase{&p, &a}, TCase{&q, &b}}) {
    const TTexturePiece& piece = *c.piece;
    TPicture& picture = *c.picture;
    const TRecordingTexture& t = PageTexture(piece);
    // The loops run one texel past the picture on each side, and clamping maps those to the
    // nearest edge: for the 30-wide picture x = -1 reads column 0 and x = 30 reads column 29.
    const int32_t w = piece.pageX1 - piece.pageX0, h = piece.pageY1 - piece.pageY0;
    // Every texel of the slot is the picture's texel nearest to it.
    for (int32_t y = -1; y <= h; ++y)
      for (int32_t x = -1; x <= w; ++x)
        for (int32_t ch = 0; ch < 4; ++ch)
          ASSERT_EQ(t.Texel(piece.pageX0 + x, piece.pageY0 + y, ch),
                    picture.Texel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1))[ch])
              << x << "," << y;
  }
  // The slots, gutters included, do not overlap.
  const TRect slotA(a.pageX0 - 1, a.pageY0 - 1, 32, 22);
  const TRect slotB(b.pageX0 - 1, b.pageY0 - 1, 12, 42);
  // Two rectangles are apart if one ends before the other begins on at least one axis. Ends are
  // exclusive, so touching slots pass.
  EXPECT_TRUE(slotA.x + slotA.width <= slotB.x || slotB.x + slotB.width <= slotA.x ||
              slotA.y + slotA.height <= slotB.y || slotB.y + slotB.height <= slotA.y);
}

// Which pictures get a page of their own: the page holds exactly them.
TEST_F(TextureMemoryTest, LargeWholeAndCompressedPicturesKeepPagesOfTheirOwn) {
  // One picture with the settings that should keep it off a shared page; the name appears in
  // failure messages.
  struct TCase {
    const char* name;
    int32_t width, height;
    bool keepWhole, compressed;
    int32_t limit;
  };
  const TCase cases[] = {
      {"above the limit", 257, 10, false, false, TTextureMemory::kSharedPictureLimit},
      {"kept whole", 20, 20, true, false, TTextureMemory::kSharedPictureLimit},
      {"compressed", 20, 20, false, true, TTextureMemory::kSharedPictureLimit},
      {"limit 0", 20, 20, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new memory for each case, so settings and page slots do not carry over to the next. Its
    // entry is not on the fixture's list and is freed at the end of the pass.
    TTextureMemory own;
    own.SetTextureCompression(c.compressed);
    own.SetSharedPictureLimit(c.limit);
    TPicture p(c.width, c.height);
    TTextureEntry* e = nullptr;
    ASSERT_TRUE(own.CreateTexture(e, p.rgba.data(), p.width, p.height, 4, p.width * 4, c.keepWhole));
    const TTexturePiece& piece = *e->GetPieces()[0];
    const TTexturePage& page = *own.GetTexturePageList()[size_t(piece.pageIndex)];
    EXPECT_FALSE(page.shared);
    EXPECT_EQ(page.width, float(c.width));
    EXPECT_EQ(piece.pageX0, 0);
    own.FreeTexture(e);
  }
  // The largest shared picture, and one a page too small takes alone.
  TPicture largest(256, 256);
  EXPECT_TRUE(memory.GetTexturePageList()[size_t(Create(largest)->GetPieces()[0]->pageIndex)]->shared);
  TTextureMemory small;
  small.SetPageSize(64);
  // 63 texels fit a page of 64 without tiling, but the two gutter columns would make 65, so no
  // atlas slot can hold it.
  TPicture p(63, 10);
  TTextureEntry* e = nullptr;
  ASSERT_TRUE(small.CreateTexture(e, p.rgba.data(), p.width, p.height, 4, p.width * 4, false));
  EXPECT_FALSE(small.GetTexturePageList()[0]->shared);
  small.FreeTexture(e);
}

// An atlas page goes when its last picture goes; a freed slot takes the
// next picture, and a full page sends pictures to a new one.
TEST_F(TextureMemoryTest, AtlasPagesReuseFreedSlotsAndGoWithTheirLastPicture) {
  memory.SetPageSize(128);  // atlas pages of 128 × 128: four slots of 62 × 62
  TPicture p(60, 60);
  std::vector<TTextureEntry*> four;
  for (int i = 0; i < 4; ++i) four.push_back(Create(p));
  // From here the vector of four owns these entries, and the test frees them by hand.
  entries.clear();
  for (TTextureEntry* e : four) EXPECT_EQ(e->GetPieces()[0]->pageIndex, 0);
  TTextureEntry* fifth = Create(p);
  // Two slots of 62 fill 124 of the 128 texels on each axis; the strip left over is too narrow for
  // another.
  EXPECT_EQ(fifth->GetPieces()[0]->pageIndex, 1);
  EXPECT_EQ(backend->Count("Texture::Create"), 2);

  // The third slot goes and the next picture takes it.
  const TTexturePiece freed = *four[2]->GetPieces()[0];
  memory.FreeTexture(four[2]);
  EXPECT_EQ(memory.GetTexturePageList()[0]->usedArea, 3 * 62 * 62);
  TPicture smaller(50, 30);
  // With gutters it needs 52 by 32, which fits the freed 62 by 62 slot and starts at the same
  // corner.
  TTextureEntry* again = Create(smaller);
  EXPECT_EQ(again->GetPieces()[0]->pageIndex, 0);
  EXPECT_EQ(again->GetPieces()[0]->pageX0, freed.pageX0);
  EXPECT_EQ(again->GetPieces()[0]->pageY0, freed.pageY0);
  // Puts the new entry where the freed one was, so the loop below frees each live entry of the
  // page once.
  four[2] = again;

  // The page's texture goes with its last picture, and its slot can hold a
  // page of its own next.
  EXPECT_EQ(backend->Count("Texture::~Texture"), 0);
  // The first three frees keep the texture alive and the fourth destroys it, which makes the count
  // exactly one.
  for (TTextureEntry* e : four) memory.FreeTexture(e);
  EXPECT_EQ(backend->Count("Texture::~Texture"), 1);
  const TTexturePage& first = *memory.GetTexturePageList()[0];
  EXPECT_EQ(first.pageTexture, nullptr);
  EXPECT_FALSE(first.shared);
  EXPECT_EQ(Statistics()[0], u"Total Number Of Used Textures: 1 (Unused: 1)");
  TPicture wide(100, 100);
  memory.SetSharedPictureLimit(0);
  TTextureEntry* own = Create(wide);
  EXPECT_EQ(own->GetPieces()[0]->pageIndex, 0);
  // The slot was a 128 by 128 atlas page. One rectangle of 101 by 101 shows that the packer was
  // started afresh for the new page.
  EXPECT_EQ(memory.GetTexturePageList()[0]->packer.GetUsedRects(), (std::vector<TRect>{{0, 0, 101, 101}}));
  memory.FreeTexture(fifth);
  // Drops the entries that were freed by hand and leaves teardown the one still alive.
  entries = {own};
}

// Records what the page view draws.
class TRecordingCanvas : public TTexturePageCanvas {
 public:
  void FillRect(float x, float y, float w, float h, uint32_t color, float alpha) override {
    calls.push_back("fill " + Numbers(x, y, w, h) + " " + std::to_string(color) + " " + std::to_string(alpha));
  }
  void OutlineRect(float x, float y, float w, float h, uint32_t color, float alpha) override {
    calls.push_back("outline " + Numbers(x, y, w, h) + " " + std::to_string(color) + " " + std::to_string(alpha));
  }
  void DrawEntry(TTextureEntry& entry, const TRect& s, float x, float y, float w, float h, float alpha) override {
    // Writes the page index of the entry's first piece, then the source size padded with two
    // zeros, then the target rectangle. The entry must have at least one piece.
    calls.push_back("entry " + std::to_string(entry.GetPieces()[0]->pageIndex) + " " +
                    Numbers(float(s.width), float(s.height), 0, 0) + " " + Numbers(x, y, w, h) + " " +
                    std::to_string(alpha));
  }
  static std::string Numbers(float a, float b, float c, float d) {
    // Casting drops fractions, so positions are compared in whole units.
    return std::to_string(int(a)) + "," + std::to_string(int(b)) + "," + std::to_string(int(c)) + "," +
           std::to_string(int(d));
  }
  std::vector<std::string> calls;
};

TEST_F(TextureMemoryTest, PageViewDrawsPageUsedPiecesAndFreeSpace) {
  memory.SetSharedPictureLimit(0);  // a page of its own
  TPicture p(40, 20);
  TTextureEntry* e = Create(p);
  e->AddRef();  // held by a picture too: drawn as in use
  TRecordingCanvas canvas;
  std::u16string text;
  // There is no page 5, so the call returns false.
  EXPECT_FALSE(memory.DrawTexturePage(canvas, 5, TPoint(0, 0), 0, 1.0f, text, 1.0f, TPoint(-1, -1)));
  ASSERT_TRUE(memory.DrawTexturePage(canvas, 0, TPoint(100, 50), 0x112233, 0.75f, text, 2.0f, TPoint(130, 60)));
  // Gives back the extra reference before teardown frees the entry.
  e->Release();
  ASSERT_GE(canvas.calls.size(), 4u);
  // The scale of 2 divides: the 40 by 20 page appears as 20 by 10, and this background reaches one
  // unit beyond it on each side. 1122867 is 0x112233 in decimal.
  EXPECT_EQ(canvas.calls[0], "fill 99,49,22,12 1122867 0.750000");
  EXPECT_EQ(canvas.calls[1], "entry 0 40,20,0,0 100,50,20,10 1.000000");
  // The used piece gets a faint fill over the page, 0x0000FF, and then an outline in 0xFF00FF.
  EXPECT_EQ(canvas.calls[2], "fill 100,50,20,10 255 0.200000");
  EXPECT_EQ(canvas.calls[3], "outline 100,50,20,10 16711935 1.000000");
  // The free space of the page's packer: the point lies in the right one.
  const auto& free = memory.GetTexturePageList()[0]->packer.GetFreeRects();
  // Each free rectangle of the packer adds exactly one call after the first four.
  EXPECT_EQ(canvas.calls.size(), 4u + free.size());
  // 40 * 20 * 4 = 3200 bytes, shown as 3 KB after rounding down.
  EXPECT_EQ(text, u"Ratio: 100%, Memory Size: 3/3 KB, Byte/Texel: 4");
}

}  // namespace
