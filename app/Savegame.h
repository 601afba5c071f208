// Savegame and bookmark files: where they lie, how they are named, and
// TMSavegame, the one file of a slot. Each file is a container whose
// directory is enciphered with the savegame password; entry 0 holds the
// game state, entry 1 (savegames only) the snapshot picture.
//
// This is the file side (names, the stored name and game file, loading);
// the snapshot picture, the drawing in the menu scene and writing come with
// the savegame menu.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class TPellucine;

// Every savegame is written with this password, a setting of the build
// (PEL_SAVEGAME_PASSWORD).
inline constexpr char16_t kSavegamePassword[] = PEL_SAVEGAME_PASSWORD;

// Sets the savegame directory from the per-user paths (once at start-up,
// after the game's names are known); GetSavegameDirectory gives it.
void InitSavegameDirectory();
const std::u16string& GetSavegameDirectory();

class TMSavegame {
 public:
  // Reads no file. The snapshot size is -1 by -1 for a savegame named on the
  // command line, 0 by 0 for a bookmark.
  TMSavegame(bool bookmark, int32_t slot, int32_t snapshotWidth, int32_t snapshotHeight, TPellucine* database);
  virtual ~TMSavegame() = default;
  TMSavegame(const TMSavegame&) = delete;
  TMSavegame& operator=(const TMSavegame&) = delete;

  // Savegame directory + "/savegame" or "/bookmark" + "0" below slot 10 +
  // the slot + ".dat" (slot -2 of a bookmark: bookmark0-2.dat).
  std::u16string GetFilePath() const;
  int32_t GetSlot() const { return mSlot; }
  bool IsBookmark() const { return mBookmark; }
  const std::u16string& GetName() const { return mName; }
  // The file-name part of the package the savegame was made with.
  const std::u16string& GetGameFileName() const { return mGameFileName; }
  // Name and game file name from the file; nothing changes when it cannot
  // be opened.
  void ReadInfo();
  bool Exists() const;

 private:
  std::u16string mName;
  std::u16string mGameFileName;
  int32_t mSlot;
  int32_t mSnapshotWidth;
  int32_t mSnapshotHeight;
  TPellucine* mDatabase;  // not read here
  bool mBookmark;
};
