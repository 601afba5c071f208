/*
 * Reads config.ini lines into settings through a set of pointers, and rewrites the volume lines of
 * the per-user copy. Reading goes from a file or a text buffer to a list of lines, and each line
 * is split into key and value and applied to the target of its key. MakeConfigTargets decides what
 * a file may change by leaving pointers null, so the parsing code needs no knowledge of the
 * command line or of the kind of file. Writing builds a complete temporary file beside the old one
 * and swaps the two by renaming, with a way back if the swap fails.
 */
#include "app/ConfigFile.h"

#include <cstring>
#include <optional>

#include "app/SettingValues.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/LineFile.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/WideString.h"
#include "storage/StandardPaths.h"

namespace {
// `key` is the name as the file spells it, so the user can find the line.
void WarnInvalid(const char16_t* key) {
  PEL_LOG_WARNING(u"Invalid value for parameter %s in config file.", key);
}

// Sets `target` for "Yes"/"No" (or another pair of words); other words are
// ignored without a message.
void SetFromPair(bool* target, std::u16string_view value, std::u16string_view on, std::u16string_view off) {
  // A null target is a setting this file may not change; it is left before the value is looked at.
  if (!target) return;
  if (EqualsNoCase(value, on)) *target = true;
  if (EqualsNoCase(value, off)) *target = false;
}

// A number 0-100; other numbers are ignored silently. Text that is no number
// at all is refused with a warning: reading it as 0 would mute the player.
void SetVolume(int32_t* target, std::u16string_view value, const char16_t* key) {
  // Checked before parsing, so an ignored setting causes no warning about its value either.
  if (!target) return;
  std::optional<int32_t> number = ParseWholeNumber(value);
  if (!number) {
    WarnInvalid(key);
    return;
  }
  if (*number >= 0 && *number <= kMaxVolume) *target = *number;
}

void SetResolution(const ConfigTargets& t, std::u16string_view value) {
  // The mode pointer stands for the whole setting: when it is null, the size is not written even
  // if `windowSize` has a target.
  if (!t.resolutionMode) return;
  std::optional<ResolutionSetting> resolution = ParseResolutionValue(value);
  if (!resolution) {
    WarnInvalid(u"Resolution");
    // Neither mode nor size has been touched yet, so a bad value cannot leave a mixture of old and
    // new.
    return;
  }
  *t.resolutionMode = resolution->mode;
  // The size has its own null check because a caller may ask for the mode alone.
  if (resolution->mode == ResolutionMode::Custom && t.windowSize) *t.windowSize = resolution->size;
}

// The File value: the text between the first two double quotes when the line
// has one (paths with blanks), else the plain value.
std::u16string FileValue(std::u16string_view line, std::u16string_view value) {
  // The whole line is searched, not `value`, which was already cut at its first blank. For File =
  // "my games/a.pel" the value is only "my with its opening quote, while the line still yields my
  // games/a.pel.
  const size_t open = line.find(u'"');
  if (open == std::u16string_view::npos) return std::u16string(value);
  const size_t close = line.find(u'"', open + 1);
  // Without a closing quote the count is npos, which takes the rest of the line.
  return std::u16string(line.substr(open + 1, close == std::u16string_view::npos ? close : close - open - 1));
}

// Applies one setting line; false for an unknown key.
bool ApplySetting(const ConfigTargets& t, std::u16string_view line, std::u16string_view key,
                  std::u16string_view value) {
  // Compares the key without regard to case. The names in the chain are whole keys, so their order
  // does not matter. A known key returns true even if its target is null or its value is bad; only
  // an unknown key makes the line an error.
  auto is = [&](std::u16string_view name) { return EqualsNoCase(key, name); };
  if (is(u"Language")) {
    if (t.language) *t.language = value;
  } else if (is(u"File")) {
    if (t.gameFile) *t.gameFile = FileValue(line, value);
  } else if (is(u"MusicVolume")) {
    SetVolume(t.musicVolume, value, u"MusicVolume");
  } else if (is(u"SoundVolume")) {
    SetVolume(t.soundVolume, value, u"SoundVolume");
  } else if (is(u"SpeechVolume")) {
    SetVolume(t.speechVolume, value, u"SpeechVolume");
  } else if (is(u"MovieVolume")) {
    SetVolume(t.movieVolume, value, u"MovieVolume");
  } else if (is(u"GlobalVolume")) {
    SetVolume(t.globalVolume, value, u"GlobalVolume");
  } else if (is(u"Fullscreen")) {
    SetFromPair(t.fullscreen, value, u"Yes", u"No");
  } else if (is(u"Resizeable")) {
    SetFromPair(t.resizeable, value, u"Yes", u"No");
  } else if (is(u"Intro")) {
    SetFromPair(t.intro, value, u"Yes", u"No");
  } else if (is(u"Resolution")) {
    SetResolution(t, value);
  } else if (is(u"UseTextureCompression")) {
    SetFromPair(t.textureCompression, value, u"Enabled", u"Disabled");
  } else if (is(u"UseTextureForWidescreen")) {
    SetFromPair(t.useTextureForWidescreen, value, u"Yes", u"No");
  } else if (is(u"Brightness")) {
    if (t.brightness) {
      std::optional<int32_t> number = ParseWholeNumber(value);
      // Numbers outside 0 to 100 are warned about here, while SetVolume drops them silently.
      if (number && *number >= 0 && *number <= 100) {
        *t.brightness = *number;
      } else {
        WarnInvalid(u"Brightness");
      }
    }
  } else if (is(u"LogLevel")) {
    if (t.logLevel) {
      if (std::optional<int32_t> level = ParseLogLevelName(value)) {
        *t.logLevel = *level;
      } else {
        WarnInvalid(u"LogLevel");
      }
    }
  } else if (is(u"LockCursor")) {
    SetFromPair(t.lockCursor, value, u"Enabled", u"Disabled");
  } else if (is(u"Device")) {
    std::optional<GraphicsDevice> device = ParseDeviceName(value, DeviceSpelling::ConfigFile);
    // An unrecognised device name leaves the setting as it is, without a message.
    if (t.device && device) *t.device = *device;
  } else if (is(u"Password")) {
    if (t.password) *t.password = value;
  } else {
    return false;
  }
  return true;
}

// Splits one setting line; false when it has no "=".
bool SplitSetting(std::u16string_view line, std::u16string_view& key, std::u16string_view& value) {
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return false;
  // The key ends at the first blank or at the "=", whichever comes first. In "MusicVolume = 80"
  // the blank is at 11 and the "=" at 12, giving "MusicVolume"; in "MusicVolume=80" there is no
  // blank, find returns npos and the "=" decides. A line that begins with a blank gets an empty
  // key, which no setting matches.
  key = line.substr(0, std::min(equals, line.find(u' ')));
  size_t begin = equals + 1;
  while (begin < line.size() && line[begin] == u' ') ++begin;
  // The value stops at the next blank, so text after it is ignored. A line that ends right after
  // the "=" gives an empty value, as `begin` then equals the line's size, which substr accepts.
  const size_t end = line.find(u' ', begin);
  value = line.substr(begin, end == std::u16string_view::npos ? end : end - begin);
  return true;
}

// Opens the file as lines; a file that exists but is empty opens with no
// lines (LineFile refuses it), so an empty config.ini reads like an empty
// text. False when the file is missing or cannot be read.
bool OpenConfigLines(const std::u16string& path, LineFile& file) {
  if (file.Open(path)) return true;
  TFileStat status;
  return DiskFileExists(path) && FileStat(path, status) && status.size == 0;
}

std::u16string ConfigPathIn(const std::u16string& directory, const char16_t* name) {
  std::u16string path = directory + u"/" + name;
  NormalizePath(path);
  return path;
}
}  // namespace

bool ReadConfigLines(const std::vector<std::u16string>& lines, const ConfigTargets& targets) {
  // Cleared by a line without "=" or with an unknown key, but the loop goes on, so one bad line
  // does not cost the others. A bad value for a known key only warns and leaves the result true.
  // When a key occurs twice, the later usable value stays.
  bool ok = true;
  for (const std::u16string& text : lines) {
    // Key and value are views into this line's text; targets that keep a string copy it.
    const std::u16string_view line = text;
    if (line.empty() || line.front() == u'\'' || line.front() == u'#') continue;
    std::u16string_view key;
    std::u16string_view value;
    if (!SplitSetting(line, key, value)) {
      PEL_LOG_ERROR(u"config.ini: Missing =: %s", text.c_str());
      ok = false;
      continue;
    }
    if (!ApplySetting(targets, line, key, value)) {
      const std::u16string keyText(key);
      PEL_LOG_ERROR(u"config.ini: Unknown Field: %s", keyText.c_str());
      ok = false;
    }
  }
  return ok;
}

bool ReadConfigText(std::string_view utf8, const ConfigTargets& targets) {
  // When there is no NUL, find returns npos and the minimum is the full size.
  std::string text(utf8.substr(0, std::min(utf8.size(), utf8.find('\0'))));
  const char* begin = text.c_str();
  // The byte-order mark is stepped over, as it would otherwise become part of the first key.
  // `begin` points into `text`, which must stay unchanged until the split is done.
  if (text.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) begin += 3;
  std::vector<std::u16string> lines;
  SplitUtf8ToWide(begin, '\n', lines);
  for (std::u16string& line : lines) {
    // Without this a value at the end of a CR LF line would keep the CR, and "Yes" would no longer
    // match.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
  }
  return ReadConfigLines(lines, targets);
}

bool ReadConfigFile(const std::u16string& path, const ConfigTargets& targets) {
  LineFile file;
  if (!OpenConfigLines(path, file)) {
    PEL_LOG_INFO(u"No config.ini in %s", ShownPath(path).c_str());
    return false;
  }
  PEL_LOG_INFO(u"Loading from %s", ShownPath(path).c_str());
  return ReadConfigLines(file.Lines(), targets);
}

// The result points into `s`, so the settings must outlive it and must not be moved while it is in
// use.
ConfigTargets MakeConfigTargets(StartupSettings& s, ConfigFileKind kind) {
  const auto& given = s.fromCommandLine;
  const bool programFile = kind == ConfigFileKind::ProgramDirectory;
  ConfigTargets t;
  // Needs both conditions: the per-user file never names the game, and a game named on the command
  // line is kept.
  t.gameFile = programFile && !given.gameFile ? &s.gameFile : nullptr;
  t.fullscreen = given.fullscreen ? nullptr : &s.fullscreen;
  t.resizeable = given.resizeable ? nullptr : &s.resizeable;
  // Intro, the volumes, brightness and the cursor lock have no command line option, so nothing can
  // claim them first and they are targets in both files.
  t.intro = &s.intro;
  t.resolutionMode = given.resolution ? nullptr : &s.resolutionMode;
  t.useTextureForWidescreen = given.useTextureForWidescreen ? nullptr : &s.useTextureForWidescreen;
  // Tied to the same flag as the mode, so that a mode from the command line is not joined with a
  // size from the file.
  t.windowSize = given.resolution ? nullptr : &s.windowSize;
  t.logLevel = given.logLevel ? nullptr : &s.logLevel;
  t.language = given.language ? nullptr : &s.language;
  t.musicVolume = &s.musicVolume;
  t.soundVolume = &s.soundVolume;
  t.speechVolume = &s.speechVolume;
  t.movieVolume = &s.movieVolume;
  t.globalVolume = &s.globalVolume;
  t.brightness = &s.brightness;
  t.textureCompression = &s.textureCompression;
  t.device = &s.device;
  t.lockCursor = &s.lockCursor;
  t.password = programFile ? &s.packagePassword : nullptr;
  return t;
}

bool ReadProgramConfig(StartupSettings& settings, const std::u16string& programDirectory) {
  // A known game file skips the whole program file, not just its File line; its password and other
  // settings are then not read either.
  if (!settings.gameFile.empty()) return false;
  return ReadConfigFile(ConfigPathIn(programDirectory, u"config.ini"),
                        MakeConfigTargets(settings, ConfigFileKind::ProgramDirectory));
}

bool ReadUserConfig(StartupSettings& settings, const std::u16string& configDirectory) {
  return ReadConfigFile(ConfigPathIn(configDirectory, u"config.ini"),
                        MakeConfigTargets(settings, ConfigFileKind::PerUser));
}

bool WriteConfigVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) {
  // The braces fill ConfigVolumes by position, so this order must match the order of its fields.
  return WriteConfigVolumesIn(TStandardPaths().GetConfigDir(), ConfigVolumes{music, sound, speech, movie, global});
}

bool WriteConfigVolumesIn(const std::u16string& directory, const ConfigVolumes& volumes,
                          const ConfigWriteFault& fault) {
  // With an empty hook this is false and the real step runs. At each use the hook is asked first,
  // so a simulated failure skips the real file operation.
  auto fails = [&](ConfigWriteStep step) { return fault && fault(step); };
  const std::u16string configPath = ConfigPathIn(directory, u"config.ini");
  // Both helper files lie in the same directory as config.ini, so the renames below stay within
  // one file system.
  const std::u16string tempPath = ConfigPathIn(directory, u"config.tmp");
  const std::u16string oldPath = ConfigPathIn(directory, u"config.tmp2");

  if (!DirExists(directory) && !MakeDirectoryTree(directory, 511)) {
    PEL_LOG_ERROR(u"cannot create directory (%s) for config", ShownPath(directory).c_str());
    return false;
  }

  // A missing (or empty) file is rewritten from nothing; one that exists but
  // cannot be read is left alone rather than replaced by the volumes only.
  const bool hadConfig = DiskFileExists(configPath);
  // Kept from before the swap: it later decides whether there is an old file to move aside,
  // restore or remove.
  LineFile current;
  if (hadConfig && !OpenConfigLines(configPath, current)) {
    PEL_LOG_ERROR(u"config.ini: cannot read %s; volumes not saved", ShownPath(configPath).c_str());
    return false;
  }

  LineFile temp;
  if (fails(ConfigWriteStep::CreateTemp) || !temp.Create(tempPath)) {
    PEL_LOG_ERROR(u"config.ini: cannot create %s; volumes not saved", ShownPath(tempPath).c_str());
    return false;
  }
  // In lower case, because the lines are lowered before they are compared.
  static constexpr std::u16string_view kVolumeKeys[] = {u"musicvolume", u"soundvolume", u"speechvolume",
                                                        u"movievolume", u"globalvolume"};
  for (const std::u16string& line : current.Lines()) {
    std::u16string lower = line;
    MakeLower(lower);
    bool isVolume = false;
    // Comparing only the start of the line catches "MusicVolume=80" as well as "musicvolume = 80".
    // Repeated volume lines all go, so just one of each remains in the new file.
    for (std::u16string_view key : kVolumeKeys) isVolume = isVolume || StartsWith(lower, key);
    if (!isVolume) temp.AddLine(line);
  }
  // Written in the "Key = number" form that SplitSetting reads back. The numbers are stored as
  // given, without a range check, though SetVolume takes only 0 to kMaxVolume when reading.
  temp.AddLine(FormatString(u"MusicVolume = %d", volumes.music));
  temp.AddLine(FormatString(u"SoundVolume = %d", volumes.sound));
  temp.AddLine(FormatString(u"SpeechVolume = %d", volumes.speech));
  temp.AddLine(FormatString(u"MovieVolume = %d", volumes.movie));
  temp.AddLine(FormatString(u"GlobalVolume = %d", volumes.global));
  // The lines count as written only after the flush too; until then config.ini has not been
  // touched.
  const bool written = !fails(ConfigWriteStep::WriteTemp) && temp.Write() && temp.Flush();
  // Both files are closed before any rename or removal, since Windows can refuse these on an open
  // file.
  temp.Close();
  current.Close();
  if (!written) {
    PEL_LOG_ERROR(u"config.ini: cannot write %s; volumes not saved", ShownPath(tempPath).c_str());
    RemoveFile(tempPath);
    return false;
  }

  // If this step fails, config.ini still has its name and content, so deleting the temporary file
  // is all the clean-up needed.
  if (hadConfig && (fails(ConfigWriteStep::MoveOldAside) || !RenameFile(configPath, oldPath))) {
    PEL_LOG_ERROR(u"config.ini: cannot move %s aside; volumes not saved", ShownPath(configPath).c_str());
    RemoveFile(tempPath);
    return false;
  }
  // With the old file moved aside, no config.ini exists until this rename succeeds. On failure the
  // old file therefore gets its name back first, and then the temporary one is deleted. Without an
  // earlier config there is nothing to restore.
  if (fails(ConfigWriteStep::MoveNewIn) || !RenameFile(tempPath, configPath)) {
    PEL_LOG_ERROR(u"config.ini: cannot rename %s; volumes not saved", ShownPath(tempPath).c_str());
    if (hadConfig) RenameFile(oldPath, configPath);
    RemoveFile(tempPath);
    return false;
  }
  if (hadConfig && (fails(ConfigWriteStep::RemoveOld) || !RemoveFile(oldPath))) {
    PEL_LOG_ERROR(u"config.ini: cannot remove %s", ShownPath(oldPath).c_str());
    return false;
  }
  return true;
}
