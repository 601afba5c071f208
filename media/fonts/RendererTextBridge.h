// The renderer's side of TrueType text drawing: the text layer asks for its
// programs, projection and quad indices through TTextRenderer; this bridge
// answers from the process's graphics interface. The shell installs it once
// the renderer exists and removes it before the renderer goes.
#pragma once

#include "media/fonts/TextDrawing.h"

class TGraphicsInterface;

class TRendererTextBridge final : public TTextRenderer {
 public:
  explicit TRendererTextBridge(TGraphicsInterface& renderer) : mRenderer(renderer) {}
  void FlushPendingDrawing() override;
  TShader* GetNamedProgram(const char* name) override;
  void SetProjection(float offsetX, float offsetY) override;
  const float* GetProjectionMatrix() override;
  void BuildQuadIndices(int32_t quads) override;
  // The script shader list comes with the script commands; until then none.
  TShader* GetScriptShader(int32_t number) override;

 private:
  TGraphicsInterface& mRenderer;
};

// Installs a bridge over `renderer` as the text layer's renderer (null
// removes it). One bridge per process; the previous one is dropped.
void InstallRendererTextBridge(TGraphicsInterface* renderer);
