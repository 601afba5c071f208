#include "ossel/sema/SourceDrivers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <optional>

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/NodeMemory.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/PooledHashMap.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CodeTable.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/Declarations.h"
#include "ossel/sema/GeneratorFactory.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/Resolution.h"
#include "ossel/sema/ScriptLibrary.h"
#include "ossel/sema/ScriptTraps.h"

namespace {

// The modules CompileModuleSource compiled: their trees, scopes and classes
// stay with the code made from them.
struct LoadedModules {
  std::vector<std::unique_ptr<DeclaredModule>> modules;
  std::vector<ClassDef*> classes;
};

bool HasError(const std::vector<Diagnostic>& diagnostics) {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.kind == Diagnostic::kError; });
}

// Line L (from 1) of the text without its line break; none past the end.
std::optional<std::string_view> LineOf(std::string_view text, size_t line) {
  size_t start = 0;
  for (size_t l = 1; l < line; ++l) {
    const size_t at = text.find('\n', start);
    if (at == std::string_view::npos) return std::nullopt;
    start = at + 1;
  }
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The syntax errors of a failed parse through the tree creator's listener,
// which logs each with its line.
void ReportSyntaxErrors(const TOsselParse& parse, std::string_view source, std::vector<Diagnostic>& diagnostics) {
  ErrorListener listener{std::string(source), &diagnostics};
  for (const TOsselDiagnostic& error : parse.Errors()) {
    listener.syntaxError(nullptr, nullptr, error.line, error.column, error.message, nullptr);
  }
  if (parse.Errors().empty()) listener.syntaxError(nullptr, nullptr, 1, 0, "the source could not be parsed", nullptr);
}

void Log(const std::string& text) {
  const std::u16string wide = FromUtf8(text);
  LogMessage(2, u"%s", wide.c_str());
}

// The entry under a protected frame of its own (a trap answers 0). The
// frame holds no C++ object across the call, as the traps require.
template <typename... A>
[[gnu::noinline]] uint64_t RunProtected(uint64_t (*entry)(A...), A... arguments) {
  std::jmp_buf* frame = EnterProtectedCall(__builtin_frame_address(0));
  if (!frame) return 0;
  if (setjmp(*frame) != 0) {
    LeaveProtectedCall();
    return 0;
  }
  const uint64_t result = entry(arguments...);
  LeaveProtectedCall();
  return result;
}

void* StaticCode(ClassDef& cls, std::string_view name) {
  INode* member = cls.FindMember(name);
  if (!member || member->kind != ENodeKind::FunctionDef) return nullptr;
  return static_cast<FunctionDef*>(member)->Code().codeAddress;
}

bool IsObjectOf(const bpType& type, std::string_view name) {
  return type.kind == ETypeKind::Object && type.name == name;
}

// The first constructor (kind 17) whose parameters after the receiver are
// objects of these classes.
void* ConstructorCode(ClassDef& cls, const std::vector<std::string_view>& parameters) {
  if (!cls.constructors) return nullptr;
  for (const auto& constructor : cls.constructors->functions) {
    if (!constructor || constructor->signature.kind != ETypeKind::MemFuncPtr) continue;
    const TypeArgumentList& types = constructor->signature.arguments;  // receiver, parameters, result
    if (types.size() != parameters.size() + 2) continue;
    bool match = true;
    for (size_t i = 0; i < parameters.size(); ++i) match = match && IsObjectOf(types[i + 1], parameters[i]);
    if (match) return constructor->Code().codeAddress;
  }
  return nullptr;
}

}  // namespace

uint64_t CallStaticFunction(ClassDef& cls, std::string_view name, uint64_t first, uint64_t second) {
  void* code = StaticCode(cls, name);
  if (!code) return 0;
  return RunProtected(reinterpret_cast<uint64_t (*)(uint64_t, uint64_t)>(code), first, second);
}

uint64_t CallStaticProcedure(ClassDef& cls, std::string_view name, uint64_t first, int32_t second) {
  void* code = StaticCode(cls, name);
  if (!code) return 0;
  return RunProtected(reinterpret_cast<uint64_t (*)(uint64_t, int32_t)>(code), first, second);
}

uint64_t ConstructFromObject(ClassDef& cls, std::string_view argumentClass, uint64_t object) {
  void* code = ConstructorCode(cls, {argumentClass});
  if (!code) return 0;
  return RunProtected(reinterpret_cast<uint64_t (*)(uint64_t, uint64_t)>(code), uint64_t{0}, object);
}

uint64_t ConstructDefault(ClassDef& cls) {
  void* code = ConstructorCode(cls, {});
  return code ? reinterpret_cast<uint64_t (*)()>(code)() : 0;
}

TokenTextPositions ComputeTokenTextPositions(std::string_view text, const SourceTokens& tokens) {
  std::vector<TokenTextPosition> positions(tokens.size());
  size_t byte = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  size_t codePoint = 0;
  size_t current = 0;
  bool started = false;
  // The current token's figures, read once per token rather than once per
  // code point.
  size_t read = SIZE_MAX;
  bool usable = false;
  size_t start = 0;
  size_t stop = 0;
  while (byte < text.size() && current < tokens.size()) {
    if (read != current) {
      read = current;
      const bool token = tokens.Has(current);
      if (tokens.IsEof(current)) break;
      start = tokens.Start(current);
      stop = tokens.Stop(current);
      // An empty token has no text.
      usable = token && stop >= start;
    }
    // A token that starts before the walk can no longer be met.
    if (!usable || (!started && start < codePoint)) {
      ++current;
      continue;
    }
    if (start == codePoint) {
      positions[current].start = static_cast<int32_t>(byte);
      started = true;
    }
    if (started && stop == codePoint) {
      positions[current].end = static_cast<int32_t>(byte);
      started = false;
      ++current;
      continue;  // the next token may start at this code point only if it is empty
    }
    // On to the token's next start or stop: nothing happens in between.
    const size_t target = started ? stop : start;
    do {
      const auto lead = static_cast<uint8_t>(text[byte]);
      byte += lead < 0x80 ? 1 : static_cast<size_t>(Utf8SequenceLength(lead));
      ++codePoint;
    } while (codePoint < target && byte < text.size());
  }
  return TokenTextPositions(std::move(positions));
}

std::vector<std::string> CompileErrorTexts(std::string_view text, const std::vector<Diagnostic>& diagnostics,
                                           const SourceTokens& tokens, const TokenTextPositions& positions) {
  std::vector<std::string> texts;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (diagnostic.kind != Diagnostic::kError) continue;
    const bool placed = diagnostic.first >= 0 && static_cast<size_t>(diagnostic.first) < tokens.size();
    if (!placed) {
      texts.push_back(diagnostic.message() + ": <unknown>");
      continue;
    }
    const auto first = static_cast<size_t>(diagnostic.first);
    const size_t lastIndex =
        std::clamp<size_t>(static_cast<size_t>(std::max(diagnostic.last, diagnostic.first)), 0, tokens.size() - 1);
    const size_t line = tokens.Line(first);
    const size_t column = tokens.Column(first);
    const std::string_view lineText = LineOf(text, line).value_or(std::string_view());
    // The column counts code points; each tab before it shows 3 wider.
    size_t expanded = column;
    size_t at = 0;
    for (size_t n = 0; n < column && at < lineText.size(); ++n) {
      if (lineText[at] == '\t') expanded += 3;
      at += static_cast<size_t>(Utf8SequenceLength(static_cast<uint8_t>(lineText[at])));
    }
    const int64_t width = int64_t{positions.At(static_cast<int64_t>(lastIndex)).end} - positions.At(diagnostic.first).start + 1;
    const int64_t room = static_cast<int64_t>(lineText.size()) + 1 - static_cast<int64_t>(expanded);
    const int64_t marks = std::max<int64_t>(0, std::min(width, room));
    texts.push_back("line " + std::to_string(line) + ": " + diagnostic.message() + ":\n" + std::string(lineText) + "\n" +
                    std::string(expanded, ' ') + std::string(static_cast<size_t>(marks), '#'));
  }
  return texts;
}

void ReportCompileErrors(std::string_view text, const std::vector<Diagnostic>& diagnostics, const SourceTokens& tokens,
                         const TokenTextPositions& positions) {
  if (gLogLevel.load(std::memory_order_relaxed) < 2) return;
  for (const std::string& line : CompileErrorTexts(text, diagnostics, tokens, positions)) Log(line);
}

void LogUnplacedErrors(const std::vector<Diagnostic>& diagnostics) {
  if (gLogLevel.load(std::memory_order_relaxed) < 2) return;
  for (const Diagnostic& diagnostic : diagnostics) {
    if (diagnostic.kind == Diagnostic::kError) Log(diagnostic.message() + ": <unknown>");
  }
}

void ClearTokenReferences() {
  RegisterCoroutineLibrary();
  VariableReferences().Clear();
  TokenTypeTable().Clear();
}

namespace {

// CompileModule after the declaration.
DeclaredModule ResolveAndGenerate(DeclaredModule module, ModuleGeneratorFactory& factory) {
  // A syntax error never reaches the analysis, so it can never pass as clean.
  if (module.syntaxErrors || !module.unit) return module;
  ResolveModuleBodies(module);
  if (HasError(module.scope->diagnostics)) return module;
  std::vector<ClassDef*> classes;
  module.scope->classes.ForEach([&](std::string_view, ClassDef* cls) { classes.push_back(cls); });
  for (ClassDef* cls : classes) GenerateModule(*cls, factory);
  return module;
}

}  // namespace

// The declarations and the resolution replace many nodes as they go: in a
// reuse scope the new nodes take the memory of the old ones.
DeclaredModule CompileModule(std::string_view source, ModuleGeneratorFactory& factory) {
  TNodeReuseScope reuse;
  ClearTokenReferences();
  return ResolveAndGenerate(DeclareModuleSource(source), factory);
}

DeclaredModule CompileModuleTaking(std::string&& source, ModuleGeneratorFactory& factory, bool lastParse) {
  TNodeReuseScope reuse;
  ClearTokenReferences();
  return ResolveAndGenerate(DeclareModuleSourceTaking(std::move(source), lastParse), factory);
}

std::vector<ClassDef*> CompileModuleSource(std::string_view source, ModuleGeneratorFactory* factory) {
  NeutralGeneratorFactory neutral;
  ModuleGeneratorFactory& generator = factory ? *factory : neutral;
  auto module = std::make_unique<DeclaredModule>(CompileModule(source, generator));
  if (module->syntaxErrors) {
    ReportSyntaxErrors(*module->parse, source, module->scope->diagnostics);
    return {};
  }
  const std::vector<Diagnostic>& diagnostics = module->scope->diagnostics;
  if (HasError(diagnostics)) {
    const SourceTokens tokens = module->parse->Lexing().Figures();
    ReportCompileErrors(source, diagnostics, tokens, ComputeTokenTextPositions(source, tokens));
    return {};
  }
  std::vector<ClassDef*> classes;
  module->scope->classes.ForEach([&](std::string_view, ClassDef* cls) { classes.push_back(cls); });
  for (ClassDef* cls : classes) {
    const FunctionDef* constructor = cls->staticConstructor.get();
    if (!constructor || !constructor->Code().codeAddress) continue;
    (void)ProtectedCallNoArgs(reinterpret_cast<TNoArgsEntry>(constructor->Code().codeAddress));  // a trap ends this one only
  }
  TProcessWide<CodeTable>::Instance().Sort();
  if (classes.empty()) return classes;
  LoadedModules& loaded = TProcessWide<LoadedModules>::Instance();
  loaded.classes.insert(loaded.classes.end(), classes.begin(), classes.end());
  module->parse.reset();  // the tokens and the parse tree go; the syntax tree stays
  loaded.modules.push_back(std::move(module));
  return classes;
}

const std::vector<ClassDef*>& LoadedScriptClasses() { return TProcessWide<LoadedModules>::Instance().classes; }

uint64_t CompileAndRun(std::string_view source, ModuleGeneratorFactory* factory) {
  NeutralGeneratorFactory neutral;
  ModuleGeneratorFactory& generator = factory ? *factory : neutral;
  TOsselParse parse(EOsselTreeForm::Compact);
  CompileScope scope;
  if (!parse.Parse(source, EOsselStartRule::Block, EOsselPrediction::SllOnly) || !parse.CompactTree()) {
    ReportSyntaxErrors(parse, source, scope.diagnostics);
    return 0;
  }
  ClearTokenReferences();
  OsselTreeCreator creator;
  creator.recordTokenTypes = false;
  FunctionDef function(kNoSpan);
  function.body = creator.CreateBlock(*parse.CompactTree(), scope.diagnostics);
  DeclareCoreClasses(scope);
  ResolveSignature(function, scope);
  function.returnType = bpType::FromKind(ETypeKind::Infer);  // the first return decides
  scope.phase = CompileScope::kBodyPhase;
  ResolveFunction(function, scope);
  if (!scope.diagnostics.empty()) return 0;
  std::unique_ptr<Generator> code = generator.CreateGenerator();
  if (!code) return 0;
  generator.ClearLists();
  generator.GenerateMir(function, *code);
  // The function gets its native code from the link, as a module's do.
  generator.LinkModule();
  code->PatchRelocations();
  if (!function.Code().codeAddress) {
    PEL_LOG_ERROR(u"Ossel: the statements got no native code from the code generator; they do not run");
    return 0;
  }
  return ProtectedCallNoArgs(reinterpret_cast<TNoArgsEntry>(function.Code().codeAddress));
}
