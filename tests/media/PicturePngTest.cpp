// PNG pictures: decoding fixtures written with libpng, the load modes, the
// enciphered header of package entries, saving, and the format probe.
#include <zlib.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePNG.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileFlags.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"
#include "tests/media/PictureTestSupport.h"

using namespace picture_test;

namespace {

// The game-sprite default premultiplies.
std::vector<uint8_t> DecodeSprite(const std::string& path, int32_t mode, uint32_t key = 0,
                            bool premultiply = true) {
  // An unreadable file gives an empty vector, which the tests for broken files rely on.
  return DecodePicture(path, mode, key, premultiply);
}

std::string ReadFileBytes(const std::string& path) { return ReadBytes(path); }

}  // namespace

TEST(PicturePng, SixteenBitRgbaIsScaledNotCut) {
  TTestTempDir dir;
  PngFixture f;
  f.width = 3;
  f.height = 2;
  f.bitDepth = 16;
  f.samples = PatternBytes(f.RowBytes() * 2, 7);
  ASSERT_TRUE(WritePngWithLibpng(dir / "deep.png", f));
  TPicturePNG png;
  TFile file;
  ASSERT_TRUE(file.Open(dir.Wide("deep.png")));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(png.ReadHeader(file, w, h));
  // The depth reported is that of the decoded texel, four channels of 8 bits, not the 64 bits
  // stored in the file.
  EXPECT_EQ(png.GetPixelBits(), 32);
  png.Close();
  const std::vector<uint8_t> rgba = DecodeSprite(dir / "deep.png", TSprite::eTransparencyNone);
  ASSERT_EQ(rgba.size(), 24u);
  for (size_t i = 0; i < rgba.size(); ++i) {
    // PNG stores 16-bit samples high byte first. Scaling and cutting differ: 0x00FF is 255 * 255 /
    // 65535 = 0.99 and rounds to 1, while keeping just the high byte would give 0.
    const int v = f.samples[i * 2] * 256 + f.samples[i * 2 + 1];
    EXPECT_EQ(rgba[i], std::lround(v * 255.0 / 65535.0)) << i;
  }
}

TEST(PicturePng, PaletteGreyAndTransparencyChunks) {
  TTestTempDir dir;
  PngFixture pal;
  pal.width = 5;
  pal.height = 3;
  pal.bitDepth = 4;
  pal.colorType = PNG_COLOR_TYPE_PALETTE;
  for (int i = 0; i < 16; ++i)
    pal.palette.push_back(png_color{uint8_t(i * 16), uint8_t(255 - i), uint8_t(i * 3)});
  // Index of texel (x, y) = (x + y * 5) % 16, two per byte, high nibble first.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; x += 2) {
      // Each PNG row starts on a byte boundary, so five 4-bit indices take three bytes and the
      // sixth nibble is padding, written as 0.
      const int a = (x + y * 5) % 16, b = x + 1 < 5 ? (x + 1 + y * 5) % 16 : 0;
      pal.samples.push_back(uint8_t(a << 4 | b));
    }
  ASSERT_TRUE(WritePngWithLibpng(dir / "plain.png", pal));
  // A tRNS chunk may be shorter than the palette; entries 4 to 15 have no value in it and count as
  // opaque. Its mere presence raises the decoded depth from 24 to 32 bits.
  pal.paletteAlpha = {0, 10, 20, 30};
  ASSERT_TRUE(WritePngWithLibpng(dir / "trns.png", pal));

  for (const char* name : {"plain.png", "trns.png"}) {
    const bool withTrns = std::string(name) == "trns.png";
    TPicturePNG png;
    TFile file;
    ASSERT_TRUE(file.Open(dir.Wide(name)));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(png.ReadHeader(file, w, h));
    EXPECT_EQ(png.GetColorType(), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.GetPixelBits(), withTrns ? 32 : 24);
    png.Close();
    const std::vector<uint8_t> rgba = DecodeSprite(dir / name, TSprite::eTransparencyNone);
    ASSERT_EQ(rgba.size(), 60u) << name;
    for (int i = 0; i < 15; ++i) {
      // Texel i has index x + y * 5 = i, so the 15 texels use entries 0 to 14, the four with their
      // own alpha included.
      const int index = i % 16;
      EXPECT_EQ(rgba[i * 4], index * 16);
      EXPECT_EQ(rgba[i * 4 + 1], 255 - index);
      EXPECT_EQ(rgba[i * 4 + 2], index * 3);
      const int alpha = withTrns && index < 4 ? index * 10 : 255;
      EXPECT_EQ(rgba[i * 4 + 3], alpha) << name << " " << i;
    }
  }

  PngFixture grey;
  grey.width = 4;
  grey.height = 1;
  grey.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  grey.samples = {10, 255, 20, 128, 30, 0, 40, 1};
  ASSERT_TRUE(WritePngWithLibpng(dir / "grey.png", grey));
  const std::vector<uint8_t> g = DecodeSprite(dir / "grey.png", TSprite::eTransparencyNone);
  ASSERT_EQ(g.size(), 16u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g[i * 4], grey.samples[i * 2]);
    EXPECT_EQ(g[i * 4 + 1], grey.samples[i * 2]);
    EXPECT_EQ(g[i * 4 + 2], grey.samples[i * 2]);
    // Mode eTransparencyNone leaves the colour unmultiplied, so the grey of 30 survives although
    // its alpha is 0.
    EXPECT_EQ(g[i * 4 + 3], grey.samples[i * 2 + 1]);
  }

  PngFixture lowGrey;
  lowGrey.width = 8;
  lowGrey.height = 1;
  lowGrey.bitDepth = 2;
  lowGrey.colorType = PNG_COLOR_TYPE_GRAY;
  lowGrey.samples = {0x1B, 0xE4};  // 0 1 2 3 3 2 1 0
  ASSERT_TRUE(WritePngWithLibpng(dir / "grey2.png", lowGrey));
  const std::vector<uint8_t> l = DecodeSprite(dir / "grey2.png", TSprite::eTransparencyNone);
  ASSERT_EQ(l.size(), 32u);
  const int levels[] = {0, 1, 2, 3, 3, 2, 1, 0};
  for (int i = 0; i < 8; ++i) {
    // Two-bit levels are spread over the full range, 255 / 3 = 85 per step, so level 3 becomes
    // 255. Using the raw values would give an almost black picture.
    EXPECT_EQ(l[i * 4], levels[i] * 85);
    EXPECT_EQ(l[i * 4 + 3], 255);
  }
}

TEST(PicturePng, InterlacedEqualsItsTwin) {
  TTestTempDir dir;
  // Neither side is a multiple of 8, the size of the Adam7 pattern, so the interlace passes end in
  // incomplete blocks at the right and bottom edges.
  PngFixture f = Rgba8(37, 23, 3);
  ASSERT_TRUE(WritePngWithLibpng(dir / "flat.png", f));
  f.interlaced = true;
  ASSERT_TRUE(WritePngWithLibpng(dir / "adam7.png", f));
  const std::vector<uint8_t> flat = DecodeSprite(dir / "flat.png", TSprite::eTransparencyNone);
  const std::vector<uint8_t> adam7 = DecodeSprite(dir / "adam7.png", TSprite::eTransparencyNone);
  ASSERT_EQ(flat.size(), 37u * 23 * 4);
  EXPECT_EQ(flat, adam7);
  // Comparing with the source samples as well rules out that both decodes are wrong in the same
  // way.
  EXPECT_EQ(flat, f.samples);

  PngFixture rgb;
  rgb.width = 19;
  rgb.height = 14;
  rgb.colorType = PNG_COLOR_TYPE_RGB;
  rgb.interlaced = true;
  rgb.samples = PatternBytes(rgb.RowBytes() * 14, 11);
  ASSERT_TRUE(WritePngWithLibpng(dir / "rgb7.png", rgb));
  // This mode premultiplies by default, but a file without alpha is filled with 255, so the
  // colours come out unchanged.
  const std::vector<uint8_t> out = DecodeSprite(dir / "rgb7.png", TSprite::eTransparencyAlpha);
  ASSERT_EQ(out.size(), 19u * 14 * 4);
  for (size_t i = 0; i < 19u * 14; ++i) {
    EXPECT_EQ(out[i * 4], rgb.samples[i * 3]);
    EXPECT_EQ(out[i * 4 + 2], rgb.samples[i * 3 + 2]);
    EXPECT_EQ(out[i * 4 + 3], 255);
  }
}

TEST(PicturePng, LoadModes) {
  TTestTempDir dir;
  PngFixture f;
  f.width = 4;
  f.height = 1;
  // Transparent red, half-transparent grey, opaque key colour, opaque blue.
  f.samples = {200, 0, 0, 0, 100, 100, 100, 128, 255, 0, 255, 255, 0, 0, 255, 255};
  ASSERT_TRUE(WritePngWithLibpng(dir / "modes.png", f));

  // Premultiplying rounds down: 100 * 128 / 255 is 50.2 and becomes 50. Alpha 0 turns the red
  // texel into zeros, and alpha 255 leaves a texel as it is.
  const std::vector<uint8_t> premultiplied = DecodeSprite(dir / "modes.png", TSprite::eTransparencyAlpha);
  const std::vector<uint8_t> expectPremultiplied = {0, 0, 0, 0, 50, 50, 50, 128,
                                                    255, 0, 255, 255, 0, 0, 255, 255};
  EXPECT_EQ(premultiplied, expectPremultiplied);
  const std::vector<uint8_t> straight =
      DecodeSprite(dir / "modes.png", TSprite::eTransparencyAlpha, 0, false);
  EXPECT_EQ(straight, f.samples);  // Load keeps the colour of alpha 0
  const std::vector<uint8_t> none = DecodeSprite(dir / "modes.png", TSprite::eTransparencyNone);
  EXPECT_EQ(none, f.samples);
  // Colour key: the file's alpha is ignored.
  const std::vector<uint8_t> keyed = DecodeSprite(dir / "modes.png", TSprite::eTransparencyColorKey, 0xFF00FF);
  const std::vector<uint8_t> expectKeyed = {200, 0, 0, 255, 100, 100, 100, 255,
                                            255, 0, 255, 0, 0, 0, 255, 255};
  EXPECT_EQ(keyed, expectKeyed);

  // From memory, transparency 2 zeroes fully transparent texels and does not
  // premultiply.
  const std::string bytes = ReadFileBytes(dir / "modes.png");
  TPicturePNG png;
  int32_t w = 0, h = 0;
  // The order matters: the header supplies the size, the picture is then sized and given its mode,
  // Create makes the buffer, and DecodeFromMemory fills it.
  ASSERT_TRUE(png.ReadHeaderFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h));
  TPictureMEM picture;
  picture.SetSize(w, h);
  picture.SetTransparency(TSprite::eTransparencyAlpha, 0);
  ASSERT_TRUE(picture.Create(true));
  ASSERT_TRUE(png.DecodeFromMemory(picture));
  const std::vector<uint8_t> memory(picture.GetPixels(), picture.GetPixels() + 16);
  const std::vector<uint8_t> expectMemory = {0, 0, 0, 0, 100, 100, 100, 128,
                                             255, 0, 255, 255, 0, 0, 255, 255};
  EXPECT_EQ(memory, expectMemory);
}

TEST(PicturePng, BlueFirstAndThreeByteTargets) {
  TTestTempDir dir;
  PngFixture f = Rgba8(6, 5, 21);
  ASSERT_TRUE(WritePngWithLibpng(dir / "p.png", f));
  const std::string bytes = ReadFileBytes(dir / "p.png");
  for (bool alpha : {true, false}) {
    TPicturePNG png;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(png.ReadHeaderFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h));
    TPictureMEM picture;
    picture.SetSize(w, h);
    picture.SetTransparency(TSprite::eTransparencyNone, 0);
    ASSERT_TRUE(picture.Create(alpha));
    // The layout is set after Create and before decoding, so the decoder has to write blue first
    // and from the bottom row up, with four and with three bytes per texel.
    picture.SetLayout(false, true);
    ASSERT_TRUE(png.DecodeFromMemory(picture));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const uint8_t* want = f.samples.data() + (y * 6 + x) * 4;
        // GetColorAt packs blue high and red low and hides the buffer's layout, so one expected
        // value serves both target formats.
        const uint32_t rgb = uint32_t(want[2]) << 16 | uint32_t(want[1]) << 8 | want[0];
        EXPECT_EQ(picture.GetColorAt(TPoint(x, y)), rgb);
      }
  }
}

TEST(PicturePng, BrokenFilesAnswerFalseWithALogLine) {
  TTestTempDir dir;
  TLogLevelScope level(1);
  PngFixture f = Rgba8(40, 30, 5);
  ASSERT_TRUE(WritePngWithLibpng(dir / "whole.png", f));
  const std::string whole = ReadFileBytes(dir / "whole.png");
  // Half the file keeps the header whole, so the failure comes while reading pixel data. That is
  // why the error is Corrupt here and BadFormat for the oversized header below.
  WriteBytes(dir / "cut.png", whole.substr(0, whole.size() / 2));
  {
    TLogCapture log;
    EXPECT_TRUE(DecodeSprite(dir / "cut.png", 2).empty());
    EXPECT_NE(log.Text().find("PNG error in"), std::string::npos);
    EXPECT_NE(log.Text().find("byte offset"), std::string::npos);
    const TError error = ReadImageError(dir / "cut.png", 2);
    EXPECT_EQ(error.Code(), EErrorCode::Corrupt);
    // The detail names the file without its directory.
    EXPECT_EQ(error.Detail(), u"Error reading data from image cut.png");
  }
  // An IHDR beyond the side limit is refused before any row is allocated.
  std::string huge = whole;
  // The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so the width starts at
  // byte 16, high byte first. Bytes 18 and 19 keep the old width of 40, or 0x0028.
  huge[16] = 0;
  huge[17] = 0x03;  // width 0x0003_0028 = 196648
  // The checksum covers the chunk type and the 13 data bytes, 17 in all from byte 12, and is
  // stored at byte 29, high byte first. With the old checksum the header would be refused as
  // damaged before the size limit came into play.
  png_uint_32 crc = png_uint_32(crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = char(crc >> (24 - 8 * i));
  WriteBytes(dir / "huge.png", huge);
  {
    TLogCapture log;
    EXPECT_TRUE(DecodeSprite(dir / "huge.png", 2).empty());
    const TError error = ReadImageError(dir / "huge.png", 2);
    EXPECT_EQ(error.Code(), EErrorCode::BadFormat);
    EXPECT_EQ(error.Detail(), u"Error reading header from image huge.png");
  }
  // Memory reads never go past the block.
  TPicturePNG png;
  int32_t w = 0, h = 0;
  // 20 bytes end right after the width, so the height would have to be read from beyond the given
  // length.
  EXPECT_FALSE(png.ReadHeaderFromMemory(reinterpret_cast<const uint8_t*>(whole.data()), 20, w, h));
}

TEST(PicturePng, SaveChoosesPaletteUpTo255Colours) {
  TTestTempDir dir;
  // 255 colours still fit the palette and 256 do not, although a PNG palette could hold 256
  // entries.
  for (int colors : {255, 256}) {
    TPictureIO picture;
    picture.SetSize(64, 8);
    ASSERT_TRUE(picture.Create(false));
    for (int i = 0; i < 64 * 8; ++i) {
      // The 512 texels run through every value of c, and c itself is the red channel, so the
      // number of distinct colours is exactly the loop value. The other two channels may wrap or
      // repeat without changing that.
      const int c = i % colors;
      picture.SetPixel(picture.GetPixels() + i * 3, uint8_t(c), uint8_t(c * 7), uint8_t(c >> 4), 255);
    }
    const std::string path = dir / ("c" + std::to_string(colors) + ".png");
    ASSERT_TRUE(picture.SaveToFile(Wide(path), false));
    const PngReadBack back = ReadPngWithLibpng(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.colorType, colors == 255 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);
    if (colors == 255) {
      EXPECT_EQ(back.paletteEntries, 255);
    }
    for (int i = 0; i < 64 * 8; ++i) {
      const int c = i % colors;
      ASSERT_EQ(back.rgba[i * 4], c);
      // The cast repeats the wrap made when the texel was written: c = 100 gives 700, stored as
      // 188.
      ASSERT_EQ(back.rgba[i * 4 + 1], uint8_t(c * 7));
    }
    // The text chunks, the description compressed.
    ASSERT_EQ(back.texts.size(), 3u);
    EXPECT_EQ(back.texts[0], std::make_pair(std::string("Title"), std::string("Pellucine")));
    EXPECT_EQ(back.texts[1], std::make_pair(std::string("Author"), std::string("Pellucine Team")));
    EXPECT_EQ(back.texts[2].first, "Description");
    // The first two texts are checked by content and the description by its keyword and its
    // compressed chunk type.
    EXPECT_EQ(back.textCompression[2], PNG_TEXT_COMPRESSION_zTXt);
  }
}

TEST(PicturePng, SavedColorKeyStaysTransparent) {
  TTestTempDir dir;
  // With the key colour added, 3 gives 4 colours and a palette file, while 300 gives 301 and an
  // RGB file. Both forms have to carry the transparency.
  for (int colors : {3, 300}) {
    TPictureIO picture;
    picture.SetSize(30, 20);
    ASSERT_TRUE(picture.Create(false));
    picture.SetColorKey(0x00FF00);  // green
    for (int i = 0; i < 600; ++i) {
      // Other texels have a green of 0 or 1, since c stays below 300, so none can match the key by
      // accident. The shifted bit also keeps c = 256 apart from c = 0. Stepping by i * 3 relies on
      // rows without padding, here 90 bytes each.
      const bool key = i % 7 == 0;
      const int c = i % colors;
      picture.SetPixel(picture.GetPixels() + i * 3, key ? 0 : uint8_t(c), key ? 255 : uint8_t(c >> 8), 0, 255);
    }
    const std::string path = dir / "key.png";
    ASSERT_TRUE(picture.SaveToFile(Wide(path), false));
    const PngReadBack back = ReadPngWithLibpng(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.colorType, colors == 3 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);
    EXPECT_TRUE(back.hasTransparency);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(back.rgba[i * 4 + 3], i % 7 == 0 ? 0 : 255) << i;
  }
}

TEST(PicturePng, SaveRgbaFromAnyLayout) {
  TTestTempDir dir;
  TPictureIO picture;
  picture.SetSize(5, 4);
  ASSERT_TRUE(picture.Create(true));
  picture.SetAlpha(true);
  const std::vector<uint8_t> texels = PatternBytes(80, 9);
  for (bool redFirst : {true, false}) {
    // The texels are written again after each layout change, through GetRow and SetPixel, so the
    // logical picture stays the same while its bytes move. The saved file must therefore be
    // identical for both layouts.
    picture.SetLayout(redFirst, !redFirst);
    for (int y = 0; y < 4; ++y) {
      uint8_t* p = picture.GetRow(y);
      for (int x = 0; x < 5; ++x) {
        const uint8_t* t = texels.data() + (y * 5 + x) * 4;
        p = picture.SetPixel(p, t[0], t[1], t[2], t[3]);
      }
    }
    ASSERT_TRUE(picture.SaveToFile(dir.Wide("rgba.png"), false));
    const PngReadBack back = ReadPngWithLibpng(dir / "rgba.png");
    EXPECT_EQ(back.colorType, PNG_COLOR_TYPE_RGB_ALPHA);
    EXPECT_EQ(back.rgba, texels);
  }
}

TEST(PicturePng, SaveToAMissingDirectoryFails) {
  TTestTempDir dir;
  TLogLevelScope level(1);
  TLogCapture log;
  TPictureIO picture;
  picture.SetSize(2, 2);
  ASSERT_TRUE(picture.Create(true));
  const std::string path = dir / "no/such/dir/x.png";
  // Saving does not create missing directories; it returns false and logs the path.
  EXPECT_FALSE(picture.SaveToFile(Wide(path), false));
  EXPECT_NE(log.Text().find("Could not create png-file " + path), std::string::npos);
}

TEST(PicturePng, EncipheredHeaderOfAPackageEntry) {
  TTestTempDir dir;
  PngFixture f = Rgba8(123, 45, 17);
  ASSERT_TRUE(WritePngWithLibpng(dir / "hero.png", f));
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table(16);
  std::u16string key;
  // The flag asks for the picture header to be enciphered in the package. key starts empty and
  // serves afterwards as the picture's path and as the name for ReadEntry.
  ASSERT_TRUE(container.AddFile(dir.Wide("hero.png"), key, table, kEntryPictureHeader));
  ASSERT_TRUE(container.BuildTo(dir.Wide("game.pel"), u"secret", nullptr, nullptr));
  ASSERT_TRUE(OpenMainContainer(dir.Wide("game.pel"), u"secret"));

  TPictureIO picture;
  picture.SetPath(TCompactString(key));
  picture.SetTransparency(TSprite::eTransparencyNone, 0);
  // The path names an entry of the main container, so that container has to be open before this
  // call. Reading through it restores the header, and the pixels equal the fixture.
  ASSERT_TRUE(picture.ReadImage());
  EXPECT_EQ(picture.GetWidth(), 123);
  EXPECT_EQ(picture.GetHeight(), 45);
  EXPECT_EQ(std::vector<uint8_t>(picture.GetPixels(), picture.GetPixels() + picture.GetByteSize()),
            f.samples);

  // The same stored bytes from memory are not deciphered.
  TMemoryFile memory;
  ASSERT_TRUE(GetMainContainer().ReadEntry(memory, key, 0));
  // The first 24 bytes reach to the end of the height: signature, chunk length, chunk type, width
  // and height.
  ASSERT_GT(memory.GetSize(), 24);
  TLogLevelScope quiet(-1);
  TPicturePNG png;
  int32_t w = 0, h = 0;
  const bool read = png.ReadHeaderFromMemory(memory.GetBuffer(), static_cast<size_t>(memory.GetSize()), w, h);
  // The stored header may be refused or may parse to other numbers. Either is accepted, as long as
  // the true size does not come out.
  EXPECT_FALSE(read && w == 123 && h == 45);
  // The main container is shared state, so it is reset to keep the package from staying open for
  // later tests.
  ResetAllContainers();
}

TEST(PictureProbe, SignatureThenExtension) {
  TTestTempDir dir;
  PngFixture f = Rgba8(2, 2, 1);
  ASSERT_TRUE(WritePngWithLibpng(dir / "real.png", f));
  const std::string png = ReadFileBytes(dir / "real.png");
  struct Case {
    const char* name;
    std::string bytes;
    TPictureKind kind;
  };
  // A recognised signature wins over the extension, which is the fallback. A JPEG signature is not
  // recognised, so x.jpeg gives kNone while x.JPG is found by its extension, whatever the case.
  // Four bytes of the PNG signature are too few, and so four.gif goes by its name. RIFX is not
  // RIFF, so x.webp is also decided by extension, whereas a full RIFF and WEBP mark wins over
  // .txt. PNG letters at the wrong offset do not count.
  const Case cases[] = {
      {"x.jpeg", "\xFF\xD8\xFF\xE0 jpeg data", TPictureKind::kNone},
      {"x.JPG", "\xFF\xD8\xFF\xE0 jpeg data", TPictureKind::kJPEG},
      {"x.gif", png, TPictureKind::kPNG},
      {"y.png", "GIF89a...", TPictureKind::kPNG},
      {"four.gif", png.substr(0, 4), TPictureKind::kGIF},
      {"x.webp", "RIFX....WEBP", TPictureKind::kWebP},
      {"x.txt", "RIFF....WEBPVP8 ", TPictureKind::kWebP},
      {"x.txt", "RIPNG...", TPictureKind::kNone},
      {"x.Pcx", "\x0A\x05\x01\x08", TPictureKind::kPCX},
      {"x.svgz", "<svg/>", TPictureKind::kSVG},
      {"noext", "abcdef", TPictureKind::kNone},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    TFile file;
    ASSERT_TRUE(file.Open(dir.Wide(c.name)));
    EXPECT_EQ(TPictureIO::ProbeKind(file, GetFileExtension(dir.Wide(c.name))), c.kind) << c.name;
  }
  // The PNG named x.gif decodes as PNG.
  EXPECT_EQ(DecodeSprite(dir / "x.gif", 0), f.samples);
}

TEST(PictureProbe, HeaderStepSetsAlphaAndTransparency) {
  TTestTempDir dir;
  ASSERT_TRUE(WritePngWithLibpng(dir / "a.png", Rgba8(3, 4, 2)));
  TPictureIO undefined;
  undefined.SetPath(TCompactString((dir / "a.png").c_str()));
  // -1 leaves the mode open: ReadHeader settles it as 2, the alpha mode, because the file has an
  // alpha channel.
  undefined.SetTransparency(-1, 0);
  undefined.SetScale(1.5f);
  TFile file;
  std::unique_ptr<TPictureFormat> format;
  ASSERT_TRUE(undefined.ReadHeader(file, format));
  // The format is closed before the same pointer is handed to the second ReadHeader.
  format->Close();
  EXPECT_EQ(undefined.GetTransparency(), 2);
  EXPECT_TRUE(undefined.HasAlpha());
  EXPECT_EQ(undefined.GetWidth(), 3);  // only SVG pictures take the scale
  TPictureIO none;
  none.SetPath(undefined.GetPathUtf8());
  none.SetTransparency(0, 0);
  TFile file2;
  ASSERT_TRUE(none.ReadHeader(file2, format));
  // A mode that was given stays as it is, even though the header still reports alpha.
  EXPECT_EQ(none.GetTransparency(), 0);
  EXPECT_TRUE(none.HasAlpha());
}
