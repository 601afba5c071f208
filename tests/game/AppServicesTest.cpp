#include <gtest/gtest.h>

#include <string>

#include "game/services/AppServices.h"
#include "foundation/Services.h"
#include "media/pictures/PictureIO.h"

namespace {

// The shell fills both container hooks: a package that becomes readable again
// lets the pictures that failed meanwhile load.
TEST(AppServicesTest, ContainerRecoveryResetsFailedPictures) {
  TServices services;
  AddAppServices(services);
  using THook = void (*)();
  const THook* hook = services.containerHooks.recovered.target<THook>();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(*hook, &ResetFailedPictures);
  EXPECT_EQ(DescribeMissingServices(services).find(u"container hooks"), std::u16string::npos);
}

}  // namespace

namespace {

// The shell lets the renderer's captures into pictures reach the picture
// layer.
TEST(AppServicesTest, CapturesIntoPicturesGoToThePictureLayer) {
  TServices services;
  AddAppServices(services);
  EXPECT_EQ(services.rendererHooks.fillCapturedPicture, &FillCapturedPicture);
  EXPECT_EQ(DescribeMissingServices(services).find(u"captured pictures"), std::u16string::npos);
}

}  // namespace
