#include "graphicslib/GraphicsSubSystem.h"

#include "foundation/Log.h"

bool TShader::Compile(const char*, const char*, const char*, const char* const*) {
  PEL_LOG_ERROR(u"SubSystem doesn't support runtime shaders");
  return false;
}

