// Test and benchmark helper: the graphics interface's side of TrueType text
// drawing (TTextRenderer) over the real "textured.bin" and "outline.bin"
// programs of the current back end, with a pixel projection of a target of
// width x height ((0, 0) top left). No gtest here, so benchmarks can use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphicslib/GraphicsSubSystem.h"
#include "media/fonts/TextDrawing.h"

class TGLTextRenderer : public TTextRenderer {
 public:
  TGLTextRenderer(TGraphicsSubSystem& backend, int32_t width, int32_t height)
      : mWidth(float(width)), mHeight(float(height)) {
    for (const char* name : {"textured.bin", "outline.bin"}) {
      auto& program = (name[0] == 't' ? mTextured : mOutline);
      program = backend.NewShader();
      ok = program->LoadByName(name) && ok;
    }
    mIndices = backend.NewBuffer(true, false, 0);
    SetProjection(0, 0);
  }
  TShader* GetNamedProgram(const char* name) override {
    if (std::string(name) == "textured.bin") return mTextured.get();
    if (std::string(name) == "outline.bin") return mOutline.get();
    return nullptr;
  }
  void SetProjection(float x, float y) override {
    const float m[16] = {2.0f / mWidth, 0, 0, 0, 0, -2.0f / mHeight, 0, 0, 0, 0, 1, 0,
                         -1.0f + 2.0f * x / mWidth, 1.0f - 2.0f * y / mHeight, 0, 1};
    std::copy(std::begin(m), std::end(m), mMatrix);
    for (TShader* p : {mTextured.get(), mOutline.get()}) {
      p->Use();
      p->SetMat4("mvp_mat", mMatrix);
      p->SetFloat("depth", 0.0f);
    }
  }
  const float* GetProjectionMatrix() override { return mMatrix; }
  void BuildQuadIndices(int32_t quads) override {
    if (quads > mQuads) {
      std::vector<uint32_t> indices;
      for (uint32_t q = 0; q < uint32_t(quads); ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(4 * q + k);
      mIndices->Upload(int32_t(indices.size() * 4), indices.data());
      mQuads = quads;
    }
    mIndices->Bind();
  }
  TShader* GetScriptShader(int32_t) override { return nullptr; }

  bool ok = true;

 private:
  float mWidth;
  float mHeight;
  float mMatrix[16] = {};
  std::unique_ptr<TShader> mTextured;
  std::unique_ptr<TShader> mOutline;
  std::unique_ptr<TBuffer> mIndices;
  int32_t mQuads = 0;
};

// The frame buffer's pixels as RGBA, top row first (GL reads bottom up).
inline std::vector<uint8_t> ReadFramebufferTopDown(TFramebuffer& target, int32_t width, int32_t height) {
  target.Bind();
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> bottomUp(row * size_t(height));
  target.ReadPixels(bottomUp.data());
  std::vector<uint8_t> rgba(bottomUp.size());
  for (int32_t y = 0; y < height; ++y)
    std::copy_n(&bottomUp[size_t(height - 1 - y) * row], row, &rgba[size_t(y) * row]);
  return rgba;
}
