// The two phases of loading a game (the preload before the window exists,
// the full load after it) and the change to another game.
#include <cstring>

#include "app/GameControl.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/ScriptHooks.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/AppOptions.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/WideString.h"
#include "media/fonts/FontManager.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"
#include "storage/StandardPaths.h"

namespace {
// The wanted extension is given without its dot; letter case does not matter.
bool ExtensionIs(std::u16string_view path, std::u16string_view extension) {
  const std::u16string own = GetFileExtension(path);
  return own.size() == extension.size() && CompareStringsNoCase(own, extension) == 0;
}

// The first four bytes of the file; "EOF_" when it cannot be read whole.
std::string ReadMagic(const std::u16string& path) {
  // This value matches none of the signatures PreloadGame compares with, so an unreadable or very
  // short file is judged by its extension alone.
  std::string magic = "EOF_";
  wxFile file;
  if (file.Open(path, EFileOpenMode::Read)) {
    char bytes[4] = {};
    // The explicit length keeps zero bytes, which would otherwise end the text early.
    if (file.Read(bytes, 4) == 4) magic.assign(bytes, 4);
    file.Close();
  }
  return magic;
}

// The objects of a table in table order.
std::vector<TPelObjRef> TableObjects(TPellucineGame& game, int32_t tableIndex) {
  std::vector<TPelObjRef> objects;
  TPellucineObjectList list;
  // A table that cannot be listed looks the same to callers as an empty one.
  if (!game.GetAllObjects(tableIndex, list, false)) return objects;
  for (TPellucineObject* object : list) objects.push_back(TPelObjRef::FromPointer(object));
  return objects;
}

std::u16string NameOf(const TPelObjRef& object) { return object.GetName().ToWString(); }
}  // namespace

// Finds the game file, decides whether it is packed, and loads just enough to know the loading
// screen and the further containers. Path and password are in-out: on success they hold what
// LoadGameData needs for the full load, and ChangeGame passes the same two variables through both
// calls. m_gamePath is set before any check, so it names the new file even when the result is
// false.
bool TGameControl::PreloadGame(std::u16string& path, std::u16string& password, bool showLoadingScreen) {
  m_gamePath = path;
  NormalizePath(m_gamePath);
  // A relative path is looked for under the data directory, unless NetworkFileOption is set; then
  // it stays as given.
  if (!m_gamePath.empty() && !IsAbsolutePath(m_gamePath) && !NetworkFileOption) {
    m_gamePath = TStandardPaths().GetDataDir(true) + u"/" + path;
    NormalizePath(m_gamePath);
    PEL_LOG_INFO(u"m_gamePath: %s", ShownPath(m_gamePath).c_str());
  }
  if (m_gamePath.empty()) return false;

  const std::string magic = ReadMagic(m_gamePath);
  // Whatever password came in is dropped; only a packed game sets one again below.
  password.clear();
  // Either sign is enough, so a package with another extension is still recognised by its first
  // four bytes.
  const bool packed = ExtensionIs(m_gamePath, u"pel") || ExtensionIs(m_gamePath, u"exe") || magic == "PEL3";
  // Keeps the caller's spelling for the entry key below, while the file itself is opened through
  // m_gamePath.
  std::u16string given = path;
  NormalizePath(given);
  if (packed) {
    password = mPackagePassword;
    if (!OpenMainContainer(m_gamePath, password)) return false;
    const int count = GetMainContainer().GetEntryCount();
    // The project data is the last entry of the container. With 12 entries the index is 11, and
    // "game.pel" becomes "game.pel#p#-01#00011#"; an empty container gives index 0.
    const int32_t mainIndex = count > 0 ? count - 1 : 0;
    path = FormatString(u"%s#p#-01#%05ld#", given.c_str(), mainIndex);
  } else if (ExtensionIs(m_gamePath, u"ped") || ExtensionIs(m_gamePath, u"peb") || magic == "<?xm" ||
             magic == "PBIN") {
    // A plain project file is loaded by its full path. A file that matches neither branch keeps
    // the path as the caller gave it.
    path = m_gamePath;
  }

  if (!DiskFileExists(m_gamePath)) return false;
  // Relative file names resolve against the game's own folder from here on.
  SetCurrentDirToPathDir(m_gamePath);

  std::u16string dataPath = path;
  NormalizePath(dataPath);
  // The loading objects and the container fields read below come from this load, so it has to
  // succeed first.
  if (!LoadPedFile(*mGame, dataPath, password, 0, kLoadModePreload, nullptr, nullptr, nullptr)) return false;

  const TPelObjRef game = GetGameObject();
  if (!game.IsEmpty() && showLoadingScreen) {
    const std::vector<TPelObjRef> loadings = TableObjects(*mGame, eLoadings);
    // Only the first loading object in table order counts; without one the default settings apply.
    SetLoadingSettings(loadings.empty() ? LoadingSettings() : LoadingSettings::ReadFromLoading(loadings.front()));
  }

  TStringList containers;
  game.GetStringList(fid::GameContainers, containers);
  // An explicit container list wins. Without it, the containers are described by a count and a
  // path for each of five groups: game, scene, character, interface and movie.
  if (!containers.empty()) {
    std::vector<std::u16string> paths;
    for (const auto& entry : containers) paths.push_back(entry.ToWString());
    OpenNumberedContainers(mPackagePassword, paths);
  } else {
    OpenPartContainers(mPackagePassword, game.GetInt(fid::GameGameComposedFiles), game.GetPath(fid::GameGameComposedFile),
                       game.GetInt(fid::GameSceneComposedFiles), game.GetPath(fid::GameSceneComposedFile),
                       game.GetInt(fid::GameCharacterComposedFiles), game.GetPath(fid::GameCharacterComposedFile),
                       game.GetInt(fid::GameInterfaceComposedFiles), game.GetPath(fid::GameInterfaceComposedFile),
                       game.GetInt(fid::GameMovieComposedFiles), game.GetPath(fid::GameMovieComposedFile));
  }
  return true;
}

void TGameControl::ReloadFonts() {
  TPellucineObjectList fonts;
  if (mFontManager && mGame && mGame->GetAllObjects(eFonts, fonts, true)) mFontManager->LoadFonts(fonts);
}

// Expects a successful PreloadGame: the fields read before the full load (filters, textures) come
// from the preloaded game object. Whatever reads the tables, such as action areas, languages,
// cursors and characters, has to wait until LoadGame has returned true.
bool TGameControl::LoadGameData(const std::u16string& path, const std::u16string& password,
                                const std::u16string& language, bool showLoadingScreen) {
  const TAppServices services = AppServices();
  TPelObjRef game = GetGameObject();
  services.renderer->SetTextureFilters(game.GetInt(fid::GameMinificationFilter),
                                       game.GetInt(fid::GameMagnificationFilter));
  if (game.GetInt(fid::GamePreallocatedTextures) > 0) {
    services.renderer->PreallocateTextures(game.GetInt(fid::GamePreallocatedTextures));
  }

  UpdateResolution();
  // Sized before the loading screen starts, so that it does not open with an old size.
  if (mLoadingControl) mLoadingControl->SetSize(mGameWidth, mGameHeight);
  if (showLoadingScreen) StartLoadingScreen();

  std::u16string dataPath = path;
  NormalizePath(dataPath);
  // The target is null without a loading screen, and also when this object is not a THGameControl.
  THGameControl* target = showLoadingScreen ? dynamic_cast<THGameControl*>(this) : nullptr;
  if (!mGame->LoadGame(dataPath, password, kLoadModeFull, false, target, nullptr)) {
    PEL_LOG_ERROR(u"Error loading game data from file '%s'", ShownPath(m_gamePath).c_str());
    return false;
  }
  // Fetched again, so that nothing below relies on the reference taken before the full load.
  game = GetGameObject();
  services.renderer->SetPictureCacheSize(game.GetInt(fid::GamePictureCacheSize));
  services.scene->BuildActionAreas(*mGame);

  // Language: the asked one by exact name, else the game's standard
  // language, falling back to the first one.
  std::u16string wanted = language;
  if (wanted.empty()) wanted = NameOf(game.GetLinkedObject(fid::GameStandardLanguage));
  const std::vector<TPelObjRef> languages = TableObjects(*mGame, eLanguages);
  // Starts at the first language, so a name without a match ends there. With "English" and
  // "German" listed, "German" picks the second, while "german" falls back to "English". An empty
  // table leaves the current language alone. The pointer reaches into the vector, which therefore
  // has to stay unchanged until the call below.
  const TPelObjRef* chosen = languages.empty() ? nullptr : &languages.front();
  for (const TPelObjRef& candidate : languages) {
    if (NameOf(candidate) == wanted) {
      chosen = &candidate;
      break;
    }
  }
  if (chosen) SetCurrentTextLanguage(chosen->Get());

  for (const TPelObjRef& cursor : TableObjects(*mGame, eCursors)) {
    if (!cursor.IsEmpty()) mCursorControl->AddCursor(cursor);
  }
  // Runs after all cursors are added, so that a button's cursor is already known when the button
  // is attached to it.
  for (const TPelObjRef& button : TableObjects(*mGame, eButtons)) {
    const TPelObjRef cursor = button.GetLinkedObject(fid::ButtonCursor);
    if (!cursor.IsEmpty()) mCursorControl->AddButtonToCursor(button, cursor);
  }
  mCursorControl->SetWaitCursor(game.GetLinkedObject(fid::GameWaitCursor));
  // The field counts in thousandths: 1500 gives 1.5. The cast before the division keeps the
  // fraction.
  mScrollSpeed = static_cast<float>(game.GetInt(fid::GameScrollSpeed)) / 1000.0f;
  mHoldTime = game.GetInt(fid::GameHoldTime);

  if (!SetUpGame()) {
    PEL_LOG_ERROR(u"Failed to initialize game.");
    return false;
  }
  return true;
}

// Puts the game object and the run-time state back to the beginning of a game. LoadGameData calls
// it last, since it needs the full tables; a false result makes the whole load fail.
bool TGameControl::SetUpGame() {
  TPelObjRef game = GetGameObject();
  const TPelObjRef firstScene = game.GetLinkedObject(fid::GameFirstScene);
  mSceneControl.SetSceneObject(firstScene);
  game.SetLink(fid::GameCurrentScene, firstScene, true);
  // The scroll fields are written with ENotifyMode::Never, so that setting start values does not
  // count as a change to react to.
  game.SetBool(fid::GameScrollCenterCharacter, true, ENotifyMode::Never);
  game.SetBool(fid::GameScrollTo, false, ENotifyMode::Never);
  game.SetPoint(fid::GameScrollPosition, TPoint(0, 0), ENotifyMode::Never);
  game.SetInt(fid::GameScrollDirectionHorizontal, 0, ENotifyMode::Never);
  game.SetInt(fid::GameScrollDirectionVertical, 0, ENotifyMode::Never);
  // No character is current until CreateCharacters has found the first one, so none from a
  // previous game stays selected.
  mCharacters.SetCurrent(nullptr);
  // A point outside the picture, meaning that the mouse has not been seen yet.
  mMousePosition = TPoint(-1, -1);
  mHoverPosition = TPoint(-1, -1);
  if (!CreateCharacters()) return false;
  ReloadFonts();
  // The rest of the set-up (interfaces, key bindings, plugins and scripts)
  // needs the parts of the runtime that do not exist yet; the first scene
  // is shown without them.
  PEL_LOG_WARNING(
      u"The game cannot be set up yet whole: its interfaces, key bindings, plugins and scripts are missing.");
  return true;
}

bool TGameControl::CreateCharacters() {
  const std::vector<TPelObjRef> characters = TableObjects(*mGame, eCharacters);
  if (characters.empty()) {
    PEL_LOG_ERROR(u"There must be at least one character for a valid game.");
    return false;
  }
  TActionService& actions = *AppServices().actions;
  for (const TPelObjRef& character : characters) {
    // The start object lies inside a scene, so its parent is the scene the character begins in.
    const TPelObjRef scene = character.GetLinkedObject(fid::CharacterStartObject).GetParent();
    std::unique_ptr<TShellCharacter> runtime = actions.CreateCharacter(character, scene);
    // A character that could not be made is passed over; otherwise the game control takes
    // ownership.
    if (runtime) AddCharacter(std::move(runtime));
  }
  // The first character is looked for among the data objects, so a game is
  // judged the same with or without run-time characters.
  TPelObjRef game = GetGameObject();
  const TPelObjRef first = game.GetLinkedObject(fid::GameFirstCharacter);
  bool found = false;
  for (const TPelObjRef& character : characters) {
    // An unset first character must not match an entry, so it leaves found false and the load ends
    // with the error below.
    if (first.IsEmpty() || character != first) continue;
    found = true;
    mCharacters.SetCurrent(FindCharacter(character));
    mCharacters.SetScroll(mCharacters.GetCurrent());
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

// The new file is looked for beside the running game: "games/a/start.pel" and "part2.pel" give
// "games/a/part2.pel". The path is therefore built before PreloadGame overwrites m_gamePath. A
// missing file returns before anything of the running game is touched.
bool TGameControl::ChangeGame(const std::u16string& fileName, bool startGame) {
  std::u16string password;
  std::u16string path = GetPathDirectory(m_gamePath) + u"/" + fileName;
  NormalizePath(path);
  if (!FileExists(path)) {
    PEL_LOG_ERROR(u"game file does not exists %s", ShownPath(path).c_str());
    return false;
  }
  // Copied as text before the old game object is replaced. The new game then opens in the language
  // of that name, or in its first one when it has no such language.
  const std::u16string language = NameOf(GetGameObject().GetLinkedObject(fid::GameStandardLanguage));
  // The cursors and the Lua references belong to objects of the old game, so they go before the
  // preload replaces those objects.
  mCursorControl->Clear();
  ReleaseObjectLuaRefs(TLink(), -1);  // the empty link: every reference
  if (!PreloadGame(path, password, false)) return false;
  if (!LoadGameData(path, password, language, false)) return false;
  if (auto* self = dynamic_cast<THGameControl*>(this)) self->AttachToGameObject();
  // LoadSavegameFile passes false, because it reads the saved state into the new game right
  // afterwards.
  if (startGame) {
    AppServices().sound->StopAndDeleteAll();
    const TPelObjRef scene = mSceneControl.GetSceneObject();
    if (!scene.IsEmpty()) mSceneControl.ChangeScene(scene, false, false);
    AppServices().actions->StartAction(GetGameObject().GetLinkedObject(fid::GameStartAction));
  }
  return true;
}
