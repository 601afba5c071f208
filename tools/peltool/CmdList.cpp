// peltool list PACKAGE [--password TEXT]: the directory of a container, one
// line per entry ("index offset stored_length source_length flags", the
// offset absolute), then "N entries". Log lines go to standard error so that
// standard output carries only the listing; the password is never printed.
#include <cstdio>
#include <string>

#include "Command.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"

namespace {
int RunList(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string password;
  TakeOption(args, "--password", password);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: peltool list PACKAGE [--password TEXT]\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) {
    std::fprintf(stderr, "peltool: cannot write the listing\n");
    return 1;
  }
  SetLogLevel(1);

  TComposedFile container;
  if (!container.Open(FromUtf8(args[0]), FromUtf8(password), -1)) {
    std::fclose(out);
    return 1;
  }
  const int count = container.GetEntryCount();
  for (int i = 0; i < count; ++i) {
    const ComposedFileEntry* entry = container.GetEntry(i);
    std::fprintf(out, "%d %u %u %u 0x%02x\n", i, entry->offset, entry->storedLength,
                 entry->sourceLength, entry->flags);
  }
  std::fprintf(out, "%d entries\n", count);
  return std::fclose(out) == 0 ? 0 : 1;
}

PeltoolCommand listCommand{"list", "PACKAGE [--password TEXT]", RunList};
}  // namespace
