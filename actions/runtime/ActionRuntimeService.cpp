/*
 * Two routes lead into the one list behind RunningActions(): the service's methods and the starter
 * placed in the services record, so an action started by either is run, skipped and cleared by the
 * same calls. The service keeps no action state of its own. Its cutscene and current-character
 * queries begin at the database's Game object and follow the link anew on each call.
 */
#include "actions/runtime/ActionRuntimeService.h"

#include "actions/character/Character.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "foundation/Services.h"
#include "scene/services/ActionStarter.h"

namespace {
// The Actions the scene runtime starts go into the running list.
class TRunningActionStarter final : public TActionStarter {
 public:
  void StartAction(const TPelObjRef& action) override { static_cast<void>(RunningActions().StartAction(action)); }
};
}  // namespace

void AddActionServices(TServices& services) {
  // Static because the services record keeps a bare pointer to it after this function returns.
  static TRunningActionStarter starter;
  services.actionStarter = &starter;
}

void TActionRuntimeService::ExecuteRunningActions(int32_t dt, bool skip) {
  static_cast<void>(RunningActions().ExecuteRunningActions(dt, skip));
}

void TActionRuntimeService::RemoveFinishedActions() { RunningActions().RemoveFinishedActions(); }

void TActionRuntimeService::DeleteAllRunningActions() { RunningActions().ClearRunningActions(); }

void TActionRuntimeService::StartAction(const TPelObjRef& action) {
  static_cast<void>(RunningActions().StartAction(action));
}

// Looks at the link alone; the running list is not consulted.
bool TActionRuntimeService::IsCutsceneRunning() {
  return !mDatabase.GetGame().GetLinkedObject(fid::GameCutsceneAction).IsEmpty();
}

void TActionRuntimeService::SkipCutscene() { RunningActions().SkipCutscene(mDatabase.GetGame()); }

void TActionRuntimeService::CollectActiveActionObjects(std::vector<TPelObjRef>& out) {
  RunningActions().CollectActiveActionObjects(out);
}

std::unique_ptr<TShellCharacter> TActionRuntimeService::CreateCharacter(const TPelObjRef& character,
                                                                        const TPelObjRef& scene) {
  if (character.IsEmpty()) return nullptr;
  auto made = std::make_unique<THCharacter>(character, scene);
  made->ApplyCharacterData();
  return made;
}

bool TActionRuntimeService::GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) {
  const TGCharacter* character = FindRuntimeCharacter(mDatabase.GetGame().GetLinkedObject(fid::GameCurrentCharacter));
  // Leaves before any output is written, so on false the caller's position, speed and size keep
  // their old values.
  if (!character) return false;
  position = character->GetPosition();
  // Speed belongs to the current outfit and size to the character object, so changing outfits can
  // alter the speed.
  speed = character->GetCurrentOutfit().GetInt(fid::OutfitCharacterSpeed);
  size = character->GetCharacterObject().GetFloat(fid::CharacterSize);
  return true;
}

void TActionRuntimeService::WalkCurrentCharacterDirectly(TPoint target) {
  // Without a run-time character the target is dropped, not kept for later.
  if (TGCharacter* character = FindRuntimeCharacter(mDatabase.GetGame().GetLinkedObject(fid::GameCurrentCharacter)))
    character->SteerTo(target);
}
