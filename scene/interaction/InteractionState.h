// TInteractionState: the player's interaction with the object under the
// cursor. It keeps the entity under the cursor, the entity a script saved
// and the name of the script hook that composes the action text, and it
// carries out the commands of the command interfaces on entities: hover
// (mouse-leave and mouse-enter actions and behaviour events, the game's
// GameCurrentObject), clicks (the matching of the target's actions by
// ActionExecutionType, ActionCommand and ActionFixture, walking there first,
// turning to the target, the destination command run on arrival), items
// used on objects and characters, item selection, the reset of the command
// to the interface's standard command, scroll buttons, the action text, and
// the answers the point query and the cursor control ask for.
//
// Ownership: the game control owns one (GetCommandState) for its game
// database, created with both entities -1; the database outlives it. It
// owns nothing else: entities, run-time objects and data objects are looked
// up when used. What it asks of the game control (the current character
// and scene, the displayed interfaces, the mouse, the cursor, starting
// actions) goes through the scene shell (scene/services/SceneShellService.h);
// characters answer through their TInteractionCharacter record
// (InteractionCharacter.h). Actions are started, never run here.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/ObjRef.h"

class TInteractionCharacter;
class TPellucine;

// The command events: the event of a command execution and the values of
// GameDestinationEvent.
enum ECommandEvent : int32_t {
  kEventLeftClick = 1,
  kEventRightClick = 2,
  kEventLeftDoubleClick = 3,
  kEventLeftHold = 4,
  kEventMouseEnters = 5,
  kEventMouseLeaves = 6,
  kEventMiddleClick = 7,
  kEventWheelUp = 8,
  kEventWheelDown = 9,
};

// GameCommandBehaviour values.
enum ECommandBehaviour : int32_t {
  eSetStdCommandAlways = 0,
  eSetStdCommandNever = 1,
  eSetStdCommandOnSuccess = 2,
};

// The click behaviour fields' values (GameLeftClickBehaviour and its
// siblings).
enum EMouseActionBehaviour : int32_t {
  eMouseActionBehaviourDoNotSendCharacter = 0,
  eMouseActionBehaviourSendCharacterToCursor = 1,
  eMouseActionBehaviourSendCharacterToObjects = 2,
};

// ButtonCommandType and ButtonUse values.
enum EButtonCommandType : int32_t { eButtonNormal = 0, eButtonCombined = 1, eButtonGive = 2 };
enum EButtonUse : int32_t { eUseOnAll = 0, eUseOnCharacters = 1, eUseOnObjects = 2 };

// One command execution's input, not kept.
struct CommandContext {
  TPelObjRef fixture;  // the used item; empty when none
  bool itemPicked = false;
  int32_t event = 0;
  TPelObjRef command;  // the command button; empty when none
  TInteractionCharacter* character = nullptr;  // the acting character, when on the shown scene
};

// What one command execution found.
struct InteractionResult {
  int32_t matchedType = -1;
  bool started = false;
  bool walkFirst = false;
  bool atTarget = false;
  bool commentIfUnhandled = false;
  bool itemPicked = false;
  bool anyObjectFixture = false;
  bool sendCharacter = false;
};

// What the scene's point query tests with the active command: scene
// objects by their interaction areas, characters by their animations, and
// an entity it leaves out (-1: none).
struct TCommandTargetFilter {
  bool testInteractionAreas = true;
  bool testAnimations = false;
  int32_t excludedEntity = -1;
};

class TInteractionState {
 public:
  explicit TInteractionState(TPellucine* database = nullptr) : mDatabase(database) {}
  TInteractionState(const TInteractionState&) = delete;
  TInteractionState& operator=(const TInteractionState&) = delete;
  // The game database whose Game object holds the command fields.
  void SetDatabase(TPellucine* database) { mDatabase = database; }

  // ---- what the game control's hover and click handling call ----
  // The entity under the cursor changed (-1: none): the old one's leave
  // actions and MouseOut behaviour events, the new one's enter actions and
  // MouseOver events, then GameCurrentObject.
  void SetCurrentEntity(int32_t entity);
  // A click (a command event) on the entity under the cursor with the
  // active command and the used item.
  void ExecuteCommand(int32_t event);
  // No entity under the cursor, or one that shows no data object.
  bool HasNoCurrentObject() const;
  int32_t GetCurrentEntity() const { return mCurrentEntity; }
  int32_t GetSavedEntity() const { return mSavedEntity; }
  // The data object under the cursor; the database's empty object when
  // none.
  TPelObjRef GetCurrentObject() const;
  // The entity calls for the active cursor: set and no placeholder slot.
  bool IsActiveCursorTarget() const;
  // A click on a walkable scene object (no item) with the standard command
  // and no item on the cursor only walks there.
  bool IsWalkableObjectClick() const;
  // What the point query tests for the active command.
  void GetCommandTargetFilter(TCommandTargetFilter& filter) const;

  // ---- the action text beside the cursor ----
  std::u16string GetActionText() const;
  // The script function that composes it (empty: the built-in text).
  void SetActionTextHook(const std::u16string& name) { mActionTextHook = name; }
  const std::u16string& GetActionTextHook() const { return mActionTextHook; }

  // ---- the action parts' saved object ----
  void SaveCurrentObject();
  // The saved entity follows GameSavedObject (field change, savegame load).
  void SyncSavedObject();
  void ExecuteSavedObject();
  // An entity is destroyed: the saved and the current entity are forgotten
  // (whichever entity goes).
  void ForgetEntities(int32_t destroyed);
  void ClearCurrentObject();

  // ---- the destination command, run by the character on arrival ----
  // Only for the acting character, on the object's entity of the scene.
  void ExecuteDestinationCommandAtObject(const TPelObjRef& character, const TPelObjRef& object);
  void ExecuteDestinationCommandAtEntity(int32_t entity);
  // GameDestinationCommand, -Item, -ItemPicked and -Event from the active
  // command, the used item and the event.
  void SetDestinationCommand(int32_t event);
  void ExecuteCommandOnEntity(int32_t entity, const CommandContext& context);

  // ---- the used item (GameUsedItem, GameUsedItemPicked, the cursor) ----
  void DropUsedItem(bool onlyWhenPicked);
  void DropUsedItemIf(const TPelObjRef& item);
  void ClearUsedItem();
  void SetUsedItem(const TPelObjRef& item, bool picked);

  // The current character when it stands on the shown scene, else null.
  TInteractionCharacter* GetCurrentCharacterOnScene() const;

 private:
  TPelObjRef GameObject() const;
  bool IsMenu() const;
  void SetCurrentObjectField(int32_t entity);
  void ExecuteWithDestination(int32_t entity);
  // Behaviour mouse events of an entity's scene object, button and
  // character: MouseOver 0, MouseOut 1.
  void SendMouseEvents(int32_t entity, int32_t type);
  // Each one when the entity has that run-time record with behaviours.
  void SendObjectMouseEvent(int32_t type, int32_t entity);
  void SendButtonMouseEvent(int32_t type, int32_t entity);
  void SendCharacterMouseEvent(int32_t type, int32_t entity);

  // Command execution (CommandExecution.cpp).
  std::vector<int32_t> BuildExecutionTypeList(int32_t entity, const CommandContext& context, bool noWalk,
                                              InteractionResult& result) const;
  bool IsCharacterAtTarget(int32_t entity, TInteractionCharacter& character) const;
  void RunMatchingActions(int32_t entity, const TPellucineObjectList& actions, const std::vector<int32_t>& codes,
                          const CommandContext& context, bool noWalk, InteractionResult& result);
  // The turn to a target the character stands at; true when the command
  // now waits for the end of the turn.
  bool TurnToTarget(const TPelObjRef& target, const CommandContext& context);
  void FinishCommand(int32_t entity, const TPelObjRef& target, const CommandContext& context,
                     const InteractionResult& result, const TPelObjRef& commandBefore);

  TPellucine* mDatabase = nullptr;
  int32_t mCurrentEntity = -1;
  int32_t mSavedEntity = -1;
  std::u16string mActionTextHook;
};

// The data object an entity shows (its TPellucineObject* record); empty for
// -1, an entity without one, or an object no longer in `database`.
TPelObjRef InteractionObjectOf(int32_t entity, const TPellucine* database);
