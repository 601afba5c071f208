// The OpenGL back end: TGraphicsSubSystem on OpenGL 2.0 or later, with its
// texture, buffer and frame-buffer classes (the shader class is GLShader).
//
// The shell creates the main window with an OpenGL context and makes it
// current before Init; the back end relies on that context being current on
// the main thread for its whole life and creates no GL objects of its own.
// Redundant binds are skipped through one set of process-wide records
// (TGLStateRecords) that every GL object updates whenever it changes the
// matching GL state. All GL calls go through gGL (GLApi.h).
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/subsystemGL/GLFrameRecorder.h"

// GL object names are unsigned; this one marks "none".
inline constexpr uint32_t kNoGLName = 0xFFFFFFFFu;

// What the back end knows of the GL binding state of the one context.
struct TGLStateRecords {
  int32_t activeUnit = 0;
  uint32_t unit0Texture = 0;
  uint32_t arrayBuffer = 0;
  uint32_t elementBuffer = 0;
  uint32_t currentProgram = kNoGLName;
  // True between a successful Init and the back end's destruction: GL
  // objects release their names only while it is set.
  bool contextLive = false;
  // The back end whose Init made the context live.
  const void* owner = nullptr;
};
extern TGLStateRecords gGLState;

// Texture binding through the records: on `unit` (selecting it first), or
// on whatever unit is active.
void BindGLTexture(int32_t unit, uint32_t name);
void BindGLTextureOnActiveUnit(uint32_t name);
// The records learn that GL dropped the bindings of deleted names.
void ForgetGLTexture(uint32_t name);
void ForgetGLBuffer(uint32_t name);

class TTextureGL final : public TTexture {
 public:
  TTextureGL() = default;
  // Takes over an existing texture name (a frame buffer's colour texture).
  TTextureGL(int32_t width, int32_t height, int32_t channels, uint32_t name);
  ~TTextureGL() override;
  TTextureGL(const TTextureGL&) = delete;
  TTextureGL& operator=(const TTextureGL&) = delete;

  void Create(bool nearestMin, bool nearestMag, bool mipmaps, bool compressed, int32_t channels, int32_t width,
              int32_t height) override;
  void CreateFloatTarget(int32_t width, int32_t height) override;
  void Bind(int32_t unit) override;
  void BindTexelExact(int32_t unit) override;
  void UploadRect(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels) override;
  void Upload(const void* pixels) override;
  void UploadBgra(const uint8_t* pixels) override;
  void SetWrapMode(int32_t mode, float r, float g, float b, float a) override;
  void SetMipmapFilter(bool nearestMip) override;
  void GenerateMipmaps() override;
  bool IsCreated() const override { return mName != kNoGLName; }

  uint32_t GetName() const { return mName; }

 private:
  // A new texture name for that size, the old one released.
  void Renew(int32_t width, int32_t height, int32_t channels, bool isFloat);

  uint32_t mName = kNoGLName;
  // The filters Create set; whether nearest sampling stands in for them
  // (BindTexelExact) and whether it may (no mipmaps, uncompressed).
  bool mNearestMin = false;
  bool mNearestMag = false;
  bool mNearestStandIn = false;
  bool mStandInAllowed = false;
  bool mCompressed = false;
  // The storage was given as blue, green, red, alpha (UploadBgra).
  bool mBgraStorage = false;
};

class TBufferGL final : public TBuffer {
 public:
  explicit TBufferGL(bool index);
  ~TBufferGL() override;
  TBufferGL(const TBufferGL&) = delete;
  TBufferGL& operator=(const TBufferGL&) = delete;

  void Upload(int32_t bytes, const void* data) override;
  void UploadVertices(int32_t bytes, const void* data) override { Upload(bytes, data); }
  void UploadIndices(int32_t bytes, const void* data) override { Upload(bytes, data); }
  void Bind() override;

  uint32_t GetName() const { return mName; }

 private:
  uint32_t mName = 0;
};

class TGraphicsSubSystemGL;

class TFramebufferGL final : public TFramebuffer {
 public:
  explicit TFramebufferGL(TGraphicsSubSystemGL* owner) : mOwner(owner) {}
  ~TFramebufferGL() override;
  TFramebufferGL(const TFramebufferGL&) = delete;
  TFramebufferGL& operator=(const TFramebufferGL&) = delete;

  bool IsCreated() const override { return mFramebuffer != kNoGLName; }
  void CreateMultisampled(bool nearest, bool depth, int32_t width, int32_t height) override;
  void Create(bool nearest, bool depth, bool depthStencil, int32_t width, int32_t height) override;
  void Bind() override;
  void BindColorTexture(int32_t unit) override;
  void BindDepthTexture(int32_t unit) override;
  void BlitTo(TFramebuffer* target) override;
  void GenerateMipmaps() override;
  void ReadPixels(uint8_t* out) override;
  std::unique_ptr<TTexture> DetachColorTexture() override;

  uint32_t GetName() const { return mFramebuffer; }
  bool IsMultisampled() const { return mMultisampled; }
  // Sets the texels of the rectangle (clamped to the target) in the colour
  // attachment, and with `depth` in the depth attachment, to the values
  // given, as a scissored clear does; needs glClearTexSubImage.
  void ClearTexels(int32_t x, int32_t y, int32_t width, int32_t height, const float colour[4], bool depth,
                   float depthValue);
  uint32_t GetColorTexture() const { return mColorTexture; }
  uint32_t GetDepthTexture() const { return mDepthTexture; }
  uint32_t GetDepthStencilTexture() const { return mDepthStencilTexture; }

 private:
  void Release();
  void CheckStatus(bool multisampled);

  TGraphicsSubSystemGL* mOwner;
  bool mMultisampled = false;
  uint32_t mFramebuffer = kNoGLName;
  uint32_t mColorTexture = kNoGLName;
  uint32_t mDepthTexture = kNoGLName;
  uint32_t mDepthStencilTexture = kNoGLName;
};

class TGraphicsSubSystemGL final : public TGraphicsSubSystem {
 public:
  TGraphicsSubSystemGL();
  ~TGraphicsSubSystemGL() override;
  TGraphicsSubSystemGL(const TGraphicsSubSystemGL&) = delete;
  TGraphicsSubSystemGL& operator=(const TGraphicsSubSystemGL&) = delete;

  std::unique_ptr<TFramebuffer> NewFramebuffer() override;
  std::unique_ptr<TTexture> NewTexture() override;
  std::unique_ptr<TShader> NewShader() override;
  std::unique_ptr<TBuffer> NewBuffer(bool index, bool allocateNow, int32_t bytes) override;
  TFramebuffer* GetRenderTarget() override { return mRenderTarget; }
  int32_t GetMaxTextureSize() override;
  std::string GetInfo() override { return {}; }
  bool Init(TSize surfaceSize, TSize& renderSize, const TDisplaySettings* settings) override;
  void BeginFrame() override {}
  void Present() override;
  void SetVertexAttribute(int32_t index, int32_t components, int32_t stride, int32_t offset,
                          int32_t bytesPerComponent) override;
  void SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b,
                           const TVertexAttribute& c) override;
  void SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b) override;
  void SetVertexAttributes(const TVertexAttribute& a) override;
  void DrawTriangles(int32_t first, int32_t count) override;
  void DrawLines(int32_t first, int32_t count) override;
  void DrawLineLoop(int32_t first, int32_t count) override;
  void DrawIndexedTriangles(int32_t first, int32_t count) override;
  void DrawIndexedLines(int32_t first, int32_t count) override;
  void BindBackBuffer() override;
  void UnbindTexture(int32_t unit) override;
  void SetClearColor(float r, float g, float b, float a) override;
  void Clear(bool depth) override;
  void SetBlendFunc(int32_t source, int32_t destination, int32_t sourceAlpha, int32_t destinationAlpha) override;
  bool CopyTextureToBackBuffer(TTexture* texture, int32_t x, int32_t y) override;
  bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) override;
  void SetSize(int32_t width, int32_t height, bool fullScreen) override;
  void EnableScissor(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void DisableScissor() override;
  void SetDepthTest(bool on) override;
  void SetCulling(bool on) override;
  std::string GetDeviceDescription() override;
  // Takes effect at once on a back end whose Init has run, else at Init.
  void LeaveOutStillFrames(bool on) override;
  void ShownFrameLost() override;
  // The recorder of the frames while still frames are left out, else null.
  TGLFrameRecorder* GetFrameRecorder() const { return mRecorder.get(); }

  // The GL back end's own operations.
  void BindFramebuffer(TFramebuffer* framebuffer);
  void BindBuffer(TBuffer* buffer);
  void DrawTriangleFan(int32_t first, int32_t count);

  // Blend code to GL factor (unknown codes give GL_ZERO).
  static uint32_t BlendFactor(int32_t code);

 private:
  friend class TFramebufferGL;
  void ApplyAttributeRecords();
  void ForgetAttributeRecords();
  void SetEnabledArrays(int32_t count);
  void SetAttributePointer(const TVertexAttribute& a);

  TFramebuffer* mRenderTarget = nullptr;
  // The scissor rectangle while EnableScissor is in force.
  bool mScissorOn = false;
  int32_t mScissor[4] = {};
  bool mAttributesDirty = false;
  bool mEnabledArrays[kVertexAttributeArrays] = {};
  std::vector<TVertexAttribute> mAttributeRecords;
  bool mLeaveOutStillFrames = false;
  std::unique_ptr<TGLFrameRecorder> mRecorder;
  // The frame buffer CopyTextureToBackBuffer reads from, made at the first
  // copy; the texture is attached for the copy alone.
  uint32_t mCopyFramebuffer = kNoGLName;
};
