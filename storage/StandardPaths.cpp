/*
 * Builds per-user paths from one process-wide settings record and keeps a separate list of
 * temporary files. The setters fill the record and the getters read it on every call, so a path
 * asked for before the setters have run is built from the defaults. A per-user path starts at the
 * system folder, gains the editor or game folders, may be replaced by the override, and is then
 * created on disk. Only the temporary file list is locked, so the setters must not run while
 * another thread asks for a path.
 */
#include "storage/StandardPaths.h"

#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/Thread.h"
#include "storage/Containers.h"

namespace {
struct TPathSettings {
  std::u16string company;
  std::u16string game;
  std::u16string fallback;
  std::u16string configOverride;
  bool editorMode = false;
  bool useLocalAppData = false;
};

TPathSettings& Settings() {
  static TPathSettings settings;
  return settings;
}

bool EndsWithSeparator(const std::u16string& text) {
  // The system folders come in "/" form here, so both separators count.
  return !text.empty() && (text.back() == u'\\' || text.back() == u'/');
}

std::u16string UserBase() {
  const TPathSettings& s = Settings();
  return GetShellFolder(s.useLocalAppData ? kCsidlLocalAppData : kCsidlAppData);
}

// Expects `dir` to end with a separator already. Company "Acme" with an empty game name adds
// "Acme/"; with both empty and the fallback "demo" it adds "PellucineStudio/demo/".
void AppendGameFolders(std::u16string& dir) {
  const TPathSettings& s = Settings();
  if (s.company.empty() && s.game.empty()) {
    dir += u"PellucineStudio/";
    dir += s.fallback;
    dir += u"/";
    return;
  }
  if (!s.company.empty()) dir += s.company + u"/";
  if (!s.game.empty()) dir += s.game + u"/";
}

// Discards the path built so far, so an override of "/data/x" gives "/data/x/" with no company,
// game or editor folder below it.
std::u16string ApplyOverride(std::u16string dir) {
  const TPathSettings& s = Settings();
  if (s.configOverride.empty()) return dir;
  dir = s.configOverride;
  if (!EndsWithSeparator(dir)) dir += u"/";
  return dir;
}

void EnsureDirectory(const std::u16string& dir, const char16_t* purposeMessage) {
  if (DirExists(dir)) return;
  if (!MakeDirectoryTree(dir, 511)) PEL_LOG_ERROR(purposeMessage, dir.c_str());
}

struct TTempFileList {
  TMutex lock;
  std::vector<std::u16string> paths;
};

TTempFileList& TempFiles() {
  static TTempFileList list;
  return list;
}
}  // namespace

std::u16string TStandardPaths::GetConfigDir() const {
  const TPathSettings& s = Settings();
  std::u16string dir = UserBase();
  if (s.editorMode) dir += u"/Pellucine Editor";
  if (!EndsWithSeparator(dir)) dir += u"/";
  if (!s.editorMode) AppendGameFolders(dir);
  dir = ApplyOverride(dir);
  EnsureDirectory(dir, u"cannot create directory (%s) for config");
  return dir;
}

std::u16string TStandardPaths::GetLogDir() const {
  const TPathSettings& s = Settings();
  std::u16string dir = UserBase();
  if (!EndsWithSeparator(dir)) dir += u"/";
  if (s.editorMode) {
    dir += u"Pellucine Editor/";
  } else {
    AppendGameFolders(dir);
  }
  dir = ApplyOverride(dir);
  EnsureDirectory(dir, u"cannot create directory (%s) for logfile");
  return dir;
}

// Relies on GetConfigDir ending its result with a separator; the call also creates the
// configuration directory when it is missing.
std::u16string TStandardPaths::GetSavegameDir() const { return GetConfigDir() + u"Savegames"; }

std::u16string TStandardPaths::GetDataDir(bool useWorkingDirectory) const {
  if (useWorkingDirectory && !IsPackedGame() && !Settings().editorMode) return GetCurrentDir();
  return GetExecutableDir();
}

std::u16string TStandardPaths::GetBaseDir() const { return GetExecutableDir(); }

// The leading :: picks the free function; without it the method would call itself without end.
std::u16string TStandardPaths::GetTempDir() const { return ::GetTempDir(); }

std::u16string TStandardPaths::GetAppDataDir() const { return GetShellFolder(kCsidlAppData); }

void TStandardPaths::SetNames(std::u16string_view company, std::u16string_view game,
                              std::u16string_view fallback) {
  TPathSettings& s = Settings();
  s.company = company;
  s.game = game;
  s.fallback = fallback;
}

void TStandardPaths::SetEditorMode(bool editorMode) { Settings().editorMode = editorMode; }

void TStandardPaths::SetConfigDirOverride(std::u16string_view directory) {
  Settings().configOverride = directory;
}

void TStandardPaths::SetUseLocalAppData(bool useLocal) { Settings().useLocalAppData = useLocal; }

std::u16string& MakeTempPath(std::u16string& outPath, std::u16string_view name,
                             std::u16string_view extension) {
  std::u16string path = ::GetTempDir();
  path += name;
  path += extension;
  NormalizePath(path);
  // Assigned only after `name` and `extension` have been used, so either may be a view into
  // `outPath`.
  outPath = path;
  TTempFileList& list = TempFiles();
  TMutexLocker lock(list.lock);
  list.paths.push_back(std::move(path));
  return outPath;
}

void DeleteTempFiles() {
  TTempFileList& list = TempFiles();
  std::vector<std::u16string> paths;
  {
    TMutexLocker lock(list.lock);
    // Swapping the list out keeps the lock short: files are removed without holding it, and a path
    // registered meanwhile waits for the next call.
    paths.swap(list.paths);
  }
  for (const std::u16string& path : paths) RemoveFile(path);
}
