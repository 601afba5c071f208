// The interface, cursor, item and command commands: showing, hiding, fading
// and exchanging the current character's interfaces by class, the cursor and
// the active command, button sprites, picking up, giving and taking items,
// and the saved object. None of them waits; they run the same way when a
// cutscene is skipped. Each handler is a row of the table at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/internal/CommandSupport.h"
#include "database/FieldIds.h"
#include "database/RuntimeHelpers.h"
#include "foundation/Log.h"
#include "scene/SceneRuntimeService.h"
#include "scene/interface/Button.h"
#include "scene/registry/Registry.h"
#include "scene/services/SceneShellService.h"

namespace {

bool SameObject(const TPelObjRef& a, const TPelObjRef& b) { return a.GetIdLink().IsEqual(b.GetIdLink()); }

// An interface object belongs to the class (an empty class: to no class).
bool HasClass(const TPelObjRef& interface, const TPelObjRef& interfaceClass) {
  return SameObject(interface.GetLinkedObject(fid::InterfaceInterfaceClass), interfaceClass);
}

std::u16string ClassName(const TPelObjRef& interfaceClass) {
  return interfaceClass.IsEmpty() ? std::u16string(u"Empty") : interfaceClass.GetName().ToWString();
}

std::vector<THInterface*> CurrentCharacterInterfaces() {
  TGCharacter* character = RunTimeCharacter(TPelObjRef());
  return character ? character->GetInterfaces() : std::vector<THInterface*>();
}

// ---- interfaces ----

// Int: 0 show, 1 hide, 2 toggle.
void ShowHideInterface(TActionPartCall& c) {
  const TPelObjRef interfaceClass = c.Link();
  const int32_t how = c.Int();
  bool found = false;
  for (THInterface* loaded : CurrentCharacterInterfaces()) {
    TPelObjRef interface = loaded->GetInterfaceObject();
    if (interface.IsEmpty() || !HasClass(interface, interfaceClass)) continue;
    found = true;
    if (how < 0 || how > 2) continue;
    const bool visible = how == 2 ? !interface.GetBool(fid::InterfaceVisible) : how == 0;
    interface.SetBool(fid::InterfaceVisible, visible, ENotifyMode::IfChanged);
  }
  if (found || gLogLevel < 3) return;
  const TActionLogName action(c);
  const TPelObjRef character = CharacterObjectOrCurrent(c, TPelObjRef());
  PEL_LOG_DEBUG(u"Could not find interface with class '%s' for action part SHOW_HIDE_INTERFACE in action '%s' (data "
                u"id: %d). Current character is '%s' (id: %d).",
                ClassName(interfaceClass).c_str(), action.name.c_str(), action.id,
                character.GetName().ToWString().c_str(), character.GetIdLink().objectId);
}

void ShowHideInterfaces(TActionPartCall& c) {
  c.Game().SetBool(fid::GameHideInterfaces, c.Int() == 1, ENotifyMode::IfChanged);
}

// Int: the destination visibility; AltInt: the fade time.
void FadeInterface(TActionPartCall& c) {
  const TPelObjRef interfaceClass = c.Link();
  bool found = false;
  for (THInterface* shown : ActionShell().GetDisplayedInterfaces()) {
    TPelObjRef interface = shown->GetInterfaceObject();
    if (interface.IsEmpty() || !HasClass(interface, interfaceClass)) continue;
    found = true;
    interface.SetInt(fid::InterfaceTimeToDestVisibility, c.AltInt(), ENotifyMode::Never);
    interface.SetInt(fid::InterfaceDestVisibility, c.Int(), ENotifyMode::IfChanged);
  }
  if (found || gLogLevel < 3) return;
  const TActionLogName action(c);
  PEL_LOG_DEBUG(u"Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' (data id: "
                u"%d). ",
                ClassName(interfaceClass).c_str(), action.name.c_str(), action.id);
}

// The current character's interfaces of Link's class give way to Link, which
// takes over the item scroll position of the last one.
void ChangeInterface(TActionPartCall& c) {
  TGCharacter* character = RunTimeCharacter(TPelObjRef());
  if (!character) return;
  TPelObjRef replacement = c.Link();
  const TPelObjRef interfaceClass = replacement.GetLinkedObject(fid::InterfaceInterfaceClass);
  TPellucineObjectList kept;
  int32_t scroll = -1;
  for (THInterface* loaded : character->GetInterfaces()) {
    const TPelObjRef& interface = loaded->GetInterfaceObject();
    if (interface.IsEmpty()) continue;
    if (HasClass(interface, interfaceClass)) {
      scroll = interface.GetInt(fid::InterfaceItemsScrollPosition);
      continue;
    }
    kept.Add(interface.Get());
  }
  if (!replacement.IsEmpty()) {
    if (scroll >= 0) replacement.SetInt(fid::InterfaceItemsScrollPosition, scroll, ENotifyMode::IfChanged);
    kept.Add(replacement.Get());
  }
  TPelObjRef characterObject = character->GetCharacterObject();
  characterObject.SetLinks(fid::CharacterInterfaces, kept, true);
}

// ---- cursor and commands ----

// Link: a cursor; empty: a menu scene's own cursor, else the active command's.
void SetCursor(TActionPartCall& c) {
  const TPelObjRef cursor = c.Link();
  if (!cursor.IsEmpty()) {
    SceneShell().SetCursor(cursor);
    return;
  }
  if (TGScene* scene = CurrentRunTimeScene(); scene && scene->IsMenu()) {
    const TPelObjRef sceneCursor = scene->GetSceneObject().GetLinkedObject(fid::SceneCursor);
    if (!sceneCursor.IsEmpty()) SceneShell().SetCursor(sceneCursor);
    return;
  }
  const TPelObjRef command = c.Game().GetLinkedObject(fid::GameActiveCommand);
  if (!command.IsEmpty()) SceneShell().SetCursor(command);
}

void ShowHideCursor(TActionPartCall& c) {
  c.Game().SetBool(fid::GameHideCursor, c.Int() == 1, ENotifyMode::IfChanged);
}

// Int: 0 the active command becomes Link; 1 the active command's interface
// goes back to its standard command; 2 it selects its next command.
void SetCommand(TActionPartCall& c) {
  TPelObjRef game = c.Game();
  if (c.Int() == 0) {
    game.SetLink(fid::GameActiveCommand, c.Link(), true);
    return;
  }
  TPelObjRef interface = game.GetLinkedObject(fid::GameActiveCommand).GetParent();
  if (interface.IsEmpty()) return;
  if (c.Int() == 1)
    interface.SetLink(fid::InterfaceActiveCommand, interface.GetLinkedObject(fid::InterfaceStandardCommand), true);
  else if (c.Int() == 2)
    SelectNextInterfaceCommand(interface);
}

// Int: 1 the active sprite, 0 the inactive one, except on the interface's
// active command, which keeps its active sprite.
void SetActiveSprite(TActionPartCall& c) {
  const TPelObjRef button = c.Link();
  const int32_t entity = SceneShell().FindEntity(button);
  if (entity < 0) return;
  const bool active = c.Int() != 0;
  if (!active && SameObject(button.GetParent().GetLinkedObject(fid::InterfaceActiveCommand), button)) return;
  ERegistry& registry = GetRegistry();
  const auto id = static_cast<TEntity>(entity);
  if (!registry.Has<TButton*>(id)) return;
  if (TButton* shown = registry.Get<TButton*>(id)) shown->ShowActiveSprite(active);
}

// ---- items and the saved object ----

// Int = 1: the item hangs on the cursor.
void SetPickupItem(TActionPartCall& c) {
  const TPelObjRef item = c.Link();
  SceneShell().SetUsedItem(item, c.Int() == 1 && !item.IsEmpty());
}

// The item stops being the used item.
void DropUsedItemIf(const TActionPartCall& c, const TPelObjRef& item) {
  if (SameObject(c.Game().GetLinkedObject(fid::GameUsedItem), item)) SceneShell().ClearUsedItem();
}

// AltLink: the character (empty: the current one); Int: 0 add, else remove;
// AltInt != 0: the interface scrolls to an added item.
void AddRemoveItem(TActionPartCall& c) {
  const TPelObjRef character = CharacterObjectOrCurrent(c, c.AltLink());
  if (character.IsEmpty()) return;
  const TPelObjRef item = c.Link();
  if (c.Int() != 0) {
    DropUsedItemIf(c, item);
    RemoveCharacterItem(character, item);
    return;
  }
  AddCharacterItem(character, item, c.AltInt() != 0);
}

void RemoveAllItemsFromCharacter(TActionPartCall& c) {
  SceneShell().ClearUsedItem();
  TPelObjRef character = CharacterObjectOrCurrent(c, c.Link());
  character.SetLinks(fid::CharacterItems, TPellucineObjectList(), true);
}

// Link: the giver, AltLink: the receiver (each empty: the current
// character).
void GiveAllItemsToCharacter(TActionPartCall& c) {
  TGCharacter* giver = RunTimeCharacter(c.Link());
  if (giver) giver->GiveAllItemsTo(CharacterObjectOrCurrent(c, c.AltLink()));
}

void SaveObject(TActionPartCall&) { ActionShell().SaveCurrentObject(); }
void ExecSavedObject(TActionPartCall&) { ActionShell().ExecuteSavedObject(); }
void ClearSavedObject(TActionPartCall& c) { c.Game().ClearLink(fid::GameSavedObject, true); }

constexpr TActionPartHandlerEntry kInterfaceCommands[] = {
    {acmd::ShowHideInterface, ShowHideInterface, nullptr},
    {acmd::ShowHideInterfaces, ShowHideInterfaces, nullptr},
    {acmd::FadeInterface, FadeInterface, nullptr},
    {acmd::ChangeInterface, ChangeInterface, nullptr},
    {acmd::SetCursor, SetCursor, nullptr},
    {acmd::ShowHideCursor, ShowHideCursor, nullptr},
    {acmd::SetCommand, SetCommand, nullptr},
    {acmd::SetActiveSprite, SetActiveSprite, nullptr},
    {acmd::SetPickupItem, SetPickupItem, nullptr},
    {acmd::AddRemoveItem, AddRemoveItem, nullptr},
    {acmd::RemoveAllItemsFromCharacter, RemoveAllItemsFromCharacter, nullptr},
    {acmd::GiveAllItemsToCharacter, GiveAllItemsToCharacter, nullptr},
    {acmd::SaveObject, SaveObject, nullptr},
    {acmd::ExecSavedobject, ExecSavedObject, nullptr},
    {acmd::ClearSavedobject, ClearSavedObject, nullptr},
};

}  // namespace

std::span<const TActionPartHandlerEntry> InterfaceCommandHandlers() { return kInterfaceCommands; }
