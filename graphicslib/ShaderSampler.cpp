/*
 * Supplies the sampler picture used when no picture layer is installed, chooses between it and the
 * installed factory, and puts a sampler's wrap options on a texture.
 */
#include "graphicslib/ShaderSampler.h"

#include "foundation/Log.h"
#include "foundation/Services.h"
#include "graphicslib/GraphicsSubSystem.h"

void TFramebufferSamplerPicture::Load(const std::u16string& path) {
  mFramebuffer = nullptr;
  PEL_LOG_WARNING(u"shader sampler picture %s: no picture loader installed", path.c_str());
}

std::unique_ptr<TSamplerPicture> NewSamplerPicture() {
  if (auto factory = GetServices().rendererHooks.newSamplerPicture) {
    // The returned pointer owns what the factory made. A factory that answers null leads to the
    // fallback below, so callers get a picture in either case.
    if (TSamplerPicture* picture = factory()) return std::unique_ptr<TSamplerPicture>(picture);
  }
  return std::make_unique<TFramebufferSamplerPicture>();
}

void ApplySamplerOptions(TTexture& texture, const std::map<int32_t, TSamplerOptions>& options, int32_t key) {
  auto found = options.find(key);
  if (found == options.end()) {
    texture.SetWrapMode(kWrapBorder, 0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  const TSamplerOptions& o = found->second;
  texture.SetWrapMode(o.wrapMode, o.r, o.g, o.b, o.a);
}
