// Frames: drawing goes into the render target (or a pass framebuffer) and
// the end of the frame composes it onto the back buffer, through the
// scripts' render passes and, in frames that used pass framebuffers, a scene
// transition between pass framebuffers 1 and 2. A frame that needs neither
// scaling nor more than the default pass begins on the back buffer and stays
// there while that gives the pixels composing would (see KeepOrLeaveBackBuffer
// and CloseDirectFrame).
#include <algorithm>

#include "devtools/DevTools.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/RenderPasses.h"

namespace {

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

bool IsDefaultPass(const TRenderPass& p) {
  return p.source == 0 && p.target == 0 && p.shader == 0 && p.compSrc == kDefaultRenderPass.compSrc &&
         p.compDst == kDefaultRenderPass.compDst && p.clear == kDefaultRenderPass.clear;
}

// The first list receives the default pass when it has none, permanently.
void EnsureDefaultPassList() {
  std::vector<std::vector<TRenderPass>>& lists = RenderPassConfig().lists;
  if (lists.empty()) lists.resize(1);
  if (lists[0].empty()) lists[0].push_back(kDefaultRenderPass);
}

}  // namespace

TRenderPassConfig& RenderPassConfig() { return TProcessWide<TRenderPassConfig>::Instance(); }

void ReserveRenderPassLists(int32_t count) {
  std::vector<std::vector<TRenderPass>>& lists = RenderPassConfig().lists;
  if (count > int32_t(lists.size())) lists.resize(size_t(count));
}

bool SetRenderPassList(int32_t id, std::vector<TRenderPass> passes) {
  std::vector<std::vector<TRenderPass>>& lists = RenderPassConfig().lists;
  if (id < 0 || id >= int32_t(lists.size())) return false;
  lists[size_t(id)] = std::move(passes);
  return true;
}

void TGraphicsInterface::CreatePassFramebuffers() {
  const TRenderTarget& target = Current();
  const int32_t count = std::min(RenderPassConfig().passFramebuffers, int32_t(kPassFramebuffers));
  for (int32_t i = 0; i < count; ++i) {
    TFramebuffer* framebuffer = mPassFramebuffers[size_t(i)].get();
    if (framebuffer && !framebuffer->IsCreated() && target.textureWidth > 0 && target.textureHeight > 0)
      framebuffer->Create(mNearestNeighbor, false, false, target.textureWidth, target.textureHeight);
  }
}

bool TGraphicsInterface::CanDrawDirect(int32_t pass) const {
  const TGraphicsSubSystem* backend = Backend();
  if (!backend || !backend->backBufferAlpha || mFrameOpen || pass != 0 || mCurrentTarget != 0) return false;
  const TRenderTarget& t = Current();
  const int32_t rw = t.renderWidth, rh = t.renderHeight;
  // Composing would copy the render target one to one into the whole back
  // buffer.
  if (rw <= 0 || rh <= 0 || !t.framebuffer || !t.framebuffer->IsCreated()) return false;
  if (t.textureWidth != rw || t.textureHeight != rh || t.surface.width != rw || t.surface.height != rh) return false;
  if (t.viewport.x != 0 || t.viewport.y != 0 || t.viewport.width != rw || t.viewport.height != rh) return false;
  if (backend->width != rw || backend->height != rh) return false;
  // Through the default pass alone, and no pass framebuffer can be asked for
  // in the middle of the frame.
  const TRenderPassConfig& config = RenderPassConfig();
  if (config.passFramebuffers > 0) return false;
  return config.lists.empty() || config.lists[0].empty() ||
         (config.lists[0].size() == 1 && IsDefaultPass(config.lists[0][0]));
}

void TGraphicsInterface::BindFrameTarget() {
  FlushPending();
  if (mDirect) {
    if (TGraphicsSubSystem* backend = Backend()) backend->BindBackBuffer();
  } else if (TFramebuffer* framebuffer = Current().framebuffer.get()) {
    framebuffer->Bind();
  }
}

void TGraphicsInterface::KeepOrLeaveBackBuffer(bool cover) {
  mDirectUndecided = false;
  // Opaque over everything: what lay below never shows, composed or not.
  if (cover) return;
  TGraphicsSubSystem* backend = Backend();
  TFramebuffer* target = Current().framebuffer.get();
  // Composed at the end: the back buffer takes the render target's place,
  // cleared as it would be.
  const bool stay = mComposedEnd;
  if (stay)
    mDirectClosing = true;
  else
    mDirect = false;
  if (!backend || !target) return;
  // Code that bound a framebuffer of its own keeps drawing there.
  TFramebuffer* own = backend->GetRenderTarget();
  if (stay)
    backend->BindBackBuffer();
  else
    target->Bind();
  backend->SetClearColor(mDirectClear[0], mDirectClear[1], mDirectClear[2], 0.0f);
  mDirectWritesAtClear = backend->writes;
  mDirectBinaryWrites = 0;
  backend->Clear(false);
  if (stay) ++mDirectBinaryWrites;
  if (own && (stay || own != target)) own->Bind();
}

void TGraphicsInterface::BeginFrame(bool useClearColor, int32_t pass, EFrameEnd end) {
  TGraphicsSubSystem* backend = Backend();
  if (!backend || !mDeviceResources) return;
  FlushPending();
  // A second start inside a frame begun on the back buffer goes the usual
  // way from here on (nothing drawn yet, or over an opaque cover).
  mDirect = false;
  mDirectUndecided = false;
  mDirectClosing = false;
  mComposedEnd = end == EFrameEnd::kComposed;
  const bool direct = CanDrawDirect(pass);
  if (!mFrameOpen) backend->BeginFrame();
  mSurfaceProjection = false;
  mCurrentDepth = 0.0f;
  int32_t& passFramebuffers = RenderPassConfig().passFramebuffers;
  passFramebuffers = std::max(passFramebuffers, pass);
  CreatePassFramebuffers();
  mFrameOpen = true;
  FrameStatsStop(3);
  FrameStatsStart(3);
  const float black[3] = {0.0f, 0.0f, 0.0f};
  const float* clear = useClearColor ? mClear : black;
  if (direct) {
    // Not cleared: until the first draw nothing is decided.
    mDirect = true;
    mDirectUndecided = true;
    std::copy(clear, clear + 3, mDirectClear);
    backend->BindBackBuffer();
  } else {
    if (pass == 0) {
      if (TFramebuffer* framebuffer = Current().framebuffer.get()) framebuffer->Bind();
    } else if (TFramebuffer* framebuffer = GetPassFramebuffer(pass - 1)) {
      framebuffer->Bind();
      mPassesUsed = true;
    }
    backend->SetClearColor(clear[0], clear[1], clear[2], 0.0f);
    backend->Clear(false);
  }
  backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, kBlendOne, kBlendOne);
  SetProjection(0.0f, 0.0f);
  RenderScaledTextures();
}

void TGraphicsInterface::Present() {
  FlushPending();
  mDirect = false;
  mDirectUndecided = false;
  mDirectClosing = false;
  mComposedEnd = false;
  mFrameComposed = false;
  if (TGraphicsSubSystem* backend = Backend()) backend->Present();
  mFrameOpen = false;
}

void TGraphicsInterface::DrawCompositionQuad(TShader* shader, float x0, float y0, float x1, float y1, float tu1,
                                             float tvTop, float tvBottom) {
  TGraphicsSubSystem* backend = Backend();
  const float v[16] = {x0, y0, 0.0f, tvTop, x1, y0, tu1, tvTop, x1, y1, tu1, tvBottom, x0, y1, 0.0f, tvBottom};
  NextVertexBuffer()->Upload(sizeof v, v);
  mQuadIndexBuffer->Bind();
  backend->SetVertexAttributes(TVertexAttribute{shader->GetAttributeLocation("position"), 0, 16, 2, 4, true},
                               TVertexAttribute{shader->GetAttributeLocation("uv"), 8, 16, 2, 4, true});
  backend->DrawIndexedTriangles(0, 6);
}

void TGraphicsInterface::DrawTransitionQuad(const TMatrix4& m, float x0, float y0, float x1, float y1, float tu1,
                                            float tvTop, float tvBottom) {
  TFramebuffer* first = GetPassFramebuffer(0);
  TFramebuffer* second = GetPassFramebuffer(1);
  auto bindPasses = [&](TFramebuffer* unit0, TFramebuffer* unit1) {
    if (unit0) unit0->BindColorTexture(0);
    if (unit1) unit1->BindColorTexture(1);
  };
  auto draw = [&](TShader* shader) { DrawCompositionQuad(shader, x0, y0, x1, y1, tu1, tvTop, tvBottom); };
  const float progress = mTransitionProgress;
  switch (mTransitionKind) {
    case 11: {
      bindPasses(first, second);
      const TRenderPassConfig& config = RenderPassConfig();
      const int32_t index = config.transitionProgram;
      if (index < 1 || index > int32_t(config.scriptPrograms.size())) return;
      TShader* shader = config.scriptPrograms[size_t(index - 1)].get();
      if (!shader || !shader->IsLoaded()) return;
      shader->Use();
      shader->SetInt("composite", 0);
      shader->SetInt("tex2", 1);
      shader->SetFloat("progress", progress);
      shader->SetMat4("mvp_mat", m);
      shader->UseWithSamplers();
      draw(shader);
      return;
    }
    case 8:
    case 9: {
      TShader* shader = Program(kProgramTunnel);
      if (!shader) return;
      bindPasses(first, second);
      const TRenderTarget& target = Current();
      shader->Use();
      shader->SetInt("composite", 0);
      shader->SetInt("tex2", 1);
      shader->SetFloat("progress", progress);
      shader->SetMat4("mvp_mat", m);
      shader->SetFloat("width", float(target.renderWidth));
      shader->SetVec2("center", float(target.renderWidth / 2), float(target.renderHeight / 2));
      shader->UseWithSamplers();
      draw(shader);
      return;
    }
    case 4: {
      TShader* shader = Program(kProgramTextured);
      if (!shader) return;
      shader->Use();
      shader->SetMat4("mvp_mat", m);
      if (first) first->BindColorTexture(0);
      shader->SetVec4("color", 1.0f, 1.0f, 1.0f, 1.0f);
      draw(shader);
      // Alpha keeps adding up as in the frame's blend: blending it with the
      // colour factors would leave 0.75 at progress 0.5, and the source-alpha
      // composition would then darken the whole picture by a quarter.
      Backend()->SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOne, kBlendOne);
      if (second) second->BindColorTexture(0);
      shader->SetVec4("color", 1.0f, 1.0f, 1.0f, progress);
      draw(shader);
      return;
    }
    case 5:
    case 6: {
      TShader* shader = Program(kProgramCommitShift);
      if (!shader) return;
      if (!shader->IsLoaded()) static_cast<void>(shader->LoadByName(ProgramName(kProgramCommitShift)));
      shader->Use();
      shader->SetMat4("mvp_mat", m);
      shader->SetInt("texel", 0);
      shader->SetInt("texel2", 1);
      shader->SetVec4("color", 1.0f, 1.0f, 1.0f, 1.0f);
      shader->SetFloat("progress", mTransitionKind == 5 ? progress : 1.0f - progress);
      if (mTransitionKind == 5)
        bindPasses(first, second);
      else
        bindPasses(second, first);
      draw(shader);
      return;
    }
    default:
      return;
  }
}

void TGraphicsInterface::CloseDirectFrame() {
  mDirectClosing = false;
  TGraphicsSubSystem* backend = Backend();
  TShader* shader = Program(kProgramColor);
  if (!shader) return;
  const TRenderTarget& target = Current();
  // Composing draws the render target's texel t over the clear colour c with
  // (source alpha, one minus source alpha): t·a + c·(1 − a), alpha a·a. The
  // back buffer holds t: c weighted by (one minus destination alpha) and t
  // by destination alpha give the same products, alpha by (zero,
  // destination alpha) the same a·a. Over black the quad's colour adds
  // nothing, and (zero, destination alpha) for all four channels gives the
  // same, which software rasterisers blend at a fraction of the cost.
  TMatrix4 m;
  MatrixOrtho(m, 0.0f, float(target.surface.width), float(target.surface.height), 0.0f);
  shader->Use();
  shader->SetMat4("mvp_mat", m);
  shader->SetVec4("color", mClear[0], mClear[1], mClear[2], 1.0f);
  shader->SetFloat("depth", 0.0f);
  if (mClear[0] == 0.0f && mClear[1] == 0.0f && mClear[2] == 0.0f)
    backend->SetBlendFunc(kBlendZero, kBlendDestAlpha, 0, 0);
  else
    backend->SetBlendFunc(kBlendInvDestAlpha, kBlendDestAlpha, kBlendZero, kBlendDestAlpha);
  DrawPositionQuad(shader, target.viewport);
  // Drawing after the frame's end sees the frame's projection, as after
  // composing.
  shader->SetMat4("mvp_mat", mProjection);
}

bool TGraphicsInterface::DirectFrameAlphaBinary() const {
  const TGraphicsSubSystem* backend = Backend();
  // The clear counted itself: a back end that counts nothing never passes.
  return backend && mDirectBinaryWrites > 0 && backend->writes - mDirectWritesAtClear == mDirectBinaryWrites &&
         std::equal(mDirectClear, mDirectClear + 3, mClear);
}

void TGraphicsInterface::FinishDirectFrame(bool compose) {
  TGraphicsSubSystem* backend = Backend();
  const TRenderTarget& target = Current();
  // Nothing was drawn: composing would leave the clear colour everywhere,
  // not composing what the back buffer held.
  if (mDirectUndecided && compose) {
    backend->SetClearColor(mClear[0], mClear[1], mClear[2], 0.0f);
    backend->Clear(false);
  }
  if (mDirectClosing) {
    if (DirectFrameAlphaBinary())
      mDirectClosing = false;
    else
      CloseDirectFrame();
  }
  // What composing leaves behind.
  EnsureDefaultPassList();
  if (TShader* textured = Program(kProgramTextured)) {
    TMatrix4 m;
    MatrixOrtho(m, 0.0f, float(target.surface.width), float(target.surface.height), 0.0f);
    textured->Use();
    textured->SetMat4("mvp_mat", m);
    textured->SetVec4("color", 1.0f, 1.0f, 1.0f, 1.0f);
    textured->SetInt("texel", 0);
  }
  mDirect = false;
  mDirectUndecided = false;
}

void TGraphicsInterface::EndFrame(bool present, bool compose) {
  TGraphicsSubSystem* backend = Backend();
  if (!backend || !mDeviceResources) return;
  FlushPending();
  // What the frame's start was told holds; a later start in the same frame
  // says again.
  compose = compose || mComposedEnd;
  mComposedEnd = false;
  if (mDirect) {
    mSurfaceProjection = false;
    if (TShader* textured = Program(kProgramTextured)) {
      textured->Use();
      textured->SetFloat("depth", 0.0f);
    }
    FinishDirectFrame(compose);
    if (compose) mFrameComposed = true;
    mPassesUsed = false;
    backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
    if (present) Present();
    return;
  }
  mSurfaceProjection = false;
  const TRenderTarget& target = Current();
  const float tw = float(std::max(target.textureWidth, 1));
  const float th = float(std::max(target.textureHeight, 1));
  const float rw = float(target.renderWidth);
  const float rh = float(target.renderHeight);
  const TRect& viewport = target.viewport;
  if (TShader* textured = Program(kProgramTextured)) {
    textured->Use();
    textured->SetFloat("depth", 0.0f);
  }
  mQuadIndexBuffer->Bind();

  if (mPassesUsed) {
    TMatrix4 m;
    if (compose) {
      if (target.framebuffer) {
        target.framebuffer->Bind();
        target.framebuffer->BindColorTexture(0);
      }
      MatrixOrtho(m, 0.0f, rw, rh, 0.0f);
    } else {
      backend->BindBackBuffer();
      MatrixOrtho(m, 0.0f, float(target.surface.width), float(target.surface.height), 0.0f);
    }
    float tvTop = rh / th;
    float tvBottom = 0.0f;
    if (backend->upsideDown) std::swap(tvTop, tvBottom);
    if (compose)
      DrawTransitionQuad(m, 0.0f, 0.0f, rw, rh, rw / tw, tvTop, tvBottom);
    else
      DrawTransitionQuad(m, float(viewport.x), float(viewport.y), float(viewport.x + viewport.width),
                         float(viewport.y + viewport.height), rw / tw, tvTop, tvBottom);
  }
  if (compose) mFrameComposed = true;
  if (!mPassesUsed || compose) ComposeRenderPasses(compose);
  mPassesUsed = false;
  backend->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
  if (present) Present();
}

void TGraphicsInterface::ComposeRenderPasses(bool compose) {
  TGraphicsSubSystem* backend = Backend();
  const TRenderTarget& target = Current();
  TShader* textured = Program(kProgramTextured);
  if (!textured) return;
  TMatrix4 surfaceMatrix;
  MatrixOrtho(surfaceMatrix, 0.0f, float(target.surface.width), float(target.surface.height), 0.0f);
  textured->Use();
  textured->SetMat4("mvp_mat", surfaceMatrix);
  textured->SetVec4("color", 1.0f, 1.0f, 1.0f, 1.0f);
  textured->SetInt("texel", 0);
  CreatePassFramebuffers();
  EnsureDefaultPassList();
  const TRenderPassConfig& config = RenderPassConfig();
  const int32_t passCount = std::min(config.passFramebuffers, int32_t(kPassFramebuffers));
  const double tw = double(std::max(target.textureWidth, 1));
  const double th = double(std::max(target.textureHeight, 1));
  const float rw = float(target.renderWidth);
  const float rh = float(target.renderHeight);
  const std::vector<TRenderPass>& passes = config.lists[0];
  const size_t count = compose ? passes.size() : 1;
  for (size_t i = 0; i < count; ++i) {
    const TRenderPass& pass = compose ? passes[i] : kDefaultRenderPass;
    const bool toPass = pass.target >= 1 && pass.target <= passCount;
    TMatrix4 m;
    if (toPass)
      MatrixOrtho(m, 0.0f, rw, rh, 0.0f);
    else
      m = surfaceMatrix;
    // The colour is white: the texel alone does.
    TShader* shader = mPlainTextured && mPlainTextured->IsLoaded() ? mPlainTextured.get() : textured;
    if (pass.shader >= 1 && pass.shader <= int32_t(config.scriptPrograms.size())) {
      TShader* script = config.scriptPrograms[size_t(pass.shader - 1)].get();
      if (script && script->IsLoaded()) {
        shader = script;
        shader->Use();
        shader->SetInt("composite", 0);
        shader->SetInt("renderpass", int32_t(i));
        shader->UseWithSamplers();
      }
    }
    shader->Use();
    shader->SetMat4("mvp_mat", m);
    if (shader == mPlainTextured.get()) shader->SetInt("texel", 0);
    if (toPass)
      mPassFramebuffers[size_t(pass.target - 1)]->Bind();
    else
      backend->BindBackBuffer();
    TFramebuffer* source = pass.source >= 1 && pass.source <= passCount
                               ? mPassFramebuffers[size_t(pass.source - 1)].get()
                               : target.framebuffer.get();
    if (source) source->BindColorTexture(0);
    if (pass.clear == 1 && compose) {
      if (toPass)
        backend->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      else
        backend->SetClearColor(mClear[0], mClear[1], mClear[2], 0.0f);
      backend->Clear(false);
    }
    backend->SetBlendFunc(pass.compSrc, pass.compDst, 0, 0);
    float tvTop = 1.0f;
    float tvBottom = float(1.0 - double(rh) / th);
    if (backend->upsideDown) std::swap(tvTop, tvBottom);
    const float tu1 = float(double(rw) / tw);
    if (toPass) {
      DrawCompositionQuad(shader, 0.0f, 0.0f, rw, rh, tu1, tvTop, tvBottom);
    } else {
      const TRect& v = target.viewport;
      DrawCompositionQuad(shader, float(v.x), float(v.y), float(v.x + v.width), float(v.y + v.height), tu1, tvTop,
                          tvBottom);
    }
  }
}

void TGraphicsInterface::DrawTransition(int32_t kind, float progress) {
  const TRenderTarget& target = Current();
  const bool compose = !mFrameComposed;
  const TRect all(0, 0, target.renderWidth, target.renderHeight);
  switch (kind) {
    case 1:
      FillRect(all, 0x000000, std::max(0.0f, 1.0f - progress));
      EndFrame(false, compose);
      return;
    case 2:
      FillRect(all, 0x000000, std::min(1.0f, progress));
      EndFrame(false, compose);
      return;
    case 4:
    case 11:
    case 8:
    case 9:
      SetTransition(kind, std::max(0.0f, progress));
      EndFrame(false, compose);
      return;
    case 5:
    case 6: {
      const float eased = progress < 0.5f ? 2.0f * progress * progress
                                          : 1.0f - 2.0f * (1.0f - progress) * (1.0f - progress);
      SetTransition(kind, eased);
      EndFrame(false, compose);
      return;
    }
    default:
      return;  // 0, 3, 7, 10 and unknown kinds: no end of frame either
  }
}
