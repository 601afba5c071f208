// Video frames of the movie player: planar YUV 4:2:0 converted on the GPU
// by "yuv.bin" when the picture is drawn (straight into the frame at its own
// size, else once into the surface's frame buffer), or packed RGB uploaded
// into a texture; the frame buffer and the texture are drawn as one
// textured quad.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphicslib/GraphicsInterface.h"

namespace {

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

}  // namespace

void TGraphicsInterface::FitVideo(TVideoSurface& s) const {
  const float rw = float(GetRenderWidth());
  const float rh = float(GetRenderHeight());
  const float w = float(std::max(s.width, 1));
  const float h = float(std::max(s.height, 1));
  if (rh >= rw / w * h) {
    s.x0 = 0.0f;
    s.x1 = rw;
    s.y0 = (rh - rw / w * h) * 0.5f;
    s.y1 = rh - s.y0;
  } else {
    s.x0 = (rw - rh / h * w) * 0.5f;
    s.y0 = 0.0f;
    s.x1 = rw - s.x0;
    s.y1 = rh;
  }
}

TVideoSurface* TGraphicsInterface::CreateVideoSurface(int32_t width, int32_t height, bool fit) {
  ForeignDraw();
  auto* surface = new TVideoSurface;
  surface->width = width;
  surface->height = height;
  surface->fit = fit;
  if (fit) {
    FitVideo(*surface);
  } else {
    surface->x0 = float(GetRenderWidth() / 2 - width / 2);
    surface->y0 = float(GetRenderHeight() / 2 - height / 2);
    surface->x1 = surface->x0 + float(width);
    surface->y1 = surface->y0 + float(height);
  }
  return surface;
}

void TGraphicsInterface::FreeVideoSurface(TVideoSurface* surface) {
  FlushPending();
  delete surface;
}

void TGraphicsInterface::DrawVideoFrameYUV(TVideoSurface* surface, const uint8_t* planes) {
  // Only uploads: what the frame draws into is decided by the draw.
  FlushPending();
  TGraphicsSubSystem* backend = Backend();
  if (!surface || !planes || !backend || surface->width <= 0 || surface->height <= 0) return;
  const int32_t w = surface->width;
  const int32_t h = surface->height;
  const int32_t chromaWidth = w / 2;
  const int32_t chromaRows = h / 2;
  auto make = [&](std::unique_ptr<TTexture>& texture, int32_t tw, int32_t th) {
    if (texture || tw <= 0 || th <= 0) return;
    texture = backend->NewTexture();
    texture->Create(true, true, false, false, kChannelsLuminance, tw, th);
  };
  make(surface->y, w, h);
  make(surface->cb, chromaWidth, chromaRows);
  make(surface->cr, chromaWidth, chromaRows);
  // One byte a texel: the planes' rows are the textures' rows, uploaded
  // where they lie.
  const size_t lumaBytes = size_t(w) * size_t(h);
  const size_t chromaBytes = size_t(chromaWidth) * size_t(chromaRows);
  if (surface->y) surface->y->Upload(planes);
  if (surface->cb) surface->cb->Upload(planes + lumaBytes);
  if (surface->cr) surface->cr->Upload(planes + lumaBytes + chromaBytes);
  surface->rgbTexture.reset();
  surface->conversionPending = true;
}

void TGraphicsInterface::DrawVideoPlanes(TVideoSurface& surface, const TMatrix4& projection, const float (&v)[16]) {
  TGraphicsSubSystem* backend = Backend();
  auto& yuv = mPrograms[size_t(kProgramYuv)];
  if (!yuv) {
    yuv = backend->NewShader();
    static_cast<void>(yuv->LoadByName(ProgramName(kProgramYuv)));
  }
  yuv->Use();
  yuv->SetInt("texy", 0);
  yuv->SetInt("texu", 1);
  yuv->SetInt("texv", 2);
  surface.y->Bind(0);
  surface.cb->Bind(1);
  surface.cr->Bind(2);
  yuv->SetMat4("mvp_mat", projection);
  NextVertexBuffer()->Upload(sizeof v, v);
  backend->SetVertexAttributes(TVertexAttribute{yuv->GetAttributeLocation("texcoord"), 8, 16, 2, 4, true},
                               TVertexAttribute{yuv->GetAttributeLocation("position"), 0, 16, 2, 4, true});
  mQuadIndexBuffer->Bind();
  backend->DrawIndexedTriangles(0, 6);
  backend->UnbindTexture(0);
  backend->UnbindTexture(1);
  backend->UnbindTexture(2);
}

void TGraphicsInterface::DrawVideoFrame(TVideoSurface* surface, const uint8_t* rgb, float x, float y, float w,
                                        float h, TColorBytes color) {
  FlushPending();
  TGraphicsSubSystem* backend = Backend();
  if (!surface || !backend) return;
  // Letterboxed into the render size as it is now (it may have changed).
  if (surface->fit) FitVideo(*surface);
  float x0 = surface->x0, y0 = surface->y0, x1 = surface->x1, y1 = surface->y1;
  if (x != -1.0f) {
    x0 = x;
    y0 = y;
  }
  if (w == -1.0f) {
    x1 = x0 + float(surface->width);
    y1 = y0 + float(surface->height);
  } else if (w != -2.0f) {
    x1 = x0 + w;
    y1 = y0 + h;
  }
  const bool planes = !rgb && !surface->rgbTexture && surface->y && surface->cb && surface->cr;
  // Untinted at its own size, on pixel centres: converted straight into the
  // frame, which gives what the frame buffer drawn there would.
  const bool white = color.r == 255 && color.g == 255 && color.b == 255 && color.a == 255;
  const bool ownSize = x1 - x0 == float(surface->width) && y1 - y0 == float(surface->height) &&
                       x0 == std::floor(x0) && y0 == std::floor(y0) && !mSurfaceProjection &&
                       GetRenderWidth() == Current().textureWidth && GetRenderHeight() == Current().textureHeight;
  if (mDirectUndecided) {
    // Converted over the whole render area with a blend that leaves the
    // opaque colours as they are: the frame stays on the back buffer, with
    // no clear and no copy of a render target.
    const bool covers = x0 <= 0.0f && y0 <= 0.0f && x1 >= float(GetRenderWidth()) && y1 >= float(GetRenderHeight());
    const bool opaqueBlend = backend->blendSource == kBlendOne &&
                             (backend->blendDestination == kBlendZero || backend->blendDestination == kBlendInvSrcAlpha) &&
                             (backend->blendSourceAlpha == 0 || backend->blendSourceAlpha == kBlendOne);
    KeepOrLeaveBackBuffer(planes && white && ownSize && covers && opaqueBlend);
  }
  if (planes && white && ownSize) {
    const float v[16] = {x0, y0, 0.0f, 0.0f, x1, y0, 1.0f, 0.0f, x1, y1, 1.0f, 1.0f, x0, y1, 0.0f, 1.0f};
    DrawVideoPlanes(*surface, mProjection, v);
    return;
  }
  if (planes && (surface->conversionPending || !surface->framebuffer)) {
    TFramebuffer* previous = backend->GetRenderTarget();
    const int32_t w = surface->width;
    const int32_t h = surface->height;
    if (!surface->framebuffer) {
      surface->framebuffer = backend->NewFramebuffer();
      surface->framebuffer->Create(false, false, false, w, h);
    }
    surface->framebuffer->Bind();
    const float fw = float(w), fh = float(h);
    const bool up = backend->upsideDown;
    const float v[16] = {0, 0, 0, up ? 0.0f : 1.0f, fw, 0, 1, up ? 0.0f : 1.0f,
                         fw, fh, 1, up ? 1.0f : 0.0f, 0, fh, 0, up ? 1.0f : 0.0f};
    TMatrix4 m;
    MatrixOrtho(m, 0.0f, fw, fh, 0.0f);
    // Over transparent black every blend of the picture (its source factor
    // is one) leaves the converted colours, opaque.
    backend->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    backend->Clear(false);
    DrawVideoPlanes(*surface, m, v);
    backend->SetClearColor(mClear[0], mClear[1], mClear[2], 0.0f);
    surface->conversionPending = false;
    if (previous)
      previous->Bind();
    else
      backend->BindBackBuffer();
  }
  if (rgb && surface->width > 0 && surface->height > 0) {
    if (!surface->rgbTexture) {
      surface->rgbTexture = backend->NewTexture();
      surface->rgbTexture->Create(false, false, false, false, kChannelsRGBA, surface->width, surface->height);
    }
    // 3 bytes per pixel in, 4 channels in the texture.
    const size_t pixels = size_t(surface->width) * size_t(surface->height);
    surface->staging.resize(std::max(surface->staging.size(), pixels * 4));
    for (size_t i = 0; i < pixels; ++i) {
      surface->staging[i * 4 + 0] = rgb[i * 3 + 0];
      surface->staging[i * 4 + 1] = rgb[i * 3 + 1];
      surface->staging[i * 4 + 2] = rgb[i * 3 + 2];
      surface->staging[i * 4 + 3] = 255;
    }
    surface->rgbTexture->Upload(surface->staging.data());
  }
  if (surface->rgbTexture)
    surface->rgbTexture->Bind(0);
  else if (surface->framebuffer)
    surface->framebuffer->BindColorTexture(0);
  else
    return;
  TShader* shader = Program(kProgramTextured);
  if (!shader) return;
  shader->Use();
  const float a = color.a / 255.0f;
  shader->SetVec4("color", color.r / 255.0f * a, color.g / 255.0f * a, color.b / 255.0f * a, a);
  shader->SetInt("texel", 0);
  const float v[16] = {x0, y0, 0, 0, x1, y0, surface->tu1, 0, x1, y1, surface->tu1, surface->tv1,
                       x0, y1, 0, surface->tv1};
  NextVertexBuffer()->Upload(sizeof v, v);
  SetLayoutPositionUv(shader);
  mQuadIndexBuffer->Bind();
  backend->DrawIndexedTriangles(0, 6);
}
