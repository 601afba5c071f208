// peltool pack OUT [--password TEXT] FILE[:FLAGS] ...: builds a main-data
// container from the files, in order, and prints one key per FILE. FLAGS is
// the entry-flag word in hexadecimal ("12" or "0x12"; default 0); a path
// that itself contains ":" followed by hexadecimal digits needs an explicit
// ":0". A file named twice is stored once and gets the same key. OUT gets
// the extension "pel"; when that changes the name, the file written is
// named on standard error. Log lines go to standard error; the password is
// only used to encipher, never printed.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileKey.h"

namespace {
bool ParseHexFlags(const std::string& text, uint32_t& flags) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  if (digits.empty() || digits.size() > 8) return false;
  flags = 0;
  for (char c : digits) {
    int value;
    if (c >= '0' && c <= '9')
      value = c - '0';
    else if (c >= 'a' && c <= 'f')
      value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      value = c - 'A' + 10;
    else
      return false;
    flags = flags << 4 | static_cast<uint32_t>(value);
  }
  return true;
}

// "path:flags" -> path and flags; without a hexadecimal suffix the whole
// argument is the path.
void SplitFileArgument(const std::string& argument, std::string& path, uint32_t& flags) {
  path = argument;
  flags = 0;
  const size_t colon = argument.rfind(':');
  if (colon == std::string::npos || colon == 0) return;
  uint32_t parsed = 0;
  if (!ParseHexFlags(argument.substr(colon + 1), parsed)) return;
  path = argument.substr(0, colon);
  flags = parsed;
}

int RunPack(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string password;
  TakeOption(args, "--password", password);
  if (args.empty()) {
    std::fprintf(stderr, "usage: peltool pack OUT [--password TEXT] FILE[:FLAGS] ...\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) {
    std::fprintf(stderr, "peltool: cannot write the keys\n");
    return 1;
  }
  SetLogLevel(1);

  TComposedFile container;
  container.ResetForBuild(-1, kComposedMain, true);
  const std::u16string outPath = FromUtf8(args[0]);
  container.SetPath(outPath);
  PathKeyMap table(16);
  std::vector<std::u16string> keys;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string path;
    uint32_t flags = 0;
    SplitFileArgument(args[i], path, flags);
    std::u16string key;
    if (!container.AddFile(FromUtf8(path), key, table, flags)) {
      std::fprintf(stderr, "peltool: cannot add %s\n", path.c_str());
      std::fclose(out);
      return 1;
    }
    keys.push_back(key);
  }
  if (!container.Build(FromUtf8(password), nullptr, nullptr)) {
    std::fprintf(stderr, "peltool: building %s failed\n", args[0].c_str());
    std::fclose(out);
    return 1;
  }
  const std::u16string written = GetBuildPath(container, outPath);
  std::u16string given;
  AssignNormalizedPath(given, outPath);
  if (written != given) std::fprintf(stderr, "peltool: wrote %s\n", ToUtf8(written).c_str());
  for (const std::u16string& key : keys) std::fprintf(out, "%s\n", ToUtf8(key).c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}

PeltoolCommand packCommand{"pack", "OUT [--password TEXT] FILE[:FLAGS] ...", RunPack};
}  // namespace
