/*
 * Parses a small piece of embedded Ossel source into class definitions, puts them in the global
 * class table and resolves them there, so later compilations find them by name. Two function types
 * go into the global value table first, without code addresses. One process-wide object owns the
 * tree and both types, because the tables keep plain pointers into it.
 */
#include "ossel/sema/ScriptLibrary.h"

#include <memory>
#include <optional>

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/ast/Type.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/Declarations.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/Resolution.h"

namespace {

// The first two classes name each other, so neither can be fully resolved before both are in the
// class table.
constexpr std::string_view kSource =
    "class CoroutineEnumerator<T> {\n"
    "  Coroutine<T> _cor;\n"
    "  CoroutineEnumerator(Coroutine<T> cor) { _cor = cor; }\n"
    "  bool MoveNext() { return _cor.Resume(); }\n"
    "  T Current => _cor.Current;\n"
    "}\n"
    "class Coroutine<T> {\n"
    "  T Current;\n"
    "  virtual bool Resume() { return false; }\n"
    "  CoroutineEnumerator<T> GetEnumerator() { return new CoroutineEnumerator<T>(this); }\n"
    "}\n"
    "class CoroutineVoid {\n"
    "  CoroutineVoid() { }\n"
    "  ~CoroutineVoid { }\n"
    "  virtual bool Resume() { return false; }\n"
    "}\n";

// The library's definitions and the types of its global functions.
struct CoroutineLibrary {
  // Set before the work starts, so a failed parse is not tried again by later calls.
  bool registered = false;
  std::unique_ptr<CompileResult> unit;
  bpType delayType;
  bpType nextFrameType;
};

// Keeps the address of `type`, which must therefore outlive the table entry.
void RegisterSuspending(const char* name, const bpType& type) {
  GlobalValue& value = GlobalValueTable().At(name);
  value.type = &type;
  value.value = 0;
  value.flag = 1;
}

}  // namespace

std::string_view CoroutineLibrarySource() { return kSource; }

void RegisterCoroutineLibrary() {
  CoroutineLibrary& library = TProcessWide<CoroutineLibrary>::Instance();
  if (library.registered) return;
  library.registered = true;
  RegisterCoreTypes();

  library.delayType = bpType::FromKind(ETypeKind::FuncPtr);
  // Parameters come first and the result last: object and int, then a default type as the result.
  library.delayType.arguments = {bpType::ObjectType("object", 0), SharedType(ETypeKind::Int), bpType()};
  library.nextFrameType = bpType::FromKind(ETypeKind::FuncPtr);
  library.nextFrameType.arguments = {bpType::ObjectType("object", 0), bpType()};
  RegisterSuspending("Delay", library.delayType);
  RegisterSuspending("NextFrame", library.nextFrameType);

  TOsselParse parse(EOsselTreeForm::Compact);
  CompileScope scope;
  std::optional<CompileResult> unit;
  if (parse.Parse(kSource, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly) && parse.CompactTree()) {
    OsselTreeCreator creator;
    creator.recordTokenTypes = false;  // the table names the tokens of the user's source
    unit = creator.CreateCompileUnit(*parse.CompactTree(), scope.diagnostics);
  }
  if (!unit) {
    PEL_LOG_ERROR(u"The built-in coroutine classes could not be read; coroutines will not compile");
    // The two global functions stay registered here, but none of the classes do.
    return;
  }
  library.unit = std::make_unique<CompileResult>(std::move(*unit));
  // Global classes, so that what is made from them (instances) is global too.
  for (const auto& cls : library.unit->classes) GlobalClassTable().At(cls->name) = cls.get();
  DeclareCoreClasses(scope);
  // Each pass covers all the classes before the next begins, since a class may need what the
  // previous pass found out about another.
  for (const auto& cls : library.unit->classes) ResolveDeclarations(*cls, scope);
  for (const auto& cls : library.unit->classes) ResolveVariables(*cls, scope);
  scope.phase = CompileScope::kBodyPhase;
  for (const auto& cls : library.unit->classes) ResolveClass(*cls, scope);
  // Errors are only logged; the classes stay in the global table.
  for (const Diagnostic& diagnostic : scope.diagnostics) {
    PEL_LOG_ERROR(u"Built-in coroutine classes: %s", FromUtf8(diagnostic.message()).c_str());
  }
}
