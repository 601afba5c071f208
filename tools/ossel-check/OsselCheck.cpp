// ossel-check [--types] [--report] FILE|-
// Declares and resolves the classes of an Ossel source file (bases,
// interfaces, implicit members, signatures, member tables, generic
// instances, variables, layouts, function bodies) and prints every
// diagnostic as "L:C message" or "L:C warning: message"; syntax errors alone
// when there are any. --types then prints "K.member: TYPE" for every member
// of every class and "K.f.local: TYPE" for the locals of each body.
// --report lists the errors as the compile driver logs them: "line L:
// MESSAGE:", the source line and a marker of '#' under the error.
// Exit 0 without errors, 1 with, 2 on a usage or file error.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "foundation/Log.h"
#include "ossel/parser/SourceFile.h"
#include "ossel/sema/ModuleCheck.h"

int main(int argc, char** argv) {
  // The C library raises its threshold for mapping a large block on its own
  // each time it frees such a block; past that, the large lists come from
  // the top of the heap, beside holes the freed parse leaves resident (the
  // tree's nodes take mappings of their own). At a fixed threshold (its usual
  // 128 KiB) every large block is a mapping of its own, given back when it is
  // freed: the peak is ~2 MB lower on a 20,000-line source.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  bool types = false;
  bool compileReport = false;
  const char* path = nullptr;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--types") == 0) {
      types = true;
    } else if (std::strcmp(arg, "--report") == 0) {
      compileReport = true;
    } else if (!path && (arg[0] != '-' || arg[1] == '\0')) {
      path = arg;
    } else {
      usage = true;
    }
  }
  if (usage || !path) {
    std::fprintf(stderr, "usage: ossel-check [--types] [--report] FILE|-\n");
    return 2;
  }
  std::string text;
  if (!ReadOsselSourceFile(path, text)) {
    std::fprintf(stderr, "ossel-check: cannot read %s (give a readable file, or - for standard input)\n", path);
    return 2;
  }
  SetLogLevel(-1);  // everything is printed below, nothing logged
  // Taken over: without --report the text goes once it is lexed.
  // The one parse of the process: its prediction tables go once it is done.
  const ModuleCheckReport report = CheckModuleSourceTaking(std::move(text), types, compileReport, true);
  std::fputs(report.text.c_str(), stdout);
  return report.hasErrors ? 1 : 0;
}
