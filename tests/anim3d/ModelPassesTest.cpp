// The settings a model reads from its outfit and the passes of its draw, on
// a recording back end: the table of derived values, the programs and
// targets made and released, the order of targets and programs per draw,
// the bone palette, the state a draw leaves, and the screen geometry.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cmath>
#include <map>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimation.h"
#include "anim3d/ModelAnimator.h"
#include "anim3d/ModelCache.h"
#include "anim3d/ModelCamera.h"
#include "database/FieldIds.h"
#include "graphicslib/GraphicsInterface.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/TestWorld.h"

namespace {

using anim3d::TModel3D;
using anim3d::TModelCache;

using namespace model_test;

class ModelPassesTest : public ::testing::Test {
 protected:
  TRecordingBackendScope backend;
  TProcessWideScope<TModelCache> cache;
  TModelCache& models = TModelCache::Instance();
  TTestWorld world;
  TPelObjRef& outfit = world.outfit;

  void Set(int32_t field, int32_t value) { outfit.SetInt(field, value, ENotifyMode::Never); }
  void SetBool(int32_t field, bool value) { outfit.SetBool(field, value, ENotifyMode::Never); }

  // The model of the fixture, set up, with every effect off.
  TModel3D* Model(const std::string& file) {
    Set(fid::OutfitModelScaleFactor, 100);
    Set(fid::OutfitModelShadow, 0);
    Set(fid::OutfitModelOutlineWidth, 1);
    Set(fid::OutfitModelAmbientOcclusion, 0);
    Set(fid::OutfitCameraAngle, 0);
    Set(fid::OutfitCameraHeight, 0);
    const std::u16string name = ModelFixtureWide(file);
    TModel3D* model = models.GetOrLoad(name, outfit, false);
    EXPECT_TRUE(model);
    if (!model) return nullptr;
    EXPECT_TRUE(models.SetUpModel(name));
    return model;
  }

  // The archive a program of the model was loaded from.
  static std::string ProgramName(const void* object) {
    return object ? static_cast<const TRecordingShader*>(object)->loadedName : "?";
  }

  // One line per indexed draw of the last frame: "<target> <program>",
  // the target named by `targets`.
  std::vector<std::string> Trace(const std::map<const void*, std::string>& targets) const {
    std::vector<std::string> lines;
    const void* target = nullptr;
    const void* program = nullptr;
    for (const TRecordedCall& call : backend->Calls()) {
      if (call.name == "Framebuffer::Bind") target = call.object;
      if (call.name == "BindBackBuffer") target = nullptr;
      if (call.name == "Shader::Use") program = call.object;
      if (call.name != "DrawIndexedTriangles") continue;
      const auto named = targets.find(target);
      lines.push_back((named == targets.end() ? std::string("?") : named->second) + " " + ProgramName(program));
    }
    return lines;
  }

  std::map<const void*, std::string> Targets(const TModel3D& model) const {
    return {{model.GetMainTarget(), "main"},
            {model.GetOutputTarget(), "output"},
            {model.GetEffectTargetA(), "A"},
            {model.GetEffectTargetB(), "B"},
            {model.GetNormalsTarget(), "normals"}};
  }
};

TEST_F(ModelPassesTest, TheOutfitSettingsGiveTheRenderValues) {
  TModel3D* model = Model("cube.gltf");
  ASSERT_TRUE(model);
  const TModelSettings& s = model->GetSettings();

  Set(fid::OutfitModelScaleFactor, -50);
  Set(fid::OutfitModelShadow, 1);
  model->Update(0);
  EXPECT_EQ(s.scale, 1.0f);
  EXPECT_GT(s.blobRadius, 0.0f);
  EXPECT_TRUE(model->GetPrograms().blobShadow);
  // Scale 0: no size, no shadow (its radius was infinite).
  Set(fid::OutfitModelScaleFactor, 0);
  model->Update(0);
  EXPECT_EQ(s.scale, 0.0f);
  EXPECT_EQ(s.blobRadius, 0.0f);
  backend->ClearCalls();
  model->Draw(0, 0);
  EXPECT_EQ(ProgramName(backend->Last("Shader::Use").object), "3d_diffuse.bin");
  for (const std::string& line : Trace(Targets(*model))) EXPECT_EQ(line, "main 3d_diffuse.bin");
  Set(fid::OutfitModelScaleFactor, 100);
  Set(fid::OutfitModelShadow, 0);

  SetBool(fid::OutfitModelShowOutline, true);
  const struct {
    int32_t width;
    int32_t passes;
    float threshold;
  } outlines[] = {{0, 5, 1.807f}, {-3, 5, 1.807f}, {10, 5, 0.07f}, {11, 5, 0.07f}, {14, 7, 0.07f}, {200, 50, 0.07f}};
  for (const auto& c : outlines) {
    Set(fid::OutfitModelOutlineWidth, c.width);
    model->Update(0);
    EXPECT_EQ(s.outlinePasses, c.passes) << c.width;
    EXPECT_NEAR(s.edgeThreshold, c.threshold, 1e-5) << c.width;
  }
  SetBool(fid::OutfitModelShowOutline, false);

  const struct {
    int32_t percent;
    float strength;
  } occlusion[] = {{30, 150.0f}, {100, 500.0f}, {250, 500.0f}};
  for (const auto& c : occlusion) {
    Set(fid::OutfitModelAmbientOcclusion, c.percent);
    model->Update(0);
    EXPECT_TRUE(s.ambientOcclusion);
    EXPECT_FLOAT_EQ(s.ambientOcclusionStrength, c.strength) << c.percent;
  }
  EXPECT_TRUE(model->GetNoiseTexture() && model->GetEffectTargetA() && model->GetEffectTargetB() &&
              model->GetNormalsTarget() && model->GetPrograms().ambientOcclusion);
  Set(fid::OutfitModelAmbientOcclusion, 0);
  model->Update(0);
  EXPECT_FALSE(s.ambientOcclusion);
  // Every resource of the effect goes, target A too (it leaked when target
  // B did not exist).
  EXPECT_FALSE(model->GetNoiseTexture() || model->GetEffectTargetA() || model->GetEffectTargetB() ||
               model->GetNormalsTarget() || model->GetPrograms().ambientOcclusion ||
               model->GetPrograms().horizontalBlur || model->GetPrograms().verticalBlur ||
               model->GetPrograms().normal);

  SetBool(fid::OutfitModelShowOutline, true);
  Set(fid::OutfitModelOutlineWidth, 10);
  model->Update(0);
  EXPECT_TRUE(model->GetEffectTargetA());
  EXPECT_FALSE(model->GetEffectTargetB());
  SetBool(fid::OutfitModelShowOutline, false);
  model->Update(0);
  EXPECT_FALSE(model->GetEffectTargetA());

  // Toon bands: 4 bands of 16 texels, the rest lit; 0 or more than 64 bands
  // light every texel.
  Set(fid::OutfitModelToonNuances, 4);
  model->Update(0);
  const auto& ramp = model->GetToonRampValues();
  for (int32_t t = 0; t < kToonRampTexels; ++t) {
    const float expected = t < 16 ? 0.0f : t < 32 ? 1.0f / 3.0f : t < 48 ? 2.0f / 3.0f : 1.0f;
    EXPECT_FLOAT_EQ(ramp[size_t(t)], expected) << t;
  }
  ASSERT_TRUE(model->GetToonRamp());
  EXPECT_EQ(model->GetToonRamp()->GetWidth(), 128);
  EXPECT_TRUE(model->GetToonRamp()->IsFloat());
  for (int32_t bands : {0, 65, 200}) {
    Set(fid::OutfitModelToonNuances, bands);
    model->Update(0);
    for (float value : model->GetToonRampValues()) EXPECT_EQ(value, 1.0f) << bands;
  }
  // The ramp is rebuilt only when the count changes.
  backend->ClearCalls();
  model->Update(0);
  EXPECT_EQ(backend->Count("Texture::CreateFloatTarget"), 0);
  // Nothing is made per update but the shadow quad's upload.
  EXPECT_EQ(backend->Count("NewTexture") + backend->Count("NewShader") + backend->Count("NewFramebuffer"), 0);
  EXPECT_EQ(backend->Count("Buffer::Upload"), 1);
}

TEST_F(ModelPassesTest, ACameraOutOfRangeWarnsOncePerValue) {
  TModel3D* model = Model("cube.gltf");
  ASSERT_TRUE(model);
  TLogCapture log(1);
  Set(fid::OutfitCameraAngle, 120);
  Set(fid::OutfitCameraHeight, -150);
  for (int frame = 0; frame < 3; ++frame) model->Update(0);
  EXPECT_EQ(log.Count("POutfitCameraAngle is out of the valid range [-90, 90]"), 1);
  Set(fid::OutfitCameraAngle, 130);
  model->Update(0);
  model->Update(0);
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("POutfitCameraAngle"), std::string::npos);
  EXPECT_EQ(log.Text().find("POutfitCameraHeight is out of the valid range [-100, 100]") != std::string::npos, true);
  // The angle is used all the same, held to 89 degrees by the eye.
  EXPECT_EQ(model->GetCamera()->GetAngle(), 130.0f);
}

TEST_F(ModelPassesTest, APlainFrameBindsTheOutputAndMainTargetsAndDrawsEachMeshOnce) {
  TModel3D* model = Model("two_meshes.gltf");
  ASSERT_TRUE(model);
  model->Update(0);
  std::unique_ptr<TFramebuffer> before = backend->NewFramebuffer();
  before->Bind();
  backend->ClearCalls();
  model->Draw(0, 0);
  std::set<const void*> bound;
  for (const TRecordedCall& call : backend->Calls())
    if (call.name == "Framebuffer::Bind") bound.insert(call.object);
  bound.erase(before.get());
  EXPECT_EQ(bound, (std::set<const void*>{model->GetOutputTarget(), model->GetMainTarget()}));
  EXPECT_EQ(Trace(Targets(*model)), (std::vector<std::string>{"main 3d_diffuse.bin", "main 3d_diffuse.bin"}));
  EXPECT_EQ(backend->Last("Framebuffer::BlitTo").object, model->GetMainTarget());
  // The state left: culling and depth off, the usual blend, the target of
  // before bound again.
  EXPECT_EQ(backend->Last("SetCulling").Text(), "SetCulling(0)");
  EXPECT_EQ(backend->Last("SetDepthTest").Text(), "SetDepthTest(0)");
  EXPECT_EQ(backend->Last("SetBlendFunc").Text(), "SetBlendFunc(5,6,0,0)");
  EXPECT_EQ(backend->renderTarget, before.get());
  // The main target's clear and the resolve keep to the drawn area; the
  // mipmaps wait for a reduced draw of the picture.
  EXPECT_EQ(backend->Count("EnableScissor"), 2);
  EXPECT_EQ(backend->Count("DisableScissor"), 2);
  EXPECT_EQ(backend->Count("Framebuffer::GenerateMipmaps"), 0);
  EXPECT_TRUE(model->HasStaleMipmaps());
}

// The area the main target is cleared and resolved in holds every posed
// vertex of the skinned strip, frame after frame; an outline (whose passes
// cover the whole target) takes the whole target.
TEST_F(ModelPassesTest, TheClearedAndResolvedAreaHoldsThePosedModel) {
  TModel3D* strip = Model("strip.gltf");
  ASSERT_TRUE(strip && strip->GetAnimator());
  const aiScene* scene = strip->GetScene();
  const aiNode* node = nullptr;
  std::vector<const aiNode*> nodes{scene->mRootNode};
  while (!nodes.empty() && !node) {
    const aiNode* n = nodes.back();
    nodes.pop_back();
    if (n->mNumMeshes > 0 && n->mMeshes[0] == 0) node = n;
    for (unsigned c = 0; c < n->mNumChildren; ++c) nodes.push_back(n->mChildren[c]);
  }
  ASSERT_TRUE(node);
  const aiMesh& mesh = *scene->mMeshes[0];
  ASSERT_GT(mesh.mNumBones, 1u);
  ASSERT_GT(scene->mNumAnimations, 0u);
  const float speed = float(scene->mAnimations[0]->mTicksPerSecond);
  int32_t widths = 0;
  for (const double ms : {0.0, 250.0, 500.0, 1000.0, 1500.0}) {
    strip->Update(-90);  // face on
    backend->ClearCalls();
    strip->Draw(ms, speed);
    ASSERT_EQ(backend->Count("EnableScissor"), 2);
    const std::vector<double> area = backend->Last("EnableScissor").args;
    ASSERT_EQ(area.size(), 4u);
    EXPECT_LT(area[2] * area[3], double(kModelTargetSize) * kModelTargetSize / 2);
    widths += int32_t(area[2]);
    // The strip posed as the vertex program poses it.
    const std::vector<aiMatrix4x4> bones = strip->GetAnimator()->GetBoneMatrices(node, 0);
    ASSERT_EQ(bones.size(), mesh.mNumBones);
    std::vector<aiVector3D> posed(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
      for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w) {
        const aiVertexWeight& weight = mesh.mBones[b]->mWeights[w];
        posed[weight.mVertexId] += (bones[b] * mesh.mVertices[weight.mVertexId]) * weight.mWeight;
      }
    }
    const TModelCamera& camera = *strip->GetCamera();
    const TMatrix4 mvp = MatrixProduct(camera.GetProjection(), camera.GetView(), strip->GetSettings().modelMatrix);
    for (const aiVector3D& p : posed) {
      const TVector4 clip = mvp * TVector4(p.x, p.y, p.z, 1.0f);
      const double x = (clip.x / clip.w + 1.0) * 0.5 * kModelTargetSize;
      const double y = (clip.y / clip.w + 1.0) * 0.5 * kModelTargetSize;
      EXPECT_GE(x, area[0]) << ms;
      EXPECT_LE(x, area[0] + area[2]) << ms;
      EXPECT_GE(y, area[1]) << ms;
      EXPECT_LE(y, area[1] + area[3]) << ms;
    }
  }
  EXPECT_GT(widths, 0);

  SetBool(fid::OutfitModelShowOutline, true);
  strip->Update(0);
  backend->ClearCalls();
  strip->Draw(500, 0);
  EXPECT_EQ(backend->Count("EnableScissor"), 0);
}

// The cube's picture drawn through a handle by a renderer of 320 x 240.
class ModelPictureTest : public ModelPassesTest {
 protected:
  void SetUp() override {
    TSize render(320, 240);
    TRect viewport;
    ASSERT_TRUE(renderer->Init(TSize(640, 480), render, viewport));
    model = Model("cube.gltf");
    ASSERT_TRUE(model);
    handle = model->CreateAnimation(0);
    ASSERT_TRUE(handle);
  }
  void TearDown() override {
    if (handle) model->ReleaseAnimation(handle);
  }

  std::unique_ptr<TGraphicsInterface> renderer =
      std::make_unique<TGraphicsInterface>(false, 1, false, false, false, TSize(800, 600));
  TProcessWideScope<TGraphicsInterface> installedRenderer{renderer.get()};
  std::unique_ptr<TShader> program = backend->NewShader();  // a game's program
  TModel3D* model = nullptr;
  anim3d::TModelAnimation* handle = nullptr;
};

// A model animation renders when its picture is drawn, and not at all for
// a picture wholly beside the render target (the draw's state is left all
// the same); a game's program may move the corners, so it always renders.
TEST_F(ModelPictureTest, APictureBesideTheRenderTargetIsNeitherRenderedNorDrawn) {
  renderer->SetProjection(0.0f, 0.0f);
  const TMatrix4 projection = renderer->GetProjection();
  ASSERT_TRUE(std::isfinite(projection.m[0]) && projection.m[0] > 0.0f);
  struct TCase {
    TPoint position;
    float scale;
    TShader* shader;
    int rendered;
  };
  const TCase cases[] = {{TPoint(0, 0), 1.0f, nullptr, 1},       {TPoint(-1000, 0), 1.0f, nullptr, 1},
                         {TPoint(-1100, 0), 1.0f, nullptr, 0},   {TPoint(5000, 0), 1.0f, nullptr, 0},
                         {TPoint(0, -2000), 1.0f, nullptr, 0},   {TPoint(0, 700), 1.0f, nullptr, 0},
                         {TPoint(-600, 0), 0.5f, nullptr, 0},    {TPoint(-400, 0), 0.5f, nullptr, 1},
                         {TPoint(5000, 0), 1.0f, program.get(), 1}};
  for (const TCase& c : cases) {
    model->Update(0);
    backend->ClearCalls();
    handle->Draw(0, 0);
    EXPECT_EQ(backend->Count("Framebuffer::BlitTo"), 0) << "the draw only poses";
    handle->DrawSprite(TMatrix3(), c.position, 1.0f, 0xFFFFFF, c.scale, c.shader);
    EXPECT_EQ(backend->Count("Framebuffer::BlitTo"), c.rendered) << c.position.x << ", " << c.position.y;
    EXPECT_EQ(backend->Last("SetCulling").Text(), "SetCulling(0)");
    // (The picture's own draw sets its blend.)
    if (!c.rendered) {
      EXPECT_EQ(backend->Last("SetBlendFunc").Text(), "SetBlendFunc(5,6,0,0)");
    }
    // A second draw of the picture renders nothing more.
    handle->DrawSprite(TMatrix3(), c.position, 1.0f, 0xFFFFFF, c.scale, c.shader);
    EXPECT_EQ(backend->Count("Framebuffer::BlitTo"), c.rendered);
  }
}

// The output's mipmaps are made where the picture is drawn reduced (a
// smaller scale, a shrinking transform, a game's program), once per drawn
// frame, and not for a draw at full size or larger, turned or not.
TEST_F(ModelPictureTest, TheOutputMipmapsAreMadeForAReducedDrawOfThePicture) {
  struct TCase {
    TMatrix3 transform;
    float scale;
    TShader* shader;
    int made;
  };
  const TCase cases[] = {{TMatrix3(), 1.0f, nullptr, 0},
                         {TMatrix3::Scaling(2.0f, 1.5f), 1.0f, nullptr, 0},
                         {TMatrix3::RotationZ(0.7f), 1.0f, nullptr, 0},
                         {TMatrix3(), 0.5f, nullptr, 1},
                         {TMatrix3::Scaling(1.0f, 0.9f), 1.0f, nullptr, 1},
                         {TMatrix3::Scaling(2.0f, 2.0f), 0.25f, nullptr, 1},
                         {TMatrix3(), 1.0f, program.get(), 1}};
  for (const TCase& c : cases) {
    model->Update(0);
    model->Draw(0, 0);
    backend->ClearCalls();
    handle->DrawSprite(c.transform, TPoint(0, 0), 1.0f, 0xFFFFFF, c.scale, c.shader);
    handle->DrawSprite(c.transform, TPoint(0, 0), 1.0f, 0xFFFFFF, c.scale, c.shader);
    EXPECT_EQ(backend->Count("Framebuffer::GenerateMipmaps"), c.made) << c.scale;
  }
}

TEST_F(ModelPassesTest, TheOutlineDilatesBetweenTheEffectTargetsForMoreThanFivePasses) {
  TModel3D* model = Model("cube.gltf");
  ASSERT_TRUE(model);
  SetBool(fid::OutfitModelShowOutline, true);
  Set(fid::OutfitModelOutlineWidth, 10);
  model->Update(0);
  backend->ClearCalls();
  model->Draw(0, 0);
  EXPECT_EQ(Trace(Targets(*model)), (std::vector<std::string>{"normals 3d_normal.bin", "main 3d_diffuse.bin",
                                                               "A 3d_edge.bin", "main 3d_blur.bin"}));
  const auto edge = dynamic_cast<TRecordingShader&>(*model->GetPrograms().edge).Uniform("threshold");
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_NEAR(edge[0], 0.07f, 1e-6);

  Set(fid::OutfitModelOutlineWidth, 14);
  model->Update(0);
  backend->ClearCalls();
  model->Draw(0, 0);
  EXPECT_EQ(Trace(Targets(*model)),
            (std::vector<std::string>{"normals 3d_normal.bin", "main 3d_diffuse.bin", "A 3d_edge.bin",
                                      "B 3d_dilation.bin", "A 3d_dilation.bin", "main 3d_blur.bin"}));
}

TEST_F(ModelPassesTest, EffectPassesRunInTheirOrderAndProjectedShadowProgramsGoWithTheirMode) {
  TModel3D* model = Model("cube.gltf");
  ASSERT_TRUE(model);
  Set(fid::OutfitModelShadow, 2);
  Set(fid::OutfitModelAmbientOcclusion, 50);
  model->Update(0);
  backend->ClearCalls();
  model->Draw(0, 0);
  EXPECT_EQ(Trace(Targets(*model)),
            (std::vector<std::string>{"A 3d_geomonly.bin", "normals 3d_normal.bin", "main 3d_diffuse.bin",
                                      "main 3d_shadowproj.bin", "A 3d_ao.bin", "B 3d_blurhori.bin",
                                      "main 3d_blurvert.bin"}));
  EXPECT_EQ(backend->Last("SetBlendFunc").Text(), "SetBlendFunc(5,6,0,0)");

  Set(fid::OutfitModelShadow, 0);
  Set(fid::OutfitModelAmbientOcclusion, 0);
  model->Update(0);
  EXPECT_FALSE(model->GetPrograms().projectedShadow);
  EXPECT_FALSE(model->GetPrograms().geometryOnly);
  EXPECT_FALSE(model->GetEffectTargetA());

  // A program that does not load is reported once and stays attached.
  backend->failingShaders.insert("3d_blobshadow.bin");
  Set(fid::OutfitModelShadow, 1);
  TLogCapture log(1);
  model->Update(0);
  model->Update(0);
  EXPECT_EQ(log.Count("Error creating shader m_pBlobShadowShader for model \""), 1);
}

TEST_F(ModelPassesTest, TheBonePaletteCarriesSixtyMatricesAndAMismatchSkipsTheMeshOneFrame) {
  TModel3D* model = Model("bones70.gltf");
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetMeshes()[0].boneCount, 70u);
  model->Update(0);
  backend->ClearCalls();
  model->Draw(0, 0);
  auto& diffuse = dynamic_cast<TRecordingShader&>(*model->GetDiffuseShader());
  const std::vector<float> palette = diffuse.Uniform("boneMatrices");
  ASSERT_EQ(palette.size(), 60u * 16u);
  // Bone j's skinning matrix is a move by j / 10 along x: column-major, the
  // move lands in element 12 of entry j; bones 60 to 69 are not uploaded.
  ASSERT_TRUE(model->GetAnimator());
  for (size_t j : {size_t(0), size_t(1), size_t(59)}) {
    EXPECT_NEAR(palette[j * 16 + 12], float(j) / 10.0f, 1e-5) << j;
    EXPECT_EQ(palette[j * 16 + 3], 0.0f) << j;
    EXPECT_EQ(palette[j * 16 + 15], 1.0f) << j;
  }
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 1);

  // The strip with its animator: the list does not fit the mesh for one
  // frame, which then lacks the mesh.
  TModel3D* strip = Model("strip.gltf");
  ASSERT_TRUE(strip && strip->GetAnimator());
  strip->Update(0);
  aiMesh* mesh = strip->GetScene()->mMeshes[0];
  const unsigned held = mesh->mNumBones;
  mesh->mNumBones = 1;
  backend->ClearCalls();
  strip->Draw(500, 0);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 0);
  mesh->mNumBones = held;
  backend->ClearCalls();
  strip->Draw(500, 0);
  EXPECT_EQ(backend->Count("DrawIndexedTriangles"), 1);
}

TEST_F(ModelPassesTest, TheDrawRectangleAndTheHitTestFollowTheProjectedBounds) {
  // A model not yet set up is hit nowhere.
  TModel3D* imported = models.GetOrLoad(ModelFixtureWide("quad.gltf"), outfit, false);
  ASSERT_TRUE(imported);
  EXPECT_FALSE(imported->HitTest(TPoint(512, 512), TRect(0, 0, 1024, 1024)));
  TModel3D* model = Model("cube.gltf");
  ASSERT_TRUE(model);
  model->Update(0);
  const float* b = model->GetScreenBounds();
  ASSERT_LT(b[0], b[2]);
  ASSERT_LT(b[3], b[1]);
  const TRect shown(100, 50, 1024, 1024);
  const TRect rect = model->GetDrawRect(shown);
  EXPECT_GT(rect.x, shown.x);
  EXPECT_LT(rect.width, 1024);
  EXPECT_GE(rect.x + rect.width, shown.x + int32_t(b[2] * 1024));
  EXPECT_GT(rect.y, shown.y);
  // Wider than 1024 pixels, or sticking out: the rectangle as given.
  const TRect wide(0, 0, 4096, 4096);
  EXPECT_EQ(model->GetDrawRect(wide).x, 0);
  EXPECT_EQ(model->GetDrawRect(wide).width, 4096);
  const TRect tiny(10, 10, 20, 20);
  const TRect same = model->GetDrawRect(tiny);
  EXPECT_EQ(same.x, 10);
  EXPECT_EQ(same.width, 20);
  EXPECT_EQ(same.height, 20);

  // A point inside the bounds hits, one outside does not.
  const TPoint centre(shown.x + int32_t((b[0] + b[2]) * 512), shown.y + int32_t((2.0f - b[1] - b[3]) * 512));
  EXPECT_TRUE(model->HitTest(centre, shown));
  EXPECT_TRUE(rect.Contains(centre)) << "the draw rectangle holds the model";
  EXPECT_FALSE(model->HitTest(TPoint(shown.x + 2, shown.y + 2), shown));
  EXPECT_FALSE(model->HitTest(TPoint(shown.x + int32_t(b[2] * 1024) + 3, centre.y), shown));
  // The origin projects inside the picture.
  const TPoint origin = model->GetScreenPoint();
  EXPECT_GT(origin.x, 0);
  EXPECT_LT(origin.x, 1024);
}

}  // namespace
