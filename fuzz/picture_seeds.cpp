// Writes the seed pictures of the JPEG, GIF, WebP and PCX fuzz targets with
// the picture tests' fixture writers (libjpeg-turbo, giflib and libwebp
// write the files; PCX is laid out from its table). Not part of the build:
//
//   g++ -std=c++20 -I. fuzz/picture_seeds.cpp -o /tmp/picture_seeds \
//       -lturbojpeg -lgif -lwebp && /tmp/picture_seeds fuzz/corpus
#include <cstdio>
#include <string>

#include "tests/media/PictureFormatsSupport.h"

using namespace picture_test;

namespace {

void Put(const std::string& corpus, const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string folder = corpus + "/" + target;
  std::system(("mkdir -p '" + folder + "'").c_str());
  WriteBytes(folder + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_seeds CORPUS_FOLDER\n");
    return 2;
  }
  const std::string corpus = argv[1];
  Put(corpus, "picture_jpeg", "baseline.jpg", EncodeJpeg(SmoothRgb(16, 9), 16, 9, false, false));
  Put(corpus, "picture_jpeg", "progressive.jpg", EncodeJpeg(SmoothRgb(9, 17), 9, 17, true, false));
  Put(corpus, "picture_jpeg", "grey.jpg", EncodeJpeg(SmoothRgb(8, 8), 8, 8, false, true));

  std::vector<uint8_t> rgba;
  for (uint8_t v : SmoothRgb(7, 5)) {
    rgba.push_back(v);
    if (rgba.size() % 4 == 3) rgba.push_back(static_cast<uint8_t>(rgba.size() * 5));
  }
  Put(corpus, "picture_webp", "lossless.webp", EncodeWebP(rgba, 7, 5, true));
  Put(corpus, "picture_webp", "lossy.webp", EncodeWebP(rgba, 7, 5, false));

  PcxFile pcx;
  pcx.width = 4;
  pcx.height = 2;
  pcx.bytesPerLine = 4;
  pcx.data = {0xC2, 7, 1, 2, 0xC4, 9};
  Put(corpus, "picture_pcx", "palette.pcx", pcx.Bytes());
  PcxFile rgb;
  rgb.width = 2;
  rgb.height = 2;
  rgb.planes = 3;
  rgb.bytesPerLine = 2;
  rgb.paletteMarker = -1;
  rgb.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Put(corpus, "picture_pcx", "rgb.pcx", rgb.Bytes());

  const std::string gifPath = "/tmp/picture_seeds.gif";
  GifImage gif;
  gif.width = 5;
  gif.height = 4;
  gif.globalColors = 4;
  gif.graphicControlDelay = 3;
  gif.comment = "seed";
  for (int i = 0; i < 20; ++i) gif.indexes.push_back(static_cast<uint8_t>(i % 4));
  if (WriteGifWithGiflib(gifPath, gif)) Put(corpus, "picture_gif", "global.gif", ReadBytes(gifPath));
  gif.interlaced = true;
  gif.localColors = 2;
  for (uint8_t& index : gif.indexes) index %= 2;
  if (WriteGifWithGiflib(gifPath, gif)) Put(corpus, "picture_gif", "interlaced_local.gif", ReadBytes(gifPath));
  std::remove(gifPath.c_str());
  return 0;
}
