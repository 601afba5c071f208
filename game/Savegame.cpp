/*
 * Maps slot numbers to files in one process-wide folder and moves a game's state and screen
 * picture in and out of them. Reading goes in two steps: OpenSlotFile opens the slot's container,
 * then the state and the snapshot are fetched by keys that hold the slot but no file path, so the
 * open must come first. Writing goes from Write through MakeScreenSnapshot to WriteWith, which
 * ends by hiding and showing the slot again so that the menu rereads it. The folder is kept as it
 * was given, and the functions that touch the disk normalize the path themselves.
 */
#include "game/Savegame.h"
#include "game/MessageBox.h"

#include <webp/encode.h>

#include <unistd.h>

#include <algorithm>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Texts.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/fonts/FontManager.h"
#include "media/pictures/PictureIO.h"
#include "scene/services/SceneShellService.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"
#include "storage/StandardPaths.h"

namespace {
// The process's savegame folder and the tests' write hook: one object,
// TProcessWide<TSavegameFolder>, made on first use.
struct TSavegameFolder {
  std::u16string directory;
  TSavegameWriteHook writeHook;
};
TSavegameFolder& Folder() { return TProcessWide<TSavegameFolder>::Instance(); }

// Hidden, so that no listing of "savegame*.*" sees a write under way.
constexpr char16_t kTemporaryPrefix[] = u".";
constexpr char16_t kTemporarySuffix[] = u".part";
// On WebP's scale of 0 to 100, where a higher value gives a larger file with less loss.
constexpr float kSnapshotQuality = 85.0f;

// Takes its argument by value because NormalizePath edits in place; the caller's path stays as it
// was.
std::u16string Normalized(std::u16string path) {
  NormalizePath(path);
  return path;
}

// The text after "savegame" up to the first "."; empty when none.
std::u16string_view SlotText(std::u16string_view name) {
  // "savegame03.dat" gives "03", while "savegame.dat" leaves ".dat" and so gives an empty text. A
  // name without a dot gives everything after the prefix, since substr accepts npos as a length.
  constexpr size_t kPrefix = 8;  // "savegame"
  if (name.size() <= kPrefix) return {};
  std::u16string_view rest = name.substr(kPrefix);
  return rest.substr(0, rest.find(u'.'));
}

int32_t LeadingNumber(std::u16string_view text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // Clamped after each digit, so the 64-bit product cannot overflow however long the file name
    // is: the largest intermediate value is INT32_MAX * 10 + 9.
    value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}
}  // namespace

void RemoveStaleSavegameTemporaries(const std::u16string& directory) {
  wxDir dir;
  if (directory.empty() || !DirExists(directory) || !dir.Open(directory)) return;
  // The paths are collected first and removed after the listing, so that the folder does not
  // change while it is being walked.
  std::vector<std::u16string> stale;
  std::u16string name;
  for (bool more = dir.GetFirst(name, u".*", kDirFilesOnly); more; more = dir.GetNext(name)) {
    // Both the prefix and the suffix must fit; other hidden files in the folder are left alone.
    const bool ours = name.starts_with(u".savegame") || name.starts_with(u".bookmark");
    if (ours && name.find(kTemporarySuffix) != std::u16string::npos) stale.push_back(directory + u"/" + name);
  }
  for (const std::u16string& path : stale) {
    if (RemoveFile(path)) PEL_LOG_INFO(u"Removed the unfinished savegame file %s.", ShownPath(path).c_str());
  }
}

// Stores the folder before cleaning it. An empty or missing folder is accepted here: the cleaning
// returns at once, and WriteWith makes the folder when it is first needed.
void SetSavegameDirectory(const std::u16string& directory) {
  Folder().directory = directory;
  RemoveStaleSavegameTemporaries(Normalized(directory));
}

void InitSavegameDirectory() { SetSavegameDirectory(TStandardPaths().GetSavegameDir()); }

const std::u16string& GetSavegameDirectory() { return Folder().directory; }

void SetSavegameWriteHook(TSavegameWriteHook hook) { Folder().writeHook = std::move(hook); }

TMSavegame::TMSavegame(bool bookmark, int32_t slot, int32_t snapshotWidth, int32_t snapshotHeight,
                       TPellucine* database)
    : TSceneSavegame(slot),
      mSnapshot(std::make_unique<TPictureIO>()),
      mSlot(slot),
      mSnapshotWidth(snapshotWidth),
      mSnapshotHeight(snapshotHeight),
      mDatabase(database),
      mBookmark(bookmark) {
  // The path is set although nothing is loaded yet, because ForgetCachedSnapshot does nothing for
  // a picture without one.
  mSnapshot->SetPath(TCompactString(GetSnapshotKey()));
}

namespace {
// Opens a slot's file as the savegame container with the savegame
// password. An empty slot, one with no file, is no error: it is answered
// false without a line in the log.
bool OpenSlotFile(const std::u16string& file) {
  if (!DiskFileExists(file)) return false;
  return OpenSavegameContainer(file, kSavegamePassword);
}
}  // namespace

// Runs while mSnapshot still exists, since members are destroyed after this body; the cache key is
// taken from it.
TMSavegame::~TMSavegame() { ForgetCachedSnapshot(); }

std::u16string TMSavegame::GetSnapshotKey() const {
  return Normalized(FormatString(u"ptp_savepic%d.webp#g#-01#00001#", mSlot));
}

void TMSavegame::ForgetCachedSnapshot() {
  if (TGraphicsInterface* renderer = GetGraphicsInterface(); renderer && mSnapshot->GetPathUtf8().IsSet())
    renderer->RemoveCachedTexture(mSnapshot->GetCacheKey());
}

std::u16string TMSavegame::GetFilePath() const {
  return FormatString(u"%s/%s%s%d.dat", Folder().directory.c_str(), mBookmark ? u"bookmark" : u"savegame",
                      mSlot < 10 ? u"0" : u"", mSlot);
}

bool TMSavegame::Exists() const { return DiskFileExists(Normalized(GetFilePath())); }

// A missing file answers false without a removal being tried.
bool TMSavegame::Delete() {
  const std::u16string path = Normalized(GetFilePath());
  return DiskFileExists(path) && RemoveFile(path);
}

void TMSavegame::ReadInfo() {
  if (OpenSlotFile(Normalized(GetFilePath()))) ReadOpenState();
}

namespace {
// The state entry's key in the open savegame container.
std::u16string StateKey(int32_t slot) { return FormatString(u"ptp_savedata%d.xml#g#-01#00000#", slot); }
}  // namespace

// The slot's container must be open already. The state is read into a local object and only three
// values are kept, so the running game's database is not the target of this read.
bool TMSavegame::ReadOpenState() {
  TPellucineGame state;
  // A damaged state entry leaves the fields empty; the reader logs why.
  const bool read = state.LoadSavegameData(StateKey(mSlot), kSavegamePassword);
  // The fields are assigned even after a failed read, so that values from an earlier read of this
  // slot do not linger.
  const TPelObjRef game = TPelObjRef::FromPointer(state.GetGameObject());
  mName = game.GetString(fid::GameSaveGameName);
  mGameFileName = GetFileNameFromPath(game.GetPath(fid::GameComposedFile));
  mScene = state.GetGameObject()->GetLink(fid::GameCurrentScene).link;
  return read;
}

// Reads the state as ReadOpenState does but discards it, leaving name, game file and scene alone.
// It costs a full read of the state entry, so it is not something to call every frame.
bool TMSavegame::OpenStateReads() const {
  TPellucineGame state;
  return state.LoadSavegameData(StateKey(mSlot), kSavegamePassword);
}

// A call that changes nothing returns early, so the file is read on the change to shown and not on
// repeated calls. The base class gets the new value last; until then IsShown still answers the old
// one.
void TMSavegame::SetShown(bool shown) {
  if (mBookmark || shown == IsShown()) return;
  if (shown) {
    if (OpenSlotFile(Normalized(GetFilePath()))) {
      // The slots' own scene: while a menu is entered it is not the current
      // scene yet.
      TSceneShellService& shell = SceneShell();
      const TPelObjRef font = GetSlotScene().GetLinkedObject(fid::SceneSavegameFont);
      TFontManager* fonts = shell.GetFontManager();
      bool stateReads = false;
      if (!font.IsEmpty() && fonts) {
        stateReads = ReadOpenState();
        // The font is selected before the text is measured, and the name must have been read
        // before that, as the offset depends on both.
        fonts->SelectFont(font, true);
        // Half the picture's width less half the text's: a snapshot 160 wide and a name 100 wide
        // give 80 - 50 = 30. A name wider than the picture gives a negative offset and sticks out
        // evenly on both sides.
        mNameOffset = (mSnapshotWidth >> 1) - (fonts->MeasureText(mName).width >> 1);
      } else {
        stateReads = OpenStateReads();
      }
      // A slot whose savegame does not read shows no snapshot.
      if (stateReads) {
        // The result is dropped because DrawSnapshot asks the picture itself through HasFailed.
        static_cast<void>(mSnapshot->LoadFromFile(GetSnapshotKey(), 0));
      } else {
        mSnapshotFailed = true;
      }
    }
  } else {
    mSnapshot->ReleaseTexture();
    // Must come before the path is cleared: with an empty path ForgetCachedSnapshot returns
    // without removing anything.
    ForgetCachedSnapshot();
    mSnapshot->SetPath(TCompactString());
  }
  TSceneSavegame::SetShown(shown);
}

void TMSavegame::DrawSnapshot(const TMatrix3& transform) {
  if (mBookmark) return;
  // A snapshot that did not decode, or whose savegame does not read, is not
  // tried again every frame.
  if (!mSnapshot->GetTextureEntry() && !mSnapshotFailed && !mSnapshot->HasFailed()) {
    // The file is opened again rather than relied on from SetShown, since the keys are looked up
    // in the container that is open now.
    const std::u16string file = Normalized(GetFilePath());
    if (OpenSlotFile(file) && OpenStateReads()) {
      static_cast<void>(mSnapshot->LoadFromFile(GetSnapshotKey(), 0));
    } else {
      mSnapshotFailed = true;
    }
  }
  if (mSnapshotFailed) return;
  mSnapshot->SetPosition(GetPicturePosition());
  mSnapshot->Draw(transform, 1.0f, TColorBytes(), 1.0f, nullptr);
}

// Draws the name last read by ReadOpenState and touches no file. The font is selected on each
// call, so the drawing does not depend on what was selected before.
void TMSavegame::DrawName(const TMatrix3& transform) {
  TSceneShellService& shell = SceneShell();
  const TPelObjRef font = GetSlotScene().GetLinkedObject(fid::SceneSavegameFont);
  TFontManager* fonts = shell.GetFontManager();
  if (font.IsEmpty() || !fonts) return;
  fonts->SelectFont(font, true);
  fonts->DrawText(transform, mName, 0, GetNamePosition(), 1.0f);
}

// The picture is made before any file is touched, so a failure here leaves the slot's file alone.
// A bookmark needs no picture and can be written without a renderer.
TResult<void> TMSavegame::Write(TMemoryBuffer& state) {
  if (mBookmark) return WriteWith(state, nullptr);
  TMemoryBuffer snapshot;
  // A savegame made with the size -1 by -1 gets a picture of one pixel.
  if (!MakeScreenSnapshot(std::max(mSnapshotWidth, 1), std::max(mSnapshotHeight, 1), snapshot)) {
    PEL_LOG_WARNING(u"SaveGame: Saving snapshot failed");
    return TError(EErrorCode::Internal,
                  u"There was no picture of the screen to keep with the savegame " + ShownPath(GetFilePath()) + u".");
  }
  return WriteWith(state, &snapshot);
}

namespace {
// Why a savegame could not be written into the folder: what a player can
// mend.
std::u16string WriteFailureReason(const std::u16string& directory) {
  // Called after a failure, this looks at the folder as it is now. The checks run from the
  // definite to the vague: a missing folder, then one without write permission, and the disk only
  // as what remains.
  const std::string folder = ToUtf8(ToPathFormat(directory, 1));
  std::u16string shown = ShownPath(directory);
  // The trailing slash is dropped for display, except when the path is the root "/" itself.
  if (shown.size() > 1 && shown.back() == u'/') shown.pop_back();
  if (!DirExists(directory)) return u"the folder " + shown + u" could not be made";
  if (::access(folder.c_str(), W_OK) != 0) return u"the folder " + shown + u" is not writable";
  return u"the disk may be full";
}
}  // namespace

TResult<void> TMSavegame::WriteWith(TMemoryBuffer& state, TMemoryBuffer* snapshotWebP) {
  const std::u16string target = Normalized(GetFilePath());
  const std::u16string directory = GetPathDirectory(target);
  // The result is not checked here: if the folder cannot be made, the build below fails and
  // WriteFailureReason finds the folder missing.
  if (!directory.empty() && !DirExists(directory)) MakeDirectoryTree(directory, 0777);
  // The temporary lies in the target's own folder so that the rename stays within one directory
  // and needs no copying of data.
  const std::u16string temporary =
      directory + u"/" + kTemporaryPrefix + GetFileNameFromPath(target) + kTemporarySuffix;

  TComposedFile container;
  container.ResetForBuild(-1, 'g', true);
  std::u16string key;
  // The order of the two calls matters: the state is entry 0 and the snapshot entry 1, the numbers
  // with which StateKey ("#00000#") and GetSnapshotKey ("#00001#") end.
  container.AddBuffer(state, u"", key, 0);
  if (snapshotWebP && snapshotWebP->GetSize() > 0) container.AddBuffer(*snapshotWebP, u"", key, 0);
  bool written = container.BuildTo(temporary, kSavegamePassword, nullptr, nullptr);
  // The hook is asked only about a completely built file; its refusal takes the same path as a
  // failed build or rename.
  if (const TSavegameWriteHook& hook = Folder().writeHook; written && hook) {
    std::u16string systemPath = temporary;
    std::replace(systemPath.begin(), systemPath.end(), u'\\', u'/');
    written = hook(systemPath);
  }
  // Until this step the old savegame is still in place under its name.
  if (written) written = RenameFile(temporary, target);
  if (!written) {
    RemoveFile(temporary);
    PEL_LOG_WARNING(u"SaveGame: Write to disk failed");
    return TError(EErrorCode::WriteFailed,
                  u"The savegame " + ShownPath(target) + u" could not be written: " + WriteFailureReason(directory) + u".");
  }
  // The new name and snapshot, not the cached ones of the file before.
  ForgetCachedSnapshot();
  // SetShown ignores a call that changes nothing, so the slot must be hidden before showing it
  // reads the new file. A savegame that was hidden ends up shown; for a bookmark both calls do
  // nothing.
  SetShown(false);
  SetShown(true);
  return Success();
}

// The list is emptied first, so a failed call leaves no old slots in it. Two files such as
// "savegame03.dat" and "savegame3.bak" both yield 3.
bool ListSavegameSlotsIn(const std::u16string& directory, std::vector<int32_t>& slots) {
  slots.clear();
  wxDir dir;
  if (directory.empty() || !DirExists(directory) || !dir.Open(directory)) return false;
  std::u16string name;
  for (bool more = dir.GetFirst(name, u"savegame*.*", kDirFilesOnly); more; more = dir.GetNext(name)) {
    const std::u16string_view text = SlotText(name);
    if (!text.empty()) slots.push_back(LeadingNumber(text));
  }
  std::sort(slots.begin(), slots.end());
  return !slots.empty();
}

bool ListSavegameSlots(std::vector<int32_t>& slots) {
  return ListSavegameSlotsIn(Normalized(Folder().directory), slots);
}

// Stops at the first match and does not look at the number, so "savegame.dat" counts here although
// ListSavegameSlots skips it.
bool AnySavegameExists() {
  const std::u16string directory = Normalized(Folder().directory);
  wxDir dir;
  if (directory.empty() || !DirExists(directory) || !dir.Open(directory)) return false;
  std::u16string name;
  return dir.GetFirst(name, u"savegame*.*", kDirFilesOnly);
}

void ShowSavegameFailure(const TError& error, bool saving, bool scriptsHearEngineEvents) {
  if (error.Code() == EErrorCode::NotFound || (!saving && scriptsHearEngineEvents)) return;
  // Get, unlike the Instance used for the folder, may answer null, and then the failure goes
  // unshown.
  TMessageBox* box = TProcessWide<TMessageBox>::Get();
  if (!box) return;
  if (saving) {
    box->Show(u"The game was not saved",
              error.Describe() + u"\nThe savegame saved there before is kept. The game goes on.");
  } else {
    box->Show(u"The savegame was not loaded", error.Describe() + u"\nThe game goes on where it was.");
  }
}

std::u16string BuildSavegameName(const TPelObjRef& scene, const std::tm* localTime) {
  const TPelObjRef sceneName = scene.GetLinkedObject(fid::SceneName);
  std::u16string name = GetTextInCurrentLanguage(sceneName.Get());
  if (!localTime) return name;
  // std::tm counts months from 0 and years from 1900: tm_mon 2 and tm_year 124 become "3.2024".
  name += FormatString(u" %d.%d.%d, %d:%s%dh", localTime->tm_mday, localTime->tm_mon + 1,
                       localTime->tm_year + 1900, localTime->tm_hour, localTime->tm_min < 10 ? u"0" : u"",
                       localTime->tm_min);
  return name;
}

bool MakeScreenSnapshot(int32_t width, int32_t height, TMemoryBuffer& webp) {
  const TGraphicsInterface* renderer = GetGraphicsInterface();
  if (!renderer) return false;
  const TCapturedPixels& screen = renderer->GetScreenPicture();
  // The copying below indexes the pixels without further checks, so a capture with fewer than
  // three bytes for each pixel is refused here.
  if (!screen.IsLoaded() || screen.width <= 0 || screen.height <= 0 ||
      screen.rgb.size() < static_cast<size_t>(screen.width) * screen.height * 3)
    return false;
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Nearest pixels, and the rows top down (the capture has the bottom row
  // first).
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y) {
    // With a capture 1080 high and a snapshot 270 high, row 0 takes capture row 1079 and row 269
    // takes 1079 - 1076 = 3. The quotient stays below screen.height, so sy never becomes negative;
    // the product is 64-bit to avoid overflow.
    const int64_t sy = screen.height - 1 - static_cast<int64_t>(y) * screen.height / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = static_cast<int64_t>(x) * screen.width / width;
      const uint8_t* from = &screen.rgb[static_cast<size_t>((sy * screen.width + sx) * 3)];
      std::copy(from, from + 3, &rgb[(static_cast<size_t>(y) * width + x) * 3]);
    }
  }
  uint8_t* encoded = nullptr;
  // The stride is width * 3 because the rows are packed without padding. The encoder allocates the
  // output, which has to be released with WebPFree on each path.
  const size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, kSnapshotQuality, &encoded);
  if (size == 0 || !encoded) {
    WebPFree(encoded);
    return false;
  }
  // Cleared only after the encoding succeeded, so a failure before this point leaves the caller's
  // buffer as it was.
  webp.Clear();
  webp.AppendBytes(encoded, size);
  WebPFree(encoded);
  return !webp.HasFailed();
}
