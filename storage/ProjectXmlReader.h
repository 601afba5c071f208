// The XML project reader: turns a project document (or savegame data in text
// form, or the clipboard's text) into objects of a database.
//
// The text is read whole or rebuilt from a chunked stream, deciphered when
// the entry is enciphered, parsed in place, and walked by a small state
// machine that creates the tables' objects and fills their fields through
// the schema. The game start reads one document in two passes: the preload
// pass (load mode 0) reads the Game object and the Loadings table and keeps
// the parsed document; the full pass (mode 1) walks the kept document for
// everything else and releases it. Mode 2 reads, walks and releases at once.
//
// The parsed document and its text are process-wide: one text load at a
// time, on the thread that owns the database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "database/FieldIds.h"
#include "foundation/XmlNames.h"
#include "foundation/Thread.h"
#include "foundation/XmlReader.h"

class EventHandler;
class TPedFile;
class TPellucine;

// Root element ids of the two kinds of data.
inline constexpr int32_t kProjectRootId = fid::PellucineAdventure;
inline constexpr int32_t kSavegameRootId = eXMLName_SaveGame;

// The load modes of project loading.
enum : int32_t {
  kLoadModePreload = 0,  // Game object and Loadings only; the document is kept
  kLoadModeFull = 1,     // everything else, from the kept document
  kLoadModeSingle = 2,   // everything in one pass
};

// Whoever shows the loading screen: asked to repaint it before a document is
// walked. The game control implements it.
class TLoadScreenTarget {
 public:
  virtual void ShowLoadProgress(int32_t done, int32_t total) = 0;

 protected:
  ~TLoadScreenTarget() = default;
};

// The part of a single or preload pass that needs no database: reading and
// deciphering the file's text, on a thread of its own while the caller
// empties the database; when LoadProjectText takes the text, it is parsed
// (which mostly answers for the nesting check too). The file (open at its start) is the
// reader's until then; the destructor waits for the thread. Problems of the
// read are logged on that thread.
class TProjectTextReader {
 public:
  TProjectTextReader(TPedFile& file, std::u16string_view password);
  TProjectTextReader(const TProjectTextReader&) = delete;
  TProjectTextReader& operator=(const TProjectTextReader&) = delete;

  // Waits for the thread and parses the text; true when it parsed (it is
  // then the held document).
  bool Take();

 private:
  std::u16string mPassword;
  bool mRead = false;
  TSideTask mTask;  // last: waited for before the text goes
};

// The text load for a file that is not binary. `expectedRootId` is
// kProjectRootId or kSavegameRootId; the savegame flag comes from the file.
// `versionOut` (may be null) receives the file's data version. Logs every
// problem; false when the load failed (mode 1 answers true whatever the walk
// found, as long as there was a kept document to walk). `started` (modes 0
// and 2; may be null) has read and parsed the text already.
[[nodiscard]] bool LoadProjectText(TPellucine& database, TPedFile& file, std::u16string_view password,
                     int32_t expectedRootId, int32_t loadMode, int32_t* versionOut,
                     TLoadScreenTarget* control, EventHandler* progressSink,
                     TProjectTextReader* started = nullptr);

// Reads a project text (the clipboard's) into the database in one pass.
// A text without any element reads nothing and answers true.
[[nodiscard]] bool LoadProjectTextFromString(TPellucine& database, std::u16string_view text);

// Whether a preload pass left its document for the full pass.
bool IsProjectDocumentHeld();
// Drops a kept document (a preload pass whose full pass will not come).
void ReleaseProjectDocument();
