/*
 * Stores the tessellator's output in the form it is uploaded: positions drop from double to float
 * and colours to packed bytes as a vertex goes in, so reading one back gives rounded values.
 * Separating strips takes two calls: Jump repeats the last vertex and leaves a flag that the next
 * Push uses up. Append unrolls a strip into a triangle list, keeping the strip's own vertex order.
 */
#include "graphicslib/polyline/VertexHolder.h"

#include <algorithm>
#include <cmath>
#include <utility>

uint8_t PolyChannelByte(float c) {
  const double scaled = static_cast<double>(c) * 255.0;
  // Converting a double outside the int32 range is undefined, hence the early return. Inside the
  // range negatives wrap: -0.5 gives trunc(-127.5) = -127, stored as 129.
  if (!(std::fabs(scaled) < 2147483647.0)) return 0;  // NaN or far out of range
  return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

uint32_t PackVertexColor(const TColorRGBA& c, bool transparent) {
  const uint32_t alpha = transparent ? 0u : PolyChannelByte(c.a);
  return static_cast<uint32_t>(PolyChannelByte(c.r)) |
         (static_cast<uint32_t>(PolyChannelByte(c.g)) << 8) |
         (static_cast<uint32_t>(PolyChannelByte(c.b)) << 16) | (alpha << 24);
}

TColorRGBA UnpackVertexColor(uint32_t word) {
  return {static_cast<float>(word & 0xFF) / 255.0f, static_cast<float>((word >> 8) & 0xFF) / 255.0f,
          static_cast<float>((word >> 16) & 0xFF) / 255.0f,
          static_cast<float>((word >> 24) & 0xFF) / 255.0f};
}

int32_t TVertexHolder::Push(const TPointD& p, const TColorRGBA& c, bool transparent) {
  mVertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), PackVertexColor(c, transparent)});
  const int32_t index = GetCount() - 1;
  // After A B C, a Jump and a push of D, the strip reads A B C C D D, and the triangles between C
  // and D have no area. The index returned is that of the first copy.
  if (mJump) {
    mJump = false;
    RepeatLast();
  }
  return index;
}

void TVertexHolder::RepeatLast() {
  if (mVertices.empty()) return;
  const TPolyVertex last = mVertices.back();
  mVertices.push_back(last);
}

void TVertexHolder::Jump() {
  if (mMode != kStrip) return;
  RepeatLast();
  mJump = true;
}

void TVertexHolder::Append(TVertexHolder& destination, const TVertexHolder& source) {
  const std::vector<TPolyVertex>& from = source.mVertices;
  std::vector<TPolyVertex>& to = destination.mVertices;
  if (destination.mMode == source.mMode) {
    to.insert(to.end(), from.begin(), from.end());
  } else if (destination.mMode == kTriangles && source.mMode == kStrip && from.size() > 2) {
    to.reserve(to.size() + 3 * (from.size() - 2));
    // A strip of 5 vertices gives 3 triangles, so 9 vertices. Repeated vertices of the strip
    // become triangles without area.
    for (size_t i = 2; i < from.size(); ++i) {
      to.push_back(from[i - 2]);
      to.push_back(from[i - 1]);
      to.push_back(from[i]);
    }
  }
}

void TVertexHolder::Swap(TVertexHolder& other) {
  std::swap(mMode, other.mMode);
  std::swap(mJump, other.mJump);
  mVertices.swap(other.mVertices);
}

TPointD TVertexHolder::GetPositionWrapped(int32_t i) const {
  const int32_t count = GetCount();
  if (count == 0) return {};
  const int32_t k = std::clamp(i < 0 ? count + i : i, 0, count - 1);
  return GetPosition(k);
}

void TVertexHolder::SetVertex(int32_t i, const TPointD& p, const TColorRGBA& c) {
  mVertices[i] = {static_cast<float>(p.x), static_cast<float>(p.y), PackVertexColor(c, false)};
}
