/*
 * Takes a model from file to drawable state and counts the users of its animations. Import reads
 * the Assimp scene; SetUp then turns that scene into render targets, mesh buffers, an animator,
 * textures and the diffuse program, and ends with a first Update. SetTexturePaths has to come
 * before SetUp, because LoadTextures works from the stored paths. Animation handles are shared by
 * index, and the model's use count is the sum of the uses of its handles.
 */
#include "anim3d/Model3D.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cstring>

#include "anim3d/ModelAnimation.h"
#include "anim3d/ModelAnimator.h"
#include "anim3d/ModelCamera.h"
#include "foundation/Log.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/pictures/PictureIO.h"

namespace anim3d {

namespace {

// Without an installed renderer this answers false, so callers carry on as if there were no error.
bool RendererError() {
  const TGraphicsInterface* renderer = GetGraphicsInterface();
  return renderer && renderer->CheckError(0);
}

// Two triangles that share the diagonal from corner 0 to corner 2, both counterclockwise with y
// upwards.
constexpr uint32_t kQuadIndices[6] = {1, 2, 0, 2, 3, 0};

}  // namespace

TModel3D::TModel3D() {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  // Without a back end all three quad buffers stay null.
  if (!backEnd) return;
  mShadowQuad = backEnd->NewBuffer(false, true, int32_t(4 * sizeof(TModelQuadVertex)));
  mFullQuad = backEnd->NewBuffer(false, false, int32_t(4 * sizeof(TModelQuadVertex)));
  // The value named top goes to the corners at y = -1. With upsideDown set these get texture y 1
  // and the corners at y = 1 get 0; otherwise it is 0 and 1. The quad thus flips the picture by
  // its texture coordinates alone.
  const float top = backEnd->upsideDown ? 1.0f : 0.0f;
  const float bottom = 1.0f - top;
  const TModelQuadVertex quad[4] = {{{-1.0f, -1.0f, 0.0f, 1.0f}, {0.0f, top}},
                                    {{1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, top}},
                                    {{1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, bottom}},
                                    {{-1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, bottom}}};
  if (mFullQuad) mFullQuad->Upload(int32_t(sizeof(quad)), quad);
  mQuadIndices = backEnd->NewBuffer(true, false, int32_t(sizeof(kQuadIndices)));
  if (mQuadIndices) mQuadIndices->Upload(int32_t(sizeof(kQuadIndices)), kQuadIndices);
}

// Each handle holds a shared reference to its model, so for a model kept in a shared pointer this
// runs only once the list is empty. The loop matters for a model that was never shared.
TModel3D::~TModel3D() {
  mScene.reset();
  mAnimator.reset();
  // One use of each handle; the list owns them all, so each goes now.
  for (auto& handle : mAnimations) handle->Release();
  mAnimations.clear();
  mOutputPicture.reset();
}

bool TModel3D::Import(const std::u16string& name, const TPelObjRef& outfit) {
  // Set before anything can fail: after a failed read SetUp passes its flag test and stops at the
  // null scene, where it logs the error.
  mImported = true;
  if (RendererError()) return false;
  mName = name;
  mOutfit = outfit;
  mOutputPicture = std::make_unique<TPictureIO>();
  // The file's bytes go as soon as Assimp has read them.
  mScene = LoadModelScene(name);
  if (!mScene) return false;
  if (RendererError()) {
    PEL_LOG_WARNING(u"Error retrieving OpenGL procs for model \"%s\".", mName.c_str());
    return false;
  }
  return true;
}

bool TModel3D::SetUp() {
  // A failed attempt leaves mSetUp false, so the next call builds everything again from the output
  // target on.
  if (mSetUp) return true;
  if (!mImported) return false;
  const aiScene* scene = GetScene();
  if (!scene) {
    PEL_LOG_INFO(u"Error reading model \"%s\".", mName.c_str());
    return false;
  }
  mMipmaps = true;
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (backEnd) mOutputTarget = backEnd->NewFramebuffer();
  if (mOutputTarget) mOutputTarget->Create(false, false, false, kModelTargetSize, kModelTargetSize);
  if (!mOutputTarget || !mOutputTarget->IsCreated() || RendererError()) {
    PEL_LOG_WARNING(u"Error setting up the main rendering buffer for model \"%s\".", mName.c_str());
    return false;
  }
  if (!mOutputPicture) mOutputPicture = std::make_unique<TPictureIO>();
  // The picture only borrows the target; whoever replaces the target must attach the new one.
  mOutputPicture->AttachFramebuffer(mOutputTarget.get());

  ComputeModelBounds(*scene, mMinimum, mMaximum);

  mMeshes.clear();
  // One entry per scene mesh, left-out ones included, because Assimp's nodes name their meshes by
  // index into the scene's array.
  mMeshes.resize(scene->mNumMeshes);
  TModelMeshData data;
  for (uint32_t i = 0; i < scene->mNumMeshes; ++i) {
    const EModelMeshBuild built = BuildModelMeshData(*scene, i, mName, data);
    TModelMesh& mesh = mMeshes[i];
    mesh.materialIndex = data.materialIndex;
    mesh.faceCount = data.faceCount;
    mesh.vertexCount = data.vertexCount;
    mesh.boneCount = data.boneCount;
    // Invalid weights end the whole set-up; any other result but Built leaves out just this mesh,
    // whose entry keeps its counts but gets no buffers.
    if (built == EModelMeshBuild::InvalidWeights) return false;
    if (built != EModelMeshBuild::Built) continue;
    mesh.positions.resize(data.vertices.size() * 4);
    // Vertex v starts at float v * 4, so vertex 2 fills floats 8 to 11.
    for (size_t v = 0; v < data.vertices.size(); ++v)
      std::memcpy(&mesh.positions[v * 4], data.vertices[v].position, sizeof(data.vertices[v].position));
    mesh.bounded = BuildModelBoneBoxes(data.vertices, mesh.boneBoxes);
    const int32_t indexBytes = int32_t(data.indices.size() * sizeof(uint32_t));
    const int32_t vertexBytes = int32_t(data.vertices.size() * sizeof(TModelVertex));
    mesh.indexBuffer = backEnd->NewBuffer(true, false, indexBytes);
    mesh.indexBuffer->Upload(indexBytes, data.indices.data());
    mesh.vertexBuffer = backEnd->NewBuffer(false, false, vertexBytes);
    mesh.vertexBuffer->Upload(vertexBytes, data.vertices.data());
  }

  // Built for the scene's first animation; a scene without animations leaves the animator null.
  if (scene->mNumAnimations > 0) mAnimator = BuildModelAnimator(scene, 0);

  mMainTarget = backEnd->NewFramebuffer();
  if (mMainTarget) mMainTarget->CreateMultisampled(false, true, kModelTargetSize, kModelTargetSize);
  if (!mMainTarget || RendererError()) {
    PEL_LOG_WARNING(u"Error setting up rendering targets for model \"%s\".", mName.c_str());
    return false;
  }

  // A missing texture is logged but does not fail the set-up.
  LoadTextures();

  mPrograms.diffuse = backEnd->NewShader();
  if (mPrograms.diffuse) mPrograms.diffuse->LoadByName("3d_diffuse.bin");
  if (!mPrograms.diffuse || !mPrograms.diffuse->IsLoaded()) {
    PEL_LOG_WARNING(u"Error creating shader m_pDiffuseShader for model \"%s\".", mName.c_str());
    return false;
  }

  mSetUp = true;
  PEL_LOG_INFO(u"Model \"%s\" loaded successfully.", mName.c_str());
  Update(0);
  return true;
}

void TModel3D::SetTexturePaths(const std::vector<std::u16string>& paths) {
  mTexturePaths.clear();
  mTexturePaths.reserve(paths.size());
  for (const std::u16string& path : paths) mTexturePaths.emplace_back(path);
}

void TModel3D::LoadTextures() {
  const aiScene* scene = GetScene();
  if (!mImported || !scene) return;
  mTextures.clear();
  // Paths are matched to materials by index. Three paths for two materials load nothing; two paths
  // for three materials are accepted and leave material 2 without an entry, so a material index
  // must be checked against the size of mTextures.
  if (mTexturePaths.size() > scene->mNumMaterials) {
    PEL_LOG_WARNING(u"The number of textures in the PED file and the model file \"%s\" differ.", mName.c_str());
    return;
  }
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  // Sized up front so that a texture that fails to load leaves an empty entry and the later ones
  // keep their index.
  mTextures.resize(mTexturePaths.size());
  for (size_t i = 0; i < mTexturePaths.size(); ++i) {
    const std::u16string path = mTexturePaths[i].ToNormalizedPath();
    auto picture = std::make_unique<TPictureIO>();
    if (!backEnd || !picture->LoadFromFile(path, 2) || !picture->GetPixels()) {
      // Named as the path list holds it.
      const std::u16string shown = mTexturePaths[i].GetText();
      PEL_LOG_WARNING(u"The texture file \"%s\" of model \"%s\" was not found.", shown.c_str(), mName.c_str());
      continue;
    }
    const int32_t width = picture->GetPixelWidth();
    const int32_t height = picture->GetPixelHeight();
    const int32_t texel = picture->GetBytesPerTexel();
    // The texture takes tightly packed rows.
    std::vector<uint8_t> packed;
    const uint8_t* pixels = picture->GetPixels();
    const size_t rowBytes = size_t(width) * size_t(texel);
    // At 100 pixels of 3 bytes a packed row has 300 bytes; a picture whose rows take 304 is copied
    // row by row to drop the padding. The copy has to live until Upload has read it.
    if (size_t(picture->GetRowBytes()) != rowBytes) {
      packed.resize(rowBytes * size_t(height));
      for (int32_t y = 0; y < height; ++y) std::memcpy(&packed[size_t(y) * rowBytes], picture->GetRow(y), rowBytes);
      pixels = packed.data();
    }
    auto texture = backEnd->NewTexture();
    texture->Create(false, false, true, false, texel, width, height);
    texture->Upload(pixels);
    if (mMipmaps) {
      texture->SetMipmapFilter(false);
      texture->GenerateMipmaps();
    }
    mTextures[i].picture = std::move(picture);
    mTextures[i].texture = std::move(texture);
  }
}

TModelAnimation* TModel3D::CreateAnimation(int32_t index) {
  for (auto& handle : mAnimations) {
    if (handle->GetAnimationIndex() != index) continue;
    handle->AddRef();
    ++mUseCount;
    return handle.get();
  }
  const aiScene* scene = GetScene();
  int32_t stored = -1;
  double duration = 0.0;
  // Used only for a handle without an animation; a found one brings its own rate, which Assimp
  // gives as 0 when the file names none.
  double ticksPerSecond = 15.0;
  if (scene && scene->mAnimations && index >= 0 && uint32_t(index) < scene->mNumAnimations &&
      scene->mAnimations[index]) {
    stored = index;
    duration = scene->mAnimations[index]->mDuration;
    ticksPerSecond = scene->mAnimations[index]->mTicksPerSecond;
  }
  // The lock yields null for a model outside a shared pointer, where shared_from_this would throw.
  // Otherwise model and handle own each other, and only ReleaseAnimation breaks that ring: a
  // handle never released keeps its model alive.
  mAnimations.push_back(
      std::make_unique<TModelAnimation>(weak_from_this().lock(), this, stored, duration, ticksPerSecond));
  TModelAnimation* handle = mAnimations.back().get();
  handle->AddRef();
  ++mUseCount;
  return handle;
}

int32_t TModel3D::ReleaseAnimation(TModelAnimation* handle) {
  // The last handle may hold the last reference to this model.
  const std::shared_ptr<TModel3D> self = weak_from_this().lock();
  // Compares addresses only, so a null or unknown handle is not dereferenced and changes no count.
  const auto found = std::find_if(mAnimations.begin(), mAnimations.end(),
                                  [handle](const std::unique_ptr<TModelAnimation>& h) { return h.get() == handle; });
  if (found == mAnimations.end()) return mUseCount;
  --mUseCount;
  if ((*found)->Release() <= 0) mAnimations.erase(found);
  // The local reference goes after this value is read, and the model may go with it; a caller
  // without a reference of its own must not use the model afterwards.
  return mUseCount;
}

// All zeros until SetUp has computed the bounds; each array needs room for three floats.
void TModel3D::GetBounds(float minimum[3], float maximum[3]) const {
  std::copy_n(mMinimum, 3, minimum);
  std::copy_n(mMaximum, 3, maximum);
}

}  // namespace anim3d
