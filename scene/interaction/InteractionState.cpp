// The interaction state: hover, the saved object, the used item, the
// destination command, the action text and the queries of the point query
// and the cursor control. The command execution itself is in
// CommandExecution.cpp.
#include "scene/interaction/InteractionState.h"

#include <array>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/TextConvert.h"
#include "scene/interaction/InteractionCharacter.h"
#include "scene/interface/Button.h"
#include "scene/object/Object.h"
#include "scene/registry/Registry.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {

// These values go to scripts as the type in TScriptMouseEvent, so changing them changes what
// behaviours receive.
constexpr int32_t kMouseOver = 0;
constexpr int32_t kMouseOut = 1;

// The registry stores pointers, so the component looked up is T*, not T. Gives null for a negative
// entity or a missing record, and callers test for that.
template <typename T>
T* RecordOf(int32_t entity) {
  if (entity < 0) return nullptr;
  ERegistry& registry = GetRegistry();
  const auto e = static_cast<TEntity>(entity);
  return registry.Has<T*>(e) ? registry.Get<T*>(e) : nullptr;
}

// Each behaviour in attachment order, each in its own protected call (a
// copy of the list: a behaviour may remove itself).
void SendBehaviourMouseEvents(std::vector<TScriptObject*> behaviours, const TScriptMouseEvent& event) {
  // The argument only points at the event. The callers pass a temporary, which lives until the
  // whole loop is done and no longer.
  TBehaviourArgument argument;
  argument.mouse = &event;
  for (TScriptObject* behaviour : behaviours)
    ScriptRuntime().CallBehaviour(behaviour, EBehaviourCall::kMouseEvent, argument);
}

}  // namespace

TPelObjRef InteractionObjectOf(int32_t entity, const TPellucine* database) {
  TPellucineObject* object = RecordOf<TPellucineObject>(entity);
  // With no database set, no entity shows a data object, so hover and click code treats them all
  // as showing nothing.
  if (!object || !database || object->GetDatabase() != database) return TPelObjRef();
  TPelObjRef handle = TPelObjRef::FromPointer(object);
  return handle.IsEmpty() ? TPelObjRef() : handle;
}

TPelObjRef TInteractionState::GameObject() const { return mDatabase ? mDatabase->GetGame() : TPelObjRef(); }

bool TInteractionState::IsMenu() const { return SceneShell().GetCurrentSceneObject().GetBool(fid::SceneIsMenu); }

TInteractionCharacter* TInteractionState::GetCurrentCharacterOnScene() const {
  TInteractionCharacter* character = RecordOf<TInteractionCharacter>(SceneShell().GetCurrentCharacterEntity());
  if (!character) return nullptr;
  const TPelObjRef scene = SceneShell().GetCurrentSceneObject();
  // Without the emptiness test, a character linked to no scene could match the state of having no
  // current scene.
  if (scene.IsEmpty() || character->GetCharacterObject().GetLinkedObject(fid::CharacterScene) != scene) return nullptr;
  return character;
}

void TInteractionState::SetCurrentObjectField(int32_t entity) {
  const TPelObjRef object = InteractionObjectOf(entity, mDatabase);
  TPelObjRef game = GameObject();
  if (object.IsEmpty()) {
    game.ClearLink(fid::GameCurrentObject, true);
  } else {
    game.SetLink(fid::GameCurrentObject, object, true);
  }
}

// One entity can carry several of these records. Each lookup is separate, so it then gets the
// event once per record: object first, then button, then character.
void TInteractionState::SendMouseEvents(int32_t entity, int32_t type) {
  SendObjectMouseEvent(type, entity);
  SendButtonMouseEvent(type, entity);
  SendCharacterMouseEvent(type, entity);
}

void TInteractionState::SendObjectMouseEvent(int32_t type, int32_t entity) {
  if (TObject* object = RecordOf<TObject>(entity))
    SendBehaviourMouseEvents(object->GetBehaviours(), TScriptMouseEvent{type, SceneShell().GetMousePosition(), 0});
}

void TInteractionState::SendButtonMouseEvent(int32_t type, int32_t entity) {
  if (TButton* button = RecordOf<TButton>(entity))
    SendBehaviourMouseEvents(button->GetBehaviours(), TScriptMouseEvent{type, SceneShell().GetMousePosition(), 0});
}

void TInteractionState::SendCharacterMouseEvent(int32_t type, int32_t entity) {
  if (TInteractionCharacter* character = RecordOf<TInteractionCharacter>(entity))
    SendBehaviourMouseEvents(character->GetBehaviours(), TScriptMouseEvent{type, SceneShell().GetMousePosition(), 0});
}

// Going from entity 4 to 9 runs the leave command on 4, MouseOut on 4, the enter command on 9 and
// MouseOver on 9, and then stores 9. Until that last step GetCurrentEntity still answers 4, also
// for scripts called on the way.
void TInteractionState::SetCurrentEntity(int32_t entity) {
  const int32_t old = mCurrentEntity;
  if (entity == old) return;
  // The old entity must still show a data object to be told of the leave. The new one is not
  // tested this way and gets its enter command and events regardless.
  if (old != -1 && !InteractionObjectOf(old, mDatabase).IsEmpty()) {
    // Hover commands carry neither the used item nor the active command, unlike the clicks in
    // ExecuteCommand.
    ExecuteCommandOnEntity(old, CommandContext{TPelObjRef(), false, kEventMouseLeaves, TPelObjRef(),
                                               GetCurrentCharacterOnScene()});
    SendMouseEvents(old, kMouseOut);
  }
  if (entity != -1) {
    ExecuteCommandOnEntity(entity, CommandContext{TPelObjRef(), false, kEventMouseEnters, TPelObjRef(),
                                                  GetCurrentCharacterOnScene()});
    SendMouseEvents(entity, kMouseOver);
  }
  mCurrentEntity = entity;
  SetCurrentObjectField(entity);
}

void TInteractionState::ExecuteCommand(int32_t event) {
  if (mCurrentEntity == -1) return;
  const TPelObjRef game = GameObject();
  // The context holds its own handles and flag, taken before execution starts, so an action that
  // changes the Game fields does not alter this click's input.
  ExecuteCommandOnEntity(mCurrentEntity,
                         CommandContext{game.GetLinkedObject(fid::GameUsedItem), game.GetBool(fid::GameUsedItemPicked),
                                        event, game.GetLinkedObject(fid::GameActiveCommand),
                                        GetCurrentCharacterOnScene()});
}

bool TInteractionState::HasNoCurrentObject() const {
  return mCurrentEntity == -1 || InteractionObjectOf(mCurrentEntity, mDatabase).IsEmpty();
}

TPelObjRef TInteractionState::GetCurrentObject() const {
  const TPelObjRef object = InteractionObjectOf(mCurrentEntity, mDatabase);
  // Without a database there is no shared empty object to return, so the caller gets a plain empty
  // handle.
  if (!object.IsEmpty() || !mDatabase) return object;
  return mDatabase->GetEmptyObject();
}

bool TInteractionState::IsActiveCursorTarget() const {
  if (mCurrentEntity == -1) return false;
  const TPelObjRef object = InteractionObjectOf(mCurrentEntity, mDatabase);
  // The table is checked first because ButtonType is a field of buttons; an object from another
  // table passes without the field being read.
  return !(object.GetIdLink().tableIndex == eButtons && object.GetInt(fid::ButtonType) == eButtonPlaceholder);
}

bool TInteractionState::IsWalkableObjectClick() const {
  const TPelObjRef object = InteractionObjectOf(mCurrentEntity, mDatabase);
  if (object.GetIdLink().tableIndex != eObjects || !object.GetBool(fid::ObjectIsWalkable) ||
      object.GetBool(fid::ObjectIsItem)) {
    return false;
  }
  const TPelObjRef game = GameObject();
  // The picked flag decides here, not GameUsedItem: an item that is set as used but does not hang
  // on the cursor still lets the click count as a plain walk.
  return IsStandardCommandButton(game.GetLinkedObject(fid::GameActiveCommand)) &&
         !game.GetBool(fid::GameUsedItemPicked);
}

// A ButtonUse outside 0..2 filters as "on all".
void TInteractionState::GetCommandTargetFilter(TCommandTargetFilter& filter) const {
  const TPelObjRef command = GameObject().GetLinkedObject(fid::GameActiveCommand);
  filter.excludedEntity = -1;
  if (command.IsEmpty()) {
    // With no active command, scene objects can be hit but characters are not tested at all.
    filter.testInteractionAreas = true;
    filter.testAnimations = false;
    return;
  }
  // Each test is switched off by the opposite use. Use 1 (characters) gives areas false and
  // animations true, use 2 (objects) gives areas true and animations false, and use 0 gives both
  // true.
  const int32_t use = command.GetInt(fid::ButtonUse);
  filter.testInteractionAreas = use != eUseOnCharacters;
  filter.testAnimations = use != eUseOnObjects;
  // Leaving out the current character matters only when characters are tested, so object commands
  // keep -1.
  if (use != eUseOnObjects && !command.GetBool(fid::ButtonUseOnCurrentCharacter))
    filter.excludedEntity = SceneShell().GetCurrentCharacterEntity();
}

// ---- the action text ----

std::u16string TInteractionState::GetActionText() const {
  // The hook replaces the built-in text completely and comes before the menu test, so it also runs
  // in menus. If the call fails the text is empty; there is no fallback to the built-in one.
  if (!mActionTextHook.empty()) {
    DeveloperTools().SetActiveHookName("GetActionTextHook");
    std::array<TArgVariant, 1> arguments;
    arguments[0].SetPoint(SceneShell().GetMousePosition());
    std::array<TArgVariant, 1> result;
    result[0].Reset(TArgVariant::kString);
    if (LuaHost().CallLuaFunction(ToUtf8(mActionTextHook), arguments, result)) return result[0].GetString();
    return std::u16string();
  }
  if (IsMenu()) return std::u16string();
  const TPelObjRef game = GameObject();
  const TPelObjRef command = game.GetLinkedObject(fid::GameActiveCommand);
  // The text grows from left to right, each part bringing its own trailing space. Command "Use",
  // item "key", conjunction "with" and target "door" give "Use ", then "Use key with ", then "Use
  // key with door". With no target the trailing space stays.
  std::u16string text = command.IsEmpty() ? std::u16string() : GetButtonNameText(command);
  if (!text.empty()) text += u' ';
  const TPelObjRef item = game.GetLinkedObject(fid::GameUsedItem);
  const std::u16string conjunction = command.IsEmpty() ? std::u16string() : GetButtonConjunctionText(command);
  // The item is named only together with a conjunction, so without a command, or with one that has
  // no conjunction, a used item does not show in the text.
  if (!item.IsEmpty() && !conjunction.empty()) text += GetObjectDisplayName(item) + u' ' + conjunction + u' ';
  // A saved entity takes precedence over the one under the cursor, so the text keeps naming it
  // while the mouse moves elsewhere.
  const TPelObjRef target = InteractionObjectOf(mSavedEntity != -1 ? mSavedEntity : mCurrentEntity, mDatabase);
  switch (target.GetIdLink().tableIndex) {
    case eCharacters: {
      const TPelObjRef name = target.GetLinkedObject(fid::CharacterName);
      if (!name.IsEmpty()) text += GetTextInCurrentLanguage(name.Get());
      break;
    }
    case eObjects:
      text += GetObjectDisplayName(target);
      break;
    default:
      break;
  }
  return text;
}

// ---- the saved object ----

void TInteractionState::SaveCurrentObject() {
  // The entity is kept even when it shows no data object; the link is then cleared, and a later
  // SyncSavedObject would set the entity back to -1.
  mSavedEntity = mCurrentEntity;
  const TPelObjRef object = InteractionObjectOf(mSavedEntity, mDatabase);
  // Forced: written and reported even when unchanged.
  TPelObjRef game = GameObject();
  if (object.IsEmpty()) {
    game.ClearLink(fid::GameSavedObject, false);
  } else {
    game.SetLink(fid::GameSavedObject, object, false);
  }
  game.NotifyFieldChanged(fid::GameSavedObject, nullptr);
}

void TInteractionState::SyncSavedObject() {
  const TPelObjRef saved = GameObject().GetLinkedObject(fid::GameSavedObject);
  mSavedEntity = saved.IsEmpty() ? -1 : SceneShell().FindEntity(saved);
}

// With current 4 and saved 9, entity 4 gets its leave command, 9 becomes current and receives a
// left click. No behaviour mouse events and no enter command are sent. With nothing saved, the
// current entity ends as -1 and ExecuteCommand returns at once.
void TInteractionState::ExecuteSavedObject() {
  if (mCurrentEntity != -1 && (mSavedEntity == -1 || mSavedEntity != mCurrentEntity)) {
    ExecuteCommandOnEntity(mCurrentEntity, CommandContext{TPelObjRef(), false, kEventMouseLeaves, TPelObjRef(),
                                                          GetCurrentCharacterOnScene()});
  }
  mCurrentEntity = mSavedEntity;
  SetCurrentObjectField(mCurrentEntity);
  ExecuteCommand(kEventLeftClick);
}

void TInteractionState::ForgetEntities(int32_t /*destroyed*/) {
  TPelObjRef game = GameObject();
  if (mSavedEntity != -1) {
    // The member is reset before the link, so code reacting to the field change already sees -1.
    // The same order is kept for the current entity below.
    mSavedEntity = -1;
    game.ClearLink(fid::GameSavedObject, true);
  }
  if (mCurrentEntity != -1) {
    mCurrentEntity = -1;
    game.ClearLink(fid::GameCurrentObject, true);
  }
}

// No leave command or MouseOut goes out. Since the entity is now -1, a following SetCurrentEntity
// with the same entity counts as a change and sends its enter command again.
void TInteractionState::ClearCurrentObject() {
  mCurrentEntity = -1;
  GameObject().ClearLink(fid::GameCurrentObject, true);
}

// ---- the destination command ----

void TInteractionState::SetDestinationCommand(int32_t event) {
  // Copies the click's input into the Game object so that it survives the walk: the player may
  // choose another command or item meanwhile, and ExecuteWithDestination still uses these values.
  TPelObjRef game = GameObject();
  game.SetLink(fid::GameDestinationCommand, game.GetLinkedObject(fid::GameActiveCommand), true);
  game.SetLink(fid::GameDestinationItem, game.GetLinkedObject(fid::GameUsedItem), true);
  game.SetBool(fid::GameDestinationItemPicked, game.GetBool(fid::GameUsedItemPicked), ENotifyMode::Never);
  game.SetInt(fid::GameDestinationEvent, event, ENotifyMode::Never);
}

// The stored fields are read but not cleared, so a second call repeats the same command. The
// acting character is looked up now, not at the time of the click.
void TInteractionState::ExecuteWithDestination(int32_t entity) {
  const TPelObjRef game = GameObject();
  ExecuteCommandOnEntity(entity, CommandContext{game.GetLinkedObject(fid::GameDestinationItem),
                                                game.GetBool(fid::GameDestinationItemPicked),
                                                game.GetInt(fid::GameDestinationEvent),
                                                game.GetLinkedObject(fid::GameDestinationCommand),
                                                GetCurrentCharacterOnScene()});
}

void TInteractionState::ExecuteDestinationCommandAtObject(const TPelObjRef& character, const TPelObjRef& object) {
  const TInteractionCharacter* acting = GetCurrentCharacterOnScene();
  // The player may have switched character or scene during the walk; an arrival by anyone but the
  // present acting character is ignored.
  if (!acting || character.IsEmpty() || acting->GetCharacterObject() != character || object.IsEmpty()) return;
  const int32_t entity = SceneShell().FindEntity(object);
  if (entity == -1) return;
  ExecuteWithDestination(entity);
}

void TInteractionState::ExecuteDestinationCommandAtEntity(int32_t entity) {
  if (entity != -1) ExecuteWithDestination(entity);
}

// ---- the used item ----

void TInteractionState::ClearUsedItem() {
  // Unconditional, unlike DropUsedItem: the cursor item is dropped even when the picked flag is
  // false.
  TPelObjRef game = GameObject();
  game.ClearLink(fid::GameUsedItem, true);
  SceneShell().DropCursorItem();
  game.SetBool(fid::GameUsedItemPicked, false, ENotifyMode::IfChanged);
}

void TInteractionState::DropUsedItem(bool onlyWhenPicked) {
  TPelObjRef game = GameObject();
  // Read before the link is cleared, so a reaction to that change cannot affect the choice. An
  // item that is not picked is left alone when onlyWhenPicked is set; otherwise it loses just its
  // link and the cursor stays untouched.
  const bool picked = game.GetBool(fid::GameUsedItemPicked);
  if (onlyWhenPicked && !picked) return;
  game.ClearLink(fid::GameUsedItem, true);
  if (!picked) return;
  SceneShell().DropCursorItem();
  game.SetBool(fid::GameUsedItemPicked, false, ENotifyMode::IfChanged);
}

void TInteractionState::DropUsedItemIf(const TPelObjRef& item) {
  TPelObjRef game = GameObject();
  // An empty item is refused first, as it could otherwise match an empty GameUsedItem.
  if (item.IsEmpty() || game.GetLinkedObject(fid::GameUsedItem) != item) return;
  const bool picked = game.GetBool(fid::GameUsedItemPicked);
  game.ClearLink(fid::GameUsedItem, true);
  if (!picked) return;
  SceneShell().DropCursorItem();
  game.SetBool(fid::GameUsedItemPicked, false, ENotifyMode::IfChanged);
}

void TInteractionState::SetUsedItem(const TPelObjRef& item, bool picked) {
  TPelObjRef game = GameObject();
  game.SetLink(fid::GameUsedItem, item, true);
  // Picking nothing counts as not picked: an empty item with picked true stores false and takes
  // the drop branch.
  const bool hangs = picked && !item.IsEmpty();
  game.SetBool(fid::GameUsedItemPicked, hangs, ENotifyMode::IfChanged);
  if (hangs) {
    SceneShell().AttachCursorItem(item);
  } else {
    // Also reached for an item that is used without being picked, so one left hanging from before
    // does not stay on the cursor.
    SceneShell().DropCursorItem();
  }
}
