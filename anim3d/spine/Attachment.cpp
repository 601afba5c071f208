/*
 * Turns attachment geometry into texture coordinates on the atlas page and into world positions,
 * and makes attachments from atlas regions. A region attachment is prepared in two steps:
 * setRegion stores the packed data and UVs, then updateOffset, once size and placement are known,
 * fixes the corners that computeWorldVertices puts through a bone. A mesh likewise needs its
 * region and regionUVs before updateUVs. The world-position methods read the bones' world
 * transforms as they stand, so the skeleton must be updated first.
 */
#include "anim3d/spine/Attachment.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Skeleton.h"

namespace spine {

// Each record names its base's record, or null at a root. The JSON reader tests against
// VertexAttachment::rtti before a static_cast, so a new kind with vertices must name that record
// as its base.
const RTTI Attachment::rtti("Attachment", nullptr);
const RTTI RegionAttachment::rtti("RegionAttachment", &Attachment::rtti);
const RTTI VertexAttachment::rtti("VertexAttachment", &Attachment::rtti);
const RTTI MeshAttachment::rtti("MeshAttachment", &VertexAttachment::rtti);
const RTTI BoundingBoxAttachment::rtti("BoundingBoxAttachment", &VertexAttachment::rtti);
const RTTI PathAttachment::rtti("PathAttachment", &VertexAttachment::rtti);
const RTTI ClippingAttachment::rtti("ClippingAttachment", &VertexAttachment::rtti);
const RTTI PointAttachment::rtti("PointAttachment", &Attachment::rtti);
const RTTI AttachmentLoader::rtti("AttachmentLoader", nullptr);
const RTTI AtlasAttachmentLoader::rtti("AtlasAttachmentLoader", &AttachmentLoader::rtti);

namespace {
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
  region.u = u;
  region.v = v;
  region.u2 = u2;
  region.v2 = v2;
  region.rotate = rotate;
  // A rotated region lies on its page turned a quarter turn clockwise: its
  // top-left corner is the packed rectangle's top-right.
  const float unrotated[8] = {u, v2, u, v, u2, v, u2, v2};
  // In corner order, bottom-left lands on (u, v) and top-left on (u2, v).
  // MeshAttachment::updateUVs makes the same turn by formula, so the two must change together.
  const float rotated[8] = {u, v, u2, v, u2, v2, u, v2};
  const float* uvs = rotate ? rotated : unrotated;
  for (int i = 0; i < 8; ++i) mUVs[i] = uvs[i];
}

void RegionAttachment::setRegion(const RegionData& data) {
  region = data;
  setUVs(data.u, data.v, data.u2, data.v2, data.rotate);
}

// The corners are kept in mOffset, so this must run again after a change to the size, scale,
// rotation, position or region.
void RegionAttachment::updateOffset() {
  float localX = -width / 2 * scaleX, localY = -height / 2 * scaleY;
  float localX2 = width / 2 * scaleX, localY2 = height / 2 * scaleY;
  // With whitespace stripped, the quad shrinks to the packed part. Width 100 over an original
  // width of 50 gives a factor of 2 at scale 1; offsetX 5 moves the left edge from -50 to -40, and
  // a packed width of 40 puts the right edge at 40. Without an original size the full rectangle
  // stays.
  if (region.originalWidth > 0 && region.originalHeight > 0) {
    const float regionScaleX = width / region.originalWidth * scaleX;
    const float regionScaleY = height / region.originalHeight * scaleY;
    localX += region.offsetX * regionScaleX;
    localY += region.offsetY * regionScaleY;
    localX2 = localX + region.width * regionScaleX;
    localY2 = localY + region.height * regionScaleY;
  }
  const float cosine = std::cos(rotation * kDegreesToRadians), sine = std::sin(rotation * kDegreesToRadians);
  const float corners[8] = {localX, localY, localX, localY2, localX2, localY2, localX2, localY};
  // Turns the corners about the attachment's origin and adds x, y afterwards, so the position
  // itself is not rotated.
  for (int i = 0; i < 8; i += 2) {
    mOffset[i] = corners[i] * cosine - corners[i + 1] * sine + x;
    mOffset[i + 1] = corners[i] * sine + corners[i + 1] * cosine + y;
  }
}

void RegionAttachment::computeWorldVertices(const Bone& bone, float* out, size_t offset, size_t stride) const {
  for (int corner = 0; corner < 4; ++corner) {
    const float px = mOffset[corner * 2], py = mOffset[corner * 2 + 1];
    out[offset] = bone.a * px + bone.b * py + bone.worldX;
    out[offset + 1] = bone.c * px + bone.d * py + bone.worldY;
    offset += stride;
  }
}

void VertexAttachment::computeWorldVertices(const Slot& slot, size_t start, size_t count, float* out, size_t offset,
                                            size_t stride) const {
  const std::vector<float>& deformArray = slot.getDeform();
  // The offsets count only while the slot shows this very attachment and their number fits;
  // otherwise the indexing below could run past the array.
  const float* deform =
      slot.getAttachment() == this && deformArray.size() == getDeformLength() ? deformArray.data() : nullptr;
  const size_t end = std::min(start + count, worldVerticesLength);
  if (bones.empty()) {
    const Bone& bone = slot.getBone();
    for (size_t i = start; i + 1 < end; i += 2) {
      const float vx = vertices[i] + (deform ? deform[i] : 0), vy = vertices[i + 1] + (deform ? deform[i + 1] : 0);
      out[offset] = bone.a * vx + bone.b * vy + bone.worldX;
      out[offset + 1] = bone.c * vx + bone.d * vy + bone.worldY;
      offset += stride;
    }
    return;
  }
  const std::vector<std::unique_ptr<Bone>>& skeletonBones = slot.getBone().getSkeleton().getBones();
  size_t b = 0, influence = 0;
  // Weighted vertices differ in their bone counts, so the walk starts at vertex 0 and steps over
  // what lies before start. With bones {2, 0, 3, 1, 4}, skipping the first vertex moves b to 3 and
  // influence to 2.
  for (size_t i = 0; i < end; i += 2) {
    const size_t n = static_cast<size_t>(bones[b++]);
    if (i < start) {
      b += n;
      influence += n;
      continue;
    }
    float wx = 0, wy = 0;
    for (size_t k = 0; k < n; ++k, ++influence) {
      const Bone& bone = *skeletonBones[static_cast<size_t>(bones[b++])];
      // An influence takes three floats in vertices but two in deform, since weights are not
      // deformed: influence 2 reads vertices from 6 and deform from 4.
      const float vx = vertices[influence * 3] + (deform ? deform[influence * 2] : 0);
      const float vy = vertices[influence * 3 + 1] + (deform ? deform[influence * 2 + 1] : 0);
      const float weight = vertices[influence * 3 + 2];
      wx += (bone.a * vx + bone.b * vy + bone.worldX) * weight;
      wy += (bone.c * vx + bone.d * vy + bone.worldY) * weight;
    }
    out[offset] = wx;
    out[offset + 1] = wy;
    offset += stride;
  }
}

void MeshAttachment::updateUVs() {
  uvs.resize(regionUVs.size());
  const float spanU = region.u2 - region.u, spanV = region.v2 - region.v;
  const bool trimmed = region.originalWidth > 0 && region.originalHeight > 0 && region.width > 0 && region.height > 0;
  // offsetY measures the strip below the picture, while t runs down from the top, so the strip
  // above has to be derived.
  const float topSpace = region.originalHeight - region.height - region.offsetY;
  for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
    float s = regionUVs[i], t = regionUVs[i + 1];
    if (trimmed) {
      // Maps whole-picture coordinates onto the packed part: with original width 50, offsetX 5 and
      // width 40, s = 0.1 becomes 0 and s = 0.9 becomes 1.
      s = (s * region.originalWidth - region.offsetX) / region.width;
      t = (t * region.originalHeight - topSpace) / region.height;
    }
    if (region.rotate) {
      uvs[i] = region.u + (1 - t) * spanU;
      uvs[i + 1] = region.v + s * spanV;
    } else {
      uvs[i] = region.u + s * spanU;
      uvs[i + 1] = region.v + t * spanV;
    }
  }
}

RegionData RegionDataOf(const AtlasRegion& region) {
  RegionData data;
  data.u = region.u;
  data.v = region.v;
  data.u2 = region.u2;
  data.v2 = region.v2;
  data.rotate = region.rotate;
  data.offsetX = region.offsetX;
  data.offsetY = region.offsetY;
  data.width = static_cast<float>(region.width);
  data.height = static_cast<float>(region.height);
  data.originalWidth = static_cast<float>(region.originalWidth);
  data.originalHeight = static_cast<float>(region.originalHeight);
  // A borrowed pointer, good only as long as the atlas region itself lives.
  data.atlasRegion = const_cast<AtlasRegion*>(&region);
  return data;
}

template <typename T>
T* AtlasAttachmentLoader::NewOnRegion(const std::string& name, const std::string& path, const char* kind) {
  AtlasRegion* region = mAtlas->findRegion(path);
  if (!region) {
    mError = "Region not found in atlas: " + path + " (" + kind + " attachment: " + name + ")";
    return nullptr;
  }
  auto* attachment = new T(name);
  attachment->setRendererObject(region->page->getRendererObject());
  // A region attachment gets its UVs here; a mesh only stores the data and waits for updateUVs.
  attachment->setRegion(RegionDataOf(*region));
  return attachment;
}

RegionAttachment* AtlasAttachmentLoader::NewRegionAttachment(Skin&, const std::string& name, const std::string& path) {
  return NewOnRegion<RegionAttachment>(name, path, "region");
}

MeshAttachment* AtlasAttachmentLoader::NewMeshAttachment(Skin&, const std::string& name, const std::string& path) {
  return NewOnRegion<MeshAttachment>(name, path, "mesh");
}

BoundingBoxAttachment* AtlasAttachmentLoader::NewBoundingBoxAttachment(Skin&, const std::string& name) {
  return new BoundingBoxAttachment(name);
}
PathAttachment* AtlasAttachmentLoader::NewPathAttachment(Skin&, const std::string& name) {
  return new PathAttachment(name);
}
PointAttachment* AtlasAttachmentLoader::NewPointAttachment(Skin&, const std::string& name) {
  return new PointAttachment(name);
}
ClippingAttachment* AtlasAttachmentLoader::NewClippingAttachment(Skin&, const std::string& name) {
  return new ClippingAttachment(name);
}

}  // namespace spine
