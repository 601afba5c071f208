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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim3d/ModelImport.h"
#include "database/ObjRef.h"
#include "foundation/CompactString.h"
#include "foundation/Geometry.h"
#include "foundation/VectorMath.h"
#include "scene/services/ModelCacheService.h"

struct aiNode;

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
  // Where the posed mesh can be: a skinned vertex is a weighted sum of its
  // matrices' images, so it lies within the images of these boxes. Not
  // bounded when a weight is negative or not a number.
  std::vector<TModelBoneBox> boneBoxes;
  bool bounded = false;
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
// Matrices of the bone palette every model program takes.
inline constexpr int32_t kModelBonePalette = 60;
inline constexpr int32_t kToonRampTexels = 128;

// The light of a model: position (y stored negated), ambient and diffuse
// colour (red, green, blue, alpha).
struct TModelLight {
  float position[3] = {0.0f, 0.0f, 0.0f};
  float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// The programs of a model. Each is made while its setting is on (the
// diffuse one always, by SetUp) and stays attached when its load failed, so
// a failure is reported once.
struct TModelPrograms {
  std::unique_ptr<TShader> diffuse;
  std::unique_ptr<TShader> toon;
  std::unique_ptr<TShader> geometryOnly;
  std::unique_ptr<TShader> normal;
  std::unique_ptr<TShader> blobShadow;
  std::unique_ptr<TShader> projectedShadow;
  std::unique_ptr<TShader> ambientOcclusion;
  std::unique_ptr<TShader> horizontalBlur;
  std::unique_ptr<TShader> verticalBlur;
  std::unique_ptr<TShader> edge;
  std::unique_ptr<TShader> dilation;
  std::unique_ptr<TShader> blur;
};

// The render settings Update derives from the outfit.
struct TModelSettings {
  float turnAngle = 0.0f;  // radians
  float scale = 1.0f;
  TMatrix4 modelMatrix;
  float blobRadius = 0.0f;
  int32_t shadowMode = 0;  // 1 blob, 2 projected, else none
  float shadowVisibility = 0.0f;
  bool toon = false;
  int32_t toonBands = -1;  // the count the ramp was built for; -1 before the first
  bool outline = false;
  float outlineColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t outlinePasses = 5;
  float edgeThreshold = 0.0f;
  bool ambientOcclusion = false;
  float ambientOcclusionStrength = 0.0f;
};

// The product a x b x ... of column-major matrices, the rightmost applied
// first (TMatrix4's operator* composes the other way round: a * b applies a
// first).
inline TMatrix4 MatrixProduct(const TMatrix4& a, const TMatrix4& b) { return b * a; }
template <typename... Rest>
TMatrix4 MatrixProduct(const TMatrix4& a, const TMatrix4& b, const Rest&... rest) {
  return MatrixProduct(a, MatrixProduct(b, rest...));
}

// Passes of TModel3D::DrawMesh.
enum class EModelPass : int32_t { Normal = 1, GeometryOnly = 2, Main = 3 };

namespace anim3d {
class TModelAnimation;

class TModel3D final : public ::TModel3D, public std::enable_shared_from_this<TModel3D> {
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
  void SetTexturePaths(const std::vector<std::u16string>& paths) override;
  void LoadTextures();
  bool IsSetUp() const { return mSetUp; }
  bool IsImported() const { return mImported; }

  // Animation handles (anim3d/ModelAnimation.h). CreateAnimation shares the
  // handle of the same index or makes one (index -1 when the scene has no
  // animation of that index); ReleaseAnimation takes one use back, destroys
  // the handle at its last and answers the model's remaining use count.
  TModelAnimation* CreateAnimation(int32_t index);
  int32_t ReleaseAnimation(TModelAnimation* handle);

  // Reads the outfit's settings with the turn angle in degrees: scale,
  // model matrix, shadow, camera, light, toon, outline, ambient occlusion;
  // makes the programs, textures and effect targets a setting needs and
  // releases those no setting needs. Idempotent for unchanged settings;
  // nothing is made per call but the shadow quad's upload.
  void Update(int32_t degrees);
  // The ramp of `bands` toon bands (128 x 1 floats), rebuilt only when the
  // count changed.
  void BuildToonRamp(int32_t bands);
  // The 1024 x 1024 texture of random unit vectors ambient occlusion reads.
  void BuildNoiseTexture();
  // The model's projected bounds, 0..1 in the output picture as it is
  // shown, y upwards (bone animation not counted); Update refreshes them
  // once per frame.
  void ComputeScreenBounds();
  // The part of `rect` (the output picture on screen) the model covers,
  // with a margin of 25 pixels; `rect` itself when that part would not fit.
  TRect GetDrawRect(const TRect& rect) const;
  // The model origin in the 1024 x 1024 output target (its y counts the
  // target's rows, which the picture shows from the top).
  TPoint GetScreenPoint() const;
  // True when `point` lies inside the model's projected bounds, the output
  // picture shown in `rect`.
  bool HitTest(TPoint point, const TRect& rect) const;

  // Poses the model at the time (ms) with the speed (ticks per second, 15
  // when 0), renders it into the output target and answers the key index
  // the pose came from (0 without an animator); nothing for a model that is
  // not set up or was unloaded. Leaves culling and depth test off, the
  // blend (source alpha, one minus source alpha) and the render target of
  // before bound.
  int32_t Draw(double ms, float speed);
  // The two halves of Draw: the pose at the time (with `posed` true when
  // there is a model to render) and its render into the output target.
  int32_t Pose(double ms, float speed, bool& posed);
  void Render();
  // The state Render leaves (culling and depth test off, the usual blend,
  // the renderer's projection rebuilt), for a frame whose render was left
  // out.
  void LeaveDrawState();
  // The meshes of the node, then its children.
  void DrawNode(const aiNode* node);
  void DrawMesh(uint32_t mesh, EModelPass pass);
  // The full-target quad with the program into the bound target; the
  // texture, when given, on unit 0.
  void DrawQuad(TShader* program, TTexture* texture);

  // The output target's mipmaps, made when the picture changed since they
  // were last made. They are read only where the picture is drawn reduced,
  // so the draw of the picture asks for them (Draw does not make them).
  void GenerateOutputMipmaps();
  bool HasStaleMipmaps() const { return mMipmapsStale; }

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
  TShader* GetDiffuseShader() const { return mPrograms.diffuse.get(); }
  TBuffer* GetShadowQuad() const { return mShadowQuad.get(); }
  TBuffer* GetFullQuad() const { return mFullQuad.get(); }
  TBuffer* GetQuadIndices() const { return mQuadIndices.get(); }
  TModelAnimator* GetAnimator() const { return mAnimator.get(); }
  int32_t GetCurrentAnimationIndex() const { return mCurrentAnimation; }
  void SetCurrentAnimationIndex(int32_t index) { mCurrentAnimation = index; }
  int32_t GetUseCount() const { return mUseCount; }
  bool HasMipmaps() const { return mMipmaps; }
  const TModelSettings& GetSettings() const { return mSettings; }
  const TModelPrograms& GetPrograms() const { return mPrograms; }
  const TModelLight& GetLight() const { return mLight; }
  TModelCamera* GetCamera() const { return mCamera.get(); }
  TFramebuffer* GetEffectTargetA() const { return mEffectA.get(); }
  TFramebuffer* GetEffectTargetB() const { return mEffectB.get(); }
  TFramebuffer* GetNormalsTarget() const { return mNormals.get(); }
  TTexture* GetToonRamp() const { return mToonRamp.get(); }
  // The ramp's values, one per texel.
  const std::array<float, kToonRampTexels>& GetToonRampValues() const { return mToonValues; }
  TTexture* GetNoiseTexture() const { return mNoise.get(); }
  // Minimum x, maximum y, maximum x, minimum y.
  const float* GetScreenBounds() const { return mScreenBounds; }

 private:
  // The program in `slot`, made when absent; false (with the message) when
  // a program made now did not load.
  bool MakeProgram(std::unique_ptr<TShader>& slot, const char* archive, const char16_t* member);
  // The target in `slot`, made when absent.
  void MakeTarget(std::unique_ptr<TFramebuffer>& slot, bool nearest, bool depth);
  void UpdateCamera();
  void UpdateEffects();
  // The bone palette of the k-th mesh of the node; false when the animator's
  // matrices do not fit the mesh.
  bool FillPalette(const aiNode* node, uint32_t k, uint32_t mesh);
  TMatrix4 GetModelViewProjection() const;
  void DrawShadowQuad(TShader& program, const TMatrix4& mvp);
  // The pixels of the main target this frame can change, {x, y, width,
  // height} in the target's own rows: the posed meshes and shadow quads
  // with a margin, the whole target where a pass covers it all or a bound
  // cannot be given.
  TRect DrawnArea(const TMatrix4& mvp, const TMatrix4* blob, const TMatrix4* projected);
  // Calls visit(node, k, mesh) for every drawable mesh of the tree under
  // root, depth first, each node's meshes before its children.
  template <typename Visit>
  void ForEachMesh(const aiNode* root, Visit&& visit);

  TModelSettings mSettings;
  TModelPrograms mPrograms;
  TModelLight mLight;
  std::unique_ptr<TModelCamera> mCamera;
  std::unique_ptr<TFramebuffer> mEffectA;
  std::unique_ptr<TFramebuffer> mEffectB;
  std::unique_ptr<TFramebuffer> mNormals;
  std::unique_ptr<TTexture> mToonRamp;
  std::array<float, kToonRampTexels> mToonValues{};
  std::unique_ptr<TTexture> mNoise;
  // The camera values last warned about, so one value warns once.
  std::optional<int32_t> mWarnedAngle;
  std::optional<int32_t> mWarnedHeight;
  float mOriginX = 0.5f;  // the model origin's projected x, 0..1
  std::array<float, 16 * kModelBonePalette> mPalette{};
  std::vector<const aiNode*> mNodeStack;

  bool mImported = false;
  bool mSetUp = false;
  bool mMipmaps = true;
  bool mMipmapsStale = false;  // the output changed since its mipmaps were made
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
