// Container keys: inside a packed game a file is named by its path with the
// container and entry appended to the extension, in one of three forms:
//   lettered  "png#s#002#00017#"   kind by letter, part number, entry
//   numbered  "png#012#000004#"    (or 4 number digits) entry of container 12
//   whole     "ogv#003#m00000#"    numbered container 3 as a whole
// Lettered part numbers count from 0 (-1 = the only container of its kind);
// numbered containers count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum ComposedFileKind : int32_t {
  kComposedMain = 0,          // "p", the game package itself
  kComposedScenes = 1,        // "s"
  kComposedCharacters = 2,    // "c"
  kComposedMovies = 3,        // "m", separate movie part files
  kComposedSavegame = 4,      // "g"
  kComposedInterfaces = 5,    // "i"
  kComposedGameFiles = 6,     // "o"
  kComposedNumberedEntry = 7, // entry of a numbered container
  kComposedNumberedWhole = 8, // a numbered container as a whole
};

struct ComposedFileKey {
  int32_t entryIndex = -1;  // not set by the whole-container form
  int32_t containerNumber = 0;
  int32_t kind = 0;
};

// True when the path is a key; fills `key`. Numbers are read like strtol
// ("-01" is -1) and never make the parse fail; an unknown letter does.
bool ParseComposedFileKey(std::u16string_view path, ComposedFileKey& key);

// The key letter of a kind ('p' for kinds without a letter of their own).
char16_t ComposedFileKindLetter(int32_t kind);
