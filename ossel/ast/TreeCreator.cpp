// The tree creator's visits and the syntax-error listener (TreeCreator.h).
#include "ossel/ast/TreeCreator.h"

#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "OsselParser.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/PooledHashMap.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/ParseArena.h"

using P = OsselParser;
using antlr4::ParserRuleContext;
using antlr4::tree::TerminalNode;

TokenTypeMap& TokenTypeTable() { return TProcessWide<TokenTypeMap>::Instance(); }

namespace {

// Deeper than any tree the parser hands out: reached only through a parse
// that skipped the parser's depth check.
constexpr size_t kMaxVisitDepth = TOsselParse::kMaxTreeDepth + 64;

struct KeywordRow {
  const char* keyword;
  ETypeKind kind;
};
// The language's type keywords, as the core types register them.
constexpr KeywordRow kTypeKeywords[] = {
    {"void", ETypeKind::Void},       {"any", ETypeKind::Any},       {"int", ETypeKind::Int},
    {"string", ETypeKind::String},   {"char", ETypeKind::Char},     {"bool", ETypeKind::Bool},
    {"float", ETypeKind::Float},     {"double", ETypeKind::Double}, {"long", ETypeKind::Long},
    {"Array", ETypeKind::Array},     {"Func", ETypeKind::Closure},  {"MemFuncPtr", ETypeKind::MemFuncPtr},
    {"FuncPtr", ETypeKind::FuncPtr}, {"range", ETypeKind::Range},   {"byte", ETypeKind::Byte},
};

int32_t TokenIndex(const antlr4::Token* token) {
  return token ? static_cast<int32_t>(token->getTokenIndex()) : -1;
}

std::string TextOf(const antlr4::Token* token) { return token ? token->getText() : std::string(); }
std::string TextOf(TerminalNode* node) { return node ? node->getText() : std::string(); }

// The type of a context's first token, 0 without one.
size_t FirstTokenType(ParserRuleContext* context) {
  return context && context->getStart() ? context->getStart()->getType() : 0;
}

template <typename T>
std::unique_ptr<T> Made(TokenSpan span) {
  auto node = std::make_unique<T>();
  node->span = span;
  return node;
}

std::unique_ptr<StringNode> Name(std::string text, TokenSpan span = kNoSpan) {
  return std::make_unique<StringNode>(std::move(text), span);
}

// member access receiver.member
std::unique_ptr<IndexNode> Member(std::unique_ptr<INode> receiver, const char* member, TokenSpan span) {
  return std::make_unique<IndexNode>(std::move(receiver), Name(member), span, 1);
}

std::unique_ptr<bpParam> ThisParam(const bpType& type) { return std::make_unique<bpParam>("this", type, kNoSpan); }

template <typename T>
void InsertThis(T& function, const bpType& type) {
  function.params.insert(function.params.begin(), ThisParam(type));
}

int32_t RangeForm(size_t tokenType) {
  if (tokenType == P::TRANGEL) return RangeNode::kExclusive;
  if (tokenType == P::TRANGER) return RangeNode::kDownward;
  return RangeNode::kInclusive;
}

// A decimal text as the project readers take it: optional "-", then every
// character adds its code minus 48.
int32_t ParseDecimalInt(std::string_view text) {
  bool negative = false;
  size_t i = 0;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    i = 1;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) value = value * 10 + static_cast<uint32_t>(static_cast<int32_t>(text[i]) - 48);
  return static_cast<int32_t>(negative ? 0u - value : value);
}

template <typename U>
U ParseIntLiteral(std::string_view text) {
  U value = 0;
  if (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X')) {
    for (size_t i = 2; i < text.size(); ++i) {
      const int32_t c = static_cast<unsigned char>(text[i]);
      const int32_t digit = c >= 97 ? c - 87 : (c <= 64 ? c - 48 : c - 55);
      value = static_cast<U>(value * 16 + static_cast<U>(digit));
    }
  } else {
    for (char ch : text) {
      value = static_cast<U>(value * 10 + static_cast<U>(static_cast<int32_t>(static_cast<unsigned char>(ch)) - 48));
    }
  }
  return value;
}

// The code unit of a character literal's text (quotes included).
uint32_t CharacterOf(const std::string& text) {
  if (text.size() < 2) return 0;
  const std::string inner = text.substr(1, text.size() - 2);
  std::string bytes;
  if (!inner.empty() && inner[0] == '\\') {
    AppendEscape(bytes, inner);
  } else {
    bytes = inner;
  }
  std::u16string units;
  AssignFromUtf8(units, bytes.c_str());
  return units.empty() ? 0 : static_cast<uint32_t>(units[0]);
}

// Type checks by the address of the type's record: the parse tree's classes
// are all defined in this program, and the name comparison that a general
// type check falls back on costs more than the visit.
template <typename Ctx>
bool Holds(antlr4::tree::ParseTree* tree) {
  return tree && &typeid(*tree) == &typeid(Ctx);
}

// The parser makes its matched tokens TOsselTerminalNode and the tokens of
// error recovery the runtime's error nodes; every other child is a rule
// context.
bool IsTerminal(antlr4::tree::ParseTree* tree) {
  const std::type_info& type = typeid(*tree);
  return &type == &typeid(TOsselTerminalNode) || &type == &typeid(antlr4::tree::ErrorNodeImpl) ||
         &type == &typeid(antlr4::tree::TerminalNodeImpl);
}

// The children of a rule (any alternative of it), in order: the generated
// accessors check every child with a dynamic cast.
template <typename Ctx>
std::vector<Ctx*> RuleChildren(ParserRuleContext* context, size_t rule) {
  std::vector<Ctx*> found;
  for (antlr4::tree::ParseTree* child : context->children) {
    if (!IsTerminal(child) && static_cast<ParserRuleContext*>(child)->getRuleIndex() == rule) {
      found.push_back(static_cast<Ctx*>(child));
    }
  }
  return found;
}

template <typename Ctx>
Ctx* FirstRuleChild(ParserRuleContext* context, size_t rule) {
  if (!context) return nullptr;
  for (antlr4::tree::ParseTree* child : context->children) {
    if (!IsTerminal(child) && static_cast<ParserRuleContext*>(child)->getRuleIndex() == rule) {
      return static_cast<Ctx*>(child);
    }
  }
  return nullptr;
}

// The one rule child of a single-child alternative (eInt, eFuncCall ...),
// or null.
ParserRuleContext* OnlyChild(ParserRuleContext* context) {
  if (context->children.size() != 1 || IsTerminal(context->children[0])) return nullptr;
  return static_cast<ParserRuleContext*>(context->children[0]);
}

// The token type of a part that is a single token, 0 otherwise.
size_t SingleTokenType(ParserRuleContext* part) {
  if (part->children.size() != 1 || !Holds<TOsselTerminalNode>(part->children[0])) return 0;
  return static_cast<TerminalNode*>(part->children[0])->getSymbol()->getType();
}

P::ExpContext* FirstExp(ParserRuleContext* context) { return FirstRuleChild<P::ExpContext>(context, P::RuleExp); }
P::FunctioncallOrIndexContext* FirstCall(ParserRuleContext* context) {
  return FirstRuleChild<P::FunctioncallOrIndexContext>(context, P::RuleFunctioncallOrIndex);
}

}  // namespace

// ---- Results, spans, literals ---------------------------------------------

std::unique_ptr<INode> NodeResult(VisitResult&& result) { return PointerResult<INode>(std::move(result)); }

TokenSpan MakeTokenSpan(const ParserRuleContext* context) {
  if (!context) return kNoSpan;
  return TokenSpan{TokenIndex(context->start), TokenIndex(context->stop)};
}

TokenSpan MakeTokenSpanOfToken(const antlr4::Token* token) {
  const int32_t index = TokenIndex(token);
  return TokenSpan{index, index};
}

TokenSpan MakeTokenSpanOfToken(TerminalNode* token) {
  return MakeTokenSpanOfToken(token ? token->getSymbol() : nullptr);
}

int32_t ParseIntLiteral32(std::string_view text) {
  return static_cast<int32_t>(ParseIntLiteral<uint32_t>(text));
}

int64_t ParseIntLiteral64(std::string_view text) {
  return static_cast<int64_t>(ParseIntLiteral<uint64_t>(text));
}

void AppendEscape(std::string& out, std::string_view escape) {
  if (escape.size() < 2) return;
  switch (escape[1]) {
    case 'n':
    case '\n':
    case '\r': out += '\n'; return;
    case 't': out += '\t'; return;
    case 'r': out += '\r'; return;
    case 'a': out += '\a'; return;
    case 'b': out += '\b'; return;
    case 'f': out += '\f'; return;
    case 'v': out += '\v'; return;
    case 'z': out += 'z'; return;
    case '"': out += '"'; return;
    case '\'': out += '\''; return;
    case '\\': out += '\\'; return;
    case 'x': {
      const std::string digits(escape.substr(2));
      out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 16) & 0xFF);
      return;
    }
    case 'u': {
      const std::string digits(escape.size() > 3 ? escape.substr(3) : std::string_view());
      const char16_t unit = static_cast<char16_t>(std::strtol(digits.c_str(), nullptr, 16) & 0xFFFF);
      out += ToUtf8(std::u16string_view(&unit, 1));
      return;
    }
    default: out += static_cast<char>(ParseDecimalInt(escape.substr(1)) & 0xFF); return;
  }
}

std::optional<ETypeKind> FindTypeKeyword(std::string_view name) {
  const OsselGlobalTables* globals = TProcessWide<OsselGlobalTables>::Get();
  if (globals && globals->typeKeywords.Count() > 0) {
    const ETypeKind* kind = globals->typeKeywords.Lookup(name);
    if (kind) return *kind;
    return std::nullopt;
  }
  for (const KeywordRow& row : kTypeKeywords) {
    if (name == row.keyword) return row.kind;
  }
  return std::nullopt;
}

// ---- Entry points -----------------------------------------------------------

namespace {

void ReportFailure(std::vector<Diagnostic>& diagnostics, const char* what) {
  diagnostics.push_back(Diagnostic{std::string("tree creation failed: ") + what, Diagnostic::kError, 0, 0});
}

// The visits recurse once or twice per level of the parse tree, which the
// parser lets grow to thousands of levels: a creation runs on a thread of
// its own with a stack that such a tree cannot exhaust (reserved, touched
// only as deep as the tree goes), while the caller waits. When no thread can
// be made it runs on the caller's stack.
constexpr size_t kCreationStackBytes = size_t{256} << 20;

void RunOnLargeStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    work();
    return;
  }
  pthread_t thread;
  const bool made = pthread_attr_setstacksize(&attributes, kCreationStackBytes) == 0 &&
                    pthread_create(
                        &thread, &attributes,
                        [](void* argument) -> void* {
                          (*static_cast<const std::function<void()>*>(argument))();
                          return nullptr;
                        },
                        const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (made) {
    pthread_join(thread, nullptr);
  } else {
    work();
  }
}

template <typename R, typename F>
R Guarded(std::vector<Diagnostic>& diagnostics, F&& create) {
  R result{};
  RunOnLargeStack([&] {
    try {
      result = create();
    } catch (const std::bad_alloc&) {
      ReportFailure(diagnostics, "out of memory");
    } catch (const std::bad_cast&) {
      ReportFailure(diagnostics, "a part of the parse tree has an unexpected form");
    } catch (const std::exception& error) {
      ReportFailure(diagnostics, error.what());
    } catch (...) {
      ReportFailure(diagnostics, "unknown failure");
    }
  });
  return result;
}

}  // namespace

std::optional<CompileResult> OsselTreeCreator::CreateCompileUnit(P::CompileUnitContext* context,
                                                                 std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::optional<CompileResult>>(diagnostics, [&]() -> std::optional<CompileResult> {
    VisitResult result = Visit(context);
    if (auto* unit = std::get_if<CompileResult>(&result)) return std::move(*unit);
    return CompileResult{};
  });
}

std::unique_ptr<BlockNode> OsselTreeCreator::CreateBlock(P::BlockContext* context,
                                                         std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::unique_ptr<BlockNode>>(diagnostics, [&]() -> std::unique_ptr<BlockNode> {
    if (!context) return Made<BlockNode>(kNoSpan);
    std::unique_ptr<INode> node = VisitNode(context);
    if (!node || node->kind != ENodeKind::BlockNode) return Made<BlockNode>(kNoSpan);
    return std::unique_ptr<BlockNode>(static_cast<BlockNode*>(node.release()));
  });
}

std::optional<bpType> OsselTreeCreator::CreateType(ParserRuleContext* context, std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::optional<bpType>>(diagnostics, [&]() -> std::optional<bpType> {
    if (!context) return bpType();
    return VisitType(context);
  });
}

// ---- Dispatch ----------------------------------------------------------------

VisitResult OsselTreeCreator::Visit(antlr4::tree::ParseTree* tree) {
  if (!tree) return {};
  if (failAtVisit != 0 && ++mVisits == failAtVisit) throw std::bad_alloc();
  if (mDepth >= kMaxVisitDepth) throw std::length_error("the source is nested too deeply");
  ++mDepth;
  struct Leaving {
    size_t& depth;
    ~Leaving() { --depth; }
  } leaving{mDepth};
  mResult = std::monostate{};
  Dispatch(tree);
  return std::move(mResult);
}

// The visit of each context class, found by the address of its type record
// (the contexts' accept finds it with a dynamic cast per node).
void OsselTreeCreator::Dispatch(antlr4::tree::ParseTree* tree) {
  using Thunk = void (*)(OsselTreeCreator&, antlr4::tree::ParseTree*);
#define PEL_OSSEL_VISIT(name)                                                             \
  {&typeid(P::name##Context), [](OsselTreeCreator& creator, antlr4::tree::ParseTree* node) { \
     creator.visit##name(static_cast<P::name##Context*>(node));                              \
   }}
  static const std::unordered_map<const std::type_info*, Thunk> visits = {
      PEL_OSSEL_VISIT(CompileUnit), PEL_OSSEL_VISIT(TypeList), PEL_OSSEL_VISIT(TypeEof),
      PEL_OSSEL_VISIT(EnumDef), PEL_OSSEL_VISIT(StructDef), PEL_OSSEL_VISIT(ClassDef),
      PEL_OSSEL_VISIT(InterfaceDef), PEL_OSSEL_VISIT(ExtensionDef), PEL_OSSEL_VISIT(Ifunction),
      PEL_OSSEL_VISIT(Variable), PEL_OSSEL_VISIT(Classfield), PEL_OSSEL_VISIT(Function),
      PEL_OSSEL_VISIT(Tplfunction), PEL_OSSEL_VISIT(Constructor), PEL_OSSEL_VISIT(Paramlist),
      PEL_OSSEL_VISIT(Param), PEL_OSSEL_VISIT(Type), PEL_OSSEL_VISIT(Block),
      PEL_OSSEL_VISIT(Return), PEL_OSSEL_VISIT(Vardef), PEL_OSSEL_VISIT(Outerfunctioncall),
      PEL_OSSEL_VISIT(Break), PEL_OSSEL_VISIT(Continue), PEL_OSSEL_VISIT(Dowhile),
      PEL_OSSEL_VISIT(While), PEL_OSSEL_VISIT(If), PEL_OSSEL_VISIT(Foreach),
      PEL_OSSEL_VISIT(For), PEL_OSSEL_VISIT(Switch), PEL_OSSEL_VISIT(Assign),
      PEL_OSSEL_VISIT(PostOp), PEL_OSSEL_VISIT(T_case_value), PEL_OSSEL_VISIT(Explist),
      PEL_OSSEL_VISIT(EOptional), PEL_OSSEL_VISIT(ETernary), PEL_OSSEL_VISIT(EBitOr),
      PEL_OSSEL_VISIT(EBitShift), PEL_OSSEL_VISIT(EUnaryPost), PEL_OSSEL_VISIT(ETable),
      PEL_OSSEL_VISIT(EFuncDef), PEL_OSSEL_VISIT(ERange), PEL_OSSEL_VISIT(ENew),
      PEL_OSSEL_VISIT(EFuncCall), PEL_OSSEL_VISIT(EAddSub), PEL_OSSEL_VISIT(EArray),
      PEL_OSSEL_VISIT(EAnd), PEL_OSSEL_VISIT(EFalse), PEL_OSSEL_VISIT(EBitXor),
      PEL_OSSEL_VISIT(ETrue), PEL_OSSEL_VISIT(EInt), PEL_OSSEL_VISIT(EDouble),
      PEL_OSSEL_VISIT(EOr), PEL_OSSEL_VISIT(EIs), PEL_OSSEL_VISIT(EMulDiv),
      PEL_OSSEL_VISIT(EUnary), PEL_OSSEL_VISIT(EAs), PEL_OSSEL_VISIT(ENull),
      PEL_OSSEL_VISIT(ERefFuncCall), PEL_OSSEL_VISIT(EComp), PEL_OSSEL_VISIT(EBitAnd),
      PEL_OSSEL_VISIT(Fdefault), PEL_OSSEL_VISIT(EOneChar), PEL_OSSEL_VISIT(Fvar),
      PEL_OSSEL_VISIT(EInterpolatedVString), PEL_OSSEL_VISIT(Fexp), PEL_OSSEL_VISIT(EOptChain),
      PEL_OSSEL_VISIT(IndexNameOrVar), PEL_OSSEL_VISIT(ERegex), PEL_OSSEL_VISIT(EInterpolatedString),
      PEL_OSSEL_VISIT(Fcall), PEL_OSSEL_VISIT(IndexExp), PEL_OSSEL_VISIT(Capturelist),
      PEL_OSSEL_VISIT(Tableconstructor), PEL_OSSEL_VISIT(Arrayconstructor), PEL_OSSEL_VISIT(T_int),
      PEL_OSSEL_VISIT(T_double),
  };
#undef PEL_OSSEL_VISIT
  const auto found = visits.find(&typeid(*tree));
  if (found != visits.end()) found->second(*this, tree);
}

antlrcpp::Any OsselTreeCreator::Leave(VisitResult result) {
  mResult = std::move(result);
  return antlrcpp::Any();
}

// Contexts without a visit of their own give nothing (their parents read
// them).
antlrcpp::Any OsselTreeCreator::visitChildren(antlr4::tree::ParseTree*) { return antlrcpp::Any(); }

bpType OsselTreeCreator::TypeOrVoid(ParserRuleContext* type) { return type ? VisitType(type) : bpType(); }

NodeList<> OsselTreeCreator::ListOf(ParserRuleContext* list) { return list ? VisitNodeList(list) : NodeList<>(); }

NodeList<bpParam> OsselTreeCreator::ParamsOf(P::ParamlistContext* list) {
  return list ? ValueResult<NodeList<bpParam>>(Visit(list)) : NodeList<bpParam>();
}

std::unique_ptr<BlockNode> OsselTreeCreator::BlockOf(P::BlockContext* block, bool emptyWhenMissing) {
  if (!block) return emptyWhenMissing ? Made<BlockNode>(kNoSpan) : nullptr;
  std::unique_ptr<INode> node = VisitNode(block);
  if (!node || node->kind != ENodeKind::BlockNode) return nullptr;
  return std::unique_ptr<BlockNode>(static_cast<BlockNode*>(node.release()));
}

// ---- Type declarations --------------------------------------------------------

antlrcpp::Any OsselTreeCreator::visitCompileUnit(P::CompileUnitContext* context) {
  CompileResult unit;
  for (auto* child : context->interfaceDef()) unit.classes.push_back(PointerResult<ClassDef>(Visit(child)));
  for (auto* child : context->classDef()) unit.classes.push_back(PointerResult<ClassDef>(Visit(child)));
  for (auto* child : context->enumDef()) unit.enums.push_back(PointerResult<EnumDef>(Visit(child)));
  for (auto* child : context->extensionDef()) unit.extensions.push_back(PointerResult<ExtensionDef>(Visit(child)));
  for (auto* child : context->structDef()) unit.classes.push_back(PointerResult<ClassDef>(Visit(child)));
  return Leave(std::move(unit));
}

namespace {

std::vector<std::string> NamesOf(P::NamelistContext* list) {
  std::vector<std::string> names;
  if (!list) return names;
  for (TerminalNode* name : list->NAME()) names.push_back(name->getText());
  return names;
}

}  // namespace

antlrcpp::Any OsselTreeCreator::visitClassDef(P::ClassDefContext* context) {
  auto classDef = std::make_unique<ClassDef>(MakeTokenSpan(context));
  classDef->isSealed = context->sealedKw ? 1 : 0;
  classDef->name = TextOf(context->name);
  classDef->templateParams = NamesOf(context->templates);
  bpType own = bpType::ObjectType(classDef->name, 0);
  for (const std::string& parameter : classDef->templateParams) own.arguments.push_back(bpType::ObjectType(parameter, 0));

  // The members by kind, each kind in source order.
  std::vector<antlr4::tree::ParseTree*> variables, templates, functions, fields, constructors;
  for (antlr4::tree::ParseTree* child : context->children) {
    if (Holds<P::VariableContext>(child)) {
      variables.push_back(child);
    } else if (Holds<P::TplfunctionContext>(child)) {
      templates.push_back(child);
    } else if (Holds<P::FunctionContext>(child)) {
      functions.push_back(child);
    } else if (Holds<P::ClassfieldContext>(child)) {
      fields.push_back(child);
    } else if (Holds<P::ConstructorContext>(child)) {
      constructors.push_back(child);
    }
  }
  for (auto* variable : variables) {
    for (auto& definition : ValueResult<NodeList<VariableDef>>(Visit(variable))) {
      classDef->variables.push_back(std::move(definition));
    }
  }
  auto addFunction = [&](antlr4::tree::ParseTree* member) {
    std::unique_ptr<FunctionDef> function = PointerResult<FunctionDef>(Visit(member));
    if (function && !function->isStatic) InsertThis(*function, own);
    classDef->functions.push_back(std::move(function));
  };
  for (auto* member : templates) addFunction(member);
  for (auto* member : functions) addFunction(member);
  for (auto* member : fields) {
    std::unique_ptr<FieldDef> field = PointerResult<FieldDef>(Visit(member));
    if (field && !field->isStatic) {
      if (field->getter) InsertThis(*field->getter, own);
      if (field->setter) InsertThis(*field->setter, own);
    }
    classDef->properties.push_back(std::move(field));
  }
  classDef->constructors = std::make_unique<OverloadNode>();
  for (auto* member : constructors) {
    std::unique_ptr<FunctionDef> function = PointerResult<FunctionDef>(Visit(member));
    if (!function) continue;
    if (function->specialKind == FunctionDef::kConstructor) {
      classDef->constructors->functions.push_back(std::move(function));
    } else if (function->specialKind == FunctionDef::kStaticConstructor) {
      classDef->staticConstructor = std::move(function);
    } else {
      classDef->destructor = std::move(function);
    }
  }
  classDef->baseNames = NamesOf(context->bases);
  return Leave(std::unique_ptr<ClassDef>(std::move(classDef)));
}

antlrcpp::Any OsselTreeCreator::visitStructDef(P::StructDefContext* context) {
  auto classDef = std::make_unique<ClassDef>(MakeTokenSpan(context));
  classDef->isStruct = 1;
  classDef->name = TextOf(context->name);
  classDef->templateParams = NamesOf(context->templates);
  for (auto* variable : context->variable()) {
    for (auto& definition : ValueResult<NodeList<VariableDef>>(Visit(variable))) {
      classDef->variables.push_back(std::move(definition));
    }
  }
  return Leave(std::unique_ptr<ClassDef>(std::move(classDef)));
}

antlrcpp::Any OsselTreeCreator::visitInterfaceDef(P::InterfaceDefContext* context) {
  auto classDef = std::make_unique<ClassDef>(MakeTokenSpan(context));
  classDef->name = TextOf(context->name);
  classDef->isInterface = 1;
  const bpType own = bpType::ObjectType(classDef->name, 0);
  for (auto* member : context->ifunction()) {
    std::unique_ptr<IFunctionDef> method = PointerResult<IFunctionDef>(Visit(member));
    if (method) InsertThis(*method, own);
    classDef->interfaceMethods.push_back(std::move(method));
  }
  return Leave(std::unique_ptr<ClassDef>(std::move(classDef)));
}

antlrcpp::Any OsselTreeCreator::visitExtensionDef(P::ExtensionDefContext* context) {
  auto extension = std::make_unique<ExtensionDef>();
  extension->sourceSpan = MakeTokenSpan(context);
  extension->typeName = TextOf(context->name);
  const bpType own = bpType::ObjectType(extension->typeName, 0);
  auto addFunction = [&](antlr4::tree::ParseTree* member) {
    std::unique_ptr<FunctionDef> function = PointerResult<FunctionDef>(Visit(member));
    if (function && !function->isStatic) InsertThis(*function, own);
    extension->members.push_back(std::move(function));
  };
  for (auto* member : context->tplfunction()) addFunction(member);
  for (auto* member : context->function()) addFunction(member);
  return Leave(std::unique_ptr<ExtensionDef>(std::move(extension)));
}

antlrcpp::Any OsselTreeCreator::visitEnumDef(P::EnumDefContext* context) {
  auto enumDef = std::make_unique<EnumDef>();
  enumDef->name = TextOf(context->name);
  if (P::EnumlistContext* list = context->enumlist()) {
    int32_t counter = 0;
    for (auto* value : list->enumValue()) {
      int32_t member = counter;
      if (P::T_intContext* written = value->t_int()) member = ParseIntLiteral32(written->getText());
      counter = static_cast<int32_t>(static_cast<uint32_t>(member) + 1);
      enumDef->AddEntry(TextOf(value->name), member);
    }
  }
  return Leave(std::unique_ptr<EnumDef>(std::move(enumDef)));
}

// ---- Members, parameters and types ---------------------------------------------

antlrcpp::Any OsselTreeCreator::visitVariable(P::VariableContext* context) {
  NodeList<VariableDef> definitions;
  const TokenSpan span = MakeTokenSpan(context);
  auto make = [&](const std::string& name, std::unique_ptr<bpType> type, std::unique_ptr<INode> value, int32_t mode) {
    auto definition = Made<VariableDef>(span);
    definition->name = name;
    definition->type = std::move(type);
    definition->initialValue = std::move(value);
    definition->isStatic = context->staticKw ? 1 : 0;
    definition->isOutlet = context->outletKw ? 1 : 0;
    definition->refMode = mode;
    definitions.push_back(std::move(definition));
  };
  const auto typed = context->variableinner_type();
  if (typed.empty()) {
    const int32_t mode = context->varUnownedKw ? 1 : (context->varWeakKw ? 2 : 0);
    for (auto* inner : context->variableinner_var()) {
      make(TextOf(inner->NAME()), nullptr, VisitNode(inner->exp()), mode);
    }
  } else {
    const int32_t mode = context->unownedKw ? 1 : (context->weakKw ? 2 : 0);
    for (auto* inner : typed) {
      std::unique_ptr<INode> value;
      if (inner->EXP_OPEN()) {
        auto creation = Made<NewNode>(MakeTokenSpan(inner->explist()));
        creation->type = TypeOrVoid(context->type());
        creation->args = ListOf(inner->explist());
        value = std::move(creation);
      } else if (inner->exp()) {
        value = VisitNode(inner->exp());
      }
      make(TextOf(inner->NAME()), std::make_unique<bpType>(TypeOrVoid(context->type())), std::move(value), mode);
    }
  }
  return Leave(std::move(definitions));
}

antlrcpp::Any OsselTreeCreator::visitClassfield(P::ClassfieldContext* context) {
  auto field = Made<FieldDef>(MakeTokenSpan(context));
  field->type = TypeOrVoid(context->type());
  field->name = TextOf(context->NAME());
  field->isOverride = context->overrideKw ? 1 : 0;
  field->isVirtual = context->virtualKw ? 1 : 0;
  field->isStatic = context->staticKw ? 1 : 0;
  if (context->init) field->initialValue = VisitNode(context->init);

  if (context->getBody) {
    field->getter = std::make_unique<FunctionDef>(MakeTokenSpan(context->getBody));
    field->getter->body = BlockOf(context->getBody, true);
  } else if (P::ExpContext* value = context->value ? context->value : context->getValue) {
    const TokenSpan span = MakeTokenSpan(value);
    field->getter = std::make_unique<FunctionDef>(span);
    field->getter->body = std::make_unique<ReturnNode>(VisitNode(value), 0, span);
  } else if (context->TGET()) {
    field->isAutomatic = 1;
  }
  if (field->getter) field->getter->returnType = field->type;

  if (!context->setKw) {
    field->isReadOnly = 1;
  } else if (context->setBody && field->getter) {
    field->setter = std::make_unique<FunctionDef>(MakeTokenSpan(context->setBody));
    field->setter->body = BlockOf(context->setBody, true);
    field->setter->params.push_back(std::make_unique<bpParam>("newValue", field->type, kNoSpan));
  }
  return Leave(std::unique_ptr<FieldDef>(std::move(field)));
}

namespace {

bpType ResultTypeOf(OsselTreeCreator& creator, P::TypeContext* type) {
  if (!type || type->children.empty()) return bpType();
  return creator.TypeOrVoid(type);
}

}  // namespace

antlrcpp::Any OsselTreeCreator::visitFunction(P::FunctionContext* context) {
  auto function = std::make_unique<FunctionDef>(MakeTokenSpan(context));
  function->isOverride = context->overrideKw ? 1 : 0;
  function->isVirtual = context->virtualKw ? 1 : 0;
  function->isStatic = context->staticKw ? 1 : 0;
  function->name = TextOf(context->name);
  function->body = BlockOf(FirstRuleChild<P::BlockContext>(context, P::RuleBlock), true);
  function->params = ParamsOf(FirstRuleChild<P::ParamlistContext>(context, P::RuleParamlist));
  function->returnType = ResultTypeOf(*this, context->rettype);
  if (context->refKw) function->returnType.isRef = 1;
  return Leave(std::unique_ptr<FunctionDef>(std::move(function)));
}

antlrcpp::Any OsselTreeCreator::visitTplfunction(P::TplfunctionContext* context) {
  auto function = std::make_unique<FunctionDef>(MakeTokenSpan(context));
  function->isStatic = context->staticKw ? 1 : 0;
  function->templateParams = NamesOf(context->templates);
  function->name = TextOf(context->name);
  function->body = BlockOf(context->block(), true);
  function->params = ParamsOf(context->paramlist());
  function->returnType = ResultTypeOf(*this, context->rettype);
  return Leave(std::unique_ptr<FunctionDef>(std::move(function)));
}

antlrcpp::Any OsselTreeCreator::visitConstructor(P::ConstructorContext* context) {
  auto function = std::make_unique<FunctionDef>(MakeTokenSpan(context));
  if (context->staticKw) {
    function->specialKind = FunctionDef::kStaticConstructor;
  } else if (context->dtorName || context->T1()) {
    function->specialKind = FunctionDef::kDestructor;
  } else {
    function->specialKind = FunctionDef::kConstructor;
  }
  function->body = BlockOf(context->block(), true);
  if (context->paramlist()) function->params = ParamsOf(context->paramlist());
  for (auto* sub : context->subconstructor()) {
    if (!sub->explist()) continue;
    function->initializers.push_back(FunctionInitializer{TextOf(sub->name), VisitNodeList(sub->explist())});
  }
  return Leave(std::unique_ptr<FunctionDef>(std::move(function)));
}

antlrcpp::Any OsselTreeCreator::visitIfunction(P::IfunctionContext* context) {
  auto method = Made<IFunctionDef>(MakeTokenSpan(context));
  method->name = TextOf(context->name);
  method->params = ParamsOf(context->paramlist());
  method->returnType = TypeOrVoid(context->rettype);
  return Leave(std::unique_ptr<IFunctionDef>(std::move(method)));
}

antlrcpp::Any OsselTreeCreator::visitParamlist(P::ParamlistContext* context) {
  NodeList<bpParam> params;
  for (auto* param : RuleChildren<P::ParamContext>(context, P::RuleParam)) {
    params.push_back(PointerResult<bpParam>(Visit(param)));
  }
  return Leave(std::move(params));
}

antlrcpp::Any OsselTreeCreator::visitParam(P::ParamContext* context) {
  bpType type = TypeOrVoid(context->type());
  if (context->refKw) type.isRef = 1;
  TerminalNode* name = context->NAME();
  const TokenSpan span = name ? MakeTokenSpanOfToken(name) : MakeTokenSpan(context);
  return Leave(std::make_unique<bpParam>(TextOf(name), std::move(type), span));
}

antlrcpp::Any OsselTreeCreator::visitType(P::TypeContext* context) {
  TerminalNode* nameToken = nullptr;
  std::vector<P::TypeContext*> arguments;
  size_t arrays = 0;
  for (antlr4::tree::ParseTree* child : context->children) {
    if (Holds<P::TypeContext>(child)) {
      arguments.push_back(static_cast<P::TypeContext*>(child));
    } else if (Holds<P::ArrsContext>(child)) {
      ++arrays;
    } else if (!nameToken && Holds<TOsselTerminalNode>(child) &&
               static_cast<TerminalNode*>(child)->getSymbol()->getType() == P::NAME) {
      nameToken = static_cast<TerminalNode*>(child);
    }
  }
  if (!nameToken) return Leave(bpType::FromKind(ETypeKind::Enum));
  const std::string name = nameToken->getText();
  bpType type;
  if (std::optional<ETypeKind> keyword = FindTypeKeyword(name)) {
    type.kind = *keyword;
  } else {
    type = bpType::ObjectType(name, 0);
  }
  for (auto* argument : arguments) type.arguments.push_back(VisitType(argument));
  if (name == "Class" && type.arguments.size() == 1) {
    type.kind = ETypeKind::TypeValue;
    type.name = type.arguments[0].GetName(false);
    type.arguments.clear();
  }
  for (size_t i = 0; i < arrays; ++i) type = bpType::WithArgument(ETypeKind::Array, std::move(type));
  TokenTypeTable().InsertOrAssign(TokenIndex(nameToken->getSymbol()), type);
  return Leave(std::move(type));
}

antlrcpp::Any OsselTreeCreator::visitTypeEof(P::TypeEofContext* context) {
  return Leave(TypeOrVoid(context->type()));
}

antlrcpp::Any OsselTreeCreator::visitTypeList(P::TypeListContext* context) {
  bpType signature = bpType::FromKind(ETypeKind::FuncPtr);
  for (auto* type : context->type()) signature.arguments.push_back(VisitType(type));
  signature.name = TextOf(context->NAME());
  if (P::TypelistContext* list = context->typelist()) {
    signature.name += "<";
    bool first = true;
    for (auto* type : list->type()) {
      if (!first) signature.name += ",";
      first = false;
      signature.name += VisitType(type).GetName(false);
    }
    signature.name += ">";
  }
  return Leave(std::move(signature));
}

// ---- Blocks and simple statements ------------------------------------------------

antlrcpp::Any OsselTreeCreator::visitBlock(P::BlockContext* context) {
  auto block = Made<BlockNode>(MakeTokenSpan(context));
  NodeList<>& list = block->statements;
  auto lastIsNameOrMember = [&] {
    return !list.empty() && list.back() &&
           (list.back()->kind == ENodeKind::VarNode || list.back()->kind == ENodeKind::IndexNode);
  };
  for (antlr4::tree::ParseTree* statement : context->children) {
    if (IsTerminal(statement)) continue;
    VisitResult result = Visit(statement);
    if (auto* nodes = std::get_if<NodeList<>>(&result)) {
      for (auto& node : *nodes) list.push_back(std::move(node));
      continue;
    }
    if (!std::holds_alternative<std::monostate>(result) && !std::holds_alternative<std::unique_ptr<INode>>(result)) {
      continue;
    }
    std::unique_ptr<INode> node = NodeResult(std::move(result));
    auto* call = Holds<P::OuterfunctioncallContext>(statement) ? static_cast<P::OuterfunctioncallContext*>(statement)
                                                                : nullptr;
    P::FunctioncallOrIndexContext* target = call ? FirstCall(call) : nullptr;
    const TokenSpan span = MakeTokenSpan(static_cast<ParserRuleContext*>(statement));
    if (target && Holds<P::FexpContext>(target) && lastIsNameOrMember()) {
      // name; (x);  is the call name(x).
      std::unique_ptr<INode> callee = std::move(list.back());
      list.pop_back();
      NodeList<> args;
      if (node) args.push_back(std::move(node));
      list.push_back(std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), span));
      continue;
    }
    if (node && node->kind == ENodeKind::IndexNode && target && Holds<P::IndexNameOrVarContext>(target) &&
        Holds<P::FexpContext>(FirstCall(target)) &&
        lastIsNameOrMember()) {
      // name; (x).m;  is the member access name(x).m.
      auto& access = static_cast<IndexNode&>(*node);
      std::unique_ptr<INode> callee = std::move(list.back());
      list.pop_back();
      NodeList<> args;
      if (access.receiver) args.push_back(std::move(access.receiver));
      auto receiver = std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), span);
      list.push_back(std::make_unique<IndexNode>(std::move(receiver), std::move(access.operand), span, access.isMember));
      continue;
    }
    if (node) list.push_back(std::move(node));
  }
  return Leave(std::unique_ptr<INode>(std::move(block)));
}

antlrcpp::Any OsselTreeCreator::visitReturn(P::ReturnContext* context) {
  return Leave(std::unique_ptr<INode>(
      std::make_unique<ReturnNode>(VisitNode(FirstExp(context)), context->yieldToken ? 1 : 0, MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitBreak(P::BreakContext* context) {
  auto node = std::make_unique<BreakNode>(MakeTokenSpan(context));
  node->isYield = context->yieldToken ? 1 : 0;
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitContinue(P::ContinueContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<ContinueNode>(MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitDowhile(P::DowhileContext* context) {
  auto loop = Made<WhileNode>(MakeTokenSpan(context));
  loop->body = BlockOf(context->block(), false);
  loop->condition = VisitNode(context->exp());
  loop->isDoWhile = 1;
  return Leave(std::unique_ptr<INode>(std::move(loop)));
}

antlrcpp::Any OsselTreeCreator::visitVardef(P::VardefContext* context) {
  return Leave(BuildVarDefs(context->variable()));
}

NodeList<> OsselTreeCreator::BuildVarDefs(P::VariableContext* variable) {
  NodeList<> definitions;
  if (!variable) return definitions;
  const TokenSpan span = MakeTokenSpan(variable);
  const auto typed = RuleChildren<P::Variableinner_typeContext>(variable, P::RuleVariableinner_type);
  P::TypeContext* const written = FirstRuleChild<P::TypeContext>(variable, P::RuleType);
  if (typed.empty()) {
    const int32_t mode = variable->varUnownedKw ? 1 : (variable->varWeakKw ? 2 : 0);
    for (auto* inner : RuleChildren<P::Variableinner_varContext>(variable, P::RuleVariableinner_var)) {
      definitions.push_back(
          std::make_unique<VarDefNode>(nullptr, TextOf(inner->NAME()), VisitNode(FirstExp(inner)), span, mode));
    }
    return definitions;
  }
  const int32_t mode = variable->unownedKw ? 1 : (variable->weakKw ? 2 : 0);
  for (auto* inner : typed) {
    std::unique_ptr<INode> value;
    if (inner->EXP_OPEN()) {
      auto creation = Made<NewNode>(MakeTokenSpan(inner->explist()));
      creation->type = TypeOrVoid(written);
      creation->args = ListOf(inner->explist());
      value = std::move(creation);
    } else if (P::ExpContext* exp = FirstExp(inner)) {
      value = VisitNode(exp);
    }
    definitions.push_back(std::make_unique<VarDefNode>(std::make_unique<bpType>(TypeOrVoid(written)),
                                                       TextOf(inner->NAME()), std::move(value), span, mode));
  }
  return definitions;
}

antlrcpp::Any OsselTreeCreator::visitOuterfunctioncall(P::OuterfunctioncallContext* context) {
  P::FunctioncallOrIndexContext* target = FirstCall(context);
  if (context->op) return Leave(BuildIncDecCall(context, context->op, target));
  auto* token = FirstRuleChild<P::AssigntokenContext>(context, P::RuleAssigntoken);
  if (!token) return Leave(Visit(target));
  return Leave(BuildAssignment(context, token, context->value, target));
}

// ---- Statements ---------------------------------------------------------------------

namespace {

const char* CompoundMember(size_t tokenType) {
  switch (tokenType) {
    case P::T30: return "AddAssign";
    case P::T31: return "SubAssign";
    case P::T33: return "MulAssign";
    case P::T32: return "DivAssign";
    case P::TAM: return "ModAssign";
    case P::TASL: return "ShlAssign";
    case P::TASR: return "ShrAssign";
    case P::TABA: return "BandAssign";
    case P::TABO: return "BorAssign";
    case P::TAP: return "XorAssign";
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<INode> OsselTreeCreator::BuildAssignment(ParserRuleContext* statement, P::AssigntokenContext* token,
                                                         P::ExpContext* value, P::FunctioncallOrIndexContext* target) {
  const char* member = CompoundMember(FirstTokenType(token));
  if (!member) {
    std::unique_ptr<INode> written = VisitNode(value);
    return std::make_unique<AssignNode>(VisitNode(target), std::move(written), MakeTokenSpan(statement));
  }
  NodeList<> args;
  args.push_back(VisitNode(value));
  auto callee = Member(VisitNode(target), member, MakeTokenSpan(target));
  return std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), MakeTokenSpan(statement));
}

std::unique_ptr<INode> OsselTreeCreator::BuildIncDecCall(ParserRuleContext* statement,
                                                         P::OperatorUnaryPostStatContext* op,
                                                         P::FunctioncallOrIndexContext* target) {
  const char* member = FirstTokenType(op) == P::T24 ? "Dec" : "Inc";
  const TokenSpan span = MakeTokenSpan(statement);
  return std::make_unique<FunctionCallNode>(Member(VisitNode(target), member, span), NodeList<>(), span);
}

antlrcpp::Any OsselTreeCreator::visitAssign(P::AssignContext* context) {
  return Leave(BuildAssignment(context, context->assigntoken(), context->exp(), context->functioncallOrIndex()));
}

antlrcpp::Any OsselTreeCreator::visitPostOp(P::PostOpContext* context) {
  return Leave(BuildIncDecCall(context, context->operatorUnaryPostStat(), context->functioncallOrIndex()));
}

antlrcpp::Any OsselTreeCreator::visitWhile(P::WhileContext* context) {
  auto loop = Made<WhileNode>(MakeTokenSpan(context));
  loop->body = BlockOf(context->block(), false);
  loop->condition = VisitNode(context->exp());
  return Leave(std::unique_ptr<INode>(std::move(loop)));
}

// An "else if" is kept as an else block holding the next branch.
antlrcpp::Any OsselTreeCreator::visitIf(P::IfContext* context) {
  auto first = Made<BranchNode>(MakeTokenSpan(context));
  first->thenBlock = BlockOf(context->thenBlock, true);
  first->condition = VisitNode(context->condition);
  BranchNode* last = first.get();
  for (P::ElseifContext* part : context->elseif()) {
    auto branch = Made<BranchNode>(MakeTokenSpan(part));
    branch->condition = VisitNode(part->condition);
    branch->thenBlock = BlockOf(part->thenBlock, true);
    BranchNode* next = branch.get();
    auto holder = Made<BlockNode>(MakeTokenSpan(part));
    holder->statements.push_back(std::move(branch));
    last->elseBlock = std::move(holder);
    last = next;
  }
  if (context->elseBlock) last->elseBlock = BlockOf(context->elseBlock, true);
  return Leave(std::unique_ptr<INode>(std::move(first)));
}

antlrcpp::Any OsselTreeCreator::visitForeach(P::ForeachContext* context) {
  auto loop = Made<ForeachNode>(MakeTokenSpan(context));
  loop->name = TextOf(context->NAME());
  loop->collection = VisitNode(context->exp());
  loop->body = BlockOf(context->block(), false);
  return Leave(std::unique_ptr<INode>(std::move(loop)));
}

antlrcpp::Any OsselTreeCreator::visitFor(P::ForContext* context) {
  std::unique_ptr<INode> step;
  if (context->assign()) {
    step = VisitNode(context->assign());
  } else if (context->postOp()) {
    step = VisitNode(context->postOp());
  } else if (context->functioncallOrIndex()) {
    step = VisitNode(context->functioncallOrIndex());
  }
  NodeList<> init = BuildVarDefs(context->variable());
  std::unique_ptr<INode> condition = VisitNode(context->condition);
  std::unique_ptr<BlockNode> body = BlockOf(context->block(), false);
  return Leave(std::unique_ptr<INode>(std::make_unique<ForNode>(std::move(init), std::move(condition), std::move(step),
                                                                std::move(body), MakeTokenSpan(context))));
}

void OsselTreeCreator::CollectStatements(const std::vector<P::StatContext*>& statements, BlockNode& block) {
  for (P::StatContext* statement : statements) {
    VisitResult result = Visit(statement);
    if (auto* nodes = std::get_if<NodeList<>>(&result)) {
      for (auto& node : *nodes) block.statements.push_back(std::move(node));
    } else if (std::unique_ptr<INode> node = NodeResult(std::move(result))) {
      block.statements.push_back(std::move(node));
    }
  }
}

antlrcpp::Any OsselTreeCreator::visitSwitch(P::SwitchContext* context) {
  auto node = Made<SwitchNode>(MakeTokenSpan(context));
  node->subject = VisitNode(context->value);
  for (P::T_caseContext* part : context->t_case()) {
    NodeList<> labels;
    if (P::T_case_valuesContext* values = part->t_case_values()) {
      for (auto* value : values->t_case_value()) labels.push_back(VisitNode(value));
    }
    node->caseLabels.push_back(std::move(labels));
    auto block = Made<BlockNode>(MakeTokenSpan(part));
    CollectStatements(part->stat(), *block);
    node->caseBodies.push_back(std::move(block));
  }
  if (P::Default_caseContext* fallback = context->default_case()) {
    node->defaultBlock = Made<BlockNode>(MakeTokenSpan(fallback));
    CollectStatements(fallback->stat(), *node->defaultBlock);
  }
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitT_case_value(P::T_case_valueContext* context) {
  const TokenSpan span = MakeTokenSpan(context);
  if (context->ONECHAR_STRING()) {
    return Leave(std::unique_ptr<INode>(std::make_unique<CharNode>(CharacterOf(context->getText()), span)));
  }
  if (context->ownerName) {
    auto owner = std::make_unique<VarNode>(TextOf(context->ownerName), span, 0);
    return Leave(std::unique_ptr<INode>(
        std::make_unique<IndexNode>(std::move(owner), Name(TextOf(context->memberName), span), span, 1)));
  }
  if (P::Interpolated_regular_stringContext* string = context->interpolated_regular_string()) {
    std::string text;
    for (auto* part : string->interpolated_regular_string_part()) {
      if (TerminalNode* inside = part->REGULAR_STRING_INSIDE()) {
        text += inside->getText();
      } else if (part->DOUBLE_DOLLAR()) {
        text += '$';
      } else if (TerminalNode* escape = part->REGULAR_CHAR_INSIDE()) {
        AppendEscape(text, escape->getText());
      }
    }
    return Leave(std::unique_ptr<INode>(std::make_unique<StringNode>(std::move(text), span)));
  }
  if (context->children.empty()) return Leave(std::unique_ptr<INode>());
  return Leave(Visit(context->children[0]));
}

antlrcpp::Any OsselTreeCreator::visitExplist(P::ExplistContext* context) {
  NodeList<> nodes;
  for (auto* exp : RuleChildren<P::ExpContext>(context, P::RuleExp)) nodes.push_back(VisitNode(exp));
  return Leave(std::move(nodes));
}

// ---- Expressions ------------------------------------------------------------------

std::unique_ptr<INode> OsselTreeCreator::OperatorCall(ParserRuleContext* whole, P::ExpContext* left,
                                                      P::ExpContext* right, const char* member) {
  NodeList<> args;
  if (right) args.push_back(VisitNode(right));
  auto callee = Member(VisitNode(left), member, MakeTokenSpan(left));
  return std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), MakeTokenSpan(whole));
}

antlrcpp::Any OsselTreeCreator::visitEOptional(P::EOptionalContext* context) {
  auto node = Made<OptNode>(MakeTokenSpan(context));
  node->fallback = VisitNode(context->right);
  node->value = VisitNode(context->left);
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitETernary(P::ETernaryContext* context) {
  auto node = Made<TernaryNode>(MakeTokenSpan(context));
  node->elseValue = VisitNode(context->elseValue);
  node->thenValue = VisitNode(context->thenValue);
  node->condition = VisitNode(context->condition);
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitEBitOr(P::EBitOrContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, "Bor"));
}

antlrcpp::Any OsselTreeCreator::visitEBitShift(P::EBitShiftContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, FirstTokenType(context->op) == P::T7 ? "Shl" : "Shr"));
}

antlrcpp::Any OsselTreeCreator::visitEUnaryPost(P::EUnaryPostContext* context) {
  auto node = Made<RangeNode>(MakeTokenSpan(context));
  node->form = RangeForm(FirstTokenType(FirstRuleChild<P::OperatorUnaryPostContext>(context, P::RuleOperatorUnaryPost)));
  node->start = VisitNode(context->operand);
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitERange(P::ERangeContext* context) {
  auto node = Made<RangeNode>(MakeTokenSpan(context));
  node->form = RangeForm(FirstTokenType(context->op));
  node->end = VisitNode(context->right);
  node->start = VisitNode(context->left);
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitEAddSub(P::EAddSubContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, FirstTokenType(context->op) == P::T23 ? "Sub" : "Add"));
}

antlrcpp::Any OsselTreeCreator::visitEAnd(P::EAndContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, "And"));
}

antlrcpp::Any OsselTreeCreator::visitEOr(P::EOrContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, "Or"));
}

antlrcpp::Any OsselTreeCreator::visitEBitXor(P::EBitXorContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, "Xor"));
}

antlrcpp::Any OsselTreeCreator::visitEBitAnd(P::EBitAndContext* context) {
  return Leave(OperatorCall(context, context->left, context->right, "Band"));
}

antlrcpp::Any OsselTreeCreator::visitEMulDiv(P::EMulDivContext* context) {
  const size_t type = FirstTokenType(context->op);
  const char* member = type == P::T27 ? "Mul" : (type == P::T22 ? "Div" : "Mod");
  return Leave(OperatorCall(context, context->left, context->right, member));
}

antlrcpp::Any OsselTreeCreator::visitEComp(P::ECompContext* context) {
  const char* member = "Eq";
  switch (FirstTokenType(FirstRuleChild<P::OperatorComparisonContext>(context, P::RuleOperatorComparison))) {
    case P::T15: member = "Neq"; break;
    case P::T20: member = "Le"; break;
    case P::T18: member = "Leq"; break;
    case P::T21: member = "Ge"; break;
    case P::T19: member = "Geq"; break;
    default: break;
  }
  return Leave(OperatorCall(context, context->left, context->right, member));
}

antlrcpp::Any OsselTreeCreator::visitEUnary(P::EUnaryContext* context) {
  const size_t type = FirstTokenType(FirstRuleChild<P::OperatorUnaryContext>(context, P::RuleOperatorUnary));
  if (type == P::TRANGE || type == P::TRANGEL || type == P::TRANGER) {
    auto node = Made<RangeNode>(MakeTokenSpan(context));
    node->form = RangeForm(type);
    node->end = VisitNode(context->operand);
    return Leave(std::unique_ptr<INode>(std::move(node)));
  }
  const TokenSpan operandSpan = MakeTokenSpan(context->operand);
  if (type == P::T29) return Leave(std::unique_ptr<INode>(Member(VisitNode(context->operand), "Len", operandSpan)));
  const char* member = type == P::T23 ? "Neg" : (type == P::T28 ? "Not" : "Bnot");
  return Leave(std::unique_ptr<INode>(std::make_unique<FunctionCallNode>(
      Member(VisitNode(context->operand), member, operandSpan), NodeList<>(), MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitEIs(P::EIsContext* context) {
  auto type = std::make_unique<bpType>(TypeOrVoid(context->targetType));
  return Leave(std::unique_ptr<INode>(
      std::make_unique<IsNode>(std::move(type), TextOf(context->name), VisitNode(context->left), MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitEAs(P::EAsContext* context) {
  auto type = std::make_unique<bpType>(TypeOrVoid(context->targetType));
  return Leave(std::unique_ptr<INode>(
      std::make_unique<AsNode>(std::move(type), TextOf(context->name), VisitNode(context->left), MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitENull(P::ENullContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<NullNode>(MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitEFalse(P::EFalseContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<BoolNode>(uint8_t{0}, MakeTokenSpan(context))));
}

antlrcpp::Any OsselTreeCreator::visitETrue(P::ETrueContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<BoolNode>(uint8_t{1}, MakeTokenSpan(context))));
}

// These alternatives hold their one rule child first.
antlrcpp::Any OsselTreeCreator::visitEInt(P::EIntContext* context) { return Leave(Visit(OnlyChild(context))); }
antlrcpp::Any OsselTreeCreator::visitEDouble(P::EDoubleContext* context) { return Leave(Visit(OnlyChild(context))); }
antlrcpp::Any OsselTreeCreator::visitEFuncCall(P::EFuncCallContext* context) { return Leave(Visit(OnlyChild(context))); }
antlrcpp::Any OsselTreeCreator::visitETable(P::ETableContext* context) {
  return Leave(Visit(context->tableconstructor()));
}
antlrcpp::Any OsselTreeCreator::visitEArray(P::EArrayContext* context) {
  return Leave(Visit(context->arrayconstructor()));
}
antlrcpp::Any OsselTreeCreator::visitFexp(P::FexpContext* context) { return Leave(Visit(FirstExp(context))); }

antlrcpp::Any OsselTreeCreator::visitERefFuncCall(P::ERefFuncCallContext* context) {
  std::unique_ptr<INode> node = VisitNode(context->functioncallOrIndex());
  if (node && node->kind == ENodeKind::IndexNode) {
    auto& index = static_cast<IndexNode&>(*node);
    index.isRef = index.storedIsRef = 1;
  } else if (node && node->kind == ENodeKind::VarNode) {
    auto& var = static_cast<VarNode&>(*node);
    var.isRef = var.storedIsRef = 1;
  }
  return Leave(std::move(node));
}

antlrcpp::Any OsselTreeCreator::visitFdefault(P::FdefaultContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<VarNode>("default", MakeTokenSpan(context), 0)));
}

antlrcpp::Any OsselTreeCreator::visitFvar(P::FvarContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<VarNode>(TextOf(context->name), MakeTokenSpan(context), 0)));
}

antlrcpp::Any OsselTreeCreator::visitEOptChain(P::EOptChainContext* context) {
  const TokenSpan nameSpan = context->name ? MakeTokenSpanOfToken(context->name) : MakeTokenSpan(context);
  auto node = std::make_unique<IndexNode>(VisitNode(context->functioncallOrIndex()),
                                          Name(TextOf(context->name), nameSpan), MakeTokenSpan(context), 1);
  node->optionalChain = 1;
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitIndexNameOrVar(P::IndexNameOrVarContext* context) {
  const TokenSpan nameSpan = context->name ? MakeTokenSpanOfToken(context->name) : MakeTokenSpan(context);
  auto node = std::make_unique<IndexNode>(VisitNode(FirstCall(context)), Name(TextOf(context->name), nameSpan),
                                          MakeTokenSpan(context), 1);
  if (auto* list = FirstRuleChild<P::TypelistContext>(context, P::RuleTypelist)) {
    for (auto* type : list->type()) node->typeArguments.push_back(VisitType(type));
  }
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitIndexExp(P::IndexExpContext* context) {
  std::unique_ptr<INode> index = VisitNode(FirstExp(context));
  return Leave(std::unique_ptr<INode>(std::make_unique<IndexNode>(VisitNode(FirstCall(context)),
                                                                  std::move(index), MakeTokenSpan(context), 0)));
}

antlrcpp::Any OsselTreeCreator::visitFcall(P::FcallContext* context) {
  std::unique_ptr<INode> callee = VisitNode(FirstCall(context));
  NodeList<> args = ListOf(FirstRuleChild<P::ExplistContext>(context, P::RuleExplist));
  if (callee && callee->kind == ENodeKind::VarNode && static_cast<VarNode&>(*callee).name == "default" &&
      args.size() == 1 && args[0] && args[0]->kind == ENodeKind::VarNode) {
    const std::string name = static_cast<VarNode&>(*args[0]).name;
    auto node = Made<DefaultNode>(MakeTokenSpan(context));
    if (std::optional<ETypeKind> keyword = FindTypeKeyword(name)) {
      node->type = bpType::FromKind(*keyword);
    } else {
      node->type = bpType::ObjectType(name, 0);
    }
    return Leave(std::unique_ptr<INode>(std::move(node)));
  }
  return Leave(std::unique_ptr<INode>(
      std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), MakeTokenSpan(context))));
}

// ---- Literals and strings ------------------------------------------------------------

// A literal is one token: its text without the runtime's concatenation of
// the children.
std::string OsselTreeCreator::TokenText(ParserRuleContext* context) {
  return context->children.size() == 1 && context->getStart() ? context->getStart()->getText() : context->getText();
}

antlrcpp::Any OsselTreeCreator::visitT_int(P::T_intContext* context) {
  const std::string text = TokenText(context);
  const TokenSpan span = MakeTokenSpan(context);
  if (!text.empty() && (text.back() == 'l' || text.back() == 'L')) {
    return Leave(std::unique_ptr<INode>(
        std::make_unique<Int64Node>(ParseIntLiteral64(std::string_view(text).substr(0, text.size() - 1)), span)));
  }
  return Leave(std::unique_ptr<INode>(std::make_unique<IntNode>(ParseIntLiteral32(text), span)));
}

antlrcpp::Any OsselTreeCreator::visitT_double(P::T_doubleContext* context) {
  std::string text = TokenText(context);
  const TokenSpan span = MakeTokenSpan(context);
  if (!text.empty() && text.back() == 'd') {
    text.pop_back();
    return Leave(std::unique_ptr<INode>(std::make_unique<DoubleNode>(std::atof(text.c_str()), span)));
  }
  return Leave(std::unique_ptr<INode>(std::make_unique<FloatNode>(static_cast<float>(std::atof(text.c_str())), span)));
}

antlrcpp::Any OsselTreeCreator::visitEOneChar(P::EOneCharContext* context) {
  return Leave(std::unique_ptr<INode>(std::make_unique<CharNode>(CharacterOf(TokenText(context)), MakeTokenSpan(context))));
}

namespace {

// Collects the literal text and the interpolated parts of a string.
struct StringBuilder {
  StringNode& node;
  std::string pending;
  bool head = true;

  void Flush() {
    if (head) {
      node.text = std::move(pending);
      pending.clear();
    }
    if (!pending.empty()) {
      node.formats.emplace_back();
      node.parts.push_back(Name(std::move(pending)));
      pending.clear();
    }
  }
  void AddPart(std::unique_ptr<INode> part, std::string format) {
    Flush();
    node.formats.push_back(std::move(format));
    node.parts.push_back(std::move(part));
    head = false;
  }
  void Finish() {
    if (pending.empty()) return;
    if (head) {
      node.text = std::move(pending);
    } else {
      node.formats.emplace_back();
      node.parts.push_back(Name(std::move(pending)));
    }
    pending.clear();
  }
};

std::string FormatOf(P::Interpolated_string_expressionContext* expression) {
  std::string format;
  for (TerminalNode* piece : expression->FORMAT_STRING()) format += piece->getText();
  return format;
}

}  // namespace

std::unique_ptr<StringNode> OsselTreeCreator::StringOf(P::Interpolated_regular_stringContext* string) {
  auto node = std::make_unique<StringNode>(std::string(), MakeTokenSpan(string));
  node->isWide = string->INTERPOLATED_REGULAR_WSTRING_START() ? 1 : 0;
  StringBuilder builder{*node, {}, true};
  for (auto* part : RuleChildren<P::Interpolated_regular_string_partContext>(
           string, P::RuleInterpolated_regular_string_part)) {
    const size_t type = SingleTokenType(part);
    if (type == P::REGULAR_STRING_INSIDE) {
      builder.pending += part->getStart()->getText();
    } else if (type == P::DOUBLE_DOLLAR) {
      builder.pending += '$';
    } else if (type == P::REGULAR_CHAR_INSIDE) {
      AppendEscape(builder.pending, part->getStart()->getText());
    } else if (type == P::SIMPLE_NAME) {
      builder.AddPart(std::make_unique<VarNode>(part->getStart()->getText().substr(1), MakeTokenSpan(part), 0),
                      std::string());
    } else if (auto* expression = part->interpolated_string_expression()) {
      std::string format = FormatOf(expression);
      builder.AddPart(VisitNode(expression->exp(0)), std::move(format));
    }
  }
  builder.Finish();
  return node;
}

std::unique_ptr<StringNode> OsselTreeCreator::StringOf(P::Interpolated_verbatim_stringContext* string) {
  auto node = std::make_unique<StringNode>(std::string(), MakeTokenSpan(string));
  node->isWide = string->INTERPOLATED_VERBATIM_WSTRING_START() ? 1 : 0;
  StringBuilder builder{*node, {}, true};
  for (auto* part : string->interpolated_verbatim_string_part()) {
    if (TerminalNode* inside = part->VERBATIM_INSIDE_STRING()) {
      builder.pending += inside->getText();
    } else if (part->DOUBLE_DOLLAR()) {
      builder.pending += '$';
    } else if (part->VERBATIM_DOUBLE_QUOTE_INSIDE()) {
      builder.pending += '"';
    } else if (TerminalNode* name = part->SIMPLE_NAME()) {
      builder.AddPart(std::make_unique<VarNode>(name->getText().substr(1), MakeTokenSpan(string), 0), std::string());
    } else if (auto* expression = part->interpolated_string_expression()) {
      std::string format = FormatOf(expression);
      builder.AddPart(VisitNode(expression->exp(0)), std::move(format));
    }
  }
  builder.Finish();
  return node;
}

antlrcpp::Any OsselTreeCreator::visitEInterpolatedString(P::EInterpolatedStringContext* context) {
  auto* string = context->interpolated_regular_string();
  if (!string) return Leave(std::unique_ptr<INode>());
  std::unique_ptr<StringNode> node = StringOf(string);
  node->span = MakeTokenSpan(context);
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitEInterpolatedVString(P::EInterpolatedVStringContext* context) {
  auto* string = context->interpolated_verbatim_string();
  if (!string) return Leave(std::unique_ptr<INode>());
  std::unique_ptr<StringNode> node = StringOf(string);
  node->span = MakeTokenSpan(context);
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitERegex(P::ERegexContext* context) {
  const std::string text = TextOf(context->REGEX());
  const size_t last = text.rfind('/');
  std::string pattern;
  std::string flags;
  if (last != std::string::npos && last >= 1) {
    pattern = text.substr(1, last - 1);
    flags = text.substr(last + 1);
  }
  const TokenSpan span = MakeTokenSpan(context);
  auto node = Made<NewNode>(span);
  node->type = bpType::ObjectType("Regex", 0);
  node->args.push_back(Name(std::move(pattern), span));
  node->args.push_back(Name(std::move(flags), span));
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

// ---- Object creation, lambdas, collection literals -----------------------------------

antlrcpp::Any OsselTreeCreator::visitENew(P::ENewContext* context) {
  const TokenSpan span = MakeTokenSpan(context);
  const auto variables = context->variable();
  const auto functions = context->function();
  if (variables.empty() && functions.empty()) {
    auto node = Made<NewNode>(span);
    node->type = TypeOrVoid(context->newType);
    node->args = ListOf(context->explist());
    for (auto* set : context->setvariable()) {
      std::unique_ptr<INode> value = VisitNode(set->exp());
      node->initializers.push_back(NewInitializer{TextOf(set->NAME()), std::move(value), nullptr});
    }
    return Leave(std::unique_ptr<INode>(std::move(node)));
  }
  auto node = Made<NewClassNode>(span);
  node->classDef = new ClassDef(span);  // owned by the node from here on
  ClassDef& anonymous = *node->classDef;
  anonymous.name = ToUtf8(FormatString(u"Class%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&anonymous))));
  const bpType own = bpType::ObjectType(anonymous.name, 0);
  for (auto* variable : variables) {
    for (auto& definition : ValueResult<NodeList<VariableDef>>(Visit(variable))) {
      anonymous.variables.push_back(std::move(definition));
    }
  }
  for (auto* member : functions) {
    std::unique_ptr<FunctionDef> function = PointerResult<FunctionDef>(Visit(member));
    if (function && !function->isStatic) InsertThis(*function, own);
    anonymous.functions.push_back(std::move(function));
  }
  anonymous.baseNames.push_back(context->newType ? context->newType->getText() : std::string());
  node->args = ListOf(context->explist());
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitEFuncDef(P::EFuncDefContext* context) {
  auto node = std::make_unique<FunctionNode>(MakeTokenSpan(context));
  P::FunctiondefContext* definition = context->functiondef();
  if (!definition) return Leave(std::unique_ptr<INode>(std::move(node)));
  if (definition->block()) {
    node->body = BlockOf(definition->block(), true);
  } else if (P::ExpContext* value = definition->exp()) {
    node->body = std::make_unique<ReturnNode>(VisitNode(value), 0, MakeTokenSpan(value));
  }
  if (definition->paramlist()) {
    node->params = ParamsOf(definition->paramlist());
  } else if (TerminalNode* name = definition->NAME()) {
    node->params.push_back(std::make_unique<bpParam>(name->getText(), bpType(), MakeTokenSpanOfToken(name)));
  }
  if (definition->capturelist()) node->captures = ValueResult<NodeList<bpCapture>>(Visit(definition->capturelist()));
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitCapturelist(P::CapturelistContext* context) {
  NodeList<bpCapture> captures;
  for (auto* capture : context->capture()) {
    const int32_t mode = capture->unownedToken ? bpCapture::kUnowned : (capture->weakToken ? bpCapture::kWeak : 0);
    captures.push_back(std::make_unique<bpCapture>(TextOf(capture->NAME()), capture->children.size() > 1 ? 1 : 0,
                                                   mode, MakeTokenSpan(capture)));
  }
  return Leave(std::move(captures));
}

antlrcpp::Any OsselTreeCreator::visitTableconstructor(P::TableconstructorContext* context) {
  auto node = Made<MapConstructor>(MakeTokenSpan(context));
  if (P::FieldlistContext* fields = context->fieldlist()) {
    for (auto* field : fields->field()) {
      node->keys.push_back(VisitNode(field->key));
      node->values.push_back(VisitNode(field->value));
    }
  }
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

antlrcpp::Any OsselTreeCreator::visitArrayconstructor(P::ArrayconstructorContext* context) {
  auto node = Made<ArrayConstructor>(MakeTokenSpan(context));
  if (P::EntrylistContext* entries = context->entrylist()) {
    for (auto* entry : entries->entry()) node->elements.push_back(VisitNode(entry->exp()));
  }
  return Leave(std::unique_ptr<INode>(std::move(node)));
}

// ---- The syntax-error listener ------------------------------------------------------

ErrorListener::ErrorListener(std::string sourceText, std::vector<Diagnostic>* diagnostics)
    : mDiagnostics(diagnostics), mSource(std::move(sourceText)) {}

void ErrorListener::BuildLineTable() {
  mLineStarts.push_back(0);
  for (size_t i = 0; i < mSource.size(); ++i) {
    if (mSource[i] == '\n') mLineStarts.push_back(static_cast<int32_t>(i + 1));
  }
  mLineStarts.push_back(static_cast<int32_t>(mSource.size() + 1));
}

std::string ErrorListener::LogText(size_t line, size_t column, const std::string& message) {
  if (mLineStarts.empty()) BuildLineTable();
  if (line < 1 || line + 1 > mLineStarts.size()) return std::string();
  const size_t begin = static_cast<size_t>(mLineStarts[line - 1]);
  const size_t end = static_cast<size_t>(mLineStarts[line]) - 1;  // the line break or the text's end
  const std::string text = mSource.substr(begin, end - begin);
  size_t tabs = 0;
  for (size_t i = 0; i < std::min(column, text.size()); ++i) tabs += text[i] == '\t' ? 1 : 0;
  const size_t visual = column + 3 * tabs;
  std::string marker(visual, ' ');
  if (visual != text.size() + 1) marker += '#';
  return "line " + std::to_string(line) + ": " + message + ":\n" + text + "\n" + marker;
}

void ErrorListener::syntaxError(antlr4::Recognizer*, antlr4::Token* offendingSymbol, size_t line,
                                size_t charPositionInLine, const std::string& message, std::exception_ptr) {
  hasErrors = true;
  if (mLineStarts.empty()) BuildLineTable();
  if (gLogLevel.load(std::memory_order_relaxed) >= 2) {
    const std::string text = LogText(line, charPositionInLine, message);
    if (!text.empty()) {
      std::u16string wide;
      AssignFromUtf8(wide, text.c_str());
      LogMessage(2, u"%s", wide.c_str());
    }
  }
  const int32_t index = TokenIndex(offendingSymbol);
  if (mDiagnostics) mDiagnostics->push_back(Diagnostic{message, Diagnostic::kWarning, index, index});
}
