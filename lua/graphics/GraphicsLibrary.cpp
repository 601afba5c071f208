#include "lua/graphics/GraphicsLibrary.h"

#include "foundation/AppOptions.h"
#include "lua/objects/GameFileAccess.h"
#include "lua/system/SystemLibrary.h"

void OpenGraphicsLibrary(lua_State* L) {
  if (NetworkFileOption()) InstallGameFileAccess(L);
  OpenSystemLibraries(L);
}
