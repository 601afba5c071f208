/*
 * Passes the text layer's requests on to the graphics interface, which it holds by reference and
 * does not own; only the program lookup and the script shader answer are worked out here.
 */
#include "media/fonts/RendererTextBridge.h"

#include <cstring>
#include <memory>

#include "graphicslib/GraphicsInterface.h"

TShader* TRendererTextBridge::GetNamedProgram(const char* name) {
  if (!name) return nullptr;
  for (int32_t p = 0; p < kProgramCount; ++p) {
    if (std::strcmp(ProgramName(EProgram(p)), name) == 0) {
      TShader* program = mRenderer.GetProgram(EProgram(p));
      // A program that is not loaded yet gives null, just like an unknown name.
      return program && program->IsLoaded() ? program : nullptr;
    }
  }
  return nullptr;
}

void TRendererTextBridge::FlushPendingDrawing() { mRenderer.FlushSprites(); }

void TRendererTextBridge::SetProjection(float offsetX, float offsetY) {
  mRenderer.SetProjection(offsetX, offsetY);
}

const float* TRendererTextBridge::GetProjectionMatrix() { return mRenderer.GetProjection().m; }

void TRendererTextBridge::BuildQuadIndices(int32_t quads) { mRenderer.BuildQuadIndices(quads); }

TShader* TRendererTextBridge::GetScriptShader(int32_t) { return nullptr; }

void InstallRendererTextBridge(TGraphicsInterface* renderer) {
  if (renderer) {
    TProcessWide<TTextRenderer>::Install(std::make_unique<TRendererTextBridge>(*renderer));
  } else if (dynamic_cast<TRendererTextBridge*>(GetTextRenderer())) {
    // The cast keeps a text renderer of another class installed.
    TProcessWide<TTextRenderer>::Uninstall();
  }
}
