// peltool extract PACKAGE INDEX [--password TEXT] [--name FILENAME]: writes
// the source bytes of one entry to standard output with every flag transform
// undone. FILENAME is the entry's file name; its base name keys the picture
// header transform. Log lines go to standard error; the password is only used
// to decipher.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Command.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileFlags.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"

namespace {
bool ParseIndex(const std::string& text, int& index) {
  if (text.empty() || text.size() > 5) return false;
  index = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + (c - '0');
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, uint64_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

int RunExtract(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string password;
  std::string name;
  TakeOption(args, "--password", password);
  const bool named = TakeOption(args, "--name", name);
  int index = 0;
  if (args.size() != 2 || !ParseIndex(args[1], index)) {
    std::fprintf(stderr, "usage: peltool extract PACKAGE INDEX [--password TEXT] [--name FILENAME]\n");
    return 2;
  }
  const int outFd = SeparateOutputFromLog();
  if (outFd < 0) {
    std::fprintf(stderr, "peltool: cannot write the entry\n");
    return 1;
  }
  SetLogLevel(1);

  TComposedFile container;
  if (!container.Open(FromUtf8(args[0]), FromUtf8(password), -1)) return 1;
  TFile view;
  const std::u16string fileName = FromUtf8(name);
  if (!container.OpenEntry(view, fileName, index)) {
    std::fprintf(stderr, "peltool: %s has no entry %d\n", args[0].c_str(), index);
    return 1;
  }
  if ((view.GetFlags() & kEntryPictureHeader) && !named) {
    std::fprintf(stderr, "peltool: entry %d has a transformed picture header; give its --name\n",
                 index);
    return 1;
  }
  TMemoryBuffer source;
  if (!ReadEntrySource(view, source, PictureHeaderKey(fileName))) return 1;
  if (!WriteAll(outFd, source.GetData(), source.GetSize()) || ::close(outFd) != 0) {
    std::fprintf(stderr, "peltool: writing the entry failed\n");
    return 1;
  }
  return 0;
}

PeltoolCommand extractCommand{"extract", "PACKAGE INDEX [--password TEXT] [--name FILENAME]",
                              RunExtract};
}  // namespace
