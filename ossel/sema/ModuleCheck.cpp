#include "ossel/sema/ModuleCheck.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/Declarations.h"
#include "ossel/sema/Resolution.h"
#include "ossel/sema/ScriptLibrary.h"
#include "ossel/sema/GeneratorFactory.h"
#include "ossel/sema/SourceDrivers.h"

namespace {

void AppendPosition(std::string& text, size_t line, size_t column) {
  text += std::to_string(line);
  text += ':';
  text += std::to_string(column);
  text += ' ';
}

void AppendDiagnostic(std::string& text, const TTokenFigures& tokens, const Diagnostic& diagnostic) {
  if (diagnostic.first < 0 || static_cast<size_t>(diagnostic.first) >= tokens.size()) {
    text += diagnostic.message() + ": <unknown>\n";
    return;
  }
  const auto token = static_cast<size_t>(diagnostic.first);
  AppendPosition(text, tokens.Line(token), tokens.Column(token));
  if (diagnostic.kind == 0) text += "warning: ";
  text += diagnostic.message() + "\n";
}

void AppendType(std::string& text, const ClassDef& cls, const std::string& member, const bpType& type) {
  text += cls.name + "." + member + ": " + type.GetName(false) + "\n";
}

// "K.f.local: TYPE" for the local variables and loop variables of a body.
void AppendLocals(std::string& text, const ClassDef& cls, FunctionDef& function) {
  if (!function.body || !function.resolving) return;
  const std::string prefix = cls.name + "." + function.name;
  WalkCallback collect = [&](INode*, INode& node) {
    if (node.kind == ENodeKind::VarDefNode) {
      auto& local = static_cast<VarDefNode&>(node);
      AppendType(text, cls, function.name + "." + local.name, local.type ? *local.type : bpType());
    } else if (node.kind == ENodeKind::ForeachNode) {
      auto& loop = static_cast<ForeachNode&>(node);
      AppendType(text, cls, function.name + "." + loop.name, loop.type);
    }
  };
  function.body->Walk(nullptr, collect);
}

// A closure or state-machine class the analysis made: left out of the
// types, which list what the source declares.
bool IsLoweringClass(const CompileScope& scope, const ClassDef& cls) {
  const std::string_view name = cls.name;
  if (!name.starts_with("ScopeNode") && !name.starts_with("StateMachine")) return false;
  for (const auto& made : scope.madeClasses) {
    if (made.get() == &cls) return true;
  }
  return false;
}

}  // namespace

void WithdrawExtensions(const CompileResult& unit, const CompileScope& scope) {
  const auto ownedByAnalysis = [&](const ClassDef* cls) {
    for (const auto& own : unit.classes) {
      if (own.get() == cls) return true;
    }
    for (const auto& made : scope.madeClasses) {
      if (made.get() == cls) return true;
    }
    return false;
  };
  for (const auto& extension : unit.extensions) {
    if (!extension || !extension->target || ownedByAnalysis(extension->target)) continue;
    ClassDef& target = *extension->target;
    for (const auto& member : extension->members) {
      if (!member || member->kind != ENodeKind::FunctionDef) continue;
      auto* function = static_cast<FunctionDef*>(member.get());
      INode** entry = target.memberTable.Lookup(function->name);
      if (!entry || !*entry) continue;
      if (*entry == function) {
        target.memberTable.Erase(function->name);
      } else if ((*entry)->kind == ENodeKind::OverloadNode) {
        auto& functions = static_cast<OverloadNode*>(*entry)->functions;
        for (auto it = functions.begin(); it != functions.end(); ++it) {
          if (it->get() != function) continue;
          it->release();  // a member table's set does not own its functions
          functions.erase(it);
          break;
        }
      }
    }
  }
}

DeclaredModule::DeclaredModule() = default;
DeclaredModule::DeclaredModule(DeclaredModule&&) noexcept = default;
DeclaredModule::~DeclaredModule() { ReleaseAnalysis(); }

void DeclaredModule::ReleaseAnalysis() {
  // The definitions go first: the scope owns the instances they link to.
  if (unit && scope) WithdrawExtensions(*unit, *scope);
  unit.reset();
  scope.reset();
}

namespace {

// The source is read from `taken` when that is given (the parse takes it
// over), from `source` otherwise.
DeclaredModule DeclareSource(std::string_view source, std::string* taken, bool lastParse) {
  DeclaredModule module;
  module.parse = std::make_unique<TOsselParse>(EOsselTreeForm::Compact);
  module.scope = std::make_unique<CompileScope>();
  module.scope->recordsVariableReferences = false;  // for the language service alone
  TOsselParse& parse = *module.parse;
  const bool parsed =
      taken ? parse.ParseTaking(std::move(*taken), EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)
            : parse.Parse(source, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly);
  if (!parsed || !parse.CompactTree()) {
    module.syntaxErrors = true;
    return module;
  }
  module.unit = DeclareParsedUnit(parse, *module.scope);
  if (lastParse) parse.ForgetSharedPredictions();
  // A source taken over is gone: no report can mark a token's extent in it,
  // and the diagnostics are placed by the tokens' starts alone.
  if (taken) parse.ReleaseTokenStops();
  return module;
}

}  // namespace

DeclaredModule DeclareModuleSource(std::string_view source) { return DeclareSource(source, nullptr, false); }

DeclaredModule DeclareModuleSourceTaking(std::string&& source, bool lastParse) {
  return DeclareSource({}, &source, lastParse);
}

std::unique_ptr<CompileResult> DeclareParsedUnit(TOsselParse& parse, CompileScope& scope, uint64_t failTreeAtVisit,
                                                 bool forLanguageService) {
  if (!parse.CompactTree()) return nullptr;
  RegisterCoreTypes();
  OsselTreeCreator creator;
  creator.failAtVisit = failTreeAtVisit;
  creator.recordTokenTypes = forLanguageService;
  // The creation reads the compact tree alone, and frees it on the way;
  // unless the language service reads the tokens later, it reads what is
  // kept of them.
  if (forLanguageService) {
    parse.ReleaseParser();
  } else {
    parse.CompactTokens();
  }
  std::optional<CompileResult> unit = creator.CreateCompileUnitReleasing(*parse.CompactTreeToRelease(), scope.diagnostics);
  // The analysis reads the tokens' positions, never the parse tree again,
  // nor (unless the language service asks) the tokens' texts.
  parse.ReleaseTree();
  if (!forLanguageService) {
    parse.ReleaseTokenTexts();
    parse.ReleaseTokens();
  }
  if (!unit) return nullptr;
  auto declared = std::make_unique<CompileResult>(std::move(*unit));
  DeclareDefinitions(scope, declared->classes, declared->extensions, declared->enums);
  return declared;
}

void DeclareDefinitions(CompileScope& scope, const NodeList<ClassDef>& classDefinitions,
                        const NodeList<ExtensionDef>& extensions, const NodeList<EnumDef>& enumerations) {
  RegisterCoroutineLibrary();
  DeclareCoreClasses(scope);  // class variables' initial values call their members
  for (const auto& cls : classDefinitions) {
    if (cls) scope.classes.At(cls->name) = cls.get();
  }
  for (const auto& enumeration : enumerations) {
    if (enumeration) scope.enumerations.At(enumeration->name) = enumeration.get();
  }
  // The passes add instances to the table while it is walked: walk a copy.
  std::vector<ClassDef*> classes;
  scope.classes.ForEach([&](std::string_view, ClassDef* cls) { classes.push_back(cls); });
  for (ClassDef* cls : classes) ResolveDeclarations(*cls, scope);
  for (const auto& extension : extensions) {
    if (extension) DeclareExtension(*extension, scope);
  }
  classes.clear();
  scope.classes.ForEach([&](std::string_view, ClassDef* cls) { classes.push_back(cls); });
  for (ClassDef* cls : classes) ResolveVariables(*cls, scope);
}

void ResolveModuleBodies(DeclaredModule& module) {
  if (module.unit && module.scope) ResolveDefinitions(*module.scope, module.unit->classes, module.unit->extensions);
}

void ResolveDefinitions(CompileScope& scope, const NodeList<ClassDef>& classDefinitions,
                        const NodeList<ExtensionDef>& extensions) {
  scope.phase = CompileScope::kBodyPhase;
  DeclareCoreClasses(scope);
  for (const auto& cls : classDefinitions) {
    if (cls) ResolveClass(*cls, scope);
  }
  for (const auto& extension : extensions) {
    if (extension) ResolveNode(extension.get(), scope);
  }
  // Classes made on the way (instances, closure classes) are resolved too,
  // until a sweep finds none left.
  for (bool more = true; more;) {
    more = false;
    std::vector<ClassDef*> classes;
    scope.classes.ForEach([&](std::string_view, ClassDef* cls) {
      if (cls && !cls->resolveStarted) classes.push_back(cls);
    });
    for (ClassDef* cls : classes) {
      ResolveClass(*cls, scope);
      more = true;
    }
  }
}

namespace {

// The report on a compiled module; `source` is read by asCompileReport alone.
ModuleCheckReport ReportOn(DeclaredModule& module, std::string_view source, bool withTypes, bool asCompileReport) {
  ModuleCheckReport report;
  const TOsselParse& parse = *module.parse;
  if (module.syntaxErrors) {
    for (const TOsselDiagnostic& error : parse.Errors()) {
      AppendPosition(report.text, error.line, error.column);
      report.text += error.message + "\n";
    }
    if (parse.Errors().empty()) report.text += "the source could not be parsed: <unknown>\n";
    report.hasErrors = true;
    return report;
  }
  // Without the types the report reads the diagnostics and the tokens'
  // positions alone: the tree and the scope go before its text is made.
  const std::vector<Diagnostic> diagnostics = std::move(module.scope->diagnostics);
  if (!withTypes) module.ReleaseAnalysis();
  const TTokenFigures tokens = parse.Lexing().Figures();
  for (const Diagnostic& diagnostic : diagnostics) {
    if (!asCompileReport) AppendDiagnostic(report.text, tokens, diagnostic);
    report.hasErrors |= diagnostic.kind != 0;
  }
  if (asCompileReport) {
    for (const std::string& text :
         CompileErrorTexts(source, diagnostics, tokens, ComputeTokenTextPositions(source, tokens))) {
      report.text += text + "\n";
    }
  }
  if (withTypes && module.unit) {
    const CompileScope& scope = *module.scope;
    scope.classes.ForEach([&](std::string_view, ClassDef* cls) {
      if (!cls->templateParams.empty() || IsLoweringClass(scope, *cls)) return;
      for (const auto& variable : cls->variables) {
        AppendType(report.text, *cls, variable->name, variable->type ? *variable->type : bpType());
      }
      for (const auto& property : cls->properties) AppendType(report.text, *cls, property->name, property->type);
      for (const auto& function : cls->functions) {
        AppendType(report.text, *cls, function->name, function->signature);
        AppendLocals(report.text, *cls, *function);
      }
    });
  }
  return report;
}

}  // namespace

ModuleCheckReport CheckModuleSource(std::string_view source, bool withTypes, bool asCompileReport) {
  NeutralGeneratorFactory neutral;
  DeclaredModule module = CompileModule(source, neutral);
  return ReportOn(module, source, withTypes, asCompileReport);
}

ModuleCheckReport CheckModuleSourceTaking(std::string&& source, bool withTypes, bool asCompileReport,
                                          bool lastParse) {
  if (asCompileReport) return CheckModuleSource(source, withTypes, true);
  NeutralGeneratorFactory neutral;
  DeclaredModule module = CompileModuleTaking(std::move(source), neutral, lastParse);
  return ReportOn(module, {}, withTypes, false);
}
