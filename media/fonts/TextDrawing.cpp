/*
 * Turns UTF-8 text into textured quads and draws them in one or two passes. A draw lays the glyphs
 * out around a zero origin in shared arrays, interleaves positions and texture coordinates into a
 * scratch block, uploads that to a vertex buffer and issues indexed draws, first for the shadow,
 * then per colour segment. The place on screen comes from the projection or a shader offset, so
 * vertices kept in a TextVertexCache stay usable when the text moves. Arrays, scratch and buffer
 * ring are shared state that later draws overwrite.
 */
#include "media/fonts/TextDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/fonts/FreetypeFont.h"

namespace {

constexpr int32_t kRingSize = 10;
constexpr int32_t kRingBufferBytes = 200000;
constexpr int32_t kCacheBufferBytes = 20000;

// Shared by every font: the layout arrays (8 floats per quad) and the ring of
// vertex buffers with its scratch, made on the first draw with vertices.
struct TTextBuffers {
  std::vector<float> glyphs;
  std::vector<float> shadows;
  std::vector<float> uvs;
  int32_t floats = 0;  // of the last layout
  std::vector<std::unique_ptr<TBuffer>> ring;
  int32_t ringIndex = 0;
  std::vector<uint8_t> scratch;

  // Round robin: a buffer comes up again only after the other nine, so consecutive batches do not
  // overwrite each other's vertices.
  TBuffer* NextRingBuffer() {
    TBuffer* buffer = ring[size_t(ringIndex)].get();
    ringIndex = (ringIndex + 1) % kRingSize;
    return buffer;
  }
};

TTextBuffers& Buffers() {
  static TTextBuffers buffers;
  return buffers;
}

// Ring and scratch must go together, because the next draw tests only whether the ring is empty
// before it makes both again. The swap gives the scratch memory back, which clear() would not do.
void FreeSharedVertexBuffers() {
  TTextBuffers& b = Buffers();
  b.ring.clear();
  std::vector<uint8_t>().swap(b.scratch);
  b.ringIndex = 0;
}

// Red sits in the low byte. The channels are multiplied by the opacity because the blend function
// (one, inverse source alpha) expects premultiplied colour: 0x000080FF at opacity 0.5 gives about
// (0.5, 0.25, 0, 0.5).
void SetProgramColor(TShader* program, int32_t color, float opacity) {
  program->SetVec4("color", float(color & 0xFF) / 255.0f * opacity, float((color >> 8) & 0xFF) / 255.0f * opacity,
                   float((color >> 16) & 0xFF) / 255.0f * opacity, opacity);
}

// Offsets and stride mirror what Interleave writes: position at byte 0, uv at 8, the optional id
// at 16. The callers bind the vertex buffer first.
void BindAttributes(TGraphicsSubSystem& backEnd, TShader* program, bool withVertexId) {
  const int32_t stride = withVertexId ? 20 : 16;
  if (withVertexId) backEnd.SetVertexAttribute(program->GetAttributeLocation("vertexId"), 1, stride, 16, 4);
  backEnd.SetVertexAttribute(program->GetAttributeLocation("uv"), 2, stride, 8, 4);
  backEnd.SetVertexAttribute(program->GetAttributeLocation("position"), 2, stride, 0, 4);
}

// Interleaves quads [first, first + count) of positions and uvs into out:
// {x, y, s, t} per vertex, plus the quad's vertex id with `ids`.
void Interleave(const float* positions, const float* uvs, int32_t first, int32_t count, const std::vector<int32_t>* ids,
                float* out) {
  for (int32_t q = first; q < first + count; ++q) {
    float id = 0.0f;
    // Quads beyond the list take its last id: with ids {4, 7}, quads 0, 1 and 2 get 4, 7 and 7. An
    // empty list still writes a fifth float, 0, so the stride holds.
    if (ids && !ids->empty()) id = float(size_t(q) < ids->size() ? (*ids)[size_t(q)] : ids->back());
    for (int32_t v = 0; v < 4; ++v) {
      const size_t k = size_t(q) * 8 + size_t(v) * 2;
      *out++ = positions[k];
      *out++ = positions[k + 1];
      *out++ = uvs[k];
      *out++ = uvs[k + 1];
      if (ids) *out++ = id;
    }
  }
}

// Colour segments of a text with ranges: {first quad, quad count, colour}.
struct TSegment {
  int32_t first;
  int32_t count;
  int32_t color;
};

// Must agree with the layout in DrawText, which makes no quad for tab, line feed, carriage return
// or space. Otherwise the colours would slide along the text.
bool CountsAsQuad(int32_t c) { return c != 9 && c != 10 && c != 13 && c != 32; }

// Walks the characters while counting quads, because ranges are given in characters but draws need
// quads. base is the document position of the first character. For "abc" with base 0 and one range
// 1 to 2, the result is {0, 1, default}, {1, 1, range colour}, {2, 1, default}; the end character
// is exclusive. Ranges are expected in ascending order, since idx only moves forward.
void CollectSegments(const uint8_t* begin, const uint8_t* end, const std::vector<TextRange>* ranges, int32_t base,
                     int32_t defaultColor, int32_t quads, std::vector<TSegment>& out) {
  out.clear();
  auto add = [&out](int32_t first, int32_t count, int32_t color) {
    if (count > 0) out.push_back({first, count, color});
  };
  if (!ranges) {
    add(0, quads, defaultColor);
    return;
  }
  const std::vector<TextRange>& r = *ranges;
  size_t idx = 0;
  while (idx < r.size() && r[idx].endCharacter < base) ++idx;
  // pending means that the current range has not been entered yet, so the quads since start still
  // belong to the default colour.
  bool pending = idx < r.size() && r[idx].firstCharacter != base;
  int32_t start = 0;
  int32_t quad = 0;
  int64_t c = 0;
  for (const uint8_t* pos = begin; pos < end; ++c) {
    if (idx < r.size()) {
      if (r[idx].firstCharacter - base <= c && pending) {
        add(start, quad - start, defaultColor);
        start = quad;
        pending = false;
      }
      if (r[idx].endCharacter - base <= c) {
        add(start, quad - start, r[idx].color);
        start = quad;
        ++idx;
        // A range that begins right where the last one ended is not pending: its colour applies
        // from this quad on, with no default segment between them.
        pending = idx < r.size() && r[idx].firstCharacter - base > c;
      }
    }
    const uint8_t lead = *pos++;
    const int32_t ch = lead < 0x80 || lead == 10 || lead == 13 ? lead : DecodeUtf8Char(lead, pos, end);
    if (CountsAsQuad(ch)) ++quad;
  }
  const bool inside = idx < r.size() && r[idx].firstCharacter - base <= c && c <= r[idx].endCharacter - base;
  add(start, std::min(quad, quads) - start, inside ? r[idx].color : defaultColor);
}

}  // namespace


TFontShaderSettings& FontShaderSettings() {
  static TFontShaderSettings settings;
  return settings;
}

// Defined here, where TBuffer is a complete type: the unique_ptr members need that to delete their
// buffers, and the header only declares the class.
TextVertexCache::TextVertexCache() = default;
TextVertexCache::~TextVertexCache() = default;

// The shared ring goes with the last font file (installed on first use).
static void EnsureReleaseListener() {
  static bool installed = false;
  if (!installed) {
    SetLastFontFileReleasedListener(FreeSharedVertexBuffers);
    installed = true;
  }
}

void TFreetypeFont::DrawString(float x, float y, std::string_view text, float scale, int32_t, int32_t,
                               TextVertexCache* cache, bool singleLine) {
  if (!mLoaded) return;
  DrawText(x, y, text.data(), text.data() + text.size(), scale, nullptr, 0, cache, singleLine);
}

void TFreetypeFont::DrawText(float x, float y, const char* begin, const char* end, float scale,
                             const std::vector<TextRange>* ranges, int32_t rangeBase, TextVertexCache* cache,
                             bool singleLine) {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  TTextRenderer* renderer = GetTextRenderer();
  if (!mLoaded || !backEnd || !renderer || !begin || !end || end < begin) return;
  // Comes before any change of texture, blending or program, so that held-back sprites are drawn
  // in their own state and end up beneath the text.
  renderer->FlushPendingDrawing();
  EnsureReleaseListener();
  TTextBuffers& b = Buffers();
  const auto* first = reinterpret_cast<const uint8_t*>(begin);
  const auto* last = reinterpret_cast<const uint8_t*>(end);

  // 1. A lost or missing glyph texture is made again.
  if (!mGlyphTexture.GetTexture() || !mGlyphTexture.GetTexture()->IsCreated()) {
    mGlyphTexture.Create(mTextureWidth, mTextureHeight);
    // The new texture is empty, so the glyph records pointing into the old one are dropped and
    // GetGlyph has to supply them again.
    mGlyphs.Clear();
  }
  if (lcdMode) {
    x = std::floor(x);
    y = std::floor(y);
  }
  backEnd->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);

  // 4-6. Layout into the shared arrays, unless the cache holds this text.
  const size_t needed = size_t(last - first) * 8;
  if (b.glyphs.size() < needed) {
    b.glyphs.resize(needed);
    b.shadows.resize(needed);
    b.uvs.resize(needed);
  }
  if (TTexture* texture = mGlyphTexture.GetTexture()) texture->Bind(0);

  // A nonzero count means the buffer holds finished vertices. Scale, letter spacing and line
  // breaks are baked into them, so a change of these needs floatCount reset just as a change of
  // text does.
  const bool cached = cache && cache->floatCount != 0;
  int32_t floats = 0;
  if (cached) {
    floats = cache->floatCount;
  } else {
    float penX = 0.0f;
    float penY = 0.0f;
    const float w = float(mTextureWidth);
    const float h = float(mTextureHeight);
    for (const uint8_t* pos = first; pos < last;) {
      const uint8_t lead = *pos++;
      // On a single line, breaks are dropped without moving the pen.
      if (lead == 10 || lead == 13) {
        if (!singleLine) {
          penX = 0.0f;
          penY += float(mLineHeight) * scale;
        }
        continue;
      }
      const int32_t c = lead < 0x80 ? lead : DecodeUtf8Char(lead, pos, last);
      const GlyphInfo& g = GetGlyph(uint32_t(c));
      if (c != 32 && c != 9) {
        // With the pen at 10, bearing 1, scale 2 and a glyph 8 texels wide, the quad runs from 12
        // to 28. An advance of 9 plus letter spacing 1 then moves the pen to 30.
        const float left = penX + float(g.bearingX) * scale;
        const float right = left + float(g.x1 - g.x0) * scale;
        const float top = penY - float(g.bearingY) * scale;
        const float bottom = top + float(g.y1 - g.y0) * scale;
        const float s0 = float(g.x0) / w;
        const float s1 = s0 + float(g.x1 - g.x0) / w;
        const float t0 = float(g.y0) / h;
        const float t1 = t0 + float(g.y1 - g.y0) / h;
        float* p = &b.glyphs[size_t(floats)];
        float* t = &b.uvs[size_t(floats)];
        // Corners go top left, top right, bottom right, bottom left, as the shared index list
        // (0,1,2, 0,2,3) expects. The top corners take t1, the larger texture row.
        const float quad[8] = {left, top, right, top, right, bottom, left, bottom};
        const float uv[8] = {s0, t1, s1, t1, s1, t0, s0, t0};
        std::memcpy(p, quad, sizeof quad);
        std::memcpy(t, uv, sizeof uv);
        if (mShadow) {
          float* s = &b.shadows[size_t(floats)];
          const float dx = float(mShadowOffset.x) * scale;
          const float dy = float(mShadowOffset.y) * scale;
          for (int k = 0; k < 8; k += 2) {
            s[k] = quad[k] + dx;
            s[k + 1] = quad[k + 1] + dy;
          }
        }
        floats += 8;
      }
      // Runs for spaces and tabs too: they move the pen although they make no quad.
      penX += float(g.advance + mLetterSpacing) * scale;
    }
    b.floats = floats;
  }
  // The baseline, taken after the layout: glyphs rendered by it may have
  // raised the maximum ascent (the first draw of a font would sit too high).
  const float originY = y + float(mMaxAscent) * scale;

  // 7. Nothing to draw.
  const int32_t quads = floats / 8;
  // Text of blanks alone stops here with floatCount still 0, so it is laid out anew on each call.
  if (quads == 0) return;

  // 8. The shared ring and scratch.
  if (b.ring.empty()) {
    for (int32_t i = 0; i < kRingSize; ++i) b.ring.emplace_back(backEnd->NewBuffer(false, true, kRingBufferBytes));
    b.ring.front()->Bind();
    b.scratch.assign(size_t(kTextScratchBytes), 0);
  }

  // 10. The program of the main pass.
  TShader* program = nullptr;
  const TFontShaderSettings& settings = FontShaderSettings();
  TShader* scriptShader = nullptr;
  const float opacityBorder[4] = {float(mBorderColor & 0xFF) / 255.0f * opacity,
                                  float((mBorderColor >> 8) & 0xFF) / 255.0f * opacity,
                                  float((mBorderColor >> 16) & 0xFF) / 255.0f * opacity, opacity};
  if (lcdMode) {
    program = renderer->GetNamedProgram("text.bin");
    if (program) {
      program->Use();
      program->SetVec4("bg", float(lcdBackgroundColor & 0xFF) / 255.0f * opacity,
                       float((lcdBackgroundColor >> 8) & 0xFF) / 255.0f * opacity,
                       float((lcdBackgroundColor >> 16) & 0xFF) / 255.0f * opacity, opacity);
      // The LCD program gets its place through this offset; the projection is left alone on this
      // path.
      program->SetVec2("offset", std::floor(x), std::floor(originY));
    }
  } else {
    renderer->SetProjection(x, originY);
    program = renderer->GetNamedProgram("textured.bin");
    if (program) program->Use();
    if (settings.fontShader > 0) scriptShader = renderer->GetScriptShader(settings.fontShader);
    if (scriptShader) {
      program = scriptShader;
      // Fetched after SetProjection, so the matrix already contains the text's pixel offset.
      program->SetMat4("mvp_mat", renderer->GetProjectionMatrix());
      if (mBorder) program->SetVec4("borderColor", opacityBorder);
    } else if (mBorder) {
      // If the outline program is missing, textured.bin stays chosen and the text appears without
      // its border.
      if (TShader* outline = renderer->GetNamedProgram("outline.bin")) {
        program = outline;
        program->Use();
        program->SetVec4("borderColor", opacityBorder);
      }
    }
  }
  if (!program) return;

  // Batches: a text longer than the scratch goes in pieces.
  const bool withIds = scriptShader != nullptr;
  const int32_t stride = withIds ? 20 : 16;
  // 900,000 bytes hold 14,062 quads at 64 bytes each, or 11,250 at 80 bytes with ids.
  const int32_t batchQuads = kTextScratchBytes / (4 * stride);
  auto* scratch = reinterpret_cast<float*>(b.scratch.data());
  // Texts that fit the scratch can be kept in the caller's cache.
  const bool store = cache && !cached && quads <= batchQuads;
  renderer->BuildQuadIndices(std::min(quads, batchQuads));

  // 11. Shadow pass, all quads.
  if (mShadow) {
    TShader* plain = renderer->GetNamedProgram("textured.bin");
    if (plain) {
      plain->Use();
      plain->SetInt("texel", 0);
      plain->SetVec4("color", 0.0f, 0.0f, 0.0f, opacity);
      if (cached && cache->shadowBuffer) {
        cache->shadowBuffer->Bind();
        renderer->BuildQuadIndices(quads);
        BindAttributes(*backEnd, plain, false);
        backEnd->DrawIndexedTriangles(0, quads * 6);
      } else {
        for (int32_t start = 0; start < quads; start += batchQuads) {
          const int32_t n = std::min(batchQuads, quads - start);
          // The shadow never carries ids, so its quads take 64 bytes even when the main pass uses
          // 80. A batch sized for the main pass therefore fits as well.
          Interleave(b.shadows.data(), b.uvs.data(), start, n, nullptr, scratch);
          TBuffer* target = b.NextRingBuffer();
          if (store) {
            if (!cache->shadowBuffer) cache->shadowBuffer = backEnd->NewBuffer(false, true, kCacheBufferBytes);
            target = cache->shadowBuffer.get();
          }
          target->Bind();
          target->Upload(n * 64, scratch);
          renderer->BuildQuadIndices(n);
          BindAttributes(*backEnd, plain, false);
          backEnd->DrawIndexedTriangles(0, n * 6);
        }
      }
    }
  }

  // 12-13. Main pass, one draw per colour segment and batch.
  program->Use();
  program->SetInt("texel", 0);
  SetProgramColor(program, mColor, opacity);
  program->UseWithSamplers();
  static std::vector<TSegment> segments;
  CollectSegments(first, last, ranges, rangeBase, mColor, quads, segments);
  const std::vector<int32_t>* ids = withIds ? &settings.fontShaderIndices : nullptr;
  // Clips each segment to the batch and counts indices from the batch's first quad, six per quad.
  // With batches of 14,062, a segment of 100 quads from 14,000 draws 62 quads at index 84,000 in
  // the first batch and 38 at index 0 in the second.
  auto drawSegments = [&](int32_t batchFirst, int32_t batchCount) {
    for (const TSegment& s : segments) {
      const int32_t from = std::max(s.first, batchFirst);
      const int32_t to = std::min(s.first + s.count, batchFirst + batchCount);
      if (to <= from) continue;
      if (ranges) SetProgramColor(program, s.color, opacity);
      backEnd->DrawIndexedTriangles((from - batchFirst) * 6, (to - from) * 6);
    }
  };
  if (cached && cache->buffer) {
    cache->buffer->Bind();
    renderer->BuildQuadIndices(quads);
    BindAttributes(*backEnd, program, withIds);
    drawSegments(0, quads);
  } else {
    for (int32_t start = 0; start < quads; start += batchQuads) {
      const int32_t n = std::min(batchQuads, quads - start);
      Interleave(b.glyphs.data(), b.uvs.data(), start, n, ids, scratch);
      TBuffer* target = nullptr;
      if (store) {
        if (!cache->buffer) cache->buffer = backEnd->NewBuffer(false, true, kCacheBufferBytes);
        target = cache->buffer.get();
        // Marks the cache as filled. This happens in the main pass, after the shadow pass has
        // already stored its buffer.
        cache->floatCount = floats;
      } else {
        target = b.NextRingBuffer();
      }
      target->Bind();
      target->Upload(n * 4 * stride, scratch);
      renderer->BuildQuadIndices(n);
      BindAttributes(*backEnd, program, withIds);
      drawSegments(start, n);
    }
  }

  // 14. Back to the plain state.
  backEnd->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
  // Takes the text's offset out again, so that later drawing is not shifted. LCD text never set
  // one.
  if (!lcdMode) renderer->SetProjection(0.0f, 0.0f);
}
