// Drawing a holder and its outline.
#include "foundation/Log.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/polyline/Polyline.h"
#include "graphicslib/polyline/VertexHolder.h"

// The early returns all come before the blend function is changed, so a draw that gives up leaves
// the blending as it was.
void TVertexHolder::Draw() const {
  const int32_t count = GetCount();
  // A strip needs three vertices for its first triangle, which also keeps count - 2 below above
  // zero.
  if (count < 1 || (mMode == kStrip && count < 3)) return;
  TGraphicsInterface* renderer = GetGraphicsInterface();
  TGraphicsSubSystem* g = GetGraphicsSubSystem();
  if (!renderer || !g) return;
  TShader* program = renderer->GetProgram(kProgramColor2);  // "color2.bin"
  if (!program || !program->IsLoaded()) {
    PEL_LOG_ERROR(u"TVertexHolder::Draw: the program \"color2.bin\" is not loaded");
    return;
  }
  TBuffer* vertices = renderer->NextVertexBuffer();
  if (!vertices) return;
  g->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha, 0, 0);
  program->Use();
  g->UnbindTexture(0);
  // A strip of n vertices has n - 2 triangles of 3 indices each, so 5 vertices draw 9 indices.
  if (mMode == kStrip) renderer->BuildStripIndices(count - 2);
  vertices->Upload(count * static_cast<int32_t>(sizeof(TPolyVertex)), mVertices.data());
  const TVertexAttribute position{program->GetAttributeLocation("position"), 0, sizeof(TPolyVertex), 2, 4, true};
  // The colour starts at byte 8, after the two 4-byte floats of the position.
  const TVertexAttribute colour{program->GetAttributeLocation("color"), 8, sizeof(TPolyVertex), 4, 1, true};
  g->SetVertexAttributes(position, colour);
  if (mMode == kStrip) {
    g->DrawIndexedTriangles(0, 3 * (count - 2));
  } else {
    g->DrawTriangles(0, count);
  }
  g->SetBlendFunc(TGraphicsInterface::kFrameBlendSource, TGraphicsInterface::kFrameBlendDestination, 0, 0);
}

void TVertexHolder::DrawOutline() const {
  static const TColorRGBA kOutline(1.0f, 0.0f, 0.0f, 0.5f);
  static const double kWidth = 1.0;
  // With both flags set, one colour and one width serve all points, so the pointers passed below
  // may address single values.
  TPolylineRunFlags flags;
  flags.oneColor = true;
  flags.oneWidth = true;
  const int32_t count = GetCount();
  if (mMode == kTriangles) {
    for (int32_t k = 0; k + 2 < count; k += 3) {
      // The first corner comes again as the fourth point, which draws the third edge.
      const TPointD q[4] = {GetPosition(k), GetPosition(k + 1), GetPosition(k + 2), GetPosition(k)};
      TessellatePolyline(q, &kOutline, &kWidth, 4, nullptr, &flags);
    }
  } else if (count > 2) {
    for (int32_t i = 2; i < count; ++i) {
      // From i = 3 on, the edge i-2 to i-1 was already drawn by the triangle before: i = 3 goes 1,
      // 3, 2, and edge 1-2 came from the path 0, 2, 1.
      const TPointD q[3] = {GetPosition(i - 2), GetPosition(i), GetPosition(i - 1)};
      TessellatePolyline(q, &kOutline, &kWidth, 3, nullptr, &flags);
    }
  }
}
