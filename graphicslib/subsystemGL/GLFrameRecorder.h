// Still frames left out: the GL calls of a frame are held back until its
// presentation, and a frame that would draw what the window already shows
// is neither drawn nor presented.
//
// While a recorder lives (one at a time, TProcessWide<TGLFrameRecorder>),
// every entry of gGL goes through a thunk of its own:
// - state calls, draws, clears and vertex-data uploads are written, with
//   their arguments and the bytes they point at, into the frame's record
//   and reach GL only when the frame ends (or earlier, see below);
// - pure queries (uniform and attribute locations, compile and link
//   results, strings) reach GL at once: nothing held back changes them;
// - anything else (object creation and deletion, texture uploads, reads,
//   blits, state queries) first sends the held calls on and turns the rest
//   of the frame live: its calls reach GL as they come and it is drawn.
// A frame is also drawn live where its pixels may hang on what earlier
// frames drew: once it draws into a frame buffer it has not cleared whole
// before, clears one whose colour it sampled before, or draws through a
// vertex attribute pointer an earlier frame set (which buffer that reads is
// not in the record).
//
// EndFrame, at the presentation, compares the record with the last frame's
// byte for byte (vertex buffers counted by their first use in the frame when
// that use fills them, so the ring of vertex buffers a renderer cycles
// through does not tell two equal frames apart). When the last two frames
// held the same record with nothing live meanwhile, the frame's state calls
// and uploads still reach GL (state and records stay as if drawn) but its
// draws and clears do not, and nothing is presented. Two, not one: a frame
// may read state that it sets only later, left by the frame before it; after
// two equal frames that state is the same at every start. Any other frame
// is sent to GL and presented.
//
// Main thread only, like the context. Made after the GL entries are loaded
// (LoadGLApi) and gone before they change: gGL goes back to what it was on
// destruction, after the held calls went to GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct TGLApi;

class TGLFrameRecorder {
 public:
  // A second recorder made while one lives holds nothing and leaves out no
  // frame.
  TGLFrameRecorder();
  ~TGLFrameRecorder();
  TGLFrameRecorder(const TGLFrameRecorder&) = delete;
  TGLFrameRecorder& operator=(const TGLFrameRecorder&) = delete;

  // The end of a frame at its presentation: true when the frame reached GL
  // and is to be presented, false when it was left out.
  [[nodiscard]] bool EndFrame();
  // What the window shows was lost (exposed, resized): the next frames are
  // drawn and presented whatever they hold.
  void ShownFrameLost();

  // False once the frame has turned live.
  bool IsRecording() const { return !mLive; }
  int64_t FramesLeftOut() const { return mLeftOut; }
  int64_t FramesDrawn() const { return mDrawn; }

  // For the thunks (GLFrameRecorder.cpp).
  struct TAccess;

 private:
  friend struct TAccess;

  // The held calls go to GL, the rest of the frame is live.
  void GoLive();
  // The held calls go to GL: all of them, or (`stateOnly`) all but draws and
  // clears.
  void Replay(bool stateOnly);
  void ClearRecord();

  // One record: each call is the replay function's address, then its
  // arguments in order, a pointed-at block as a presence byte, its length
  // and its bytes. The signature is the same record with vertex buffers
  // renamed by first use where that use fills them.
  std::vector<uint8_t> mRecord;
  std::vector<uint8_t> mSignature;
  std::vector<uint8_t> mShown;  // the signature of the last frame
  // Consecutive frames, the last one included, whose signature was mShown.
  int32_t mRepeats = 0;
  bool mLive = false;

  // What the calls leave bound, for the checks while recording.
  static constexpr uint32_t kTrackedUnits = 16;
  uint32_t mDrawFramebuffer = 0;
  bool mScissor = false;
  uint32_t mActiveUnit = 0;
  uint32_t mUnitTextures[kTrackedUnits] = {};
  // Colour textures of frame buffers: {texture, frame buffer}.
  std::vector<std::pair<uint32_t, uint32_t>> mTargetTextures;
  uint32_t mEnabledArrays = 0;
  // In this frame: the attribute pointers set over an array buffer bound or
  // filled in it, the frame buffers cleared whole, and those whose colour
  // was sampled before they were.
  bool mArrayBufferKnown = false;
  uint32_t mFreshArrays = 0;
  std::vector<uint32_t> mClearedFramebuffers;
  std::vector<uint32_t> mSampledUncleared;
  // Vertex buffers renamed in this frame's signature, in order of first use;
  // the array buffer bound last and where its name stands in the signature
  // (-1: no bind just before).
  std::vector<uint32_t> mRenamedBuffers;
  std::vector<uint32_t> mSeenBuffers;
  uint32_t mArrayBuffer = 0;
  ptrdiff_t mPendingBindAt = -1;

  bool mActive = false;  // false for a second recorder made while one lives
  std::unique_ptr<TGLApi> mUnrecorded;  // the entries it wrapped
  int64_t mLeftOut = 0;
  int64_t mDrawn = 0;
};
