/*
 * Sets up the renderer's device objects, fits the game picture to the surface, and hands out
 * projections, vertex buffers and index lists for drawing. Init first creates the device objects
 * through the graphics back end, then ConfigureSurface computes the viewport, sizes the
 * framebuffers, loads the shaders and gives them a projection. Later projection changes rewrite
 * the matrix uniforms and keep the last matrix in mProjection. Quad and strip index lists grow on
 * demand and are reused, while vertex buffers rotate through a ring. The target must be chosen
 * before its surface or projection is set.
 */
#include "graphicslib/GraphicsInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devtools/DevTools.h"
#include "foundation/Log.h"
#include "graphicslib/RenderPasses.h"

namespace {

constexpr int32_t kLightMapBytes = 4096;
constexpr const char* kProgramNames[kProgramCount] = {
    "textured.bin", "color.bin", "color2.bin",  "stipple.bin",     "particles.bin",
    "text.bin",     "outline.bin", "tunnel.bin", "commitShift.bin", "yuv.bin"};
// The programs whose "mvp_mat" follows the render projection.
constexpr EProgram kProjected[] = {kProgramTextured, kProgramColor, kProgramColor2,
                                   kProgramStipple,  kProgramText,  kProgramOutline};

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

}  // namespace

const char* ProgramName(EProgram program) {
  return program >= 0 && program < kProgramCount ? kProgramNames[program] : "";
}

// --- matrices --------------------------------------------------------------

void MatrixOrtho(TMatrix4& out, float l, float r, float b, float t) {
  // Column-major, with the translation in m[12] and m[13]. Passing b = 600 and t = 0 makes y run
  // downwards: y = 0 maps to 1 and y = 600 to -1. Neither l == r nor b == t is allowed, as both
  // differences are divisors.
  TMatrix4 o;
  std::memset(o.m, 0, sizeof o.m);
  o.m[0] = 2.0f / (r - l);
  o.m[5] = 2.0f / (t - b);
  o.m[10] = 1.0f;
  o.m[12] = -(r + l) / (r - l);
  o.m[13] = -(t + b) / (t - b);
  o.m[15] = 1.0f;
  const TGraphicsSubSystem* backend = Backend();
  if (backend && backend->halfPixelOffset) {
    // The translation is the right-hand factor, so coordinates move by half a unit before they are
    // projected.
    MatrixProduct(out, o, TMatrix4::Translation(-0.5f, -0.5f, 0.0f));
  } else if (backend && backend->flipY) {
    TMatrix4 flip;
    flip.m[5] = -1.0f;
    // The flip is the left-hand factor, so it negates the y that the projection has already
    // produced.
    MatrixProduct(out, flip, o);
  } else {
    out = o;
  }
}

void MatrixProduct(TMatrix4& out, const TMatrix4& a, const TMatrix4& b) {
  // Built in a local because out may be the same object as a or b, as in the two-argument form
  // below.
  TMatrix4 result;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
      result.m[col * 4 + row] = sum;
    }
  out = result;
}

void MatrixProduct(TMatrix4& a, const TMatrix4& b) { MatrixProduct(a, a, b); }

// --- construction ------------------------------------------------------------

TGraphicsInterface::TGraphicsInterface(bool nearestNeighbor, int32_t, bool fullScreen, bool resizeable,
                                       bool textureCompression, TSize windowSize)
    : mSpriteCache(mTextureMemory) {
  MemoryCheckpoint("Light Map Block");
  mLightMap.bytes.assign(kLightMapBytes, 0);
  mSpareLightMap.bytes.assign(kLightMapBytes, 0);
  CloseMemoryCheckpoint();
  mNearestNeighbor = nearestNeighbor;
  mFullScreen = fullScreen;
  mResizeable = resizeable;
  mTextureCompression = textureCompression;
  mTextureMemory.SetTextureCompression(textureCompression);
  mWindowSize = windowSize;
  // Target 0 exists from construction on, since InitDevice indexes it without a check; its
  // framebuffer is only made there.
  mTargets.emplace_back();
  // A picture freed before the next frame leaves no job behind.
  mTextureMemory.SetFreeEntryListener([this](TTextureEntry* entry) {
    mScaledJobs.erase(std::remove_if(mScaledJobs.begin(), mScaledJobs.end(),
                                     [entry](const TScaledTextureJob& job) { return job.entry == entry; }),
                      mScaledJobs.end());
  });
}

TGraphicsInterface::~TGraphicsInterface() {
  // Everything made by the back end goes here, while the back end still
  // exists (the shell deletes the renderer first); the texture memory's
  // pages go with the member after this body.
  RenderPassConfig().scriptPrograms.clear();
  // The listener captures this and edits mScaledJobs, so it is detached before the jobs go and
  // before mTextureMemory, which outlives this body, is destroyed.
  mTextureMemory.SetFreeEntryListener(nullptr);
  mScaledJobs.clear();
  mScaledRevAA.reset();
  mScaledTextured.reset();
  mBatchIndexBuffer.reset();
  mRing.clear();
  mQuadIndexBuffer.reset();
  for (auto& program : mPrograms) program.reset();
  mPlainTextured.reset();
  mStripIndexBuffer.reset();
  mTargets.clear();
  for (auto& framebuffer : mPassFramebuffers) framebuffer.reset();
  FreeCaptureBuffers();
  TProcessWide<TGraphicsInterface>::UninstallIf(this);  // installed borrowed, never owned
}

bool TGraphicsInterface::Init(TSize surface, TSize& render, TRect& viewport) {
  if (!InitDevice(surface, render, viewport)) return false;
  PEL_LOG_INFO(u"Initializing graphics interface. Surface size: %dx%d, render size: %dx%d", surface.width,
               surface.height, render.width, render.height);
  mClear[0] = mClear[1] = mClear[2] = 0.0f;
  ConfigureSurface(surface, render, viewport);
  return true;
}

bool TGraphicsInterface::InitDevice(TSize surface, TSize& render, TRect&) {
  // A repeated Init skips device creation and goes straight on to ConfigureSurface. The flag is
  // set only at the end, so a failed back-end start can be tried again.
  if (mDeviceResources) return true;
  TGraphicsSubSystem* backend = Backend();
  if (!backend || !backend->Init(surface, render, nullptr)) return false;
  mTargets[0].framebuffer = backend->NewFramebuffer();
  for (auto& framebuffer : mPassFramebuffers) framebuffer = backend->NewFramebuffer();
  mMaxTextureSize = backend->GetMaxTextureSize();
  mRingIndex = 0;
  mRing.clear();
  for (int32_t i = 0; i < kVertexBufferCount; ++i)
    mRing.emplace_back(backend->NewBuffer(false, true, kVertexBufferBytes));
  mTextureMemory.SetPageSize(mMaxTextureSize);
  if (mTextureMemory.GetScratchBufferSize() == 0)
    RecordMemoryUse(mTextureMemory.CreateScratchBuffer(), "Texture Memory");
  MemoryCheckpoint("Graphics Init");
  // The size is in bytes: six 32-bit indices make 24.
  mQuadIndexBuffer = backend->NewBuffer(true, false, 24);
  static const uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  mQuadIndexBuffer->Upload(sizeof kQuad, kQuad);
  BuildQuadIndices(kInitialBatchQuads);
  // The loop stops short of kProgramYuv, so that slot gets no shader here.
  for (int32_t p = 0; p < kProgramYuv; ++p) mPrograms[size_t(p)] = backend->NewShader();
  mPlainTextured = backend->NewShader();
  mDeviceResources = true;
  return true;
}

void TGraphicsInterface::ConfigureSurface(TSize surface, TSize& render, TRect& viewport) {
  FlushPending();
  const int32_t sw = surface.width;
  const int32_t sh = surface.height;
  int32_t rw = render.width;
  int32_t rh = render.height;
  if (sw <= 0 || sh <= 0 || rw <= 0 || rh <= 0) return;  // a minimised window has no surface to fit
  int32_t vw = 0;
  int32_t vh = 0;
  const double surfaceAspect = double(sh) / double(sw);
  // The picture is taller in proportion than the surface, so height decides. Render 800x600 on
  // surface 1920x1080 compares 0.75 with 0.5625, giving a 1440x1080 viewport with 240 pixels on
  // each side. With the aspect ratio unlocked the viewport takes all 1920 and the render width
  // grows to 1066 instead.
  if (double(rh) / double(rw) > surfaceAspect) {
    vh = sh;
    vw = int32_t(double(rw) * double(sh) / double(rh));
    if (mAspectRatioUnlocked) {
      vw = sw;
      rw = int32_t(double(rh) / surfaceAspect);
    }
  } else {
    // Here width decides. Render 800x600 on surface 1000x1000 gives a 1000x750 viewport with 125
    // pixels above and below; unlocked, the viewport is 1000x1000 and the render height becomes
    // 800.
    vw = sw;
    vh = int32_t(double(rh) * double(sw) / double(rw));
    if (mAspectRatioUnlocked) {
      vh = sh;
      rh = int32_t(double(rw) * surfaceAspect);
    }
  }
  // Written back before the early return below, so the caller gets the adjusted render size even
  // when nothing else changes.
  render = TSize(rw, rh);
  const int32_t vx = (sw - vw) / 2;
  const int32_t vy = (sh - vh) / 2;
  TRenderTarget& target = Current();
  const bool hasTexture = target.framebuffer && target.framebuffer->IsCreated();
  if (target.surface == surface && viewport.x == vx && viewport.y == vy && !hasTexture) return;
  if (!hasTexture) {
    static const uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
    if (mQuadIndexBuffer) mQuadIndexBuffer->Upload(sizeof kQuad, kQuad);
    // Zeroing the remembered width makes the size comparison further down see a change, so a
    // framebuffer that does not exist yet is created even if the render size is the same as
    // before.
    target.textureWidth = 0;
  }
  viewport = TRect(vx, vy, vw, vh);
  target.viewport = viewport;
  target.renderWidth = rw;
  target.renderHeight = rh;
  target.surface = surface;
  if (TGraphicsSubSystem* backend = Backend()) {
    backend->width = sw;
    backend->height = sh;
  }
  const int32_t oldWidth = target.textureWidth;
  const int32_t oldHeight = target.textureHeight;
  target.textureWidth = rw;
  target.textureHeight = rh;
  if (oldWidth != rw || oldHeight != rh) {
    // A size over the limit is only logged: the framebuffers are left as they were, although the
    // target already records the new texture size.
    if (rw <= mMaxTextureSize && rh <= mMaxTextureSize) {
      if (target.framebuffer) target.framebuffer->Create(mNearestNeighbor, false, false, rw, rh);
      // The pass framebuffers are not per target; they follow the size of target 0 alone.
      if (mCurrentTarget == 0)
        for (int32_t i = 0; i < RenderPassConfig().passFramebuffers && i < kPassFramebuffers; ++i)
          if (mPassFramebuffers[size_t(i)]) mPassFramebuffers[size_t(i)]->Create(mNearestNeighbor, false, false, rw, rh);
    } else {
      PEL_LOG_WARNING(u"Maximum texture size (%dx%d) is too low for widescreen support.", mMaxTextureSize,
                      mMaxTextureSize);
    }
  }
  FreeCaptureBuffers();
  // Three bytes per viewport pixel: one row here, the whole picture in each of the two capture
  // blocks.
  mRowBuffer.assign(size_t(vw) * 3, 0);
  mCapture.bytes.assign(size_t(vw) * size_t(vh) * 3, 0);
  mSecondaryCapture.bytes.assign(size_t(vw) * size_t(vh) * 3, 0);
  for (int32_t p = 0; p < kInitProgramCount; ++p) {
    TShader* program = mPrograms[size_t(p)].get();
    // Loading happens only for shaders not yet loaded, so a later resize just refreshes their
    // matrices. A failed load is ignored here and does not stop the rest.
    if (program && !program->IsLoaded()) static_cast<void>(program->LoadByName(kProgramNames[p]));
  }
  if (mPlainTextured && !mPlainTextured->IsLoaded() && mPlainTextured->LoadByName("textured_plain.bin"))
    mPlainTextured->SetFloat("depth", 0.0f);  // as "textured.bin" draws sprites
  TMatrix4 ortho;
  MatrixOrtho(ortho, float(vx), float(vw), float(vh), float(vy));
  for (EProgram p : kProjected)
    if (TShader* program = Program(p)) program->SetMat4("mvp_mat", ortho);
  if (TShader* tunnel = Program(kProgramTunnel)) tunnel->SetMat4("mvp_mat", ortho);
  if (TShader* particles = Program(kProgramParticles)) {
    particles->SetMat4("p_mat", ortho);
    const TMatrix4 identity;
    particles->SetMat4("mv_mat", identity);
    particles->SetMat4("t_mat", identity);
  }
  mProjection = ortho;
  mProjectionTexelExact = false;
}

void TGraphicsInterface::FreeCaptureBuffers() {
  mCapture.bytes = {};
  // The used count is reset along with the bytes so that it never describes data that is gone.
  mCapture.used = 0;
  mSecondaryCapture.bytes = {};
  mSecondaryCapture.used = 0;
  mRowBuffer = {};
}

// --- projection --------------------------------------------------------------

void TGraphicsInterface::SetProjection(float offsetX, float offsetY) {
  FlushPending();
  const TRenderTarget& target = Current();
  const float w = float(mSurfaceProjection ? target.surface.width : target.textureWidth);
  const float h = float(mSurfaceProjection ? target.surface.height : target.textureHeight);
  TMatrix4 p;
  MatrixOrtho(p, 0.0f, w, h, 0.0f);
  const TGraphicsSubSystem* backend = Backend();
  const float s = backend && backend->flipY ? -1.0f : 1.0f;
  // The offset is in target texels, while clip space spans 2 units across the width: 10 texels on
  // a width of 800 add 0.025. For y the sign depends on flipY, because the flipped projection has
  // its vertical axis reversed.
  if (target.textureWidth > 0) p.m[12] += 2.0f * offsetX / float(target.textureWidth);
  if (target.textureHeight > 0) p.m[13] -= s * 2.0f * offsetY / float(target.textureHeight);
  mProjection = p;
  // True only if one projection unit is one texel of the target and the offsets are whole numbers,
  // so whole coordinates stay on the texel grid.
  mProjectionTexelExact = !mSurfaceProjection && backend && !backend->halfPixelOffset &&
                          offsetX == std::floor(offsetX) && offsetY == std::floor(offsetY);
  for (EProgram program : kProjected)
    if (TShader* shader = Program(program)) shader->SetMat4("mvp_mat", p);
  if (TShader* particles = Program(kProgramParticles)) particles->SetMat4("p_mat", p);
}

void TGraphicsInterface::SetSurfaceProjection() {
  FlushPending();
  const TRenderTarget& target = Current();
  MatrixOrtho(mProjection, 0.0f, float(target.surface.width), float(target.surface.height), 0.0f);
  mProjectionTexelExact = false;
  for (EProgram program : {kProgramTextured, kProgramColor, kProgramColor2, kProgramText, kProgramOutline})
    if (TShader* shader = Program(program)) shader->SetMat4("mvp_mat", mProjection);
  // The flag stays set after this call, so later SetProjection calls take their extent from the
  // surface instead of the texture.
  mSurfaceProjection = true;
}

// --- accessors ---------------------------------------------------------------

void TGraphicsInterface::GetPixelLayout(uint8_t& rgbOrder, uint8_t& bottomUp) const {
  rgbOrder = mRgbOrder;
  bottomUp = mBottomUp;
}

TPixelBlock& TGraphicsInterface::GetLightMapBlock(int32_t minimumBytes) {
  // The block grows but never shrinks here. Growing replaces the old contents with zeros and
  // invalidates pointers into the bytes; a block that is already large enough keeps its contents
  // and used count.
  if (mLightMap.Capacity() < minimumBytes) {
    mLightMap.bytes = std::vector<uint8_t>(size_t(minimumBytes), 0);
    mLightMap.used = 0;
  }
  return mLightMap;
}

void TGraphicsInterface::SetTextureFilters(int32_t minification, int32_t magnification) {
  mMinFilter = minification;
  mMagFilter = magnification;
  mTextureMemory.SetTextureFilters(minification, magnification);
}

void TGraphicsInterface::SetClearColor(uint32_t color) {
  // Red sits in the lowest byte: 0xFF8000 gives red 0, green 128/255 and blue 1. The top byte is
  // ignored.
  mClear[0] = float(color & 0xFF) / 255.0f;
  mClear[1] = float((color >> 8) & 0xFF) / 255.0f;
  mClear[2] = float((color >> 16) & 0xFF) / 255.0f;
}

void TGraphicsInterface::GetClearColor(float& r, float& g, float& b) const {
  r = mClear[0];
  g = mClear[1];
  b = mClear[2];
}

int32_t TGraphicsInterface::AddRenderTarget() {
  FlushPending();
  TRenderTarget target;
  // The new framebuffer has no size yet; ConfigureSurface creates its texture once this target is
  // current.
  if (TGraphicsSubSystem* backend = Backend()) target.framebuffer = backend->NewFramebuffer();
  mTargets.push_back(std::move(target));
  return int32_t(mTargets.size()) - 1;
}

void TGraphicsInterface::SetCurrentRenderTarget(int32_t index) {
  FlushPending();
  // An index out of range leaves the current target as it is, though FlushPending has already run.
  if (index >= 0 && index < int32_t(mTargets.size())) mCurrentTarget = index;
}

TFramebuffer* TGraphicsInterface::GetPassFramebuffer(int32_t index) const {
  return index >= 0 && index < kPassFramebuffers ? mPassFramebuffers[size_t(index)].get() : nullptr;
}

// --- vertex ring, index lists, batching ----------------------------------------

TBuffer* TGraphicsInterface::NextVertexBuffer() {
  ForeignDraw();
  return AdvanceRing();
}

TBuffer* TGraphicsInterface::AdvanceRing() {
  if (mRing.empty()) return nullptr;
  // The index advances before use, so the first buffer handed out after InitDevice is number 1,
  // and a given buffer comes round again only after kVertexBufferCount calls.
  mRingIndex = (mRingIndex + 1) % kVertexBufferCount;
  return mRing[size_t(mRingIndex)].get();
}

void TGraphicsInterface::BuildQuadIndices(int32_t quads) {
  ForeignDraw();
  // The list is built in a separate method so that FlushBatch can bind it without going through
  // ForeignDraw.
  BindQuadIndexList(quads);
}

void TGraphicsInterface::BindQuadIndexList(int32_t quads) {
  const int32_t have = int32_t(mQuadIndices.size() / 6);
  if (have >= quads && mBatchIndexBuffer) {
    mBatchIndexBuffer->Bind();
    return;
  }
  // Only the missing quads are appended, each as two triangles sharing a diagonal: quad 1 adds 4,
  // 5, 6 and 4, 6, 7. The upload below still sends the whole list.
  for (int32_t i = have; i < quads; ++i) {
    const uint32_t q = uint32_t(i) * 4;
    const uint32_t six[6] = {q, q + 1, q + 2, q, q + 2, q + 3};
    mQuadIndices.insert(mQuadIndices.end(), six, six + 6);
  }
  TGraphicsSubSystem* backend = Backend();
  if (!mBatchIndexBuffer && backend) mBatchIndexBuffer = backend->NewBuffer(true, true, kVertexBufferBytes);
  if (mBatchIndexBuffer)
    mBatchIndexBuffer->Upload(int32_t(mQuadIndices.size() * sizeof(uint32_t)), mQuadIndices.data());
}

void TGraphicsInterface::BuildStripIndices(int32_t triangles) {
  ForeignDraw();
  const int32_t have = int32_t(mStripIndices.size() / 3);
  if (have >= triangles && mStripIndexBuffer) {
    mStripIndexBuffer->Bind();
    return;
  }
  // Each triangle starts one vertex after the previous one, so triangle 3 uses vertices 3, 4 and
  // 5, and n triangles need n + 2 vertices.
  for (int32_t i = have; i < triangles; ++i) {
    const uint32_t three[3] = {uint32_t(i), uint32_t(i) + 1, uint32_t(i) + 2};
    mStripIndices.insert(mStripIndices.end(), three, three + 3);
  }
  TGraphicsSubSystem* backend = Backend();
  if (!mStripIndexBuffer && backend) mStripIndexBuffer = backend->NewBuffer(true, true, kVertexBufferBytes);
  if (mStripIndexBuffer)
    mStripIndexBuffer->Upload(int32_t(mStripIndices.size() * sizeof(uint32_t)), mStripIndices.data());
}

void TGraphicsInterface::BeginBatch() {
  ForeignDraw();
  // Starting a batch while one is open draws the open one first; its vertices are then cleared so
  // they are not drawn again.
  if (mBatching) {
    FlushBatch();
    mBatchVertices.clear();
  }
  mBatching = true;
  mBatchNeedsSetup = true;
  mBatchIndexCount = 0;
}

void TGraphicsInterface::EndBatch() {
  if (mBatchIndexCount > 0 && mBatchBuffer) FlushBatch();
  mBatching = false;
  mBatchNeedsSetup = false;
  mBatchVertices.clear();
  mBatchIndexCount = 0;
}

void TGraphicsInterface::FlushBatch() {
  TGraphicsSubSystem* backend = Backend();
  // Draws what has been gathered but clears neither the vertices nor the index count; BeginBatch
  // and EndBatch do that after calling it.
  if (!backend || !mBatchBuffer || mBatchIndexCount <= 0) return;
  mBatchBuffer->Upload(int32_t(mBatchVertices.size() * sizeof(float)), mBatchVertices.data());
  BindQuadIndexList(int32_t(mBatchVertices.size() / 8));
  if (mBatchPrimitive == 1) {
    backend->DrawIndexedTriangles(0, mBatchIndexCount);
  } else {
    backend->DrawLines(0, mBatchIndexCount);
  }
  // Additive blending lasts for one flush: the frame's usual blend function is put back, and the
  // flag drops so the next batch has to ask again.
  if (mBatchAdditive) backend->SetBlendFunc(kFrameBlendSource, kFrameBlendDestination, 0, 0);
  mBatchAdditive = false;
}

void TGraphicsInterface::SetStippleMode(bool on, const uint8_t (&color1)[3], const uint8_t (&color2)[3]) {
  mStipple = on;
  // The colours are copied, so the caller's arrays need not outlive the call.
  std::memcpy(mStipple1, color1, 3);
  std::memcpy(mStipple2, color2, 3);
}
