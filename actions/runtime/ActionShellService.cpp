/*
 * Sends destination commands on to the scene shell's interaction state and chooses which action
 * shell callers get. Both are looked up on every call, so a later change takes effect at once.
 * Without an interaction state a command is dropped.
 */
#include "actions/runtime/ActionShellService.h"

#include "database/ObjRef.h"
#include "foundation/Services.h"
#include "scene/interaction/InteractionState.h"
#include "scene/services/SceneShellService.h"

void TActionShellService::ExecuteDestinationCommandAtObject(const TPelObjRef& object, const TPelObjRef& character) {
  // The arguments swap here: the interaction state takes the character first.
  if (TInteractionState* state = SceneShell().GetInteractionState())
    state->ExecuteDestinationCommandAtObject(character, object);
}

void TActionShellService::ExecuteDestinationCommandAtEntity(int32_t entity) {
  if (TInteractionState* state = SceneShell().GetInteractionState()) state->ExecuteDestinationCommandAtEntity(entity);
}

void TActionShellService::SetDestinationCommand(int32_t event) {
  if (TInteractionState* state = SceneShell().GetInteractionState()) state->SetDestinationCommand(event);
}

namespace {
// Overrides nothing, so the base class's defaults are its whole behaviour.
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
