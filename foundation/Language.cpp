/*
 * Translates between three ways to name a language: the table's own ids, Windows language ids and
 * POSIX locale names. Lookups by id or Windows id go through a process-wide list that
 * InitLanguageTable fills once, while locale lookups scan the constant kLanguageRows directly. For
 * the user's language, the environment gives a locale name, which becomes a Windows id and then a
 * table id.
 */
#include "foundation/Language.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/TextConvert.h"

namespace {

// A function-local static is built on first use, so the list also works when called during the
// start-up of other globals.
std::vector<TLanguageRow>& LanguageList() {
  static std::vector<TLanguageRow> list;
  return list;
}

// The list does not change after the first fill, so the returned pointer stays good and reading
// needs no lock.
const TLanguageRow* FindById(int32_t id) {
  InitLanguageTable();
  for (const TLanguageRow& row : LanguageList()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The pieces of "language[_TERRITORY][.codeset][@modifier]".
struct LocaleName {
  std::string language;   // lower case
  std::string territory;  // upper case
  std::string modifier;   // lower case
};

// Example: "sr_RS.UTF-8@latin" gives "sr", "RS" and "latin"; the codeset is skipped up to the '@'.
// Only '_' separates the territory, so "de-DE" stays one piece.
LocaleName SplitLocale(std::string_view locale) {
  LocaleName out;
  std::string* part = &out.language;
  bool inCodeset = false;
  for (char ch : locale) {
    // std::toupper and std::tolower are undefined for negative values, which a plain char above
    // 127 can have.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '_' && part == &out.language && !inCodeset) {
      part = &out.territory;
    } else if (ch == '.') {
      inCodeset = true;
    } else if (ch == '@') {
      inCodeset = false;
      part = &out.modifier;
    } else if (!inCodeset) {
      *part += static_cast<char>(part == &out.territory ? std::toupper(c) : std::tolower(c));
    }
  }
  return out;
}

// Example: the pair 26/3 gives 26 + 3 * 1024 = 3098.
int32_t MakeWindowsLanguage(int32_t language, int32_t sublanguage) {
  return language | (sublanguage << 10);
}

// Where the first table row for a POSIX locale does not carry the pair
// Windows uses for it: Serbian shares its primary language with Croatian,
// whose pair 26/1 the older "Serbian" row also carries.
struct LocaleOverride {
  const char* language;
  const char* modifier;
  int32_t windowsLanguage;
  int32_t windowsSublanguage;
};
constexpr LocaleOverride kOverrides[] = {
    {"sr", "", 26, 3},       {"sr", "cyrillic", 26, 3}, {"sr", "latin", 26, 2},
    {"uz", "cyrillic", 67, 2}, {"az", "cyrillic", 44, 2}, {"no", "", 20, 1},
};

// Skips rows without a pair, so a later row with the same code can still supply one.
const TLanguageRow* FindRowWithPairByCode(const std::string& code) {
  for (const TLanguageRow& row : kLanguageRows) {
    if (row.windowsLanguage != 0 && code == row.code) return &row;
  }
  return nullptr;
}

}  // namespace

void InitLanguageTable() {
  static std::once_flag once;
  std::call_once(once, [] { LanguageList().assign(std::begin(kLanguageRows), std::end(kLanguageRows)); });
}

// Does not fill the list itself, unlike the lookups by id.
size_t GetLanguageTableSize() { return LanguageList().size(); }

std::u16string GetLanguageCode(int32_t id) {
  const TLanguageRow* row = FindById(id);
  return row ? MakeWideFromUtf8(row->code) : std::u16string();
}

std::u16string GetLanguageName(int32_t id) {
  const TLanguageRow* row = FindById(id);
  return row ? MakeWideFromUtf8(row->name) : std::u16string();
}

int32_t LanguageIdFromWindowsLanguage(int32_t windowsLanguageId) {
  // Reverses MakeWindowsLanguage: 3098 gives language 26 and sublanguage 3. Bits above the low 16
  // are ignored.
  const int32_t language = windowsLanguageId & 0x3FF;
  const int32_t sublanguage = (windowsLanguageId & 0xFFFF) >> 10;
  // Rows without a pair hold 0/0, which must not stand for "no language".
  if (language == 0) return 0;
  InitLanguageTable();
  for (const TLanguageRow& row : LanguageList()) {
    if (row.windowsLanguage == language && row.windowsSublanguage == sublanguage) return row.id;
  }
  return 0;
}

int32_t WindowsLanguageFromLocale(std::string_view locale) {
  const LocaleName name = SplitLocale(locale);
  // SplitLocale has already lowered the case and cut the codeset, so "C.UTF-8" and "POSIX" are
  // caught here too.
  if (name.language.empty() || name.language == "c" || name.language == "posix") return 0;

  // The territory plays no part here, and the modifier must match exactly: "sr_RS@latin" gives
  // 26/2, while an unlisted modifier falls through to the table.
  for (const LocaleOverride& o : kOverrides) {
    if (name.language == o.language && name.modifier == o.modifier) {
      return MakeWindowsLanguage(o.windowsLanguage, o.windowsSublanguage);
    }
  }

  // Most specific code first: "ll_TT@mod", "ll_TT", "ll".
  std::vector<std::string> codes;
  if (!name.territory.empty()) {
    if (!name.modifier.empty()) codes.push_back(name.language + "_" + name.territory + "@" + name.modifier);
    codes.push_back(name.language + "_" + name.territory);
  }
  codes.push_back(name.language);
  for (const std::string& code : codes) {
    if (const TLanguageRow* row = FindRowWithPairByCode(code)) {
      return MakeWindowsLanguage(row->windowsLanguage, row->windowsSublanguage);
    }
  }

  // A known language in a region the table lacks: its default sublanguage.
  const std::string prefix = name.language + "_";
  for (const TLanguageRow& row : kLanguageRows) {
    if (row.windowsLanguage != 0 && std::string_view(row.code).starts_with(prefix)) {
      return MakeWindowsLanguage(row.windowsLanguage, 1);
    }
  }
  return 0;
}

int32_t GetUserInterfaceLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides alone: with LC_ALL=C the result is 0, whatever LANG
    // says.
    if (value && *value) return WindowsLanguageFromLocale(value);
  }
  return 0;
}

int32_t GetSystemLanguageId() { return LanguageIdFromWindowsLanguage(GetUserInterfaceLanguage()); }
