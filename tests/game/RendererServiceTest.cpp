// The player's renderer service over a renderer on the recording back end:
// the game's preallocated textures become texture-memory pages, and the
// sprite-cache size the main loop watches is the cache's entry count.
#include "game/services/RendererService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

class RendererServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer = std::make_unique<TInstalledRenderer>(TSize(320, 240));
    ASSERT_TRUE(renderer->ok);
  }

  TRecordingBackendScope backend;
  TGraphicsRendererService service;
  std::unique_ptr<TInstalledRenderer> renderer;
};

TEST_F(RendererServiceTest, PreallocatedTexturesBecomePagesOnlyForACountAboveZero) {
  TTextureMemory& memory = (*renderer)->GetTextureMemory();
  const int32_t pages = memory.GetTexturePageCount();
  service.PreallocateTextures(0);
  service.PreallocateTextures(-3);
  EXPECT_FALSE(memory.ArePagesPreallocated());
  EXPECT_EQ(memory.GetTexturePageCount(), pages);
  service.PreallocateTextures(2);
  EXPECT_TRUE(memory.ArePagesPreallocated());
  EXPECT_EQ(memory.GetTexturePageCount(), pages + 2);
}

TEST_F(RendererServiceTest, TheSpriteCacheSizeIsItsEntryCount) {
  EXPECT_EQ(service.GetSpriteCacheSize(), 0);
  auto* entry = new TTextureEntry();
  (*renderer)->AddCachedTexture(u"gfx\\a.png", entry);
  entry->Release();  // the cache holds it now
  EXPECT_EQ(service.GetSpriteCacheSize(), 1);
  EXPECT_EQ((*renderer)->FindCachedTexture(u"gfx\\a.png"), entry);
  std::vector<std::u16string> lines;
  (*renderer)->GetSpriteCacheStatistics(lines);
  EXPECT_FALSE(lines.empty());
  (*renderer)->ClearSpriteCache();
  EXPECT_EQ(service.GetSpriteCacheSize(), 0);
}

}  // namespace
