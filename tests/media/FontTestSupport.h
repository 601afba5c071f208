// Shared helpers of the font tests: the Debian DejaVu font files and a
// recording back end installed for one test, so glyph textures can be looked
// at texel by texel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "graphicslib/GraphicsSubSystem.h"
#include "tests/graphicslib/RecordingBackend.h"
#include "tests/support/WideText.h"

namespace font_test {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

inline bool FileExists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

using test_text::Wide;

// Installs a recording back end for the test and removes it afterwards;
// tests skip when the DejaVu fonts are not installed (package fonts-dejavu-core).
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(kDejaVuSans) || !FileExists(kDejaVuSerif)) GTEST_SKIP() << "DejaVu fonts not installed";
  }

  TRecordingBackendScope installed;
  TRecordingBackend* backend = installed.Get();
};

}  // namespace font_test
