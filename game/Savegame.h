// Savegame and bookmark files: where they lie, how they are named, and
// TMSavegame, the one file of a slot. Each file is a container whose
// directory is enciphered with the savegame password; entry 0 holds the
// game state (the binary project form "PBIN" of the database's savegame
// data), entry 1 (savegames only) the snapshot picture as WebP.
//
// Writing is whole or nothing: the container is built into a hidden
// temporary file beside the savegame (".savegame03.dat.part") and renamed
// over it only when complete, so a crash or a full disk leaves the previous
// savegame loadable; temporaries a crash left behind are removed when the
// savegame directory is set at the next start.
//
// A TMSavegame is owned by whoever made it: the menu scene's slots own the
// savegames of a menu (made through the scene shell's MakeSlotSavegame), the
// game control its bookmarks for the length of one save or load.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/Link.h"
#include "foundation/Error.h"
#include "scene/services/SceneSavegames.h"

class TMemoryBuffer;
class TPelObjRef;
class TPellucine;
class TPictureIO;

// Every savegame is written with this password, a setting of the build
// (PEL_SAVEGAME_PASSWORD).
inline constexpr char16_t kSavegamePassword[] = PEL_SAVEGAME_PASSWORD;

// Sets the savegame directory from the per-user paths (once at start-up,
// after the game's names are known) and removes the temporary files an
// interrupted write left there; GetSavegameDirectory gives it.
void InitSavegameDirectory();
// The same for a given directory (tests, and a directory set by the game).
void SetSavegameDirectory(const std::u16string& directory);
const std::u16string& GetSavegameDirectory();

// Tests only: called with the complete temporary file (its system path,
// "/" between the folders) just before it
// replaces the savegame; answering false makes the write fail there (the
// temporary is removed as after any failed write). Empty: no hook.
using TSavegameWriteHook = std::function<bool(const std::u16string& temporaryPath)>;
void SetSavegameWriteHook(TSavegameWriteHook hook);

class TMSavegame : public TSceneSavegame {
 public:
  // Reads no file. The snapshot size is -1 by -1 for a savegame named on the
  // command line, 0 by 0 for a bookmark.
  TMSavegame(bool bookmark, int32_t slot, int32_t snapshotWidth, int32_t snapshotHeight, TPellucine* database);
  // The snapshot's texture leaves the renderer's sprite cache.
  ~TMSavegame() override;

  // Savegame directory + "/savegame" or "/bookmark" + "0" below slot 10 +
  // the slot + ".dat" (slot -2 of a bookmark: bookmark0-2.dat).
  std::u16string GetFilePath() const;
  int32_t GetSlot() const { return mSlot; }
  bool IsBookmark() const { return mBookmark; }
  const std::u16string& GetName() const { return mName; }
  // The file-name part of the package the savegame was made with.
  const std::u16string& GetGameFileName() const { return mGameFileName; }
  // The savegame's GameCurrentScene, read when it is shown in a menu.
  const TLink& GetScene() const { return mScene; }
  int32_t GetSnapshotWidth() const { return mSnapshotWidth; }
  int32_t GetSnapshotHeight() const { return mSnapshotHeight; }
  // Name and game file name from the file; nothing changes when it cannot
  // be opened.
  void ReadInfo();
  bool Exists() const;
  // True when the file was removed.
  bool Delete();

  // Writes the file from the state (the binary savegame data) and, for a
  // savegame, the snapshot of the renderer's screen picture scaled to the
  // snapshot size (each side at least 1). An error, with the previous file
  // untouched: Internal ("SaveGame: Saving snapshot failed" logged) when
  // there is no screen picture, WriteFailed ("SaveGame: Write to disk
  // failed") when the container cannot be written whole; its detail names
  // the file and the likely reason. Once written, a savegame shows the new
  // name and snapshot.
  TResult<void> Write(TMemoryBuffer& state);
  // The same with the snapshot given as WebP bytes (empty: none).
  TResult<void> WriteWith(TMemoryBuffer& state, TMemoryBuffer* snapshotWebP);

  // Shown in a menu (savegames only): with the current scene's
  // SceneSavegameFont the stored name, game file and scene are read and the
  // name centred under the snapshot; the snapshot is loaded only when the
  // file's state entry reads (a damaged slot is not shown as healthy).
  // Hidden: the snapshot's texture goes (its pixels stay).
  void SetShown(bool shown) override;
  // The snapshot at the picture position, loaded first when it has no
  // texture, from the file opened with the savegame password whose state
  // entry reads; a file that does not is marked failed and not tried again.
  void DrawSnapshot(const TMatrix3& transform) override;
  // The name in the current scene's SceneSavegameFont at the name position;
  // nothing without that font.
  void DrawName(const TMatrix3& transform) override;
  // The snapshot entry's key in the open savegame container:
  // "ptp_savepic" + slot + ".webp#g#-01#00001#".
  std::u16string GetSnapshotKey() const;
  bool HasSnapshotFailed() const { return mSnapshotFailed; }

 private:
  // Name, game file name and scene from the state entry of the open
  // savegame container; false (the fields left empty) when it does not read.
  bool ReadOpenState();
  // Whether the open savegame container's state entry reads whole.
  bool OpenStateReads() const;
  // The snapshot's texture out of the renderer's sprite cache.
  void ForgetCachedSnapshot();

  std::unique_ptr<TPictureIO> mSnapshot;
  bool mSnapshotFailed = false;
  std::u16string mName;
  std::u16string mGameFileName;
  TLink mScene;
  int32_t mSlot;
  int32_t mSnapshotWidth;
  int32_t mSnapshotHeight;
  TPellucine* mDatabase;  // not read here
  bool mBookmark;
};

// The slot numbers of the files "savegame*.*" in the savegame directory:
// the text after "savegame" up to the first "." as a decimal number (digits
// up to the first other character; none give 0), names with nothing there
// skipped, sorted ascending, duplicates kept. True when one was found.
bool ListSavegameSlots(std::vector<int32_t>& slots);
bool ListSavegameSlotsIn(const std::u16string& directory, std::vector<int32_t>& slots);
// Whether any file matches "savegame*.*" in the savegame directory.
bool AnySavegameExists();
// The scene's SceneName in the current language, then, with a local time,
// " " + day + "." + month + "." + year + ", " + hour + ":" + minute (two
// digits) + "h": "Kitchen 5.3.2024, 14:07h".
std::u16string BuildSavegameName(const TPelObjRef& scene, const std::tm* localTime);
// The snapshot of the renderer's screen picture at the size (each side at
// least 1), as lossy WebP; false when there is no screen picture or the
// encoder fails.
bool MakeScreenSnapshot(int32_t width, int32_t height, TMemoryBuffer& webp);
// A failed save or load shown to the player in the player's message box
// (game/MessageBox.h; none in tests) with
// the error's detail, after which the game goes on. Nothing for NotFound (no
// slot selected, no file there: nothing was asked of a file), nor for a load
// when the game's scripts hear engine events ("LoadingSavegameFailed" is
// theirs to show).
void ShowSavegameFailure(const TError& error, bool saving, bool scriptsHearEngineEvents);
// Removes the hidden temporaries of interrupted writes from the directory.
void RemoveStaleSavegameTemporaries(const std::u16string& directory);
