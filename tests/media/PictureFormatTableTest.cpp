// Every row of the picture-format table against one reference picture: each
// format's file is written by an outside writer (libpng, libwebp,
// TurboJPEG, giflib, the PCX table, SVG text), probed, decoded from the file
// and from memory, and compared with the reference within the row's
// tolerance (the mean difference per sample): lossless formats against the
// picture itself, lossy ones against the outside library's own decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/PathText.h"
#include "media/pictures/PictureIO.h"
#include "storage/File.h"
#include "tests/media/PictureFormatsSupport.h"
#include "tests/media/PictureTestSupport.h"

#include <webp/decode.h>

using namespace picture_test;

namespace {

// Checks the picture decoders format by format against one block pattern in 16 colours. ColorIndex
// gives each texel's colour number, the writers turn it into file bytes, and ReferenceRgba holds
// the expected texels. kCases ties a writer, a tolerance and, for lossy files, an outside decoder
// to each file name. The parameterised test takes one row through probing, decoding from the path
// and decoding the same bytes from memory. The size must stay a multiple of kBlock, since SvgText
// draws whole blocks.
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr int kBlock = 5;

// 8 x 6 blocks of 5 x 5 texels in 16 colours (GIF's palette colours).
int ColorIndex(int x, int y) { return (x / kBlock + (y / kBlock) * 3) % 16; }

// Texels go row by row from the top, three bytes each, 3600 in total. The PNG, PCX, JPEG and WebP
// fixtures take their samples from here.
std::vector<uint8_t> ReferenceRgb() {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int i = ColorIndex(x, y);
      rgb.insert(rgb.end(), {GifImage::Red(i), GifImage::Green(i), GifImage::Blue(i)});
    }
  return rgb;
}

std::vector<uint8_t> ReferenceRgba() {
  const std::vector<uint8_t> rgb = ReferenceRgb();
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return rgba;
}

std::string WritePng(const std::string& path) {
  PngFixture png;
  png.width = kWidth;
  png.height = kHeight;
  png.colorType = PNG_COLOR_TYPE_RGB;
  png.samples = ReferenceRgb();
  // An empty string reports a writer that failed; the test stops on it before decoding.
  return WritePngWithLibpng(path, png) ? ReadBytes(path) : std::string();
}

std::string WriteGif(const std::string& path) {
  GifImage gif;
  gif.width = kWidth;
  gif.height = kHeight;
  gif.globalColors = 16;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) gif.indexes.push_back(static_cast<uint8_t>(ColorIndex(x, y)));
  return WriteGifWithGiflib(path, gif) ? ReadBytes(path) : std::string();
}

// Three planes, each byte of 0xC0 and above as a run of one.
std::string PcxBytes() {
  PcxFile pcx;
  pcx.width = kWidth;
  pcx.height = kHeight;
  pcx.planes = 3;
  pcx.bytesPerLine = kWidth;
  pcx.paletteMarker = -1;
  const std::vector<uint8_t> rgb = ReferenceRgb();
  for (int y = 0; y < kHeight; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t v = rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + plane];
        // A byte with both top bits set would be read as a run length. Colour 6 has red 6 * 37 +
        // 11 = 233 (0xE9), which goes out as C1 E9, while colour 0's red 11 goes out as itself.
        if (v >= 0xC0) pcx.data.push_back(0xC1);
        pcx.data.push_back(v);
      }
  return pcx.Bytes();
}

std::string SvgText() {
  // The size here and the 5 x 5 in each rect are literal text and must follow kWidth, kHeight and
  // kBlock.
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>";
  char rect[128];
  for (int by = 0; by < kHeight / kBlock; ++by)
    for (int bx = 0; bx < kWidth / kBlock; ++bx) {
      const int i = ColorIndex(bx * kBlock, by * kBlock);
      std::snprintf(rect, sizeof rect, "<rect x='%d' y='%d' width='5' height='5' fill='#%02x%02x%02x'/>",
                    bx * kBlock, by * kBlock, GifImage::Red(i), GifImage::Green(i), GifImage::Blue(i));
      svg += rect;
    }
  return svg + "</svg>";
}

// write may create the file at path, or ignore path and only return bytes; the test stores the
// returned bytes at path in either case.
struct TFormatCase {
  const char* file;
  TPictureKind kind;
  const char* name;  // the row's name
  double tolerance;  // mean difference per sample
  std::function<std::string(const std::string& path)> write;
  // The texels a correct decoder gives for the file's bytes; null: the
  // reference picture itself.
  std::function<std::vector<uint8_t>(const std::string& bytes)> decoded;
};

// googletest finds this by argument-dependent lookup and prints the file name for a failing row
// instead of the struct's raw bytes.
void PrintTo(const TFormatCase& c, std::ostream* os) { *os << c.file; }

std::vector<uint8_t> DecodeWebPReference(const std::string& bytes) {
  int width = 0, height = 0;
  uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height);
  std::vector<uint8_t> out(rgba, rgba + static_cast<size_t>(width) * height * 4);
  WebPFree(rgba);
  return out;
}

// WebP has two rows, one per coding. Lossy WebP is held to 0 because its expected texels come from
// libwebp's own decoder, while JPEG may differ from TurboJPEG by 1 per sample on average. SVG gets
// 0.5 against the reference itself. File names must differ, as they become the test names.
const TFormatCase kCases[] = {
    {"t.png", TPictureKind::kPNG, "PNG", 0, WritePng, nullptr},
    {"lossless.webp", TPictureKind::kWebP, "WebP", 0,
     [](const std::string&) { return EncodeWebP(ReferenceRgba(), kWidth, kHeight, true); }, nullptr},
    {"lossy.webp", TPictureKind::kWebP, "WebP", 0,
     [](const std::string&) { return EncodeWebP(ReferenceRgba(), kWidth, kHeight, false); }, DecodeWebPReference},
    {"t.jpg", TPictureKind::kJPEG, "JPEG", 1,
     [](const std::string&) { return EncodeJpeg(ReferenceRgb(), kWidth, kHeight, false, false); },
     DecodeJpegReference},
    {"t.gif", TPictureKind::kGIF, "GIF", 0, WriteGif, nullptr},
    {"t.pcx", TPictureKind::kPCX, "PCX", 0, [](const std::string&) { return PcxBytes(); }, nullptr},
    {"t.svg", TPictureKind::kSVG, "SVG", 0.5, [](const std::string&) { return SvgText(); }, nullptr},
};

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // A wrong size or an empty decode gives a value far above each tolerance, so the comparison
  // fails instead of dividing by zero samples.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(a.size());
}

class PictureFormatTable : public testing::TestWithParam<TFormatCase> {};

TEST_P(PictureFormatTable, RowDecodesTheReferenceFromFileAndMemory) {
  const TFormatCase& c = GetParam();
  TTestTempDir dir;
  const std::string path = dir / c.file;
  const std::string bytes = c.write(path);
  ASSERT_FALSE(bytes.empty());
  // WritePng and WriteGif have already made this file; the other writers have only returned bytes,
  // and the decoder needs them on disk.
  WriteBytes(path, bytes);

  // The row: found by signature or extension, named, made.
  const TPictureFormatRow* row = FindPictureFormatRow(c.kind);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, c.name);
  EXPECT_STREQ(GetPictureKindName(c.kind), c.name);
  {
    TFile file;
    ASSERT_TRUE(file.Open(Wide(path)));
    EXPECT_EQ(TPictureIO::ProbeKind(file, GetFileExtension(Wide(path))), c.kind);
  }

  // From the file, through the picture.
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> fromFile = DecodePicture(path, TSprite::eTransparencyNone, 0, false, 1.0f, &width, &height);
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  EXPECT_LE(MeanDifference(fromFile, c.decoded ? c.decoded(bytes) : ReferenceRgba()), c.tolerance);

  // From memory, through the same two operations: the same texels.
  std::unique_ptr<TPictureFormat> format = row->make();
  ASSERT_EQ(format->GetKind(), c.kind);
  int32_t w = 0, h = 0;
  // This call alone is given the bytes; DecodeFromMemory takes just the picture. bytes therefore
  // has to outlive the decode.
  ASSERT_TRUE(format->ReadHeaderFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h));
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  TPictureMEM picture;
  picture.SetSize(w, h);
  picture.SetTransparency(TSprite::eTransparencyNone, 0);
  ASSERT_TRUE(picture.Create(true));
  ASSERT_TRUE(format->DecodeFromMemory(picture));
  format->Close();
  const uint8_t* texels = picture.GetPixels();
  // Exact even for JPEG and SVG, since here the decoder is compared with itself and not with a
  // reference.
  EXPECT_EQ(std::vector<uint8_t>(texels, texels + picture.GetByteSize()), fromFile);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, PictureFormatTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TFormatCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

TEST(PictureFormatTable, EveryKindHasOneRowAndOnlyPngAndWebPSave) {
  size_t count = 0;
  const TPictureFormatRow* rows = PictureFormatRows(count);
  ASSERT_EQ(count, 6u);
  for (size_t i = 0; i < count; ++i) {
    // The address is compared, not the contents. With two rows of one kind the lookup would return
    // the same row for both, and one of them would fail here.
    EXPECT_EQ(FindPictureFormatRow(rows[i].kind), &rows[i]);
    const bool pngOrWebP = rows[i].kind == TPictureKind::kPNG || rows[i].kind == TPictureKind::kWebP;
    EXPECT_EQ(rows[i].saves, pngOrWebP);
    EXPECT_EQ(rows[i].decipherHeader, pngOrWebP);
  }
  EXPECT_EQ(FindPictureFormatRow(TPictureKind::kNone), nullptr);
  EXPECT_EQ(MakePictureFormat(TPictureKind::kNone), nullptr);
  EXPECT_STREQ(GetPictureKindName(TPictureKind::kNone), "none");
}

}  // namespace
