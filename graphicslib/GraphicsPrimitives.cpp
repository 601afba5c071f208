// The untextured primitives of the renderer: each draws at once with its
// program, uploads into the next ring buffer and issues one draw (lines may
// be batched).
#include <cmath>
#include <cstring>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/polyline/Polyline.h"

namespace {

// Colour channels as fractions from 0 to 1, not yet multiplied by alpha; the callers do that when
// they set the shader's colour.
struct TRGB {
  float r, g, b;
};

// Red sits in the lowest byte, so 0x00FF8000 gives r = 0, g = 128 / 255 (about 0.502) and b = 1.
// The top byte is ignored; FillRectF reads its alpha from there itself.
TRGB Channels(uint32_t color) {
  return {float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, float((color >> 16) & 0xFF) / 255.0f};
}

// Packed vertex colour, premultiplied: bytes (r·α, g·α, b·α, α·255).
uint32_t PremultipliedWord(uint32_t color, float alpha) {
  // Fractions are cut off, not rounded: 255 at alpha 0.5 is 127.5 and becomes 127. Alpha has to
  // stay within 0 to 1, because the mask wraps larger results instead of clamping them: 255 at
  // alpha 2 is 510 and becomes 254.
  const auto scaled = [alpha](uint32_t byte) { return uint32_t(int32_t(float(byte) * alpha)) & 0xFF; };
  const uint32_t a = uint32_t(int32_t(alpha * 255.0f)) & 0xFF;
  // Pure red (0x000000FF) at alpha 0.5 packs to 0x7F00007F. No channel exceeds the alpha byte, as
  // the frame's blend expects of premultiplied colours.
  return scaled(color & 0xFF) | scaled((color >> 8) & 0xFF) << 8 | scaled((color >> 16) & 0xFF) << 16 | a << 24;
}

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

}  // namespace

// Describes vertices that begin with two floats, x and y. With locationZero the attribute lookup
// is skipped, which relies on the program having its position at location 0. The callers here put
// their vertex buffer in place first.
void TGraphicsInterface::SetLayoutPosition(TShader* shader, int32_t stride, bool locationZero) {
  const int32_t location = locationZero ? 0 : shader->GetAttributeLocation("position");
  Backend()->SetVertexAttributes(TVertexAttribute{location, 0, stride, 2, 4, true});
}

void TGraphicsInterface::SetLayoutPositionColor(TShader* shader) {
  // A vertex is 12 bytes: x and y as floats, then four colour bytes at offset 8. The vertices
  // built by DrawGradient and DrawLine must keep exactly this layout.
  Backend()->SetVertexAttributes(TVertexAttribute{shader->GetAttributeLocation("position"), 0, 12, 2, 4, true},
                                 TVertexAttribute{shader->GetAttributeLocation("color"), 8, 12, 4, 1, true});
}

void TGraphicsInterface::SetLayoutPositionUv(TShader* shader) {
  // A vertex is 16 bytes, {x, y, tu, tv}, so the texture coordinates start at offset 8.
  Backend()->SetVertexAttributes(TVertexAttribute{shader->GetAttributeLocation("uv"), 8, 16, 2, 4, true},
                                 TVertexAttribute{shader->GetAttributeLocation("position"), 0, 16, 2, 4, true});
}

// Leaves the program in use for the caller's draw, so call it after ForeignDraw: drawing the
// collected sprites puts another program in use. Returns null when the program is missing, and the
// caller then draws nothing.
TShader* TGraphicsInterface::UseColorProgram(uint32_t color, float alpha) {
  TShader* shader = Program(kProgramColor);
  if (!shader) return nullptr;
  const TRGB c = Channels(color);
  shader->Use();
  shader->SetVec4("color", c.r * alpha, c.g * alpha, c.b * alpha, alpha);
  return shader;
}

void TGraphicsInterface::FillRect(const TRect& rect, uint32_t color, float alpha) {
  ForeignDraw();
  TShader* shader = UseColorProgram(color, alpha);
  TGraphicsSubSystem* backend = Backend();
  if (!shader || !backend) return;
  shader->SetFloat("depth", mCurrentDepth);
  DrawPositionQuad(shader, rect);
}

void TGraphicsInterface::DrawPositionQuad(TShader* shader, const TRect& rect) {
  const float x0 = float(rect.x), y0 = float(rect.y);
  const float x1 = float(rect.x + rect.width), y1 = float(rect.y + rect.height);
  // Corners run clockwise from the top left, the order the shared quad index list joins into two
  // triangles. They lie on pixel edges: x = 10 with width 5 spans 10 to 15 and fills columns 10 to
  // 14.
  const float v[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  NextVertexBuffer()->Upload(sizeof v, v);
  mQuadIndexBuffer->Bind();
  SetLayoutPosition(shader, 8, true);
  Backend()->DrawIndexedTriangles(0, 6);
}

void TGraphicsInterface::FillRectF(float x, float y, float width, float height, uint32_t color, float factor) {
  ForeignDraw();
  TShader* shader = Program(kProgramColor);
  TGraphicsSubSystem* backend = Backend();
  if (!shader || !backend) return;
  const TRGB c = Channels(color);
  const float a = float((color >> 24) & 0xFF) / 255.0f;
  shader->Use();
  // The factor scales all four values alike, but the channels are not multiplied by the colour's
  // own alpha byte, so the colour is taken as premultiplied already.
  shader->SetVec4("color", c.r * factor, c.g * factor, c.b * factor, a * factor);
  const float v[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
  NextVertexBuffer()->Upload(sizeof v, v);
  mQuadIndexBuffer->Bind();
  SetLayoutPosition(shader, 8, true);
  backend->DrawIndexedTriangles(0, 6);
}

void TGraphicsInterface::DrawRect(const TRect& rect, uint32_t color, float alpha) {
  ForeignDraw();
  TGraphicsSubSystem* backend = Backend();
  // In stipple mode the two stipple colours replace the colour argument, which is then not used;
  // alpha still applies.
  TShader* shader = Program(mStipple ? kProgramStipple : kProgramColor);
  if (!shader || !backend) return;
  shader->Use();
  // Premultiplied like FillRect, so a translucent outline is not too bright.
  if (mStipple) {
    shader->SetVec4("color1", mStipple1[0] / 255.0f * alpha, mStipple1[1] / 255.0f * alpha,
                    mStipple1[2] / 255.0f * alpha, alpha);
    shader->SetVec4("color2", mStipple2[0] / 255.0f * alpha, mStipple2[1] / 255.0f * alpha,
                    mStipple2[2] / 255.0f * alpha, alpha);
  } else {
    const TRGB c = Channels(color);
    shader->SetVec4("color", c.r * alpha, c.g * alpha, c.b * alpha, alpha);
    shader->SetFloat("depth", mCurrentDepth);
  }
  // The half pixel puts the lines through pixel centres, and the minus one keeps the right and
  // bottom edges inside the rectangle: x = 10 with width 5 runs from 10.5 to 14.5, so the last
  // column is 14, as in FillRect.
  const float l = float(rect.x) + 0.5f, t = float(rect.y) + 0.5f;
  const float r = float(rect.x + rect.width - 1) + 0.5f, b = float(rect.y + rect.height - 1) + 0.5f;
  // Four separate segments of two points each, hence eight vertices and each corner listed twice.
  const float v[16] = {l, t, r, t, r, t, r, b, r, b, l, b, l, b, l, t};
  NextVertexBuffer()->Upload(sizeof v, v);
  SetLayoutPosition(shader, 8, true);
  backend->DrawLines(0, 8);
}

void TGraphicsInterface::DrawGradient(const TRect& rect, uint32_t top, uint32_t bottom, float topAlpha,
                                      float bottomAlpha) {
  ForeignDraw();
  TShader* shader = Program(kProgramColor2);
  TGraphicsSubSystem* backend = Backend();
  if (!shader || !backend) return;
  // Premultiplied like FillRect (the frame blends with one, 1 - source alpha).
  const uint32_t t = PremultipliedWord(top, topAlpha);
  const uint32_t b = PremultipliedWord(bottom, bottomAlpha);
  struct TVertex {
    float x, y;
    uint32_t color;
  };
  const float x0 = float(rect.x), y0 = float(rect.y);
  const float x1 = float(rect.x + rect.width), y1 = float(rect.y + rect.height);
  // The upper corners share one word and the lower corners the other, so the colour changes only
  // downwards. Since the words are premultiplied, fading white to alpha 0 passes through about
  // half in all four channels midway.
  const TVertex v[4] = {{x0, y0, t}, {x1, y0, t}, {x1, y1, b}, {x0, y1, b}};
  shader->Use();
  NextVertexBuffer()->Upload(sizeof v, v);
  mQuadIndexBuffer->Bind();
  SetLayoutPositionColor(shader);
  backend->DrawIndexedTriangles(0, 6);
}

void TGraphicsInterface::DrawLine(const TPoint& p1, const TPoint& p2, uint32_t color, float alpha) {
  ForeignDraw();
  TGraphicsSubSystem* backend = Backend();
  if (!backend) return;
  // Stippled lines are drawn at once even while batching, because the batch holds vertices with a
  // packed colour for another program.
  if (mStipple) {
    TShader* shader = Program(kProgramStipple);
    if (!shader) return;
    shader->Use();
    shader->SetVec4("color1", mStipple1[0] * alpha / 255.0f, mStipple1[1] * alpha / 255.0f,
                    mStipple1[2] * alpha / 255.0f, alpha);
    shader->SetVec4("color2", mStipple2[0] * alpha / 255.0f, mStipple2[1] * alpha / 255.0f,
                    mStipple2[2] * alpha / 255.0f, alpha);
    const float v[4] = {float(p1.x), float(p1.y), float(p2.x), float(p2.y)};
    NextVertexBuffer()->Upload(sizeof v, v);
    SetLayoutPosition(shader, 8, false);
    backend->DrawLines(0, 2);
    return;
  }
  TShader* shader = Program(kProgramColor2);
  if (!shader) return;
  const uint32_t word = PremultipliedWord(color, alpha);
  float colorBits = 0.0f;
  // Copies the bits unchanged so the four colour bytes can travel in a float array; a numeric
  // conversion would change them.
  std::memcpy(&colorBits, &word, 4);
  const float v[6] = {float(p1.x), float(p1.y), colorBits, float(p2.x), float(p2.y), colorBits};
  if (mBatching) {
    // Only the first line of a batch sets the program, buffer and layout; later ones just append.
    // Primitive 0 marks the batch as lines.
    if (mBatchNeedsSetup) {
      shader->Use();
      mBatchBuffer = NextVertexBuffer();
      mBatchBuffer->Bind();
      SetLayoutPositionColor(shader);
      mBatchNeedsSetup = false;
      mBatchPrimitive = 0;
      mBatchAdditive = false;
    }
    // Two vertices per line are counted; nothing is uploaded or drawn here, the vertices wait in
    // mBatchVertices.
    mBatchIndexCount += 2;
    mBatchVertices.insert(mBatchVertices.end(), v, v + 6);
    return;
  }
  shader->Use();
  NextVertexBuffer()->Upload(sizeof v, v);
  SetLayoutPositionColor(shader);
  backend->DrawLines(0, 2);
}

void TGraphicsInterface::DrawTriangle(const TPoint& p1, const TPoint& p2, const TPoint& p3, uint32_t color,
                                      float alpha) {
  ForeignDraw();
  TShader* shader = UseColorProgram(color, alpha);
  TGraphicsSubSystem* backend = Backend();
  if (!shader || !backend) return;
  const float v[6] = {float(p1.x), float(p1.y), float(p2.x), float(p2.y), float(p3.x), float(p3.y)};
  NextVertexBuffer()->Upload(sizeof v, v);
  SetLayoutPosition(shader, 8, true);
  backend->DrawTriangles(0, 3);
}

void TGraphicsInterface::DrawPolygonOutline(const std::vector<TPoint>& points) {
  ForeignDraw();
  if (points.empty()) return;
  std::vector<TPointD> closed;
  closed.reserve(points.size() + 1);
  for (const TPoint& p : points) closed.emplace_back(double(p.x), double(p.y));
  // Repeating the first point adds the closing edge: four points become five.
  closed.push_back(closed.front());
  // Colours and widths are read per point, so both lists are sized from the closed list, not from
  // the input.
  const std::vector<TColorRGBA> colours(closed.size(), TColorRGBA(0.7f, 0.7f, 0.7f, 1.0f));
  const std::vector<double> widths(closed.size(), 5.0);
  TVertexHolder holder(TVertexHolder::kTriangles);
  TTessellatorOptions tessellator;
  // With collect set, the triangles gather in the holder, which must outlive DrawPolyline and is
  // drawn once at the end.
  tessellator.collect = true;
  tessellator.holder = &holder;
  TPolylineOptions options;
  options.tessellator = &tessellator;
  options.joint = JointBevel;
  options.cap = CapRound;
  DrawPolyline(closed.data(), colours.data(), widths.data(), int32_t(closed.size()), &options);
  holder.Draw();
}
