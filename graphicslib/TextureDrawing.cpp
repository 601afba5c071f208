// Drawing texture entries: one textured quad per visible piece (or one
// appended quad per piece while batching), and the scaled single-piece path
// that scenes and sprites use, whose consecutive draws of one page, colour
// and blend inside a frame are collected into one draw call.
#include <algorithm>
#include <cmath>

#include "foundation/Services.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/TextureEntry.h"

namespace {

TGraphicsSubSystem* Backend() { return GetGraphicsSubSystem(); }

// transform × (x, y, 1).
void Corner(const TMatrix3& m, float x, float y, float* out) {
  const TVector3 p = m.Transform(TVector3(x, y, 1.0f));
  out[0] = p.x;
  out[1] = p.y;
}

// 200 modulated by 128 gives 25600 / 255 = 100, rounded down; 255 leaves the fill as it is.
uint8_t Modulate(uint32_t fill, uint8_t arg) { return uint8_t(int32_t(fill * arg / 255)); }

// The four corners {X, Y, tu, tv}: top left, top right, bottom right,
// bottom left, each transformed.
void QuadVertices(const TMatrix3& m, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                  float tv1, float (&v)[16]) {
  // Each corner takes four floats, so X stands at 0, 4, 8 and 12 and Y one behind. The checks for
  // upright quads further down rely on this order.
  Corner(m, x0, y0, &v[0]);
  v[2] = tu0;
  v[3] = tv0;
  Corner(m, x1, y0, &v[4]);
  v[6] = tu1;
  v[7] = tv0;
  Corner(m, x1, y1, &v[8]);
  v[10] = tu1;
  v[11] = tv1;
  Corner(m, x0, y1, &v[12]);
  v[14] = tu0;
  v[15] = tv1;
}

// The quad {x, y, tu, tv}, whose texture coordinates span texelsWide ×
// texelsHigh whole texels from a texel's corner, is upright, starts on a
// whole pixel and spans one pixel a texel: every pixel centre falls on a
// texel centre.
bool TexelExact(const float (&v)[16], float texelsWide, float texelsHigh) {
  const bool upright = v[0] == v[12] && v[4] == v[8] && v[1] == v[5] && v[9] == v[13];
  // The absolute spans let a mirrored quad pass: 64 texels drawn from x 100 to x 36 are still one
  // pixel each. A start at 10.5 or a scale of 1.5 fails.
  return upright && v[0] == std::floor(v[0]) && v[1] == std::floor(v[1]) && std::fabs(v[4] - v[0]) == texelsWide &&
         std::fabs(v[9] - v[1]) == texelsHigh;
}

// The piece's texture on unit 0: its frame buffer, else its page texture.
void BindPiece(const TTexturePiece& p, TTexture* pageTexture) {
  // A page index of -1 together with a frame buffer selects the frame buffer. With neither source,
  // unit 0 keeps what it had.
  if (p.pageIndex == -1 && p.framebuffer)
    p.framebuffer->BindColorTexture(0);
  else if (pageTexture)
    pageTexture->Bind(0);
}

}  // namespace

void TGraphicsInterface::Premultiplied(TShader* shader, TColorBytes color, float alpha) {
  // The colour is multiplied by alpha here because the blend takes the source with factor one.
  // Colour (255, 128, 0) at alpha 0.5 becomes about (0.5, 0.25, 0, 0.5); the alpha byte of the
  // colour is not used.
  shader->SetVec4("color", color.r / 255.0f * alpha, color.g / 255.0f * alpha, color.b / 255.0f * alpha, alpha);
  // Unit 0 is where BindPiece puts the texture.
  shader->SetInt("texel", 0);
}

// Draws four vertices of {x, y, tu, tv} as two triangles. The caller must already have selected
// the shader, set its uniforms and bound the texture.
void TGraphicsInterface::DrawQuad(TShader* shader, const float* vertices, bool additive) {
  TGraphicsSubSystem* backend = Backend();
  AdvanceRing()->Upload(16 * sizeof(float), vertices);
  mQuadIndexBuffer->Bind();
  backend->SetBlendFunc(kBlendOne, additive ? kBlendOne : kBlendInvSrcAlpha, 0, 0);
  SetLayoutPositionUv(shader);
  backend->DrawIndexedTriangles(0, 6);
  // An additive draw must not leak its blend into later primitives.
  if (additive) backend->SetBlendFunc(kFrameBlendSource, kFrameBlendDestination, 0, 0);
}

// Takes the place of DrawQuad for shaders with a named callback: it sets the same blend and leaves
// the drawing to the hook. Without a texture the hook gets a size of 1 × 1; without a hook nothing
// is drawn.
void TGraphicsInterface::CallDrawCallback(TShader* shader, const float* vertices, TTexture* texture,
                                          bool additive) {
  TGraphicsSubSystem* backend = Backend();
  backend->SetBlendFunc(kBlendOne, additive ? kBlendOne : kBlendInvSrcAlpha, 0, 0);
  if (auto callback = GetServices().rendererHooks.shaderDrawCallback)
    callback(shader->drawCallbackName.c_str(), vertices, texture ? float(texture->GetWidth()) : 1.0f,
             texture ? float(texture->GetHeight()) : 1.0f, texture);
  if (additive) backend->SetBlendFunc(kFrameBlendSource, kFrameBlendDestination, 0, 0);
}

// Paints the entry's fill areas, then cuts each piece to the source rectangle, maps the rest onto
// the destination and either appends the quad to the running batch or draws it at once. Program
// and projection are set once for all pieces, colour and texture per piece.
void TGraphicsInterface::DrawTexture(TTextureEntry* entry, const TMatrix3& transform, const TRect& source,
                                     float dx, float dy, float dw, float dh, float alpha, bool mirrored,
                                     TColorBytes color, TShader* program, bool additive) {
  TGraphicsSubSystem* backend = Backend();
  if (!entry || !backend || !mQuadIndexBuffer) return;
  ForeignDraw();
  const float sx = float(source.x), sy = float(source.y), sw = float(source.width), sh = float(source.height);
  if (entry->fillSplitX > 0 || entry->fillSplitY > 0) {
    const uint32_t fill = entry->fillColor;
    const uint32_t modulated = uint32_t(Modulate(fill & 0xFF, color.r)) |
                               uint32_t(Modulate((fill >> 8) & 0xFF, color.g)) << 8 |
                               uint32_t(Modulate((fill >> 16) & 0xFF, color.b)) << 16 |
                               uint32_t(Modulate((fill >> 24) & 0xFF, color.a)) << 24;
    const float split = float(entry->fillSplitX);
    // The two fills meet at the split without overlapping, so a translucent fill is not blended
    // twice. With a 200 × 100 source at 0 drawn 100 × 50 and splits 50 and 20, the first covers 25
    // × 50 at the left, the second 75 × 10 to the right of it.
    if (entry->fillSplitX > 0) FillRectF(dx, dy, (split - sx) / sw * dw, dh, modulated, alpha);
    if (entry->fillSplitY > 0)
      FillRectF((split - sx) / sw * dw + dx, dy, (sw - split + sx) / sw * dw,
                (float(entry->fillSplitY) - sy) / sh * dh, modulated, alpha);
  }
  // A program that is given but not loaded falls back to the textured one.
  TShader* shader = program && program->IsLoaded() ? program : Program(kProgramTextured);
  if (!shader) return;
  shader->Use();
  shader->SetMat4("mvp_mat", mProjection);
  shader->UseWithSamplers();
  const auto& pages = mTextureMemory.GetTexturePageList();
  // Destination units per source unit; the source rectangle must not be empty.
  const float kx = dw / sw;
  const float ky = dh / sh;
  for (const auto& piecePointer : entry->GetPieces()) {
    const TTexturePiece& p = *piecePointer;
    const TRect r(p.sourceX0, p.sourceY0, p.sourceX1 - p.sourceX0, p.sourceY1 - p.sourceY0);
    // The part of the source this piece supplies. Source 200 to 300 on a piece covering 0 to 256
    // leaves 200 to 256, and a piece outside the source is skipped. With mSourceUnclipped set the
    // whole source is used for each piece.
    TRect k = source;
    if (!mSourceUnclipped) {
      const int32_t x0 = std::max(r.x, source.x), y0 = std::max(r.y, source.y);
      const int32_t x1 = std::min(r.x + r.width, source.x + source.width);
      const int32_t y1 = std::min(r.y + r.height, source.y + source.height);
      if (x1 <= x0 || y1 <= y0) continue;
      k = TRect(x0, y0, x1 - x0, y1 - y0);
    }
    TTexture* pageTexture = nullptr;
    // The piece's own extent serves as the texture size until a valid page is found, which is what
    // pieces showing a frame buffer use.
    float pw = float(p.pageX1 - p.pageX0);
    float ph = float(p.pageY1 - p.pageY0);
    if (p.pageIndex >= 0 && p.pageIndex < int32_t(pages.size()) && pages[size_t(p.pageIndex)]) {
      const TTexturePage& page = *pages[size_t(p.pageIndex)];
      pw = page.width;
      ph = page.height;
      if (page.pageTexture) pageTexture = page.pageTexture->texture.get();
    }
    // Each flagged side loses one texel. As k feeds both the position and the texture coordinates
    // below, the rest keeps its place and scale. On the left and top the start moves too: x 10,
    // width 20 becomes 11 and 19, and the right edge stays at 30.
    if (p.borderFlags & kPieceBorderRight) k.width -= 1;
    if (p.borderFlags & kPieceBorderBottom) k.height -= 1;
    if (p.borderFlags & kPieceBorderLeft) {
      k.x += 1;
      k.width -= 1;
    }
    if (p.borderFlags & kPieceBorderTop) {
      k.y += 1;
      k.height -= 1;
    }
    float x0 = dx + (float(k.x) - sx) * kx;
    float x1 = dx + (float(k.x + k.width) - sx) * kx;
    if (mirrored) {
      // Reflects the piece inside the destination: at scale 1 and width 100, 10 to 30 becomes 90
      // to 70. The texture coordinates stay as they are, so the swapped edges turn the image
      // round.
      x0 = (dx + dw) - (float(k.x) - sx) * kx;
      x1 = (dx + dw) - (float(k.x + k.width) - sx) * kx;
    }
    const float y0 = dy + (float(k.y) - sy) * ky;
    const float y1 = dy + (float(k.y + k.height) - sy) * ky;
    const float kxPiece = float(k.x - p.sourceX0);
    const float kyPiece = float(k.y - p.sourceY0);
    // Position within the piece plus the piece's place on the page, over the page width: source
    // 300 in a piece starting at 256 with pageX 2 on a 512 page gives 46 / 512.
    const float tu0 = (kxPiece + p.pageX) / pw, tu1 = (kxPiece + float(k.width) + p.pageX) / pw;
    const float tv0 = (kyPiece + p.pageY) / ph, tv1 = (kyPiece + float(k.height) + p.pageY) / ph;
    BindPiece(p, pageTexture);
    float v[16];
    QuadVertices(transform, x0, y0, x1, y1, tu0, tv0, tu1, tv1, v);
    if (mBatching) {
      // Only the first quad sets shader, blend, colour and buffer. Later quads add nothing but
      // vertices, so the whole batch is drawn with the first one's state.
      if (mBatchNeedsSetup) {
        backend->SetBlendFunc(kBlendOne, additive ? kBlendOne : kBlendInvSrcAlpha, 0, 0);
        shader->Use();
        Premultiplied(shader, color, alpha);
        mBatchPrimitive = 1;
        mBatchAdditive = additive;
        mBatchBuffer = NextVertexBuffer();
        mBatchBuffer->Bind();
        SetLayoutPositionUv(shader);
        mBatchNeedsSetup = false;
      }
      // Two triangles of three indices per quad, in step with the 16 floats appended below.
      mBatchIndexCount += 6;
      mBatchVertices.insert(mBatchVertices.end(), v, v + 16);
      continue;
    }
    shader->Use();
    Premultiplied(shader, color, alpha);
    if (pageTexture) shader->SetVec2("resolution", float(pageTexture->GetWidth()), float(pageTexture->GetHeight()));
    // Runs after the colour and resolution are set, so the callback can still replace them.
    if (shader->prepareCallback) shader->prepareCallback();
    if (!shader->drawCallbackName.empty())
      CallDrawCallback(shader, v, pageTexture, additive);
    else
      DrawQuad(shader, v, additive);
  }
  if (program) backend->SetBlendFunc(kFrameBlendSource, kFrameBlendDestination, 0, 0);
  mBatchNeedsSetup = false;
}

// Handles the entry's first piece only, at one scale for both axes. Inside a frame a plain
// textured quad is collected and drawn later; with another program or a callback, it is drawn at
// once.
void TGraphicsInterface::DrawScaledTexture(TTextureEntry* entry, const TMatrix3& transform, float x, float y,
                                           float pictureWidth, float scale, float alpha, bool mirrored,
                                           TColorBytes color, TShader* program, bool additive) {
  TGraphicsSubSystem* backend = Backend();
  if (!entry || entry->GetPieces().empty() || !backend || !mQuadIndexBuffer) return;
  const TTexturePiece& p = *entry->GetPieces().front();
  // Fetched even when the caller brings a program, because the tests below compare against it to
  // decide whether the quad may be collected.
  TShader* textured = Program(kProgramTextured);
  TShader* shader = program && program->IsLoaded() ? program : textured;
  if (!shader) return;
  float x0 = float(p.sourceX0) * scale + x;
  float x1 = float(p.sourceX1) * scale + x;
  if (mirrored) {
    // Mirrors about the picture's width, not the piece's: width 100, piece 10 to 40, scale 2 and x
    // 5 give 185 to 125.
    x0 = (pictureWidth - float(p.sourceX0)) * scale + x;
    x1 = (pictureWidth - float(p.sourceX1)) * scale + x;
  }
  const float y0 = float(p.sourceY0) * scale + y;
  const float y1 = float(p.sourceY1) * scale + y;
  TTexture* pageTexture = nullptr;
  bool binaryAlpha = false;
  // A page of its own is mapped whole; on an atlas page, the piece's slot.
  float tu0 = 0.0f, tv0 = 0.0f, tu1 = 1.0f, tv1 = 1.0f;
  float texelsWide = 0.0f, texelsHigh = 0.0f;
  const auto& pages = mTextureMemory.GetTexturePageList();
  if (p.pageIndex >= 0 && p.pageIndex < int32_t(pages.size()) && pages[size_t(p.pageIndex)] &&
      pages[size_t(p.pageIndex)]->pageTexture) {
    const TTexturePage& page = *pages[size_t(p.pageIndex)];
    pageTexture = page.pageTexture->texture.get();
    binaryAlpha = page.pageTexture->binaryAlpha;
    texelsWide = float(pageTexture->GetWidth());
    texelsHigh = float(pageTexture->GetHeight());
    // A shared page holds other pieces too, so only this piece's slot is mapped: pageX 64 and 32
    // texels on a 256 page give 0.25 to 0.375. The texel counts follow the slot, as TexelExact
    // compares them with the quad's size on screen.
    if (page.shared) {
      texelsWide = float(p.pageX1 - p.pageX0);
      texelsHigh = float(p.pageY1 - p.pageY0);
      tu0 = p.pageX / page.width;
      tu1 = (p.pageX + texelsWide) / page.width;
      tv0 = p.pageY / page.height;
      tv1 = (p.pageY + texelsHigh) / page.height;
    }
  }
  float v[16];
  QuadVertices(transform, x0, y0, x1, y1, tu0, tv0, tu1, tv1, v);
  if (mDirectUndecided) {
    // An opaque picture at full alpha over the whole render area, without
    // turning: the frame can stay on the back buffer.
    const TRenderTarget& target = Current();
    const bool upright = v[0] == v[12] && v[4] == v[8] && v[1] == v[5] && v[9] == v[13];
    // The smaller and larger of both edges are taken, since a mirrored quad has its x0 on the
    // right.
    const bool covers = std::min(v[0], v[4]) <= 0.0f && std::max(v[0], v[4]) >= float(target.renderWidth) &&
                        std::min(v[1], v[9]) <= 0.0f && std::max(v[1], v[9]) >= float(target.renderHeight);
    KeepOrLeaveBackBuffer(entry->opaque && alpha == 1.0f && shader == textured && !additive && upright && covers &&
                          !shader->prepareCallback && shader->drawCallbackName.empty());
  }

  // Inside a frame "textured.bin" draws are collected while they share the
  // page, the colour and the blend; the callbacks of a program see every
  // draw on its own.
  if (shader == textured && mFrameOpen && !mBatching && !shader->prepareCallback &&
      shader->drawCallbackName.empty()) {
    // All that quads must have in common to share a draw call. At most one of texture and
    // framebuffer is set.
    TSpriteState state;
    state.texture = p.pageIndex == -1 && p.framebuffer ? nullptr : pageTexture;
    state.framebuffer = p.pageIndex == -1 ? p.framebuffer : nullptr;
    state.color[0] = color.r / 255.0f * alpha;
    state.color[1] = color.g / 255.0f * alpha;
    state.color[2] = color.b / 255.0f * alpha;
    state.color[3] = alpha;
    state.additive = additive;
    state.binaryAlpha = binaryAlpha && state.texture;
    // Has to come before the new state is stored, because the waiting quads are drawn with
    // mSpriteState. The test below relies on the count being 0 again after the flush.
    if (mSpriteQuads > 0 && (!(state == mSpriteState) || mSpriteQuads >= kMaxCollectedSprites)) FlushPending();
    const bool exact = state.texture && TexelExact(v, texelsWide, texelsHigh);
    if (mSpriteQuads == 0) {
      mSpriteState = state;
      mSpriteTexelExact = exact;
    } else {
      // One quad that is not texel exact makes the whole collection use ordinary sampling, as it
      // is drawn with a single binding.
      mSpriteTexelExact = mSpriteTexelExact && exact;
    }
    // The transform is already in these vertices, but mProjection is read only when the collection
    // is drawn, so a change of projection has to be preceded by a flush.
    mSpriteVertices.insert(mSpriteVertices.end(), v, v + 16);
    ++mSpriteQuads;
    return;
  }

  // Sprites still waiting were asked for earlier and must land beneath this one.
  FlushPending();
  shader->Use();
  shader->SetMat4("mvp_mat", mProjection);
  shader->UseWithSamplers();
  // Called before the piece is bound and the colour set, so what it does to unit 0 or to "color"
  // is replaced below; DrawTexture calls it after both.
  if (shader->prepareCallback) shader->prepareCallback();
  BindPiece(p, pageTexture);
  Premultiplied(shader, color, alpha);
  if (!shader->drawCallbackName.empty())
    CallDrawCallback(shader, v, pageTexture, additive);
  else
    DrawQuad(shader, v, additive);
}

// Quads that are exact in their own coordinates are exact on screen only if one unit is one pixel
// of the bound target. So the projection must be exact as well, and the target must be the one
// whose size it spans.
bool TGraphicsInterface::CollectedSpritesTexelExact() {
  if (!mSpriteTexelExact || !mProjectionTexelExact || mSurfaceProjection) return false;
  TGraphicsSubSystem* backend = Backend();
  const TRenderTarget& target = Current();
  // The projection spans the target's texture size: the frame's own
  // framebuffer (made at that size), or the back buffer of that size.
  TFramebuffer* bound = backend->GetRenderTarget();
  // Drawing directly means the back buffer: no frame buffer may be bound, and the sizes must
  // agree.
  if (mDirect) return !bound && backend->width == target.textureWidth && backend->height == target.textureHeight;
  return bound && bound == target.framebuffer.get();
}

// Draws all waiting quads in one call with the state stored by the first of them, then empties the
// collection.
void TGraphicsInterface::DrawCollectedSprites() {
  const int32_t quads = mSpriteQuads;
  // First, so that nothing below draws them again.
  mSpriteQuads = 0;
  TGraphicsSubSystem* backend = Backend();
  TShader* shader = Program(kProgramTextured);
  if (backend && shader && quads > 0) {
    const float* c = mSpriteState.color;
    // Times white is the texel itself.
    const bool white = c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f && c[3] == 1.0f;
    if (white && mPlainTextured && mPlainTextured->IsLoaded()) shader = mPlainTextured.get();
    // What DrawScaledTexture sets for one sprite, once for all of them.
    shader->Use();
    shader->SetMat4("mvp_mat", mProjection);
    shader->UseWithSamplers();
    // Sampled texel for pixel at full alpha, a page of opaque and
    // transparent-black texels covers each pixel or leaves it.
    bool exact = false;
    if (mSpriteState.framebuffer) {
      mSpriteState.framebuffer->BindColorTexture(0);
    } else if (mSpriteState.texture && CollectedSpritesTexelExact()) {
      mSpriteState.texture->BindTexelExact(0);
      exact = true;
    } else if (mSpriteState.texture) {
      mSpriteState.texture->Bind(0);
    }
    // With these blend factors the new alpha is a + d * (1 - a): a texel alpha of 1 gives 1 and 0
    // keeps d, so a target holding only 0 and 1 stays that way. Filtering, additive blending or a
    // lower alpha could produce values in between.
    const bool keepsAlphaBinary = exact && mSpriteState.binaryAlpha && !mSpriteState.additive && c[3] == 1.0f;
    // The plain program is chosen for white only and is given no colour.
    if (shader != mPlainTextured.get()) shader->SetVec4("color", c[0], c[1], c[2], c[3]);
    shader->SetInt("texel", 0);
    // The vertices of all quads go up together: 3 quads are 48 floats or 192 bytes, drawn below
    // with 18 indices.
    AdvanceRing()->Upload(int32_t(mSpriteVertices.size() * sizeof(float)), mSpriteVertices.data());
    if (quads == 1)
      mQuadIndexBuffer->Bind();
    else
      BindQuadIndexList(quads);
    const bool additive = mSpriteState.additive;
    backend->SetBlendFunc(kBlendOne, additive ? kBlendOne : kBlendInvSrcAlpha, 0, 0);
    SetLayoutPositionUv(shader);
    backend->DrawIndexedTriangles(0, 6 * quads);
    if (keepsAlphaBinary && mDirectClosing) ++mDirectBinaryWrites;
    if (additive) backend->SetBlendFunc(kFrameBlendSource, kFrameBlendDestination, 0, 0);
  }
  // Also reached when nothing could be drawn, so the vertices are dropped together with the count
  // and cannot turn up in the next collection.
  mSpriteVertices.clear();
}
