// The skeleton system over the Python-written fixtures: recognition, loading
// files and joined files, handles, posing, queries and the pictures of
// attachments and atlas pages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "anim3d/BonesAttachmentLoader.h"
#include "anim3d/BonesSystem.h"
#include "anim3d/spine/Animation.h"
#include "anim3d/spine/Atlas.h"
#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"
#include "foundation/Log.h"
#include "media/pictures/PictureIO.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"
#include "tests/anim3d/SkeletonTestSupport.h"
#include "tests/foundation/LogCapture.h"

using namespace skeleton_test;

namespace {


// Loads skeletons from fixture files, from memory and from a packed container, then checks the
// handles, times, bone rotations, attachments, bounds and pictures the system reports. The usual
// path is to load, start an animation to get a handle, pose it with a time and read the skeleton
// behind that handle. Handles started from the same file share one skeleton, so posing one changes
// what the others show. A file's place in the load order fixes its animation ids, and a file that
// fails to load still takes up its place.
std::unique_ptr<BonesSystem_Spine> Loaded(const std::vector<std::string>& names) {
  auto system = std::make_unique<BonesSystem_Spine>();
  std::vector<std::u16string> files;
  for (const std::string& name : names) files.push_back(Wide(FixturePath(name)));
  system->LoadFiles(files);
  return system;
}

// Reads the local rotation, in degrees, that the last pose left on the bone. The handle must be a
// live one and its skeleton must have a bone "upper", because both results are dereferenced.
float UpperRotation(BonesSystem_Spine& system, int32_t handle) {
  return system.GetSkeleton(handle)->findBone("upper")->rotation;
}

TEST(BonesSystem, RecognisesSkeletonText) {
  // With its quotes the word is 10 bytes long, so the case made of the word alone sits exactly on
  // the length limit below which only JSON parsing decides.
  const std::string word = "\"skeleton\"";
  struct Case {
    std::string text;
    bool skeleton;
  } cases[] = {
      {std::string(19, ' ') + word + " not json", true},                 // found before offset 20: no parsing
      {std::string(20, ' ') + word + " not json", false},                // at 20 it must parse
      {"{" + std::string(19, ' ') + word + ": {}}", true},               // ... and then a root member does it
      {"{\"a\":" + std::string(15, ' ') + "{" + word + ": 1}}", false},  // not a root member
      {word, true},
      {"\"skeleton", false},  // under 10 bytes: JSON only
      {"{\"a\": 1}", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreateBonesSystem(Bytes(c.text), Length(c.text)) != nullptr, c.skeleton) << c.text;
  // A null pointer gives null even though the length claims 4 bytes.
  EXPECT_EQ(CreateBonesSystem(nullptr, 4), nullptr);
  const std::string hero = ReadFixture("hero.json");
  EXPECT_NE(CreateBonesSystem(Bytes(hero), Length(hero)), nullptr);
}

TEST(BonesSystem, LoadsAFileWithTheAtlasBeside) {
  auto system = Loaded({"hero.json"});
  // Mode 1 means an atlas is in use; the same skeleton loaded from memory without one reports 0.
  EXPECT_EQ(system->GetAtlasMode(), 1);
  ASSERT_NE(system->GetCurrentSkeleton(), nullptr);
  EXPECT_EQ(system->GetCurrentSkeleton()->getSkin()->getName(), "default");
  EXPECT_EQ(system->GetAnimationNames(0), (std::vector<std::string>{"wave", "walk"}));
  // The argument is a file position, and only position 0 was loaded. The durations below take an
  // animation index instead: 1 is "walk" with 2 s, and 2 is past the end and gives 0.
  EXPECT_TRUE(system->GetAnimationNames(1).empty());
  EXPECT_FLOAT_EQ(system->GetAnimationDurationAt(1), 2.0f);
  EXPECT_FLOAT_EQ(system->GetAnimationDurationAt(2), 0.0f);
  EXPECT_TRUE(spine::Bone::isYDown());
  // The setup pose: the arm's corners and the mesh, y flipped.
  EXPECT_EQ(system->GetBounds(0).x, 0);
  // No animation has been started yet, and still 0 measures the setup pose. The rectangle runs
  // from y -10 to 5, hence the height of 15. A handle of -1 gives a width of 0.
  const TRect bounds = system->GetBounds(0);
  EXPECT_EQ(bounds.y, -10);
  EXPECT_EQ(bounds.width, 50);
  EXPECT_EQ(bounds.height, 15);
  EXPECT_EQ(system->GetBounds(-1).width, 0);
}

TEST(BonesSystem, HandlesAreReusedLowestFirst) {
  auto system = Loaded({"hero.json"});
  for (int32_t expected : {0, 1, 2}) EXPECT_EQ(system->StartAnimationByName("wave", true), expected);
  // Handles 2 and 0 are freed in that order, yet 0 is handed out first, then 2, and then 3 because
  // 1 is still in use.
  system->ReleaseHandle(2);
  system->ReleaseHandle(0);
  // Releasing a handle that was not given out changes nothing: if -1 or 7 entered the free
  // positions, the starts below would return other numbers.
  system->ReleaseHandle(-1);
  system->ReleaseHandle(7);
  EXPECT_EQ(system->StartAnimationByName("walk", false), 0);
  EXPECT_EQ(system->StartAnimationByName("wave", false), 2);
  EXPECT_EQ(system->StartAnimationByName("wave", false), 3);
  EXPECT_FLOAT_EQ(system->GetHandleDuration(0), 2.0f);
  // An unknown handle reports a small duration instead of 0, so dividing by it stays defined.
  // Handle 4 is the first one not yet given out.
  EXPECT_FLOAT_EQ(system->GetHandleDuration(-1), 0.001f);
  EXPECT_FLOAT_EQ(system->GetHandleDuration(4), 0.001f);
  EXPECT_FLOAT_EQ(system->GetHandleTime(99), 0.0f);

  // A start by an unknown name fails without a line in this capture, while a start by position
  // logs which of its two arguments, file or animation, was out of range.
  TLogCapture log(3);
  EXPECT_EQ(system->StartAnimationByName("no such animation", true), -1);
  EXPECT_EQ(log.Text(), "");
  // File 0 has animations 0 and 1, so 2 is the first index past its end.
  EXPECT_EQ(system->StartAnimationAt(0, 2, true), -1);
  EXPECT_TRUE(log.Contains("Animation 2 is not in spine file"));
  EXPECT_EQ(system->StartAnimationAt(3, 0, true), -1);
  EXPECT_TRUE(log.Contains("Id 3 is not in container"));
}

TEST(BonesSystem, SetTimeResetsOnlyWhenAsked) {
  auto system = Loaded({"hero.json"});
  const int32_t wave = system->StartAnimationByName("wave", true);
  // "wave" turns the bone evenly by 90 degrees a second here: 45 at 0.5 s and 22.5 at 0.25 s.
  system->SetTime(wave, 0.5f, true);
  EXPECT_NEAR(UpperRotation(*system, wave), 45.0f, 1e-4);
  EXPECT_FLOAT_EQ(system->GetHandleTime(wave), 0.5f);
  // The reference points into the skeleton the system owns and is used for both handles below,
  // which works because they pose the same skeleton.
  spine::Slot& arm = *system->GetSkeleton(wave)->findSlot("arm");
  system->SetAttachment("arm", "");  // wave keys no attachment
  // Without the reset the emptied slot stays empty while the bone still follows its keys. With the
  // reset at the same time, the setup pose puts the attachment back.
  system->SetTime(wave, 0.25f, false);
  EXPECT_NEAR(UpperRotation(*system, wave), 22.5f, 1e-4);
  EXPECT_EQ(arm.getAttachment(), nullptr);
  system->SetTime(wave, 0.25f, true);
  EXPECT_NE(arm.getAttachment(), nullptr);

  // Another handle poses from the setup pose; UpdateTime continues.
  const int32_t walk = system->StartAnimationByName("walk", true);
  // The slot is emptied again so that the next update can show the reset: changing from wave to
  // walk restores the setup pose although UpdateTime has no reset argument.
  system->SetAttachment("arm", "");
  system->UpdateTime(walk, 0.25f);
  EXPECT_NE(arm.getAttachment(), nullptr);
  EXPECT_FLOAT_EQ(system->GetHandleTime(walk), 0.25f);
  // UpdateTime adds to the handle's time: 0.25 + 1.5 = 1.75 s of walk's 2 s. By then the animation
  // itself has taken the attachment off the arm.
  system->UpdateTime(walk, 1.5f);
  EXPECT_EQ(arm.getAttachment(), nullptr);

  system->SetSkin("red");
  EXPECT_EQ(system->GetSkeleton(wave)->getSkin()->getName(), "red");
  // An unknown skin name leaves the skeleton with no skin; it does not keep "red".
  system->SetSkin("nothing");
  EXPECT_EQ(system->GetSkeleton(wave)->getSkin(), nullptr);

  // The position goes to the skeleton, the scale to its root bone.
  system->SetPosition(wave, 100, 200);
  system->SetScale(wave, -1, 2);
  EXPECT_EQ(system->GetSkeleton(wave)->getX(), 100);
  EXPECT_EQ(system->GetSkeleton(wave)->getRootBone()->getScaleY(), 2);
  // Handles out of range are ignored. These calls have no expectation of their own; they only have
  // to return.
  system->SetPosition(-1, 5, 5);
  system->SetTime(-1, 1, true);
  system->SetTime(50, 1, true);
}

TEST(BonesSystem, TwoFilesMixOnlyOnTheSameSkeleton) {
  auto system = Loaded({"hero.json", "arm.json"});
  const TAnimationList all = system->GetAllAnimations();
  ASSERT_EQ(all.size(), 4u);
  // An id is the file's position times 1000 plus the animation's index in that file, so "drop",
  // index 1 of file 1, is 1 * 1000 + 1 = 1001.
  const int32_t ids[] = {0, 1, 1000, 1001};
  const char* names[] = {"wave", "walk", "lift", "drop"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].first, ids[i]);
    EXPECT_EQ(all[i].second, names[i]);
  }
  const std::string armFile = FixturePath("arm.json");
  const int32_t wave = system->StartAnimationInFile(FixturePath("hero.json"), "wave", true);
  // The "#7" is cut off before the file is looked up, so this finds arm.json.
  const int32_t lift = system->StartAnimationInFile(armFile + "#7", "lift", true);
  const int32_t more = system->StartAnimationInFile(FixturePath("hero.json"), "walk", true);
  ASSERT_GE(wave, 0);
  ASSERT_GE(lift, 0);
  system->SetTime(wave, 0.5f, true);
  // Mixing adds to whatever was posed last, so this has to come while wave's skeleton is still the
  // posed one, before lift is set.
  system->SetMixTime(more, 0.25f);  // the same skeleton: layered
  EXPECT_FLOAT_EQ(system->GetHandleTime(more), 0.25f);
  system->SetTime(lift, 0.25f, true);
  EXPECT_NEAR(system->GetSkeleton(lift)->getRootBone()->rotation, 5.0f, 1e-4);

  TLogCapture log(0);
  // Lift was posed last, on the skeleton of arm.json, so wave cannot be mixed in. The refusal also
  // leaves wave's stored time at 0.5.
  system->SetMixTime(wave, 0.75f);
  EXPECT_TRUE(log.Contains("Cannot mix in spine animation because it's not the same skeleton"));
  EXPECT_FLOAT_EQ(system->GetHandleTime(wave), 0.5f);
  // "wave" exists only in hero.json; the search stays inside the file asked for.
  EXPECT_EQ(system->StartAnimationInFile(armFile, "wave", true), -1);
  EXPECT_TRUE(log.Contains("Animation wave is not in spine file"));
}

TEST(BonesSystem, MissingFilesAndNamesCutAtHash) {
  TLogCapture log(0);
  const std::string missing = FixtureDir() + "/missing.json";
  auto system = std::make_unique<BonesSystem_Spine>();
  // The missing file keeps position 0, which is why arm.json's animations start at id 1000 below.
  // Handles are counted separately, so the first one is still 0.
  system->LoadFiles({Wide(missing), Wide(FixturePath("arm.json"))});
  EXPECT_EQ(log.Count("spine: missing file " + missing), 1);
  const int32_t lift = system->StartAnimationInFile(FixturePath("arm.json"), "lift", true);
  ASSERT_EQ(lift, 0);
  EXPECT_EQ(system->GetSkeleton(lift)->getData()->getAnimations()[0]->getName(), "lift");
  EXPECT_EQ(system->GetAllAnimations()[0].first, 1000);
  // A file that could not be loaded is not found by its name either, even though it holds a
  // position.
  EXPECT_EQ(system->StartAnimationInFile(missing, "lift", true), -1);
  EXPECT_EQ(log.Count("File " + missing + " is not in container"), 1);
  // The current skeleton is the first that loaded; a by-name start uses it.
  EXPECT_EQ(system->StartAnimationByName("drop", true), 1);

  auto hashed = std::make_unique<BonesSystem_Spine>();
  // The path is stored with forward slashes and without the "#2". It stays in the file list
  // although nothing was loaded from it, so there are no animations to start.
  hashed->LoadFiles({u"hero\\arm.json#2"});
  EXPECT_EQ(hashed->GetFileList(), std::vector<std::u16string>{u"hero/arm.json"});
  EXPECT_TRUE(hashed->GetAllAnimations().empty());
  EXPECT_EQ(hashed->StartAnimationByName("lift", true), -1);
}

// A skeleton without atlas: each region and mesh has its own picture beside
// the file; with an atlas each page has one, kept whole.
TEST(BonesSystem, PicturesOfAttachmentsAndPages) {
  const std::string hero = ReadFixture("hero.json"), atlas = ReadFixture("hero4.atlas");
  BonesSystem_Spine plain;
  // The folder is given without a closing separator and gets one. The second system below passes
  // it with one, and the picture path there shows that it is not doubled.
  ASSERT_TRUE(plain.LoadFromMemory(u"hero.json", u"game\\hero", Bytes(hero), Length(hero), nullptr, 0));
  EXPECT_EQ(plain.GetAtlasMode(), 0);
  EXPECT_EQ(plain.GetAttachmentLoader().GetFolder(), u"game\\hero\\");
  spine::Skeleton& skeleton = *plain.GetCurrentSkeleton();
  auto* arm = static_cast<spine::RegionAttachment*>(skeleton.findSlot("arm")->getAttachment());
  // The renderer object is an untyped pointer, so the cast relies on the loader having stored a
  // BonesTexture there.
  auto* record = static_cast<BonesTexture*>(arm->getRendererObject());
  ASSERT_NE(record, nullptr);
  // The attachment name "arm/left" keeps its forward slash in this path, while GetPath turns it
  // into a backslash.
  EXPECT_EQ(std::u16string(record->picture->GetPathUtf8().GetText()), u"game\\hero\\arm/left.png");
  EXPECT_EQ(record->picture->GetPath(), u"game\\hero\\arm\\left.png");
  // Loading alone makes no vertex buffer.
  EXPECT_EQ(record->vertexBuffer, nullptr);
  auto* body = static_cast<spine::MeshAttachment*>(skeleton.findSlot("body")->getAttachment());
  // Without an atlas the attachments do not share a record: the mesh has one of its own.
  EXPECT_NE(body->getRendererObject(), record);
  EXPECT_EQ(body->path, "body");

  BonesSystem_Spine paged;
  ASSERT_TRUE(
      paged.LoadFromMemory(u"hero.json", u"game\\hero\\", Bytes(hero), Length(hero), Bytes(atlas), Length(atlas)));
  EXPECT_EQ(paged.GetAtlasMode(), 1);
  auto* page = static_cast<BonesTexture*>(
      static_cast<spine::RegionAttachment*>(paged.GetCurrentSkeleton()->findSlot("arm")->getAttachment())
          ->getRendererObject());
  ASSERT_NE(page, nullptr);
  // With an atlas the record belongs to the page, so the picture is hero.png and not one named
  // after the attachment.
  EXPECT_EQ(std::u16string(page->picture->GetPathUtf8().GetText()), u"game\\hero\\hero.png");
  EXPECT_TRUE(page->picture->GetKeepWhole());
}

TEST(BonesSystem, BrokenTextLeavesThePositionEmpty) {
  const std::string bad = ReadFixture("broken/triangle_index.json"), arm = ReadFixture("arm.json");
  BonesSystem_Spine system;
  // The parser's message goes to standard output and not to the log, so it is caught there.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(system.LoadFromMemory(u"bad.json", u"", Bytes(bad), Length(bad), nullptr, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: a triangle of mesh body names a vertex it does not have\n");
  EXPECT_EQ(system.GetCurrentSkeleton(), nullptr);
  EXPECT_TRUE(system.GetAllAnimations().empty());
  TLogCapture log(1);
  // This load takes position 1, since the failed one holds position 0. The ids therefore start at
  // 1000, and starting animation 0 of file 0 fails.
  EXPECT_TRUE(system.LoadFromMemory(u"arm.json", u"", Bytes(arm), Length(arm), nullptr, 0));
  EXPECT_EQ(log.Count("spine: events not supported in arm.json"), 1);
  EXPECT_EQ(system.GetAllAnimations()[0].first, 1000);
  EXPECT_EQ(system.StartAnimationAt(0, 0, true), -1);
}

// A mesh of 1500 vertices (3000 world floats) is measured, one of 1501 is not.
TEST(BonesSystem, MeshesBeyondTheWorldVertexBufferAreSkipped) {
  // The two sizes sit on either side of the limit: 1500 * 2 = 3000 floats fit, 1501 * 2 = 3002 do
  // not.
  for (const int vertices : {1500, 1501}) {
    std::string uvs, positions;
    for (int i = 0; i < vertices; ++i) {
      uvs += std::string(i ? "," : "") + "0,0";
      // Only the last vertex lies away from the origin, so a width of 900 proves that the mesh was
      // measured right to its end. A skipped mesh gives 0.
      positions += std::string(i ? "," : "") + (i + 1 == vertices ? "900,0" : "0,0");
    }
    const std::string text =
        "{\"skeleton\":{},\"bones\":[{\"name\":\"root\"}],"
        "\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"m\"}],"
        "\"skins\":{\"default\":{\"s\":{\"m\":{\"type\":\"mesh\",\"uvs\":[" +
        uvs + "],\"triangles\":[0,1,2],\"vertices\":[" + positions + "]}}}}}";
    BonesSystem_Spine system;
    ASSERT_TRUE(system.LoadFromMemory(u"big.json", u"", Bytes(text), Length(text), nullptr, 0));
    const TRect b = system.GetBounds(0);
    EXPECT_EQ(b.width, vertices == 1500 ? 900 : 0) << vertices << " " << b.x << " " << b.y << " " << b.height;
  }
}

// In a packed game a skeleton file is its text, 0x01 and the atlas text.
TEST(BonesSystem, JoinedFilesOfAPackedGame) {
  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  PathKeyMap table(16);
  std::u16string joinedKey, plainKey;
  // AddFile fills in the key under which the file is stored; the loads below must use these keys,
  // not the fixture paths.
  ASSERT_TRUE(container.AddFile(Wide(FixturePath("joined.json")), joinedKey, table, 0));
  ASSERT_TRUE(container.AddFile(Wide(FixturePath("joined_plain.json")), plainKey, table, 0));
  const std::string package = FixtureDir() + "/game.pel";
  ASSERT_TRUE(container.BuildTo(Wide(package), u"secret", nullptr, nullptr));
  // Opening the main container switches file access for the whole process, so it has to be reset
  // at the end or later tests would still see a packed game.
  ASSERT_TRUE(OpenMainContainer(Wide(package), u"secret"));
  ASSERT_TRUE(IsPackedGame());

  BonesSystem_Spine joined;
  EXPECT_TRUE(joined.LoadFiles({joinedKey}));
  // No separate atlas is supplied; the mode is 1 because the atlas text was found behind the 0x01
  // byte.
  EXPECT_EQ(joined.GetAtlasMode(), 1);
  EXPECT_EQ(joined.GetAllAnimations().size(), 2u);
  BonesSystem_Spine plain;
  EXPECT_TRUE(plain.LoadFiles({plainKey}));
  EXPECT_EQ(plain.GetAtlasMode(), 0);
  const std::string bytes = ReadFixture("joined.json");
  BonesSystem_Spine memory;
  // Passing no atlas still gives mode 1: the joined bytes are split when loaded from memory too,
  // outside the container.
  EXPECT_TRUE(memory.LoadFromMemory(u"joined.json", u"", Bytes(bytes), Length(bytes), nullptr, 0));
  EXPECT_EQ(memory.GetAtlasMode(), 1);
  ResetAllContainers();
}

}  // namespace

namespace {

// One root bone at the origin and a "wing" bone; its region 10 x 4 lies
// along the bone (x 0..10, y -2..2). "flap" turns the wing 0 -> 90 -> 0
// degrees over 1 s.
const std::string kFlap =
    "{\"skeleton\":{},\"bones\":[{\"name\":\"root\"},{\"name\":\"wing\",\"parent\":\"root\"}],"
    "\"slots\":[{\"name\":\"wing\",\"bone\":\"wing\",\"attachment\":\"wing\"},"
    "{\"name\":\"clip\",\"bone\":\"root\",\"attachment\":\"clip\"}],"
    "\"skins\":{\"default\":{\"wing\":{\"wing\":{\"x\":5,\"width\":10,\"height\":4}},"
    "\"clip\":{\"clip\":{\"type\":\"clipping\",\"vertexCount\":2,\"vertices\":[-90,-90,90,90]}}}},"
    "\"animations\":{\"flap\":{\"bones\":{\"wing\":{\"rotate\":["
    "{\"time\":0,\"angle\":0},{\"time\":0.5,\"angle\":90},{\"time\":1,\"angle\":0}]}}}}}";

}  // namespace

// A region is centred on its x, so the first case spans 5.1 - 5.8 = -0.7 to 5.1 + 5.8 = 10.9.
// Rounding down instead would start at -1 and give a width of 11.
TEST(BonesSystem, BoundsTruncateEachCornerTowardZero) {
  struct Case {
    std::string attachments;
    TRect expected;
  } cases[] = {
      // Corners at x -0.7 and 10.9, y -1 and 1: -0.7 counts as 0, 10.9 as 10.
      {"\"s\":{\"s\":{\"x\":5.1,\"width\":11.6,\"height\":2}}", TRect(0, -1, 10, 2)},
      // Nothing but a point: no region or mesh, nothing measured.
      {"\"s\":{\"s\":{\"type\":\"point\",\"x\":4,\"y\":4}}", TRect(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const std::string text =
        "{\"skeleton\":{},\"bones\":[{\"name\":\"root\"}],"
        "\"slots\":[{\"name\":\"s\",\"bone\":\"root\",\"attachment\":\"s\"}],\"skins\":{\"default\":{" +
        c.attachments + "}}}";
    BonesSystem_Spine system;
    ASSERT_TRUE(system.LoadFromMemory(u"b.json", u"", Bytes(text), Length(text), nullptr, 0)) << c.attachments;
    EXPECT_EQ(system.GetBounds(0), c.expected) << c.attachments;
  }
}

TEST(BonesSystem, TheBoundsOfFlapAtAQuarterSecond) {
  BonesSystem_Spine system;
  ASSERT_TRUE(system.LoadFromMemory(u"flap.json", u"", Bytes(kFlap), Length(kFlap), nullptr, 0));
  const int32_t handle = system.StartAnimationByName("flap", true);
  ASSERT_EQ(handle, 0);
  // The position outlasts a change of time: both rectangles below are moved by (100, 50), though
  // it is set once.
  system.SetPosition(handle, 100, 50);
  system.SetTime(handle, 0.25f, true);
  // The wing at 45 degrees; y runs downwards. Corners (0, +-2) and (10, +-2)
  // turned: (1.41, 1.41), (-1.41, -1.41), (5.66, -8.49), (8.49, -5.66);
  // moved by (100, 50) and truncated: x 101, 98, 105, 108; y 51, 48, 41, 44.
  // The clipping slot counts for nothing.
  EXPECT_EQ(system.GetBounds(handle), TRect(98, 41, 10, 10));
  // Back at time 0 the wing lies flat: x 100 + 0 to 100 + 10, y 50 - 2 to 50 + 2, which gives the
  // 10 by 4 rectangle at (100, 48).
  system.SetTime(handle, 0.0f, true);
  EXPECT_EQ(system.GetBounds(handle), TRect(100, 48, 10, 4));
}
