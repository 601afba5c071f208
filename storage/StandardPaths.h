// Where the player keeps its files: the per-user configuration, log and
// savegame directories, the program directory and the temporary directory.
// The settings are process-wide, set once at start-up on the main thread and
// only read afterwards, so any number of TStandardPaths may be made on the
// stack. Also here: the process-wide list of temporary files.
#pragma once

#include <string>
#include <string_view>

class TStandardPaths {
 public:
  TStandardPaths() = default;
  virtual ~TStandardPaths() = default;

  // The per-user directories end with a separator and are created when
  // missing (a failure is logged and the path returned anyway).
  std::u16string GetConfigDir() const;
  std::u16string GetLogDir() const;
  // The configuration directory + "Savegames" (not created here).
  std::u16string GetSavegameDir() const;
  // The working directory when asked for, the game is not packed and editor
  // mode is off; otherwise the program directory.
  std::u16string GetDataDir(bool useWorkingDirectory) const;
  std::u16string GetBaseDir() const;
  std::u16string GetTempDir() const;
  std::u16string GetAppDataDir() const;

  // Company and game name of the game; the fallback (the game file's base
  // name) is used when both are empty.
  static void SetNames(std::u16string_view company, std::u16string_view game,
                       std::u16string_view fallback);
  static void SetEditorMode(bool editorMode);
  // Replaces the whole per-user directory when not empty.
  static void SetConfigDirOverride(std::u16string_view directory);
  static void SetUseLocalAppData(bool useLocal);
};

// tempDir + name + extension, normalised, nothing between them (a caller
// that wants a dot puts it into the extension). The path is registered for
// DeleteTempFiles; nothing is created on disk. Returns outPath.
std::u16string& MakeTempPath(std::u16string& outPath, std::u16string_view name,
                             std::u16string_view extension);
// Removes every registered file (a failure is logged) and empties the list.
void DeleteTempFiles();
