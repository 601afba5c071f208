// The samplers of a shader program: each shows a picture that is either
// loaded from a file or attached to a frame buffer, with per-sampler wrap
// options.
//
// Pictures belong to the picture layer above the renderer, so a shader
// reaches them through TSamplerPicture. The picture layer installs a factory
// (TServices::rendererHooks.newSamplerPicture, foundation/Services.h); without one a sampler can still
// show a frame buffer, and a picture path is logged and shows nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TFramebuffer;
class TTexture;

class TSamplerPicture {
 public:
  virtual ~TSamplerPicture() = default;
  // The picture shows the frame buffer's colour from now on.
  virtual void AttachFramebuffer(TFramebuffer* framebuffer) = 0;
  // Loads and uploads the picture at the (normalised, engine) path.
  virtual void Load(const std::u16string& path) = 0;
  // Drops the texture; pixels the picture keeps stay.
  virtual void ReleaseTexture() = 0;
  // What to bind: the frame buffer whose colour it shows, else the texture of
  // its first piece; both null when it has no texture yet.
  virtual TFramebuffer* GetFramebuffer() const = 0;
  virtual TTexture* GetTexture() const = 0;
};

// A sampler picture that can show frame buffers only (used while no picture
// layer installed its factory).
class TFramebufferSamplerPicture final : public TSamplerPicture {
 public:
  void AttachFramebuffer(TFramebuffer* framebuffer) override { mFramebuffer = framebuffer; }
  void Load(const std::u16string& path) override;
  void ReleaseTexture() override { mFramebuffer = nullptr; }
  TFramebuffer* GetFramebuffer() const override { return mFramebuffer; }
  TTexture* GetTexture() const override { return nullptr; }

 private:
  TFramebuffer* mFramebuffer = nullptr;
};

// A new, empty sampler picture from the installed factory (or the frame
// buffer only one).
std::unique_ptr<TSamplerPicture> NewSamplerPicture();

struct TShaderSampler {
  int32_t location = -1;  // OpenGL: uniform location; Direct3D: sampler register
  std::unique_ptr<TSamplerPicture> picture;
};

struct TSamplerOptions {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  int32_t wrapMode = 0;  // 0 border, 1 clamp to edge, 2 repeat
};

// The wrap mode and border colour stored for the sampler key, else a border
// of (0, 0, 0, 0).
void ApplySamplerOptions(TTexture& texture, const std::map<int32_t, TSamplerOptions>& options, int32_t key);
