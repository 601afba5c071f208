// TVertexHolder: the output of the polyline tessellator, a growable list of
// coloured 2D vertices in triangle-list (4) or triangle-strip (5) form. The
// vertex is the 12-byte layout the GPU receives: x and y as floats, then the
// colour bytes red, green, blue, alpha in memory order. A holder can be merged
// into another (strips turn into triangles on the way) and drawn with the
// renderer's "color2.bin" program. Main thread only.
//
// Colour conversions of the same drawing-utility family live in
// ColorConversion.h.
#pragma once

#include <cstdint>
#include <vector>

#include "graphicslib/polyline/PolylineTypes.h"

struct TPolyVertex {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t color = 0;  // red in the low byte, alpha in the high byte
};
static_assert(sizeof(TPolyVertex) == 12, "the GPU layout is 12 bytes per vertex");

// One colour channel as stored: the low 8 bits of trunc(c * 255), so 1.0 is
// 255, 0.999 is 254 and 1.01 is 1. Not a number stores 0.
uint8_t PolyChannelByte(float c);
// The vertex colour word; transparent forces alpha 0.
uint32_t PackVertexColor(const TColorRGBA& c, bool transparent);
// Each byte / 255.
TColorRGBA UnpackVertexColor(uint32_t word);

class TVertexHolder {
 public:
  static constexpr int32_t kTriangles = 4;
  static constexpr int32_t kStrip = 5;

  TVertexHolder() = default;
  explicit TVertexHolder(int32_t mode) : mMode(mode) {}

  // Appends one vertex and returns its index. When the jump flag is set it
  // is cleared and the vertex goes in twice.
  int32_t Push(const TPointD& p, const TColorRGBA& c, bool transparent = false);
  void RepeatLast();
  // Strip mode: repeats the last vertex and makes the next push double, which
  // separates two strips with degenerate triangles. Triangle mode: nothing.
  void Jump();
  // Same modes: everything. Strip into triangle list: the triangles
  // (i-2, i-1, i) of a strip of more than two vertices. Otherwise nothing.
  // The jump flag is neither read nor changed.
  static void Append(TVertexHolder& destination, const TVertexHolder& source);
  void Append(const TVertexHolder& source) { Append(*this, source); }

  // Draws through the renderer's "color2.bin" program into its next vertex
  // buffer, with source-alpha blending, then sets the frame's blending (one,
  // one minus source alpha) back. Strips draw as the triangles (i, i+1,
  // i+2) of the renderer's strip index buffer. Nothing when empty or
  // without a renderer.
  void Draw() const;
  // Debugging aid: every triangle as a thin half-transparent red outline.
  void DrawOutline() const;

  int32_t GetCount() const { return static_cast<int32_t>(mVertices.size()); }
  int32_t GetMode() const { return mMode; }
  void SetMode(int32_t mode) { mMode = mode; }
  bool GetJump() const { return mJump; }
  void Clear() { mVertices.clear(); }
  void Swap(TVertexHolder& other);

  TPointD GetPosition(int32_t i) const { return {mVertices[i].x, mVertices[i].y}; }
  // A negative i counts from the end (-1 is the last vertex); the index is
  // clamped to 0..count-1. An empty holder answers (0, 0).
  TPointD GetPositionWrapped(int32_t i) const;
  TColorRGBA GetColor(int32_t i) const { return UnpackVertexColor(mVertices[i].color); }
  uint32_t GetColorWord(int32_t i) const { return mVertices[i].color; }
  void SetVertex(int32_t i, const TPointD& p, const TColorRGBA& c);
  void CopyVertex(int32_t i, int32_t j) { mVertices[i] = mVertices[j]; }

  const std::vector<TPolyVertex>& Vertices() const { return mVertices; }
  std::vector<TPolyVertex>& Vertices() { return mVertices; }

 private:
  int32_t mMode = kTriangles;
  bool mJump = false;
  std::vector<TPolyVertex> mVertices;
};
