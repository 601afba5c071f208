/*
 * Keeps the network-file switch in a process-wide object; asking before it is set answers false
 * without creating it.
 */
#include "foundation/AppOptions.h"

#include "foundation/ProcessWide.h"

namespace {
struct TAppOptions {
  bool networkFiles = false;
};
}  // namespace

bool NetworkFileOption() {
  const TAppOptions* options = TProcessWide<TAppOptions>::Get();
  return options && options->networkFiles;
}

void SetNetworkFileOption(bool on) { TProcessWide<TAppOptions>::Instance().networkFiles = on; }
