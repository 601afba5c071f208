// TGraphicsInterface: the engine's 2D renderer. One per process, created by
// the shell after it installed the back end (TProcessWide<TGraphicsSubSystem>)
// and deleted at shutdown before the back end goes; reached through
// GetGraphicsInterface().
//
// It owns the render targets, the named shader programs, the ring of 500
// vertex buffers every draw uploads into, the quad and strip index buffers,
// the capture and light-map blocks, the texture memory and the sprite cache;
// it fits the game's render size into the window surface and keeps the
// current projection. It never owns the back end.
//
// Coordinates: render pixels, (0, 0) at the top left, y downwards. Colours:
// packed 0x00BBGGRR with a separate alpha; drawing premultiplies them and
// the frame blends with (one, one minus source alpha).
//
// Inside a frame, consecutive DrawScaledTexture calls of pictures on one
// texture page with "textured.bin", one colour and one blend are collected
// and drawn as one draw call when anything else is drawn or set, or the
// frame ends. Every operation here keeps that order; code that draws through
// the back end itself calls FlushSprites first.
//
// A frame whose render area fills the window unscaled and that composes
// through the default render pass only starts on the back buffer (when the
// back end keeps its alpha) and stays there when nothing is drawn or when
// its first draw is an opaque picture over the whole area (a scene's
// background): composing would give the same pixels. A frame its caller
// begins as composed (EFrameEnd::kComposed) stays there whatever it draws:
// the back buffer is cleared as the render target would be, and the end
// closes it with one blend against the clear colour, which gives the
// composed pixels. Any other first draw moves the frame to the render target
// at once, as if it had started there.
//
// Main thread only; painting callers hold RenderMutex. Per-frame drawing
// allocates nothing once the batch arrays have grown.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/texture/SpriteCache.h"
#include "graphicslib/texture/TextureMemory.h"

class TPictureIO;
class TTextureEntry;

// How the caller will end the frame it begins.
enum class EFrameEnd : uint8_t {
  kAny,       // as EndFrame is told
  kComposed,  // composed (EndFrame(present, true)), whatever EndFrame is told
};

// Orthographic projection as the 2D renderer uses it: depth passes through;
// the back end's halfPixelOffset shifts by (-0.5, -0.5) pixels, else flipY
// mirrors y.
void MatrixOrtho(TMatrix4& out, float left, float right, float bottom, float top);
// out = a × b (column j of out is a applied to column j of b).
void MatrixProduct(TMatrix4& out, const TMatrix4& a, const TMatrix4& b);
void MatrixProduct(TMatrix4& a, const TMatrix4& b);

// A block of pixel memory with its used size.
struct TPixelBlock {
  std::vector<uint8_t> bytes;
  int32_t used = 0;
  int32_t Capacity() const { return int32_t(bytes.size()); }
};

// Captured pixels: 3 bytes per pixel (R, G, B), rows from the bottom row of
// the viewport upwards. The screen capture owns its copy, so a held capture
// outlives every reconfiguration of the capture blocks.
struct TCapturedPixels {
  std::vector<uint8_t> rgb;
  int32_t width = 0;
  int32_t height = 0;
  bool IsLoaded() const { return !rgb.empty(); }
  void Unload() {
    rgb = {};
    width = height = 0;
  }
};

// A movie's video frames on the render target.
struct TVideoSurface {
  int32_t width = 0;
  int32_t height = 0;
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float tu1 = 1.0f;
  float tv1 = 1.0f;
  bool fit = true;  // letterboxed into the render size at every draw
  std::unique_ptr<TTexture> rgbTexture;
  std::unique_ptr<TFramebuffer> framebuffer;  // the converted colour frame
  std::unique_ptr<TTexture> cb;
  std::unique_ptr<TTexture> cr;
  std::unique_ptr<TTexture> y;
  // Packed RGB widened to four channels (reused every frame).
  std::vector<uint8_t> staging;
  // The planes uploaded last are not yet converted into `framebuffer`.
  bool conversionPending = false;
  // The last YUV planes as handed over; the plane textures take them at the
  // first draw that converts on the GPU.
  std::vector<uint8_t> planes;
  bool planesInTextures = false;
  // The same picture converted on the CPU (ConvertVideoPlanesToBgra) and
  // put into a texture, for a draw that copies it into the back buffer as
  // it is.
  std::vector<uint8_t> bgra;
  std::unique_ptr<TTexture> converted;
  bool planesInBgra = false;
};

// The colours "yuv.bin" gives planar YUV 4:2:0 planes (laid out as for
// TGraphicsInterface::DrawVideoFrameYUV) drawn at their own size, as pixels
// of 4 bytes, blue, green, red, alpha 255, rows top first: width × height × 4
// bytes into bgra. Width and height of at least 2.
void ConvertVideoPlanesToBgra(const uint8_t* planes, int32_t width, int32_t height, uint8_t* bgra);
// The same from three planes with rows of their own strides in bytes (the
// chroma planes of width / 2 × height / 2 samples).
void ConvertVideoPlanesToBgra(const uint8_t* luma, int32_t lumaStride, const uint8_t* cb, int32_t cbStride,
                              const uint8_t* cr, int32_t crStride, int32_t width, int32_t height, uint8_t* bgra);

// One queued scaled picture.
struct TScaledTextureJob {
  TTextureEntry* entry = nullptr;  // not owned
  std::vector<uint8_t> pixels;     // 4 bytes per texel
  int32_t width = 0;
  int32_t height = 0;
  float scale = 1.0f;
};

// One entry of the render-target table.
struct TRenderTarget {
  std::unique_ptr<TFramebuffer> framebuffer;
  int32_t renderWidth = 0;
  int32_t renderHeight = 0;
  TRect viewport;
  TSize surface;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
};

// The named programs, in the order ConfigureSurface loads the first eight.
enum EProgram : int32_t {
  kProgramTextured,
  kProgramColor,
  kProgramColor2,
  kProgramStipple,
  kProgramParticles,
  kProgramText,
  kProgramOutline,
  kProgramTunnel,
  kProgramCommitShift,  // loaded at first use
  kProgramYuv,          // created and loaded at first use
  kProgramCount
};
inline constexpr int32_t kInitProgramCount = 8;
const char* ProgramName(EProgram program);

// 4 colour bytes R, G, B, A.
struct TColorBytes {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
  uint8_t a = 255;
};

class TGraphicsInterface {
 public:
  static constexpr int32_t kVertexBufferCount = 500;
  static constexpr int32_t kVertexBufferBytes = 200000;
  static constexpr int32_t kPassFramebuffers = 8;
  static constexpr int32_t kInitialBatchQuads = 9000;

  TGraphicsInterface(bool nearestNeighbor, int32_t preloadThreads, bool fullScreen, bool resizeable,
                     bool textureCompression, TSize windowSize);
  ~TGraphicsInterface();
  TGraphicsInterface(const TGraphicsInterface&) = delete;
  TGraphicsInterface& operator=(const TGraphicsInterface&) = delete;

  // InitDevice then ConfigureSurface; false when the back end's device fails.
  [[nodiscard]] bool Init(TSize surface, TSize& render, TRect& viewport);
  [[nodiscard]] bool InitDevice(TSize surface, TSize& render, TRect& viewport);
  void ConfigureSurface(TSize surface, TSize& render, TRect& viewport);
  // While unlocked (the scripts' "unlockAspectRatio") the render size
  // follows the surface's aspect instead of being letter-boxed.
  void SetAspectRatioUnlocked(bool unlocked) { mAspectRatioUnlocked = unlocked; }
  bool IsAspectRatioUnlocked() const { return mAspectRatioUnlocked; }

  void SetProjection(float offsetX, float offsetY);
  void SetSurfaceProjection();
  const TMatrix4& GetProjection() const { return mProjection; }

  // Accessors.
  int32_t GetRenderWidth() const { return Current().renderWidth; }
  int32_t GetRenderHeight() const { return Current().renderHeight; }
  int32_t GetSurfaceWidth() const { return Current().surface.width; }
  int32_t GetSurfaceHeight() const { return Current().surface.height; }
  const TRect& GetViewport() const { return Current().viewport; }
  // The current render target's framebuffer (while IsDrawingDirect the
  // frame draws into the back buffer instead; see BindFrameTarget).
  TFramebuffer* GetCurrentRenderTarget() const { return Current().framebuffer.get(); }
  bool GetFullscreenOption() const { return mFullScreen; }
  bool GetResizeableOption() const { return mResizeable; }
  void GetPixelLayout(uint8_t& rgbOrder, uint8_t& bottomUp) const;
  TPixelBlock& GetLightMapBlock(int32_t minimumBytes);
  void SwapLightMapBlocks() { std::swap(mLightMap, mSpareLightMap); }
  void SetTextureFilters(int32_t minification, int32_t magnification);
  void SetClearColor(uint32_t color);
  void GetClearColor(float& r, float& g, float& b) const;
  int32_t AddRenderTarget();
  void SetCurrentRenderTarget(int32_t index);
  int32_t GetCurrentRenderTargetIndex() const { return mCurrentTarget; }
  bool CheckError(int32_t) const { return false; }
  int32_t GetMaxTextureSize() const { return mMaxTextureSize; }
  // Texture memory and the sprite cache may free pages that collected
  // sprites still show: both draw those first.
  TTextureMemory& GetTextureMemory() {
    FlushPending();
    return mTextureMemory;
  }
  TSpriteCache& GetSpriteCache() {
    FlushPending();
    return mSpriteCache;
  }
  // The sprite cache as the picture code and the shell reach it (see
  // TSpriteCache for what each does); removing and trimming may free pages.
  void AddCachedTexture(std::u16string_view key, TTextureEntry* entry) { GetSpriteCache().Add(key, entry); }
  TTextureEntry* FindCachedTexture(std::u16string_view key) const { return mSpriteCache.Find(key); }
  bool RemoveCachedTexture(std::u16string_view key) { return GetSpriteCache().Remove(key); }
  void ClearSpriteCache() { GetSpriteCache().Clear(); }
  void SetSpriteCacheSize(int32_t megabytes) { GetSpriteCache().SetSizeMB(megabytes); }
  void GetSpriteCacheStatistics(std::vector<std::u16string>& lines) const { mSpriteCache.GetStatistics(lines); }
  // The program, the index buffer and the pass framebuffers are handed out
  // for drawing: collected sprites are drawn first.
  TShader* GetProgram(EProgram program) {
    ForeignDraw();
    return mPrograms[size_t(program)].get();
  }
  TBuffer* GetQuadIndexBuffer() {
    ForeignDraw();
    return mQuadIndexBuffer.get();
  }
  TFramebuffer* GetPassFramebuffer(int32_t index) const;
  bool AreDeviceResourcesCreated() const { return mDeviceResources; }
  // The capture blocks (vw × vh × 3 bytes each) and the row buffer.
  TPixelBlock& GetCaptureBlock(int32_t which) { return which == 0 ? mCapture : mSecondaryCapture; }
  std::vector<uint8_t>& GetRowBuffer() { return mRowBuffer; }
  void FreeCaptureBuffers();
  bool IsSurfaceProjection() const { return mSurfaceProjection; }
  void ClearSurfaceProjection() { mSurfaceProjection = false; }

  // Frames and scene transitions.
  // Saying at the start that the frame will be composed lets an unscaled
  // frame be drawn straight into the back buffer whatever it draws.
  void BeginFrame(bool useClearColor, int32_t pass, EFrameEnd end = EFrameEnd::kAny);
  void EndFrame(bool present, bool compose);
  void Present();
  void DrawTransition(int32_t kind, float progress);
  void SetTransition(int32_t kind, float progress) {
    mTransitionKind = kind;
    mTransitionProgress = progress;
  }
  int32_t GetTransitionKind() const { return mTransitionKind; }
  float GetTransitionProgress() const { return mTransitionProgress; }
  bool IsFrameOpen() const { return mFrameOpen; }
  bool IsFrameComposed() const { return mFrameComposed; }
  // True while the frame is drawn straight into the back buffer.
  bool IsDrawingDirect() const { return mDirect; }
  // True while the back buffer holds what the render target would, to be
  // closed with one blend at the end of the frame.
  bool IsClosingDirect() const { return mDirectClosing; }
  // Binds what the frame draws into: the back buffer while drawing direct,
  // else the current render target. Code that bound a framebuffer of its
  // own inside a frame goes back with it.
  void BindFrameTarget();

  // Video frames. YUV planes: Y (width × height bytes), then Cb and Cr of
  // (width / 2) × (height / 2) bytes each. DrawVideoFrameYUV takes a copy;
  // DrawVideoFrame converts them straight into the frame when it draws them
  // untinted at their own size (on a frame drawn on the back buffer under a
  // blend that keeps opaque colours, converted on the CPU and copied in),
  // else once into the surface's frame buffer, which it then draws scaled.
  // DrawVideoFrameBGRA uploads a picture converted already (width × height
  // pixels as ConvertVideoPlanesToBgra gives them) into the RGB texture,
  // which DrawVideoFrame without pixels then draws, or copies into the back
  // buffer under the same conditions. Every picture is opaque.
  TVideoSurface* CreateVideoSurface(int32_t width, int32_t height, bool fit);
  void DrawVideoFrameYUV(TVideoSurface* surface, const uint8_t* planes);
  void DrawVideoFrameBGRA(TVideoSurface* surface, const uint8_t* bgra);
  void DrawVideoFrame(TVideoSurface* surface, const uint8_t* rgb, float x, float y, float width, float height,
                      TColorBytes color);
  void FreeVideoSurface(TVideoSurface* surface);
 private:
  // The YUV program with the surface's planes bound, for a quad of `v`
  // (position, texcoord) under `projection`.
  void DrawVideoPlanes(TVideoSurface& surface, const TMatrix4& projection, const float (&v)[16]);
  // The planes DrawVideoFrameYUV took into the plane textures, once.
  void UploadVideoPlanes(TVideoSurface& surface);
 public:

  // Scaled pictures: the entry is made at once without pieces; the next
  // frame start renders the picture through "revAA.bin" at twice its size
  // and down to the scaled size, and the result becomes the entry's page.
  bool QueueScaledTexture(TTextureEntry*& entry, const uint8_t* pixels, int32_t width, int32_t height,
                          int32_t bytesPerTexel, int32_t rowStride, float scale);
  void RenderScaledTextures();
  int32_t GetScaledTextureJobCount() const { return int32_t(mScaledJobs.size()); }

  // Screen capture and window mode.
  const uint8_t* ReadPixels(int32_t& width, int32_t& height, bool primary);
  void CaptureScreen(bool hold);
  void ReleaseScreenCapture(bool force);
  // The screen picture's pixels (savegames take their snapshot from them).
  const TCapturedPixels& GetScreenPicture() const { return mScreenPicture; }
  bool IsScreenCaptureHeld() const { return mCaptureHeld; }
  // The displayed picture becomes the caller's picture, read through the
  // secondary block and handed to the picture layer (the services record's
  // fillCapturedPicture), which gives the picture a copy of its own: the
  // block is read again by the next capture and made anew with the viewport.
  // False without capture memory or without a picture layer.
  bool CaptureScreenToSprite(TPictureIO& picture);
  [[nodiscard]] bool CaptureScreenToTexture(TTextureEntry*& entry);
  bool IsFullscreen() const;
  void ToggleFullscreen();
  bool SetWindowSize(int32_t width, int32_t height);
  TSize GetStoredWindowSize() const { return mWindowSize; }

  // Vertex-buffer ring and batching.
  TBuffer* NextVertexBuffer();
  void BeginBatch();
  void EndBatch();
  bool IsBatching() const { return mBatching; }
  void BuildQuadIndices(int32_t quads);
  void BuildStripIndices(int32_t triangles);
  void SetStippleMode(bool on, const uint8_t (&color1)[3], const uint8_t (&color2)[3]);

  // Primitives.
  void FillRect(const TRect& rect, uint32_t color, float alpha);
  void FillRectF(float x, float y, float width, float height, uint32_t colorWithAlpha, float factor);
  void DrawRect(const TRect& rect, uint32_t color, float alpha);
  void DrawGradient(const TRect& rect, uint32_t top, uint32_t bottom, float topAlpha, float bottomAlpha);
  void DrawLine(const TPoint& p1, const TPoint& p2, uint32_t color, float alpha);
  void DrawTriangle(const TPoint& p1, const TPoint& p2, const TPoint& p3, uint32_t color, float alpha);
  void DrawPolygonOutline(const std::vector<TPoint>& points);

  // Texture drawing.
  void DrawTexture(TTextureEntry* entry, const TMatrix3& transform, const TRect& source, float x, float y,
                   float width, float height, float alpha, bool mirrored, TColorBytes color, TShader* program,
                   bool additive);
  // The entry's first piece at (x, y), scaled: its whole page when the page
  // is its own, its slot of an atlas page otherwise.
  void DrawScaledTexture(TTextureEntry* entry, const TMatrix3& transform, float x, float y, float pictureWidth,
                         float scale, float alpha, bool mirrored, TColorBytes color, TShader* program,
                         bool additive);
  void SetSourceUnclipped(bool on) { mSourceUnclipped = on; }
  // Draws the collected sprites now. Code that draws through the back end
  // itself (or changes its state) inside a frame calls it first.
  void FlushSprites() { ForeignDraw(); }
  int32_t GetCollectedSpriteCount() const { return mSpriteQuads; }
  // Sprites collected into one draw at most (the quad index list's size).
  static constexpr int32_t kMaxCollectedSprites = kInitialBatchQuads;

  // The frame's blend, which drawing that changes it restores.
  static constexpr int32_t kFrameBlendSource = kBlendOne;
  static constexpr int32_t kFrameBlendDestination = kBlendInvSrcAlpha;

 private:
  TRenderTarget& Current() { return mTargets[size_t(mCurrentTarget)]; }
  const TRenderTarget& Current() const { return mTargets[size_t(mCurrentTarget)]; }
  TShader* Program(EProgram program) const { return mPrograms[size_t(program)].get(); }
  // The collected sprites are drawn before anything else touches the back
  // end.
  void FlushPending() {
    if (mSpriteQuads > 0) DrawCollectedSprites();
  }
  void DrawCollectedSprites();
  // The collected sprites land texel on pixel where they are drawn now.
  bool CollectedSpritesTexelExact();
  // Before drawing other than a sprite: the collected sprites go first, and
  // a frame still deciding where it draws moves to the render target.
  void ForeignDraw() {
    FlushPending();
    if (mDirectUndecided) KeepOrLeaveBackBuffer(false);
  }
  // At the first draw of a frame begun on the back buffer: it stays there
  // for an opaque picture over the whole area (`cover`), else the frame
  // moves to the render target, cleared as BeginFrame would have.
  void KeepOrLeaveBackBuffer(bool cover);
  TBuffer* AdvanceRing();
  // Grows the quad index list to `quads` and binds its buffer.
  void BindQuadIndexList(int32_t quads);
  // The frame may be drawn straight into the back buffer.
  bool CanDrawDirect(int32_t pass) const;
  // The end of a frame drawn straight into the back buffer.
  void FinishDirectFrame(bool compose);
  // Turns the back buffer, which holds what the render target would, into
  // what composing it over the clear colour gives: one quad in the clear
  // colour weighted by one minus the back buffer's alpha.
  void CloseDirectFrame();
  // Closing would change no pixel: since the back buffer was cleared to the
  // clear colour with alpha 0, only sprites have written, each leaving
  // every alpha 0 or 1 (opaque over it, or the pixel untouched).
  bool DirectFrameAlphaBinary() const;
  // "color.bin" in use with the premultiplied colour.
  TShader* UseColorProgram(uint32_t color, float alpha);
  void SetLayoutPosition(TShader* shader, int32_t stride, bool locationZero);
  // The rectangle as two triangles of bare positions, drawn with `shader`.
  void DrawPositionQuad(TShader* shader, const TRect& rect);
  void SetLayoutPositionColor(TShader* shader);
  void SetLayoutPositionUv(TShader* shader);
  void FlushBatch();
  // The composition quad {x, y, tu, tv} into the next ring buffer, drawn
  // with the program's "position" and "uv".
  void DrawCompositionQuad(TShader* shader, float x0, float y0, float x1, float y1, float tu1, float tvTop,
                           float tvBottom);
  void DrawTransitionQuad(const TMatrix4& m, float x0, float y0, float x1, float y1, float tu1, float tvTop,
                          float tvBottom);
  void ComposeRenderPasses(bool compose);
  void CreatePassFramebuffers();
  void FitVideo(TVideoSurface& surface) const;
  void RenderScaledTexture(TScaledTextureJob& job);
  void DrawUnitQuad(TShader* shader);
  void DrawQuad(TShader* shader, const float* vertices, bool additive);
  void Premultiplied(TShader* shader, TColorBytes color, float alpha);
  void CallDrawCallback(TShader* shader, const float* vertices, TTexture* texture, bool additive);

  TTextureMemory mTextureMemory;
  TSpriteCache mSpriteCache;
  TPixelBlock mLightMap;
  TPixelBlock mSpareLightMap;
  TPixelBlock mCapture;
  TPixelBlock mSecondaryCapture;
  int32_t mMinFilter = 0;
  int32_t mMagFilter = 0;
  std::vector<TRenderTarget> mTargets;
  TSize mWindowSize;
  bool mTextureCompression = false;
  uint8_t mRgbOrder = 1;
  uint8_t mBottomUp = 0;
  bool mNearestNeighbor = false;
  bool mFullScreen = false;
  bool mResizeable = false;
  bool mDeviceResources = false;
  int32_t mMaxTextureSize = 0;
  float mCurrentDepth = 0.0f;  // 0 at every frame start
  bool mAspectRatioUnlocked = false;
  std::vector<uint8_t> mRowBuffer;
  TCapturedPixels mScreenPicture;
  std::vector<TScaledTextureJob> mScaledJobs;
  std::unique_ptr<TShader> mScaledRevAA;
  std::unique_ptr<TShader> mScaledTextured;
  bool mCaptureHeld = false;
  float mClear[3] = {0.0f, 0.0f, 0.0f};
  bool mSurfaceProjection = false;
  TMatrix4 mProjection;
  int32_t mCurrentTarget = 0;
  std::array<std::unique_ptr<TFramebuffer>, kPassFramebuffers> mPassFramebuffers;
  bool mFrameOpen = false;
  bool mPassesUsed = false;
  bool mFrameComposed = false;
  int32_t mTransitionKind = 0;
  float mTransitionProgress = 0.0f;
  std::vector<std::unique_ptr<TBuffer>> mRing;
  int32_t mRingIndex = 0;
  std::array<std::unique_ptr<TShader>, kProgramCount> mPrograms;
  // "textured.bin" without its colour, for collected sprites drawn white.
  std::unique_ptr<TShader> mPlainTextured;
  std::unique_ptr<TBuffer> mQuadIndexBuffer;

  // Batching.
  bool mBatching = false;
  bool mBatchNeedsSetup = false;
  int32_t mBatchIndexCount = 0;
  int32_t mBatchPrimitive = 1;  // 1 indexed triangles, 0 lines
  bool mBatchAdditive = false;  // the batch set an additive blend
  TBuffer* mBatchBuffer = nullptr;
  std::vector<float> mBatchVertices;
  std::vector<uint32_t> mQuadIndices;
  std::unique_ptr<TBuffer> mBatchIndexBuffer;
  std::vector<uint32_t> mStripIndices;
  std::unique_ptr<TBuffer> mStripIndexBuffer;
  bool mStipple = false;
  uint8_t mStipple1[3] = {0, 0, 0};
  uint8_t mStipple2[3] = {0, 0, 0};
  bool mSourceUnclipped = false;

  // Collected sprites: what they share, their vertices {x, y, tu, tv} and
  // their count.
  struct TSpriteState {
    TTexture* texture = nullptr;
    TFramebuffer* framebuffer = nullptr;
    float color[4] = {0, 0, 0, 0};
    bool additive = false;
    // The page's texels are opaque or transparent black (of `texture`).
    bool binaryAlpha = false;
    bool operator==(const TSpriteState& o) const {
      return texture == o.texture && framebuffer == o.framebuffer && color[0] == o.color[0] &&
             color[1] == o.color[1] && color[2] == o.color[2] && color[3] == o.color[3] && additive == o.additive;
    }
  };
  TSpriteState mSpriteState;
  int32_t mSpriteQuads = 0;
  // Every collected sprite covers whole pixels, one texel a pixel, upright.
  bool mSpriteTexelExact = false;
  // The projection maps one unit to one pixel of the frame's target, from a
  // whole pixel.
  bool mProjectionTexelExact = false;
  std::vector<float> mSpriteVertices;
  // The frame draws straight into the back buffer; nothing was drawn yet,
  // and the colour the render target is cleared to if the frame moves there.
  bool mDirect = false;
  bool mDirectUndecided = false;
  float mDirectClear[3] = {0.0f, 0.0f, 0.0f};
  // The frame was begun as composed; the back buffer stands in for the
  // render target and is closed at the end.
  bool mComposedEnd = false;
  bool mDirectClosing = false;
  // From the back buffer's clear in a frame to be closed: the back end's
  // write count before it, and the writes since that left alpha binary.
  uint64_t mDirectWritesAtClear = 0;
  uint64_t mDirectBinaryWrites = 0;
};

// The process-wide renderer, or null. The shell owns it and installs it
// borrowed (TProcessWide<TGraphicsInterface>::Install(renderer)).
inline TGraphicsInterface* GetGraphicsInterface() { return TProcessWide<TGraphicsInterface>::Get(); }

