// The interface through which the database reads project and savegame
// files. The readers (binary, chunked and XML project data) belong to the
// storage subsystem, which sits above the database and fills the
// projectLoader slot of the services record (foundation/Services.h);
// loading fails with a log line while none is installed.
#pragma once

#include <cstdint>
#include <string>

class EventHandler;
class THGameControl;
class TPellucine;

enum EProjectFileMode : int32_t {
  kProjectDataMode = 0,
  kSavegameDataMode = 1,
};

class TProjectLoader {
 public:
  virtual ~TProjectLoader() = default;
  // Reads a file or container entry into the database. Load mode 0 and 2
  // empty the database first (in savegame mode only the savegame tables), 1
  // reads into it as it is. Stores the file's data version; when that is not
  // the current one the schema is rebuilt for it before reading. Table
  // progress goes to the listener, messages to the game control, when given.
  [[nodiscard]] virtual bool LoadPedFile(TPellucine& db, const std::u16string& path, const std::u16string& password,
                           int32_t mode, int32_t loadMode, int32_t& dataVersion, THGameControl* gameControl,
                           EventHandler* listener) = 0;
};
