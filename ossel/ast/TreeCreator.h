// The tree creator: builds the syntax tree of an Ossel source (Node.h,
// Nodes.h, Definitions.h) from the parse tree of the generated parser, and
// the syntax-error listener that guards it.
//
// OsselTreeCreator reads the parser's compact tree (OsselTree.h: one node
// per finished rule context, with the children the context had): one visit
// per rule and labelled alternative, found by the node's class, each handing
// its product upwards in a VisitResult, which owns what it holds. The
// labelled parts of a rule (a class's name, an operator's operands) are
// found where the rule puts them among the node's children. It
// reports no semantic error: names and types are checked by the declaration
// and resolution passes. It keeps nothing between trees; make one per tree.
//
// Parse trees come from outside input. Parts a tree with syntax errors lacks
// give defaults ("" names, void types, null nodes). Any failure inside a
// creation (a result of an unexpected kind, a failed allocation, a tree
// nested deeper than the parser hands out) is caught at the entry points
// below: everything built so far is freed, one error diagnostic is appended
// and the result is empty. No exception leaves them.
//
// ErrorListener, attached to the parser, logs each syntax error with its
// source line and a marker and appends a warning-kind diagnostic (callers
// decide by hasErrors, never by the kind). Main thread or the compiling
// thread; TokenTypeTable (PooledHashMap.h) is written on the way.
#pragma once

#include <antlr4-runtime.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Diagnostic.h"
#include "ossel/ast/Nodes.h"

class TOsselTree;

// The definitions of one compile unit: interfaces, then classes, then
// structs (each group in source order), the enumerations and the extension
// blocks. The lists own their definitions until the taker moves them out.
struct CompileResult {
  NodeList<ClassDef> classes;
  NodeList<EnumDef> enums;
  NodeList<ExtensionDef> extensions;
};

// What one visit hands upwards.
using VisitResult =
    std::variant<std::monostate, int, std::unique_ptr<INode>, std::unique_ptr<ClassDef>, std::unique_ptr<EnumDef>,
                 std::unique_ptr<ExtensionDef>, std::unique_ptr<FunctionDef>, std::unique_ptr<IFunctionDef>,
                 std::unique_ptr<FieldDef>, std::unique_ptr<bpParam>, bpType, NodeList<>, NodeList<bpParam>,
                 NodeList<VariableDef>, NodeList<bpCapture>, CompileResult>;

// The reading rules of a result: a pointer kind held by another kind of
// result reads as null; a type or a list read from another kind throws
// std::bad_cast.
std::unique_ptr<INode> NodeResult(VisitResult&& result);
template <typename T>
std::unique_ptr<T> PointerResult(VisitResult&& result) {
  auto* held = std::get_if<std::unique_ptr<T>>(&result);
  return held ? std::move(*held) : nullptr;
}
template <typename T>
T ValueResult(VisitResult&& result) {
  auto* held = std::get_if<T>(&result);
  if (!held) throw std::bad_cast();
  return std::move(*held);
}

// The span of a node of the compact tree (its first and last token), of one
// token, and none.
TokenSpan MakeTokenSpan(const TOsselTree& tree, uint32_t node);
TokenSpan MakeTokenSpanOfToken(const antlr4::Token* token);
inline TokenSpan MakeEmptyTokenSpan() { return kNoSpan; }

// The value of an integer literal text (decimal, or hexadecimal after "0x"),
// wrapping in the width of the result.
int32_t ParseIntLiteral32(std::string_view text);
int64_t ParseIntLiteral64(std::string_view text);
// Appends the UTF-8 bytes of one backslash escape (its text from the
// backslash) to `out`.
void AppendEscape(std::string& out, std::string_view escape);
// The kind of a built-in type keyword: the program's table when the core
// types are registered, else the language's fixed keywords; none for others.
std::optional<ETypeKind> FindTypeKeyword(std::string_view name);

class OsselTreeCreator {
 public:
  OsselTreeCreator() = default;

  // Tests: the creation fails with std::bad_alloc at this visit (0: never).
  uint64_t failAtVisit = 0;
  // Whether each written type goes into TokenTypeTable as well. Only the
  // language service reads the table; a driver that builds a tree for
  // anything else turns this off and saves the table's memory (an entry per
  // type name of the source, kept until the next tree).
  bool recordTokenTypes = true;

  // The entry points, over the compact tree of a parse from the matching
  // start rule: a failure gives the empty result and one diagnostic (kind 1)
  // "tree creation failed: ..." appended to `diagnostics`. A tree without a
  // root gives the empty unit, block or type.
  std::optional<CompileResult> CreateCompileUnit(const TOsselTree& tree, std::vector<Diagnostic>& diagnostics);
  // The same over a tree nothing reads again, whose memory goes back
  // definition by definition as their syntax trees are made: the two trees
  // never stand whole side by side. The tree is left only to be destroyed.
  std::optional<CompileResult> CreateCompileUnitReleasing(TOsselTree& tree, std::vector<Diagnostic>& diagnostics);
  std::unique_ptr<BlockNode> CreateBlock(const TOsselTree& tree, std::vector<Diagnostic>& diagnostics);
  // typeEof or typeList.
  std::optional<bpType> CreateType(const TOsselTree& tree, std::vector<Diagnostic>& diagnostics);
};

// Logs and records the parser's syntax errors.
class ErrorListener : public antlr4::BaseErrorListener {
 public:
  // `diagnostics`: the list the compile scope owns (not owned here).
  ErrorListener(std::string sourceText, std::vector<Diagnostic>* diagnostics);

  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string& message, std::exception_ptr error) override;

  bool hasErrors = false;

  // The log text of an error at (line, column) (tests): "" when the line
  // does not exist.
  std::string LogText(size_t line, size_t column, const std::string& message);

 private:
  void BuildLineTable();

  std::vector<Diagnostic>* mDiagnostics;
  std::string mSource;
  std::vector<int32_t> mLineStarts;  // offset of each line's first byte, then the text's end + 1
};
