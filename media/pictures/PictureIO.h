// TPictureIO: the picture of the engine, a sprite description with decoded
// pixels. This part holds the file side: the format probe, reading a
// picture's header (its size) and decoding it in one go on the calling
// thread, and saving the pixels as PNG or WebP. Texture upload, drawing and
// background preloading build on these operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "media/pictures/PictureFormat.h"
#include "media/pictures/PictureMem.h"

class TFile;

// A new format object of the kind; null for kNone.
std::unique_ptr<TPictureFormat> MakePictureFormat(TPictureKind kind);

class TPictureIO : public TPictureMEM {
 public:
  TPictureIO() = default;
  explicit TPictureIO(const TSprite& sprite) : TPictureMEM(sprite) {}
  ~TPictureIO() override = default;

  // The format for an open file: "RIFF" at the start gives WebP, "PNG" in
  // bytes 1..3 gives PNG (files longer than 4 bytes only); otherwise the
  // first three letters of the extension, in any case: PNG, WEB, JPG, GIF,
  // PCX, SVG. False when none fits. The file is left where the probe
  // stopped.
  static bool CreateFormat(TFile& file, std::u16string_view extension,
                           std::unique_ptr<TPictureFormat>& format);
  // The kind CreateFormat chooses (kNone when no format fits).
  static TPictureKind ProbeKind(TFile& file, std::u16string_view extension);

  // Opens the sprite's path (a file on disk or a package key), probes it and
  // reads the size into the sprite; sets the alpha bit and turns transparency
  // -1 into 2. SVG sizes are multiplied by the scale. The caller keeps the
  // file and the format (Close it before deleting).
  [[nodiscard]] bool ReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format);
  // Header and pixels on the calling thread, 4 bytes per texel; logs
  // "Error reading header from image %s" or "Error reading data from image
  // %s" with the file name and answers false.
  [[nodiscard]] bool ReadImage();

  // Saves as WebP when asked, else as PNG, with the pixel size, texel size
  // and the alpha bit of the flags.
  [[nodiscard]] bool SaveToFile(const std::u16string& path, bool asWebP);
  [[nodiscard]] bool SaveWithFormat(TPictureFormat& format, const std::u16string& path);

  // SVG pictures are rasterised at this scale; other pictures are scaled
  // when they are drawn.
  float GetScale() const { return mScale; }
  void SetScale(float scale) { mScale = scale; }

 private:
  float mScale = 1.0f;
};
