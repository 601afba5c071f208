/*
 * Hands out the process-wide render state and its lock, and can create the buffers ahead of the
 * first render.
 */
#include "sound/graph/RenderBuffers.h"

#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"
#include "sound/graph/RuntimeMixers.h"

namespace soundengine {

void PrepareMixer() {
  TMutexLocker lock(RenderLock());
  // The result is unused; the call only forces creation.
  TProcessWide<TRenderBuffers>::Instance();
  BuildEffectParamMaps();
}

TRenderBuffers& GetRenderBuffers() { return TProcessWide<TRenderBuffers>::Instance(); }

TRandomHistory& GetRandomHistory() { return TProcessWide<TRandomHistory>::Instance(); }

TMutex& RenderLock() {
  static TMutex lock;
  return lock;
}

}  // namespace soundengine
