// TPictureSVG: SVG documents rasterised through librsvg (over cairo). The
// header step parses the whole document (units "px", 96 dots per inch) and
// answers the ceiling of its size; Load renders it at the picture's scale
// (TPictureIO::GetScale, 1 for other pictures) into premultiplied texels.
#pragma once

#include <cstdint>
#include <vector>

#include "media/pictures/PictureFormat.h"

struct _RsvgHandle;
class TPictureStream;

class TPictureSVG : public TPictureFormat {
 public:
  TPictureSVG() : TPictureFormat(TPictureKind::kSVG) {}
  ~TPictureSVG() override;

  bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) override;
  // Renders the document the header read parsed.
  bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) override;
  // Frees the parsed document and the text.
  bool Close() override;

 private:
  void ReleaseDocument();
  bool Render(TPictureMEM& picture);

  _RsvgHandle* mImage = nullptr;
  std::vector<uint8_t> mText;
  std::u16string mName;
  double mImageWidth = 0;
  double mImageHeight = 0;
};
