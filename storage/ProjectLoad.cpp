#include "storage/ProjectLoad.h"

#include <optional>
#include <string>

#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Thread.h"
#include "storage/File.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/ProjectXmlReader.h"
#include "storage/Stopwatch.h"

namespace {

// From this many link records on, sorting them is worth a thread of its own.
constexpr size_t kLinksSortedAside = 16384;

// The file's name without directory and without the text from its last ".".
std::u16string BaseName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos) name = name.substr(0, dot);
  return std::u16string(name);
}

}  // namespace

TResult<void> TryLoadPedFile(TPellucine& database, std::u16string_view path, std::u16string_view password,
                             int32_t dataKind, int32_t loadMode, int32_t* versionOut, TLoadScreenTarget* control,
                             EventHandler* progressSink) {
  if (!path.empty()) database.SetProjectPath(std::u16string(path));
  database.SetFileName(std::u16string(path));
  TStopwatch watch;

  const bool savegame = dataKind == kSavegameData;
  const bool emptiesFirst = loadMode == kLoadModePreload || loadMode == kLoadModeSingle;
  TPedFile file;
  const bool opened = file.Open(path);
  if (opened) {
    file.DetectBinary();
    file.SetSavegame(savegame ? 1 : 0);
  }
  // A binary file's data is read and inflated, a text read and parsed, on
  // another thread while the database empties.
  std::optional<TBinaryDataReader> binaryData;
  std::optional<TProjectTextReader> textData;
  if (opened && emptiesFirst && file.IsBinary()) binaryData.emplace(file);
  if (opened && emptiesFirst && !file.IsBinary()) textData.emplace(file, password);
  if (emptiesFirst) {
    if (savegame) {
      ResetSavegameTables(database);
    } else {
      database.ClearAll();
    }
  }
  // The file layer logs a file it cannot open.
  if (!opened) return TError(EErrorCode::NotFound, u"");
  database.SetSortedLinkCount(static_cast<int32_t>(database.GetLinkTable().size()));

  bool read;
  if (file.IsBinary()) {
    read = ReadBinaryProject(database, file, loadMode, control, versionOut, progressSink,
                             binaryData ? &*binaryData : nullptr);
  } else {
    read = LoadProjectText(database, file, password, savegame ? kSavegameRootId : kProjectRootId,
                           loadMode, versionOut, control, progressSink, textData ? &*textData : nullptr);
  }
  if (!read) {
    // The reader logged what it found.
    file.Close();
    return TError(EErrorCode::Corrupt, FormatString(u"Failed to load ped file %s", BaseName(path).c_str()));
  }
  PEL_LOG_INFO(u"Serialization finished. Needed time: %ld ms", static_cast<long>(watch.ElapsedMs()));
  watch.Restart();

  if (loadMode != kLoadModePreload) {
    // A large link index is sorted on another thread while the parents are
    // set: the one touches the index alone, the other tables and objects.
    const bool sortAside = database.GetLinkTable().size() >= kLinksSortedAside;
    TSideTask sort;
    if (sortAside) sort.Start([&database] { database.SortLinkTable(); });
    database.ApplyPendingParents();
    PEL_LOG_INFO(u"SetupParents finished. Needed time: %ld ms", static_cast<long>(watch.ElapsedMs()));
    watch.Restart();
    if (sortAside) {
      sort.Finish();
    } else {
      database.SortLinkTable();
    }
    database.SetSortedLinkCount(-1);
    PEL_LOG_INFO(u"SortLinks finished. Needed time: %ld ms", static_cast<long>(watch.ElapsedMs()));
    watch.Restart();
  }
  file.Close();
  return Success();
}

bool LoadPedFile(TPellucine& database, std::u16string_view path, std::u16string_view password,
                 int32_t dataKind, int32_t loadMode, int32_t* versionOut, TLoadScreenTarget* control,
                 EventHandler* progressSink) {
  TResult<void> result =
      TryLoadPedFile(database, path, password, dataKind, loadMode, versionOut, control, progressSink);
  if (!result) LogError(result.Error());
  return result.Ok();
}

bool ResetToEmpty(TPellucine& database) {
  database.ResetToEmptyGame();
  database.SetFileName(std::u16string());
  return true;
}

void ResetSavegameTable(TPellucine& database, int32_t tableIndex) {
  TTable* table = nullptr;
  if (database.GetTable(tableIndex, table) && table) table->ResetIfSavegameTable();
}

void ResetSavegameTables(TPellucine& database) {
  const int32_t count = database.GetTableCount();
  for (int32_t i = 0; i < count; ++i) ResetSavegameTable(database, i);
}
