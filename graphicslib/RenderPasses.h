// The render-pass configuration that scripts set (the "shaderSetOptions"
// command writes it through SetRenderPassList and friends) and the frame
// composition reads: how the finished render target reaches the back buffer,
// possibly through post-processing programs and pass framebuffers.
// Process-wide, main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TShader;

struct TRenderPass {
  int32_t source = 0;  // 0 the current render target, n pass framebuffer n
  int32_t target = 0;  // 0 the back buffer, n pass framebuffer n
  int32_t shader = 0;  // 0 "textured.bin", n entry n of the script program list
  float downsize = 1.0f;
  int16_t compSrc = 5;  // blend codes
  int16_t compDst = 6;
  int16_t clear = 1;
};

// The built-in default pass: the render target over the back buffer with
// source-alpha blending, cleared first.
inline constexpr TRenderPass kDefaultRenderPass{};

struct TRenderPassConfig {
  int32_t passFramebuffers = 0;    // "renderbuffers"
  int32_t transitionProgram = -1;  // "transition", 1-based into scriptPrograms
  std::vector<std::unique_ptr<TShader>> scriptPrograms;
  std::vector<std::vector<TRenderPass>> lists;
};

// The scripts' passes of the process, in TProcessWide<TRenderPassConfig>
// (main thread, made on first use).
TRenderPassConfig& RenderPassConfig();
// Replaces list `id` (0 is the one frames use); false for an id at or beyond
// the number of lists, which changes nothing.
bool SetRenderPassList(int32_t id, std::vector<TRenderPass> passes);
// Makes sure `count` lists exist.
void ReserveRenderPassLists(int32_t count);
