// A command executed on an entity: scroll and command buttons, item slots,
// the search codes of the event, the matching of the target's actions, the
// turn to the target, the fallbacks (a double click or hold as a click, the
// used item's own actions with the target as fixture), item selection,
// walking there, comments and the reset to the standard command.
//
// Execution types 10, 11, 18 and 19 are search codes: code 10 finds actions
// of type 6 and code 18 those of type 17 by command without a fixture, 11
// and 19 the same with the used item. ActionExecutionType is a plain integer
// that scripts can write (18 and 19 have script constants), so an action
// stored with one of those values is found as well, by its own code only.
#include <algorithm>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "foundation/Geometry.h"
#include "scene/interaction/InteractionCharacter.h"
#include "scene/interaction/InteractionState.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/services/ActionStarter.h"
#include "scene/services/SceneShellService.h"
#include "scene/SceneRuntimeService.h"

namespace {

constexpr int32_t kTurning = 5;

bool IsClickOrHold(int32_t event) {
  return event == kEventLeftClick || event == kEventLeftDoubleClick || event == kEventLeftHold;
}

bool IsHoverEvent(int32_t event) { return event == kEventMouseEnters || event == kEventMouseLeaves; }

// Null for a negative entity, which must not reach the cast to TEntity, and for an entity without
// a character component.
TInteractionCharacter* CharacterOf(int32_t entity) {
  if (entity < 0) return nullptr;
  ERegistry& registry = GetRegistry();
  const auto e = static_cast<TEntity>(entity);
  return registry.Has<TInteractionCharacter*>(e) ? registry.Get<TInteractionCharacter*>(e) : nullptr;
}

// Points into the registry's own component, so it is meant for use at once and not for keeping.
// Null means the entity has no place to walk to.
const TPoint* WalkPositionOf(int32_t entity) {
  ERegistry& registry = GetRegistry();
  const auto e = static_cast<TEntity>(entity);
  return registry.Has<EWalkPosition>(e) ? &registry.Get<EWalkPosition>(e).position : nullptr;
}

int32_t DirectionFromTo(TPoint from, TPoint to) {
  return GetDirectionAngle(static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y));
}

// The click behaviour field of an event; -1 for events without one.
int32_t ClickBehaviourField(int32_t event) {
  // A double click shares the left click's field, in line with its later fallback to a click.
  // Hover and wheel events have no field, so BuildExecutionTypeList leaves their walking flags at
  // the defaults.
  switch (event) {
    case kEventLeftClick:
    case kEventLeftDoubleClick:
      return fid::GameLeftClickBehaviour;
    case kEventRightClick:
      return fid::GameRightClickBehaviour;
    case kEventLeftHold:
      return fid::GameLeftHoldBehaviour;
    case kEventMiddleClick:
      return fid::GameMiddleClickBehaviour;
    default:
      return -1;
  }
}

int32_t ActionsField(int32_t table) {
  switch (table) {
    case eCharacters:
      return fid::CharacterActions;
    case eButtons:
      return fid::ButtonActions;
    case eObjects:
      return fid::ObjectActions;
    default:
      return -1;
  }
}

// The action's command is the command, or a group that holds it.
bool CommandMatches(const TPelObjRef& actionCommand, const TPelObjRef& command) {
  // Two empty links are no match: an action without a command is not found by a search that needs
  // one.
  if (command.IsEmpty() || actionCommand.IsEmpty()) return false;
  if (IsCommandButton(actionCommand) && actionCommand == command) return true;
  TPellucineObjectList group;
  actionCommand.GetLinks(fid::ButtonGroup, false, group);
  for (size_t i = 0; i < group.Size(); ++i)
    if (TPelObjRef::FromPointer(group.At(i)) == command) return true;
  return false;
}

// Tells whether an action of the given type answers a search code. Codes 3, 20 and 25 to 28 look
// at the item and ignore the command; 21 to 24 need both. The default codes compare the type
// alone, so such an action runs whatever its command or fixture is.
bool Matches(int32_t code, int32_t type, bool commandMatch, bool itemMatch, bool noFixture) {
  switch (code) {
    case 3: case 20: case 25: case 26: case 27: case 28:
      return type == code && itemMatch;
    case eExecutionTypeCommandMouseClick:
      return (type == 6 || type == eExecutionTypeCommandMouseClick) && commandMatch && noFixture;
    case 18:
      return (type == 17 || type == 18) && commandMatch && noFixture;
    case eExecutionTypeCombinedCommandMouseClick:
      return (type == 6 || type == eExecutionTypeCombinedCommandMouseClick) && commandMatch && itemMatch;
    case 19:
      return (type == 17 || type == 19) && commandMatch && itemMatch;
    case 21: case 22: case 23: case 24:
      return type == code && commandMatch && itemMatch;
    default:
      return type == code;
  }
}

bool AlignsOnImmediateExecution(int32_t code) {
  switch (code) {
    case 13: case 15: case 16: case 18: case 19: case 20: case eExecutionTypeMiddleMouseClickIm:
      return true;
    default:
      return false;
  }
}

// The codes of the used item's own actions for a target fixture.
std::vector<int32_t> ItemOnTargetCodes(const std::vector<int32_t>& codes) {
  // The codes of a left click with a picked item, {7, 3, 25, 20, 26}, become {27, 25, 28, 26}: 7,
  // 25 and 26 have no counterpart and drop out. Codes of other events map to an empty list, which
  // tells the caller to skip the item's actions.
  std::vector<int32_t> mapped;
  for (int32_t code : codes) {
    switch (code) {
      case 3: mapped.insert(mapped.end(), {27, 25}); break;
      case 20: mapped.insert(mapped.end(), {28, 26}); break;
      case 11: mapped.insert(mapped.end(), {23, 21}); break;
      case 19: mapped.insert(mapped.end(), {24, 22}); break;
      default: break;
    }
  }
  return mapped;
}

}  // namespace

bool TInteractionState::IsCharacterAtTarget(int32_t entity, TInteractionCharacter& character) const {
  // A character target decides nearness itself; other targets need the exact walk position. An
  // entity with neither counts as reached, since there is nowhere to walk to.
  if (TInteractionCharacter* target = CharacterOf(entity)) return target->IsNear(character.GetCharacterObject(), false);
  const TPoint* walk = WalkPositionOf(entity);
  return !walk || *character.GetCharacterObject().GetPoint(fid::CharacterPosition) == *walk;
}

std::vector<int32_t> TInteractionState::BuildExecutionTypeList(int32_t entity, const CommandContext& context,
                                                               bool noWalk, InteractionResult& result) const {
  // Starts from a fresh result because the click fallback calls this a second time; flags from the
  // first search must not leak into it.
  result = InteractionResult();
  // Without an acting character the target counts as reached only when no walk is needed.
  result.atTarget = noWalk || (context.character && IsCharacterAtTarget(entity, *context.character));
  const bool menu = IsMenu();
  const bool hasItem = !context.fixture.IsEmpty();
  std::vector<int32_t> codes;
  switch (context.event) {
    case kEventLeftClick:
      codes.push_back(7);
      // In a menu a left click keeps code 7 alone, so neither command nor item searches take place
      // there.
      if (menu) break;
      if (!hasItem) {
        codes.insert(codes.end(), {eExecutionTypeCommandMouseClick, 18});
      } else if (context.itemPicked) {
        // A picked item is searched for without regard to the command; an item that is used but
        // not picked goes with the command, in the branch below.
        codes.insert(codes.end(), {3, 25, 20, 26});
      } else {
        codes.insert(codes.end(), {eExecutionTypeCombinedCommandMouseClick, 21, 19, 22});
      }
      break;
    case kEventRightClick:
      // The first code is left out in menus, and the code after it is searched for everywhere.
      // Double click, hold and middle click follow the same pattern.
      if (!menu) codes.push_back(0);
      codes.push_back(16);
      break;
    case kEventLeftDoubleClick:
      if (!menu) codes.push_back(12);
      codes.push_back(13);
      break;
    case kEventLeftHold:
      if (!menu) codes.push_back(14);
      codes.push_back(15);
      break;
    case kEventMouseEnters:
      codes.push_back(1);
      break;
    case kEventMouseLeaves:
      codes.push_back(2);
      break;
    case kEventMiddleClick:
      if (!menu) codes.push_back(eExecutionTypeMiddleMouseClick);
      codes.push_back(eExecutionTypeMiddleMouseClickIm);
      break;
    case kEventWheelUp:
      codes.push_back(eExecutionTypeMouseWheelUp);
      break;
    case kEventWheelDown:
      codes.push_back(eExecutionTypeMouseWheelDown);
      break;
    default:
      break;
  }
  const int32_t behaviourField = ClickBehaviourField(context.event);
  if (behaviourField != -1 && !menu) {
    result.sendCharacter = GameObject().GetInt(behaviourField) != eMouseActionBehaviourDoNotSendCharacter;
    if (context.event == kEventLeftClick) {
      // Only a left click may end in a comment, and only at the target; from further away the
      // character is sent there first.
      result.commentIfUnhandled = result.atTarget;
      if (hasItem && context.itemPicked) result.itemPicked = true;
    }
  }
  // Overrides the line above: a menu, or the standard command without an item, stays silent when
  // nothing handles the click.
  if (menu || (IsStandardCommandButton(context.command) && !hasItem)) result.commentIfUnhandled = false;
  return codes;
}

// Goes through the actions in their stored order and settles on the first that answers one of the
// codes, so the order of the actions outranks that of the codes. On return, `started` means an
// action was begun and `walkFirst` that one was found but needs the character at the target. With
// neither set, the caller tries its fallbacks.
void TInteractionState::RunMatchingActions(int32_t entity, const TPellucineObjectList& actions,
                                           const std::vector<int32_t>& codes, const CommandContext& context,
                                           bool noWalk, InteractionResult& result) {
  result.started = false;
  result.walkFirst = false;
  for (size_t i = 0; i < actions.Size(); ++i) {
    const TPelObjRef action = TPelObjRef::FromPointer(actions.At(i));
    const int32_t type = action.GetInt(fid::ActionExecutionType);
    const TPelObjRef fixture = action.GetLinkedObject(fid::ActionFixture);
    const bool any = fixture.IsAnyObject();
    const bool noFixture = fixture.IsEmpty() && !any;
    const bool commandMatch = CommandMatches(action.GetLinkedObject(fid::ActionCommand), context.command);
    // The emptiness test keeps an action without a fixture from matching a command without an
    // item.
    const bool sameItem = !context.fixture.IsEmpty() && fixture == context.fixture;
    const bool itemMatch = sameItem || any;
    const auto code = std::find_if(codes.begin(), codes.end(), [&](int32_t c) {
      return Matches(c, type, commandMatch, itemMatch, noFixture);
    });
    if (code == codes.end()) continue;
    // Noted even if the action does not start. FinishCommand then keeps the command instead of
    // resetting it after an unhandled attempt.
    if (*code >= 21 && *code <= 28 && any && !sameItem) result.anyObjectFixture = true;
    result.matchedType = type;
    bool stop = true;
    // Direct codes start from any distance; the others need the character at the target.
    if (result.atTarget || IsDirectExecutionType(*code)) {
      result.started = true;
    } else if (!any) {
      result.walkFirst = true;
    } else {
      // An action for any object that cannot start from here does not end the search: a later
      // action may name this very item or be direct. If none does, the result reads as nothing
      // found.
      stop = false;
    }
    // Comes before StartAction, so the action begins with the character already stopped and facing
    // the walk position. It also applies when the target is not reached.
    if (context.character && !noWalk && GameObject().GetBool(fid::GameAlignCharacterOnImExecution) &&
        AlignsOnImmediateExecution(*code)) {
      context.character->StopWalking();
      if (const TPoint* walk = WalkPositionOf(entity)) {
        TPelObjRef character = context.character->GetCharacterObject();
        character.SetInt(fid::CharacterDirection, DirectionFromTo(*character.GetPoint(fid::CharacterPosition), *walk),
                         ENotifyMode::IfChanged);
      }
    }
    if (result.started) ActionStarter().StartAction(action);
    if (stop) return;
  }
}

// Turns the acting character, which must not be null, towards a target it has reached. True means
// the turn is still under way and the command has been put off; false means the caller can go on
// at once.
bool TInteractionState::TurnToTarget(const TPelObjRef& target, const CommandContext& context) {
  TInteractionCharacter& acting = *context.character;
  TPelObjRef character = acting.GetCharacterObject();
  const bool characterTarget = target.GetIdLink().tableIndex == eCharacters;
  if (characterTarget) {
    // A character that is its own target keeps its direction, as there is no vector from a point
    // to itself.
    if (target != character) {
      character.SetInt(fid::CharacterDirection,
                       DirectionFromTo(*character.GetPoint(fid::CharacterPosition), *target.GetPoint(fid::CharacterPosition)),
                       ENotifyMode::IfChanged);
    }
  } else {
    const int32_t direction = target.GetInt(fid::ObjectDirection);
    // A direction of -1 means the object asks for none, and the character stays as it is.
    if (direction != -1) character.SetInt(fid::CharacterDirection, direction, ENotifyMode::IfChanged);
  }
  // Read after the direction was written, because that write decides whether there is a turn to
  // wait for.
  if (acting.GetState() != kTurning) return false;
  acting.SetDestinationPending(true);
  if (characterTarget) {
    character.SetLink(fid::CharacterActionCharacter, target, true);
    TPoint destination = *target.GetPoint(fid::CharacterActionDestPosition);
    // (-1, -1) marks a target without a destination of its own; its current position takes the
    // place.
    if (destination == TPoint(-1, -1)) destination = *target.GetPoint(fid::CharacterPosition);
    character.SetPoint(fid::CharacterDestination, destination, ENotifyMode::IfChanged);
  } else {
    character.SetLink(fid::CharacterDestinationObject, target, true);
  }
  SetDestinationCommand(context.event);
  return true;
}

// Runs one event on one entity: first what buttons and item slots do by themselves, then the turn,
// the target's actions, the two fallbacks and FinishCommand. `given` stays unchanged, since the
// fallbacks alter the event and fixture in copies.
void TInteractionState::ExecuteCommandOnEntity(int32_t entity, const CommandContext& given) {
  const TPelObjRef target = InteractionObjectOf(entity, mDatabase);
  if (target.IsEmpty()) return;
  const int32_t table = target.GetIdLink().tableIndex;
  const int32_t event = given.event;
  bool noWalk = false;
  bool slotOrArea = false;
  bool scrollButton = false;
  if (table == eButtons) {
    const int32_t type = target.GetInt(fid::ButtonType);
    if (type == eButtonScrollUp || type == eButtonScrollDown) {
      scrollButton = true;
      if (IsClickOrHold(event)) {
        TPelObjRef interface = target.GetParent();
        const int32_t step = interface.GetInt(fid::InterfaceScrollStepSize);
        const int32_t position = interface.GetInt(fid::InterfaceItemsScrollPosition);
        // With position 5 and step 2, scrolling up gives 3 and scrolling down 7.
        interface.SetInt(fid::InterfaceItemsScrollPosition, type == eButtonScrollUp ? position - step : position + step,
                         ENotifyMode::IfChanged);
      }
      // Scroll buttons run their own actions for hover events only; any other event ends here,
      // whether it scrolled or not.
      if (!IsHoverEvent(event)) return;
    } else if (type == eButtonCommand) {
      if (IsClickOrHold(event)) target.GetParent().SetLink(fid::InterfaceActiveCommand, target, true);
    } else if (type == eButtonPlaceholder || type == eButtonActionArea) {
      // Slots and action areas lie in the interface, so they count as reached. The second flag
      // keeps them out of the item fallback and FinishCommand.
      noWalk = true;
      slotOrArea = true;
    }
  }
  const bool item = table == eObjects && target.GetBool(fid::ObjectIsItem);
  if (item) {
    noWalk = true;
    for (THInterface* interface : SceneShell().GetActiveInterfaces()) {
      const int32_t slot = interface ? interface->GetItemSlot(entity) : -1;
      if (slot == -1) continue;
      // The slot's actions run first and the item's own follow below. Only the first interface
      // that shows the item is asked.
      ExecuteCommandOnEntity(slot, given);
      break;
    }
  }

  CommandContext context = given;
  InteractionResult result;
  std::vector<int32_t> codes = BuildExecutionTypeList(entity, context, noWalk, result);

  // At target here is the character's own nearness: the target needs
  // walking.
  if ((table == eCharacters || (table == eObjects && !item)) && !IsHoverEvent(event) && !noWalk &&
      context.character && result.atTarget && TurnToTarget(target, context)) {
    // TurnToTarget has stored the target and the event, so no action may start while the character
    // is still turning.
    return;
  }

  // Read before any action starts, so that FinishCommand can tell whether an action switched the
  // command itself.
  const TPelObjRef commandBefore = GameObject().GetLinkedObject(fid::GameActiveCommand);
  TPellucineObjectList actions;
  target.GetLinksOrdered(ActionsField(table), actions);
  RunMatchingActions(entity, actions, codes, context, noWalk, result);

  if (!result.started && !result.walkFirst &&
      (context.event == kEventLeftDoubleClick || context.event == kEventLeftHold)) {
    // The event stays a left click from here on, so the item fallback and FinishCommand treat the
    // double click or hold as one.
    context.event = kEventLeftClick;
    codes = BuildExecutionTypeList(entity, context, noWalk, result);
    RunMatchingActions(entity, actions, codes, context, noWalk, result);
  }
  if (!result.started && !result.walkFirst && !context.fixture.IsEmpty() && !slotOrArea && !scrollButton) {
    const std::vector<int32_t> itemCodes = ItemOnTargetCodes(codes);
    if (!itemCodes.empty()) {
      CommandContext onTarget = context;
      // The roles are swapped: the item's actions are searched with the target as their fixture.
      // The result is not rebuilt, so nearness and the any-object mark carry over from the earlier
      // search.
      onTarget.fixture = target;
      TPellucineObjectList itemActions;
      context.fixture.GetLinksOrdered(fid::ObjectActions, itemActions);
      RunMatchingActions(entity, itemActions, itemCodes, onTarget, noWalk, result);
    }
  }

  if (slotOrArea || scrollButton || IsMenu()) return;
  FinishCommand(entity, target, context, result, commandBefore);
}

// Deals with what is left after the search: selecting a clicked item, then a comment or a walk if
// nothing started, then the reset of the command. The early returns matter, because each leaves
// the active command as it is.
void TInteractionState::FinishCommand(int32_t entity, const TPelObjRef& target, const CommandContext& context,
                                      const InteractionResult& result, const TPelObjRef& commandBefore) {
  TPelObjRef game = GameObject();
  const bool changed = game.GetLinkedObject(fid::GameActiveCommand) != commandBefore;
  const int32_t table = target.GetIdLink().tableIndex;
  const bool hasItem = !context.fixture.IsEmpty();

  if (table == eObjects && target.GetBool(fid::ObjectIsItem) && !result.started && !hasItem &&
      IsClickOrHold(context.event)) {
    // Dragging needs both the game's setting and the command's consent.
    const bool picked = game.GetBool(fid::GameDraggableItems) && context.command.GetBool(fid::ButtonDraggable);
    if (picked) SceneShell().AttachCursorItem(target);
    const int32_t commandType = context.command.GetInt(fid::ButtonCommandType);
    // Other commands fall through, so that using them on an item can still end in a comment and a
    // reset.
    if (commandType == eButtonCombined || commandType == eButtonGive || picked) {
      game.SetLink(fid::GameUsedItem, target, true);
      game.SetBool(fid::GameUsedItemPicked, picked, ENotifyMode::IfChanged);
      // The command must survive here: the next click is to combine the item just chosen with its
      // target.
      return;
    }
  }
  if (table == eButtons) return;

  TInteractionCharacter* character = context.character;
  if (!result.started) {
    if (result.commentIfUnhandled) {
      const bool gives = context.command.GetInt(fid::ButtonCommandType) == eButtonGive || result.itemPicked;
      // Using an item on the acting character itself hands it over to that character, provided it
      // has an interface to hold items; otherwise a comment is spoken.
      if (character && gives && hasItem && character->GetEntity() == entity &&
          character->GetCharacterObject().GetListCount(fid::CharacterInterfaces) > 0) {
        character->GiveItemTo(character->GetCharacterObject(), context.fixture);
      } else if (character) {
        character->SayComment(context.command);
      }
    } else if (result.sendCharacter && character && !result.atTarget) {
      if (table == eObjects) {
        TPelObjRef walker = character->GetCharacterObject();
        walker.SetLink(fid::CharacterDestinationObject, target, true);
        SetDestinationCommand(context.event);
      } else if (table == eCharacters) {
        character->WalkToCharacter(target, context.event);
      }
    }
  }

  // Goes on only after an action started by an event that sends the character, or after an
  // unhandled click that allows a comment. A character merely sent off keeps its command for the
  // arrival, and a command switched by an action is left alone.
  if (changed || !((result.started && result.sendCharacter) || (!result.started && result.commentIfUnhandled))) return;
  // An item that was not picked is given up even if the command is not reset below; a picked one
  // stays on the cursor until the reset.
  if (!context.itemPicked && hasItem) game.ClearLink(fid::GameUsedItem, true);
  // After a started action, both "always" and "on success" reset the command. After an unhandled
  // click only "always" does, and not if an any-object action was noted.
  const int32_t behaviour = game.GetInt(fid::GameCommandBehaviour);
  const bool reset = result.started ? behaviour == eSetStdCommandAlways || behaviour == eSetStdCommandOnSuccess
                                    : behaviour == eSetStdCommandAlways && !result.anyObjectFixture;
  if (!reset) return;
  TPelObjRef interface = context.command.GetParent();
  if (!interface.IsEmpty())
    interface.SetLink(fid::InterfaceActiveCommand, interface.GetLinkedObject(fid::InterfaceStandardCommand), true);
  // `itemPicked` dates from the start of the command, so the game's flag is asked again: an action
  // may have cleared it since. Link, cursor item and flag are then cleared together to stay in
  // step.
  if (context.itemPicked && game.GetBool(fid::GameUsedItemPicked)) {
    game.ClearLink(fid::GameUsedItem, true);
    SceneShell().DropCursorItem();
    game.SetBool(fid::GameUsedItemPicked, false, ENotifyMode::IfChanged);
  }
}
