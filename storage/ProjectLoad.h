// Loading project data and savegame data into a database, and the resets
// around a load.
//
// LoadPedFile opens one file (a disk path or a container key), recognises
// which stored form it holds (binary "PBIN" data, a chunked compressed text,
// plain text), hands it to the matching reader and then attaches children to
// their parents and sorts the link index. The database lies below the storage
// layer, so these are free functions over it rather than its members.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/Error.h"

class EventHandler;
class THGameControl;
class TLoadScreenTarget;
class TPellucine;

// Kinds of data.
enum : int32_t {
  kProjectData = 0,
  kSavegameData = 1,
};

// Loads one file into the database. `loadMode` is one of the load modes of
// ProjectXmlReader.h: 0 preload pass (empties the database first, reads the
// Game object and the Loadings table, keeps the parsed document), 1 full pass
// over the kept document, 2 single pass (empties first). `versionOut` (may
// be null) receives the file's data version; `control` is asked to repaint
// the loading screen and `progressSink` receives the readers' progress
// events. The error: NotFound (no text; the file layer logs a file it cannot
// open) or Corrupt "Failed to load ped file %s" with the file's base name
// (the reader logged what it found); not logged here.
[[nodiscard]] TResult<void> TryLoadPedFile(TPellucine& database, std::u16string_view path,
                                           std::u16string_view password, int32_t dataKind, int32_t loadMode,
                                           int32_t* versionOut, TLoadScreenTarget* control,
                                           EventHandler* progressSink);
// TryLoadPedFile with its error logged (level 0); false on failure.
[[nodiscard]] bool LoadPedFile(TPellucine& database, std::u16string_view path, std::u16string_view password,
                 int32_t dataKind, int32_t loadMode, int32_t* versionOut, TLoadScreenTarget* control,
                 EventHandler* progressSink);

// ResetToEmptyGame of the database, and the file name emptied. Always true.
bool ResetToEmpty(TPellucine& database);
// Deletes every object of the table when it holds savegame data (storage
// class 1); nothing for any other table or an index that names no table.
void ResetSavegameTable(TPellucine& database, int32_t tableIndex);
void ResetSavegameTables(TPellucine& database);
