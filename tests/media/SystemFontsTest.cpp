/*
 * Looks up installed font files by family name, skipping itself where the DejaVu fonts are
 * missing.
 */
#include "media/fonts/SystemFonts.h"

#include <gtest/gtest.h>

#include "tests/media/FontTestSupport.h"

namespace {

TEST(SystemFonts, FindsInstalledFamiliesByCaseInsensitivePrefix) {
  if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
  const std::string sans = FindSystemFontFile("DejaVu Sans");
  ASSERT_FALSE(sans.empty());
  EXPECT_TRUE(font_test::FileExists(sans.c_str()));
  EXPECT_EQ(sans.substr(sans.size() - 4), ".ttf");
  EXPECT_EQ(FindSystemFontFile("dejavu SANS"), sans);
  // A prefix of a family name is enough.
  EXPECT_NE(FindSystemFontFile("DejaVu Ser").find("DejaVuSerif"), std::string::npos);
  // An empty name still finds some file, since it is a prefix of any family.
  EXPECT_FALSE(FindSystemFontFile("").empty());
  // An unknown family gives an empty string, not a substitute font.
  EXPECT_EQ(FindSystemFontFile("No Such Font Family Xq"), "");
}

}  // namespace
