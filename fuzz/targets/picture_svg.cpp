// SVG pictures from memory (see fuzz/PictureTarget.h).
#include <cstdint>

#include "fuzz/PictureTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::DecodePicture(TPictureKind::kSVG, data, size);
  return 0;
}
