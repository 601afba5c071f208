// The attachments of our skeleton runtime and the loaders that make them.
// A skin owns its attachments; an attachment owns its renderer object (the
// host's texture record) unless it borrows an atlas page's (no dispose
// callback). World positions are written to a caller's buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "anim3d/spine/SpineCommon.h"

namespace spine {

class Atlas;
class AtlasRegion;
class Bone;
class Skin;
class Slot;

class Attachment {
 public:
  static const RTTI rtti;
  explicit Attachment(const std::string& name) : mName(name) {}
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  virtual ~Attachment() = default;
  virtual const RTTI& getRTTI() const { return rtti; }
  const std::string& getName() const { return mName; }

 private:
  std::string mName;
};

// The region data that regions and meshes take from an atlas or a picture.
struct RegionData {
  float u = 0, v = 0, u2 = 0, v2 = 0;
  bool rotate = false;
  float offsetX = 0, offsetY = 0;  // whitespace stripped left and below
  float width = 0, height = 0;     // the size as packed
  float originalWidth = 0, originalHeight = 0;
  AtlasRegion* atlasRegion = nullptr;  // where it came from, when from an atlas
};

class RegionAttachment : public Attachment, public HasRendererObject {
 public:
  static const RTTI rtti;
  // Corners of the offsets, UVs and world vertices, in this fixed order.
  enum Corner { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };

  using Attachment::Attachment;
  const RTTI& getRTTI() const override { return rtti; }

  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  Color color;
  std::string path;
  RegionData region;

  void setUVs(float u, float v, float u2, float v2, bool rotate);
  // Sets the region's texture coordinates (setUVs) and its size and offsets.
  void setRegion(const RegionData& data);
  // The four corners in attachment space from the size, scale, rotation,
  // position and the region's offsets.
  void updateOffset();
  // Eight floats (x, y per corner) into `out` at offset, stride floats apart.
  void computeWorldVertices(const Bone& bone, float* out, size_t offset, size_t stride) const;
  const float* getOffset() const { return mOffset; }
  const float* getUVs() const { return mUVs; }

 private:
  float mOffset[8] = {};
  float mUVs[8] = {};
};

// Vertices bound to one bone (x, y pairs in its space) or weighted over
// several: per vertex its bone count n, then n times bone index, x, y, weight
// (bones holds the counts and indices, vertices the x, y, weight triples).
class VertexAttachment : public Attachment {
 public:
  static const RTTI rtti;
  using Attachment::Attachment;
  const RTTI& getRTTI() const override { return rtti; }

  std::vector<int> bones;
  std::vector<float> vertices;
  size_t worldVerticesLength = 0;  // 2 per vertex

  // World positions of the vertices [start, start + count) (count in floats)
  // into `out` at offset, stride floats apart; the slot's deform offsets are
  // added when they match.
  void computeWorldVertices(const Slot& slot, size_t start, size_t count, float* out, size_t offset,
                            size_t stride) const;
  // Length of a deform array: 2 floats per vertex, or per influence when
  // weighted.
  size_t getDeformLength() const { return bones.empty() ? vertices.size() : vertices.size() / 3 * 2; }
};

class MeshAttachment : public VertexAttachment, public HasRendererObject {
 public:
  static const RTTI rtti;
  using VertexAttachment::VertexAttachment;
  const RTTI& getRTTI() const override { return rtti; }

  std::string path;
  Color color;
  std::vector<float> regionUVs;  // 0..1 over the picture before packing
  std::vector<float> uvs;        // on the page, from the region
  std::vector<uint16_t> triangles;
  int hullLength = 0;
  float width = 0, height = 0;
  RegionData region;

  void setRegion(const RegionData& data) { region = data; }
  // The page coordinates of every vertex from regionUVs and the region.
  void updateUVs();
};

// Read and kept, never drawn or measured.
class BoundingBoxAttachment : public VertexAttachment {
 public:
  static const RTTI rtti;
  using VertexAttachment::VertexAttachment;
  const RTTI& getRTTI() const override { return rtti; }
};
class PathAttachment : public VertexAttachment {
 public:
  static const RTTI rtti;
  using VertexAttachment::VertexAttachment;
  const RTTI& getRTTI() const override { return rtti; }
};
class ClippingAttachment : public VertexAttachment {
 public:
  static const RTTI rtti;
  using VertexAttachment::VertexAttachment;
  const RTTI& getRTTI() const override { return rtti; }
};
class PointAttachment : public Attachment {
 public:
  static const RTTI rtti;
  using Attachment::Attachment;
  const RTTI& getRTTI() const override { return rtti; }
  float x = 0, y = 0, rotation = 0;
};

// Makes the attachments a skeleton reader meets. A null result skips the
// attachment; the reader owns what it gets.
class AttachmentLoader {
 public:
  static const RTTI rtti;
  AttachmentLoader() = default;
  AttachmentLoader(const AttachmentLoader&) = delete;
  AttachmentLoader& operator=(const AttachmentLoader&) = delete;
  virtual ~AttachmentLoader() = default;
  virtual const RTTI& getRTTI() const { return rtti; }
  virtual RegionAttachment* NewRegionAttachment(Skin& skin, const std::string& name, const std::string& path) = 0;
  virtual MeshAttachment* NewMeshAttachment(Skin& skin, const std::string& name, const std::string& path) = 0;
  virtual BoundingBoxAttachment* NewBoundingBoxAttachment(Skin& skin, const std::string& name) = 0;
  virtual PathAttachment* NewPathAttachment(Skin& skin, const std::string& name) = 0;
  virtual PointAttachment* NewPointAttachment(Skin& skin, const std::string& name) = 0;
  virtual ClippingAttachment* NewClippingAttachment(Skin& skin, const std::string& name) = 0;
  // After the reader has filled the attachment in.
  virtual void ConfigureAttachment(Attachment* attachment) = 0;
};

// Finds each region and mesh in the atlas; the attachment borrows its page's
// renderer object. A path the atlas lacks gives null and the error.
class AtlasAttachmentLoader : public AttachmentLoader {
 public:
  static const RTTI rtti;
  explicit AtlasAttachmentLoader(Atlas* atlas) : mAtlas(atlas) {}
  const RTTI& getRTTI() const override { return rtti; }
  RegionAttachment* NewRegionAttachment(Skin& skin, const std::string& name, const std::string& path) override;
  MeshAttachment* NewMeshAttachment(Skin& skin, const std::string& name, const std::string& path) override;
  BoundingBoxAttachment* NewBoundingBoxAttachment(Skin& skin, const std::string& name) override;
  PathAttachment* NewPathAttachment(Skin& skin, const std::string& name) override;
  PointAttachment* NewPointAttachment(Skin& skin, const std::string& name) override;
  ClippingAttachment* NewClippingAttachment(Skin& skin, const std::string& name) override;
  void ConfigureAttachment(Attachment*) override {}
  const std::string& getError() const { return mError; }

 private:
  // A region or mesh on the atlas region of the path, borrowing its page's
  // renderer object.
  template <typename T>
  T* NewOnRegion(const std::string& name, const std::string& path, const char* kind);

  Atlas* mAtlas;
  std::string mError;
};

// The region data of an atlas region.
RegionData RegionDataOf(const AtlasRegion& region);

}  // namespace spine
