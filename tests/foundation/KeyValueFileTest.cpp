/*
 * Checks how key=value text becomes a table of typed entries and how a changed table gets back to
 * disk. Text enters from a file or from a memory buffer, and section names are joined to keys with
 * a slash. Each setter changes the table in memory and then saves the whole file, by way of a
 * temporary file and with a backup of the earlier content. The failure tests hold the save to
 * leaving both the file and its backup as they were. Files live in a temporary directory made by
 * each test that needs them.
 */
#include "foundation/KeyValueFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/foundation/FileTestSupport.h"

namespace {

struct TExpected {
  const char16_t* key;
  int32_t kind;
  const char16_t* text;  // GetString's answer
};

// Checks the number, order and kind of the entries. The text is looked up by key and not taken
// from the entry, so for a key that occurs twice both rows must expect the text of the first.
void ExpectEntries(const KeyValueTable& table, std::initializer_list<TExpected> expected) {
  // The ASSERT leaves only this helper, before the loop could index past the end of a shorter
  // table; the calling test goes on.
  ASSERT_EQ(table.Entries().size(), expected.size());
  size_t i = 0;
  for (const TExpected& e : expected) {
    const KeyValueEntry& entry = table.Entries()[i++];
    EXPECT_EQ(entry.key, e.key);
    EXPECT_EQ(entry.kind, e.kind) << std::string(e.key, e.key + std::char_traits<char16_t>::length(e.key));
    std::u16string text;
    EXPECT_TRUE(table.GetString(e.key, text));
    EXPECT_EQ(text, e.text);
  }
}

const char kTypedText[] =
    "top=5\r\n"
    "[Sect]\r\n"
    "w=800\r\n"
    "b=1\r\n"
    "f=0\r\n"
    "d=1.5\r\n"
    "z=007\r\n"
    "p=0.8\r\n"
    "a=\r\n"
    "ab=\r\n"
    "n=-3\r\n"
    "k =9\r\n"
    "s= 12\r\n"
    "no equals sign\r\n"
    "path=C:\\\\dir\\\\x\r\n"
    "w=900\r\n";

// The characters decide the kind: a lone 0 or 1 is a bool, other plain digits an int, digits with
// a point a double. A leading zero, minus sign or space makes the value text.
TEST(KeyValueFile, TypingOfValues) {
  TTestTempDir dir;
  WriteBytes(dir / "typed.ini", kTypedText);
  for (int form = 0; form < 2; ++form) {
    // The size leaves out the literal's terminating NUL. Both readers must build the same table
    // from these bytes.
    const KeyValueTable table = form == 0 ? ReadKeyValueFile(dir.Wide("typed.ini"), false)
                                          : ReadKeyValueBuffer(kTypedText, sizeof(kTypedText) - 1, false);
    // "a=" and the line without an equals sign leave no entry, while "ab=" is kept with empty
    // text. The second w stays as an entry of its own, but look-ups find the first, hence 800 in
    // its row too.
    ExpectEntries(table, {
                             {u"top", kKeyValueInt, u"5"},
                             {u"Sect/w", kKeyValueInt, u"800"},
                             {u"Sect/b", kKeyValueBool, u"1"},
                             {u"Sect/f", kKeyValueBool, u"0"},
                             {u"Sect/d", kKeyValueDouble, u"1.5"},
                             {u"Sect/z", kKeyValueText, u"007"},
                             {u"Sect/p", kKeyValueDouble, u"0.8"},
                             {u"Sect/ab", kKeyValueText, u""},
                             {u"Sect/n", kKeyValueText, u"-3"},
                             {u"Sect/k ", kKeyValueInt, u"9"},
                             {u"Sect/s", kKeyValueText, u" 12"},
                             {u"Sect/path", kKeyValueText, u"C:\\dir\\x"},
                             {u"Sect/w", kKeyValueInt, u"800"},
                         });
    int32_t i = 0;
    EXPECT_TRUE(table.GetInt(u"Sect/w", i));
    EXPECT_EQ(i, 800);
    // The getters are not symmetric: GetInt takes a bool entry, but GetBool and GetDouble refuse
    // an int entry.
    EXPECT_TRUE(table.GetInt(u"Sect/b", i));
    EXPECT_EQ(i, 1);
    bool b = false;
    EXPECT_TRUE(table.GetBool(u"Sect/b", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(table.GetBool(u"Sect/w", b));
    double d = 0;
    EXPECT_TRUE(table.GetDouble(u"Sect/d", d));
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_FALSE(table.GetDouble(u"Sect/w", d));
    EXPECT_EQ(table.GetKind(u"missing"), kKeyValueNone);
    // Without a fallback a miss leaves the output alone. With one the output is set, yet the
    // result is still false.
    std::u16string text = u"unchanged";
    EXPECT_FALSE(table.GetString(u"missing", text));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_FALSE(table.GetString(u"missing", text, u"fallback"));
    EXPECT_EQ(text, u"fallback");
  }
}

// With the flag set nothing is typed; 1 and 800 would otherwise be a bool and an int.
TEST(KeyValueFile, AllStringsKeepsEveryValueAsText) {
  const char text[] = "[s]\nbool=1\nint=800\n";
  const KeyValueTable table = ReadKeyValueBuffer(text, sizeof(text) - 1, true);
  ExpectEntries(table, {{u"s/bool", kKeyValueText, u"1"}, {u"s/int", kKeyValueText, u"800"}});
}

TEST(KeyValueFile, MalformedNumbersLoadWithALogLine) {
  TTestTempDir dir;
  const char text[] = "n=99999999999\nm=..5\nd=.\ne=1.5.3\nok=7\n";
  WriteBytes(dir / "bad.ini", text);
  {
    // From a file, a number that cannot be converted is kept as text with its own characters, so
    // nothing is lost. "1.5.3" still counts as a double, cut to 1.5.
    TErrorLogCapture log;
    const KeyValueTable table = ReadKeyValueFile(dir.Wide("bad.ini"), false);
    ExpectEntries(table, {{u"n", kKeyValueText, u"99999999999"},
                          {u"m", kKeyValueText, u"..5"},
                          {u"d", kKeyValueText, u"."},
                          {u"e", kKeyValueDouble, u"1.5"},
                          {u"ok", kKeyValueInt, u"7"}});
    EXPECT_TRUE(log.Contains("99999999999")) << log.All();
    EXPECT_TRUE(log.Contains("..5")) << log.All();
  }
  {
    // From a buffer the same lines keep their numeric kind: the overflowing int becomes the
    // smallest int32, and "..5" and "." become 0.0. Code that accepts both sources must allow for
    // the difference.
    TErrorLogCapture log;
    const KeyValueTable table = ReadKeyValueBuffer(text, sizeof(text) - 1, false);
    ExpectEntries(table, {{u"n", kKeyValueInt, u"-2147483648"},
                          {u"m", kKeyValueDouble, u"0.0"},
                          {u"d", kKeyValueDouble, u"0.0"},
                          {u"e", kKeyValueDouble, u"1.5"},
                          {u"ok", kKeyValueInt, u"7"}});
    EXPECT_TRUE(log.Contains("99999999999")) << log.All();
  }
}

TEST(KeyValueFile, BufferIsOnlyReadAndEndsAtNul) {
  // The length is given because the literal holds a NUL, at which a plain conversion would stop.
  const std::string text("a/b=x\nc=1\0d=2\n", 14);
  // 9 bytes end right after "c=1", so a last line without a line feed still counts.
  const KeyValueTable table = ReadKeyValueBuffer(text.data(), 9, false);
  ExpectEntries(table, {{u"a/b", kKeyValueText, u"x"}, {u"c", kKeyValueBool, u"1"}});
  // All 14 bytes are offered, but reading ends at the NUL and "d" never becomes an entry.
  const KeyValueTable cut = ReadKeyValueBuffer(text.data(), text.size(), false);
  EXPECT_EQ(cut.Entries().size(), 2u);
  EXPECT_TRUE(ReadKeyValueBuffer(nullptr, 5, false).Entries().empty());
}

TEST(KeyValueFile, MissingFileGivesAnEmptyTableWithItsPath) {
  TTestTempDir dir;
  const KeyValueTable table = ReadKeyValueFile(dir.Wide("none.ini"), false);
  EXPECT_TRUE(table.Entries().empty());
  // The path is kept although nothing was read; a table needs one to be saved.
  EXPECT_EQ(table.Path(), dir.Wide("none.ini"));
}

TEST(KeyValueFile, SaveSortsWritesCrLfAndKeepsABackup) {
  TTestTempDir dir;
  WriteBytes(dir / "s.ini", "[b]\nx=old\n");
  KeyValueTable table = ReadKeyValueFile(dir.Wide("s.ini"), false);
  EXPECT_TRUE(table.SetString(u"a/y", u"\\\\server\\share"));
  // On disk the leading pair of backslashes becomes three and the single inner one becomes two.
  // The reader undoes both.
  EXPECT_EQ(ReadBytes(dir / "s.ini"), "[a]\r\ny=\\\\\\server\\\\share\r\n[b]\r\nx=old\r\n");
  // The backup is the earlier file byte for byte, with its bare line feeds.
  EXPECT_EQ(ReadBytes(dir / "s.ini.bak"), "[b]\nx=old\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "s.ini.tmp"));

  EXPECT_TRUE(table.SetInt(u"b/n", -42));
  EXPECT_TRUE(table.SetDouble(u"b/d", 0.25));
  EXPECT_TRUE(table.SetBool(u"a/on", true));
  EXPECT_TRUE(table.SetString(u"plain", u"top"));
  // Sections and keys are sorted, but the key without a section has to come first: below a header
  // it would be read back as part of that section.
  EXPECT_EQ(ReadBytes(dir / "s.ini"),
            "plain=top\r\n[a]\r\non=1\r\ny=\\\\\\server\\\\share\r\n[b]\r\nd=0.25\r\nn=-42\r\nx=old\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "s.ini.tmp"));

  // Read back: the share path keeps its leading pair, the int with a minus
  // sign comes back as text, the plain key stays outside any section.
  const KeyValueTable back = ReadKeyValueFile(dir.Wide("s.ini"), false);
  ExpectEntries(back, {{u"plain", kKeyValueText, u"top"},
                       {u"a/on", kKeyValueBool, u"1"},
                       {u"a/y", kKeyValueText, u"\\\\server\\share"},
                       {u"b/d", kKeyValueDouble, u"0.25"},
                       {u"b/n", kKeyValueText, u"-42"},
                       {u"b/x", kKeyValueText, u"old"}});
}

TEST(KeyValueFile, DoublesSurviveSaving) {
  TTestTempDir dir;
  KeyValueTable table;
  table.SetPath(dir.Wide("d.ini"));
  // 2.0 and 0.0 matter because GetDouble refuses ints: written as "2" the value would come back
  // with the wrong kind.
  const double values[] = {1.25, 0.125, 2.0, 0.0, 1234567.875, 0.1};
  for (size_t i = 0; i < std::size(values); ++i) {
    EXPECT_TRUE(table.SetDouble(u"s/v" + std::u16string(1, static_cast<char16_t>(u'a' + i)), values[i]));
  }
  // Each round saves what the last one loaded, so a digit lost in either direction would show up.
  // The comparison is exact, without tolerance.
  for (int round = 0; round < 3; ++round) {
    const KeyValueTable back = ReadKeyValueFile(dir.Wide("d.ini"), false);
    for (size_t i = 0; i < std::size(values); ++i) {
      double value = -1;
      EXPECT_TRUE(back.GetDouble(u"s/v" + std::u16string(1, static_cast<char16_t>(u'a' + i)), value)) << i;
      EXPECT_EQ(value, values[i]);
    }
    KeyValueTable again = back;
    EXPECT_TRUE(again.Save());
  }
  std::u16string text;
  EXPECT_TRUE(table.GetString(u"s/va", text));
  EXPECT_EQ(text, u"1.25");
}

TEST(KeyValueFile, DeeperKeysKeepTheirTail) {
  TTestTempDir dir;
  KeyValueTable table;
  table.SetPath(dir.Wide("deep.ini"));
  EXPECT_TRUE(table.SetString(u"win/pos/x", u"v"));
  // Only the first slash separates the section; later ones stay in the key.
  EXPECT_EQ(ReadBytes(dir / "deep.ini"), "[win]\r\npos/x=v\r\n");
  EXPECT_EQ(ReadKeyValueFile(dir.Wide("deep.ini"), true).Entries().at(0).key, u"win/pos/x");
}

TEST(KeyValueFile, FailedSaveLeavesFileAndBackupUntouched) {
  TTestTempDir dir;
  WriteBytes(dir / "s.ini", "[a]\r\nk=good\r\n");
  WriteBytes(dir / "s.ini.bak", "[a]\r\nk=older\r\n");
  KeyValueTable table = ReadKeyValueFile(dir.Wide("s.ini"), false);

  // The temporary file cannot be created (a directory is in the way).
  std::filesystem::create_directory(dir / "s.ini.tmp");
  {
    TErrorLogCapture log;
    EXPECT_FALSE(table.SetString(u"a/k", u"new"));
    EXPECT_TRUE(log.Contains("s.ini.tmp")) << log.All();
  }
  // Frees the name for the symbolic link below.
  std::filesystem::remove(dir / "s.ini.tmp");
  EXPECT_EQ(ReadBytes(dir / "s.ini"), "[a]\r\nk=good\r\n");
  EXPECT_EQ(ReadBytes(dir / "s.ini.bak"), "[a]\r\nk=older\r\n");

  // The temporary file fills the device half-way: the cut file must not
  // replace the good one, and is removed.
  if (std::filesystem::exists("/dev/full")) {
    // Opening /dev/full succeeds and writing to it fails with "no space left", so the save breaks
    // after the temporary file was opened.
    std::filesystem::create_symlink("/dev/full", dir / "s.ini.tmp");
    EXPECT_FALSE(table.SetString(u"a/k", u"new"));
    // symlink_status looks at the link itself. A plain exists() would follow it to /dev/full and
    // find that.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "s.ini.tmp")));
    EXPECT_EQ(ReadBytes(dir / "s.ini"), "[a]\r\nk=good\r\n");
    EXPECT_EQ(ReadBytes(dir / "s.ini.bak"), "[a]\r\nk=older\r\n");
  }
}

TEST(KeyValueFile, SaveIntoReadOnlyDirectoryFails) {
  if (::geteuid() == 0) GTEST_SKIP() << "directory permissions do not bind root";
  TTestTempDir dir;
  WriteBytes(dir / "ro/s.ini", "[a]\r\nk=good\r\n");
  WriteBytes(dir / "ro/s.ini.bak", "[a]\r\nk=older\r\n");
  KeyValueTable table = ReadKeyValueFile(dir.Wide("ro/s.ini"), false);
  // Without write permission on the directory no temporary file can be created in it, though the
  // existing files stay readable.
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_FALSE(table.SetString(u"a/k", u"new"));
  // Gives the rights back before the checks, so that the directory can also be cleaned up.
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadBytes(dir / "ro/s.ini"), "[a]\r\nk=good\r\n");
  EXPECT_EQ(ReadBytes(dir / "ro/s.ini.bak"), "[a]\r\nk=older\r\n");
}

TEST(KeyValueFile, TableWithoutPathIsNotSaved) {
  const char text[] = "k=v\n";
  KeyValueTable table = ReadKeyValueBuffer(text, sizeof(text) - 1, true);
  // The result speaks of the save only: it is false, yet the new value is in the table.
  EXPECT_FALSE(table.SetString(u"k", u"w"));
  std::u16string value;
  EXPECT_TRUE(table.GetString(u"k", value));
  EXPECT_EQ(value, u"w");
  // An empty path with the suffix appended would be ".tmp" in the working directory.
  EXPECT_FALSE(std::filesystem::exists(".tmp"));
}

}  // namespace
