// Drawing a holder and its outline.
#include <memory>
#include <vector>

#include "foundation/Log.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/polyline/Polyline.h"
#include "graphicslib/polyline/VertexHolder.h"

namespace {

// The program, vertex buffer and strip index buffer every holder draws
// with; made at the first draw on a back end and kept until released.
struct THolderDrawResources {
  TGraphicsSubSystem* owner = nullptr;
  std::unique_ptr<TShader> program;
  std::unique_ptr<TBuffer> vertices;
  std::unique_ptr<TBuffer> stripIndices;
  int32_t stripTriangles = 0;  // what the index buffer holds; it only grows

  bool Acquire(TGraphicsSubSystem& g) {
    if (owner != &g) {
      Release();
      owner = &g;
      program.reset(g.NewShader());
      vertices.reset(g.NewBuffer(false, false, 0));
      stripIndices.reset(g.NewBuffer(true, false, 0));
    }
    if (!program->IsLoaded() && !program->LoadByName("color2.bin")) {
      PEL_LOG_ERROR(u"TVertexHolder::Draw: the program \"color2.bin\" could not be loaded");
      return false;
    }
    return true;
  }
  void Release() {
    program.reset();
    vertices.reset();
    stripIndices.reset();
    stripTriangles = 0;
    owner = nullptr;
  }
  // Triangles (i, i+1, i+2) of a strip, bound.
  void BindStripIndices(int32_t triangles) {
    if (triangles > stripTriangles) {
      std::vector<uint32_t> indices(static_cast<size_t>(triangles) * 3);
      for (int32_t i = 0; i < triangles; ++i) {
        indices[3 * i] = static_cast<uint32_t>(i);
        indices[3 * i + 1] = static_cast<uint32_t>(i + 1);
        indices[3 * i + 2] = static_cast<uint32_t>(i + 2);
      }
      stripIndices->UploadIndices(static_cast<int32_t>(indices.size() * sizeof(uint32_t)), indices.data());
      stripTriangles = triangles;
    }
    stripIndices->Bind();
  }
};

THolderDrawResources& DrawResources() {
  static THolderDrawResources resources;
  return resources;
}

}  // namespace

void ReleaseVertexHolderDrawResources() { DrawResources().Release(); }

TMatrix4 RenderPixelProjection(const TGraphicsSubSystem& g) {
  TMatrix4 m;
  const float w = g.width > 0 ? static_cast<float>(g.width) : 1.0f;
  const float h = g.height > 0 ? static_cast<float>(g.height) : 1.0f;
  m.m[0] = 2.0f / w;
  m.m[5] = -2.0f / h;
  m.m[12] = -1.0f;
  m.m[13] = 1.0f;
  return m;
}

void TVertexHolder::Draw() const {
  const int32_t count = GetCount();
  if (count < 1) return;
  if (mMode == kStrip && count < 3) return;
  TGraphicsSubSystem* g = GetGraphicsSubSystem();
  if (!g) return;
  THolderDrawResources& shared = DrawResources();
  if (!shared.Acquire(*g)) return;
  g->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha, 0, 0);
  shared.program->Use();
  shared.program->SetMat4("mvp_mat", RenderPixelProjection(*g));
  g->UnbindTexture(0);
  if (mMode == kStrip) shared.BindStripIndices(count - 2);
  shared.vertices->UploadVertices(count * static_cast<int32_t>(sizeof(TPolyVertex)), mVertices.data());
  const TVertexAttribute position{shared.program->GetAttributeLocation("position"), 0, sizeof(TPolyVertex), 2, 4,
                                  true};
  const TVertexAttribute colour{shared.program->GetAttributeLocation("color"), 8, sizeof(TPolyVertex), 4, 1, true};
  g->SetVertexAttributes(position, colour);
  if (mMode == kStrip) {
    g->DrawIndexedTriangles(0, 3 * (count - 2));
  } else {
    g->DrawTriangles(0, count);
  }
  // The frame's own blending: premultiplied colours over what is there.
  g->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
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
