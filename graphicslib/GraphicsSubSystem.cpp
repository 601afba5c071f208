#include "graphicslib/GraphicsSubSystem.h"

#include "foundation/Log.h"

namespace {
// The one back end of the process. A unique_ptr so that exactly one owner
// exists: replacing or clearing it is the only way it is deleted.
std::unique_ptr<TGraphicsSubSystem> gGraphicsSubSystem;
}  // namespace

bool TShader::Compile(const char*, const char*, const char*, const char* const*) {
  PEL_LOG_ERROR(u"SubSystem doesn't support runtime shaders");
  return false;
}

TGraphicsSubSystem* GetGraphicsSubSystem() { return gGraphicsSubSystem.get(); }

void SetGraphicsSubSystem(std::unique_ptr<TGraphicsSubSystem> subsystem) {
  // Delete the old one before the new one becomes visible, so no caller sees
  // a back end that is being destroyed.
  gGraphicsSubSystem.reset();
  gGraphicsSubSystem = std::move(subsystem);
}
