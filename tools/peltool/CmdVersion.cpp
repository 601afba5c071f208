/*
 * Prints the version line and returns 1 when standard output could not be written.
 */
#include <cstdio>

#include "Command.h"

namespace {
int RunVersion(const PeltoolArgs&) {
  std::printf("peltool 0.1 (Pellucine player tools)\n");
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
PeltoolCommand versionCommand{"version", "", RunVersion};
}  // namespace
