#include "actions/runtime/ActionShellService.h"

#include "foundation/Services.h"

namespace {
class TNeutralActionShell final : public TActionShellService {};
}  // namespace

TActionShellService& NeutralActionShell() {
  static TNeutralActionShell shell;
  return shell;
}

TActionShellService& ActionShell() {
  TActionShellService* shell = GetServices().actionShell;
  return shell ? *shell : NeutralActionShell();
}
