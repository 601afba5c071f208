// The graphics back-end interface: the one abstract device the 2D renderer
// talks to, and the objects that device makes (textures, vertex and index
// buffers, frame buffers, shader programs).
//
// Ownership: exactly one back end exists per process. The shell installs it
// in its process-wide slot (TProcessWide<TGraphicsSubSystem>::Install), which
// takes ownership; everybody else only reads GetGraphicsSubSystem() and never
// deletes it. Every object returned by a
// factory belongs to the caller, who deletes it while the back end still
// exists (GL objects deleted after the back end is gone release nothing and
// never touch the device).
//
// Thread: main thread only. Nothing here locks.
//
// Coordinates: the back buffer and the scissor rectangle count from the
// bottom-left corner as OpenGL does; ReadPixels rows go bottom row first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"

struct TMatrix3;
struct TMatrix4;

// Blend factors, numbered as the Direct3D blend enumeration (the codes the
// programs and scripts pass to SetBlendFunc). Any other code (0, 12, ...)
// acts as kBlendZero.
enum TBlendFactor : int32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10,
  kBlendSrcAlphaSat = 11,
};

// Texture wrap modes (TTexture::SetWrapMode, TShader::SetSamplerOptions).
// Other values are back-end specific (OpenGL clamps to the edge).
enum : int32_t {
  kWrapBorder = 0,  // clamp to the border colour
  kWrapClamp = 1,   // clamp to the edge texel
  kWrapRepeat = 2,
};

// Channel counts of textures. Float textures always have 4 float channels.
enum : int32_t {
  kChannelsLuminance = 1,  // one byte a texel, sampled as grey (r = g = b)
  kChannelsRGB = 3,
  kChannelsRGBA = 4,
};

// The number of generic vertex attribute arrays the back ends manage.
inline constexpr int32_t kVertexAttributeArrays = 7;

// One vertex attribute, built on the stack by callers.
struct TVertexAttribute {
  int32_t index = 0;              // attribute location (TShader::GetAttributeLocation)
  int32_t offset = 0;             // byte offset inside one vertex
  int32_t stride = 0;             // bytes from one vertex to the next
  int32_t components = 0;         // 1 to 4
  int32_t bytesPerComponent = 4;  // 1 = unsigned bytes, 4 = 32-bit floats
  bool enabled = false;
};

class TTexture {
 public:
  virtual ~TTexture() = default;

  // Allocates an uninitialised texture; clamps to the edge until SetWrapMode.
  virtual void Create(bool nearestMin, bool nearestMag, bool mipmaps, bool compressed, int32_t channels,
                      int32_t width, int32_t height) = 0;
  // A 4-channel texture that takes float uploads, linear, clamped.
  virtual void CreateFloatTarget(int32_t width, int32_t height) = 0;
  virtual void Bind(int32_t unit) = 0;
  // Binds for a draw whose pixel centres all fall on texel centres, one
  // texel a pixel: any filter then gives the texels themselves, and a back
  // end may sample the cheapest way. The next Bind samples as created.
  virtual void BindTexelExact(int32_t unit) { Bind(unit); }
  // Tightly packed pixels of the texture's channel count.
  virtual void UploadRect(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels) = 0;
  // The whole image: bytes, or floats for a float texture.
  virtual void Upload(const void* pixels) = 0;
  // The whole image of a 4-channel texture from pixels in the order blue,
  // green, red, alpha (a back end may then keep that order, which copies
  // into a back buffer of that order for less).
  virtual void UploadBgra(const uint8_t* pixels);
  virtual void SetWrapMode(int32_t mode, float r, float g, float b, float a) = 0;
  virtual void SetMipmapFilter(bool nearestMip) = 0;
  virtual void GenerateMipmaps() = 0;
  virtual bool IsCreated() const = 0;

  // What Create remembered (the size as asked, whatever the device rounded to).
  int32_t GetWidth() const { return mWidth; }
  int32_t GetHeight() const { return mHeight; }
  int32_t GetChannels() const { return mChannels; }
  bool IsFloat() const { return mIsFloat; }

 protected:
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mChannels = 0;
  bool mIsFloat = false;
};

class TBuffer {
 public:
  virtual ~TBuffer() = default;

  // Three entry points with one contract: replace the whole content (growing
  // the buffer when needed) and leave the buffer bound as by Bind.
  virtual void Upload(int32_t bytes, const void* data) = 0;
  virtual void UploadVertices(int32_t bytes, const void* data) = 0;
  virtual void UploadIndices(int32_t bytes, const void* data) = 0;
  // The current vertex buffer, or the current index buffer for index buffers.
  virtual void Bind() = 0;

  bool IsIndexBuffer() const { return mIndex; }

 protected:
  bool mIndex = false;
};

class TFramebuffer {
 public:
  virtual ~TFramebuffer() = default;

  virtual bool IsCreated() const = 0;
  // (Re)creates with 4 samples per pixel; resolve with BlitTo before sampling.
  virtual void CreateMultisampled(bool nearest, bool depth, int32_t width, int32_t height) = 0;
  virtual void Create(bool nearest, bool depth, bool depthStencil, int32_t width, int32_t height) = 0;
  // The render target from now on, viewport (0, 0, width, height).
  virtual void Bind() = 0;
  virtual void BindColorTexture(int32_t unit) = 0;
  virtual void BindDepthTexture(int32_t unit) = 0;
  virtual void BlitTo(TFramebuffer* target) = 0;
  virtual void GenerateMipmaps() = 0;
  // width × height RGBA bytes, bottom row first, from the frame buffer bound
  // for reading (bind this one first).
  virtual void ReadPixels(uint8_t* out) = 0;
  // A new texture on the colour content that outlives the frame buffer; the
  // caller owns it. Null where the back end cannot give one.
  virtual std::unique_ptr<TTexture> DetachColorTexture() = 0;

  int32_t GetWidth() const { return mWidth; }
  int32_t GetHeight() const { return mHeight; }

 protected:
  int32_t mWidth = 0;
  int32_t mHeight = 0;
};

class TShader {
 public:
  virtual ~TShader() = default;

  // From the built-in archive of that name, else the file of that name.
  virtual bool LoadByName(const char* name) = 0;
  // The back end's language records of the archive text; name for messages.
  virtual bool LoadFromArchive(const std::string& archive, const char* name) = 0;
  // From source; only back ends with run-time compilers override it. The
  // default logs "SubSystem doesn't support runtime shaders" and refuses.
  virtual bool Compile(const char* fragment, const char* vertex, const char* geometry,
                       const char* const* feedbackVaryings);
  virtual void Use() = 0;
  virtual void UseWithSamplers() = 0;
  virtual bool IsLoaded() const = 0;

  virtual void SetInt(const char* name, int32_t value) = 0;
  virtual void SetIntAt(int32_t location, int32_t value) = 0;
  virtual void SetFloat(const char* name, float value) = 0;
  virtual void SetVec2(const char* name, const float* values) = 0;
  virtual void SetVec2(const char* name, float x, float y) = 0;
  virtual void SetVec3(const char* name, const float* values) = 0;
  virtual void SetVec3(const char* name, float x, float y, float z) = 0;
  virtual void SetVec4(const char* name, const float* values) = 0;
  virtual void SetVec4(const char* name, float x, float y, float z, float w) = 0;
  // Matrices are stored column after column, as TMatrix3 / TMatrix4 keep them.
  virtual void SetMat3(const char* name, const TMatrix3& matrix) = 0;
  virtual void SetMat3(const char* name, const float* values) = 0;
  virtual void SetMat4(const char* name, const TMatrix4& matrix) = 0;
  virtual void SetMat4Array(const char* name, int32_t count, const float* matrices) = 0;
  virtual void SetMat4(const char* name, const float* values) = 0;

  // Samplers are named by their short name ("texel" for "_t_texel").
  virtual void SetFramebufferSampler(const char* name, TFramebuffer* framebuffer) = 0;
  virtual void SetPictureSampler(const char* name, const char* path) = 0;
  virtual void SetSamplerOptions(const char* name, int32_t wrapMode, float r, float g, float b, float a) = 0;

  // -1 when the program has no such uniform / attribute.
  virtual int32_t GetUniformLocation(const char* name) = 0;
  virtual int32_t GetAttributeLocation(const char* name) = 0;

  // When not empty, the renderer calls this script function instead of
  // drawing a quad with this shader.
  std::string drawCallbackName;
  // A second script function name kept for the script library.
  std::string shaderCallbackName;
  // Called each time the renderer draws with this shader, before drawing
  // (scene shader components push their uniforms here).
  std::function<void()> prepareCallback;
};

// The display settings the shell hands to Init; no back end reads them.
struct TDisplaySettings;

class TGraphicsSubSystem {
 public:
  virtual ~TGraphicsSubSystem() = default;

  // Factories: the caller owns the result. Nothing is created on the device
  // until the object's own create / load call.
  virtual std::unique_ptr<TFramebuffer> NewFramebuffer() = 0;
  virtual std::unique_ptr<TTexture> NewTexture() = 0;
  virtual std::unique_ptr<TShader> NewShader() = 0;
  virtual std::unique_ptr<TBuffer> NewBuffer(bool index, bool allocateNow, int32_t bytes) = 0;

  // The frame buffer last bound by TFramebuffer::Bind; null after BindBackBuffer.
  virtual TFramebuffer* GetRenderTarget() = 0;
  virtual int32_t GetMaxTextureSize() = 0;
  virtual std::string GetInfo() = 0;

  // Connects the device for the existing main window; false when it cannot
  // be had (the reason is logged).
  [[nodiscard]] virtual bool Init(TSize surfaceSize, TSize& renderSize, const TDisplaySettings* settings) = 0;
  virtual void BeginFrame() = 0;
  virtual void Present() = 0;

  // Records one attribute (index 0 to 6) for the next triangle draw, which
  // enables exactly the recorded arrays and then forgets the records. A
  // location of -1 (an attribute the shader compiler dropped) is ignored.
  virtual void SetVertexAttribute(int32_t index, int32_t components, int32_t stride, int32_t offset,
                                  int32_t bytesPerComponent) = 0;
  // Applies a layout at once: arrays 0 to n-1 enabled, the others disabled.
  virtual void SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b,
                                   const TVertexAttribute& c) = 0;
  virtual void SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b) = 0;
  virtual void SetVertexAttributes(const TVertexAttribute& a) = 0;

  virtual void DrawTriangles(int32_t first, int32_t count) = 0;
  virtual void DrawLines(int32_t first, int32_t count) = 0;
  virtual void DrawLineLoop(int32_t first, int32_t count) = 0;
  // Indices are unsigned 32-bit; first counts indices, not bytes.
  virtual void DrawIndexedTriangles(int32_t first, int32_t count) = 0;
  virtual void DrawIndexedLines(int32_t first, int32_t count) = 0;

  virtual void BindBackBuffer() = 0;
  virtual void UnbindTexture(int32_t unit) = 0;
  virtual void SetClearColor(float r, float g, float b, float a) = 0;
  virtual void Clear(bool depth) = 0;
  // Blend codes; sourceAlpha 0 blends alpha with the colour factors.
  virtual void SetBlendFunc(int32_t source, int32_t destination, int32_t sourceAlpha,
                            int32_t destinationAlpha) = 0;
  // Copies a 4-channel texture one to one into the back buffer, its first
  // row on top and its top-left corner at (x, y) counted from the back
  // buffer's top left, replacing what is there: no blend, the scissor as for
  // a draw. False, with nothing copied, while a frame buffer is bound or
  // where the back end has no such copy (the caller then draws).
  virtual bool CopyTextureToBackBuffer(TTexture* /*texture*/, int32_t /*x*/, int32_t /*y*/) { return false; }
  // RGB bytes, rows bottom first, from the frame buffer bound for reading.
  virtual bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) = 0;
  virtual void SetSize(int32_t width, int32_t height, bool fullScreen) = 0;
  virtual void EnableScissor(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void DisableScissor() = 0;
  virtual void SetDepthTest(bool on) = 0;
  // Clockwise triangles count as front faces.
  virtual void SetCulling(bool on) = 0;
  // UTF-8 text naming the device ("gpu" of the script system information).
  virtual std::string GetDeviceDescription() = 0;
  // A frame that would draw what the window already shows is then neither
  // drawn nor presented, where the back end can tell (the OpenGL one can):
  // the window keeps the same picture for less. Off until asked.
  virtual void LeaveOutStillFrames(bool /*on*/) {}
  // What the window shows was lost (it was exposed): the next frames are
  // drawn and presented, whatever they hold.
  virtual void ShownFrameLost() {}

  // Draws, clears and frame-buffer copies issued so far, counted by the back
  // end: the renderer tells by it whether anything besides its own checked
  // draws wrote during a frame.
  uint64_t writes = 0;
  // Drawable size: set by the renderer after Init, replaced by SetSize.
  int32_t width = 0;
  int32_t height = 0;
  // Rendered-into textures are sampled with v = 0 at their top edge.
  bool upsideDown = false;
  // The orthographic projection mirrors y (no back end sets it).
  bool flipY = false;
  // The projection is shifted by half a pixel (Direct3D 9 only).
  bool halfPixelOffset = false;
  // There is a back buffer apart from what the window shows, and it keeps
  // an 8-bit alpha channel as a render target does: the renderer may then
  // draw a frame that needs no scaling straight into it.
  bool backBufferAlpha = false;
  // The blend factors last given to SetBlendFunc, as the back end records
  // them (-1: not known); sourceAlpha 0 means the colour's factors.
  int32_t blendSource = -1;
  int32_t blendDestination = -1;
  int32_t blendSourceAlpha = -1;
};

// The process-wide back end, or null. The slot owns it (the shell installs
// it with TProcessWide<TGraphicsSubSystem>::Install(std::unique_ptr)); readers
// never delete it.
inline TGraphicsSubSystem* GetGraphicsSubSystem() { return TProcessWide<TGraphicsSubSystem>::Get(); }
