// Drawing a posed skeleton: one textured draw per visible region or mesh
// slot, in draw order, through the renderer's "textured.bin" program.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "anim3d/BonesAttachmentLoader.h"
#include "anim3d/BonesSystem.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/texture/TextureEntry.h"
#include "graphicslib/texture/TextureMemory.h"
#include "media/pictures/PictureIO.h"

namespace {

// Bytes of the GPU buffers a texture record makes at its first mesh.
constexpr int32_t kMeshVertexBufferBytes = 48000;
constexpr int32_t kMeshIndexBufferBytes = 12000;
constexpr int32_t kVertexBytes = 16;  // x, y, s, t

// Interleaved mesh vertices and widened mesh indices, shared by every system
// of the process: grown when a mesh needs more, never shrunk.
std::vector<float>& MeshVertexScratch() {
  static std::vector<float> vertices;
  return vertices;
}
std::vector<uint32_t>& MeshIndexScratch() {
  static std::vector<uint32_t> indices;
  return indices;
}

// Consecutive region slots of one texture and one tint, drawn as one call
// when anything else comes (the pixels are those of one call per slot:
// the quads are rasterised in order).
struct TRegionBatch {
  TTexture* texture = nullptr;
  float tint[4] = {};
  std::vector<float> vertices;  // 16 floats a quad; grown, never shrunk
  int32_t quads = 0;
};
TRegionBatch& RegionBatch() {
  static TRegionBatch batch;
  return batch;
}

// Where a picture's first piece lies on its texture page, as the affine map
// from picture coordinates 0..1 to page coordinates 0..1.
struct TPlacement {
  const TTexturePage* page = nullptr;
  const TTexturePiece* piece = nullptr;
  float pageWidth = 1, pageHeight = 1;
  float scaleS = 1, offsetS = 0, scaleT = 1, offsetT = 0;
};

bool PlacementOf(const TPictureIO& picture, TGraphicsInterface& renderer, TPlacement& out) {
  const TTextureEntry* entry = picture.GetTextureEntry();
  if (!entry || entry->GetPieces().empty()) return false;
  const TTexturePiece& piece = *entry->GetPieces().front();
  const auto& pages = renderer.GetTextureMemory().GetTexturePageList();
  if (piece.pageIndex < 0 || static_cast<size_t>(piece.pageIndex) >= pages.size()) return false;
  const TTexturePage* page = pages[static_cast<size_t>(piece.pageIndex)].get();
  if (!page || !page->pageTexture || !page->pageTexture->texture || page->width <= 0 || page->height <= 0)
    return false;
  out.page = page;
  out.piece = &piece;
  out.pageWidth = page->width;
  out.pageHeight = page->height;
  const float w = static_cast<float>(std::max(picture.GetWidth(), 1));
  const float h = static_cast<float>(std::max(picture.GetHeight(), 1));
  out.scaleS = w / page->width;
  out.offsetS = static_cast<float>(piece.pageX0 - piece.sourceX0) / page->width;
  out.scaleT = h / page->height;
  out.offsetT = static_cast<float>(piece.pageY0 - piece.sourceY0) / page->height;
  return true;
}

// The region of an attachment with a picture of its own, from the
// picture's place in texture memory. A mesh's rectangle starts where the
// whole picture would lie, so that its coordinates over the picture land on
// the piece.
spine::RegionData PlacedRegion(spine::RegionData data, const TPictureIO& picture, const TPlacement& at, bool mesh) {
  const TTexturePiece& p = *at.piece;
  data.u = static_cast<float>(mesh ? p.pageX0 - p.sourceX0 : p.pageX0) / at.pageWidth;
  data.v = static_cast<float>(mesh ? p.pageY0 - p.sourceY0 : p.pageY0) / at.pageHeight;
  data.u2 = static_cast<float>(p.pageX1) / at.pageWidth;
  data.v2 = static_cast<float>(p.pageY1) / at.pageHeight;
  data.rotate = false;
  data.offsetX = static_cast<float>(p.sourceX0);
  data.offsetY = static_cast<float>(picture.GetHeight() - p.sourceY1);
  data.width = static_cast<float>(p.sourceX1 - p.sourceX0);
  data.height = static_cast<float>(p.sourceY1 - p.sourceY0);
  data.originalWidth = static_cast<float>(picture.GetWidth());
  data.originalHeight = static_cast<float>(picture.GetHeight());
  return data;
}

void SetLayout(TGraphicsSubSystem& backend, TShader& program) {
  backend.SetVertexAttributes(TVertexAttribute{program.GetAttributeLocation("position"), 0, kVertexBytes, 2, 4, true},
                              TVertexAttribute{program.GetAttributeLocation("uv"), 8, kVertexBytes, 2, 4, true});
}

void FlushRegions(TGraphicsInterface& renderer, TGraphicsSubSystem& backend, TShader& program) {
  TRegionBatch& batch = RegionBatch();
  if (batch.quads == 0) return;
  batch.texture->Bind(0);
  program.SetVec4("color", batch.tint);
  renderer.NextVertexBuffer()->Upload(batch.quads * 4 * kVertexBytes, batch.vertices.data());
  if (batch.quads == 1) {
    if (TBuffer* quad = renderer.GetQuadIndexBuffer()) quad->Bind();
  } else {
    renderer.BuildQuadIndices(batch.quads);
  }
  SetLayout(backend, program);
  backend.DrawIndexedTriangles(0, 6 * batch.quads);
  batch.quads = 0;
  batch.texture = nullptr;
}

}  // namespace

void BonesSystem_Spine::Draw(int32_t handle, const TMatrix3& transform, float r, float g, float b, float a) {
  if (handle == -1) return;
  if (spine::Skeleton* skeleton = GetSkeleton(handle)) mCurrentSkeleton = skeleton;
  if (!mCurrentSkeleton) return;
  mCurrentSkeleton->updateWorldTransform();
  TGraphicsInterface* renderer = GetGraphicsInterface();
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  if (!renderer || !backend || !mWorldVertices) return;
  // Sprites the renderer collected so far lie below the skeleton.
  renderer->FlushSprites();
  TShader* program = renderer->GetProgram(kProgramTextured);
  if (!program) return;
  backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, kBlendOne, kBlendOne);
  program->Use();
  program->SetMat4("mvp_mat", TMatrix4::Multiply(transform.ToMatrix4(), renderer->GetProjection()));
  const spine::Color& skeletonColor = mCurrentSkeleton->getColor();
  for (spine::Slot* slot : mCurrentSkeleton->getDrawOrder()) {
    const spine::Color& slotColor = slot->getColor();
    // The pictures are premultiplied, so the tint's colour is too.
    const float alpha = a * slotColor.a * skeletonColor.a;
    const float tint[4] = {r * slotColor.r * skeletonColor.r * alpha, g * slotColor.g * skeletonColor.g * alpha,
                           b * slotColor.b * skeletonColor.b * alpha, alpha};
    DrawSlot(*slot, *program, tint);
  }
  FlushRegions(*renderer, *backend, *program);
  program->SetMat4("mvp_mat", renderer->GetProjection());
}

bool BonesSystem_Spine::DrawSlot(spine::Slot& slot, TShader& program, const float tint[4]) {
  spine::Attachment* attachment = slot.getAttachment();
  if (!attachment) return false;
  spine::RegionAttachment* region = nullptr;
  spine::MeshAttachment* mesh = nullptr;
  if (attachment->getRTTI().isExactly(spine::RegionAttachment::rtti))
    region = static_cast<spine::RegionAttachment*>(attachment);
  else if (attachment->getRTTI().isExactly(spine::MeshAttachment::rtti))
    mesh = static_cast<spine::MeshAttachment*>(attachment);
  else
    return false;
  if (mesh && mesh->worldVerticesLength > kWorldVertexCapacity) return false;

  const spine::RegionData& regionData = region ? region->region : mesh->region;
  void* object = nullptr;
  if (mAtlasMode == 1) {
    if (regionData.atlasRegion && regionData.atlasRegion->page)
      object = regionData.atlasRegion->page->getRendererObject();
  } else {
    object = region ? region->getRendererObject() : mesh->getRendererObject();
  }
  auto* record = static_cast<BonesTexture*>(object);
  if (!record || !record->picture) return false;
  TPictureIO& picture = *record->picture;
  picture.SetKeepWhole(true);

  TGraphicsInterface& renderer = *GetGraphicsInterface();
  TGraphicsSubSystem& backend = *GetGraphicsSubSystem();
  bool loadedHere = false;
  if (!picture.GetTextureEntry()) {
    // Loading may move texture memory's pages: the pending regions go first.
    FlushRegions(renderer, backend, program);
    if (!picture.EnsureLoaded(0)) return false;
    loadedHere = true;
  }
  TPlacement at;
  if (!PlacementOf(picture, renderer, at)) return false;
  if (loadedHere && mAtlasMode == 0) {
    if (region) {
      region->setRegion(PlacedRegion(region->region, picture, at, false));
      region->updateOffset();
    } else {
      mesh->setRegion(PlacedRegion(mesh->region, picture, at, true));
      mesh->updateUVs();
    }
  }
  TTexture* texture = at.page->pageTexture->texture.get();

  float* world = mWorldVertices.get();
  if (region) {
    TRegionBatch& batch = RegionBatch();
    if (batch.quads > 0 && (batch.texture != texture || !std::equal(tint, tint + 4, batch.tint) ||
                            batch.quads >= TGraphicsInterface::kMaxCollectedSprites))
      FlushRegions(renderer, backend, program);
    batch.texture = texture;
    std::copy(tint, tint + 4, batch.tint);
    if (batch.vertices.size() < size_t(batch.quads + 1) * 16) batch.vertices.resize(size_t(batch.quads + 1) * 16);
    float* vertices = &batch.vertices[size_t(batch.quads) * 16];
    ++batch.quads;
    region->computeWorldVertices(slot.getBone(), world, 0, 2);
    const float* uvs = region->getUVs();
    for (int k = 0; k < 4; ++k) {
      float s = uvs[2 * k], t = uvs[2 * k + 1];
      // Atlas coordinates run over the page picture, which texture memory
      // may have placed anywhere on its texture page.
      if (mAtlasMode == 1) {
        s = at.offsetS + s * at.scaleS;
        t = at.offsetT + t * at.scaleT;
      }
      vertices[4 * k] = world[2 * k];
      vertices[4 * k + 1] = world[2 * k + 1];
      vertices[4 * k + 2] = s;
      vertices[4 * k + 3] = t;
    }
    return true;
  }

  FlushRegions(renderer, backend, program);
  texture->Bind(0);
  program.SetVec4("color", tint);

  const size_t floats = mesh->worldVerticesLength;
  const size_t vertexCount = floats / 2;
  if (vertexCount == 0 || mesh->triangles.empty() || mesh->uvs.size() < floats) return false;
  mesh->computeWorldVertices(slot, 0, floats, world, 0, 2);
  if (!record->vertexBuffer) record->vertexBuffer = backend.NewBuffer(false, true, kMeshVertexBufferBytes);
  if (!record->indexBuffer) record->indexBuffer = backend.NewBuffer(true, true, kMeshIndexBufferBytes);
  if (!record->vertexBuffer || !record->indexBuffer) return false;
  std::vector<float>& vertices = MeshVertexScratch();
  if (vertices.size() < vertexCount * 4) vertices.resize(vertexCount * 4);
  for (size_t k = 0; k < vertexCount; ++k) {
    float s = mesh->uvs[2 * k], t = mesh->uvs[2 * k + 1];
    if (mAtlasMode == 1) {
      s = at.offsetS + s * at.scaleS;
      t = at.offsetT + t * at.scaleT;
    }
    vertices[4 * k] = world[2 * k];
    vertices[4 * k + 1] = world[2 * k + 1];
    vertices[4 * k + 2] = s;
    vertices[4 * k + 3] = t;
  }
  std::vector<uint32_t>& indices = MeshIndexScratch();
  const size_t indexCount = mesh->triangles.size();
  if (indices.size() < indexCount) indices.resize(indexCount);
  std::copy(mesh->triangles.begin(), mesh->triangles.end(), indices.begin());
  record->vertexBuffer->Upload(static_cast<int32_t>(vertexCount * kVertexBytes), vertices.data());
  record->indexBuffer->Upload(static_cast<int32_t>(indexCount * sizeof(uint32_t)), indices.data());
  SetLayout(backend, program);
  backend.DrawIndexedTriangles(0, static_cast<int32_t>(indexCount));
  return true;
}
