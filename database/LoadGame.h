// Loading a game's project data and a savegame's data into a game database.
#pragma once

#include <cstdint>
#include <string>

class EventHandler;
class THGameControl;
class TPellucine;

// Reads the project file (the bare file name, relative to the current
// directory, which `changeDirectory` first moves to the file's own), brings
// the data up to version 199, rebuilds the schema for 199 when the file was
// older and clears the modified flag. The listener, when given, receives
// "ProgressLoad", "ProgressUpdateVersion" and "ProgressLoadFinalizing".
// False when the file is missing, the reader fails or the upgrade refuses
// the data (the database is consistent in the last case).
[[nodiscard]] bool LoadGameData(TPellucine& db, const std::u16string& path, const std::u16string& password, int32_t loadMode,
                  bool changeDirectory, THGameControl* gameControl, EventHandler* listener);

// Reads a savegame's data part into a database that holds the game and
// brings it up to date; the schema is back at 199 afterwards. False only
// when the reader fails. `version`, when given, receives the data version the
// savegame was written with.
[[nodiscard]] bool LoadSavegameFile(TPellucine& db, const std::u16string& keyOrPath, const std::u16string& password,
                                    int32_t* version = nullptr);
