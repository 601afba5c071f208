#include "database/LoadGame.h"

#include "database/LoadProgressEvent.h"
#include "database/Pellucine.h"
#include "database/ProjectLoader.h"
#include "database/internal/UpgradeAccess.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/Services.h"

namespace {

void PostProgress(EventHandler* listener, const char16_t* key) {
  if (!listener) return;
  const LoadSaveProgressEvent event{std::u16string(key)};
  PostEvent(listener, &event);
}

bool ReadFile(TPellucine& db, const std::u16string& path, const std::u16string& password, int32_t mode,
              int32_t loadMode, int32_t& version, THGameControl* gameControl, EventHandler* listener) {
  TProjectLoader* loader = GetServices().projectLoader;
  if (!loader) {
    PEL_LOG_ERROR(u"Failed to load ped file %s: no project reader is installed", path.c_str());
    return false;
  }
  return loader->LoadPedFile(db, path, password, mode, loadMode, version, gameControl, listener);
}

// Back to the current schema. The values only an older version had live in
// external blocks that the old schema describes, so they are freed before
// the rebuild; afterwards nothing would know what those blocks hold.
void ReturnToCurrentSchema(TPellucine& db) {
  pel_upgrade::FreeAllExternalFields(db);
  db.BuildSchema(kCurrentDataVersion);
}

}  // namespace

bool LoadGameData(TPellucine& db, const std::u16string& path, const std::u16string& password, int32_t loadMode,
                  bool changeDirectory, THGameControl* gameControl, EventHandler* listener) {
  // A slot left empty changes what the game does later (scripts, bus
  // settings, container recovery) without failing here: say which ones.
  LogMissingServices(u"Loading a game");
  std::u16string file;
  if (changeDirectory) {
    if (!CheckFileExists(path)) return false;
    SetCurrentDirToPathDir(path);
  }
  SetFileNameInPath(file, GetFileNameFromPath(path));
  PostProgress(listener, u"ProgressLoad");
  int32_t version = 0;
  if (!ReadFile(db, file, password, kProjectDataMode, loadMode, version, gameControl, listener)) return false;
  PostProgress(listener, u"ProgressUpdateVersion");
  const bool upgraded = UpgradeProjectData(db, version, loadMode == 2);
  PostProgress(listener, u"ProgressLoadFinalizing");
  if (version != kCurrentDataVersion) ReturnToCurrentSchema(db);
  db.SetModified(false);
  return upgraded;
}

bool LoadSavegameFile(TPellucine& db, const std::u16string& keyOrPath, const std::u16string& password,
                      int32_t* versionOut) {
  int32_t version = 0;
  if (!ReadFile(db, keyOrPath, password, kSavegameDataMode, 2, version, nullptr, nullptr)) return false;
  if (versionOut) *versionOut = version;
  const bool upgraded = UpgradeSavegameData(db, version);
  // The reader built the schema for the savegame's version; left like that,
  // the next savegame would be written without every newer field.
  if (version != kCurrentDataVersion || db.GetSchemaVersion() != kCurrentDataVersion) ReturnToCurrentSchema(db);
  return upgraded;
}

bool TPellucine::LoadGame(const std::u16string& path, const std::u16string& password, int32_t loadMode,
                          bool changeDirectory, THGameControl* gameControl, EventHandler* listener) {
  return LoadGameData(*this, path, password, loadMode, changeDirectory, gameControl, listener);
}

bool TPellucine::LoadSavegameData(const std::u16string& keyOrPath, const std::u16string& password,
                                  int32_t* version) {
  return LoadSavegameFile(*this, keyOrPath, password, version);
}

bool TPellucine::UpgradeSavegameData(int32_t version) { return ::UpgradeSavegameData(*this, version); }
