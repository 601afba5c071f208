// Small pieces the interface, animation and game-control command families
// share: the run-time scene shown now, the character a part names (or the
// current one) as a data object and as a run-time character, and the name
// and id a log line gives for the part's Action.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "actions/character/Character.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "foundation/ProcessWide.h"
#include "scene/SceneRuntimeService.h"

// The current run-time scene; null before the first scene and without a
// scene runtime.
inline TGScene* CurrentRunTimeScene() {
  TSceneRuntimeService* runtime = TProcessWide<TSceneRuntimeService>::Get();
  return runtime ? runtime->GetCurrentScene() : nullptr;
}

// The Characters object in `link`, or the game's current character.
inline TPelObjRef CharacterObjectOrCurrent(const TActionPartCall& c, const TPelObjRef& link) {
  return link.IsEmpty() ? c.Game().GetLinkedObject(fid::GameCurrentCharacter) : link;
}

// The run-time character of a Characters object, the current one for an
// empty handle; null when the object has none (the game control would
// answer the current character for it).
inline TGCharacter* RunTimeCharacter(const TPelObjRef& character) {
  TGCharacter* found = ActionShell().FindCharacterOrCurrent(character);
  if (!found || character.IsEmpty()) return found;
  return found->GetCharacterObject().GetIdLink().IsEqual(character.GetIdLink()) ? found : nullptr;
}

// The part's Action as its log lines name it.
struct TActionLogName {
  explicit TActionLogName(const TActionPartCall& c)
      : name(c.Action().GetAction().GetName().ToWString()), id(c.Action().GetAction().GetIdLink().objectId) {}
  std::u16string name;
  int32_t id;
};
