// The Ossel parser over script source, from each start rule, with the
// default prediction (the full-context pass runs on inputs with errors).
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "ossel/parser/OsselParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16 * 1024) return 0;
  for (EOsselStartRule rule : {EOsselStartRule::CompileUnit, EOsselStartRule::Block, EOsselStartRule::TypeEof,
                               EOsselStartRule::TypeList}) {
    TOsselParse parse;
    const bool ok = parse.Parse(fuzz::Bytes(data, size), rule);
    fuzz::Check(!ok || parse.ErrorCount() == 0, "a parse without errors reports none");
    if (parse.Tree()) parse.Tree()->getText();
  }
  return 0;
}
