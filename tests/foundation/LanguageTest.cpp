/*
 * Checks the language table and the ways into it: from an id to its code and name, from a Windows
 * language pair to an id, and from a POSIX locale name to such a pair. The system language runs
 * through the whole chain, starting at the locale environment variables. 0 stands for "no
 * language" throughout. The environment tests use a fixture, because those variables belong to the
 * whole process.
 */
#include "foundation/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

TEST(Language, TableHasAllRowsInOrder) {
  // Ids 2 to 233 are 232 values; 166 and 167 have two rows each, which makes 234. A row's index is
  // therefore not its id, although the two meet again at 233.
  EXPECT_EQ(kLanguageRowCount, 234u);
  EXPECT_EQ(kLanguageRows[0].id, 2);
  EXPECT_EQ(kLanguageRows[233].id, 233);
  int count166 = 0, count167 = 0;
  for (size_t i = 0; i < kLanguageRowCount; ++i) {
    const int32_t id = kLanguageRows[i].id;
    count166 += id == 166;
    count167 += id == 167;
    if (i > 0 && id != 166 && id != 167) {
      EXPECT_GT(id, kLanguageRows[i - 1].id) << i;
    }
  }
  EXPECT_EQ(count166, 2);
  EXPECT_EQ(count167, 2);
}

// Look-ups may come before or after InitLanguageTable; neither order may append the rows a second
// time.
TEST(Language, LookupsFillTheListOnce) {
  GetLanguageName(4);
  EXPECT_EQ(GetLanguageTableSize(), 234u);
  InitLanguageTable();
  GetLanguageCode(5);
  EXPECT_EQ(GetLanguageTableSize(), 234u);
}

TEST(Language, CodesAndNames) {
  // An empty code has two causes: 122 and 137 are in the table with a name only, while 1, 234 and
  // -1 are outside it and have neither.
  struct Case {
    int32_t id;
    const char16_t* code;
    const char16_t* name;
  } cases[] = {
      {4, u"af_ZA", u"Afrikaans"},
      {2, u"ab", u"Abkhazian"},
      {27, u"ast", u"Asturian"},
      {166, u"sr_RS", u"Serbian (Cyrillic)"},
      {167, u"sr_RS@latin", u"Serbian (Latin)"},
      {122, u"", u"Konkani"},
      {137, u"", u"Manipuri"},
      {149, u"om", u"(Afan) Oromo"},
      {224, u"ca_ES@valencia", u"Valencian (Southern Catalan)"},
      {233, u"zu", u"Zulu"},
      {1, u"", u""},
      {234, u"", u""},
      {-1, u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetLanguageCode(c.id), c.code) << c.id;
    EXPECT_EQ(GetLanguageName(c.id), c.name) << c.id;
  }
}

TEST(Language, WindowsPairToId) {
  // The Windows layout: the primary language in the low 10 bits, the sublanguage above. German 7
  // with 1 gives 7 + 1024 = 1031.
  auto lid = [](int32_t language, int32_t sub) { return language | (sub << 10); };
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(7, 1)), 89);
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(9, 1)), 60);
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(9, 2)), 58);  // not 59
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(26, 1)), 53);  // Croatian, never 165
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(4, 1)), 45);
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(26, 3)), 166);
  // The pair has to match exactly: English with an unknown sublanguage finds nothing and does not
  // fall back to another English.
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(9, 30)), 0);
  EXPECT_EQ(LanguageIdFromWindowsLanguage(lid(120, 1)), 0);
  // 0/0 is what rows without a pair hold; it must not find "Abkhazian".
  EXPECT_EQ(LanguageIdFromWindowsLanguage(0), 0);
}

TEST(Language, LocaleNamesToLanguageIds) {
  struct Case {
    const char* locale;
    int32_t id;
  } cases[] = {
      {"de_DE.UTF-8", 89},
      {"de_AT.UTF-8", 90},
      {"de_DE@euro", 89},
      {"de_DE.ISO-8859-15@euro", 89},
      {"de", 89},
      {"de_IT.UTF-8", 89},  // unknown region: the default sublanguage
      {"en_US.UTF-8", 60},
      {"en_GB.UTF-8", 58},
      {"en", 60},
      {"en_IN", 60},
      {"fr_CA.UTF-8", 82},
      {"pt_BR.UTF-8", 153},
      {"pt_PT.UTF-8", 152},
      {"zh_CN.UTF-8", 46},
      {"zh_TW.UTF-8", 45},
      {"hr_HR.UTF-8", 53},
      {"sr_RS.UTF-8", 166},
      {"sr_RS@latin", 167},
      {"sr_ME.UTF-8", 166},
      {"uz_UZ.UTF-8", 221},
      {"uz_UZ@cyrillic", 222},
      {"nb_NO.UTF-8", 145},
      {"nn_NO.UTF-8", 146},
      {"no_NO", 145},
      {"ca_ES@valencia", 44},
      {"az_AZ", 29},
      {"DE_de.utf8", 89},
      {"C", 0},
      {"C.UTF-8", 0},
      {"POSIX", 0},
      {"", 0},
      {"xx_YY", 0},
      {"ab_GE", 0},  // the row has no Windows pair
      {"_", 0},
      {"@", 0},
  };
  // Since the pair look-up has no fallback, replacing an unknown region must happen in the locale
  // step: "de_IT" has to leave it as German with sublanguage 1. The modifiers "latin" and
  // "cyrillic" choose a row, whereas "euro" and "valencia" change nothing.
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageIdFromWindowsLanguage(WindowsLanguageFromLocale(c.locale)), c.id) << c.locale;
  }
}

// Sets or clears the three locale variables for one test and restores them.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // In order of precedence, the strongest first.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Clears all three, so the locale of the machine running the tests cannot leak in.
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      const char* v = std::getenv(kNames[i]);
      // Copies the text, because the pointer from getenv may not survive the changes that follow.
      if (v) saved_[i] = v;
      unsetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) {
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
      else unsetenv(kNames[i]);
    }
  }
  // No value means the variable was not set, which is kept apart from set but empty, so TearDown
  // can restore either state.
  std::optional<std::string> saved_[3];
};

TEST_F(LocaleEnvironment, LangAlone) {
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(GetSystemLanguageId(), 89);
  setenv("LANG", "C", 1);
  EXPECT_EQ(GetSystemLanguageId(), 0);
  unsetenv("LANG");
  EXPECT_EQ(GetSystemLanguageId(), 0);
  EXPECT_EQ(GetUserInterfaceLanguage(), 0);
}

TEST_F(LocaleEnvironment, Precedence) {
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  EXPECT_EQ(GetSystemLanguageId(), 80);
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(GetSystemLanguageId(), 60);
  // This function returns the Windows pair and not the table id: 9 | 1024 = 1033, where the id is
  // 60.
  EXPECT_EQ(GetUserInterfaceLanguage(), 9 | (1 << 10));
  // An empty variable does not count.
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(GetSystemLanguageId(), 80);
  // A set "C" does count: it hides the later variables.
  setenv("LC_MESSAGES", "C", 1);
  EXPECT_EQ(GetSystemLanguageId(), 0);
}

}  // namespace
