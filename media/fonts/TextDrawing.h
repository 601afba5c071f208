// Drawing UTF-8 text with a TFreetypeFont: glyphs laid out as textured quads,
// an optional black shadow pass first, then the main pass through the
// graphics interface's "textured.bin", "outline.bin" (bordered fonts) or
// "text.bin" (LCD) program, or a script font shader. Ranges of the text can
// take their own colours (one indexed draw per colour segment).
//
// What the drawing needs of the graphics interface (its named programs, the
// projection with a pixel offset, the shared quad index list and the script
// shader list) comes through one TTextRenderer installed by the renderer; the
// script font-shader settings are written by the Lua host. Without an
// installed renderer nothing is drawn.
//
// The vertex-buffer ring, the vertex scratch and the layout arrays are
// shared by every font: drawing is main thread only and not reentrant. A
// text whose vertices exceed the scratch is drawn in several batches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ProcessWide.h"

class TBuffer;
class TShader;

class TTextRenderer {
 public:
  virtual ~TTextRenderer() = default;
  // Called before the text touches the back end: the renderer draws what it
  // still holds back (its collected sprites) first.
  virtual void FlushPendingDrawing() {}
  // "textured.bin", "outline.bin" or "text.bin"; null when it is missing.
  virtual TShader* GetNamedProgram(const char* name) = 0;
  // Rebuilds the projection with a pixel offset and sets it on the programs.
  virtual void SetProjection(float offsetX, float offsetY) = 0;
  // The current model-view-projection matrix (16 floats, column by column).
  virtual const float* GetProjectionMatrix() = 0;
  // Makes the shared quad index list hold at least `quads` quads (indices
  // 4q+0,1,2, 4q+0,2,3) and binds its index buffer.
  virtual void BuildQuadIndices(int32_t quads) = 0;
  // The n-th (1-based) shader of the script shader list; null when none.
  virtual TShader* GetScriptShader(int32_t number) = 0;
};

// The process-wide text renderer, or null (TProcessWide<TTextRenderer>::Install).
inline TTextRenderer* GetTextRenderer() { return TProcessWide<TTextRenderer>::Get(); }

// Written by the Lua host ("fontShader", "fontShaderIndizes" and "textMatrix"
// of the graphics library): 0 = no script font shader, n = the n-th script
// shader; the text matrix is empty until a script sets one (nine floats).
struct TFontShaderSettings {
  int32_t fontShader = 0;
  std::vector<int32_t> fontShaderIndices;
  std::vector<float> textMatrix;
};
TFontShaderSettings& FontShaderSettings();

// A colour for a range of characters of the caller's document.
struct TextRange {
  int64_t firstCharacter = 0;
  int64_t endCharacter = 0;
  int32_t color = 0;  // 0x00BBGGRR
  uint8_t flag = 0;
};

// Lets a caller redraw an unchanged text without laying it out again; the
// caller sets floatCount to 0 when its text changes.
struct TextVertexCache {
  TextVertexCache();
  ~TextVertexCache();
  TextVertexCache(const TextVertexCache&) = delete;
  TextVertexCache& operator=(const TextVertexCache&) = delete;

  std::unique_ptr<TBuffer> buffer;
  // The shadow quads of the same text, so a cached draw shows its own shadow.
  std::unique_ptr<TBuffer> shadowBuffer;
  int32_t floatCount = 0;
};

// Quads a batch can hold: the vertex scratch is 900,000 bytes.
inline constexpr int32_t kTextScratchBytes = 900000;
