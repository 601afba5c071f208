#include "graphicslib/ShaderSampler.h"

#include "foundation/Log.h"
#include "graphicslib/GraphicsServices.h"

void TFramebufferSamplerPicture::Load(const std::u16string& path) {
  mFramebuffer = nullptr;
  PEL_LOG_WARNING(u"shader sampler picture %s: no picture loader installed", path.c_str());
}

std::unique_ptr<TSamplerPicture> NewSamplerPicture() {
  if (auto factory = GraphicsServices().newSamplerPicture) {
    if (auto picture = factory()) return picture;
  }
  return std::make_unique<TFramebufferSamplerPicture>();
}
