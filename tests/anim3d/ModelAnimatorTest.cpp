// Bone animation, the model camera and the animation handles: evaluation
// times, key cursors and their wrap, the strip's bone matrices against
// hand-computed products, the eye's elevation and the projection.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cmath>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimation.h"
#include "anim3d/ModelAnimator.h"
#include "anim3d/ModelCamera.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

using anim3d::TModel3D;
using anim3d::TModelAnimation;

using namespace model_test;

// The x translation the animator gave the node named.
float AnimatedX(const TModelAnimator& animator, const aiScene& scene, const char* name) {
  // In assimp's row-major matrix a4 is the end of the first row, the x translation. A node the
  // animator does not know gives NAN, which fails any comparison made with it, so a missing node
  // cannot pass as an unmoved one.
  const TModelAnimNode* node = animator.FindNode(scene.mRootNode->FindNode(name));
  return node ? node->localTransform.a4 : NAN;
}

// The keys move the node from x 0 at tick 0 to x 50 at tick 50, so its x equals the tick and
// checks the interpolation along with the time. The last case is 0.4 s * 100 = 40 ticks, below the
// duration and so not wrapped.
TEST(ModelAnimator, TimeIsMillisecondsTimesTicksPerSecondWrappedAtTheDuration) {
  auto scene = MakeScene();
  AddNode(*scene, "Mover");
  AddAnimation(*scene, "Mover", 50.0, 25.0, {{0.0, 0.0f}, {50.0, 50.0f}});
  auto animator = BuildModelAnimator(scene.get(), 0);
  const struct {
    double ms;
    float speed;
    double tick;
  } cases[] = {
      {2500, 25.0f, 12.5},  // 62.5 ticks, modulo 50
      {1000, 0.0f, 15.0},   // speed 0 counts 15 ticks per second
      {400, 100.0f, 40.0},
  };
  for (const auto& c : cases) {
    EvaluateModelAnimation(*animator, c.ms, c.speed);
    EXPECT_DOUBLE_EQ(animator->GetLastTime(), c.tick) << c.ms << " ms at " << c.speed;
    EXPECT_NEAR(AnimatedX(*animator, *scene, "Mover"), float(c.tick), 1e-4f);
  }
}

TEST(ModelAnimator, KeysInterpolateTowardsTheFirstAfterTheLastAndHoldOnEqualTimes) {
  auto scene = MakeScene();
  AddNode(*scene, "Wrap");
  AddNode(*scene, "Same");
  // Wrap: keys at 0 and 10 of a 20-tick animation; from 10 on the last key
  // moves towards the first over the 10 ticks to the end.
  AddAnimation(*scene, "Wrap", 20.0, 1.0, {{0.0, 0.0f}, {10.0, 10.0f}});
  // Same: two keys at tick 5; before them the first one's value holds.
  AddAnimation(*scene, "Same", 20.0, 1.0, {{5.0, 3.0f}, {5.0, 8.0f}});
  auto animator = BuildModelAnimator(scene.get(), 0);
  EXPECT_EQ(EvaluateModelAnimation(*animator, 15000, 1.0f), 1);
  // Tick 15 is halfway from the key at 10 to the end at 20, so x is halfway from 10 back to 0.
  EXPECT_NEAR(AnimatedX(*animator, *scene, "Wrap"), 5.0f, 1e-5f);
  EvaluateModelAnimation(*animator, 5000, 1.0f);  // time went back: the cursor starts again
  // Tick 5 also gives 5, but on the rising part between the keys at 0 and 10. A cursor left at the
  // last key would not find this pair.
  EXPECT_NEAR(AnimatedX(*animator, *scene, "Wrap"), 5.0f, 1e-5f);

  animator->SetAnimationIndex(1);
  EXPECT_EQ(EvaluateModelAnimation(*animator, 2000, 1.0f), 0);
  // The two keys are no time apart, so a fraction between them would divide by zero. The exact
  // comparison shows that the first value is taken as it is.
  EXPECT_EQ(AnimatedX(*animator, *scene, "Same"), 3.0f);
  // Out of range: animation 0 without channels; nothing is evaluated.
  animator->SetAnimationIndex(-1);
  EXPECT_EQ(EvaluateModelAnimation(*animator, 15000, 1.0f), 0);
  // The node is still found, as a lost one would read NAN, and its x is 0 where the first
  // animation would give 5 at this time.
  EXPECT_EQ(AnimatedX(*animator, *scene, "Wrap"), 0.0f);
}

// Wraps assimp's call, which writes to an argument, so that translations can stand inside a matrix
// product.
aiMatrix4x4 Translation(float x, float y, float z) {
  aiMatrix4x4 m;
  aiMatrix4x4::Translation(aiVector3D(x, y, z), m);
  return m;
}

TEST(ModelAnimator, StripBoneMatricesAreTheHandComputedProducts) {
  const std::vector<uint8_t> bytes = ReadBytes(ModelFixture("strip.gltf"));
  std::string error;
  // The imported object owns the scene; the references and node pointers below are valid only
  // while it lives.
  auto imported = ImportModelScene(bytes.data(), bytes.size(), error);
  ASSERT_TRUE(imported) << error;
  const aiScene& scene = *imported->Get();
  ASSERT_EQ(scene.mNumAnimations, 1u);
  // The file's own rate is passed as the speed, so the milliseconds below are real time in the
  // file's animation.
  const double tps = scene.mAnimations[0]->mTicksPerSecond;
  auto animator = BuildModelAnimator(&scene, 0);
  const aiNode* strip = scene.mRootNode->FindNode("Strip");
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->mNumMeshes, 1u);
  const aiMesh& mesh = *scene.mMeshes[strip->mMeshes[0]];
  ASSERT_EQ(mesh.mNumBones, 2u);

  // At a quarter of the two seconds Bone0 has moved by 0.25 and Bone1 turned
  // 45 degrees about z, halfway to its key at one second.
  for (double seconds : {0.5, 1.5}) {
    EvaluateModelAnimation(*animator, seconds * 1000.0, float(tps));
    const std::vector<aiMatrix4x4>& bones = animator->GetBoneMatrices(strip, 0);
    ASSERT_EQ(bones.size(), 2u);
    aiMatrix4x4 turn;
    aiMatrix4x4::RotationZ(float(M_PI / 4.0), turn);
    const aiMatrix4x4 bone0 = Translation(float(seconds / 2.0), 0, 0);
    // Read from the right: move the joint at (0, 1, 0) to the origin, turn, move it back, then add
    // Bone0's shift. Another order would turn the bone about the wrong point.
    const aiMatrix4x4 bone1 = bone0 * Translation(0, 1, 0) * turn * Translation(0, -1, 0);
    for (uint32_t b = 0; b < 2; ++b) {
      // Expected matrices are picked by bone name, so the order of bones in the mesh does not
      // matter.
      const std::string name = mesh.mBones[b]->mName.C_Str();
      const aiMatrix4x4& expected = name == "Bone0" ? bone0 : bone1;
      for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(bones[b][i / 4][i % 4], expected[i / 4][i % 4], 1e-5f) << seconds << " s " << name << " " << i;
    }
  }
  // A node without meshes, or past its meshes, hands the list back unchanged.
  const size_t before = animator->GetBoneMatrices(strip, 1).size();
  // Strip has one mesh, so index 1 is past its end and the two matrices of the last valid call are
  // still there.
  EXPECT_EQ(before, 2u);
}

TEST(ModelCamera, ElevationIsHeldTo89DegreesAndTheProjectionUsesTanOf22Point5Radians) {
  // With no back end set, the projection checked first is the one that is not mirrored.
  TProcessWideScope<TGraphicsSubSystem> noBackEnd(static_cast<TGraphicsSubSystem*>(nullptr));
  auto eyeAt = [](float angle) {
    TModelCamera camera;
    SetModelCamera(camera, 0.5f, angle);
    UpdateModelCameraEye(camera);
    return camera.GetEye();
  };
  const struct { float asked, placed; } cases[] = {{90, 89}, {120, 89}, {-90, -89}, {-400, -89}, {30, 30}};
  for (const auto& c : cases) {
    const TVector3 eye = eyeAt(c.asked);
    // The eye circles at distance 2 around height 0.5, and a positive angle lowers it. For 30
    // degrees, y = 2 * -0.5 + 0.5 = -0.5 and z is about 1.73.
    const float b = -c.placed * 3.1415927f / 180.0f;
    EXPECT_FLOAT_EQ(eye.x, 0.0f);
    EXPECT_FLOAT_EQ(eye.y, 2.0f * std::sin(b) + 0.5f) << c.asked;
    EXPECT_FLOAT_EQ(eye.z, 2.0f * std::cos(b)) << c.asked;
  }

  TModelCamera camera;
  EXPECT_TRUE(camera.TakeChanged());  // a new camera has both marked
  SetModelCamera(camera, 0.0f, 0.0f);
  // SetModelCamera has already used up the change marks. TakeChanged clears them as well, so the
  // second call after SetAngle answers false.
  EXPECT_FALSE(camera.TakeChanged());
  camera.SetAngle(10.0f);
  EXPECT_TRUE(camera.TakeChanged());
  EXPECT_FALSE(camera.TakeChanged());
  const TMatrix4 projection = camera.GetProjection();
  // The angle goes to tanf as radians; 22.5 degrees would give about 2.414 and not 1.7926. The -2
  // and -3 match the usual OpenGL depth terms for near 1 and far 3: (3 + 1) / (1 - 3) and 2 * 3 *
  // 1 / (1 - 3).
  const float expected[16] = {1.0f / tanf(22.5f), 0, 0, 0, 0, 1.0f / tanf(22.5f), 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(projection.m[i], expected[i]) << i;
  EXPECT_NEAR(projection.m[0], 1.792591f, 1e-6f);

  // Back ends that draw upside down mirror the second column.
  TRecordingBackendScope upsideDown;
  upsideDown->upsideDown = true;
  // The flag takes effect when the camera is set again, so this call must follow it.
  SetModelCamera(camera, 0.0f, 0.0f);
  EXPECT_EQ(camera.GetProjection().m[5], -expected[5]);
  EXPECT_EQ(camera.GetProjection().m[0], expected[0]);
}

TEST(ModelAnimation, FpsAndDurationFollowTheSpeedThenTheFileThen15) {
  TProcessWideScope<TGraphicsSubSystem> noBackEnd(static_cast<TGraphicsSubSystem*>(nullptr));
  TModel3D model;
  // The file gives 30 frames and no rate, so 15 applies: 30 / 15 = 2 s. A speed of 60 overrides
  // that: 30 / 60 = 0.5 s.
  const TModelAnimation fromFile(nullptr, &model, 0, 30.0, 0.0);
  EXPECT_EQ(fromFile.GetFps(0), 15.0);
  EXPECT_EQ(fromFile.GetDurationMs(0), 2000.0);
  EXPECT_EQ(fromFile.GetFps(60), 60.0);
  EXPECT_EQ(fromFile.GetDurationMs(60), 500.0);
  const TModelAnimation rounded(nullptr, &model, 0, 50.0, 24.0);
  // A negative speed counts as none given, so the file's rate of 24 is used.
  EXPECT_EQ(rounded.GetFps(-1), 24.0);
  EXPECT_EQ(rounded.GetDurationMs(0), 2083.0);  // 2083.33 + 0.5, truncated
  EXPECT_EQ(rounded.GetFrameCount(), 50);
  // Frame counts are held between 0 and the largest 32-bit integer; converting a double outside
  // the int range directly would be undefined in C++.
  EXPECT_EQ(TModelAnimation(nullptr, &model, 0, 1e300, 0.0).GetFrameCount(), 2147483647);
  EXPECT_EQ(TModelAnimation(nullptr, &model, 0, -4.0, 0.0).GetFrameCount(), 0);
}

TEST(ModelAnimation, HandlesAreSharedByIndexAndDestroyedAtTheirLastRelease) {
  TProcessWideScope<TGraphicsSubSystem> noBackEnd(static_cast<TGraphicsSubSystem*>(nullptr));
  auto model = std::make_shared<TModel3D>();
  ASSERT_TRUE(model->Import(ModelFixtureWide("two_meshes.gltf"), TPelObjRef()));
  ASSERT_EQ(model->GetScene()->mNumAnimations, 2u);

  // Index 3 does not exist, so each call makes a handle of its own with index -1. Only handles for
  // existing animations are shared.
  TModelAnimation* missing = model->CreateAnimation(3);
  TModelAnimation* missingAgain = model->CreateAnimation(3);
  EXPECT_NE(missing, missingAgain);
  EXPECT_EQ(missing->GetAnimationIndex(), -1);
  EXPECT_EQ(missingAgain->GetAnimationIndex(), -1);
  EXPECT_EQ(missing->GetDuration(), 0.0);
  EXPECT_EQ(missing->GetFps(0), 15.0);

  TModelAnimation* slide = model->CreateAnimation(1);
  EXPECT_EQ(model->CreateAnimation(1), slide);
  EXPECT_EQ(slide->GetUseCount(), 2);
  EXPECT_EQ(slide->GetAnimationIndex(), 1);
  EXPECT_EQ(slide->GetDuration(), 1000.0);
  EXPECT_EQ(slide->GetFps(0), 1000.0);
  EXPECT_EQ(slide->GetModelName(), model->GetName());
  EXPECT_EQ(slide->GetPicture(), model->GetPicture());
  // The model counts uses, not handles: two missing ones plus slide taken twice make 4, while the
  // list holds 3 entries.
  EXPECT_EQ(model->GetUseCount(), 4);
  EXPECT_EQ(model->GetAnimations().size(), 3u);

  // Creating a handle does not select its animation; Activate does.
  EXPECT_FALSE(slide->IsCurrent());
  slide->Activate();
  EXPECT_TRUE(slide->IsCurrent());
  EXPECT_EQ(model->GetCurrentAnimationIndex(), 1);

  // The return value is the model's remaining use count. Slide still has one use after this, so
  // its pointer may be read once more below.
  EXPECT_EQ(model->ReleaseAnimation(slide), 3);
  EXPECT_EQ(model->GetAnimations().size(), 3u);
  EXPECT_EQ(slide->GetUseCount(), 1);
  EXPECT_EQ(model->ReleaseAnimation(slide), 2);
  EXPECT_EQ(model->GetAnimations().size(), 2u);
  // Slide is destroyed by now, so its pointer serves only as an address to compare and must not be
  // dereferenced.
  for (const auto& handle : model->GetAnimations()) EXPECT_NE(handle.get(), slide);
  model->ReleaseAnimation(missing);
  model->ReleaseAnimation(missingAgain);
  EXPECT_TRUE(model->GetAnimations().empty());
  EXPECT_EQ(model->GetUseCount(), 0);
}

}  // namespace
