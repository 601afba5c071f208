// The game's own files (pictures, fonts) that could not be read while the
// game ran: not found, or their bytes did not decode. A package that is
// damaged or incomplete shows up here, and the player says so on screen once
// instead of showing a black screen without a word. Any thread may report
// (loader threads read pictures); the record is process-wide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Enters a file the game could not read; a path already entered is not
// entered again, nor a full path or a savegame entry (the user's files).
// The player reads the record once before threads report.
void ReportUnreadableGameFile(std::u16string_view path);

struct TUnreadableGameFilesSummary {
  size_t count = 0;          // different files entered since the start
  std::u16string first;      // the first of them
};
TUnreadableGameFilesSummary UnreadableGameFiles();
