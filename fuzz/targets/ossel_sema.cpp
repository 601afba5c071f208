// The Ossel analysis over trees of both origins: the first byte chooses.
// Even: the rest is script source, taken through parse, tree, declaration
// and the resolution of every body (the checking tool's run). Odd: the rest
// is a stored-code blob as game packages hold them, whose trees may lack
// any child (a condition, a receiver, a body), declared and resolved the
// same way. It never crashes, hangs or leaks.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/StoredCode.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/ModuleCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1 || size > 16 * 1024) return 0;
  if ((data[0] & 1) == 0) {
    (void)CheckModuleSource(fuzz::Bytes(data + 1, size - 1), true);
    return 0;
  }
  CompileScope scope;  // outlives the definitions: it owns the instances they name
  TResult<StoredModule> stored = ReadStoredBlob(data + 1, size - 1, "fuzz");
  if (!stored) return 0;
  StoredModule& module = *stored;
  DeclareDefinitions(scope, module.classes, module.extensions, module.enumerations);
  ResolveDefinitions(scope, module.classes, module.extensions);
  return 0;
}
