// The two phases of loading a game (the preload before the window exists,
// the full load after it) and the change to another game.
#include <cstring>

#include "game/GameControl.h"
#include "game/GameScroll.h"
#include "game/SceneControl.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/ScriptHooks.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "devtools/DevTools.h"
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
// Brings a game into memory in two steps and can swap the running game for another. PreloadGame
// resolves the file, opens its package if it is one, and reads enough data for the window and
// loading screen; it rewrites the path and password it was given, and LoadGameData must get those
// results. LoadGameData then reads everything and sets up language, cursors and scrolling.
// ChangeGame clears what belongs to the old game and runs both steps again. Extensions are
// compared here without regard to case.
bool ExtensionIs(std::u16string_view path, std::u16string_view extension) {
  const std::u16string own = GetFileExtension(path);
  return own.size() == extension.size() && CompareStringsNoCase(own, extension) == 0;
}

// The first four bytes of the file; "EOF_" when it cannot be read whole.
std::string ReadMagic(const std::u16string& path) {
  std::string magic = "EOF_";
  wxFile file;
  if (file.Open(path, EFileOpenMode::Read)) {
    char bytes[4] = {};
    if (file.Read(bytes, 4) == 4) magic.assign(bytes, 4);
    file.Close();
  }
  return magic;
}

std::u16string NameOf(const TPelObjRef& object) { return object.GetName().ToWString(); }
}  // namespace

bool TGameControl::PreloadGame(std::u16string& path, std::u16string& password, bool showLoadingScreen) {
  m_gamePath = path;
  NormalizePath(m_gamePath);
  // A relative path is taken from the data directory, unless the network file option is on, which
  // leaves it as given.
  if (!m_gamePath.empty() && !IsAbsolutePath(m_gamePath) && !NetworkFileOption()) {
    m_gamePath = TStandardPaths().GetDataDir(true) + u"/" + path;
    NormalizePath(m_gamePath);
    PEL_LOG_INFO(u"m_gamePath: %s", ShownPath(m_gamePath).c_str());
  }
  if (m_gamePath.empty()) return false;

  const std::string magic = ReadMagic(m_gamePath);
  password.clear();
  // Either the extension or the first bytes will do, so a package under another name is still
  // recognised by its PEL3 start.
  const bool packed = ExtensionIs(m_gamePath, u"pel") || ExtensionIs(m_gamePath, u"exe") || magic == "PEL3";
  std::u16string given = path;
  NormalizePath(given);
  if (packed) {
    // Only a package hands a password back; for a plain data file the caller's password stays
    // empty.
    password = mPackagePassword;
    if (!OpenMainContainer(m_gamePath, password)) return false;
    const int count = GetMainContainer().GetEntryCount();
    // The game data is the package's last entry. With 12 entries the index is 11, and game.pel
    // becomes game.pel#p#-01#00011#. An empty package gives index 0.
    const int32_t mainIndex = count > 0 ? count - 1 : 0;
    path = FormatString(u"%s#p#-01#%05ld#", given.c_str(), mainIndex);
  } else if (ExtensionIs(m_gamePath, u"ped") || ExtensionIs(m_gamePath, u"peb") || magic == "<?xm" ||
             magic == "PBIN") {
    path = m_gamePath;
  }

  if (!DiskFileExists(m_gamePath)) return false;
  // This changes the current directory of the whole process: relative paths opened from here on
  // start at the game's folder.
  SetCurrentDirToPathDir(m_gamePath);

  std::u16string dataPath = path;
  NormalizePath(dataPath);
  if (!LoadPedFile(*mGame, dataPath, password, 0, kLoadModePreload, nullptr, nullptr, nullptr)) return false;

  // Fetched only now, as the game object comes from the data just preloaded.
  const TPelObjRef game = GetGameObject();
  if (!game.IsEmpty() && showLoadingScreen) {
    const std::vector<TPelObjRef> loadings = TableObjects(eLoadings);
    // Only the first entry of the loadings table counts; a game without one gets the default
    // settings.
    SetLoadingSettings(loadings.empty() ? LoadingSettings() : LoadingSettings::ReadFromLoading(loadings.front()));
  }

  TStringList containers;
  game.GetStringList(fid::GameContainers, containers);
  // A container list in the game data wins. Without one, the parts are opened by the count and
  // path stored for each group. Both ways use mPackagePassword, since the returned password is
  // empty when the main file is no package.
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

std::vector<TPelObjRef> TGameControl::TableObjects(int32_t tableIndex) const {
  std::vector<TPelObjRef> objects;
  TPellucineObjectList list;
  // A missing game or a table that cannot be listed looks the same to the caller as an empty
  // table.
  if (!mGame || !mGame->GetAllObjects(tableIndex, list, false)) return objects;
  for (TPellucineObject* object : list) objects.push_back(TPelObjRef::FromPointer(object));
  return objects;
}

void TGameControl::ReloadFonts() {
  TPellucineObjectList fonts;
  if (mFontManager && mGame && mGame->GetAllObjects(eFonts, fonts, true)) mFontManager->LoadFonts(fonts);
}

bool TGameControl::LoadGameData(const std::u16string& path, const std::u16string& password,
                                const std::u16string& language, bool showLoadingScreen) {
  const TAppServices services = AppServices();
  // Still the preloaded game object: the texture settings, the resolution and the loading screen
  // are needed before the long load below.
  TPelObjRef game = GetGameObject();
  services.renderer->SetTextureFilters(game.GetInt(fid::GameMinificationFilter),
                                       game.GetInt(fid::GameMagnificationFilter));
  if (game.GetInt(fid::GamePreallocatedTextures) > 0) {
    services.renderer->PreallocateTextures(game.GetInt(fid::GamePreallocatedTextures));
  }

  UpdateResolution();
  // The resolution has to be known first, so that the loading screen starts at the right size.
  if (mLoadingControl) mLoadingControl->SetSize(mGameWidth, mGameHeight);
  if (showLoadingScreen) StartLoadingScreen();

  std::u16string dataPath = path;
  NormalizePath(dataPath);
  THGameControl* target = showLoadingScreen ? dynamic_cast<THGameControl*>(this) : nullptr;
  MemoryCheckpoint("Struktur");
  const bool loaded = mGame->LoadGame(dataPath, password, kLoadModeFull, false, target, nullptr);
  // Closed before the result is tested, so that a failed load does not leave the checkpoint open.
  CloseMemoryCheckpoint();
  if (!loaded) {
    PEL_LOG_ERROR(u"Error loading game data from file '%s'", ShownPath(m_gamePath).c_str());
    return false;
  }
  // Taken again after the full load, so the settings below come from the complete data and not
  // from the preloaded object.
  game = GetGameObject();
  services.renderer->SetPictureCacheSize(game.GetInt(fid::GamePictureCacheSize));

  // Language: the asked one by exact name, else the game's standard
  // language, falling back to the first one.
  std::u16string wanted = language;
  // The standard language is used only when none was asked for. A name the table lacks ends at the
  // first entry, not at the standard language: with English and Deutsch in the table, asking for
  // Italiano gives English.
  if (wanted.empty()) wanted = NameOf(game.GetLinkedObject(fid::GameStandardLanguage));
  const std::vector<TPelObjRef> languages = TableObjects(eLanguages);
  // Points into the languages vector, which must therefore stay unchanged until the choice is
  // used.
  const TPelObjRef* chosen = languages.empty() ? nullptr : &languages.front();
  for (const TPelObjRef& candidate : languages) {
    if (NameOf(candidate) == wanted) {
      chosen = &candidate;
      break;
    }
  }
  if (chosen) SetCurrentTextLanguage(chosen->Get());

  for (const TPelObjRef& cursor : TableObjects(eCursors)) {
    if (!cursor.IsEmpty()) mCursorControl->AddCursor(cursor);
  }
  for (const TPelObjRef& button : TableObjects(eButtons)) {
    // Buttons come after the cursors because each is attached to a cursor added above. Those
    // without a cursor are left out.
    const TPelObjRef cursor = button.GetLinkedObject(fid::ButtonCursor);
    if (!cursor.IsEmpty()) mCursorControl->AddButtonToCursor(button, cursor);
  }
  mCursorControl->SetWaitCursor(game.GetLinkedObject(fid::GameWaitCursor));
  // The speed is stored in thousandths: 1500 becomes 1.5. Dividing by a float keeps the fraction,
  // which whole numbers would cut to 1.
  mScroll->SetScrollSpeed(static_cast<float>(game.GetInt(fid::GameScrollSpeed)) / 1000.0f);
  mHoldTime = game.GetInt(fid::GameHoldTime);

  if (!SetUpGame()) {
    PEL_LOG_ERROR(u"Failed to initialize game.");
    return false;
  }
  if (showLoadingScreen && mLoadingControl) mLoadingControl->StopMusic(mSound);
  return true;
}

bool TGameControl::ChangeGame(const std::u16string& fileName, bool startGame) {
  std::u16string password;
  // The new file is looked for beside the current game. m_gamePath must be read here, before
  // PreloadGame overwrites it.
  std::u16string path = GetPathDirectory(m_gamePath) + u"/" + fileName;
  NormalizePath(path);
  // Tested before anything is cleared, so a missing file leaves the running game as it was.
  if (!FileExists(path)) {
    PEL_LOG_ERROR(u"game file does not exists %s", ShownPath(path).c_str());
    return false;
  }
  // Read while the old data is still loaded, and carried over by name because the new game has its
  // own language objects.
  const std::u16string language = NameOf(GetGameObject().GetLinkedObject(fid::GameStandardLanguage));
  // The old cursors, Lua references and script registrations go before the new data arrives;
  // LoadGameData fills the cursors again. A failure after this point returns with them already
  // cleared.
  mCursorControl->Clear();
  ReleaseObjectLuaRefs(TLink(), -1);  // the empty link: every reference
  ClearScriptRegistrations();
  if (!PreloadGame(path, password, false)) return false;
  if (!LoadGameData(path, password, language, false)) return false;
  if (auto* self = dynamic_cast<THGameControl*>(this)) self->AttachToGameObject();
  if (startGame) {
    // The old game's sounds stop first, then the scene changes, and the start action comes last so
    // that it runs with the new scene already requested.
    AppServices().sound->RemoveAllSounds();
    const TPelObjRef scene = mSceneControl->GetSceneObject();
    if (!scene.IsEmpty()) mSceneControl->ChangeScene(scene, false, false);
    AppServices().actions->StartAction(GetGameObject().GetLinkedObject(fid::GameStartAction));
  }
  return true;
}
