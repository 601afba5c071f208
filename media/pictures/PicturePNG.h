// TPicturePNG: PNG through libpng. The header step opens libpng's read
// structures, reads IHDR and asks for rows of 8-bit R, G, B (, A); Load and
// DecodeFromMemory decode straight into the picture's rows and apply the
// picture's transparency rule; Save writes a palette, RGB or RGBA file with
// the engine's text chunks.
//
// libpng reports errors by a long jump. Every libpng call runs inside a
// function that holds no C++ object with a destructor, so a jump never skips
// one; such functions are marked "guarded" in the source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/pictures/PictureFormat.h"

struct png_struct_def;
struct png_info_def;
class TPictureStream;

// Names the file in libpng's error messages: the stream while reading
// (with its offset), the path alone while writing.
struct TPngErrorSink {
  std::u16string name;
  TPictureStream* stream = nullptr;
};

class TPicturePNG : public TPictureFormat {
 public:
  TPicturePNG();
  ~TPicturePNG() override;

  bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) override;
  // From a memory block: rows as read; with transparency 2 a texel of alpha
  // 0 becomes (0,0,0,0). From a file: transparency 2: rows as read,
  // premultiplied when the picture asks; 1: alpha 0 exactly where the colour
  // equals the key, else 255 (the file's alpha is ignored); other modes: as
  // read.
  bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) override;
  bool Close() override;
  // Colour type 3 when the alpha flag is clear and the picture has at most
  // 255 colours (tRNS for a colour key), else 2, or 6 with the alpha flag.
  bool Save(const std::u16string& path, const TPictureMEM& picture, int32_t width, int32_t height,
            int32_t bytesPerTexel, bool hasAlpha) override;

  // From the last header read: IHDR's colour type (0, 2, 3, 4, 6), the bits
  // per delivered pixel (24 or 32) and the interlace passes (1 or 7).
  int32_t GetColorType() const { return mColorType; }
  int32_t GetPixelBits() const { return mPixelBits; }
  int32_t GetPasses() const { return mPasses; }

 private:
  bool DecodeRows(TPictureMEM& picture, bool fromMemory);
  // Frees the libpng structures.
  void ReleaseDecoder();

  TPictureStream* mStream = nullptr;  // the base's, from the header read to the decode
  TPngErrorSink mSink;
  png_struct_def* mPng = nullptr;
  png_info_def* mInfo = nullptr;
  int32_t mBitDepth = 0;
  int32_t mColorType = 0;
  int32_t mInterlace = 0;
  int32_t mPixelBits = 0;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mPasses = 1;
};
