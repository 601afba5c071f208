/*
 * Builds the path of a savegame or bookmark slot and reads back the name and game file stored
 * there. InitSavegameDirectory has to run first, because GetFilePath starts from
 * gSavegameDirectory, which is empty until then. Exists and ReadInfo both pass that path through
 * Normalized before they use it.
 */
#include "app/Savegame.h"

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/PathText.h"
#include "storage/Containers.h"
#include "storage/StandardPaths.h"

namespace {
std::u16string gSavegameDirectory;

std::u16string Normalized(std::u16string path) {
  NormalizePath(path);
  return path;
}
}  // namespace

void InitSavegameDirectory() { gSavegameDirectory = TStandardPaths().GetSavegameDir(); }

const std::u16string& GetSavegameDirectory() { return gSavegameDirectory; }

TMSavegame::TMSavegame(bool bookmark, int32_t slot, int32_t snapshotWidth, int32_t snapshotHeight,
                       TPellucine* database)
    : mSlot(slot),
      mSnapshotWidth(snapshotWidth),
      mSnapshotHeight(snapshotHeight),
      mDatabase(database),
      mBookmark(bookmark) {}

// The extra zero pads one-digit slots: slot 7 gives savegame07.dat, slot 12 gives savegame12.dat.
std::u16string TMSavegame::GetFilePath() const {
  return FormatString(u"%s/%s%s%d.dat", gSavegameDirectory.c_str(), mBookmark ? u"bookmark" : u"savegame",
                      mSlot < 10 ? u"0" : u"", mSlot);
}

bool TMSavegame::Exists() const { return DiskFileExists(Normalized(GetFilePath())); }

void TMSavegame::ReadInfo() {
  if (!OpenSavegameContainer(Normalized(GetFilePath()), kSavegamePassword)) return;
  // The state is loaded into a local game object and only two strings are taken from it, so
  // mDatabase stays untouched.
  TPellucineGame state;
  // A damaged state entry leaves the fields empty; the reader logs why.
  static_cast<void>(state.LoadSavegameData(FormatString(u"ptp_savedata%d.xml#g#-01#00000#", mSlot), kSavegamePassword));
  const TPelObjRef game = TPelObjRef::FromPointer(state.GetGameObject());
  mName = game.GetString(fid::GameSaveGameName);
  mGameFileName = GetFileNameFromPath(game.GetPath(fid::GameComposedFile));
}
