// Our skeleton runtime on the Python-written fixtures: what it reads, how it
// poses, and what it refuses.
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "anim3d/spine/Animation.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"
#include "anim3d/spine/SkeletonJson.h"
#include "tests/anim3d/SkeletonTestSupport.h"

using namespace skeleton_test;

namespace {

// Absolute tolerance for values that went through matrix products and atlas divisions, where exact
// float equality would be too strict.
constexpr float kTolerance = 1e-4f;
// About 0.7071, which is both the sine and the cosine of 45 degrees. The half-time pose of "wave"
// is expressed with it.
const float kHalf = std::sqrt(0.5f);

// The hero skeleton read over one of its atlases; y grows downward.
class SkeletonRuntime : public ::testing::Test {
 protected:
  // Builds the chain from atlas through data to skeleton, and may be called again to change the
  // atlas. Pointers taken from an earlier read die with the objects replaced here. The function
  // returns void because the ASSERT macros leave it with a bare return.
  void Read(const std::string& atlasName) {
    const std::string atlasText = ReadFixture(atlasName);
    atlas = std::make_unique<spine::Atlas>(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, true);
    ASSERT_EQ(atlas->getError(), "");
    spine::SkeletonJson json(atlas.get());
    data.reset(json.readSkeletonData(ReadFixture("hero.json").c_str()));
    ASSERT_TRUE(data) << json.getError();
    EXPECT_EQ(json.getUnsupported(), "");
    skeleton = std::make_unique<spine::Skeleton>(data.get());
    // The skin is set before the setup pose because setToSetupPose picks the slots' attachments
    // through the current skin.
    skeleton->setSkin(data->getSkins().front().get());
    skeleton->setToSetupPose();
  }
  void SetUp() override {
    // The y direction is static, shared by all skeletons in the process, so TearDown has to put it
    // back for tests outside this fixture.
    spine::Bone::setYDown(true);
    Read("hero.atlas");
  }
  void TearDown() override { spine::Bone::setYDown(false); }

  // Poses animation `name` at `time` from the setup pose.
  void PoseAt(const std::string& name, float time, bool loop = false) {
    // Starting from the setup pose keeps an earlier call from leaking in, since tests pose the
    // same skeleton several times and also backwards in time. The world transform comes last
    // because it is computed from the local values that apply has just written.
    skeleton->setToSetupPose();
    data->findAnimation(name)->apply(*skeleton, time, loop);
    skeleton->updateWorldTransform();
  }
  spine::Bone& BoneNamed(const std::string& name) { return *skeleton->findBone(name); }
  spine::MeshAttachment& Body() {
    // Slot index 1 is "body" in the hero skeleton. The static_cast is unchecked and relies on that
    // attachment being a mesh.
    return *static_cast<spine::MeshAttachment*>(data->getDefaultSkin()->getAttachment(1, "body"));
  }

  // Declaration order matters: members are destroyed in reverse, so the skeleton goes before the
  // data it was built on, and the data before the atlas its attachments were read over.
  std::unique_ptr<spine::Atlas> atlas;
  std::unique_ptr<spine::SkeletonData> data;
  std::unique_ptr<spine::Skeleton> skeleton;
};

// The arguments are the rows of the world matrix and then the origin: x' = a*x + b*y + worldX and
// y' = c*x + d*y + worldY. A flipped y axis therefore shows as negated c, d and worldY.
void ExpectBone(const spine::Bone& bone, float a, float b, float c, float d, float x, float y) {
  EXPECT_NEAR(bone.a, a, kTolerance) << bone.getData().name;
  EXPECT_NEAR(bone.b, b, kTolerance) << bone.getData().name;
  EXPECT_NEAR(bone.c, c, kTolerance) << bone.getData().name;
  EXPECT_NEAR(bone.d, d, kTolerance) << bone.getData().name;
  EXPECT_NEAR(bone.worldX, x, kTolerance) << bone.getData().name;
  EXPECT_NEAR(bone.worldY, y, kTolerance) << bone.getData().name;
}

// Compares only as many floats as `want` lists, so a shorter list checks a prefix. `got` must hold
// at least that many; its length is not known here.
void ExpectFloats(const float* got, std::initializer_list<float> want, const char* what) {
  size_t i = 0;
  for (float value : want) {
    EXPECT_NEAR(got[i], value, kTolerance) << what << " [" << i << "]";
    ++i;
  }
}

TEST_F(SkeletonRuntime, ReadsCountsNamesAndDurationsWithEitherAtlasForm) {
  for (const char* atlasName : {"hero.atlas", "hero4.atlas"}) {
    SCOPED_TRACE(atlasName);
    Read(atlasName);
    ASSERT_EQ(atlas->getPages().size(), 1u);
    EXPECT_EQ(atlas->getPages()[0]->name, "hero.png");
    EXPECT_EQ(atlas->getPages()[0]->width, 128);
    EXPECT_EQ(atlas->getRegions().size(), 3u);
    EXPECT_EQ(data->getBones().size(), 3u);
    EXPECT_EQ(data->getBones()[2]->parent, data->getBones()[1].get());
    ASSERT_EQ(data->getSlots().size(), 2u);
    EXPECT_EQ(data->getSlots()[1]->name, "body");
    ASSERT_EQ(data->getSkins().size(), 2u);
    EXPECT_EQ(data->getSkins()[1]->getName(), "red");
    EXPECT_EQ(data->getDefaultSkin(), data->getSkins()[0].get());
    ASSERT_EQ(data->getAnimations().size(), 2u);
    EXPECT_EQ(data->getAnimations()[0]->getName(), "wave");
    EXPECT_FLOAT_EQ(data->getAnimations()[0]->getDuration(), 1.0f);
    EXPECT_EQ(data->getAnimations()[1]->getName(), "walk");
    EXPECT_FLOAT_EQ(data->getAnimations()[1]->getDuration(), 2.0f);
    EXPECT_EQ(data->version, "3.8.99");
    EXPECT_TRUE(Body().getRTTI().instanceOf(spine::VertexAttachment::rtti));
    EXPECT_FALSE(Body().getRTTI().isExactly(spine::RegionAttachment::rtti));
    EXPECT_EQ(Body().getRendererObject(), atlas->getPages()[0]->getRendererObject());
  }
}

// Every broken fixture is one fault in an otherwise good text.
TEST_F(SkeletonRuntime, BrokenTextsGiveNoDataAndAnErrorText) {
  // Counted so that a folder with few or no files cannot let the loop pass without testing
  // anything.
  int cases = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FixturePath("broken"))) {
    const std::string name = "broken/" + entry.path().filename().string();
    SCOPED_TRACE(name);
    // A new reader for each file, so the error text checked below can only come from that file.
    spine::SkeletonJson json(atlas.get());
    std::unique_ptr<spine::SkeletonData> broken(json.readSkeletonData(ReadFixture(name).c_str()));
    EXPECT_FALSE(broken);
    EXPECT_NE(json.getError(), "");
    ++cases;
  }
  EXPECT_GE(cases, 20);
  spine::SkeletonJson json(atlas.get());
  // The offset counts from zero: the opening bracket is at 10 and the unexpected closing brace at
  // 11.
  EXPECT_FALSE(json.readSkeletonData("{\"bones\": [}"));
  EXPECT_NE(json.getError().find("JSON parse error at offset 11"), std::string::npos) << json.getError();
  // Well-formed JSON, but the top level is an array and not an object.
  EXPECT_FALSE(json.readSkeletonData("[1]"));
  EXPECT_FALSE(json.readSkeletonData(nullptr));
}

TEST_F(SkeletonRuntime, UnknownRegionOfTheAtlasFailsTheRead) {
  // A valid atlas with the single region "other". It must load without error, so that the failure
  // below comes from looking up the region that the arm attachment names.
  const std::string atlasText = "\npage.png\nsize: 4,4\nother\n  xy: 0, 0\n  size: 1, 1\n";
  spine::Atlas small(atlasText.data(), static_cast<int>(atlasText.size()), "", nullptr, true);
  ASSERT_EQ(small.getError(), "");
  spine::SkeletonJson json(&small);
  EXPECT_FALSE(json.readSkeletonData(ReadFixture("hero.json").c_str()));
  EXPECT_EQ(json.getError(), "Region not found in atlas: arm/left (region attachment: arm)");
}

// At t = 0.5: upper rotated 45 degrees (linear 0 -> 90), lower translated by
// the first key (5, -5) (stepped) and scaled by 1 + 0.125 (bezier whose x is
// t, y(0.5) = 0.125) of (1, 2) -> (1.125, 1.25). The root flips y.
TEST_F(SkeletonRuntime, WorldTransformsOfTheChainAtHalfTime) {
  PoseAt("wave", 0.5f);
  ExpectBone(BoneNamed("root"), 1, 0, 0, -1, 0, 0);
  // A 45 degree rotation has the rows (h, -h) and (h, h), with h = kHalf. The root's flip negates
  // the second row, giving (-h, -h).
  ExpectBone(BoneNamed("upper"), kHalf, -kHalf, -kHalf, -kHalf, 0, 0);
  // (55, -5) in upper's space; scale (1.125, 1.25) under upper's matrix.
  ExpectBone(BoneNamed("lower"), kHalf * 1.125f, -kHalf * 1.25f, -kHalf * 1.125f, -kHalf * 1.25f, kHalf * 60,
             -kHalf * 50);

  // The local pose stays as it was; only the world transform is computed again. Without the flip
  // c, d and the y origin change sign, and the skeleton's position (3, 4) is added to the origin.
  spine::Bone::setYDown(false);
  skeleton->setX(3);
  skeleton->setY(4);
  skeleton->updateWorldTransform();
  ExpectBone(BoneNamed("lower"), kHalf * 1.125f, -kHalf * 1.25f, kHalf * 1.125f, kHalf * 1.25f, 3 + kHalf * 60,
             4 + kHalf * 50);
}

TEST_F(SkeletonRuntime, RegionCornersAndAtlasUvs) {
  // arm/left: rotated on the page at (2, 2), 50 x 10, page 128 x 64.
  auto& arm = *static_cast<spine::RegionAttachment*>(skeleton->findSlot("arm")->getAttachment());
  // Corners run lower left, upper left, upper right, lower right, in the bone's space with y up.
  // The uvs follow the same corner order.
  ExpectFloats(arm.getOffset(), {0, -5, 0, 5, 50, 5, 50, -5}, "offsets");
  // Being rotated, the 50 x 10 picture covers 10 x 50 on the page, so the far edges are 2 + 10 =
  // 12 and 2 + 50 = 52.
  const float u = 2 / 128.f, v = 2 / 64.f, u2 = 12 / 128.f, v2 = 52 / 64.f;
  ExpectFloats(arm.getUVs(), {u, v, u2, v, u2, v2, u, v2}, "rotated uvs");
  // Read leaves the skeleton in its setup pose without world matrices, so they have to be computed
  // before any world vertices.
  skeleton->updateWorldTransform();
  float world[8];
  arm.computeWorldVertices(skeleton->findSlot("arm")->getBone(), world, 0, 2);
  ExpectFloats(world, {0, 5, 0, -5, 50, -5, 50, 5}, "world corners");

  // arm/red: 40 x 8 at (60, 2) cut from 50 x 10, 6 left and 1 below.
  skeleton->setSkin("red");
  auto& red = *static_cast<spine::RegionAttachment*>(skeleton->findSlot("arm")->getAttachment());
  // Setting a skin swaps the shown attachment at once, without a new setup pose.
  ASSERT_NE(&red, &arm);
  // The uncut picture spans x 0 to 50 and y -5 to 5. Cutting 6 at the left and 1 below leaves x
  // from 6 to 6 + 40 = 46 and y from -4 to -4 + 8 = 4.
  ExpectFloats(red.getOffset(), {6, -4, 6, 4, 46, 4, 46, -4}, "trimmed offsets");
  ExpectFloats(red.getUVs(),
               {60 / 128.f, 10 / 64.f, 60 / 128.f, 2 / 64.f, 100 / 128.f, 2 / 64.f, 100 / 128.f, 10 / 64.f}, "uvs");

  // body: 30 x 20 at (20, 2) cut from 40 x 30, 4 left and 6 below (4 above):
  // the corners of the uncut picture lie outside the packed rectangle.
  const std::vector<float>& uvs = Body().uvs;
  ASSERT_EQ(uvs.size(), 8u);
  // Left is 20 - 4 = 16 and top is 2 - 4 = -2; the uncut size then gives right 16 + 40 = 56 and
  // bottom -2 + 30 = 28. The negative v is expected and must not be clamped. Three of the four
  // vertices are compared.
  ExpectFloats(uvs.data(), {16 / 128.f, -2 / 64.f, 56 / 128.f, -2 / 64.f, 56 / 128.f, 28 / 64.f}, "mesh uvs");
}

TEST_F(SkeletonRuntime, WeightedMeshWorldVertices) {
  skeleton->updateWorldTransform();
  spine::Slot& slot = *skeleton->findSlot("body");
  ASSERT_EQ(slot.getAttachment(), &Body());
  // Counts the floats of the result, two for each of four vertices, however many bone weights a
  // vertex has.
  ASSERT_EQ(Body().worldVerticesLength, 8u);
  float world[8];
  Body().computeWorldVertices(slot, 0, 8, world, 0, 2);
  // root (0, 0); upper (10, 0); half upper (20, 0), half lower (0, 0) at
  // (50, 0); lower (0, 10) -> y flipped.
  ExpectFloats(world, {0, 0, 10, 0, 35, 0, 50, -10}, "mesh");
  float tail[4];
  // Start and count are in floats, not vertices, so 4 means vertex 2. Output still begins at the
  // front of the array.
  Body().computeWorldVertices(slot, 4, 4, tail, 0, 2);
  ExpectFloats(tail, {35, 0, 50, -10}, "from vertex 2");
}

TEST_F(SkeletonRuntime, SlotTimelinesDeformAndDrawOrder) {
  PoseAt("walk", 1.0f);
  spine::Slot& arm = *skeleton->findSlot("arm");
  spine::Slot& body = *skeleton->findSlot("body");
  EXPECT_EQ(arm.getAttachment(), nullptr);  // the key at 1 s empties it
  EXPECT_NEAR(body.getColor().r, 0.5f, kTolerance);
  EXPECT_NEAR(body.getColor().a, 0.5f, kTolerance);
  float world[8];
  Body().computeWorldVertices(body, 0, 8, world, 0, 2);
  // Vertex 1 rests at (10, 0). Half of the offset (2, 4) moves it to (11, 2), and the y flip makes
  // that (11, -2).
  ExpectFloats(world, {0, 0, 11, -2}, "deformed by half of (2, 4)");
  EXPECT_EQ(skeleton->getDrawOrder()[0], &body);
  EXPECT_EQ(skeleton->getDrawOrder()[1], &arm);

  // Attachment keys are stepped: just before 1 s the arm is still shown.
  PoseAt("walk", 0.9f);
  EXPECT_NE(arm.getAttachment(), nullptr);
  PoseAt("walk", 0.25f);
  EXPECT_EQ(skeleton->getDrawOrder()[0], &arm);
  EXPECT_NE(arm.getAttachment(), nullptr);
}

TEST_F(SkeletonRuntime, AnimationStateLoopsHoldsAndStepsBack) {
  spine::AnimationStateData stateData(data.get());
  spine::AnimationState state(&stateData);
  EXPECT_FALSE(state.apply(*skeleton));
  // A track other than 0 and an unknown animation name are both refused with null, and neither
  // leaves a track behind, as the size check below confirms.
  EXPECT_EQ(state.setAnimation(1, "wave", true), nullptr);
  EXPECT_EQ(state.setAnimation(0, "nothing", true), nullptr);
  ASSERT_NE(state.setAnimation(0, "wave", true), nullptr);
  ASSERT_EQ(state.getTracks().size(), 1u);
  EXPECT_EQ(state.getCurrent(0)->getAnimation()->getName(), "wave");
  // Advances the track and poses afresh, so the returned rotation depends on the track time alone.
  // It is the local rotation, so no world transform is needed.
  auto rotationAfter = [&](float step) {
    state.update(step);
    skeleton->setToSetupPose();
    state.apply(*skeleton);
    return BoneNamed("upper").rotation;
  };
  EXPECT_NEAR(rotationAfter(1.25f), 22.5f, kTolerance);   // wraps to 0.25
  // The track time has to be kept unwrapped for this: 1.25 - 0.75 = 0.5, whereas stepping back
  // from the wrapped 0.25 would go below zero.
  EXPECT_NEAR(rotationAfter(-0.75f), 45.0f, kTolerance);  // a step back is a direct set at 0.5
  EXPECT_NEAR(rotationAfter(-5.0f), 0.0f, kTolerance);    // not before the start

  state.setAnimation(0, "wave", false);
  EXPECT_NEAR(rotationAfter(1.25f), 90.0f, kTolerance);  // holds the last pose
  // The track is now at 8.25 s, far past the duration of 1 s, and still gives the final key.
  EXPECT_NEAR(rotationAfter(7.0f), 90.0f, kTolerance);
}

TEST_F(SkeletonRuntime, AttachmentsAndSkinsByName) {
  spine::Slot& arm = *skeleton->findSlot("arm");
  spine::Attachment* shown = arm.getAttachment();
  ASSERT_NE(shown, nullptr);
  // An unknown slot name or an unknown attachment name changes nothing, so the arm keeps what it
  // shows.
  skeleton->setAttachment("nobody", "");
  skeleton->setAttachment("arm", "nothing");
  EXPECT_EQ(arm.getAttachment(), shown);
  skeleton->setAttachment("arm", "");
  EXPECT_EQ(arm.getAttachment(), nullptr);
  skeleton->setAttachment("arm", "arm");
  EXPECT_EQ(arm.getAttachment(), shown);

  // Unlike an unknown attachment, an unknown skin name is not ignored: it clears the current skin.
  skeleton->setSkin("no such skin");
  EXPECT_EQ(skeleton->getSkin(), nullptr);
  skeleton->setSkin("red");
  ASSERT_NE(skeleton->getSkin(), nullptr);
  EXPECT_EQ(skeleton->getSkin()->getName(), "red");
  EXPECT_EQ(skeleton->getAttachment(1, "body"), &Body());  // from the default skin

  // The setup pose, taken every frame, follows a change of skin.
  skeleton->setToSetupPose();
  spine::Attachment* red = arm.getAttachment();
  ASSERT_NE(red, nullptr);
  EXPECT_NE(red, shown);
  skeleton->setSkin("no such skin");
  // With no skin set, the setup pose finds the arm's attachment in the default skin.
  skeleton->setToSetupPose();
  EXPECT_EQ(arm.getAttachment(), shown);
  skeleton->setSkin("red");
  skeleton->setToSetupPose();
  EXPECT_EQ(arm.getAttachment(), red);
}

// Atlas text: both header forms agree; bad numbers and regions before a
// page are refused.
TEST(SkeletonAtlas, FormsAgreeAndBadTextIsRefused) {
  const std::string old = ReadFixture("hero.atlas"), current = ReadFixture("hero4.atlas");
  spine::Atlas a(old.data(), static_cast<int>(old.size()), "dir/", nullptr, true);
  spine::Atlas b(current.data(), static_cast<int>(current.size()), "dir/", nullptr, true);
  ASSERT_EQ(a.getRegions().size(), b.getRegions().size());
  // Regions are paired by index, so both texts must list them in the same order.
  for (size_t i = 0; i < a.getRegions().size(); ++i) {
    const spine::AtlasRegion& x = *a.getRegions()[i];
    const spine::AtlasRegion& y = *b.getRegions()[i];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.rotate, y.rotate);
    EXPECT_EQ(x.originalWidth, y.originalWidth);
    EXPECT_EQ(x.offsetY, y.offsetY);
    EXPECT_FLOAT_EQ(x.u2, y.u2);
    EXPECT_FLOAT_EQ(x.v2, y.v2);
  }
  EXPECT_TRUE(b.getPages()[0]->pma);
  EXPECT_EQ(b.findRegion("body")->offsetX, 4);
  EXPECT_EQ(b.findRegion("nothing"), nullptr);

  // Among the faults are a page width of zero, a word in place of a number, a rotation of 45, a
  // negative region width, a number too large for 32 bits and too many values for a size.
  for (const std::string bad : {"", "x: 1\n", "p.png\nr\n", "p.png\nsize: 0,4\nr\n", "p.png\nsize: 4,4\nr\nxy: a, 1\n",
                                "p.png\nsize: 4,4\nr\nrotate: 45\n", "p.png\nsize: 4,4\nr\nbounds: 1,2,-3,4\n",
                                "p.png\nsize: 4,4\nr\nxy: 99999999999, 1\n", "p.png\nsize: 1,2,3,4,5\n"}) {
    spine::Atlas atlas(bad.data(), static_cast<int>(bad.size()), "", nullptr, true);
    EXPECT_NE(atlas.getError(), "") << bad;
    // A refused text leaves no half-read pages behind the error.
    EXPECT_TRUE(atlas.getPages().empty()) << bad;
  }
}

}  // namespace

namespace {

// Deform keys hold every offset of their attachment: many short keys of a
// long mesh are refused before they unpack past the reader's bound.
TEST(SkeletonJsonLimits, ShortKeysOfALongMeshAreBounded) {
  // Builds a skeleton whose mesh has 20000 coordinates and whose deform keys carry only a time. A
  // key of a few characters still unpacks to 20000 floats, so 100 keys make 2 million values,
  // which fit, and 300 make 6 million, which do not.
  auto text = [](int keys) {
    std::string uvs;
    for (int i = 0; i < 20000; ++i) uvs += i ? ",0,0" : "0,0";
    std::string deform;
    for (int i = 0; i < keys; ++i) deform += std::string(i ? "," : "") + "{\"time\":" + std::to_string(i) + "}";
    return "{\"bones\":[{\"name\":\"root\"}],\"slots\":[{\"name\":\"s\",\"bone\":\"root\"}],"
           "\"skins\":{\"default\":{\"s\":{\"m\":{\"type\":\"mesh\",\"uvs\":[" +
           uvs + "],\"triangles\":[],\"vertices\":[" + uvs +
           "]}}}},\"animations\":{\"a\":{\"deform\":{\"default\":{\"s\":{\"m\":[" + deform + "]}}}}}}";
  };
  // Creates the mesh without looking up a region, so the generated text needs no atlas.
  struct TNoPictures : spine::AtlasAttachmentLoader {
    TNoPictures() : spine::AtlasAttachmentLoader(nullptr) {}
    spine::MeshAttachment* NewMeshAttachment(spine::Skin&, const std::string& name, const std::string&) override {
      return new spine::MeshAttachment(name);
    }
  } loader;
  // The reader gets a plain pointer to a local object, so the loader is declared first and
  // outlives it.
  spine::SkeletonJson json(static_cast<spine::AttachmentLoader*>(&loader));
  std::unique_ptr<spine::SkeletonData> fits(json.readSkeletonData(text(100).c_str()));
  EXPECT_TRUE(fits) << json.getError();
  EXPECT_FALSE(json.readSkeletonData(text(300).c_str()));
  EXPECT_EQ(json.getError(), "the animations unpack to too many values");
}

}  // namespace
