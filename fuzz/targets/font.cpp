// Font files from memory: the face opened plain, with a border and huge, text
// measured and glyphs rendered into the glyph texture of a recording back
// end (installed fresh for every input, so nothing carries over).
#include <cstdint>
#include <string>

#include "foundation/Geometry.h"
#include "fuzz/FuzzSupport.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/fonts/FreetypeFont.h"
#include "tests/graphicslib/RecordingBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const TRecordingBackendScope backend;
  // Plain, bordered, and a size whose glyphs are larger than the glyph
  // texture (refused before anything is rendered).
  for (int pass = 0; pass < 3; ++pass) {
    const bool border = pass == 1;
    const float points = pass == 0 ? 24.0f : pass == 1 ? 13.0f : 3000.0f;
    TFreetypeFont font;
    const TPoint shadow(2, 3);
    if (!font.LoadFontFromMemory(data, size, points, 0x0000FF, border, 1.5f, 0xFFFFFF, border, &shadow)) {
      break;
    }
    font.GetTextWidth("Hello, W\xc3\xb6rld \xe2\x98\xba\n\tfi AV");
    for (uint32_t code : {0x41u, 0x263Au, 0x1F600u, 0xFFFDu, 0x0u}) font.GetGlyph(code);
  }
  return 0;
}
