// WebP, JPEG, PCX, GIF and SVG pictures: fixtures written with the
// reference libraries (libwebp, libjpeg-turbo, giflib) or byte by byte from
// the file layouts (PCX, WebP heads), decoded through our classes.
#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/pictures/PictureGIF.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PictureJPG.h"
#include "media/pictures/PicturePCX.h"
#include "media/pictures/PictureSVG.h"
#include "media/pictures/PictureWebP.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"
#include "foundation/PathText.h"
#include "storage/File.h"
#include "tests/media/PictureFormatsSupport.h"
#include "tests/media/PictureTestSupport.h"

using namespace picture_test;

namespace {

// Decodes small WebP, JPEG, PCX, GIF and SVG fixtures and checks texels, sizes, errors and log
// lines. Many checks go through Decode, where an empty vector means the picture was refused.
// Others drive a format object directly: the header first, since it gives the size, then SetSize
// and Create on the picture, then the decode. The picture memory limit and the open containers are
// shared by the whole process, so tests that change them put them back.
std::vector<uint8_t> Decode(const std::string& path, int32_t mode, uint32_t key = 0,
                            bool premultiply = false, float scale = 1.0f,
                            int32_t* width = nullptr, int32_t* height = nullptr) {
  return DecodePicture(path, mode, key, premultiply, scale, width, height);
}

// Close runs after a failed header too, so one format object can serve several files in a row.
// False means either that the file did not open or that the header was refused.
bool ReadHeaderOf(TPictureFormat& format, const std::string& path, int32_t& w, int32_t& h) {
  TFile file;
  if (!file.Open(Wide(path))) return false;
  const bool ok = format.ReadHeader(file, w, h);
  format.Close();
  return ok;
}

}  // namespace

// ---- WebP ----

TEST(PictureWebP, HeadSizes) {
  TTestTempDir dir;
  TLogLevelScope level(0);
  // The VP8X head stores the size minus one: 19999 goes out as 19998, bytes 1E 4E 00. 19999 is
  // accepted and 20000 refused, so this file and the next sit on the two sides of the limit.
  WriteBytes(dir / "big.webp", WebPHead("VP8X", 19999, 19999));
  WriteBytes(dir / "wide.webp", WebPHead("VP8X", 20000, 1));
  WriteBytes(dir / "nosign.webp", WebPHead("VP8 ", 0, 0));
  TPictureWebP webp;
  int32_t w = 0, h = 0;
  EXPECT_TRUE(ReadHeaderOf(webp, dir / "big.webp", w, h));
  EXPECT_EQ(w, 19999);
  EXPECT_EQ(h, 19999);
  {
    TLogCapture log;
    EXPECT_FALSE(ReadHeaderOf(webp, dir / "wide.webp", w, h));
    EXPECT_NE(log.Text().find("error invalid size 20000x1"), std::string::npos);
  }
  {
    TLogCapture log;
    EXPECT_FALSE(ReadHeaderOf(webp, dir / "nosign.webp", w, h));
    EXPECT_NE(log.Text().find("error VP8 detected but no chunk sign"), std::string::npos);
  }
  // A "VP8 " head with its start code gives 14-bit sizes, checked against
  // the picture-memory limit like every other header.
  std::string vp8 = WebPHead("VP8 ", 0, 0);
  // The start code follows the 20 bytes of container and chunk headers and the 3-byte frame tag,
  // hence offsets 23 to 25.
  vp8[23] = '\x9D';
  vp8[24] = '\x01';
  vp8[25] = '\x2A';
  // 0xC000 | 300 is 0xC12C, stored as 2C C1; the low 14 bits give 300 back.
  PutLe16(vp8, 26, 0xC000 | 300);  // the top two bits are the scale, not the size
  PutLe16(vp8, 28, 200);
  WriteBytes(dir / "vp8.webp", vp8);
  EXPECT_TRUE(ReadHeaderOf(webp, dir / "vp8.webp", w, h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  // The picture needs 240000 bytes and the limit is 239999, so one byte decides. EXPECT, unlike
  // ASSERT, lets the reset below run after a failure; otherwise the small limit would stay in
  // force for later tests.
  SetPictureMemoryLimit(300 * 200 * 4 - 1);
  EXPECT_FALSE(ReadHeaderOf(webp, dir / "vp8.webp", w, h));
  SetPictureMemoryLimit(kMaxPictureBytes);
  // A lossless file is read whole; its size comes from libwebp.
  const std::vector<uint8_t> rgba = PatternBytes(7 * 5 * 4, 3);
  WriteBytes(dir / "lossless.webp", EncodeWebP(rgba, 7, 5, true));
  EXPECT_TRUE(ReadHeaderOf(webp, dir / "lossless.webp", w, h));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
}

TEST(PictureWebP, RefusedFilesAreDumped) {
  TTestTempDir dir;
  TLogLevelScope level(2);
  for (size_t size : {25u, 300u}) {
    // The explicit length keeps the zero bytes of the size field, which would end a plain C
    // string, and takes in the literal's own terminator as byte 23. The percent signs must come
    // out of the log unchanged, which shows that file bytes are not used as a format string.
    std::string bytes("RIFF\x10\x00\x00\x00WEBPJUNK%s%d%%", 23);
    while (bytes.size() < size) bytes += static_cast<char>('a' + bytes.size() % 26);
    if (size > 40) bytes[40] = '\x80';  // shown as "."
    WriteBytes(dir / "bad.webp", bytes);
    TLogCapture log;
    TPictureWebP webp;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(ReadHeaderOf(webp, dir / "bad.webp", w, h));
    const std::string text = log.Text();
    EXPECT_NE(text.find("File bad.webp bad has wrong format, error"), std::string::npos);
    EXPECT_NE(text.find("00000000 52 49 46 46 10 00 00 00 57 45 RIFF....WE"), std::string::npos);
    EXPECT_NE(text.find("0000000a 42 50 4a 55 4e 4b 25 73 25 64 BPJUNK%s%d"), std::string::npos);
    // Lines hold ten bytes. 25 bytes give the lines at 0 and 0x0a, and the last five bytes get
    // none. 300 bytes stop after the line at 0xb4 (180), so 190 bytes are shown.
    if (size == 25) {
      EXPECT_EQ(text.find("00000014 "), std::string::npos);
    } else {
      EXPECT_NE(text.find("000000b4 "), std::string::npos);
      EXPECT_EQ(text.find("000000be "), std::string::npos);
    }
  }
  EXPECT_EQ(WebPDumpLines(reinterpret_cast<const uint8_t*>("0123456789abcdefghijklmnopqrstu"), 31).size(), 3u);
}

TEST(PictureWebP, DecodesLossyAndLosslessAndPremultiplies) {
  TTestTempDir dir;
  std::vector<uint8_t> rgba = PatternBytes(16 * 9 * 4, 5);
  WriteBytes(dir / "l.webp", EncodeWebP(rgba, 16, 9, true));
  EXPECT_EQ(Decode(dir / "l.webp", 2), rgba);
  std::vector<uint8_t> premultiplied = rgba;
  for (size_t i = 0; i < premultiplied.size(); i += 4)
    for (int c = 0; c < 3; ++c) premultiplied[i + c] = uint8_t(premultiplied[i + c] * premultiplied[i + 3] / 255);
  EXPECT_EQ(Decode(dir / "l.webp", 2, 0, true), premultiplied);

  // Lossy: what libwebp itself decodes.
  const std::string lossy = EncodeWebP(rgba, 16, 9, false);
  WriteBytes(dir / "y.webp", lossy);
  int w = 0, h = 0;
  uint8_t* reference = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(lossy.data()), lossy.size(), &w, &h);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(Decode(dir / "y.webp", 0), std::vector<uint8_t>(reference, reference + w * h * 4));
  WebPFree(reference);

  // From memory: no premultiplying, the caller's block stays the caller's.
  TPictureWebP webp;
  int32_t mw = 0, mh = 0;
  const std::string lossless = EncodeWebP(rgba, 16, 9, true);
  ASSERT_TRUE(webp.ReadHeaderFromMemory(reinterpret_cast<const uint8_t*>(lossless.data()), lossless.size(), mw, mh));
  TPictureMEM picture;
  picture.SetSize(mw, mh);
  ASSERT_TRUE(picture.Create(true));
  ASSERT_TRUE(webp.DecodeFromMemory(picture));
  EXPECT_EQ(std::vector<uint8_t>(picture.GetPixels(), picture.GetPixels() + picture.GetByteSize()), rgba);
}

TEST(PictureWebP, SaveIsRepeatableAndChecksItsWrites) {
  TTestTempDir dir;
  TPictureIO picture;
  picture.SetSize(20, 10);
  ASSERT_TRUE(picture.Create(true));
  const std::vector<uint8_t> texels = PatternBytes(800, 2);
  std::memcpy(picture.GetPixels(), texels.data(), texels.size());
  // Two saves of one picture must give equal files, and the texels are compared afterwards to show
  // that saving does not alter them in place.
  ASSERT_TRUE(picture.SaveToFile(dir.Wide("a.webp"), true));
  ASSERT_TRUE(picture.SaveToFile(dir.Wide("b.webp"), true));
  EXPECT_EQ(ReadBytes(dir / "a.webp"), ReadBytes(dir / "b.webp"));
  EXPECT_EQ(std::vector<uint8_t>(picture.GetPixels(), picture.GetPixels() + 800), texels);
  int32_t w = 0, h = 0;
  TPictureWebP webp;
  EXPECT_TRUE(ReadHeaderOf(webp, dir / "a.webp", w, h));
  EXPECT_EQ(w, 20);

  // Three bytes per texel: an opaque image.
  TPictureIO rgb;
  rgb.SetSize(8, 8);
  ASSERT_TRUE(rgb.Create(false));
  std::memset(rgb.GetPixels(), 90, rgb.GetByteSize());
  ASSERT_TRUE(rgb.SaveToFile(dir.Wide("rgb.webp"), true));
  const std::vector<uint8_t> back = Decode(dir / "rgb.webp", 2);
  ASSERT_EQ(back.size(), 256u);
  for (size_t i = 3; i < back.size(); i += 4) EXPECT_EQ(back[i], 255);

  TLogLevelScope level(1);
  TLogCapture log;
  // On Linux /dev/full opens normally and fails each write for lack of space, so this reaches the
  // write check and not the open check.
  EXPECT_FALSE(picture.SaveToFile(u"/dev/full", true));
  EXPECT_NE(log.Text().find("Error writing webp-file /dev/full"), std::string::npos);
  TPictureIO empty;
  empty.SetSize(0, 0);
  ASSERT_TRUE(empty.Create(true));
  EXPECT_FALSE(empty.SaveToFile(dir.Wide("zero.webp"), true));
}

// ---- JPEG ----

TEST(PictureJpeg, DecodesLikeLibjpegTurbo) {
  TTestTempDir dir;
  // 45 x 31 is no multiple of the 16 x 16 blocks of 4:2:0 coding, so the right and bottom edges
  // have partly filled blocks (45 = 2 * 16 + 13).
  const std::vector<uint8_t> rgb = SmoothRgb(45, 31);
  struct Case {
    const char* name;
    bool progressive;
    bool grey;
  };
  const Case cases[] = {{"base.jpg", false, false}, {"prog.jpg", true, false}, {"grey.jpg", false, true}};
  for (const Case& c : cases) {
    const std::string jpeg = EncodeJpeg(rgb, 45, 31, c.progressive, c.grey);
    WriteBytes(dir / c.name, jpeg);
    const std::vector<uint8_t> reference = DecodeJpegReference(jpeg);
    const std::vector<uint8_t> ours = Decode(dir / c.name, 2);
    ASSERT_EQ(ours.size(), reference.size()) << c.name;
    for (size_t i = 0; i < ours.size(); ++i)
      ASSERT_NEAR(ours[i], reference[i], 2) << c.name << " byte " << i;
    if (c.grey)
      for (size_t i = 0; i < ours.size(); i += 4) {
        ASSERT_EQ(ours[i], ours[i + 1]);
        ASSERT_EQ(ours[i], ours[i + 2]);
        ASSERT_EQ(ours[i + 3], 255);
      }
  }
}

TEST(PictureJpeg, InsideAPackageEntry) {
  TTestTempDir dir;
  const std::vector<uint8_t> rgb = SmoothRgb(33, 17);
  const std::string jpeg = EncodeJpeg(rgb, 33, 17, false, false);
  // Other entries share the package with the photo, so a loader that took the package file's start
  // or end for the picture's own would read foreign bytes.
  WriteBytes(dir / "first.bin", std::string(1000, 'x'));
  WriteBytes(dir / "photo.jpg", jpeg);
  WriteBytes(dir / "after.bin", std::string(500, 'y'));
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table(16);
  std::u16string k1, key, k3;
  ASSERT_TRUE(container.AddFile(dir.Wide("first.bin"), k1, table, 0));
  ASSERT_TRUE(container.AddFile(dir.Wide("photo.jpg"), key, table, 0));
  ASSERT_TRUE(container.AddFile(dir.Wide("after.bin"), k3, table, 0));
  ASSERT_TRUE(container.BuildTo(dir.Wide("game.pel"), u"", nullptr, nullptr));
  ASSERT_TRUE(OpenMainContainer(dir.Wide("game.pel"), u""));
  TPictureIO picture;
  picture.SetPath(TCompactString(key));
  // One open file serves the header step and the load.
  TFile file;
  std::unique_ptr<TPictureFormat> format;
  // ReadHeader opens the file, picks the format and sets the picture's size, so Create has to come
  // after it, and Load then continues with the same file and format.
  ASSERT_TRUE(picture.ReadHeader(file, format));
  EXPECT_EQ(format->GetKind(), TPictureKind::kJPEG);
  ASSERT_TRUE(picture.Create(true));
  ASSERT_TRUE(format->Load(file, picture));
  format->Close();
  const std::vector<uint8_t> reference = DecodeJpegReference(jpeg);
  ASSERT_EQ(picture.GetByteSize(), reference.size());
  for (size_t i = 0; i < reference.size(); ++i) ASSERT_NEAR(picture.GetPixels()[i], reference[i], 2);
  // The opened package is process-wide; without this it would still be open for later tests.
  ResetAllContainers();
}

// ---- PCX ----

TEST(PicturePcx, PaletteFiles) {
  TTestTempDir dir;
  TLogLevelScope level(1);
  PcxFile pcx;
  pcx.width = 5;
  pcx.height = 3;
  // One more than the width: the sixth value of each line is padding that has to be consumed
  // without being written.
  pcx.bytesPerLine = 6;
  // Row 0: a run of 6 (the sixth value is read, not written). Row 1: singles.
  // Row 2: a run of 10 starting 3 values before the end: 3 texels, 7 dropped.
  pcx.data = {0xC6, 7, 1, 2, 3, 4, 5, 6, 9, 9, 9, 0xCA, 8};
  pcx.paletteMarker = 12;
  const std::string bytes = pcx.Bytes();
  WriteBytes(dir / "a.pcx", bytes);
  std::vector<uint8_t> out = Decode(dir / "a.pcx", 0);
  ASSERT_EQ(out.size(), 60u);
  auto texel = [&](int x, int y) { return std::vector<uint8_t>(out.begin() + (y * 5 + x) * 4, out.begin() + (y * 5 + x) * 4 + 4); };
  for (int x = 0; x < 5; ++x) EXPECT_EQ(texel(x, 0), PcxFile::Color(7));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(texel(x, 1), PcxFile::Color(x + 1));
  for (int x = 0; x < 2; ++x) EXPECT_EQ(texel(x, 2), PcxFile::Color(9));
  EXPECT_EQ(texel(2, 2), PcxFile::Color(9));
  for (int x = 3; x < 5; ++x) EXPECT_EQ(texel(x, 2), PcxFile::Color(8));

  // A wrong palette marker is refused.
  pcx.paletteMarker = 13;
  WriteBytes(dir / "marker.pcx", pcx.Bytes());
  TLogCapture log;
  EXPECT_TRUE(Decode(dir / "marker.pcx", 0).empty());
  const TError error = ReadImageError(dir / "marker.pcx", 0);
  EXPECT_EQ(error.Code(), EErrorCode::BadFormat);
  EXPECT_EQ(error.Detail(), u"Error reading header from image marker.pcx");
}

TEST(PicturePcx, ColorKeyRules) {
  TTestTempDir dir;
  PcxFile pcx;
  pcx.width = 4;
  pcx.height = 1;
  pcx.bytesPerLine = 4;
  pcx.data = {0xC2, 5, 5, 6};  // a keyed run of 2, a keyed single, another colour
  // Colour 5 becomes the key 0xFF00FF. Keyed texels from a run come out as four zeros, while a
  // keyed single keeps its colour and only loses its alpha; colour 6 stays opaque as 6, 12, 18,
  // 255.
  pcx.palette[5] = {255, 0, 255};
  WriteBytes(dir / "k.pcx", pcx.Bytes());
  const std::vector<uint8_t> out = Decode(dir / "k.pcx", 1, 0xFF00FF);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0,
                                       PcxFile::Color(6)[0], PcxFile::Color(6)[1], PcxFile::Color(6)[2], 255}));
}

TEST(PicturePcx, ThreePlanesAndBrokenFiles) {
  TTestTempDir dir;
  PcxFile pcx;
  pcx.width = 3;
  pcx.height = 2;
  pcx.planes = 3;
  pcx.bytesPerLine = 4;
  // Row 0: red 1 1 1 1, green (run across the plane end) ... ; row 1 plain.
  pcx.data = {0xC6, 1, 2, 2, 3, 3, 3, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  pcx.paletteMarker = -1;
  WriteBytes(dir / "rgb.pcx", pcx.Bytes());
  const std::vector<uint8_t> out = Decode(dir / "rgb.pcx", 0);
  const std::vector<uint8_t> expect = {1, 1, 3, 255, 1, 1, 3, 255, 1, 2, 3, 255,
                                       10, 20, 30, 255, 11, 21, 31, 255, 12, 22, 32, 255};
  EXPECT_EQ(out, expect);

  TLogLevelScope level(1);
  // 0 bytes per line ends at once.
  pcx.bytesPerLine = 0;
  WriteBytes(dir / "zero.pcx", pcx.Bytes());
  {
    TLogCapture log;
    EXPECT_TRUE(Decode(dir / "zero.pcx", 0).empty());
    EXPECT_NE(log.Text().find("0 bytes per line"), std::string::npos);
  }
  // Data that ends early: false with the offset, no endless loop.
  pcx.bytesPerLine = 4;
  // 60000 lines of three planes with 4 bytes each ask for 720000 values from 20 bytes of data, so
  // the read has to notice the end.
  pcx.height = 60000;
  pcx.width = 3;
  WriteBytes(dir / "short.pcx", pcx.Bytes());
  {
    TLogCapture log;
    EXPECT_TRUE(Decode(dir / "short.pcx", 0).empty());
    EXPECT_NE(log.Text().find("PCX picture"), std::string::npos);
  }
  // Width wraps in 16 bits.
  PcxFile wrap;
  wrap.xmin = 10;
  // 9 - 10 + 1 = 0, so the header is accepted with width 0. w starts at -1 to show that the 0 was
  // really written.
  wrap.xmax = 9;
  wrap.data = {1};
  WriteBytes(dir / "wrap.pcx", wrap.Bytes());
  TPicturePCX format;
  int32_t w = -1, h = -1;
  EXPECT_TRUE(ReadHeaderOf(format, dir / "wrap.pcx", w, h));
  EXPECT_EQ(w, 0);
}

// Decodes a PCX from memory into a picture whose memory held 0xAB before.
static bool DecodePcxOverGarbage(const std::string& bytes, TPictureMEM& picture) {
  TPicturePCX format;
  int32_t w = 0, h = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!format.ReadHeaderFromMemory(data, bytes.size(), w, h)) return false;
  picture.SetSize(w, h);
  picture.SetTransparency(TSprite::eTransparencyAlpha, 0);
  if (!picture.Create(true)) return false;
  std::memset(picture.GetPixels(), 0xAB, static_cast<size_t>(picture.GetRowBytes()) * static_cast<size_t>(h));
  const bool ok = format.DecodeFromMemory(picture);
  format.Close();
  return ok;
}

TEST(PicturePcx, ShortLinesLeaveTransparentBlackColumns) {
  // Bytes per line 2 for a width of 5: columns 2 to 4 get no value.
  for (int planes : {1, 3}) {
    PcxFile pcx;
    pcx.width = 5;
    pcx.height = 2;
    pcx.planes = planes;
    pcx.bytesPerLine = 2;
    pcx.data.assign(static_cast<size_t>(2 * 2 * planes), 7);
    pcx.paletteMarker = planes == 1 ? 12 : -1;
    TPictureMEM picture;
    ASSERT_TRUE(DecodePcxOverGarbage(pcx.Bytes(), picture)) << planes;
    for (int32_t y = 0; y < 2; ++y) {
      const uint8_t* row = picture.GetRow(y);
      for (int32_t x = 0; x < 5; ++x) {
        const std::vector<uint8_t> texel(row + 4 * x, row + 4 * x + 4);
        if (x < 2)
          EXPECT_EQ(texel[3], 255) << planes << " " << x << "," << y;
        else
          EXPECT_EQ(texel, (std::vector<uint8_t>{0, 0, 0, 0})) << planes << " " << x << "," << y;
      }
    }
  }
}

TEST(PicturePcx, HeightWrappingToZeroScalesToBlank) {
  // ymax = ymin - 1: the 16-bit height wraps to 0 rows.
  PcxFile pcx;
  pcx.width = 4;
  pcx.ymin = 10;
  // ymax is written as 10 + 0 - 1 = 9, and 9 - 10 + 1 gives 0 rows. The decode still has to
  // succeed.
  pcx.height = 0;
  pcx.bytesPerLine = 4;
  pcx.data = {1, 2, 3, 4};
  TPictureMEM source;
  ASSERT_TRUE(DecodePcxOverGarbage(pcx.Bytes(), source));
  EXPECT_EQ(source.GetPixelHeight(), 0);
  // Zero rows and zero columns are both tried, since either could leave a scaler dividing by zero
  // or reading a texel that does not exist.
  for (TSize from : {TSize(4, 0), TSize(0, 3)}) {
    TPictureMEM empty;
    empty.SetSize(from.width, from.height);
    ASSERT_TRUE(empty.Create(true));
    for (const TPictureMEM* picture : {&source, &empty}) {
      TPictureMEM scaled;
      ASSERT_TRUE(scaled.ScaleFrom(*picture, TSize(3, 2), true, false));
      ASSERT_EQ(scaled.GetPixelHeight(), 2);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(scaled.GetRow(y)[x], 0);
    }
  }
}

// ---- GIF ----

TEST(PictureGif, InterlacedRowsAndPalettes) {
  TTestTempDir dir;
  GifImage image;
  image.width = 3;
  image.height = 8;
  image.interlaced = true;
  image.globalColors = 8;
  for (int line = 0; line < 8; ++line)
    for (int x = 0; x < 3; ++x) image.indexes.push_back(static_cast<uint8_t>(line));
  ASSERT_TRUE(WriteGifWithGiflib(dir / "i.gif", image));
  const std::vector<uint8_t> out = Decode(dir / "i.gif", 2);
  ASSERT_EQ(out.size(), 3u * 8 * 4);
  // Interlacing stores every eighth row from 0, then every eighth from 4, every fourth from 2 and
  // every second from 1. With 8 rows the second line in the file is row 4, so entry 4 is 1.
  const int fileLineOfRow[] = {0, 4, 2, 5, 1, 6, 3, 7};  // rows 0,4,2,6,1,3,5,7 in file order
  for (int row = 0; row < 8; ++row) EXPECT_EQ(out[row * 12], GifImage::Red(fileLineOfRow[row])) << row;

  // A 2-entry local table over a 4-entry global one.
  GifImage local;
  local.width = 4;
  local.height = 1;
  local.globalColors = 4;
  local.localColors = 2;
  // Indexes 2 and 3 lie past the local table and fall back to the global one: red is 200 and 217
  // from the local entries, then 85 and 122.
  local.indexes = {0, 1, 2, 3};
  ASSERT_TRUE(WriteGifWithGiflib(dir / "l.gif", local));
  const std::vector<uint8_t> l = Decode(dir / "l.gif", 2);
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[0], GifImage::LocalRed(0));
  EXPECT_EQ(l[4], GifImage::LocalRed(1));
  EXPECT_EQ(l[8], GifImage::Red(2));
  EXPECT_EQ(l[12], GifImage::Red(3));
}

TEST(PictureGif, ExtensionsAreSkippedByStructure) {
  TTestTempDir dir;
  GifImage image;
  image.width = 9;
  image.height = 4;
  image.globalColors = 16;
  // 0x2C is the comma that introduces an image, and the comment text has commas too. A reader that
  // searches for the next comma, without stepping over the extension blocks by their lengths,
  // would start an image in the wrong place.
  image.graphicControlDelay = 0x2C;
  image.comment = "a, b, c,,";
  for (int i = 0; i < 36; ++i) image.indexes.push_back(static_cast<uint8_t>(i % 16));
  ASSERT_TRUE(WriteGifWithGiflib(dir / "e.gif", image));
  GifImage plain = image;
  plain.graphicControlDelay = -1;
  plain.comment.clear();
  ASSERT_TRUE(WriteGifWithGiflib(dir / "p.gif", plain));
  const std::vector<uint8_t> withExtensions = Decode(dir / "e.gif", 2);
  ASSERT_EQ(withExtensions.size(), 144u);
  EXPECT_EQ(withExtensions, Decode(dir / "p.gif", 2));
  for (int i = 0; i < 36; ++i) EXPECT_EQ(withExtensions[i * 4], GifImage::Red(i % 16));

  // Colour key: index 5's colour gets alpha 0 and keeps its colour.
  const uint32_t key = GifImage::Red(5) | GifImage::Green(5) << 8 | GifImage::Blue(5) << 16;
  const std::vector<uint8_t> keyed = Decode(dir / "e.gif", 1, key);
  for (int i = 0; i < 36; ++i) {
    EXPECT_EQ(keyed[i * 4 + 3], i % 16 == 5 ? 0 : 255);
    EXPECT_EQ(keyed[i * 4], GifImage::Red(i % 16));
  }
}

TEST(PictureGif, RefusedAndTruncated) {
  TTestTempDir dir;
  TLogLevelScope level(1);
  GifImage image;
  image.width = 40;
  image.height = 30;
  image.globalColors = 4;
  for (int i = 0; i < 1200; ++i) image.indexes.push_back(static_cast<uint8_t>((i * 7 + i / 40) % 4));
  ASSERT_TRUE(WriteGifWithGiflib(dir / "g.gif", image));
  std::string bytes = ReadBytes(dir / "g.gif");
  // 13 + 12 + 10 = 35. The byte there is the LZW minimum code size, 2 for four colours; the check
  // below guards the patch against a changed layout.
  const size_t codeSizeAt = 13 + 4 * 3 + 10;  // header, global table, image descriptor
  ASSERT_EQ(bytes[codeSizeAt], 2);
  std::string ten = bytes;
  ten[codeSizeAt] = 10;
  WriteBytes(dir / "ten.gif", ten);
  {
    TLogCapture log;
    EXPECT_TRUE(Decode(dir / "ten.gif", 2).empty());
    EXPECT_NE(log.Text().find("a minimum code size outside 2 to 9"), std::string::npos);
  }
  WriteBytes(dir / "cut.gif", bytes.substr(0, bytes.size() - 20));
  {
    TLogCapture log;
    EXPECT_TRUE(Decode(dir / "cut.gif", 2).empty());
    EXPECT_NE(log.Text().find("the image data ends early"), std::string::npos);
  }
}

// ---- SVG ----

TEST(PictureSvg, SizesAndPremultiplying) {
  TTestTempDir dir;
  WriteBytes(dir / "a.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='100.2' height='50'>"
             "<rect width='100.2' height='50' fill='rgb(255,0,0)' fill-opacity='0.50196'/></svg>");
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> one = Decode(dir / "a.svg", 2, 0, true, 1.0f, &w, &h);
  // 100.2 is rounded up to 101. Scaling comes before rounding: 100.2 * 1.5 = 150.3 gives 151,
  // whereas 101 * 1.5 would have given 152.
  EXPECT_EQ(w, 101);
  EXPECT_EQ(h, 50);
  ASSERT_EQ(one.size(), 101u * 50 * 4);
  // 0.50196 * 255 is about 128, and premultiplied full red takes the same value as alpha.
  EXPECT_NEAR(one[0], 128, 1);
  EXPECT_EQ(one[1], 0);
  EXPECT_EQ(one[2], 0);
  EXPECT_NEAR(one[3], 128, 1);
  const std::vector<uint8_t> scaled = Decode(dir / "a.svg", 2, 0, true, 1.5f, &w, &h);
  EXPECT_EQ(w, 151);
  EXPECT_EQ(h, 75);
  EXPECT_EQ(scaled.size(), 151u * 75 * 4);

  // Reading the header twice on one object.
  TPictureSVG svg;
  TFile file;
  ASSERT_TRUE(file.Open(dir.Wide("a.svg")));
  ASSERT_TRUE(svg.ReadHeader(file, w, h));
  // There is no Close and no reopening between the calls, so the second must cope with what the
  // first left in the object and with the file's read position.
  ASSERT_TRUE(svg.ReadHeader(file, w, h));
  EXPECT_EQ(w, 101);
  svg.Close();
}

// ---- Every format ----

TEST(PictureFormats, TruncatedFilesFailWithALogLine) {
  TTestTempDir dir;
  const std::vector<uint8_t> rgba = PatternBytes(40 * 30 * 4, 8);
  std::vector<uint8_t> rgb = SmoothRgb(40, 30);
  GifImage gif;
  gif.width = 40;
  gif.height = 30;
  gif.globalColors = 16;
  for (int i = 0; i < 1200; ++i) gif.indexes.push_back(static_cast<uint8_t>(i % 16));
  ASSERT_TRUE(WriteGifWithGiflib(dir / "whole.gif", gif));
  PcxFile pcx;
  pcx.width = 40;
  pcx.height = 30;
  pcx.planes = 3;
  pcx.bytesPerLine = 40;
  pcx.paletteMarker = -1;
  // Values stay below 150, hence below 0xC0, and each one is a plain byte: 40 * 3 * 30 = 3600, of
  // which the cut keeps 2000.
  for (int i = 0; i < 3600; ++i) pcx.data.push_back(static_cast<uint8_t>(i % 150));
  struct Case {
    const char* name;
    std::string whole;
    size_t keep;
  };
  const std::string webp = EncodeWebP(rgba, 40, 30, false);
  const std::string jpeg = EncodeJpeg(rgb, 40, 30, false, false);
  const std::string svg =
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='5' height='5'/></svg>";
  const Case cases[] = {
      {"t.webp", webp, webp.size() * 2 / 3},
      {"t.jpg", jpeg, jpeg.size() * 2 / 3},
      {"t.pcx", pcx.Bytes(), 128 + 2000},
      {"t.gif", ReadBytes(dir / "whole.gif"), ReadBytes(dir / "whole.gif").size() / 2},
      {"t.svg", svg, svg.size() / 2},
  };
  TLogLevelScope level(1);
  for (const Case& c : cases) {
    // The whole file has to decode first; otherwise a broken fixture would pass as a refused one.
    WriteBytes(dir / (std::string("whole-") + c.name), c.whole);
    EXPECT_FALSE(Decode(dir / (std::string("whole-") + c.name), 2).empty()) << c.name;
    WriteBytes(dir / c.name, c.whole.substr(0, c.keep));
    TLogCapture log;
    EXPECT_TRUE(Decode(dir / c.name, 2).empty()) << c.name;
    // Taken before ReadImageError runs, so the line count below covers the Decode call alone.
    const std::string text = log.Text();
    const TError error = ReadImageError(dir / c.name, 2);
    EXPECT_TRUE(error.Code() == EErrorCode::BadFormat || error.Code() == EErrorCode::Corrupt) << c.name;
    const std::u16string detail = error.Detail();
    const std::u16string tail = u"from image " + Wide(c.name);
    EXPECT_TRUE(detail.size() >= tail.size() && detail.compare(detail.size() - tail.size(), tail.size(), tail) == 0)
        << c.name;
    // The decoder's own line comes before the picture layer's.
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 2) << c.name << "\n" << text;
  }
}

TEST(PictureFormats, SizesBeyondTheLimitAreRefusedInTheHeader) {
  TTestTempDir dir;
  std::vector<uint8_t> rgb = SmoothRgb(40, 30);
  GifImage gif;
  gif.width = 40;
  gif.height = 30;
  gif.globalColors = 2;
  gif.indexes.assign(1200, 1);
  ASSERT_TRUE(WriteGifWithGiflib(dir / "l.gif", gif));
  PcxFile pcx;
  pcx.width = 40;
  pcx.height = 30;
  pcx.bytesPerLine = 40;
  pcx.data.assign(1200, 1);
  WriteBytes(dir / "l.pcx", pcx.Bytes());
  WriteBytes(dir / "l.webp", EncodeWebP(PatternBytes(4800, 1), 40, 30, true));
  WriteBytes(dir / "l.jpg", EncodeJpeg(rgb, 40, 30, true, false));
  WriteBytes(dir / "l.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'/>");
  PngFixture png;
  png.width = 40;
  png.height = 30;
  png.samples = PatternBytes(4800, 2);
  ASSERT_TRUE(WritePngWithLibpng(dir / "l.png", png));
  TLogLevelScope level(-1);
  for (const char* name : {"l.gif", "l.pcx", "l.webp", "l.jpg", "l.svg", "l.png"}) {
    std::unique_ptr<TPictureFormat> format;
    TFile file;
    ASSERT_TRUE(file.Open(dir.Wide(name)));
    ASSERT_TRUE(TPictureIO::CreateFormat(file, GetFileExtension(dir.Wide(name)), format));
    int32_t w = 0, h = 0;
    // 4799 bytes, one short of the four bytes per texel a decoded picture takes, even where the
    // file holds one or three per texel. CreateFormat runs before the limit is lowered, so the
    // refusal is the header step's.
    SetPictureMemoryLimit(40 * 30 * 4 - 1);
    EXPECT_FALSE(format->ReadHeader(file, w, h)) << name;
    format->Close();
    SetPictureMemoryLimit(kMaxPictureBytes);
    // The same format object and open file must work again after a refusal and a Close.
    EXPECT_TRUE(format->ReadHeader(file, w, h)) << name;
    format->Close();
  }
}
