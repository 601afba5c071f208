#include "sound/graph/RenderBuffers.h"

#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"

namespace soundengine {

void PrepareMixer() { TProcessWide<TRenderBuffers>::Instance(); }

TRenderBuffers& GetRenderBuffers() { return TProcessWide<TRenderBuffers>::Instance(); }

TRandomHistory& GetRandomHistory() { return TProcessWide<TRandomHistory>::Instance(); }

TMutex& RenderLock() {
  static TMutex lock;
  return lock;
}

}  // namespace soundengine
