// The master control's message codes (TSignalSlot itself is in
// foundation/SignalSlot.h) and TPaintControl, the base of what paints a whole
// screen (the game's master control and the loading screen).
#pragma once

#include <cstdint>

#include "foundation/Geometry.h"
#include "foundation/SignalSlot.h"

// Message codes of TSignalSlot::HandleSignal.
enum : int32_t {
  kMessageLoadingProgress = 256,   // values: done, total
  kMessageMainLoop = 4113,
  kMessageDrawInterfaces = 8193,
  kMessagePaintWithoutPresent = 8194,
};

class TPaintControl {
 public:
  TPaintControl() = default;
  virtual ~TPaintControl() = default;
  TPaintControl(const TPaintControl&) = delete;
  TPaintControl& operator=(const TPaintControl&) = delete;

  virtual void Hook() {}
  virtual void Paint() {}

  // Scroll and offset to 0, bounds (0, 0, width, height), content and view
  // size (width, height).
  void SetSize(int32_t width, int32_t height) {
    mScrollX = mScrollY = 0.0f;
    mScrollPixelsX = mScrollPixelsY = 0;
    mOffsetX = mOffsetY = 0;
    mBounds = TRect(0, 0, width, height);
    mContentWidth = mViewWidth = width;
    mContentHeight = mViewHeight = height;
  }

  const TRect& GetBounds() const { return mBounds; }
  int32_t GetViewWidth() const { return mViewWidth; }
  int32_t GetViewHeight() const { return mViewHeight; }
  int32_t GetContentWidth() const { return mContentWidth; }
  int32_t GetContentHeight() const { return mContentHeight; }

 private:
  float mScrollX = 0.0f;
  float mScrollY = 0.0f;
  int32_t mScrollPixelsX = 0;
  int32_t mScrollPixelsY = 0;
  int32_t mOffsetX = 0;
  int32_t mOffsetY = 0;
  int32_t mContentWidth = 0;
  int32_t mContentHeight = 0;
  TRect mBounds;
  int32_t mViewWidth = 0;
  int32_t mViewHeight = 0;
};
