// The Ossel declaration front end over script source, as ossel-check runs
// it: parse, create the tree, declare every class (bases, interfaces,
// implicit members, member tables, generic instances, extensions,
// variables) and write the report with the types. It never crashes, hangs
// or leaks, whatever the classes name.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "ossel/sema/ModuleCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16 * 1024) return 0;
  (void)CheckModuleSource(fuzz::Bytes(data, size), true);
  return 0;
}
