// TPictureJPG: JPEG pictures (baseline and progressive) through libjpeg.
//
// The decoder reads through TJpegStream, our adapter between the engine's
// files and the decoder's source: it reads the picture from its first byte
// (a package entry from the entry's start, never past its end) and keeps an
// end-of-stream and an error flag. The header step and the load each build
// their own decoder over the same file, so one open file serves both; the
// adapter never closes the file.
//
// libjpeg reports errors by a long jump; every libjpeg call sits in a
// "guarded" function that holds no C++ object with a destructor.
#pragma once

#include <cstdint>
#include <memory>

#include "media/pictures/PictureFormat.h"

class TPictureStream;

// The stream adapter: Read answers the bytes read, 0 with the end flag at
// the end of the stream, -1 after an error or without a stream.
class TJpegStream {
 public:
  explicit TJpegStream(TPictureStream* stream) : mStream(stream) {}
  int Read(uint8_t* buffer, int maxBytes, bool& endOfStream);
  TPictureStream* GetStream() const { return mStream; }
  void Detach() { mStream = nullptr; }

 private:
  TPictureStream* mStream;
  bool mEndOfStream = false;
  bool mError = false;
};

class TPictureJPG : public TPictureFormat {
 public:
  TPictureJPG();
  ~TPictureJPG() override;

  bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) override;
  // Opaque texels (grey pictures give red = green = blue). False, with a log
  // line, for data the decoder refuses and for data that ends before the
  // end-of-image marker.
  bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) override;
  bool Close() override;
};
