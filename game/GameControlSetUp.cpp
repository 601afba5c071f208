// Turning a loaded game into a running one: the first scene and the scroll
// settings, the characters with the current one, the interfaces, the fonts,
// the key bindings, then the plugins and the game's scripts.
#include <string>

#include "actions/character/Character.h"
#include "actions/runtime/ActionShellService.h"
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/CharacterList.h"
#include "game/InterfaceList.h"
#include "game/Plugins.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "scene/services/BehaviourList.h"
#include "scene/services/ScriptCommandService.h"
#include "storage/MemoryFile.h"
#include "storage/Stopwatch.h"

namespace {
// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. With "a<br/>b" and "\n" the match at 1 gives "a\nb", and the next search
// starts at 2. The searched text must not be empty, since an empty one matches everywhere and the
// loop would not end.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}
}  // namespace

// Works in a fixed order: the old run-time objects go, the Game fields return to their start
// values, then characters, interfaces, fonts, keys and scripts are built on each other. False
// comes from CreateCharacters alone, and by then the previous game's run-time objects are already
// gone.
bool TGameControl::SetUpGame() {
  // A game set up before (the game is being changed) goes first: nothing of
  // it may run on with the new data.
  if (!mCharacters->GetAll().empty() || !mInterfaces->GetAll().empty() || !mGameBehaviours.empty()) {
    // One filled list is enough to get here, so a set-up that stopped after adding some characters
    // is also cleared before the next one.
    mSceneControl->EndScene();
    AppServices().scene->DeleteActionAreas();
    ReleaseBehaviours(mGameBehaviours);
    mInterfaces->Clear();
    mCharacters->Clear();
  }

  TPelObjRef game = GetGameObject();
  const TPelObjRef firstScene = game.GetLinkedObject(fid::GameFirstScene);
  // The scene control gets the scene before the field is written, so whoever hears the write
  // already finds the new scene there.
  mSceneControl->SetSceneObject(firstScene);
  game.SetLink(fid::GameCurrentScene, firstScene, true);
  // The scroll fields are reset without notification, as the characters and interfaces of the new
  // game do not exist yet.
  game.SetBool(fid::GameScrollCenterCharacter, true, ENotifyMode::Never);
  game.SetBool(fid::GameScrollTo, false, ENotifyMode::Never);
  game.SetPoint(fid::GameScrollPosition, TPoint(0, 0), ENotifyMode::Never);
  game.SetInt(fid::GameScrollDirectionHorizontal, 0, ENotifyMode::Never);
  game.SetInt(fid::GameScrollDirectionVertical, 0, ENotifyMode::Never);
  mScreenControl = mSceneControl.get();
  mCharacters->SetCurrent(nullptr);
  // (-1, -1) lies outside the game's picture and stands for no position until the mouse reports
  // one.
  mMousePosition = TPoint(-1, -1);
  mHoverPosition = TPoint(-1, -1);

  const TAppServices services = AppServices();
  services.scene->BuildActionAreas(*mGame);
  TStopwatch stopwatch;
  if (!CreateCharacters()) return false;

  CreateInterfaces();
  // The characters were made before the interfaces, so they take up theirs only now. The two calls
  // below read the current character's interface list and have to follow.
  for (const std::unique_ptr<TShellCharacter>& character : mCharacters->GetAll()) character->UpdateInterfaces();
  RefreshDisplayedInterfaces();
  SelectActiveCommand();
  // The stopwatch was started before CreateCharacters, so this time includes the characters.
  PEL_LOG_INFO(u"Interfaces loaded. Needed time: %ld ms", stopwatch.ElapsedMs());
  stopwatch.Start();

  ReloadFonts();
  BuildKeyBindings();
  // Comes after everything else is built, so that plugins and scripts meet finished characters,
  // interfaces, fonts and key bindings.
  LoadPluginsAndScripts();
  PEL_LOG_INFO(u"Scripts loaded. Needed time: %ld ms", stopwatch.ElapsedMs());
  stopwatch.Start();

  services.devtools->AdaptConsoleToResolution(TSize(mGameWidth, mGameHeight));
  return true;
}

// Two passes over the same data objects: the first makes and places the run-time characters, the
// second looks for the game's first character and makes it current. Both an empty character table
// and a missing first character end the set-up.
bool TGameControl::CreateCharacters() {
  const std::vector<TPelObjRef> characters = TableObjects(eCharacters);
  if (characters.empty()) {
    PEL_LOG_ERROR(u"There must be at least one character for a valid game.");
    return false;
  }
  TActionService& actions = *AppServices().actions;
  for (const TPelObjRef& character : characters) {
    const TPelObjRef start = character.GetLinkedObject(fid::CharacterStartObject);
    const TPelObjRef scene = start.GetParent();
    std::unique_ptr<TShellCharacter> runtime = actions.CreateCharacter(character, scene);
    // A character without a run-time object is left out of the list but stays in the data objects
    // searched below.
    if (!runtime) continue;
    const TPoint* position = start.GetPoint(fid::ObjectPosition);
    const int32_t direction = start.GetInt(fid::ObjectDirection);
    // A stored direction of -1 becomes 270, while another value such as 90 is passed on as it is.
    // Without a stored position the default point is used.
    runtime->PlaceOnScene(scene, position ? *position : TPoint(), direction == -1 ? 270 : direction);
    mCharacters->Add(std::move(runtime));
  }
  // The first character is looked for among the data objects, so a game is
  // judged the same with or without run-time characters.
  TPelObjRef game = GetGameObject();
  const TPelObjRef first = game.GetLinkedObject(fid::GameFirstCharacter);
  bool found = false;
  for (const TPelObjRef& character : characters) {
    if (first.IsEmpty() || character != first) continue;
    found = true;
    // This may be null when no run-time character was made for the data object. The game still
    // counts as valid, and the Game fields below are set from the data.
    mCharacters->SetCurrent(FindCharacter(character));
    mCharacters->SetScroll(mCharacters->GetCurrent());
    game.SetLink(fid::GameCurrentCharacter, character, true);
    game.SetLink(fid::GameScrollCharacter, character, true);
    game.SetLink(fid::GameActiveCommand, character.GetLinkedObject(fid::CharacterActiveCommand), true);
  }
  if (!found) {
    PEL_LOG_ERROR(u"An active character must be defined for a valid game.");
    return false;
  }
  RepeatHover();
  return true;
}

void TGameControl::RefreshDisplayedInterfaces() {
  const TShellCharacter* current = GetCurrentCharacter();
  mInterfaces->Display(current ? current->GetInterfaces() : std::vector<THInterface*>());
  // An interface deactivated while another character was current shows its
  // buttons again.
  for (THInterface* shown : mInterfaces->GetDisplayed()) shown->Refresh(false);
}

// The first interface with an active command decides and later ones are not asked: with none, A
// and B in list order, A is taken. If the character already has that command, the Game field is
// written directly; otherwise the character's field is written, with notification.
void TGameControl::SelectActiveCommand() {
  const TShellCharacter* current = GetCurrentCharacter();
  if (!current) return;
  for (const THInterface* interface : current->GetInterfaces()) {
    const TPelObjRef command = interface->GetInterfaceObject().GetLinkedObject(fid::InterfaceActiveCommand);
    if (command.IsEmpty()) continue;
    TPelObjRef character = current->GetCharacterObject();
    if (character.GetLinkedObject(fid::CharacterActiveCommand) == command) {
      GetGameObject().SetLink(fid::GameActiveCommand, command, true);
    } else {
      character.SetLink(fid::CharacterActiveCommand, command, true);
    }
    return;
  }
}

// The order is controller.lua, plugins, the game's scripts, the block containers, the Game
// object's behaviours and last those of the interfaces. Results of the Lua runs are dropped, so a
// failing script does not keep the later ones from running.
void TGameControl::LoadPluginsAndScripts() {
  const TAppServices services = AppServices();
  const TPelObjRef game = GetGameObject();
  const std::u16string currentDir = GetCurrentDir();

  std::u16string controller = currentDir + u"/controller.lua";
  NormalizePath(controller);
  if (FileExists(controller)) {
    TMemoryFile file;
    if (file.LoadFromPath(controller) && file.GetSize() > 0) {
      // Built with an explicit length, because the file's bytes need not end in a zero.
      const std::string text(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetSize()));
      static_cast<void>(services.lua->RunLuaStringNamed(text, "controller"));
    }
  }

  TStringList customParts;
  game.GetStringList(fid::GameCustomActionParts, customParts);
  std::vector<std::string> customNames;
  for (const auto& name : customParts) customNames.push_back(ToUtf8(name.ToWString()));
  std::u16string pluginFolder = currentDir + u"/plugins";
  NormalizePath(pluginFolder);
  TPluginLoader plugins(pluginFolder, std::move(customNames));
  plugins.LoadAll(game.GetLinkedObjectsOrdered(fid::GamePlugins));

  for (const TPelObjRef& script : game.GetLinkedObjectsOrdered(fid::GameScriptLinks)) {
    if (script.GetInt(fid::ScriptType) != 1) continue;
    std::string text = ToUtf8(script.GetString(fid::ScriptScript));
    // The line breaks must be real ones before Lua reads the text: a "--" comment runs to the end
    // of its line and would otherwise swallow the code after the mark.
    ReplaceAll(text, "<br/>", "\n");
    static_cast<void>(services.lua->RunLuaStringNamed(text, LinkToTextUtf8(script.GetIdLink())));
  }

  if (const TResult<void> loaded = services.scripts->LoadGameScripts(game.GetLinkedObjectsOrdered(fid::GameBlockContainers));
      !loaded) {
    // A failure here is only logged; the behaviours below are still created.
    LogError(loaded.Error());
  }

  for (const TPelObjRef& component : ScriptComponents(game, fid::GameBehaviours, false)) {
    TScriptObject* instance = services.lua->CreateComponentScriptInstance(game, component, uint32_t(-1));
    // The instances collected here are the ones SetUpGame releases when the game is changed.
    AwakeAndAppend(mGameBehaviours, instance);
  }

  for (THInterface* interface : mInterfaces->GetAll()) interface->AttachBehaviours();
}
