// The tree creator: builds the syntax tree of an Ossel source (Node.h,
// Nodes.h, Definitions.h) from the parse tree of the generated parser, and
// the syntax-error listener that guards it.
//
// OsselTreeCreator visits the parser's rule contexts (one visit per rule and
// labelled alternative, dispatched by the contexts' accept) and hands each
// visit's product upwards in a VisitResult, which owns what it holds. It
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

#include "OsselParserBaseVisitor.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Diagnostic.h"
#include "ossel/ast/Nodes.h"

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

TokenSpan MakeTokenSpan(const antlr4::ParserRuleContext* context);
TokenSpan MakeTokenSpanOfToken(const antlr4::Token* token);
TokenSpan MakeTokenSpanOfToken(antlr4::tree::TerminalNode* token);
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

class OsselTreeCreator : public OsselParserBaseVisitor {
 public:
  OsselTreeCreator() = default;

  // Tests: the creation fails with std::bad_alloc at this visit (0: never).
  uint64_t failAtVisit = 0;

  // The entry points: a failure gives the empty result and one diagnostic
  // (kind 1) "tree creation failed: ..." appended to `diagnostics`.
  std::optional<CompileResult> CreateCompileUnit(OsselParser::CompileUnitContext* context,
                                                        std::vector<Diagnostic>& diagnostics);
  std::unique_ptr<BlockNode> CreateBlock(OsselParser::BlockContext* context,
                                                std::vector<Diagnostic>& diagnostics);
  // typeEof or typeList.
  std::optional<bpType> CreateType(antlr4::ParserRuleContext* context, std::vector<Diagnostic>& diagnostics);

  // One visit of any context; nothing for a null context or one that has no
  // visit of its own.
  VisitResult Visit(antlr4::tree::ParseTree* tree);

  // The type of a type context; void for none.
  bpType TypeOrVoid(antlr4::ParserRuleContext* type);

  // Builders shared by several visits.
  NodeList<> BuildVarDefs(OsselParser::VariableContext* variable);
  std::unique_ptr<INode> BuildAssignment(antlr4::ParserRuleContext* statement, OsselParser::AssigntokenContext* token,
                                         OsselParser::ExpContext* value, OsselParser::FunctioncallOrIndexContext* target);
  std::unique_ptr<INode> BuildIncDecCall(antlr4::ParserRuleContext* statement,
                                         OsselParser::OperatorUnaryPostStatContext* op,
                                         OsselParser::FunctioncallOrIndexContext* target);

  // The visits (each leaves its product for Visit).
  antlrcpp::Any visitChildren(antlr4::tree::ParseTree* node) override;
  antlrcpp::Any visitCompileUnit(OsselParser::CompileUnitContext* context) override;
  antlrcpp::Any visitTypeList(OsselParser::TypeListContext* context) override;
  antlrcpp::Any visitTypeEof(OsselParser::TypeEofContext* context) override;
  antlrcpp::Any visitEnumDef(OsselParser::EnumDefContext* context) override;
  antlrcpp::Any visitStructDef(OsselParser::StructDefContext* context) override;
  antlrcpp::Any visitClassDef(OsselParser::ClassDefContext* context) override;
  antlrcpp::Any visitInterfaceDef(OsselParser::InterfaceDefContext* context) override;
  antlrcpp::Any visitExtensionDef(OsselParser::ExtensionDefContext* context) override;
  antlrcpp::Any visitIfunction(OsselParser::IfunctionContext* context) override;
  antlrcpp::Any visitVariable(OsselParser::VariableContext* context) override;
  antlrcpp::Any visitClassfield(OsselParser::ClassfieldContext* context) override;
  antlrcpp::Any visitFunction(OsselParser::FunctionContext* context) override;
  antlrcpp::Any visitTplfunction(OsselParser::TplfunctionContext* context) override;
  antlrcpp::Any visitConstructor(OsselParser::ConstructorContext* context) override;
  antlrcpp::Any visitParamlist(OsselParser::ParamlistContext* context) override;
  antlrcpp::Any visitParam(OsselParser::ParamContext* context) override;
  antlrcpp::Any visitType(OsselParser::TypeContext* context) override;
  antlrcpp::Any visitBlock(OsselParser::BlockContext* context) override;
  antlrcpp::Any visitReturn(OsselParser::ReturnContext* context) override;
  antlrcpp::Any visitVardef(OsselParser::VardefContext* context) override;
  antlrcpp::Any visitOuterfunctioncall(OsselParser::OuterfunctioncallContext* context) override;
  antlrcpp::Any visitBreak(OsselParser::BreakContext* context) override;
  antlrcpp::Any visitContinue(OsselParser::ContinueContext* context) override;
  antlrcpp::Any visitDowhile(OsselParser::DowhileContext* context) override;
  antlrcpp::Any visitWhile(OsselParser::WhileContext* context) override;
  antlrcpp::Any visitIf(OsselParser::IfContext* context) override;
  antlrcpp::Any visitForeach(OsselParser::ForeachContext* context) override;
  antlrcpp::Any visitFor(OsselParser::ForContext* context) override;
  antlrcpp::Any visitSwitch(OsselParser::SwitchContext* context) override;
  antlrcpp::Any visitAssign(OsselParser::AssignContext* context) override;
  antlrcpp::Any visitPostOp(OsselParser::PostOpContext* context) override;
  antlrcpp::Any visitT_case_value(OsselParser::T_case_valueContext* context) override;
  antlrcpp::Any visitExplist(OsselParser::ExplistContext* context) override;
  antlrcpp::Any visitEOptional(OsselParser::EOptionalContext* context) override;
  antlrcpp::Any visitETernary(OsselParser::ETernaryContext* context) override;
  antlrcpp::Any visitEBitOr(OsselParser::EBitOrContext* context) override;
  antlrcpp::Any visitEBitShift(OsselParser::EBitShiftContext* context) override;
  antlrcpp::Any visitEUnaryPost(OsselParser::EUnaryPostContext* context) override;
  antlrcpp::Any visitETable(OsselParser::ETableContext* context) override;
  antlrcpp::Any visitEFuncDef(OsselParser::EFuncDefContext* context) override;
  antlrcpp::Any visitERange(OsselParser::ERangeContext* context) override;
  antlrcpp::Any visitENew(OsselParser::ENewContext* context) override;
  antlrcpp::Any visitEFuncCall(OsselParser::EFuncCallContext* context) override;
  antlrcpp::Any visitEAddSub(OsselParser::EAddSubContext* context) override;
  antlrcpp::Any visitEArray(OsselParser::EArrayContext* context) override;
  antlrcpp::Any visitEAnd(OsselParser::EAndContext* context) override;
  antlrcpp::Any visitEFalse(OsselParser::EFalseContext* context) override;
  antlrcpp::Any visitEBitXor(OsselParser::EBitXorContext* context) override;
  antlrcpp::Any visitETrue(OsselParser::ETrueContext* context) override;
  antlrcpp::Any visitEInt(OsselParser::EIntContext* context) override;
  antlrcpp::Any visitEDouble(OsselParser::EDoubleContext* context) override;
  antlrcpp::Any visitEOr(OsselParser::EOrContext* context) override;
  antlrcpp::Any visitEIs(OsselParser::EIsContext* context) override;
  antlrcpp::Any visitEMulDiv(OsselParser::EMulDivContext* context) override;
  antlrcpp::Any visitEUnary(OsselParser::EUnaryContext* context) override;
  antlrcpp::Any visitEAs(OsselParser::EAsContext* context) override;
  antlrcpp::Any visitENull(OsselParser::ENullContext* context) override;
  antlrcpp::Any visitERefFuncCall(OsselParser::ERefFuncCallContext* context) override;
  antlrcpp::Any visitEComp(OsselParser::ECompContext* context) override;
  antlrcpp::Any visitEBitAnd(OsselParser::EBitAndContext* context) override;
  antlrcpp::Any visitFdefault(OsselParser::FdefaultContext* context) override;
  antlrcpp::Any visitEOneChar(OsselParser::EOneCharContext* context) override;
  antlrcpp::Any visitFvar(OsselParser::FvarContext* context) override;
  antlrcpp::Any visitEInterpolatedVString(OsselParser::EInterpolatedVStringContext* context) override;
  antlrcpp::Any visitFexp(OsselParser::FexpContext* context) override;
  antlrcpp::Any visitEOptChain(OsselParser::EOptChainContext* context) override;
  antlrcpp::Any visitIndexNameOrVar(OsselParser::IndexNameOrVarContext* context) override;
  antlrcpp::Any visitERegex(OsselParser::ERegexContext* context) override;
  antlrcpp::Any visitEInterpolatedString(OsselParser::EInterpolatedStringContext* context) override;
  antlrcpp::Any visitFcall(OsselParser::FcallContext* context) override;
  antlrcpp::Any visitIndexExp(OsselParser::IndexExpContext* context) override;
  antlrcpp::Any visitCapturelist(OsselParser::CapturelistContext* context) override;
  antlrcpp::Any visitTableconstructor(OsselParser::TableconstructorContext* context) override;
  antlrcpp::Any visitArrayconstructor(OsselParser::ArrayconstructorContext* context) override;
  antlrcpp::Any visitT_int(OsselParser::T_intContext* context) override;
  antlrcpp::Any visitT_double(OsselParser::T_doubleContext* context) override;

 private:
  void Dispatch(antlr4::tree::ParseTree* tree);
  static std::string TokenText(antlr4::ParserRuleContext* context);
  antlrcpp::Any Leave(VisitResult result);
  std::unique_ptr<INode> VisitNode(antlr4::tree::ParseTree* tree) { return NodeResult(Visit(tree)); }
  bpType VisitType(antlr4::tree::ParseTree* tree) { return ValueResult<bpType>(Visit(tree)); }
  NodeList<> VisitNodeList(antlr4::tree::ParseTree* tree) { return ValueResult<NodeList<>>(Visit(tree)); }
  std::unique_ptr<INode> OperatorCall(antlr4::ParserRuleContext* whole, OsselParser::ExpContext* left,
                                      OsselParser::ExpContext* right, const char* member);
  std::unique_ptr<StringNode> StringOf(OsselParser::Interpolated_regular_stringContext* string);
  std::unique_ptr<StringNode> StringOf(OsselParser::Interpolated_verbatim_stringContext* string);
  NodeList<> ListOf(antlr4::ParserRuleContext* list);
  NodeList<bpParam> ParamsOf(OsselParser::ParamlistContext* list);
  std::unique_ptr<BlockNode> BlockOf(OsselParser::BlockContext* block, bool emptyWhenMissing);
  void CollectStatements(const std::vector<OsselParser::StatContext*>& statements, BlockNode& block);

  VisitResult mResult;
  size_t mDepth = 0;
  uint64_t mVisits = 0;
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
