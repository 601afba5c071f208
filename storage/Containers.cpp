/*
 * Holds one table of open containers and turns keys into containers, entries, open files or file
 * paths. The packed-game flag has to be set by opening the main container first, because opening
 * the part and numbered containers does nothing without it. After that a key is parsed, its kind
 * and number select a container from the table, and the container serves the entry. Movie parts
 * are the exception: they have no container object, only a file path derived from a common base
 * path.
 */
#include "storage/Containers.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "foundation/Error.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileKey.h"
#include "storage/File.h"

namespace {
using ContainerArray = std::vector<std::unique_ptr<TComposedFile>>;

// The arrays hold pointers, so a container keeps its address while its array grows; clearing the
// array destroys it.
struct TContainerTable {
  TComposedFile main;
  TComposedFile gameFiles;
  TComposedFile savegame;
  ContainerArray scenes;
  ContainerArray characters;
  ContainerArray interfaces;
  ContainerArray numbered;
  std::u16string movieBasePath;
  // Written by the preload on the main thread; read from loader threads too.
  std::atomic<bool> packed{false};
};

// Built on the first call, which C++ makes safe when several threads arrive together. That covers
// construction only; the containers and arrays inside have no lock here.
TContainerTable& Table() {
  static TContainerTable table;
  return table;
}

// With three parts, 0 to 2 select a part and both 3 and -1 give null. With a single part, 0 and -1
// both give it, so keys written either way resolve.
TComposedFile* PartContainer(ContainerArray& array, int32_t number) {
  const int32_t count = static_cast<int32_t>(array.size());
  if (number >= 0 && number < count) return array[static_cast<size_t>(number)].get();
  if (number == -1 && count == 1) return array[0].get();
  return nullptr;
}

// Earlier parts are destroyed even when the count is 0, so pointers to them must not be kept
// across this call. Every object exists before the first is opened, and a part that fails to open
// keeps its slot, so later part numbers do not shift.
void OpenPartArray(ContainerArray& array, int32_t count, std::u16string_view path,
                   std::u16string_view password, int32_t kind) {
  array.clear();
  if (count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    array.push_back(std::make_unique<TComposedFile>());
    array.back()->SetKind(kind);
  }
  // A part that cannot be read has logged it and told the missing-container
  // hook; its entries then fail to open one by one.
  if (count == 1) {
    static_cast<void>(array[0]->Open(path, password, -1));
    return;
  }
  for (int32_t i = 0; i < count; ++i) static_cast<void>(array[static_cast<size_t>(i)]->Open(path, password, i));
}

// Works on a local file object and leaves the table alone. A file shorter than four bytes fails
// the length test and counts as not packed.
bool ReadsAsPackedGame(std::u16string_view gamePath) {
  TFile probe;
  char magic[4] = {};
  if (!probe.OpenInContainer(gamePath, u"", 0, 4)) return false;
  return probe.Read(magic, 4) == 4 && std::memcmp(magic, "PEL3", 4) == 0;
}

// Derives the path from the number alone: part 7 gets the extension "pv007". Neither the number of
// movie parts nor the existence of the file is checked, and outPath stays untouched when false is
// returned.
bool MoviePartPath(const ComposedFileKey& key, std::u16string& outPath) {
  if (key.kind != kComposedMovies || key.containerNumber < 0) return false;
  outPath = Table().movieBasePath;
  SetFileExtension(outPath, FormatString(u"pv%03d", key.containerNumber));
  return true;
}
}  // namespace

TComposedFile* FindContainerForKey(const ComposedFileKey& key) {
  TContainerTable& table = Table();
  switch (key.kind) {
    case kComposedMain: return &table.main;
    case kComposedScenes: return PartContainer(table.scenes, key.containerNumber);
    case kComposedCharacters: return PartContainer(table.characters, key.containerNumber);
    case kComposedInterfaces: return PartContainer(table.interfaces, key.containerNumber);
    case kComposedSavegame: return &table.savegame;
    case kComposedGameFiles: return &table.gameFiles;
    case kComposedNumberedEntry:
    case kComposedNumberedWhole: {
      // Key numbers start at 1 and the vector at 0, so "#012#" selects index 11; number 0 gives
      // null.
      const int32_t n = key.containerNumber;
      if (n >= 1 && n <= static_cast<int32_t>(table.numbered.size()))
        return table.numbered[static_cast<size_t>(n - 1)].get();
      return nullptr;
    }
    default: return nullptr;
  }
}

// A whole-container key carries no entry, so its index reaches GetEntry as -1.
const ComposedFileEntry* GetEntryForKey(std::u16string_view path) {
  ComposedFileKey key;
  if (!ParseComposedFileKey(path, key)) return nullptr;
  TComposedFile* container = FindContainerForKey(key);
  if (!container) return nullptr;
  return container->GetEntry(key.entryIndex);
}

// Text that parses as a key is looked up in the containers only, with no fallback to a disk file
// of that name. Failures come back as NotFound without being logged here, which suits callers that
// expect some files to be absent; Open adds the logging.
TResult<void> TFile::TryOpen(std::u16string_view pathOrKey) {
  std::u16string path(pathOrKey);
  ComposedFileKey key;
  if (!ParseComposedFileKey(path, key)) {
    if (path.empty()) return TError(EErrorCode::NotFound, u"");
    SetPath(path);
    if (!OpenRead(path)) return TError(EErrorCode::NotFound, FormatString(u"%s could not be opened", path.c_str()));
    return Success();
  }
  TComposedFile* container = FindContainerForKey(key);
  if (!container)
    return TError(EErrorCode::NotFound, FormatString(u"Could not find container for file '%s'", path.c_str()));
  // The container logs a directory it cannot read.
  if (!container->OpenEntry(*this, path, key.entryIndex))
    return TError(EErrorCode::NotFound, FormatString(u"Could not open file '%s' in container '%s'", path.c_str(),
                                                     container->GetPath().c_str()));
  return Success();
}

bool TFile::Open(std::u16string_view pathOrKey) {
  TResult<void> result = TryOpen(pathOrKey);
  if (!result) LogError(result.Error());
  return result.Ok();
}

bool PelFileExists(std::u16string_view path) {
  if (IsPackedGame()) return path.find(u'#') != std::u16string_view::npos;
  return FileExists(std::u16string(path));
}

bool IsPackedGame() { return Table().packed.load(std::memory_order_acquire); }

bool IsPackedGameFile(std::u16string_view gamePath) { return ReadsAsPackedGame(gamePath); }

bool OpenMainContainer(std::u16string_view gamePath, std::u16string_view password) {
  TContainerTable& table = Table();
  // The flag records what the file looks like, not that opening it worked: it stays set when the
  // Open below fails. It is also stored before the directory is read, so another thread seeing it
  // cannot conclude that the main container is ready.
  table.packed.store(ReadsAsPackedGame(gamePath), std::memory_order_release);
  table.main.SetKind(kComposedMain);
  return table.main.Open(gamePath, password, -1);
}

void OpenPartContainers(std::u16string_view password, int32_t gameFilesCount,
                        std::u16string_view gameFilesPath, int32_t sceneCount,
                        std::u16string_view scenePath, int32_t characterCount,
                        std::u16string_view characterPath, int32_t interfaceCount,
                        std::u16string_view interfacePath, int32_t movieCount,
                        std::u16string_view movieBasePath) {
  if (!IsPackedGame()) return;
  TContainerTable& table = Table();
  // A count of 0 leaves the game files container as it was, unlike the arrays below, which are
  // emptied. The count is otherwise unused, since there is one container of this kind.
  if (gameFilesCount > 0) {
    table.gameFiles.SetKind(kComposedGameFiles);
    static_cast<void>(table.gameFiles.Open(gameFilesPath, password, -1));  // logged as the parts are
  }
  OpenPartArray(table.scenes, sceneCount, scenePath, password, kComposedScenes);
  OpenPartArray(table.characters, characterCount, characterPath, password, kComposedCharacters);
  OpenPartArray(table.interfaces, interfaceCount, interfacePath, password, kComposedInterfaces);
  // Movie parts are not opened; keeping the base path is enough for MoviePartPath to name them
  // later.
  if (movieCount >= 1) table.movieBasePath = movieBasePath;
}

// Position in the list fixes the key number: paths[0] answers to 1. A slot is added for each path
// whatever Open returns, so one bad file does not renumber those after it.
void OpenNumberedContainers(std::u16string_view password, const std::vector<std::u16string>& paths) {
  if (!IsPackedGame()) return;
  ContainerArray& numbered = Table().numbered;
  numbered.clear();
  for (const std::u16string& path : paths) {
    numbered.push_back(std::make_unique<TComposedFile>());
    numbered.back()->SetKind(kComposedNumberedEntry);
    static_cast<void>(numbered.back()->Open(path, password, -2));  // read on first use
  }
}

// Does not depend on the packed-game flag, so it also works in an unpacked game. The same object
// is reused for each savegame.
bool OpenSavegameContainer(std::u16string_view path, std::u16string_view password) {
  TComposedFile& savegame = Table().savegame;
  savegame.SetKind(kComposedSavegame);
  return savegame.Open(path, password, -1);
}

TComposedFile& GetMainContainer() { return Table().main; }
TComposedFile& GetGameFilesContainer() { return Table().gameFiles; }
TComposedFile& GetSavegameContainer() { return Table().savegame; }

// Pointers from FindContainerForKey to these parts are invalid afterwards, and keys to them find
// no container until OpenPartContainers runs again. The movie base path and numbered containers
// stay.
void ReleasePartContainers() {
  TContainerTable& table = Table();
  table.scenes.clear();
  table.characters.clear();
  table.interfaces.clear();
}

void ResetAllContainers() {
  TContainerTable& table = Table();
  ReleasePartContainers();
  table.numbered.clear();
  table.movieBasePath.clear();
  table.packed.store(false, std::memory_order_release);
  // The single containers are members of the table and are emptied in place, so references from
  // the getters remain valid.
  for (TComposedFile* single : {&table.main, &table.gameFiles, &table.savegame}) single->Reset();
}

// "ogv#003#m00000#" gives the path of the third numbered container; a movie key gives its part
// file. Keys to single entries return false, as an entry has no file of its own.
bool GetContainerFilePath(std::u16string_view key, std::u16string& outPath) {
  ComposedFileKey parsed;
  if (!ParseComposedFileKey(key, parsed)) return false;
  if (parsed.kind == kComposedNumberedWhole) {
    TComposedFile* container = FindContainerForKey(parsed);
    if (!container) return false;
    outPath = container->GetPath();
    return true;
  }
  return MoviePartPath(parsed, outPath);
}

// The change is made in the file on disk, so a second call with the same password restores it and
// calls must come in pairs. outPath is already set when the transform itself fails.
bool TransformMoviePart(std::u16string_view key, std::u16string& outPath,
                        std::u16string_view password) {
  ComposedFileKey parsed;
  if (!ParseComposedFileKey(key, parsed) || !MoviePartPath(parsed, outPath)) return false;
  return TransformFileHeader(outPath, password);
}

bool TransformMoviePartFile(std::u16string_view key, std::u16string_view password) {
  std::u16string path;
  return TransformMoviePart(key, path, password);
}

// Movie keys return false here because no container stands behind them.
bool ExtractEntryByKey(std::u16string_view key, std::u16string& outPath, std::u16string_view name,
                       std::u16string_view extension) {
  ComposedFileKey parsed;
  if (!ParseComposedFileKey(key, parsed)) return false;
  TComposedFile* container = FindContainerForKey(parsed);
  if (!container) return false;
  return container->ExtractEntry(parsed.entryIndex, outPath, name, extension);
}
