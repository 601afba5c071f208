// The source compile drivers: Ossel source text compiled as a module
// (CompileModuleSource) or as the body of one anonymous function that runs
// once (CompileAndRun), with the error report that shows each error under
// its source line (ReportCompileErrors, LogUnplacedErrors) and the byte
// offsets of the tokens in the UTF-8 text.
//
// Both drivers compile text and run it as native code: they are for the
// user's own, local sources (the script editor, the console), never for
// text that arrives from a network or any other outside party.
//
// Code generation comes through the factory a caller gives; without one a
// NeutralGeneratorFactory generates nothing (and logs so once). Compiled
// modules, their classes and code stay for the process. One compile at a
// time, on the compiling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ossel/ast/Diagnostic.h"
#include "ossel/parser/OsselSource.h"

class ClassDef;
class ModuleGeneratorFactory;

// The tokens of a source as the reports read them: a lexing's tokens, or
// the positions it kept of them (TOsselLexing::Figures).
using SourceTokens = TTokenFigures;

// The byte offsets in the UTF-8 text of a token's first and last code point
// (the end is inclusive).
struct TokenTextPosition {
  int32_t start = 0;
  int32_t end = 0;
  bool operator==(const TokenTextPosition&) const = default;
};

// The positions of the tokens of one list, by index in the list.
class TokenTextPositions {
 public:
  TokenTextPositions() = default;
  explicit TokenTextPositions(std::vector<TokenTextPosition> byIndex) : mByIndex(std::move(byIndex)) {}
  // {0, 0} past the list and for a token the walk did not reach (the
  // end-of-file token, an empty token).
  TokenTextPosition At(int64_t index) const {
    return index >= 0 && static_cast<size_t>(index) < mByIndex.size() ? mByIndex[static_cast<size_t>(index)]
                                                                      : TokenTextPosition{};
  }
  size_t Count() const { return mByIndex.size(); }

 private:
  std::vector<TokenTextPosition> mByIndex;
};

// Walks the text code point by code point (lengths by the lead byte) beside
// the tokens, whose start and stop indices count code points. A leading
// byte-order mark (which the lexer drops) is passed over.
TokenTextPositions ComputeTokenTextPositions(std::string_view text, const SourceTokens& tokens);

// The report of each error (kind 1) of the list, in order: "line L: MESSAGE:",
// the source line, and a marker of '#' under the erroneous tokens (tabs
// before the error widen its indentation by 3 each), as one text with line
// breaks; an error without a position gives "MESSAGE: <unknown>".
std::vector<std::string> CompileErrorTexts(std::string_view text, const std::vector<Diagnostic>& diagnostics,
                                           const SourceTokens& tokens, const TokenTextPositions& positions);
// Logs those texts at level 2 (info), when the log level reaches it.
void ReportCompileErrors(std::string_view text, const std::vector<Diagnostic>& diagnostics, const SourceTokens& tokens,
                         const TokenTextPositions& positions);
// "MESSAGE: <unknown>" at level 2 for every error, placed or not.
void LogUnplacedErrors(const std::vector<Diagnostic>& diagnostics);

// Empties the token reference tables (the variable references and the
// written types by token index) for a new text. The built-in coroutine
// classes are read first: their own parse enters its tokens there too.
void ClearTokenReferences();

struct DeclaredModule;
// The module pipeline both the driver and the checking tool run: the
// token reference tables emptied, parse, tree, declaration and resolution;
// without an error, GenerateModule for every class of the scope's class table
// in table order. Nothing is logged.
DeclaredModule CompileModule(std::string_view source, ModuleGeneratorFactory& factory);
// The same, the parse taking the source over (freed once it is lexed);
// lastParse as for DeclareModuleSourceTaking.
DeclaredModule CompileModuleTaking(std::string&& source, ModuleGeneratorFactory& factory, bool lastParse = false);

// The module's classes in class-table order, generated, their static
// constructors run; empty on any syntax or compile error (logged; warnings
// alone pass and are not logged).
std::vector<ClassDef*> CompileModuleSource(std::string_view source, ModuleGeneratorFactory* factory = nullptr);

// The result word of running the statements once; 0 on a syntax or compile
// error, without native code, or when a trap ended the run.
uint64_t CompileAndRun(std::string_view source, ModuleGeneratorFactory* factory = nullptr);

// Calls of compiled code from native code. The static-call routines do
// nothing (0) unless the class has a function of that name with native
// code; they run it under a protected call and answer its result word (0
// when a trap ended it). ConstructFromObject takes the first constructor
// whose parameter is an object of the named class, calls it with no
// receiver and the object under a protected call (0 after a trap);
// ConstructDefault the first without parameters, under the caller's
// innermost protected call. 0 without such a constructor or its code.
uint64_t CallStaticFunction(ClassDef& cls, std::string_view name, uint64_t first, uint64_t second);
uint64_t CallStaticProcedure(ClassDef& cls, std::string_view name, uint64_t first, int32_t second);
uint64_t ConstructFromObject(ClassDef& cls, std::string_view argumentClass, uint64_t object);
uint64_t ConstructDefault(ClassDef& cls);

// The classes of every module CompileModuleSource compiled, in order.
const std::vector<ClassDef*>& LoadedScriptClasses();
