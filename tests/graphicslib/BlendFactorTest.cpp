// The blend factor codes programs and scripts pass to SetBlendFunc.
#include <gtest/gtest.h>

#include "graphicslib/GraphicsSubSystem.h"

namespace {

// Scripts pass bare numbers, so renumbering the enum would change their blending without any
// compile error. The table therefore spells out each code and derives none from its neighbour.
TEST(BlendFactor, CodesAreTheOnesScriptsPass) {
  const struct {
    TBlendFactor factor;
    int32_t code;
  } table[] = {{kBlendZero, 1},        {kBlendOne, 2},         {kBlendSrcColor, 3},  {kBlendInvSrcColor, 4},
               {kBlendSrcAlpha, 5},    {kBlendInvSrcAlpha, 6}, {kBlendDestAlpha, 7}, {kBlendInvDestAlpha, 8},
               {kBlendDestColor, 9},   {kBlendInvDestColor, 10}};
  for (const auto& row : table) EXPECT_EQ(static_cast<int32_t>(row.factor), row.code);
}

}  // namespace
