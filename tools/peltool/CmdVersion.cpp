#include <cstdio>

#include "Command.h"

namespace {
int RunVersion(const PeltoolArgs&) {
  std::printf("peltool 0.1 (Pellucine player tools)\n");
  return 0;
}
PeltoolCommand versionCommand{"version", "", RunVersion};
}  // namespace
