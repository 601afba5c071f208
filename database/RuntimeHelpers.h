// Run-time operations on objects of single tables that several callers share:
// character items (with the interface's item scrolling), interface command
// cycling and button activity, display texts of scenes, objects, buttons,
// dialog parts and action parts, tests on animations, and predicates on
// action execution types and action-part commands.
//
// Objects are passed as handles; "the same object" means equal links, never
// equal pointers.
#pragma once

#include <cstdint>
#include <string>

#include "database/ActionPartCommands.h"

struct TPoint;
class TPelObjRef;
class TPellucineObject;
class TPellucineObjectList;

// ButtonType values (also script constants).
enum EButtonType : int32_t {
  eButtonPlaceholder = 0,  // an item slot
  eButtonScrollUp = 1,
  eButtonScrollDown = 2,
  eButtonCommand = 3,
  eButtonActionArea = 4,
  eButtonCommandGroup = 5,
  eButtonCommandInGroup = 6,
};

// ActionExecutionType values. Scripts get a constant for each but 10, 11
// and 33 to 36; 10, 11, 18 and 19 are also the search codes of a command.
enum EExecutionType : int32_t {
  eExecutionTypeRightMouseClick = 0,
  eExecutionTypeMouseEntersArea = 1,
  eExecutionTypeMouseLeavesArea = 2,
  eExecutionTypeFixtureDropped = 3,
  eExecutionTypeCalledByOtherAction = 5,
  eExecutionTypeActionCommand = 6,
  eExecutionTypeLeftMouseClickIm = 7,
  eExecutionTypeCommandMouseClick = 10,
  eExecutionTypeCombinedCommandMouseClick = 11,
  eExecutionTypeLeftMouseDblClick = 12,
  eExecutionTypeLeftMouseDblClickIm = 13,
  eExecutionTypeLeftMouseHold = 14,
  eExecutionTypeLeftMouseHoldIm = 15,
  eExecutionTypeRightMouseClickIm = 16,
  eExecutionTypeActionCommandIm = 17,
  eExecutionTypeCommandMouseClickIm = 18,
  eExecutionTypeCombinedCommandMouseClickIm = 19,
  eExecutionTypeFixtureDroppedIm = 20,
  eExecutionTypeActionCommandBoth = 21,
  eExecutionTypeActionCommandImBoth = 22,
  eExecutionTypeActionCommandOther = 23,
  eExecutionTypeActionCommandImOther = 24,
  eExecutionTypeFixtureDroppedBoth = 25,
  eExecutionTypeFixtureDroppedImBoth = 26,
  eExecutionTypeFixtureDroppedOther = 27,
  eExecutionTypeFixtureDroppedImOther = 28,
  eAtBeginningOfScene = 31,
  eAtEndOfScene = 32,
  eExecutionTypeMiddleMouseClick = 33,
  eExecutionTypeMiddleMouseClickIm = 34,
  eExecutionTypeMouseWheelUp = 35,
  eExecutionTypeMouseWheelDown = 36,
};

// The scene fades (GameFadeEffect).
enum EFadeEffect : int32_t {
  eFadeNo = 0,
  eFadeIn = 1,
  eFadeOut = 2,
  eFadeInAndOut = 3,
  eFadeToNew = 4,
  eShiftLeft = 5,
  eShiftRight = 6,
  eTunnelEffect = 7,
  eTunnelEffectFadeOut = 8,
  eTunnelEffectFadeIn = 9,
  eFadeKeep = 10,
  eFadeShader = 11,
};


// ---- characters ----
// False when the character already has the item. With `scroll`, the first
// interface of the character that has item slots scrolls until the new
// item is in view.
bool AddCharacterItem(const TPelObjRef& character, const TPelObjRef& item, bool scroll);
// Adds each object not yet held (duplicates in the list once); no scrolling.
void AddCharacterItems(const TPelObjRef& character, const TPellucineObjectList& items);
bool HasCharacterItem(const TPelObjRef& character, const TPelObjRef& item);
// Removes the first entry of the item; false when there is none.
bool RemoveCharacterItem(const TPelObjRef& character, const TPelObjRef& item);

// ---- interfaces and buttons ----
// InterfaceActiveCommand moves to the next active command button (by order,
// wrapping round); unchanged when there is no other one.
void SelectNextInterfaceCommand(const TPelObjRef& interface);
bool IsCommandButton(const TPelObjRef& button);
// The button's condition (none: true) differing from its negate flag.
bool IsButtonActive(const TPelObjRef& button);
// The button is the one its parent interface names as standard command.
bool IsStandardCommandButton(const TPelObjRef& button);
std::u16string GetButtonNameText(const TPelObjRef& button);
std::u16string GetButtonConjunctionText(const TPelObjRef& button);

// ---- scenes, objects and dialog parts ----
std::u16string GetSceneDisplayName(const TPelObjRef& scene);
// The name text, or the object's own name when that text is empty.
std::u16string GetObjectDisplayName(const TPelObjRef& object);
// "1.2. text": the part's position in each enclosing dialog, outermost
// first, then its text (longer than 80 characters: 77 and "...").
std::u16string GetDialogPartLabel(const TPelObjRef& dialogPart);

// ---- animations and sprites ----
// The parent outfit has model files, or the parent object's model is a
// JSON skeleton file.
bool AnimationHasSkeleton(const TPelObjRef& animation);
bool AnimationHasOutfitModel(const TPelObjRef& animation);
void SetAnimationSpritesMirrored(const TPelObjRef& animation, bool mirrored);
void SetSpriteObjectPosition(const TPelObjRef& spriteObject, const TPoint& position);

// ---- actions and action parts ----
// Types whose action starts at once when found for a click, drop or command.
bool IsDirectExecutionType(int32_t executionType);
TPelObjRef GetActionCommand(const TPelObjRef& action);
TPelObjRef GetActionFixture(const TPelObjRef& action);
int32_t GetActionExecutionType(const TPelObjRef& action);
bool IsIfCommand(int32_t command);
bool IsSoundCommand(int32_t command);

// Command name, then " 'linked name'" for each link and " 'file name'" for
// the path. The ActionParts table describes its objects with it.
std::u16string GetActionPartText(const TPelObjRef& actionPart);
void ActionPartDescriptionCallback(TPellucineObject* actionPart, std::u16string& text);
// Makes schema builds from now on install ActionPartDescriptionCallback.
void InstallActionPartDescription();
// The command-name list, indexed by command id. `append` false clears it
// first; names are registered in command-id order.
void AddActionPartCommandName(bool append, const std::u16string& name);
void SetActionPartNameToText(const TPelObjRef& actionPart);
// Renames every part: optional "%2d " number, two blanks per If level, then
// the old name without its leading blanks and digits. Idempotent.
void NumberActionParts(const TPelObjRef& action, bool numbered);
// prefix + " '" + linked name + "' " + suffix
std::u16string ActionPartQuotedLink(const TPelObjRef& actionPart, const std::u16string& prefix,
                                    const std::u16string& suffix);
// prefix + " '" + path + "'"
std::u16string ActionPartQuotedPath(const TPelObjRef& actionPart, const std::u16string& prefix);

// Longest dialog-part text shown whole in a label, and the cut length.
inline constexpr size_t kDialogLabelTextLimit = 80;
inline constexpr size_t kDialogLabelCutLength = 77;
