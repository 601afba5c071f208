/*
 * Packs parts into one 1024 by 1024 texture over the recording back end, checking where each part
 * lands, how much area counts as used and which upload calls result.
 */
#include "media/fonts/SpritePartTexture.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/media/FontTestSupport.h"

namespace {

class SpritePartTextureTest : public ::testing::Test {
 protected:
  TRecordingBackendScope backend;
};

TEST_F(SpritePartTextureTest, PartsKeepAOnePixelGap) {
  TSpritePartTexture texture;
  texture.Create(1024, 1024);
  EXPECT_EQ(backend->Last("Texture::Create").Text(), "Texture::Create(0,0,0,0,4,1024,1024)");
  // One buffer, large enough for a full texture at four bytes a pixel, serves as pixel data for
  // the parts of different sizes.
  std::vector<uint8_t> block(1024 * 1024 * 4, 7);
  // With its gap the part would need 1025 pixels a side, so it is refused: width zero, used area
  // unchanged.
  EXPECT_EQ(texture.AddPart(1024, 1024, block.data()).width, 0.0f);
  EXPECT_EQ(texture.GetUsed(), 0);
  const TPartRect placed = texture.AddPart(1023, 1023, block.data());
  EXPECT_EQ(placed.width, 1023.0f);
  EXPECT_EQ(texture.GetUsed(), 1024 * 1024);
  EXPECT_EQ(texture.AddPart(1, 1, block.data()).width, 0.0f);

  texture.Reset();
  const TPartRect again = texture.AddPart(10, 5, block.data());
  EXPECT_EQ(again.x, 0.0f);
  EXPECT_EQ(again.y, 0.0f);
  EXPECT_EQ(texture.GetUsed(), 11 * 6);
  const TPartRect next = texture.AddPart(3, 3, block.data());
  EXPECT_EQ(next.x, 11.0f);  // right of the first, past its gap
  EXPECT_EQ(backend->Last("Texture::UploadRect").Text(), "Texture::UploadRect(11,0,3,3)");
}

}  // namespace
