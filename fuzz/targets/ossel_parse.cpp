// The Ossel parser over script source, from each start rule, with the
// default prediction (the full-context pass runs on inputs with errors),
// building the context tree and the compact tree, which must agree, and
// the compact tree again without the build's prediction table, which must
// change nothing.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/TreeShape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16 * 1024) return 0;
  for (EOsselStartRule rule : {EOsselStartRule::CompileUnit, EOsselStartRule::Block, EOsselStartRule::TypeEof,
                               EOsselStartRule::TypeList}) {
    TOsselParse parse;
    const bool ok = parse.Parse(fuzz::Bytes(data, size), rule);
    fuzz::Check(!ok || parse.ErrorCount() == 0, "a parse without errors reports none");
    if (parse.Tree()) parse.Tree()->getText();
    TOsselParse compact(EOsselTreeForm::Compact);
    fuzz::Check(compact.Parse(fuzz::Bytes(data, size), rule) == ok, "both trees parse alike");
    fuzz::Check(compact.ErrorCount() == parse.ErrorCount(), "both trees report the same errors");
    fuzz::Check(OsselTreeShape(compact.CompactTree()) == OsselTreeShape(parse.Tree()), "both trees have one shape");
    TOsselParse runtime(EOsselTreeForm::Compact);
    runtime.UsePredictionTable(false);
    fuzz::Check(runtime.Parse(fuzz::Bytes(data, size), rule) == ok, "the table changes no result");
    fuzz::Check(runtime.ErrorCount() == parse.ErrorCount(), "the table changes no error");
    fuzz::Check(OsselTreeShape(runtime.CompactTree()) == OsselTreeShape(compact.CompactTree()),
                "the table changes no tree");
  }
  return 0;
}
