// peltool picture: every supported format through the tool, its summary
// line, --raw against what the decoders give in process, truncated files and
// a picture inside a package with an enciphered header.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileFlags.h"
#include "storage/ComposedFileKey.h"
#include "tests/media/PictureFormatsSupport.h"
#include "tests/media/PictureTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

using namespace picture_test;

namespace {

using storage_test::Quoted;

int RunPicture(const std::string& arguments, std::string& out, std::string& err) {
  return storage_test::RunCommand(std::string(Quoted(PEL_PELTOOL)) + " picture " + arguments, out, err);
}

std::vector<uint8_t> AsBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Writes one fixture of every kind the tool is tested with; name -> format.
struct PictureFixture {
  std::string name;
  // The name the tool prints after format=, not the file extension.
  std::string format;
  int width;
  int height;
};

// Each fixture is written and listed with the size the tool should report. The checks in here are
// not fatal, so a fixture that fails to write still gets listed and shows up again in the caller.
std::vector<PictureFixture> WriteFixtures(const TTestTempDir& dir) {
  std::vector<PictureFixture> fixtures;
  const struct {
    const char* name;
    int colorType;
    int bitDepth;
  } pngs[] = {{"grey.png", PNG_COLOR_TYPE_GRAY, 8}, {"rgb.png", PNG_COLOR_TYPE_RGB, 16},
              {"palette.png", PNG_COLOR_TYPE_PALETTE, 4}, {"greyalpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
              {"rgba.png", PNG_COLOR_TYPE_RGB_ALPHA, 8}};
  for (const auto& p : pngs) {
    PngFixture f;
    f.width = 13;
    f.height = 7;
    f.colorType = p.colorType;
    f.bitDepth = p.bitDepth;
    // A bit depth of 4 allows 16 palette entries, so each index the pattern can form has a colour.
    if (p.colorType == PNG_COLOR_TYPE_PALETTE)
      for (int i = 0; i < 16; ++i) f.palette.push_back(png_color{uint8_t(i * 15), uint8_t(i), uint8_t(255 - i)});
    // RowBytes follows from colour type, depth and width, so those have to be set first.
    f.samples = PatternBytes(f.RowBytes() * f.height, 4);
    EXPECT_TRUE(WritePngWithLibpng(dir / p.name, f));
    fixtures.push_back({p.name, "PNG", 13, 7});
  }
  const std::vector<uint8_t> rgba = PatternBytes(20 * 10 * 4, 6);
  WriteBytes(dir / "lossy.webp", EncodeWebP(rgba, 20, 10, false));
  WriteBytes(dir / "lossless.webp", EncodeWebP(rgba, 20, 10, true));
  fixtures.push_back({"lossy.webp", "WebP", 20, 10});
  fixtures.push_back({"lossless.webp", "WebP", 20, 10});
  const std::vector<uint8_t> rgb = SmoothRgb(30, 20);
  WriteBytes(dir / "base.jpg", EncodeJpeg(rgb, 30, 20, false, false));
  WriteBytes(dir / "prog.jpg", EncodeJpeg(rgb, 30, 20, true, false));
  fixtures.push_back({"base.jpg", "JPEG", 30, 20});
  fixtures.push_back({"prog.jpg", "JPEG", 30, 20});
  GifImage gif;
  gif.width = 11;
  gif.height = 9;
  gif.interlaced = true;
  gif.globalColors = 8;
  // 11 x 9 = 99 indexes, one per pixel, each below the 8 colours of the table.
  for (int i = 0; i < 99; ++i) gif.indexes.push_back(static_cast<uint8_t>(i % 8));
  EXPECT_TRUE(WriteGifWithGiflib(dir / "interlaced.gif", gif));
  fixtures.push_back({"interlaced.gif", "GIF", 11, 9});
  PcxFile palette;
  palette.width = 6;
  palette.height = 2;
  palette.bytesPerLine = 6;
  // Run-length coded: a byte with its two top bits set gives a count in the low six. 0xC3, 200 is
  // three times 200, then 1, 2, 3 stand for themselves and complete the first row of six; 0xC6, 9
  // fills the second row with nines.
  palette.data = {0xC3, 200, 1, 2, 3, 0xC6, 9};
  WriteBytes(dir / "palette.pcx", palette.Bytes());
  fixtures.push_back({"palette.pcx", "PCX", 6, 2});
  PcxFile planes;
  planes.width = 2;
  planes.height = 1;
  planes.planes = 3;
  planes.bytesPerLine = 2;
  planes.paletteMarker = -1;
  // The row is stored plane by plane, so the two pixels are (10, 20, 30) and (11, 21, 31). The
  // values are below 0xC0 and therefore need no run count.
  planes.data = {10, 11, 20, 21, 30, 31};
  WriteBytes(dir / "planes.pcx", planes.Bytes());
  fixtures.push_back({"planes.pcx", "PCX", 2, 1});
  WriteBytes(dir / "shape.svg",
             "<svg xmlns='http://www.w3.org/2000/svg' width='24.5' height='16'>"
             "<circle cx='12' cy='8' r='7' fill='#3080f0' fill-opacity='0.75'/></svg>");
  // The width of 24.5 is rounded up to 25 whole pixels.
  fixtures.push_back({"shape.svg", "SVG", 25, 16});
  return fixtures;
}

}  // namespace

TEST(PeltoolPicture, EveryFormat) {
  TTestTempDir dir;
  // Each format goes through the tool twice, once to raw texels and once to a PNG, and both must
  // match what the decoder gives in this process.
  for (const PictureFixture& f : WriteFixtures(dir)) {
    std::string out, err;
    ASSERT_EQ(RunPicture(Quoted(dir / f.name) + " " + Quoted(dir / "out.raw") + " --raw", out, err), 0)
        << f.name << ": " << err;
    EXPECT_EQ(out, std::to_string(f.width) + "x" + std::to_string(f.height) +
                       " transparency=2 format=" + f.format + "\n")
        << f.name;
    // Mode 2 is what the tool uses when no --mode is given, as its summary line shows, so the
    // comparison decodes with 2 as well.
    const std::vector<uint8_t> expected = DecodePicture(dir / f.name, 2, 0, true);
    EXPECT_EQ(AsBytes(ReadBytes(dir / "out.raw")), expected) << f.name;

    // The PNG the tool writes holds the same texels.
    ASSERT_EQ(RunPicture(Quoted(dir / f.name) + " " + Quoted(dir / "out.png"), out, err), 0) << err;
    const PngReadBack back = ReadPngWithLibpng(dir / "out.png");
    ASSERT_TRUE(back.ok) << f.name;
    EXPECT_EQ(back.rgba, expected) << f.name;
  }
}

TEST(PeltoolPicture, ModesAndScale) {
  TTestTempDir dir;
  PngFixture f;
  f.width = 2;
  f.height = 1;
  // A half-transparent orange and an opaque black pixel: enough to tell the three modes apart.
  f.samples = {200, 100, 0, 128, 0, 0, 0, 255};
  ASSERT_TRUE(WritePngWithLibpng(dir / "m.png", f));
  std::string out, err;
  ASSERT_EQ(RunPicture(Quoted(dir / "m.png") + " " + Quoted(dir / "o.raw") + " --raw --mode 0", out, err), 0);
  EXPECT_EQ(out, "2x1 transparency=0 format=PNG\n");
  // Mode 0 hands the texels through unchanged.
  EXPECT_EQ(AsBytes(ReadBytes(dir / "o.raw")), f.samples);
  ASSERT_EQ(RunPicture(Quoted(dir / "m.png") + " " + Quoted(dir / "o.raw") + " --raw --mode 1", out, err), 0);
  // Mode 1 ignores the stored alpha: black becomes transparent and the other colour opaque.
  EXPECT_EQ(AsBytes(ReadBytes(dir / "o.raw")), (std::vector<uint8_t>{200, 100, 0, 255, 0, 0, 0, 0}));
  ASSERT_EQ(RunPicture(Quoted(dir / "m.png") + " " + Quoted(dir / "o.raw") + " --raw", out, err), 0);
  // Mode 2, the default, multiplies colour by alpha: 200 x 128 / 255 is about 100 and 100 x 128 /
  // 255 about 50.
  EXPECT_EQ(AsBytes(ReadBytes(dir / "o.raw")), (std::vector<uint8_t>{100, 50, 0, 128, 0, 0, 0, 255}));

  ASSERT_EQ(RunPicture(Quoted(dir / "m.png") + " " + Quoted(dir / "o.png") + " --scale 3", out, err), 0);
  // The summary gives the size after scaling: 2 x 1 times 3 here, and 10 x 4 times 1.5 makes 15 x
  // 6 for the drawing below.
  EXPECT_EQ(out, "6x3 transparency=2 format=PNG\n");
  WriteBytes(dir / "s.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='4'/>");
  ASSERT_EQ(RunPicture(Quoted(dir / "s.svg") + " " + Quoted(dir / "o.png") + " --scale 1.5", out, err), 0);
  EXPECT_EQ(out, "15x6 transparency=2 format=SVG\n");
  // An invalid option ends with 2, which keeps it apart from the 1 of a picture that cannot be
  // read.
  EXPECT_EQ(RunPicture(Quoted(dir / "s.svg") + " " + Quoted(dir / "o.png") + " --mode 3", out, err), 2);
}

TEST(PeltoolPicture, UnreadablePicturesWriteNothing) {
  TTestTempDir dir;
  for (const PictureFixture& f : WriteFixtures(dir)) {
    const std::string whole = ReadBytes(dir / f.name);
    const std::string cut = "cut-" + f.name;
    // Keeps the first two thirds, so the start of the file is still there and the decoder has to
    // notice the missing end.
    WriteBytes(dir / cut, whole.substr(0, whole.size() * 2 / 3));
    std::string out, err;
    EXPECT_EQ(RunPicture(Quoted(dir / cut) + " " + Quoted(dir / "never.png"), out, err), 1) << f.name;
    EXPECT_NE(err.find("from image " + cut), std::string::npos) << f.name << ": " << err;
    EXPECT_TRUE(out.empty());
    // The same output name is used for each format, so a file left by one would make the later
    // ones fail too.
    EXPECT_FALSE(std::filesystem::exists(dir / "never.png")) << f.name;
  }
}

TEST(PeltoolPicture, EncipheredHeaderInsideAPackage) {
  TTestTempDir dir;
  PngFixture f;
  f.width = 77;
  f.height = 33;
  f.samples = PatternBytes(f.RowBytes() * 33, 12);
  ASSERT_TRUE(WritePngWithLibpng(dir / "hero.png", f));
  // Goes into the package first, so the picture is entry 1 and an index mistaken for 0 would not
  // find it.
  WriteBytes(dir / "other.bin", std::string(300, 'z'));
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table(16);
  std::u16string first, key;
  ASSERT_TRUE(container.AddFile(dir.Wide("other.bin"), first, table, 0));
  // Fills key with the entry's key form, used further down to ask for the same entry. The flag
  // selects the enciphered picture header.
  ASSERT_TRUE(container.AddFile(dir.Wide("hero.png"), key, table, kEntryPictureHeader));
  // Comes after both AddFile calls, since it writes out the entries gathered so far.
  ASSERT_TRUE(container.BuildTo(dir.Wide("game.pel"), u"pw", nullptr, nullptr));
  std::string out, err;
  ASSERT_EQ(RunPicture("1 " + Quoted(dir / "o.raw") + " --raw --package " + Quoted(dir / "game.pel") +
                           " --password pw --name hero.png",
                       out, err),
            0)
      << err;
  EXPECT_EQ(out, "77x33 transparency=2 format=PNG\n");
  // Compared with the plain file on disk, so a header restored wrongly would show in the texels
  // and not just in the size.
  EXPECT_EQ(AsBytes(ReadBytes(dir / "o.raw")), DecodePicture(dir / "hero.png", 2, 0, true));
  // The key form names the same entry.
  ASSERT_EQ(RunPicture(Quoted(ToUtf8(key)) + " " + Quoted(dir / "o.png") + " --package " +
                           Quoted(dir / "game.pel") + " --password pw",
                       out, err),
            0)
      << err;
  EXPECT_EQ(out, "77x33 transparency=2 format=PNG\n");
  // Without its name the index cannot be read.
  EXPECT_EQ(RunPicture("1 " + Quoted(dir / "o.raw") + " --package " + Quoted(dir / "game.pel"), out, err), 1);
}
