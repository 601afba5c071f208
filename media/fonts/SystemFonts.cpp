/*
 * Asks fontconfig for the installed fonts sorted by closeness to a face name and returns the path
 * of the first one with a family that starts with that name. The configuration is loaded and
 * destroyed within each call, so a repeated lookup pays for the loading again. A failure at any
 * step leaves the result empty.
 */
#include "media/fonts/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstring>

namespace {

bool StartsWithNoCase(const char* text, const std::string& prefix) {
  for (size_t i = 0; i < prefix.size(); ++i) {
    // A family shorter than the name ends here, before text is read past its terminator. An empty
    // name never enters the loop and so matches.
    if (text[i] == 0) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The file of the first font of the set one of whose families begins with
// the name; "" when none does.
std::string FirstMatch(const FcFontSet* fonts, const std::string& faceName) {
  if (!fonts) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      if (family && StartsWithNoCase(reinterpret_cast<const char*>(family), faceName)) {
        return reinterpret_cast<const char*>(file);
      }
    }
  }
  return {};
}

}  // namespace

std::string FindSystemFontFile(const std::string& faceName) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string result;
  FcPattern* pattern = faceName.empty()
                           ? FcPatternCreate()
                           : FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, faceName.c_str(), nullptr);
  if (pattern) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &res);
    if (sorted) {
      // Substitution may put other families first: the name rule decides.
      result = FirstMatch(sorted, faceName);
      // The file string belongs to the patterns of this set; result already holds its own copy.
      FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  return result;
}
