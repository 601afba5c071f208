// Fixture writers of the WebP, JPEG, PCX and GIF tests: libwebp,
// libjpeg-turbo (TurboJPEG) and giflib write real files; PCX files and
// WebP heads are laid out byte by byte from the file formats' tables.
#pragma once

#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/foundation/FileTestSupport.h"

namespace picture_test {

inline void PutLe16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The first 30 bytes of a WebP file: "RIFF", size, "WEBP", the chunk; for
// "VP8X" the canvas size minus one in 24 bits at 24 and 27.
inline std::string WebPHead(const char* fourcc, uint32_t width, uint32_t height) {
  std::string head(30, '\0');
  head.replace(0, 4, "RIFF");
  head[4] = 22;
  head.replace(8, 4, "WEBP");
  head.replace(12, 4, fourcc);
  if (std::string(fourcc) == "VP8X") {
    head[16] = 10;
    for (int i = 0; i < 3; ++i) {
      head[24 + i] = static_cast<char>(((width - 1) >> (8 * i)) & 0xFF);
      head[27 + i] = static_cast<char>(((height - 1) >> (8 * i)) & 0xFF);
    }
  }
  return head;
}

inline std::string EncodeWebP(const std::vector<uint8_t>& rgba, int width, int height, bool lossless) {
  uint8_t* out = nullptr;
  const size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out)
                               : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 80, &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

// Smooth RGB content, so lossy codecs stay close to it.
inline std::vector<uint8_t> SmoothRgb(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = static_cast<uint8_t>((x + y) * 2);
    }
  return rgb;
}

inline std::string EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, bool progressive,
                              bool grey) {
  tjhandle handle = tjInitCompress();
  std::vector<uint8_t> source = rgb;
  int format = TJPF_RGB;
  if (grey) {
    source.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < source.size(); ++i)
      source[i] = static_cast<uint8_t>((rgb[i * 3] + rgb[i * 3 + 1] + rgb[i * 3 + 2]) / 3);
    format = TJPF_GRAY;
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, source.data(), width, 0, height, format, &out, &size,
              grey ? TJSAMP_GRAY : TJSAMP_420, 85, progressive ? TJFLAG_PROGRESSIVE : 0);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  return bytes;
}

// What libjpeg-turbo itself decodes, as RGBA.
inline std::vector<uint8_t> DecodeJpegReference(const std::string& jpeg) {
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, sampling = 0, colorspace = 0;
  tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &width,
                      &height, &sampling, &colorspace);
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  tjDecompress2(handle, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), rgba.data(),
                width, 0, height, TJPF_RGBA, 0);
  tjDestroy(handle);
  return rgba;
}

// A PCX file: the 128-byte header (xmin, ymin, xmax, ymax at 4..11, planes
// at 65, bytes per line at 66), the already encoded data, then for one
// plane the marker byte and the 256-colour palette.
struct PcxFile {
  struct Rgb {
    uint8_t r, g, b;
  };
  int width = 1;
  int height = 1;
  int planes = 1;
  int bytesPerLine = 1;
  int xmin = 0;
  int ymin = 0;
  int xmax = -1;  // -1: xmin + width - 1
  std::vector<uint8_t> data;
  int paletteMarker = 12;  // -1: no palette block
  std::array<Rgb, 256> palette;

  PcxFile() {
    for (int i = 0; i < 256; ++i)
      palette[i] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i * 3)};
  }
  // The default palette entry i as RGBA.
  static std::vector<uint8_t> Color(int i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i * 3), 255};
  }
  std::string Bytes() const {
    std::string out(128, '\0');
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    PutLe16(out, 4, static_cast<uint32_t>(xmin));
    PutLe16(out, 6, static_cast<uint32_t>(ymin));
    PutLe16(out, 8, static_cast<uint32_t>(xmax >= 0 ? xmax : xmin + width - 1));
    PutLe16(out, 10, static_cast<uint32_t>(ymin + height - 1));
    out[65] = static_cast<char>(planes);
    PutLe16(out, 66, static_cast<uint32_t>(bytesPerLine));
    out.append(data.begin(), data.end());
    if (paletteMarker >= 0) {
      out += static_cast<char>(paletteMarker);
      for (const Rgb& c : palette) {
        out += static_cast<char>(c.r);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.b);
      }
    }
    return out;
  }
};

// A one-image GIF written with giflib. Global entry i has the colours
// Red/Green/Blue(i); local entries LocalRed(i), 0, 0. A local table of 2
// entries is written as one of 4 and cut down afterwards (giflib masks the
// indexes to the table it writes with).
struct GifImage {
  int width = 1;
  int height = 1;
  bool interlaced = false;
  int globalColors = 2;
  int localColors = 0;
  std::vector<uint8_t> indexes;  // in file line order
  int graphicControlDelay = -1;  // -1: no graphic control extension
  std::string comment;

  static uint8_t Red(int i) { return static_cast<uint8_t>(i * 37 + 11); }
  static uint8_t Green(int i) { return static_cast<uint8_t>(i * 53 + 7); }
  static uint8_t Blue(int i) { return static_cast<uint8_t>(i * 91 + 3); }
  static uint8_t LocalRed(int i) { return static_cast<uint8_t>(200 + i * 17); }
};

inline bool WriteGifWithGiflib(const std::string& path, const GifImage& image) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  std::vector<GifColorType> global(static_cast<size_t>(image.globalColors));
  for (int i = 0; i < image.globalColors; ++i) global[i] = {GifImage::Red(i), GifImage::Green(i), GifImage::Blue(i)};
  ColorMapObject* globalMap = GifMakeMapObject(image.globalColors, global.data());
  ColorMapObject* localMap = nullptr;
  const int localWritten = image.localColors == 2 ? 4 : image.localColors;
  if (localWritten) {
    std::vector<GifColorType> local(static_cast<size_t>(localWritten));
    for (int i = 0; i < localWritten; ++i) local[i] = {GifImage::LocalRed(i), 0, 0};
    localMap = GifMakeMapObject(localWritten, local.data());
  }
  bool ok = EGifPutScreenDesc(gif, image.width, image.height, 8, 0, globalMap) == GIF_OK;
  if (ok && image.graphicControlDelay >= 0) {
    const uint8_t control[4] = {0, static_cast<uint8_t>(image.graphicControlDelay), 0, 5};
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
  }
  if (ok && !image.comment.empty()) ok = EGifPutComment(gif, image.comment.c_str()) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, image.width, image.height, image.interlaced, localMap) == GIF_OK;
  std::vector<GifPixelType> line(static_cast<size_t>(image.width));
  for (int y = 0; ok && y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) line[x] = image.indexes[static_cast<size_t>(y) * image.width + x];
    ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(globalMap);
  if (localMap) GifFreeMapObject(localMap);
  if (ok && image.localColors == 2) {
    // Descriptor packed byte: table size 1 (4 entries) becomes 0 (2 entries).
    std::string bytes = ReadBytes(path);
    const size_t descriptor = 13 + 3 * static_cast<size_t>(image.globalColors);
    if (bytes[descriptor] != 0x2C) return false;
    bytes[descriptor + 9] = static_cast<char>((bytes[descriptor + 9] & ~7) | 0);
    bytes.erase(descriptor + 10 + 6, 6);
    WriteBytes(path, bytes);
  }
  return ok;
}

}  // namespace picture_test
