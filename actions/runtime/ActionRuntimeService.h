// The running actions as the game control calls them: the action operations
// of TActionService (the per-frame pass and clean-up, starting actions,
// cutscenes, the ActiveAction objects of the game start) over the
// process-wide running-action list, and the run-time characters it makes
// for the game control (actions/character/Character.h). The direct control
// of the current character is not here yet; its operations answer as a game
// without it.
//
// The player makes one for the game control's database and installs it as
// the process-wide action service (TProcessWide<TActionService>); it goes
// after the game control. The scene runtime starts actions through the
// `actionStarter` slot of the services record, which AddActionServices fills
// once at start-up: it starts them in the same process-wide running list.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "actions/ActionService.h"

class TPellucine;
struct TServices;

class TActionRuntimeService final : public TActionService {
 public:
  explicit TActionRuntimeService(TPellucine& database) : mDatabase(database) {}

  void ExecuteRunningActions(int32_t dt, bool skip) override;
  void RemoveFinishedActions() override;
  void DeleteAllRunningActions() override;
  void StartAction(const TPelObjRef& action) override;
  // The game's GameCutsceneAction is set.
  bool IsCutsceneRunning() override;
  void SkipCutscene() override;
  void CollectActiveActionObjects(std::vector<TPelObjRef>& out) override;
  // The game's current character as the stick steers it.
  bool GetCurrentCharacterMotion(TPoint& position, int32_t& speed, float& size) override;
  void WalkCurrentCharacterDirectly(TPoint target) override;
  // A THCharacter with its outfit, comments and walking sound applied.
  std::unique_ptr<TShellCharacter> CreateCharacter(const TPelObjRef& character, const TPelObjRef& scene) override;

 private:
  TPellucine& mDatabase;
};

// The action layer's slot: `actionStarter`, the process-wide running list.
void AddActionServices(TServices& services);
