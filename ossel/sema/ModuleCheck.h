// The front end of a module source, as a checking tool runs it (the
// pipeline of the source compile driver, with a code generator that makes
// nothing):
// lex and parse (SLL), create the tree, register the core classes, enter the
// classes and enumerations into one compile scope, declare the classes,
// attach the extension blocks and resolve the class variables; the check
// then resolves the classes and their function bodies.
//
// The report lists every diagnostic in order, "L:C message" for an error and
// "L:C warning: message" for a warning (1-based line, 0-based column of the
// diagnostic's first token; "message: <unknown>" without a position); a
// source with syntax errors reports those alone, as "L:C message". With
// types, "K.member: TYPE" follows for every variable, property and function
// of every declared class (not the closure and state-machine classes the
// analysis makes), in class-table order, each function followed by
// "K.f.local: TYPE" for the locals of its resolved body. Compiling thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ossel/ast/Node.h"

class ClassDef;
class CompileScope;
class EnumDef;
class ExtensionDef;
class TOsselParse;
struct CompileResult;

// A module source taken through the declaration passes: the parse (its
// tokens give the diagnostics' positions), the scope with the diagnostics
// and the classes it made, and the definitions (none after syntax errors).
struct DeclaredModule {
  std::unique_ptr<TOsselParse> parse;
  std::unique_ptr<CompileScope> scope;
  std::unique_ptr<CompileResult> unit;
  bool syntaxErrors = false;

  DeclaredModule();
  DeclaredModule(DeclaredModule&&) noexcept;
  ~DeclaredModule();
  // Frees the definitions and then the scope (the parse stays), as the
  // module's end does.
  void ReleaseAnalysis();
};

// The extension functions an analysis entered into a class it does not own
// (a class of the program's global tables) are taken out of that class's
// member table again before the analysis is freed; a module does it when it
// goes.
void WithdrawExtensions(const CompileResult& unit, const CompileScope& scope);

// The declaration steps over definitions of any origin (source or stored
// code): classes and enumerations entered into the scope, classes declared,
// extension blocks attached, class variables resolved.
void DeclareDefinitions(CompileScope& scope, const NodeList<ClassDef>& classes,
                        const NodeList<ExtensionDef>& extensions, const NodeList<EnumDef>& enumerations);
// Step 7 over the same definitions (see ResolveModuleBodies).
void ResolveDefinitions(CompileScope& scope, const NodeList<ClassDef>& classes,
                        const NodeList<ExtensionDef>& extensions);

// The tree of a parse created (after syntax errors too, as far as it goes)
// with its errors in the scope's diagnostics, then declared on the scope;
// null when the tree creation gave up. The parse's tree is released once
// the syntax tree is made (its tokens stay, with their positions). failTreeAtVisit makes it give up
// at that visit (tests). forLanguageService fills TokenTypeTable on the way
// and keeps the tokens' texts: the language service reads both afterwards;
// for other callers the token texts are gone once the tree is made.
std::unique_ptr<CompileResult> DeclareParsedUnit(TOsselParse& parse, CompileScope& scope, uint64_t failTreeAtVisit = 0,
                                                 bool forLanguageService = false);

// Parse in SLL, then DeclareParsedUnit unless the parse failed. The scope
// records no variable references (VariableReferences() is the language
// service's).
DeclaredModule DeclareModuleSource(std::string_view source);
// The same, the parse taking the source over: it is freed once it is lexed,
// and of the tokens the starts alone are kept (TOsselParse::ReleaseTokenStops).
// With lastParse (a process's one parse, no other on any thread) the shared
// prediction tables are emptied once it is done
// (TOsselParse::ForgetSharedPredictions).
DeclaredModule DeclareModuleSourceTaking(std::string&& source, bool lastParse = false);
// Step 7 of a module compile: switches the scope to the body phase and
// resolves every class of the module, its extension blocks and every class
// the resolution makes on the way.
void ResolveModuleBodies(DeclaredModule& module);

struct ModuleCheckReport {
  std::string text;
  bool hasErrors = false;
};

// With asCompileReport the errors are listed as the compile driver logs
// them (ReportCompileErrors: the line, the source line, the marker).
ModuleCheckReport CheckModuleSource(std::string_view source, bool withTypes, bool asCompileReport = false);
// The same report, the source taken over: without asCompileReport (which
// quotes the source's lines) it is freed once it is lexed, before the
// tree and the analysis are made.
// lastParse as for DeclareModuleSourceTaking.
ModuleCheckReport CheckModuleSourceTaking(std::string&& source, bool withTypes, bool asCompileReport = false,
                                          bool lastParse = false);
