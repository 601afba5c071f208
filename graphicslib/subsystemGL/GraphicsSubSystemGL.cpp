#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "foundation/Services.h"
#include "graphicslib/MainWindow.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GLShader.h"

TGLStateRecords gGLState;

namespace {

GLenum PixelFormat(int32_t channels) {
  if (channels == kChannelsLuminance) return GL_LUMINANCE;
  return channels == kChannelsRGBA ? GL_RGBA : GL_RGB;
}

int32_t RoundUpTo4(int32_t v) { return (v % 4) == 0 ? v : v + (4 - v % 4); }

void SetClampedFilters(GLint minFilter, GLint magFilter) {
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void DeleteTextureName(uint32_t& name) {
  if (name == kNoGLName) return;
  if (gGLState.contextLive) {
    gGL.DeleteTextures(1, &name);
    ForgetGLTexture(name);
  }
  name = kNoGLName;
}

}  // namespace

// --- process-wide binding records ---------------------------------------

void BindGLTexture(int32_t unit, uint32_t name) {
  if (gGLState.activeUnit != unit) {
    gGL.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gGLState.activeUnit = unit;
  }
  BindGLTextureOnActiveUnit(name);
}

void BindGLTextureOnActiveUnit(uint32_t name) {
  if (gGLState.activeUnit == 0 && gGLState.unit0Texture == name) return;
  gGL.BindTexture(GL_TEXTURE_2D, name);
  if (gGLState.activeUnit == 0) gGLState.unit0Texture = name;
}

void ForgetGLTexture(uint32_t name) {
  // GL unbinds a deleted texture; a later texture may get the same name, and
  // its bind must not be skipped.
  if (gGLState.unit0Texture == name) gGLState.unit0Texture = 0;
}

void ForgetGLBuffer(uint32_t name) {
  if (gGLState.arrayBuffer == name) gGLState.arrayBuffer = 0;
  if (gGLState.elementBuffer == name) gGLState.elementBuffer = 0;
}

// --- TTextureGL ----------------------------------------------------------

TTextureGL::TTextureGL(int32_t width, int32_t height, int32_t channels, uint32_t name) : mName(name) {
  mWidth = width;
  mHeight = height;
  mChannels = channels;
}

TTextureGL::~TTextureGL() { DeleteTextureName(mName); }

void TTextureGL::Renew(int32_t width, int32_t height, int32_t channels, bool isFloat) {
  DeleteTextureName(mName);
  mNearestStandIn = false;
  mStandInAllowed = false;
  mWidth = width;
  mHeight = height;
  mChannels = channels;
  mIsFloat = isFloat;
  mCompressed = false;
  mBgraStorage = false;
  GLuint name = 0;
  gGL.GenTextures(1, &name);
  mName = name;
}

void TTextureGL::Create(bool nearestMin, bool nearestMag, bool mipmaps, bool compressed, int32_t channels,
                        int32_t width, int32_t height) {
  Renew(width, height, channels, false);
  BindGLTexture(0, mName);
  SetClampedFilters(nearestMin ? GL_NEAREST : GL_LINEAR, nearestMag ? GL_NEAREST : GL_LINEAR);
  mNearestMin = nearestMin;
  mNearestMag = nearestMag;
  mStandInAllowed = !mipmaps && !compressed && !(nearestMin && nearestMag);
  if (mipmaps) {
    GLfloat anisotropy = 1.0f;
    gGL.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    gGL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  const GLenum format = PixelFormat(channels);
  gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  mCompressed = compressed;
  mBgraStorage = false;
  if (compressed) {
    const GLint internal = channels == kChannelsRGBA ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_RGB;
    gGL.TexImage2D(GL_TEXTURE_2D, 0, internal, RoundUpTo4(width), RoundUpTo4(height), 0, format, GL_UNSIGNED_BYTE,
                   nullptr);
  } else {
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  }
}

void TTextureGL::CreateFloatTarget(int32_t width, int32_t height) {
  Renew(width, height, kChannelsRGBA, true);
  BindGLTextureOnActiveUnit(mName);
  SetClampedFilters(GL_LINEAR, GL_LINEAR);
  // 32-bit float channels: values below 0 and above 1 stay as uploaded.
  gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
}

void TTextureGL::Bind(int32_t unit) {
  BindGLTexture(unit, mName);
  if (!mNearestStandIn) return;
  mNearestStandIn = false;
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mNearestMin ? GL_NEAREST : GL_LINEAR);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mNearestMag ? GL_NEAREST : GL_LINEAR);
}

void TTextureGL::BindTexelExact(int32_t unit) {
  BindGLTexture(unit, mName);
  // Software rasterisers fetch one texel instead of four.
  if (!mStandInAllowed || mNearestStandIn) return;
  mNearestStandIn = true;
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void TTextureGL::UploadRect(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels) {
  BindGLTexture(0, mName);
  gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gGL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, PixelFormat(mChannels), GL_UNSIGNED_BYTE, pixels);
}

void TTextureGL::Upload(const void* pixels) {
  BindGLTexture(0, mName);
  gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (mIsFloat) {
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, mWidth, mHeight, 0, GL_RGBA, GL_FLOAT, pixels);
    return;
  }
  const GLenum format = PixelFormat(mChannels);
  mBgraStorage = false;
  gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), mWidth, mHeight, 0, format, GL_UNSIGNED_BYTE, pixels);
}

void TTextureGL::UploadBgra(const uint8_t* pixels) {
  if (!pixels || mChannels != kChannelsRGBA || mIsFloat || mCompressed) {
    TTexture::UploadBgra(pixels);
    return;
  }
  BindGLTexture(0, mName);
  gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (mBgraStorage) {
    gGL.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return;
  }
  // Unsized, and given in that order: the driver may store it so.
  gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mWidth, mHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  mBgraStorage = true;
}

void TTextureGL::SetWrapMode(int32_t mode, float r, float g, float b, float a) {
  BindGLTextureOnActiveUnit(mName);
  GLint wrap = GL_CLAMP_TO_EDGE;
  if (mode == kWrapRepeat) {
    wrap = GL_REPEAT;
  } else if (mode == kWrapBorder) {
    wrap = GL_CLAMP_TO_BORDER;
    const GLfloat border[4] = {r, g, b, a};
    gGL.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  }
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void TTextureGL::SetMipmapFilter(bool nearestMip) {
  BindGLTextureOnActiveUnit(mName);
  if (mNearestStandIn) gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mNearestMag ? GL_NEAREST : GL_LINEAR);
  mNearestStandIn = false;
  mStandInAllowed = false;
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    nearestMip ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
}

void TTextureGL::GenerateMipmaps() {
  BindGLTexture(0, mName);
  gGL.GenerateMipmap(GL_TEXTURE_2D);
}

// --- TBufferGL -----------------------------------------------------------

TBufferGL::TBufferGL(bool index) {
  mIndex = index;
  GLuint name = 0;
  gGL.GenBuffers(1, &name);
  mName = name;
}

TBufferGL::~TBufferGL() {
  if (!gGLState.contextLive) return;
  GLuint name = mName;
  gGL.DeleteBuffers(1, &name);
  ForgetGLBuffer(mName);
}

void TBufferGL::Upload(int32_t bytes, const void* data) {
  Bind();
  const GLenum target = mIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  // Orphan the old storage first so a buffer the GPU still reads is not
  // waited for.
  gGL.BufferData(target, bytes, nullptr, GL_STREAM_DRAW);
  gGL.BufferData(target, bytes, data, GL_STREAM_DRAW);
}

void TBufferGL::Bind() {
  uint32_t& record = mIndex ? gGLState.elementBuffer : gGLState.arrayBuffer;
  if (record == mName) return;
  gGL.BindBuffer(mIndex ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, mName);
  record = mName;
}

// --- TFramebufferGL ------------------------------------------------------

TFramebufferGL::~TFramebufferGL() {
  Release();
  // A deleted frame buffer must not stay reachable as the render target.
  if (mOwner && mOwner->mRenderTarget == this) mOwner->mRenderTarget = nullptr;
}

void TFramebufferGL::Release() {
  if (mFramebuffer != kNoGLName && gGLState.contextLive) {
    GLuint name = mFramebuffer;
    gGL.DeleteFramebuffersEXT(1, &name);
  }
  mFramebuffer = kNoGLName;
  mMultisampled = false;
  DeleteTextureName(mColorTexture);
  DeleteTextureName(mDepthTexture);
  DeleteTextureName(mDepthStencilTexture);
}

void TFramebufferGL::CreateMultisampled(bool, bool depth, int32_t width, int32_t height) {
  mWidth = width;
  mHeight = height;
  Release();
  mMultisampled = true;
  GLuint name = 0;
  gGL.GenFramebuffersEXT(1, &name);
  mFramebuffer = name;
  gGL.GenTextures(1, &name);
  mColorTexture = name;
  gGL.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, mColorTexture);
  gGL.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, width, height, GL_FALSE);
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
  gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D_MULTISAMPLE,
                              mColorTexture, 0);
  if (depth) {
    gGL.GenTextures(1, &name);
    mDepthTexture = name;
    gGL.BindTexture(GL_TEXTURE_2D_MULTISAMPLE, mDepthTexture);
    gGL.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_DEPTH_COMPONENT, width, height, GL_FALSE);
    gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D_MULTISAMPLE,
                                mDepthTexture, 0);
  }
  CheckStatus(true);
}

void TFramebufferGL::Create(bool nearest, bool depth, bool depthStencil, int32_t width, int32_t height) {
  mWidth = width;
  mHeight = height;
  // Creating again replaces the earlier resources instead of leaking them.
  Release();
  GLuint name = 0;
  gGL.GenTextures(1, &name);
  mColorTexture = name;
  BindGLTextureOnActiveUnit(mColorTexture);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gGL.GenFramebuffersEXT(1, &name);
  mFramebuffer = name;
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer);
  gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, mColorTexture, 0);
  if (depthStencil) {
    gGL.GenTextures(1, &name);
    mDepthStencilTexture = name;
    BindGLTextureOnActiveUnit(mDepthStencilTexture);
    SetClampedFilters(GL_NEAREST, GL_NEAREST);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                   GL_UNSIGNED_INT_24_8, nullptr);
    gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                mDepthStencilTexture, 0);
  } else if (depth) {
    gGL.GenTextures(1, &name);
    mDepthTexture = name;
    BindGLTextureOnActiveUnit(mDepthTexture);
    SetClampedFilters(GL_NEAREST, GL_NEAREST);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, mDepthTexture, 0);
  }
  CheckStatus(false);
}

void TFramebufferGL::CheckStatus(bool multisampled) {
  const GLenum status = gGL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return;
  const char16_t* message = u"OpenGL init: invalid Framebuffer.";
  if (status == GL_FRAMEBUFFER_UNSUPPORTED_EXT)
    message = u"OpenGL init: Framebuffer unsupported.";
  else if (!multisampled && status == GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT)
    message = u"OpenGL init: Incomplete attachment.";
  else if (!multisampled && status == GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT)
    message = u"OpenGL init: Missing attachment.";
  PEL_LOG_ERROR(message);
}

void TFramebufferGL::Bind() {
  if (mOwner) mOwner->mRenderTarget = this;
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, mFramebuffer == kNoGLName ? 0 : mFramebuffer);
  gGL.Viewport(0, 0, mWidth, mHeight);
}

void TFramebufferGL::ClearTexels(int32_t x, int32_t y, int32_t width, int32_t height, const float colour[4], bool depth,
                                 float depthValue) {
  const int32_t left = std::clamp(x, 0, mWidth);
  const int32_t bottom = std::clamp(y, 0, mHeight);
  const auto right = int32_t(std::clamp(int64_t(x) + std::max(width, 0), int64_t(left), int64_t(mWidth)));
  const auto top = int32_t(std::clamp(int64_t(y) + std::max(height, 0), int64_t(bottom), int64_t(mHeight)));
  if (right <= left || top <= bottom) return;
  if (mColorTexture != kNoGLName)
    gGL.ClearTexSubImage(mColorTexture, 0, left, bottom, 0, right - left, top - bottom, 1, GL_RGBA, GL_FLOAT, colour);
  if (depth && mDepthTexture != kNoGLName)
    gGL.ClearTexSubImage(mDepthTexture, 0, left, bottom, 0, right - left, top - bottom, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                         &depthValue);
}

void TFramebufferGL::BindColorTexture(int32_t unit) { BindGLTexture(unit, mColorTexture); }

void TFramebufferGL::BindDepthTexture(int32_t unit) { BindGLTexture(unit, mDepthTexture); }

void TFramebufferGL::BlitTo(TFramebuffer* target) {
  if (mOwner) ++mOwner->writes;
  const auto* other = static_cast<TFramebufferGL*>(target);
  gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
  gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, other ? other->mFramebuffer : 0);
  gGL.BlitFramebuffer(0, 0, mWidth, mHeight, 0, 0, mWidth, mHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

void TFramebufferGL::GenerateMipmaps() {
  BindGLTextureOnActiveUnit(mColorTexture);
  gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gGL.GenerateMipmap(GL_TEXTURE_2D);
}

void TFramebufferGL::ReadPixels(uint8_t* out) {
  gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gGL.ReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

std::unique_ptr<TTexture> TFramebufferGL::DetachColorTexture() {
  auto texture = std::make_unique<TTextureGL>(mWidth, mHeight, kChannelsRGBA, mColorTexture);
  mColorTexture = kNoGLName;
  return texture;
}

// --- TGraphicsSubSystemGL ------------------------------------------------

TGraphicsSubSystemGL::TGraphicsSubSystemGL() : mAttributeRecords(kVertexAttributeArrays) {}

TGraphicsSubSystemGL::~TGraphicsSubSystemGL() {
  // What it holds goes to GL while the records are still this back end's.
  mRecorder.reset();
  if (gGLState.owner == this && gGLState.contextLive && mCopyFramebuffer != kNoGLName) {
    GLuint name = mCopyFramebuffer;
    gGL.DeleteFramebuffersEXT(1, &name);
  }
  // The context stays with the shell; from now on GL objects that are still
  // around release nothing.
  if (gGLState.owner == this) gGLState = TGLStateRecords{};
}

std::unique_ptr<TFramebuffer> TGraphicsSubSystemGL::NewFramebuffer() { return std::make_unique<TFramebufferGL>(this); }

std::unique_ptr<TTexture> TGraphicsSubSystemGL::NewTexture() { return std::make_unique<TTextureGL>(); }

std::unique_ptr<TShader> TGraphicsSubSystemGL::NewShader() { return std::make_unique<GLShader>(); }

std::unique_ptr<TBuffer> TGraphicsSubSystemGL::NewBuffer(bool index, bool, int32_t) { return std::make_unique<TBufferGL>(index); }

int32_t TGraphicsSubSystemGL::GetMaxTextureSize() {
  GLint size = 0;
  gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

bool TGraphicsSubSystemGL::Init(TSize, TSize&, const TDisplaySettings*) {
  // The entries are loaded again below: a recorder goes first, it wraps them.
  mRecorder.reset();
  // Without a current context (a window made without the OpenGL flag, or a
  // failed SDL_GL_CreateContext) GLEW would query a null context.
  if (SDL_GL_GetCurrentContext() == nullptr) {
    PEL_LOG_ERROR(u"OpenGL init: no current OpenGL context");
    return false;
  }
  const GLenum error = gGL.Init();
  if (error != GLEW_OK) {
    PEL_LOG_ERROR(u"GLEW initialization error: ");
    if (gLogLevel >= 0) {
      const auto* text = reinterpret_cast<const char*>(glewGetErrorString(error));
      LogMessage(0, u"%s", FromUtf8(text ? text : "").c_str());
    }
    return false;
  }
  if (!gGL.HasVersion20()) {
    PEL_LOG_ERROR(
        u"OpenGL 2.0 not supported. Make sure you have the latest video card driver installed and that hardware "
        u"acceleration is turned on.");
    return false;
  }
  LoadGLApi();
  // A fresh context: everything is unbound.
  gGLState = TGLStateRecords{};
  gGLState.contextLive = true;
  gGLState.owner = this;
  std::fill(std::begin(mEnabledArrays), std::end(mEnabledArrays), false);
  ForgetAttributeRecords();
  SDL_GL_SetSwapInterval(0);
  SDL_GL_SetSwapInterval(1);
  gGL.Enable(GL_BLEND);
  gGL.Disable(GL_CULL_FACE);
  // A single-buffered window would show a frame drawn straight into it
  // while it is being drawn.
  GLint alphaBits = 0;
  GLint doubleBuffered = 0;
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gGL.GetIntegerv(GL_ALPHA_BITS, &alphaBits);
  gGL.GetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
  backBufferAlpha = alphaBits == 8 && doubleBuffered != 0;
  if (mLeaveOutStillFrames) mRecorder = std::make_unique<TGLFrameRecorder>();
  return true;
}

void TGraphicsSubSystemGL::LeaveOutStillFrames(bool on) {
  mLeaveOutStillFrames = on;
  if (!on)
    mRecorder.reset();
  else if (!mRecorder && gGLState.owner == this)
    mRecorder = std::make_unique<TGLFrameRecorder>();
}

void TGraphicsSubSystemGL::ShownFrameLost() {
  if (mRecorder) mRecorder->ShownFrameLost();
}

void TGraphicsSubSystemGL::Present() {
  // A frame left out keeps the picture the window shows.
  if (mRecorder && !mRecorder->EndFrame()) return;
  if (SDL_Window* window = MainWindow()) SDL_GL_SwapWindow(window);
}

void TGraphicsSubSystemGL::SetVertexAttribute(int32_t index, int32_t components, int32_t stride, int32_t offset,
                                              int32_t bytesPerComponent) {
  // -1 is what the shader compiler answers for an attribute it dropped;
  // records beyond the seven arrays would never be applied.
  if (index < 0 || index >= kVertexAttributeArrays) return;
  mAttributesDirty = true;
  mAttributeRecords[size_t(index)] = TVertexAttribute{index, offset, stride, components, bytesPerComponent, true};
}

void TGraphicsSubSystemGL::SetAttributePointer(const TVertexAttribute& a) {
  if (a.index < 0 || a.index >= kVertexAttributeArrays) return;  // dropped by the shader compiler
  gGL.VertexAttribPointer(GLuint(a.index), a.components, a.bytesPerComponent == 1 ? GL_UNSIGNED_BYTE : GL_FLOAT,
                          GL_FALSE, a.stride, reinterpret_cast<const void*>(intptr_t(a.offset)));
}

void TGraphicsSubSystemGL::ApplyAttributeRecords() {
  if (!mAttributesDirty) return;
  for (int32_t j = 0; j < kVertexAttributeArrays; ++j) {
    const TVertexAttribute& record = mAttributeRecords[size_t(j)];
    if (record.enabled && !mEnabledArrays[j]) {
      gGL.EnableVertexAttribArray(GLuint(j));
      mEnabledArrays[j] = true;
    } else if (!record.enabled && mEnabledArrays[j]) {
      gGL.DisableVertexAttribArray(GLuint(j));
      mEnabledArrays[j] = false;
    }
    if (record.enabled && mEnabledArrays[j])
      gGL.VertexAttribPointer(GLuint(j), record.components,
                              record.bytesPerComponent == 4 ? GL_FLOAT : GL_UNSIGNED_BYTE, GL_FALSE, record.stride,
                              reinterpret_cast<const void*>(intptr_t(record.offset)));
  }
}

void TGraphicsSubSystemGL::ForgetAttributeRecords() {
  for (TVertexAttribute& record : mAttributeRecords) record.enabled = false;
  mAttributesDirty = false;
}

void TGraphicsSubSystemGL::SetEnabledArrays(int32_t count) {
  for (int32_t j = 0; j < kVertexAttributeArrays; ++j) {
    const bool wanted = j < count;
    if (wanted == mEnabledArrays[j]) continue;
    if (wanted)
      gGL.EnableVertexAttribArray(GLuint(j));
    else
      gGL.DisableVertexAttribArray(GLuint(j));
    mEnabledArrays[j] = wanted;
  }
}

void TGraphicsSubSystemGL::SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b,
                                               const TVertexAttribute& c) {
  SetEnabledArrays(3);
  SetAttributePointer(a);
  SetAttributePointer(b);
  SetAttributePointer(c);
}

void TGraphicsSubSystemGL::SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b) {
  SetEnabledArrays(2);
  SetAttributePointer(a);
  SetAttributePointer(b);
}

void TGraphicsSubSystemGL::SetVertexAttributes(const TVertexAttribute& a) {
  SetEnabledArrays(1);
  SetAttributePointer(a);
}

void TGraphicsSubSystemGL::DrawTriangles(int32_t first, int32_t count) {
  ++writes;
  ApplyAttributeRecords();
  gGL.DrawArrays(GL_TRIANGLES, first, count);
  ForgetAttributeRecords();
}

void TGraphicsSubSystemGL::DrawLines(int32_t first, int32_t count) {
  ++writes;
  gGL.DrawArrays(GL_LINES, first, count);
}

void TGraphicsSubSystemGL::DrawLineLoop(int32_t first, int32_t count) {
  ++writes;
  gGL.DrawArrays(GL_LINE_LOOP, first, count);
}

void TGraphicsSubSystemGL::DrawIndexedTriangles(int32_t first, int32_t count) {
  ++writes;
  ApplyAttributeRecords();
  gGL.DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(intptr_t(first) * intptr_t(sizeof(uint32_t))));
  ForgetAttributeRecords();
}

void TGraphicsSubSystemGL::DrawIndexedLines(int32_t first, int32_t count) {
  ++writes;
  gGL.DrawElements(GL_LINES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(intptr_t(first) * intptr_t(sizeof(uint32_t))));
}

void TGraphicsSubSystemGL::BindBackBuffer() {
  mRenderTarget = nullptr;
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  gGL.Viewport(0, 0, width, height);
}

void TGraphicsSubSystemGL::UnbindTexture(int32_t unit) {
  if (gGLState.activeUnit != unit) {
    gGL.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
    gGLState.activeUnit = unit;
  }
  if (unit == 0 && gGLState.unit0Texture == 0) return;
  gGL.BindTexture(GL_TEXTURE_2D, 0);
  if (gGLState.activeUnit == 0) gGLState.unit0Texture = 0;
}

void TGraphicsSubSystemGL::SetClearColor(float r, float g, float b, float a) { gGL.ClearColor(r, g, b, a); }

void TGraphicsSubSystemGL::Clear(bool depth) {
  ++writes;
  // Mesa's software renderer clears a scissored part of a target by drawing
  // a quad, shaded for every sample; the attachments of a multisampled
  // target are given the clear values directly instead (the same texels,
  // at a fraction of the work).
  auto* target = static_cast<TFramebufferGL*>(mRenderTarget);
  if (mScissorOn && target && target->IsMultisampled() && gGL.ClearTexSubImage) {
    GLfloat colour[4] = {};
    GLfloat depthValue = 1.0f;
    gGL.GetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    if (depth) gGL.GetFloatv(GL_DEPTH_CLEAR_VALUE, &depthValue);
    target->ClearTexels(mScissor[0], mScissor[1], mScissor[2], mScissor[3], colour, depth, depthValue);
    return;
  }
  gGL.Clear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
}

uint32_t TGraphicsSubSystemGL::BlendFactor(int32_t code) {
  switch (code) {
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
  }
}

void TGraphicsSubSystemGL::SetBlendFunc(int32_t source, int32_t destination, int32_t sourceAlpha,
                                        int32_t destinationAlpha) {
  blendSource = source;
  blendDestination = destination;
  blendSourceAlpha = sourceAlpha;
  if (sourceAlpha == 0) {
    gGL.BlendFunc(BlendFactor(source), BlendFactor(destination));
    return;
  }
  gGL.BlendFuncSeparate(BlendFactor(source), BlendFactor(destination), BlendFactor(sourceAlpha),
                        BlendFactor(destinationAlpha));
}

bool TGraphicsSubSystemGL::CopyTextureToBackBuffer(TTexture* texture, int32_t x, int32_t y) {
  auto* source = static_cast<TTextureGL*>(texture);
  if (mRenderTarget || !source || !source->IsCreated() || source->GetChannels() != kChannelsRGBA) return false;
  const int32_t w = source->GetWidth();
  const int32_t h = source->GetHeight();
  if (w <= 0 || h <= 0) return false;
  GLuint name = mCopyFramebuffer;
  if (mCopyFramebuffer == kNoGLName) {
    gGL.GenFramebuffersEXT(1, &name);
    mCopyFramebuffer = name;
  }
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, mCopyFramebuffer);
  gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, source->GetName(), 0);
  const bool complete = gGL.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (complete) {
    // The first row uploaded is the texture's bottom one in GL's terms: read
    // upside down, it lands on top. The back buffer counts from its bottom.
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, mCopyFramebuffer);
    gGL.BlitFramebuffer(0, h, w, 0, x, height - y - h, x + w, height - y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ++writes;
  }
  // Attached no longer than the copy: the texture may go at any time.
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, mCopyFramebuffer);
  gGL.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
  gGL.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  return complete;
}

bool TGraphicsSubSystemGL::ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* out) {
  gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gGL.ReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, out);
  return true;
}

void TGraphicsSubSystemGL::SetSize(int32_t w, int32_t h, bool) {
  width = w;
  height = h;
  ShownFrameLost();
}

void TGraphicsSubSystemGL::EnableScissor(int32_t x, int32_t y, int32_t w, int32_t h) {
  mScissorOn = true;
  mScissor[0] = x;
  mScissor[1] = y;
  mScissor[2] = w;
  mScissor[3] = h;
  gGL.Enable(GL_SCISSOR_TEST);
  gGL.Scissor(x, y, w, h);
}

void TGraphicsSubSystemGL::DisableScissor() {
  mScissorOn = false;
  gGL.Disable(GL_SCISSOR_TEST);
}

void TGraphicsSubSystemGL::SetDepthTest(bool on) {
  if (on)
    gGL.Enable(GL_DEPTH_TEST);
  else
    gGL.Disable(GL_DEPTH_TEST);
}

void TGraphicsSubSystemGL::SetCulling(bool on) {
  gGL.FrontFace(GL_CW);
  if (on)
    gGL.Enable(GL_CULL_FACE);
  else
    gGL.Disable(GL_CULL_FACE);
}

std::string TGraphicsSubSystemGL::GetDeviceDescription() {
  auto text = [](GLenum which) {
    const auto* s = reinterpret_cast<const char*>(gGL.GetString(which));
    return s ? std::string(s) : std::string();
  };
  return text(GL_VENDOR) + " " + text(GL_RENDERER) + " " + text(GL_VERSION) + " " +
         text(GL_SHADING_LANGUAGE_VERSION);
}

void TGraphicsSubSystemGL::BindFramebuffer(TFramebuffer* framebuffer) {
  if (framebuffer) framebuffer->Bind();
}

void TGraphicsSubSystemGL::BindBuffer(TBuffer* buffer) {
  if (buffer) buffer->Bind();
}

void TGraphicsSubSystemGL::DrawTriangleFan(int32_t first, int32_t count) {
  ++writes;
  gGL.DrawArrays(GL_TRIANGLE_FAN, first, count);
}
