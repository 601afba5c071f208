/*
 * Carries a changed field of the Game object over to whatever has to follow it at run time.
 * OnGameObjectFieldChanged picks the reaction by field id, reads the new value back from the
 * object and passes it to the scene shell, the text languages or the sound interface. Fields that
 * only work together share a case, so a write to one of them applies the whole group again. The
 * answer tells whether the field id is handled here, not whether anything visibly changed.
 */
#include "scene/scene/GameObjectFields.h"

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/ObjRef.h"
#include "database/TableIndex.h"
#include "foundation/Services.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/services/SceneShellService.h"
#include "scene/text/SText.h"
#include "sound/SoundInterface.h"

namespace {

// The current scene's scroll record; null before the first scene.
RSceneScroll* CurrentSceneScroll(TSceneShellService& shell) {
  // The result points at the registry's own record, so callers look it up for each change, use it
  // at once and do not keep it.
  const TEntity scene = shell.GetCurrentSceneEntity();
  if (scene == kNoEntity) return nullptr;
  ERegistry& registry = GetRegistry();
  return registry.Has<RSceneScroll>(scene) ? &registry.Get<RSceneScroll>(scene) : nullptr;
}

// The cursor shows while no speech text runs and the game does not hide it;
// a running scene change decides the visibility itself when it ends.
void ApplyCursorVisibility(TSceneShellService& shell, const TPelObjRef& game) {
  if (shell.IsChangingScene()) return;
  // Both fields are read whichever of them changed, so the end of a text does not bring back a
  // cursor that the game hides.
  shell.SetCursorVisible(game.GetLinkedObject(fid::GameCurrentText).IsEmpty() && !game.GetBool(fid::GameHideCursor));
}

// A selected command becomes its interface's active command and the
// cursor's form; the used item stays only while it hangs on the cursor and
// the command may be dragged.
void ApplyActiveCommand(TSceneShellService& shell, const TPelObjRef& game) {
  const TPelObjRef command = game.GetLinkedObject(fid::GameActiveCommand);
  // An empty command skips this block and falls through to ClearUsedItem, so taking the command
  // away also drops the used item.
  if (!command.IsEmpty()) {
    TPelObjRef interface = command.GetParent();
    // The table index is checked because the field written belongs to interfaces; a command with
    // another kind of parent still becomes the cursor.
    if (interface.GetIdLink().tableIndex == eInterfaces) interface.SetLink(fid::InterfaceActiveCommand, command, true);
    shell.SetCursor(command);
    // Both conditions are needed: a picked item with a command that is not draggable is still
    // cleared below.
    if (game.GetBool(fid::GameUsedItemPicked) && command.GetBool(fid::ButtonDraggable)) return;
  }
  shell.ClearUsedItem();
}

}  // namespace

bool OnGameObjectFieldChanged(const TPelObjRef& game, int32_t fieldId) {
  TSceneShellService& shell = SceneShell();
  switch (fieldId) {
    case fid::GameScrollSpeed:
      // Dividing by 1000.0 keeps the fraction: a stored 1500 gives 1.5, where an integer division
      // would give 1.
      shell.SetScrollSpeed(static_cast<float>(game.GetInt(fid::GameScrollSpeed) / 1000.0));
      return true;
    case fid::GameStandardLanguage:
      SetTextLanguage(game.GetLinkedObject(fid::GameStandardLanguage));
      return true;
    case fid::GameSpeechLanguage:
      SetSpeechLanguage(game.GetLinkedObject(fid::GameSpeechLanguage));
      return true;
    case fid::GameHoldTime:
      shell.SetHoldTime(game.GetInt(fid::GameHoldTime));
      return true;
    case fid::GameCurrentCharacter:
      shell.ChangeCharacter(game.GetLinkedObject(fid::GameCurrentCharacter), true, TPelObjRef());
      return true;
    case fid::GameCurrentScene:
      // An emptied link counts as handled but changes no scene, so the running one stays.
      if (const TPelObjRef scene = game.GetLinkedObject(fid::GameCurrentScene); !scene.IsEmpty()) {
        shell.ChangeScene(scene, true, 0);
      }
      return true;
    case fid::GameScrollPosition: {
      const TPoint* stored = game.GetPoint(fid::GameScrollPosition);
      const TPoint point = stored ? *stored : TPoint();
      const float x = static_cast<float>(point.x);
      const float y = static_cast<float>(point.y);
      // The position goes to both the scene's record and the shell; before the first scene only
      // the shell receives it.
      if (RSceneScroll* scroll = CurrentSceneScroll(shell)) {
        scroll->scrollX = x;
        scroll->scrollY = y;
      }
      shell.SetScrollPosition(x, y);
      return true;
    }
    case fid::GameScrollToPoint: {
      // The handle is copied because `game` is const; the flag is then written without
      // notification, as this code already runs inside a field change.
      TPelObjRef writable = game;
      writable.SetBool(fid::GameScrollTo, true, ENotifyMode::Never);
      shell.ResetScrollToPoint();
      // Only the running record is switched off. The scene's own field keeps its value and is read
      // again when a scene is prepared.
      if (RSceneScroll* scroll = CurrentSceneScroll(shell)) scroll->scrollOnEdges = false;
      return true;
    }
    case fid::GameCurrentText:
    case fid::GameHideCursor:
      ApplyCursorVisibility(shell, game);
      return true;
    case fid::GameHideInterfaces:
      shell.LayoutInterfaces(false, nullptr);
      return true;
    case fid::GameSavedObject:
      shell.SyncSavedObject();
      return true;
    case fid::GameActiveCommand:
      ApplyActiveCommand(shell, game);
      return true;
    case fid::GameScrollCharacter:
      shell.SetScrollCharacter(game.GetLinkedObject(fid::GameScrollCharacter));
      return true;
    case fid::GameQuake:
    case fid::GameQuakeForce:
    case fid::GameQuakeSpeed:
      // A new force or speed during a quake starts it again with both current values; while the
      // quake flag is off, such a change only leads to another stop.
      if (game.GetBool(fid::GameQuake)) {
        shell.StartEarthquake(game.GetInt(fid::GameQuakeForce), game.GetInt(fid::GameQuakeSpeed));
      } else {
        shell.StopEarthquake();
      }
      return true;
    case fid::GameUsedItem:
    case fid::GameUsedItemPicked:
      shell.SetUsedItem(game.GetLinkedObject(fid::GameUsedItem), game.GetBool(fid::GameUsedItemPicked));
      return true;
    case fid::GameDefaultSpeechBus:
    case fid::GameDefaultSoundBus:
    case fid::GameWalksoundBus:
    case fid::GameDefaultMusicBus:
      // One call covers all four bus fields, and without a sound interface the change still counts
      // as handled.
      if (TSoundInterface* sound = GetServices().sound) sound->RebindMixers();
      return true;
    case fid::GameWaitCursor:
      shell.SetWaitCursor(game.GetLinkedObject(fid::GameWaitCursor));
      return true;
    default:
      return false;
  }
}
