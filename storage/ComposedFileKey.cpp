/*
 * Reads container keys backwards from the end of a path. The last 13 characters decide between the
 * lettered, numbered and whole forms, so the real extension in front may have any length. One
 * switch maps letters to kinds and another maps kinds back; no state is kept and no file is
 * touched.
 */
#include "storage/ComposedFileKey.h"

#include "foundation/WideString.h"

namespace {
// The key sits at the end of the text after the last "."; a path without any
// "." is examined whole. (The path helpers' extension is empty in that case,
// which would hide keys written for files without an extension.)
std::u16string_view KeyExtension(std::u16string_view path) {
  size_t dot = path.rfind(u'.');
  return dot == std::u16string_view::npos ? path : path.substr(dot + 1);
}

int32_t NumberOf(std::u16string_view text) {
  int32_t value = 0;
  ToLong(text, value, 10);
  return value;
}

int32_t KindOfLetter(char16_t letter) {
  switch (letter) {
    case u'p': return kComposedMain;
    case u's': return kComposedScenes;
    case u'c': return kComposedCharacters;
    case u'm': return kComposedMovies;
    case u'g': return kComposedSavegame;
    case u'i': return kComposedInterfaces;
    case u'o': return kComposedGameFiles;
    default: return -1;
  }
}
}  // namespace

bool ParseComposedFileKey(std::u16string_view path, ComposedFileKey& key) {
  std::u16string_view e = KeyExtension(path);
  const size_t n = e.size();
  // At least 13 characters keep the index n - 13 used below in range.
  if (n < 13 || e[n - 1] != u'#') return false;

  // "png#012#000004#" has n = 15 and "#" at n - 12 = 3. With four digits that "#" moves to n - 13,
  // where the lettered form has one too; n - 11 then separates them, being "#" only after a
  // letter.
  if (e[n - 12] == u'#' || (e[n - 13] == u'#' && e[n - 11] != u'#')) {
    std::u16string_view entry = e.substr(n - 7, 6);
    std::u16string_view number = e[n - 13] == u'#' ? e.substr(n - 12, 4) : e.substr(n - 11, 3);
    key.containerNumber = NumberOf(number);
    if (entry[0] == u'm') {
      key.kind = kComposedNumberedWhole;
    } else {
      key.entryIndex = NumberOf(entry);
      key.kind = kComposedNumberedEntry;
    }
    return true;
  }
  if (e[n - 13] != u'#') return false;
  int32_t kind = KindOfLetter(e[n - 12]);
  // Leaving before the first assignment keeps the caller's key unchanged.
  if (kind < 0) return false;
  key.entryIndex = NumberOf(e.substr(n - 6, 5));
  key.containerNumber = NumberOf(e.substr(n - 10, 3));
  key.kind = kind;
  return true;
}

char16_t ComposedFileKindLetter(int32_t kind) {
  switch (kind) {
    case kComposedScenes: return u's';
    case kComposedCharacters: return u'c';
    case kComposedMovies: return u'm';
    case kComposedSavegame: return u'g';
    case kComposedInterfaces: return u'i';
    case kComposedGameFiles: return u'o';
    // Numbered kinds land here too, so a kind does not always survive the way to a letter and
    // back.
    default: return u'p';
  }
}
