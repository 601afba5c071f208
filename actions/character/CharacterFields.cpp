// THCharacter: the run-time character's reactions to changes of its
// Characters object's fields and of its current outfit's.
#include <vector>

#include "actions/character/Character.h"
#include "actions/runtime/ActionShellService.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "scene/registry/SharedSetters.h"
#include "sound/SoundInterface.h"

namespace {

// Receives field changes of the character's data object and of its current outfit and passes each
// to the code that carries it out. THCharacter attaches itself to both objects, so OnFieldChanged
// gets field ids of either kind. Link changes also bring the object linked before, which is null
// if there was none. The handlers write fields back themselves, mostly without notification; where
// they do notify, as for CharacterDestination, the write is meant to come back here and start the
// walk.
TPelObjRef GameOf(const TPelObjRef& object) {
  return object.GetDatabase() ? object.GetDatabase()->GetGame() : TPelObjRef();
}

bool IsCurrentCharacter(const TPelObjRef& character) {
  return !character.IsEmpty() && GameOf(character).GetLinkedObject(fid::GameCurrentCharacter) == character;
}

std::vector<TPelObjRef> ItemsOf(const TPelObjRef& character, bool sorted) {
  TPellucineObjectList items;
  character.GetLinks(fid::CharacterItems, sorted, items);
  std::vector<TPelObjRef> out;
  for (TPellucineObject* raw : items) out.push_back(TPelObjRef::FromPointer(raw));
  return out;
}

}  // namespace

THCharacter::THCharacter(const TPelObjRef& character, const TPelObjRef& scene) : TGCharacter(character, scene) {
  mCharacter.AttachScriptObject(this, false);
  TPelObjRef outfit = mCharacter.GetLinkedObject(fid::CharacterCurrentOutfit);
  if (!outfit.IsEmpty()) outfit.AttachScriptObject(this, false);
}

// The outfit in use and the one the field links to may differ, so the script object is detached
// from both; a leftover attachment would point to a destroyed character.
THCharacter::~THCharacter() {
  mCharacter.DetachScriptObject(this);
  mCurrentOutfit.DetachScriptObject(this);
  mCharacter.GetLinkedObject(fid::CharacterCurrentOutfit).DetachScriptObject(this);
}

void THCharacter::OnFieldChanged(int32_t fieldId, TPellucineObject* previous) {
  switch (fieldId) {
    // Emptying the step lists makes WalkStep fall back to the outfit's speed, so the new speed
    // takes effect; steps still in the lists would hide it.
    case fid::OutfitCharacterSpeed: {
      TPellucineObjectList walks;
      mCurrentOutfit.GetLinks(fid::OutfitWalkAnimations, false, walks);
      for (TPellucineObject* raw : walks) {
        TPelObjRef walk = TPelObjRef::FromPointer(raw);
        TFloatList steps;
        if (walk.GetFloatList(fid::AnimationWalkSteps, steps) > 0)
          walk.SetFloatList(fid::AnimationWalkSteps, TFloatList(), ENotifyMode::Never);
      }
      return;
    }
    case fid::CharacterWalkingSound:
      SetWalkingSound(mCharacter.GetPath(fid::CharacterWalkingSound));
      return;
    case fid::CharacterCurrentOutfit: {
      // The old outfit lets go first; otherwise its later changes would still reach this
      // character.
      if (previous) {
        TPelObjRef old = TPelObjRef::FromPointer(previous);
        if (!old.IsEmpty()) old.DetachScriptObject(this);
      }
      TPelObjRef outfit = mCharacter.GetLinkedObject(fid::CharacterCurrentOutfit);
      if (!outfit.IsEmpty()) outfit.AttachScriptObject(this, false);
      ChangeOutfit(outfit);
      return;
    }
    case fid::CharacterCurrentCommentSet:
      ChangeCommentSet(mCharacter.GetLinkedObject(fid::CharacterCurrentCommentSet));
      return;
    case fid::CharacterActive:
      SetActive(mCharacter.GetBool(fid::CharacterActive));
      return;
    case fid::CharacterScene:
      OnSceneChanged(previous);
      return;
    case fid::CharacterFollowCharacter:
      OnFollowCharacterChanged();
      return;
    case fid::CharacterState:
      // Writing any other state has no effect here; the running state is mState.
      if (mCharacter.GetInt(fid::CharacterState) == eStateStanding) StopWalking();
      return;
    case fid::CharacterPosition:
      // The field already holds the new position, and StopWalking copies it into the destination,
      // so the character does not walk back to where it was heading.
      TakePosition(*mCharacter.GetPoint(fid::CharacterPosition));
      StopWalking();
      ActionShell().ScrollToCharacter(mCharacter);
      UpdateActionAreas();
      return;
    case fid::CharacterDestination:
      // WalkTo plans from mPosition, so that is brought onto walkable ground first. The walk then
      // forgets any destination object, because a plain point was asked for.
      SnapToWalkableArea();
      WalkTo(*mCharacter.GetPoint(fid::CharacterDestination), false, false, false);
      return;
    case fid::CharacterDestinationObject:
      OnDestinationObjectChanged();
      return;
    case fid::CharacterActiveCommand:
      GameOf(mCharacter).SetLink(fid::GameActiveCommand, mCharacter.GetLinkedObject(fid::CharacterActiveCommand),
                                 true);
      return;
    case fid::CharacterInterfaces:
      OnInterfacesChanged();
      return;
    case fid::CharacterVisibility:
      FadeAlpha(entity, mCharacter.GetInt(fid::CharacterVisibility), 0);
      return;
    case fid::CharacterDestVisibility:
      // The same fade as for CharacterVisibility, but spread over the given time instead of 0.
      FadeAlpha(entity, mCharacter.GetInt(fid::CharacterDestVisibility),
                mCharacter.GetInt(fid::CharacterTimeToDestVisibility));
      return;
    case fid::CharacterDirection:
      OnDirectionChanged(mCharacter.GetInt(fid::CharacterDirection));
      return;
    case fid::CharacterItems:
      // The interfaces show the items of the game's current character; changes to another
      // character's items are not passed on here.
      if (IsCurrentCharacter(mCharacter)) {
        const std::vector<TPelObjRef> items = ItemsOf(mCharacter, false);
        for (THInterface* shown : mInterfaces) ActionShell().UpdateInterfaceItems(shown, items);
      }
      return;
    case fid::CharacterTint:
      ApplyTint(mCharacter.GetInt(fid::CharacterTint));
      return;
    case fid::CharacterShaderSet:
      ApplyShaderSet();
      return;
    case fid::CharacterAudioBus:
      SoundInterface().RebindMixers();
      return;
    default:
      return;
  }
}

// The field keeps the scene the character is on: the scene control or the
// running scene moves it, and writes the field when it has.
void THCharacter::OnSceneChanged(TPellucineObject* previous) {
  // Read before the old scene is put back, as the next write overwrites it.
  const TPelObjRef target = mCharacter.GetLinkedObject(fid::CharacterScene);
  const TPelObjRef before = previous ? TPelObjRef::FromPointer(previous) : TPelObjRef();
  mCharacter.SetLink(fid::CharacterScene, before, false);
  TPoint position = mPosition;
  TPellucineObjectList objects;
  target.GetLinksOrdered(fid::SceneObjects, objects);
  // Without a given position the character lands at the first object of the new scene; in a scene
  // without objects it keeps its coordinates.
  if (objects.Size() > 0 && !TPelObjRef::FromPointer(objects.At(0)).IsEmpty())
    position = *TPelObjRef::FromPointer(objects.At(0)).GetPoint(fid::ObjectPosition);
  // The current character takes the shown scene along; any other one is only moved.
  if (IsCurrentCharacter(mCharacter) && !target.IsEmpty()) {
    ActionShell().ChangeSceneWithCharacter(target, mCharacter, position, mCharacter.GetInt(fid::CharacterDirection));
    return;
  }
  // An empty scene leaves the character where it is; it is only placed
  // again.
  ActionShell().MoveCharacterToScene(target.IsEmpty() ? before : target, mCharacter, position);
}

void THCharacter::OnFollowCharacterChanged() {
  const TPelObjRef followed = mCharacter.GetLinkedObject(fid::CharacterFollowCharacter);
  // Ending the follow also ends the walk it had started.
  if (followed.IsEmpty()) {
    StopWalking();
    return;
  }
  // Following replaces an interaction still under way, whose command would otherwise run when the
  // two come near.
  mCharacter.SetLink(fid::CharacterActionCharacter, TPelObjRef(), false);
  // On the same scene the notified write of the destination starts the walk at once; on different
  // scenes nothing happens until they share one.
  if (followed.GetLinkedObject(fid::CharacterScene) == mCharacter.GetLinkedObject(fid::CharacterScene))
    mCharacter.SetPoint(fid::CharacterDestination, *followed.GetPoint(fid::CharacterPosition),
                        ENotifyMode::IfChanged);
  // Gives the walk a full second before Update aims it again.
  mFollowClock = 0;
}

void THCharacter::OnDestinationObjectChanged() {
  const TPelObjRef object = mCharacter.GetLinkedObject(fid::CharacterDestinationObject);
  if (object.IsEmpty()) return;
  SnapToWalkableArea();
  const TPoint at = *object.GetPoint(fid::ObjectPosition);
  const TPoint offset = *object.GetPoint(fid::ObjectOffset);
  const TPoint destination(at.x + offset.x, at.y + offset.y);
  // Written without notification: the CharacterDestination case would call WalkTo without keeping
  // the destination object, and the command at the end would be lost. The object's position (200,
  // 300) with offset (10, -5) gives (210, 295).
  mCharacter.SetPoint(fid::CharacterDestination, destination, ENotifyMode::Never);
  WalkTo(destination, true, false, false);
}

void THCharacter::OnInterfacesChanged() {
  UpdateInterfaces();
  // Other characters only have their own interfaces updated; the display belongs to the current
  // one.
  if (!IsCurrentCharacter(mCharacter)) return;
  ActionShell().RefreshDisplayedInterfaces();
  const TPelObjRef command = mCharacter.GetLinkedObject(fid::CharacterActiveCommand);
  TPellucineObjectList interfaces;
  mCharacter.GetLinks(fid::CharacterInterfaces, true, interfaces);
  bool owned = false;
  for (TPellucineObject* raw : interfaces)
    owned = owned || (!command.IsEmpty() && command.GetParent() == TPelObjRef::FromPointer(raw));
  // When the active command belongs to none of the character's interfaces, the first interface
  // that has an active command sets it anew. Clearing the link first makes the second write a
  // change even though the command is the same.
  if (!owned) {
    for (TPellucineObject* raw : interfaces) {
      TPelObjRef shown = TPelObjRef::FromPointer(raw);
      const TPelObjRef active = shown.GetLinkedObject(fid::InterfaceActiveCommand);
      if (active.IsEmpty()) continue;
      shown.SetLink(fid::InterfaceActiveCommand, TPelObjRef(), false);
      shown.SetLink(fid::InterfaceActiveCommand, active, true);
      break;
    }
  }
  ActionShell().LayoutInterfaces();
}
