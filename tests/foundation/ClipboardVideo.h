// Test helper: SDL's clipboard video on a private Xvfb server for one test,
// with SDL_VIDEODRIVER set to x11 for its lifetime (the test environment
// sets "dummy"). In SetUp:
//   std::string skip;
//   if (!mVideo.Start(skip)) GTEST_SKIP() << skip;
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/SystemClipboard.h"
#include "tests/foundation/XvfbServer.h"

class TClipboardVideo {
 public:
  TClipboardVideo() = default;
  ~TClipboardVideo() {
    if (mVideo) SystemClipboard::QuitClipboardVideo();
    mServer.Stop();
  }
  TClipboardVideo(const TClipboardVideo&) = delete;
  TClipboardVideo& operator=(const TClipboardVideo&) = delete;

  // False, with the reason, only when Xvfb is not installed; a server or a
  // video start that fails is a test failure.
  bool Start(std::string& skipReason) {
    const std::string program = TXvfbServer::FindProgram();
    if (program.empty()) {
      skipReason = "Xvfb is not installed (Debian package xvfb); clipboard not tested";
      return false;
    }
    std::string error;
    if (!mServer.Start(program, error)) {
      ADD_FAILURE() << error;
      return true;
    }
    mVideo = SystemClipboard::InitClipboardVideo();
    EXPECT_TRUE(mVideo) << "SDL's clipboard video did not start";
    return true;
  }

 private:
  TVideoDriverScope mDriver;
  TXvfbServer mServer;
  bool mVideo = false;
};
