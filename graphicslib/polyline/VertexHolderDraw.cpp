// Drawing a holder and its outline.
#include "graphicslib/polyline/Polyline.h"
#include "graphicslib/polyline/VertexHolder.h"

void TVertexHolder::Draw() const {
  // Connected to the renderer's "color2.bin" program once the graphics
  // interface exists; until then tessellated geometry is only collected.
}

void TVertexHolder::DrawOutline() const {
  static const TColorRGBA kOutline(1.0f, 0.0f, 0.0f, 0.5f);
  static const double kWidth = 1.0;
  TPolylineRunFlags flags;
  flags.oneColor = true;
  flags.oneWidth = true;
  const int32_t count = GetCount();
  if (mMode == kTriangles) {
    for (int32_t k = 0; k + 2 < count; k += 3) {
      const TPointD q[4] = {GetPosition(k), GetPosition(k + 1), GetPosition(k + 2), GetPosition(k)};
      TessellatePolyline(q, &kOutline, &kWidth, 4, nullptr, &flags);
    }
  } else if (count > 2) {
    for (int32_t i = 2; i < count; ++i) {
      const TPointD q[3] = {GetPosition(i - 2), GetPosition(i), GetPosition(i - 1)};
      TessellatePolyline(q, &kOutline, &kWidth, 3, nullptr, &flags);
    }
  }
}
