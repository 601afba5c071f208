// The process-wide containers that keys point into, the packed-game flag and
// the part files of a game. The single containers (main, game files,
// savegame) live for the whole process; the scene, character and interface
// arrays are made by OpenPartContainers and released with the game control;
// the numbered containers live until exit. Filled and released on the main
// thread; lookups only read the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TComposedFile;
struct ComposedFileEntry;
struct ComposedFileKey;

// The container a key points into, or null (movie keys, numbers out of
// range, a "-01" part number when there are several containers of the kind).
TComposedFile* FindContainerForKey(const ComposedFileKey& key);
// Parses the key, finds the container and its entry (reading the directory
// when needed); null when a step fails.
const ComposedFileEntry* GetEntryForKey(std::u16string_view path);

// In a packed game: true exactly when the path contains "#" (nothing is
// looked at); otherwise whether the file exists.
bool PelFileExists(std::u16string_view path);
bool IsPackedGame();
// True when the file begins with "PEL3"; changes nothing.
bool IsPackedGameFile(std::u16string_view gamePath);

// Sets the packed-game flag from the file's first bytes and opens the main
// container, reading its directory now.
[[nodiscard]] bool OpenMainContainer(std::u16string_view gamePath, std::u16string_view password);
// Only in a packed game. A count of 1 opens the single container of the
// kind now; more open numbered parts (extension + "%03ld") read on first use.
void OpenPartContainers(std::u16string_view password, int32_t gameFilesCount,
                        std::u16string_view gameFilesPath, int32_t sceneCount,
                        std::u16string_view scenePath, int32_t characterCount,
                        std::u16string_view characterPath, int32_t interfaceCount,
                        std::u16string_view interfacePath, int32_t movieCount,
                        std::u16string_view movieBasePath);
// Only in a packed game: container i of the list (paths used as they are),
// read on first use. Replaces an earlier list.
void OpenNumberedContainers(std::u16string_view password, const std::vector<std::u16string>& paths);
[[nodiscard]] bool OpenSavegameContainer(std::u16string_view path, std::u16string_view password);
TComposedFile& GetMainContainer();
TComposedFile& GetGameFilesContainer();
TComposedFile& GetSavegameContainer();
// Releases the scene, character and interface arrays (their counts become 0).
void ReleasePartContainers();
// Everything back to the start-up state: part and numbered containers
// released, the single containers emptied, the packed-game flag and the movie
// base path cleared. For shutdown and tests.
void ResetAllContainers();

// Kind 8: the numbered container's file; kind 3: the movie part file (the
// movie base path with the extension "pv%03d" of the number).
bool GetContainerFilePath(std::u16string_view key, std::u16string& outPath);
// Movie keys only: transforms the first 300 bytes of the part file in place
// (its own inverse); the part file path goes to outPath.
bool TransformMoviePart(std::u16string_view key, std::u16string& outPath,
                        std::u16string_view password);
bool TransformMoviePartFile(std::u16string_view key, std::u16string_view password);
// Copies the key's entry into a new temporary file (see MakeTempPath).
bool ExtractEntryByKey(std::u16string_view key, std::u16string& outPath, std::u16string_view name,
                       std::u16string_view extension);
