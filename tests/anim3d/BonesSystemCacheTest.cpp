// The skeleton cache: sharing per file and per outfit, the users' count, the
// lifetime of a system the cache drops, and the services slot.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "anim3d/BonesSystem.h"
#include "anim3d/BonesSystemCache.h"
#include "anim3d/ModelCache.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/VectorMath.h"
#include "scene/services/ModelCacheService.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/anim3d/SkeletonTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"

using namespace skeleton_test;

namespace {

class BonesSystemCacheTest : public ::testing::Test {
 protected:
  TProcessWideScope<BonesSystemCache_Spine> scope;
  BonesSystemCache_Spine& cache = BonesSystemCache_Spine::Instance();
  TLogCapture log{1};
};

TEST_F(BonesSystemCacheTest, TwoObjectsOfOneFileShareASystemUntilTheLastRelease) {
  const std::u16string hero = Wide(FixturePath("hero.json"));
  TRefPtr<BonesSystem> first = cache.GetByFile(hero);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetReferenceCount(), 0);
  EXPECT_EQ(first->GetFileList(), std::vector<std::u16string>{hero});
  TRefPtr<BonesSystem> second = cache.GetByFile(hero);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->GetReferenceCount(), 1);

  cache.Release(first.Get());
  first.Reset();
  EXPECT_EQ(second->GetReferenceCount(), 0);
  EXPECT_EQ(cache.GetFileCount(), 1u);
  cache.Release(second.Get());
  EXPECT_EQ(cache.GetFileCount(), 0u);
  // The handle is the system's last owner now: it still answers, then goes.
  EXPECT_NE(second->StartAnimationByName("wave", true), -1);
  second.Reset();
  // A system the cache no longer lists is left alone.
  TRefPtr<BonesSystem> third = cache.GetByFile(hero);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->GetReferenceCount(), 0);
}

TEST_F(BonesSystemCacheTest, AnotherSpellingOfTheSameFileIsAnotherSystem) {
  std::u16string slashes = Wide(FixturePath("hero.json"));
  std::u16string backslash = slashes;
  backslash[backslash.rfind(u'/')] = u'\\';
  TRefPtr<BonesSystem> a = cache.GetByFile(slashes);
  TRefPtr<BonesSystem> b = cache.GetByFile(backslash);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a, b);
  EXPECT_EQ(cache.GetFileCount(), 2u);
}

TEST_F(BonesSystemCacheTest, AnOutfitKeepsItsSystemWhileItsCutListStaysTheSame) {
  const std::u16string hero = Wide(FixturePath("hero.json")), arm = Wide(FixturePath("arm.json"));
  TRefPtr<BonesSystem> held = cache.GetByOutfit(7, {hero, arm});
  ASSERT_TRUE(held);
  EXPECT_EQ(held->GetFileList(), (std::vector<std::u16string>{hero, arm}));
  TRefPtr<BonesSystem> again = cache.GetByOutfit(7, {hero, arm + u"#x"});
  EXPECT_EQ(again, held);
  EXPECT_EQ(held->GetReferenceCount(), 1);
  cache.Release(again.Get());
  again.Reset();

  // The outfit's list changed: a new system; the animation holding the old
  // one still poses, draws and gives it back safely.
  const int32_t handle = held->StartAnimationByName("wave", true);
  ASSERT_NE(handle, -1);
  TRefPtr<BonesSystem> changed = cache.GetByOutfit(7, {arm});
  ASSERT_TRUE(changed);
  EXPECT_NE(changed, held);
  EXPECT_EQ(cache.GetOutfitCount(), 1u);
  held->SetTime(handle, 0.5f, true);
  held->Draw(handle, TMatrix3(), 1, 1, 1, 1);
  EXPECT_GT(held->GetBounds(handle).width, 0);
  held->ReleaseHandle(handle);
  cache.Release(held.Get());  // in neither table: left alone
  EXPECT_EQ(changed->GetReferenceCount(), 0);
  held.Reset();

  EXPECT_FALSE(cache.GetByOutfit(8, {}));
  EXPECT_EQ(cache.GetOutfitCount(), 1u);
}

TEST_F(BonesSystemCacheTest, BytesThatAreNotSkeletonTextGiveNullAndStoreNothing) {
  const std::string path = FixtureDir() + "/not_a_skeleton.json";
  std::ofstream(path) << "{\"bones\": []}";
  const std::u16string wide = Wide(path);
  EXPECT_FALSE(cache.GetByFile(wide));
  EXPECT_FALSE(cache.GetByOutfit(3, {wide}));
  EXPECT_FALSE(cache.GetByFile(Wide(FixtureDir() + "/missing.json")));
  EXPECT_EQ(cache.GetFileCount(), 0u);
  EXPECT_EQ(cache.GetOutfitCount(), 0u);
  cache.Release(nullptr);
}

TEST_F(BonesSystemCacheTest, TheServicesSlotAnswersTheSkeletonAndModelCaches) {
  TServicesScope services{[](TServices& s) { AddAnim3dServices(s); }};
  TProcessWideScope<anim3d::TModelCache> models;
  EXPECT_EQ(ModelCache().GetBonesSystemCache(), &BonesSystemCache_Spine::Instance());
  ::TModelCache* cache = ModelCache().GetModelCache();
  ASSERT_EQ(cache, &anim3d::TModelCache::Instance());
  // The game control's clear empties the model cache through the seam.
  const std::u16string name = model_test::ModelFixtureWide("quad.gltf");
  ASSERT_TRUE(cache->GetOrLoad(name, TPelObjRef(), false));
  EXPECT_TRUE(cache->Exists(name));
  ModelCache().Clear3DModelCache();
  EXPECT_FALSE(cache->Exists(name));
}

}  // namespace
