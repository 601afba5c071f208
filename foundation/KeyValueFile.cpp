/*
 * Reads settings text into a table of typed entries and writes the table back. Both readers split
 * their source into lines and hand them one by one to ParseLine, which tracks the current section
 * in TParseContext, picks a kind for the value and appends an entry. Getters search the entries
 * from the front; setters find or append one, change it and call Save, which sorts, writes a
 * temporary file and renames it into place. ParseLine and ValueText are two halves of one format,
 * so a change to one needs a matching change to the other.
 */
#include "foundation/KeyValueFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/LineFile.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"

namespace {

// Selects the number conversion in ParseLine. The two differ on bad input: "3000000000" stays text
// with kFile but becomes the int -2147483648 with kBuffer.
enum class TNumberReader { kFile, kBuffer };

// State carried from line to line while one source is parsed. Each source needs a fresh context,
// or its first keys would land in the last section of the previous one.
struct TParseContext {
  TNumberReader reader;
  bool allStrings;
  const std::u16string* source;  // path, or null for a buffer
  std::u16string section;
};

void LogMalformedNumber(const TParseContext& context, const std::u16string& key, const std::u16string& value,
                        const char16_t* outcome) {
  PEL_LOG_WARNING(u"Settings %s: value '%s' of key '%s' is no valid number, %s",
                  context.source ? context.source->c_str() : u"buffer", value.c_str(), key.c_str(), outcome);
}

// The file reader takes the longest valid leading part of the number, like
// the standard conversions; a value with no valid part or out of range is
// kept as text (with a log line) instead of ending the program.
bool ConvertForFile(const TParseContext& context, const std::u16string& key, const std::u16string& value,
                    bool isDouble, KeyValueEntry& entry) {
  // std::from_chars works on char only. ParseLine lets through nothing but ASCII digits and '.',
  // so each unit becomes one byte. The conversion also ignores the locale, so '.' is the decimal
  // point everywhere.
  const std::string narrow = ToUtf8(value);
  const char* first = narrow.data();
  const char* last = first + narrow.size();
  std::from_chars_result result;
  if (isDouble) {
    double number = 0.0;
    result = std::from_chars(first, last, number, std::chars_format::fixed);
    if (result.ec == std::errc()) {
      entry.kind = kKeyValueDouble;
      entry.doubleValue = number;
    }
  } else {
    int32_t number = 0;
    result = std::from_chars(first, last, number, 10);
    if (result.ec == std::errc()) {
      entry.kind = kKeyValueInt;
      entry.intValue = number;
    }
  }
  // The entry is still untouched here, and false makes ParseLine store the value as text.
  if (result.ec != std::errc()) {
    LogMalformedNumber(context, key, value, u"kept as text");
    return false;
  }
  // An int value holds digits only and is read to its end, so this concerns doubles: "1.2.3" gives
  // 1.2 and leaves ".3" over.
  if (result.ptr != last) LogMalformedNumber(context, key, value, u"read up to its second '.'");
  return true;
}

// The buffer reader's own conversion: digits accumulated in floating point
// (past the 32-bit range the int is -2147483648), a double as integer digits
// plus the digits after the first '.', up to the next non-digit.
void ConvertForBuffer(const TParseContext& context, const std::u16string& key, const std::u16string& value,
                      bool isDouble, KeyValueEntry& entry) {
  size_t i = 0;
  double whole = 0.0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) whole = whole * 10.0 + (value[i] - u'0');
  if (!isDouble) {
    entry.kind = kKeyValueInt;
    // Compared as a double before the cast, because casting a double outside the int32_t range is
    // undefined behaviour.
    if (whole > static_cast<double>(std::numeric_limits<int32_t>::max())) {
      LogMalformedNumber(context, key, value, u"out of range");
      entry.intValue = std::numeric_limits<int32_t>::min();
    } else {
      entry.intValue = static_cast<int32_t>(whole);
    }
    return;
  }
  // Example: "12.34" gives whole 12, fraction 34 and scale 100, hence 12 + 34 / 100 = 12.34. A
  // lone "." has no digits at all and gives 0.0.
  double fraction = 0.0;
  double scale = 1.0;
  if (i < value.size() && value[i] == u'.') {
    for (++i; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
      fraction = fraction * 10.0 + (value[i] - u'0');
      scale *= 10.0;
    }
  }
  if (i != value.size()) LogMalformedNumber(context, key, value, u"read up to its second '.'");
  entry.kind = kKeyValueDouble;
  entry.doubleValue = whole + fraction / scale;
}

// Handles one line without its line end: a section line changes the context, a key line appends
// one entry, and other lines are dropped. Repeated keys are all appended in file order, which is
// why lookups have to define which one wins.
void ParseLine(TParseContext& context, const std::u16string& line, std::vector<KeyValueEntry>& entries) {
  // The shortest line with an effect has three units, such as "a=1" or "[s]". "[]" is shorter, so
  // it does not end the current section.
  if (line.size() < 3) return;
  // Tested before the search for '=', so "[a=b]" is a section named "a=b" and not a key.
  if (line.front() == u'[' && line.back() == u']') {
    context.section = line.substr(1, line.size() - 2);
    return;
  }
  const size_t equals = line.find(u'=');
  if (equals == std::u16string::npos) return;
  KeyValueEntry entry;
  entry.key = context.section.empty() ? line.substr(0, equals) : context.section + u"/" + line.substr(0, equals);
  const std::u16string value = line.substr(equals + 1);

  bool typed = false;
  if (!context.allStrings) {
    // Must come before the number test, which rejects "0" and would make "1" an int.
    if (value == u"0" || value == u"1") {
      entry.kind = kKeyValueBool;
      entry.boolValue = value == u"1";
      typed = true;
    } else if (!value.empty() && std::all_of(value.begin(), value.end(), [](char16_t c) {
                 return (c >= u'0' && c <= u'9') || c == u'.';
               }) && !(value[0] == u'0' && (value.size() < 2 || value[1] != u'.'))) {
      const bool isDouble = value.find(u'.') != std::u16string::npos;
      if (context.reader == TNumberReader::kFile) {
        typed = ConvertForFile(context, entry.key, value, isDouble, entry);
      } else {
        ConvertForBuffer(context, entry.key, value, isDouble, entry);
        typed = true;
      }
    }
  }
  // Reached for values that do not look like numbers, for numbers ConvertForFile refused, and for
  // all values when allStrings is set. An empty value ends up here as empty text.
  if (!typed) {
    entry.kind = kKeyValueText;
    entry.text = value;
    // Undoes the doubling done by EscapeText, so the table holds the plain text and only the file
    // holds the escaped form.
    ReplaceString(entry.text, u"\\\\", u"\\", true);
  }
  entries.push_back(std::move(entry));
}

// Backslashes survive the reader's pair collapsing; a leading pair (a share
// path) needs one more in front.
std::u16string EscapeText(std::u16string text) {
  // Example: C:\a is written as C:\\a and collapses back to C:\a on reading. The share path \\srv
  // is first reduced to \srv, doubled to \\srv and then given one more, \\\srv; the reader turns
  // the first pair into one backslash and has \\srv again.
  ReplaceString(text, u"\\\\", u"\\", true);
  ReplaceString(text, u"\\\\", u"\\", true);
  ReplaceString(text, u"\\", u"\\\\", true);
  if (!text.empty() && text[0] == u'\\') text.insert(text.begin(), u'\\');
  return text;
}

// The engine's printf truncates fraction digits (1.25 prints as 1.24), which
// would change a value on every save; settings use the shortest text that
// reads back as the same double, always with a '.' so it stays a double.
std::u16string DoubleText(double value) {
  // Fixed notation of a finite double stays below 330 characters, even for the largest and
  // smallest magnitudes, so the buffer is big enough.
  char buffer[400];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
  // 5.0 converts to "5", which would read back as an int, so ".0" is added. The character test
  // keeps "inf" and "nan" from getting that suffix.
  if (text.find('.') == std::string::npos && text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return FromUtf8(text);
}

// The value part of a line as Save writes it. Only text is escaped, since the other kinds produce
// no backslashes.
std::u16string ValueText(const KeyValueEntry& entry) {
  switch (entry.kind) {
    case kKeyValueText: return EscapeText(entry.text);
    case kKeyValueInt: return FormatString(u"%d", entry.intValue);
    case kKeyValueDouble: return DoubleText(entry.doubleValue);
    case kKeyValueBool: return entry.boolValue ? u"1" : u"0";
    default: return std::u16string();
  }
}

}  // namespace

KeyValueTable ReadKeyValueFile(const std::u16string& path, bool allStrings) {
  KeyValueTable table;
  // Set before the file is opened, so a table for a missing file can still create it on the first
  // successful Save.
  table.SetPath(path);
  LineFile file;
  if (!file.Open(path)) return table;
  TParseContext context{TNumberReader::kFile, allStrings, &path, std::u16string()};
  for (const std::u16string& line : file.Lines()) ParseLine(context, line, table.Entries());
  return table;
}

// Like ReadKeyValueFile, but the table gets no path, so its setters change the entry in memory and
// still return false. Null bytes or a zero length give an empty table.
KeyValueTable ReadKeyValueBuffer(const char* bytes, size_t length, bool allStrings) {
  KeyValueTable table;
  if (!bytes || length == 0) return table;
  // The search stops at length when there is no NUL, so the buffer needs no terminator.
  const size_t end = static_cast<size_t>(std::find(bytes, bytes + length, '\0') - bytes);
  std::u16string text = FromUtf8(std::string_view(bytes, end));
  // Removes carriage returns anywhere in the text, whereas LineFile drops just one at each line
  // end.
  text.erase(std::remove(text.begin(), text.end(), u'\r'), text.end());
  std::vector<std::u16string> lines;
  SplitWide(text.c_str(), u'\n', lines);
  TParseContext context{TNumberReader::kBuffer, allStrings, nullptr, std::u16string()};
  for (const std::u16string& line : lines) ParseLine(context, line, table.Entries());
  return table;
}

const KeyValueEntry* KeyValueTable::Find(const std::u16string& key) const {
  for (const KeyValueEntry& entry : mEntries) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

// A new entry has kind kKeyValueNone until the caller sets it. The reference is good only until
// the entries are next appended to or sorted; Save sorts, so setters must finish with it before
// they call Save.
KeyValueEntry& KeyValueTable::FindOrAppend(const std::u16string& key) {
  for (KeyValueEntry& entry : mEntries) {
    if (entry.key == key) return entry;
  }
  KeyValueEntry& entry = mEntries.emplace_back();
  entry.key = key;
  return entry;
}

// The result tells whether the key exists: it is false even when the default was copied. Without a
// default, a missing key leaves out unchanged.
bool KeyValueTable::GetString(const std::u16string& key, std::u16string& out, const char16_t* defaultValue) const {
  const KeyValueEntry* entry = Find(key);
  if (!entry) {
    if (defaultValue) out = defaultValue;
    return false;
  }
  switch (entry->kind) {
    case kKeyValueText: out = entry->text; break;
    case kKeyValueInt: out = FormatString(u"%d", entry->intValue); break;
    // The same conversion Save uses, so the caller sees the text that would stand in the file.
    case kKeyValueDouble: out = DoubleText(entry->doubleValue); break;
    case kKeyValueBool: out = FormatString(u"%d", entry->boolValue ? 1 : 0); break;
    default: break;
  }
  return true;
}

// Searches on past entries of other kinds: with "a=x" followed by "a=5" it gives 5, while
// GetString gives "x". Doubles are not converted, and out is unchanged on false.
bool KeyValueTable::GetInt(const std::u16string& key, int32_t& out) const {
  for (const KeyValueEntry& entry : mEntries) {
    if (entry.key != key) continue;
    if (entry.kind == kKeyValueInt) {
      out = entry.intValue;
      return true;
    }
    // An int of 0 or 1 is written as "0" or "1" and comes back as a bool, so without this case
    // such ints would be lost after a reload.
    if (entry.kind == kKeyValueBool) {
      out = entry.boolValue ? 1 : 0;
      return true;
    }
  }
  return false;
}

// Ints are not widened: "5" in a file is not found here, "5.0" is.
bool KeyValueTable::GetDouble(const std::u16string& key, double& out) const {
  for (const KeyValueEntry& entry : mEntries) {
    if (entry.key == key && entry.kind == kKeyValueDouble) {
      out = entry.doubleValue;
      return true;
    }
  }
  return false;
}

bool KeyValueTable::GetBool(const std::u16string& key, bool& out) const {
  for (const KeyValueEntry& entry : mEntries) {
    if (entry.key == key && entry.kind == kKeyValueBool) {
      out = entry.boolValue;
      return true;
    }
  }
  return false;
}

int32_t KeyValueTable::GetKind(const std::u16string& key) const {
  const KeyValueEntry* entry = Find(key);
  return entry ? entry->kind : kKeyValueNone;
}

// As in the other setters, the new value stays in the table even when Save fails, so false means
// "not on disk", not "not changed".
bool KeyValueTable::SetString(const std::u16string& key, const std::u16string& value) {
  KeyValueEntry& entry = FindOrAppend(key);
  entry.kind = kKeyValueText;
  entry.text = value;
  return Save();
}

bool KeyValueTable::SetInt(const std::u16string& key, int32_t value) {
  KeyValueEntry& entry = FindOrAppend(key);
  entry.kind = kKeyValueInt;
  entry.intValue = value;
  return Save();
}

bool KeyValueTable::SetDouble(const std::u16string& key, double value) {
  KeyValueEntry& entry = FindOrAppend(key);
  entry.kind = kKeyValueDouble;
  entry.doubleValue = value;
  return Save();
}

bool KeyValueTable::SetBool(const std::u16string& key, bool value) {
  KeyValueEntry& entry = FindOrAppend(key);
  entry.kind = kKeyValueBool;
  entry.boolValue = value;
  return Save();
}

bool KeyValueTable::Save() {
  if (mPath.empty()) {
    PEL_LOG_DEBUG(u"KeyValueTable::Save: table has no file");
    return false;
  }
  // Keys outside any section go first, before the first section line, so
  // that they read back without one.
  std::stable_sort(mEntries.begin(), mEntries.end(), [](const KeyValueEntry& a, const KeyValueEntry& b) {
    const bool aPlain = a.key.find(u'/') == std::u16string::npos;
    const bool bPlain = b.key.find(u'/') == std::u16string::npos;
    if (aPlain != bPlain) return aPlain;
    return CompareStrings(a.key, b.key) < 0;
  });

  const std::u16string tmpPath = mPath + u".tmp";
  const std::u16string bakPath = mPath + u".bak";
  bool ok;
  {
    // The enclosing block ends the life of this object, which closes the file before it is renamed
    // or removed below.
    wxFile file;
    if (!file.OpenWithMode(tmpPath, u"wb")) {
      PEL_LOG_ERROR(u"Could not save settings: cannot create %s", tmpPath.c_str());
      return false;
    }
    ok = true;
    std::u16string section;
    for (const KeyValueEntry& entry : mEntries) {
      // An entry without a kind has no text form and is left out of the file.
      if (entry.kind == kKeyValueNone) continue;
      std::u16string name = entry.key;
      const size_t slash = entry.key.find(u'/');
      if (slash != std::u16string::npos) {
        const std::u16string entrySection = entry.key.substr(0, slash);
        // Everything after the first '/', so deeper keys keep their tail.
        name = entry.key.substr(slash + 1);
        // Sorting brings a section's keys together, so one header usually serves them all. Key
        // "a/b/c" is written as "b/c=" under "[a]" and reads back as "a/b/c".
        if (entrySection != section) {
          section = entrySection;
          const std::u16string header = u"[" + section + u"]";
          // WriteLine's count includes the two bytes of the CR LF line end; any other count is a
          // failed write. Once ok is false, the && skips further writes.
          ok = ok && file.WriteLine(header) == ToUtf8(header).size() + 2;
        }
      }
      const std::u16string line = name + u"=" + ValueText(entry);
      ok = ok && file.WriteLine(line) == ToUtf8(line).size() + 2;
      if (!ok) break;
    }
    // Flushed while the result can still be checked, because buffered data may fail to reach the
    // disk only now.
    ok = ok && file.Flush();
  }
  if (!ok) {
    // A partly written file must never replace the good one.
    PEL_LOG_ERROR(u"Could not save settings: writing %s failed", tmpPath.c_str());
    RemoveFile(tmpPath);
    return false;
  }

  // The rename over the old name replaces it in one step, so even when the
  // backup cannot be made the file is always either old or new, never cut.
  if (DiskFileExists(bakPath)) RemoveFile(bakPath);
  if (DiskFileExists(mPath)) RenameFile(mPath, bakPath);
  return RenameFile(tmpPath, mPath);
}
