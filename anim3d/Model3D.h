// A 3D model as the scene shows it: one TModel3D per model file, shared by
// every animation that shows the file, imported with Assimp and rendered
// off-screen into a 1024 x 1024 picture that the 2D renderer draws like any
// animation frame. Models draw only through the abstract graphics back end
// (graphicslib/GraphicsSubSystem.h), so they run on every back end.
//
// A model goes through three states: made (by TModelCache::GetOrLoad),
// imported (it holds an Assimp scene), set up (its GPU resources exist). Only
// a set-up model animates and draws.
//
// Ownership: the model cache (anim3d/ModelCache.h) keeps each model in a
// shared pointer; every TModelAnimation handle of the model holds one more,
// so a handle stays safe to use after the cache unloaded its model (a failed
// set-up, a reload): the model then lives until its last handle is released
// and draws nothing. The model owns its handles, its scene, its animator,
// its buffers, render targets, textures, shaders and pictures.
//
// Kept as models made for the engine's look expect: texture y is stored as
// 1 - |y|; node transformations are not applied to the meshes (only the
// bones animate).
//
// Thread: main thread only, with the graphics back end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim3d/ModelImport.h"
#include "database/ObjRef.h"
#include "foundation/CompactString.h"

class TBuffer;
class TFramebuffer;
class TModelAnimator;
class TModelCamera;
class TPictureIO;
class TShader;
class TTexture;

// The GPU side of one loaded mesh (an entry stays empty for a mesh that was
// left out).
struct TModelMesh {
  std::vector<float> positions;  // x, y, z, 1 per vertex, for the screen bounds
  int32_t materialIndex = -1;
  uint32_t faceCount = 0;
  uint32_t vertexCount = 0;
  uint32_t boneCount = 0;
  std::unique_ptr<TBuffer> indexBuffer;
  std::unique_ptr<TBuffer> vertexBuffer;
  bool secondTexture = false;  // the main shader receives "useTexture2" = 0
};

// A texture of a material: the decoded picture and its GPU texture.
struct TModelTexture {
  std::unique_ptr<TPictureIO> picture;
  std::unique_ptr<TTexture> texture;
};

// The full-target quad and the shadow quad: four 24-byte vertices.
struct TModelQuadVertex {
  float position[4];
  float texCoord[2];
};
static_assert(sizeof(TModelQuadVertex) == 24, "quad vertices are 24 bytes");

inline constexpr int32_t kModelTargetSize = 1024;
namespace anim3d {
class TModelAnimation;

class TModel3D : public std::enable_shared_from_this<TModel3D> {
 public:
  // Every member empty, the three quad buffers made on the installed back end.
  TModel3D();
  ~TModel3D();
  TModel3D(const TModel3D&) = delete;
  TModel3D& operator=(const TModel3D&) = delete;

  // First stage: reads the file (a package entry or a disk file) and imports
  // it. False, with the reason logged, when that fails.
  [[nodiscard]] bool Import(const std::u16string& name, const TPelObjRef& outfit);
  // Second stage: the output picture and target, the meshes' buffers, the
  // animator, the main target, the textures, the diffuse shader. True once
  // done (and at every later call).
  [[nodiscard]] bool SetUp();
  // The texture files, index = material index; before SetUp.
  void SetTexturePaths(const std::vector<TCompactString>& paths);
  void LoadTextures();
  bool IsSetUp() const { return mSetUp; }
  bool IsImported() const { return mImported; }

  // Animation handles (anim3d/ModelAnimation.h). CreateAnimation shares the
  // handle of the same index or makes one (index -1 when the scene has no
  // animation of that index); ReleaseAnimation takes one use back, destroys
  // the handle at its last and answers the model's remaining use count.
  TModelAnimation* CreateAnimation(int32_t index);
  int32_t ReleaseAnimation(TModelAnimation* handle);

  // Poses the model at the time (ms) with the speed (ticks per second, 15
  // when 0) and answers the key index the pose came from (0 without an
  // animator); nothing for a model that is not set up or was unloaded.
  int32_t Draw(double ms, float speed);

  // The cache took the model out: it stays alive for its handles and draws
  // nothing.
  void Detach() { mDetached = true; }
  bool IsDetached() const { return mDetached; }

  const std::u16string& GetName() const { return mName; }
  const TPelObjRef& GetOutfit() const { return mOutfit; }
  const aiScene* GetScene() const { return mScene ? mScene->Get() : nullptr; }
  const std::vector<TModelMesh>& GetMeshes() const { return mMeshes; }
  const std::vector<TModelTexture>& GetTextures() const { return mTextures; }
  const std::vector<TCompactString>& GetTexturePaths() const { return mTexturePaths; }
  const std::vector<std::unique_ptr<TModelAnimation>>& GetAnimations() const { return mAnimations; }
  void GetBounds(float minimum[3], float maximum[3]) const;
  TPictureIO* GetPicture() const { return mOutputPicture.get(); }
  TFramebuffer* GetOutputTarget() const { return mOutputTarget.get(); }
  TFramebuffer* GetMainTarget() const { return mMainTarget.get(); }
  TShader* GetDiffuseShader() const { return mDiffuseShader.get(); }
  TBuffer* GetShadowQuad() const { return mShadowQuad.get(); }
  TBuffer* GetFullQuad() const { return mFullQuad.get(); }
  TBuffer* GetQuadIndices() const { return mQuadIndices.get(); }
  TModelAnimator* GetAnimator() const { return mAnimator.get(); }
  int32_t GetCurrentAnimationIndex() const { return mCurrentAnimation; }
  void SetCurrentAnimationIndex(int32_t index) { mCurrentAnimation = index; }
  int32_t GetUseCount() const { return mUseCount; }
  bool HasMipmaps() const { return mMipmaps; }

 private:
  bool mImported = false;
  bool mSetUp = false;
  bool mMipmaps = true;
  bool mDetached = false;
  std::u16string mName;
  TPelObjRef mOutfit;
  std::unique_ptr<TModelScene> mScene;
  float mMinimum[3] = {0.0f, 0.0f, 0.0f};
  float mMaximum[3] = {0.0f, 0.0f, 0.0f};
  // Minimum x, maximum y, maximum x, minimum y, normalised 0..1.
  float mScreenBounds[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  std::vector<TModelMesh> mMeshes;
  std::vector<TCompactString> mTexturePaths;
  std::vector<TModelTexture> mTextures;
  std::unique_ptr<TBuffer> mShadowQuad;
  std::unique_ptr<TBuffer> mFullQuad;
  std::unique_ptr<TBuffer> mQuadIndices;
  std::unique_ptr<TShader> mDiffuseShader;
  std::unique_ptr<TFramebuffer> mOutputTarget;
  std::unique_ptr<TFramebuffer> mMainTarget;
  // Declared after the targets: the picture shows the output target and
  // goes first.
  std::unique_ptr<TPictureIO> mOutputPicture;
  int32_t mCurrentAnimation = 0;
  std::unique_ptr<TModelAnimator> mAnimator;
  std::vector<std::unique_ptr<TModelAnimation>> mAnimations;
  int32_t mUseCount = 0;
};

}  // namespace anim3d
