// The Ossel tree creator over script source: lexes and parses from each
// start rule and builds the syntax tree whether or not the parse had errors
// (the language service builds trees from what error recovery left), then
// prints, clones and walks it. A creation may fail only with its one
// diagnostic; it never crashes or leaks. Over tokens compacted and a parse
// tree freed on the way (as the module compile makes it), the classes are
// the ones the whole tree gives.
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"

namespace {

void Exercise(INode* node) {
  if (!node) return;
  node->PrintSource(0);
  node->Clone({"T"}, {bpType::FromKind(ETypeKind::Int)});
  WalkCallback callback = [](INode*, INode&) {};
  node->Walk(nullptr, callback);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16 * 1024) return 0;
  for (EOsselStartRule rule : {EOsselStartRule::CompileUnit, EOsselStartRule::Block, EOsselStartRule::TypeEof,
                               EOsselStartRule::TypeList}) {
    TOsselParse parse(EOsselTreeForm::Compact);
    const bool ok = parse.Parse(fuzz::Bytes(data, size), rule);
    if (!parse.CompactTree()) continue;
    std::vector<Diagnostic> diagnostics;
    OsselTreeCreator creator;
    switch (rule) {
      case EOsselStartRule::CompileUnit:
        if (auto unit = creator.CreateCompileUnit(*parse.CompactTree(),
                                                  diagnostics)) {
          for (auto& definition : unit->classes) Exercise(definition.get());
        }
        break;
      case EOsselStartRule::Block:
        Exercise(creator.CreateBlock(*parse.CompactTree(), diagnostics).get());
        break;
      default:
        if (auto type = creator.CreateType(*parse.CompactTree(), diagnostics)) type->GetName(false);
        break;
    }
    fuzz::Check(diagnostics.size() <= 1, "a creation reports at most one failure");
    fuzz::Check(!ok || diagnostics.empty(), "a tree without syntax errors is always created");
  }
  // As the module compile makes it: tokens compacted, the parse tree freed
  // on the way. The same classes as from the tree kept whole.
  TOsselParse whole(EOsselTreeForm::Compact);
  TOsselParse compacted(EOsselTreeForm::Compact);
  if (!whole.Parse(fuzz::Bytes(data, size), EOsselStartRule::CompileUnit) ||
      !compacted.Parse(fuzz::Bytes(data, size), EOsselStartRule::CompileUnit)) {
    return 0;
  }
  compacted.CompactTokens();
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  creator.recordTokenTypes = false;
  auto expected = creator.CreateCompileUnit(*whole.CompactTree(), diagnostics);
  auto unit = creator.CreateCompileUnitReleasing(*compacted.CompactTreeToRelease(), diagnostics);
  fuzz::Check(expected && unit && diagnostics.empty(), "a tree without syntax errors is always created");
  if (!expected || !unit) return 0;
  fuzz::Check(expected->classes.size() == unit->classes.size(), "compacted tokens make the same classes");
  for (size_t i = 0; i < unit->classes.size() && i < expected->classes.size(); ++i) {
    fuzz::Check(unit->classes[i]->PrintSource(0) == expected->classes[i]->PrintSource(0),
                "compacted tokens make the same classes");
  }
  return 0;
}
