// Natural languages by small integer id: a locale code ("af_ZA", "ab",
// "sr_RS@latin") and an English name per id, and the id of the user's
// interface language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TLanguageRow {
  int32_t id;
  const char* code;  // ASCII, empty for a few rows
  const char* name;  // ASCII English name
  // Windows primary language (low 10 bits of a Windows language id) and
  // sublanguage (high 6 bits); 0 and 0 when the row has none.
  int32_t windowsLanguage;
  int32_t windowsSublanguage;
};

inline constexpr size_t kLanguageRowCount = 234;
// In lookup order; ids 166 and 167 occur twice.
extern const TLanguageRow kLanguageRows[kLanguageRowCount];

// Fills the process-wide list on first use; later calls change nothing.
void InitLanguageTable();
// Number of rows in the list (0 before the first lookup).
size_t GetLanguageTableSize();

// Code and name of the first row with this id; empty for an unknown id or
// an empty code.
std::u16string GetLanguageCode(int32_t id);
std::u16string GetLanguageName(int32_t id);
// Id of the first row carrying the Windows pair of the user's interface
// language; 0 when none does or the language is unknown.
int32_t GetSystemLanguageId();

// The interface language as a Windows language id (language | sub << 10),
// derived from the POSIX locale: the first non-empty of LC_ALL, LC_MESSAGES
// and LANG. 0 for "C", "POSIX", an unset locale or an unknown language.
int32_t GetUserInterfaceLanguage();
// The same for one locale name such as "de_DE.UTF-8" or "sr_RS@latin".
int32_t WindowsLanguageFromLocale(std::string_view locale);
// First row whose Windows pair equals that of a Windows language id; 0 for
// none. Rows without a pair never match.
int32_t LanguageIdFromWindowsLanguage(int32_t windowsLanguageId);
