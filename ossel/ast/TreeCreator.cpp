// The tree creator's visits and the syntax-error listener (TreeCreator.h).
#include "ossel/ast/TreeCreator.h"

#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "OsselParser.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/PooledHashMap.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/OsselTree.h"

using P = OsselParser;

// VisitType writes here under the token index of a type's name, and only when the creation records
// token types. The table is shared by the process, so a later creation over another source
// replaces entries that have the same index.
TokenTypeMap& TokenTypeTable() { return TProcessWide<TokenTypeMap>::Instance(); }

namespace {

// Deeper than any tree the parser hands out: reached only through a parse
// that skipped the parser's depth check.
constexpr size_t kMaxVisitDepth = TOsselParse::kMaxTreeDepth + 64;

// One row of the built-in keyword list, which FindTypeKeyword searches only while the global
// tables are absent or hold no type keywords.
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

// A missing token becomes index -1, so spans and diagnostics can be built from a null token
// without a test at the caller.
int32_t TokenIndex(const antlr4::Token* token) {
  return token ? static_cast<int32_t>(token->getTokenIndex()) : -1;
}


// For node types with a default constructor and a span member. Types that take their span in the
// constructor are made with std::make_unique directly.
template <typename T>
std::unique_ptr<T> Made(TokenSpan span) {
  auto node = std::make_unique<T>();
  node->span = span;
  return node;
}

// The span stays kNoSpan for names that are not written in the source, such as the member names
// that operators are turned into.
std::unique_ptr<StringNode> Name(std::string text, TokenSpan span = kNoSpan) {
  return std::make_unique<StringNode>(std::move(text), span);
}

// member access receiver.member
std::unique_ptr<IndexNode> Member(std::unique_ptr<INode> receiver, const char* member, TokenSpan span) {
  // The last argument, 1, marks a member access whose operand is a name; VisitIndexExp passes 0
  // for an index in brackets.
  return std::make_unique<IndexNode>(std::move(receiver), Name(member), span, 1);
}

// The receiver parameter is not written in the source, so it gets no span.
std::unique_ptr<bpParam> ThisParam(const bpType& type) { return std::make_unique<bpParam>("this", type, kNoSpan); }

// Must run after the parameters have been filled in: the visits assign the whole params list,
// which would drop a "this" inserted earlier. VisitParamlist reserves one extra place so that this
// insertion need not allocate again.
template <typename T>
void InsertThis(T& function, const bpType& type) {
  function.params.insert(function.params.begin(), ThisParam(type));
}

// Takes any token type, including the 0 that FirstTokenType gives for a missing operator; whatever
// is not one of the two special range tokens counts as inclusive.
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
  // The sum is kept unsigned so that too many digits wrap around instead of being undefined
  // behaviour. For "-12" the loop reaches 12, and 0 - 12 converted back to signed gives -12.
  uint32_t value = 0;
  for (; i < text.size(); ++i) value = value * 10 + static_cast<uint32_t>(static_cast<int32_t>(text[i]) - 48);
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// U is an unsigned type at both callers, so a literal too large for it wraps modulo its width.
// ParseIntLiteral32 and ParseIntLiteral64 turn the bits into a signed value afterwards. A suffix
// has to be cut off before the call, since every character is taken as a digit.
template <typename U>
U ParseIntLiteral(std::string_view text) {
  U value = 0;
  if (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X')) {
    for (size_t i = 2; i < text.size(); ++i) {
      const int32_t c = static_cast<unsigned char>(text[i]);
      // Maps the three digit ranges by character code: 'f' is 102 - 87 = 15, 'F' is 70 - 55 = 15
      // and '9' is 57 - 48 = 9. "0x1F" therefore gives 1 * 16 + 15 = 31.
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
  // Anything shorter than the two quotes has no character and gives 0. A text of just the two
  // quotes passes this test, leaves inner empty and also ends as 0.
  if (text.size() < 2) return 0;
  const std::string inner = text.substr(1, text.size() - 2);
  std::string bytes;
  // An escape goes through the same AppendEscape that strings use, so both read escapes alike: a
  // quoted \t becomes one tab byte and the result is 9.
  if (!inner.empty() && inner[0] == '\\') {
    AppendEscape(bytes, inner);
  } else {
    bytes = inner;
  }
  std::u16string units;
  AssignFromUtf8(units, bytes.c_str());
  return units.empty() ? 0 : static_cast<uint32_t>(units[0]);
}

}  // namespace

// ---- Results, spans, literals ---------------------------------------------

std::unique_ptr<INode> NodeResult(VisitResult&& result) { return PointerResult<INode>(std::move(result)); }

// The tree stores token positions, while spans hold token indexes, so both ends are converted.
// TreeBuilder::Span builds the same span through its TokenReader.
TokenSpan MakeTokenSpan(const TOsselTree& tree, uint32_t node) {
  const TOsselTree::TNode& part = tree.Node(node);
  return TokenSpan{tree.TokenIndexAt(part.start), tree.TokenIndexAt(part.stop)};
}

TokenSpan MakeTokenSpanOfToken(const antlr4::Token* token) {
  const int32_t index = TokenIndex(token);
  return TokenSpan{index, index};
}

// The value is parsed as unsigned and its bits are then read as signed, so 0xFFFFFFFF and
// 4294967295 both give -1.
int32_t ParseIntLiteral32(std::string_view text) {
  return static_cast<int32_t>(ParseIntLiteral<uint32_t>(text));
}

int64_t ParseIntLiteral64(std::string_view text) {
  return static_cast<int64_t>(ParseIntLiteral<uint64_t>(text));
}

// Expects the escape with its leading backslash, the second character choosing the case. Anything
// shorter than two characters adds nothing. The output is UTF-8 text that is appended to, so
// callers can build a string piece by piece.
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
    // The digits are copied because strtol needs a terminated string, which a view does not
    // promise. Only the low eight bits are kept: \x41 adds the byte 65, 'A'.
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
    // Other escapes are read as a decimal character code after the backslash: \65 adds 'A'. The
    // mask keeps one byte of larger codes.
    default: out += static_cast<char>(ParseDecimalInt(escape.substr(1)) & 0xFF); return;
  }
}

// Once the global tables hold type keywords they decide alone: a name missing there is no keyword,
// even if the built-in list has it. The built-in list serves creations that run before those
// tables are filled.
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

// ---- Running a creation ------------------------------------------------------

namespace {

// Used for failures of the creation as a whole, which belong to no token; hence the two zeros
// where syntaxError puts a token index.
void ReportFailure(std::vector<Diagnostic>& diagnostics, const char* what) {
  diagnostics.push_back(Diagnostic{std::string("tree creation failed: ") + what, Diagnostic::kError, 0, 0});
}

// The visits recurse once or twice per level of the parse tree, which the
// parser lets grow to thousands of levels: a creation over a tree that may
// be deeper than a thread's stack safely takes (or of unknown depth) runs on
// a thread of its own with a stack that such a tree cannot exhaust
// (reserved, touched only as deep as the tree goes), while the caller waits.
// When no thread can be made it runs on the caller's stack, as do the
// creations over the shallow trees of everyday sources.
constexpr size_t kCreationStackBytes = size_t{256} << 20;
// Compared with the tree's depth bound in Guarded: a bound of 128 still runs on the caller's
// stack, 129 goes to the large one.
constexpr size_t kCallerStackDepth = 128;

// Runs work exactly once, on a new thread or on this one, and returns after it has ended. The work
// must not let an exception out, because one leaving a thread's start function ends the process;
// the work built in Guarded catches everything.
void RunOnLargeStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    work();
    return;
  }
  pthread_t thread;
  // The thread is made only if the stack size was accepted; otherwise it could start with a
  // default stack that a deep tree exhausts. Passing the address of work is sound because the join
  // below keeps the caller, and so the function object, alive until the thread is done.
  const bool made = pthread_attr_setstacksize(&attributes, kCreationStackBytes) == 0 &&
                    pthread_create(
                        &thread, &attributes,
                        [](void* argument) -> void* {
                          (*static_cast<const std::function<void()>*>(argument))();
                          return nullptr;
                        },
                        const_cast<std::function<void()>*>(&work)) == 0;
  // The attributes matter only while the thread is being created, so they can be destroyed while
  // it runs.
  pthread_attr_destroy(&attributes);
  if (made) {
    // Besides waiting, the join makes the thread's writes to the result and the diagnostics
    // visible to the caller.
    pthread_join(thread, nullptr);
  } else {
    work();
  }
}

// Turns every exception of a creation into a diagnostic. R's default value, an empty optional or a
// null pointer at the callers here, then tells the failure, because result is assigned only after
// create has returned. Work captures by reference, which holds since both ways of running it
// finish before this function returns.
template <typename R, typename F>
R Guarded(const TOsselTree& tree, std::vector<Diagnostic>& diagnostics, F&& create) {
  R result{};
  const std::function<void()> work = [&] {
    // The two specific handlers must come before the one for std::exception: both types derive
    // from it and would otherwise be reported with their library text.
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
  };
  if (tree.DepthBound() <= kCallerStackDepth) {
    work();
  } else {
    RunOnLargeStack(work);
  }
  return result;
}

}  // namespace

// ---- Reading the compact tree ----------------------------------------------------

namespace {

using Ref = TOsselTree::TRef;
using ERef = TOsselTree::ERef;
// Stands for "no such node". The readers and visits below accept it and answer with an empty list,
// a null node or a default value, so optional parts of the grammar can be passed on without a
// test.
constexpr uint32_t kNull = UINT32_MAX;

// The visits, one per rule and labelled alternative that has one: those
// that make one node (or none), and the others.
#define PEL_OSSEL_NODE_VISITS(X)                                                                               \
  X(Block) X(Return) X(Break) X(Continue) X(Dowhile) X(Outerfunctioncall) X(Assign) X(PostOp) X(While) X(If) \
  X(Foreach) X(For) X(Switch) X(T_case_value) X(EOptional) X(ETernary) X(EBitOr) X(EBitShift) X(EUnaryPost) \
  X(ERange) X(EAddSub) X(EAnd) X(EOr) X(EBitXor) X(EBitAnd) X(EMulDiv) X(EComp) X(EUnary) X(EIs) X(EAs) \
  X(ENull) X(EFalse) X(ETrue) X(EInt) X(EDouble) X(EFuncCall) X(ETable) X(EArray) X(Fexp) X(ERefFuncCall) \
  X(Fdefault) X(Fvar) X(EOptChain) X(IndexNameOrVar) X(IndexExp) X(Fcall) X(T_int) X(T_double) X(EOneChar) \
  X(EInterpolatedString) X(EInterpolatedVString) X(ERegex) X(ENew) X(EFuncDef) X(Tableconstructor) \
  X(Arrayconstructor)
// These visits return a VisitResult because they make lists, types, parameters or definitions
// rather than a single INode, so VisitNode reaches them by way of Visit.
#define PEL_OSSEL_OTHER_VISITS(X)                                                                              \
  X(CompileUnit) X(ClassDef) X(StructDef) X(InterfaceDef) X(ExtensionDef) X(EnumDef) X(Variable) \
  X(Classfield) X(Function) X(Tplfunction) X(Constructor) X(Ifunction) X(Paramlist) X(Param) X(Type) \
  X(TypeEof) X(TypeList) X(Vardef) X(Explist) X(Capturelist)
// The enum, the class lookup and the switch in Visit are all generated from this list. A visit for
// another rule has to be added to one of the two lists above; otherwise its nodes map to None and
// Visit returns an empty result for them.
#define PEL_OSSEL_VISITS(X) PEL_OSSEL_NODE_VISITS(X) PEL_OSSEL_OTHER_VISITS(X)

enum class EVisit : uint8_t {
  None,
#define PEL_OSSEL_ENUM(name) name,
  PEL_OSSEL_VISITS(PEL_OSSEL_ENUM)
#undef PEL_OSSEL_ENUM
      Unknown
};

// Compares the class with each listed context in turn, which is slow for a long list. The
// TreeBuilder constructor therefore calls it once per node kind and keeps the answers in mKinds.
// Contexts without a visit give None and are read by their parents.
EVisit VisitOfClass(const std::type_info& type) {
#define PEL_OSSEL_MATCH(name) \
  if (type == typeid(P::name##Context)) return EVisit::name;
  PEL_OSSEL_VISITS(PEL_OSSEL_MATCH)
#undef PEL_OSSEL_MATCH
  return EVisit::None;
}

// What a child reference is, as the runtime's contexts would have it: a
// matched token (the parser's terminal node), an error node (a token of
// error recovery, consumed or conjured), or a rule context.
bool IsToken(Ref ref) { return ref.Kind() == ERef::Token; }
// A labelled token of a rule is the token matched there, or the one conjured
// in its place; tokens skipped in recovery are never labelled.
bool IsLabelToken(Ref ref) { return ref.Kind() == ERef::Token || ref.Kind() == ERef::ErrorSymbol; }

// Reads the tokens of a compact tree: their types, texts and indexes
// straight from what a compacted lexing keeps where it can, else through
// the tree. The token count and the kept types are read once.
class TokenReader {
 public:
  // Keeps a reference to the tree and views of what its lexing holds, so the tree has to outlive
  // the reader and everything read through it.
  explicit TokenReader(const TOsselTree& tree)
      : mTree(tree),
        mTypes(tree.KeptTokenTypes()),
        mCount(tree.TokenCount()),
        mTexts(tree.TokensReadThrough() ? tree.TokensReadThrough()->KeptTexts() : std::nullopt) {}

  size_t Type(Ref ref) const {
    // A conjured token has no place in the lexing, so its type comes from the tree, as do all
    // types when the lexing keeps none.
    if (mTypes.empty() || ref.Kind() == ERef::ErrorSymbol) return mTree.RefTokenType(ref);
    const size_t index = ref.Index();
    // An index past the kept types is answered with 0 instead of being read out of range.
    if (index >= mTypes.size()) return 0;
    // The runtime's end-of-file type is wider than the 16 bits kept per token. It is stored under
    // a mark of its own and turned back here, so callers can compare with the runtime's constant.
    return mTypes[index] == TOsselTree::kKeptEofType ? antlr4::Token::EOF : mTypes[index];
  }
  std::string Text(Ref ref) const {
    std::string_view text;
    return TextView(ref, text) ? std::string(text) : mTree.RefTokenText(ref);
  }
  // The text as a view of what the lexing keeps, else of `copy`, which
  // then holds it.
  std::string_view View(Ref ref, std::string& copy) const {
    std::string_view text;
    if (TextView(ref, text)) return text;
    copy = mTree.RefTokenText(ref);
    return copy;
  }
  void AppendText(Ref ref, std::string& out) const {
    std::string_view text;
    if (TextView(ref, text)) {
      out += text;
    } else {
      out += mTree.RefTokenText(ref);
    }
  }
  // A compacted lexing's token index is its position, but for the last
  // token's (the end of file keeps the index it was made with).
  size_t Index(Ref ref) const {
    if (!mTypes.empty() && ref.Kind() != ERef::ErrorSymbol && ref.Index() + size_t{1} < mCount) return ref.Index();
    return mTree.RefTokenIndex(ref);
  }
  // TOsselTree::TokenIndexAt.
  int32_t IndexAt(uint32_t position) const {
    // The addition is made in size_t, so the largest 32-bit position does not wrap to 0 and pass
    // the test. With 10 tokens, positions 0 to 8 are answered here and position 9 asks the tree.
    if (position + size_t{1} < mCount) return static_cast<int32_t>(position);  // never kNoToken
    if (position == TOsselTree::kNoToken) return -1;
    return mTree.TokenIndexAt(position);
  }

 private:
  // TOsselTree::RefTokenTextView, straight from the kept texts when the
  // lexing has them.
  bool TextView(Ref ref, std::string_view& text) const {
    if (mTexts && ref.Kind() != ERef::ErrorSymbol) {
      text = mTexts->Text(ref.Index());
      return true;
    }
    return mTree.RefTokenTextView(ref, text);
  }

  const TOsselTree& mTree;
  std::span<const uint16_t> mTypes;
  size_t mCount;
  std::optional<TKeptTokenTexts> mTexts;
};

// A token's text where it is read, a name to be pooled mostly: a view of
// what the lexing keeps (no string made), or of a copy of its own when the
// lexing keeps none; empty for no token. Neither copied nor moved: it lives
// for the expression that reads it.
class TokenView {
 public:
  // A null reader, as held by an empty TreeToken, leaves the view empty. Otherwise the view may
  // point into mCopy, which is why the object has to stay in one place.
  TokenView(const TokenReader* reader, Ref ref) {
    if (reader) mView = reader->View(ref, mCopy);
  }
  // TextView and NameOf can still return it by value: the language builds such a result directly
  // in its final place, without a copy or a move.
  TokenView(const TokenView&) = delete;
  TokenView& operator=(const TokenView&) = delete;
  operator std::string_view() const { return mView; }  // NOLINT: read as the text it stands for

 private:
  std::string mCopy;
  std::string_view mView;
};

// A token of the compact tree, read through a TokenReader. Null when there
// is none.
class TreeToken {
 public:
  // A default token is the null token. Of the reading methods only TextView may be called on it;
  // the others go through mReader, so callers test the token first or use TextOf and NameOf.
  TreeToken() = default;
  TreeToken(const TokenReader* reader, Ref ref) : mReader(reader), mRef(ref) {}
  explicit operator bool() const { return mReader != nullptr; }
  // Returning the object itself lets the visits write token->getText() in the same form as with
  // the runtime's token pointers, although nothing is allocated.
  const TreeToken* operator->() const { return this; }
  size_t getType() const { return mReader->Type(mRef); }
  std::string getText() const { return mReader->Text(mRef); }
  TokenView TextView() const { return TokenView(mReader, mRef); }
  size_t getTokenIndex() const { return mReader->Index(mRef); }

 private:
  const TokenReader* mReader = nullptr;
  Ref mRef{0};
};

// Gives a string that owns its text, for names that are stored or used more than once; NameOf
// saves that copy where the text is consumed at once.
std::string TextOf(const TreeToken& token) { return token ? token.getText() : std::string(); }
TokenView NameOf(const TreeToken& token) { return token.TextView(); }
TokenSpan MakeTokenSpanOfToken(const TreeToken& token) {
  const int32_t index = token ? static_cast<int32_t>(token.getTokenIndex()) : -1;
  return TokenSpan{index, index};
}

// One creation over one compact tree.
class TreeBuilder {
 public:
  // A failAtVisit of n makes the n-th visit throw as if memory had run out, and 0 switches this
  // off. recordTokenTypes decides whether VisitType writes to the process-wide type table.
  TreeBuilder(const TOsselTree& tree, uint64_t failAtVisit, bool recordTokenTypes);
  // Frees the parse tree behind the definitions as they are made.
  void ReleaseOnTheWay(TOsselTree& tree) { mReleasing = &tree; }

  VisitResult Visit(uint32_t node);
  // A reference to a token has no visit and gives an empty result, so callers may pass any child.
  VisitResult Visit(Ref ref) { return ref.IsNode() ? Visit(ref.Index()) : VisitResult(); }

  // Visit as NodeResult reads it, straight from the visits that make a node.
  std::unique_ptr<INode> VisitNode(uint32_t node);
  std::unique_ptr<INode> VisitNode(Ref ref) { return ref.IsNode() ? VisitNode(ref.Index()) : nullptr; }
  bpType ReadType(uint32_t node) { return ValueResult<bpType>(Visit(node)); }
  NodeList<> VisitNodeList(uint32_t node) { return ValueResult<NodeList<>>(Visit(node)); }
  // A type that is not written becomes a default-constructed bpType.
  bpType TypeOrVoid(uint32_t type) { return type != kNull ? ReadType(type) : bpType(); }

 private:
  // ---- Children, tokens, spans
  size_t Count(uint32_t node) const { return node == kNull ? 0 : mTree.ChildCount(node); }
  Ref ChildRef(uint32_t node, size_t i) const { return mTree.Child(node, i); }
  size_t RuleOf(uint32_t node) const { return mKinds[mTree.Node(node).kind].rule; }
  // The test for a node comes first, because RuleOf may be asked only about nodes; a token
  // reference would read some unrelated node.
  bool IsRule(Ref ref, size_t rule) const { return ref.IsNode() && RuleOf(ref.Index()) == rule; }
  EVisit VisitOf(uint32_t node) const { return mKinds[mTree.Node(node).kind].visit; }
  // Accepts kNull, so a chain such as Holds(FirstCall(target), ...) needs no tests in between.
  bool Holds(uint32_t node, EVisit visit) const { return node != kNull && VisitOf(node) == visit; }

  // The children of a node, read in place, and what the visits look for
  // among them: a visit that asks several things of its node reads them
  // once. None for kNull.
  class Kids {
   public:
    // Holds a pointer into the tree or into mCrossing and copies nothing. It stays usable only
    // while the children it shows have not been released.
    Kids(const TreeBuilder& builder, const Ref* refs, size_t count) : mBuilder(builder), mRefs(refs), mCount(count) {}
    size_t size() const { return mCount; }
    Ref operator[](size_t i) const { return mRefs[i]; }
    // The k-th child of a rule (any alternative of it), or kNull.
    uint32_t Rule(size_t rule, size_t k = 0) const {
      for (size_t i = 0; i < mCount; ++i) {
        // k is counted down only for children of the rule, since && stops before it otherwise. For
        // the children exp, operator, exp and k = 1, the first exp lowers k to 0 and the second is
        // returned.
        if (mBuilder.IsRule(mRefs[i], rule) && k-- == 0) return mRefs[i].Index();
      }
      return kNull;
    }
    template <typename F>
    void ForRule(size_t rule, F&& each) const {
      for (size_t i = 0; i < mCount; ++i) {
        if (mBuilder.IsRule(mRefs[i], rule)) each(mRefs[i].Index());
      }
    }
    // How many children are of a rule, or rule contexts at all: lists are
    // made at their size (one allocation each, none left unused).
    size_t CountRule(size_t rule) const {
      size_t n = 0;
      for (size_t i = 0; i < mCount; ++i) n += mBuilder.IsRule(mRefs[i], rule) ? 1 : 0;
      return n;
    }
    // VisitBlock uses this as the starting size of its list, since a block's statements are child
    // nodes while its braces and separators are tokens.
    size_t CountNodes() const {
      size_t n = 0;
      for (size_t i = 0; i < mCount; ++i) n += mRefs[i].IsNode() ? 1 : 0;
      return n;
    }
    // The first terminal child of a token type, error nodes included (what
    // the generated accessors give), or null.
    TreeToken Any(size_t type) const {
      for (size_t i = 0; i < mCount; ++i) {
        if (!mRefs[i].IsNode() && mBuilder.TypeOf(mRefs[i]) == type) return mBuilder.TokenOf(mRefs[i]);
      }
      return TreeToken();
    }
    // The k-th labelled token of a type (see IsLabelToken), or null.
    TreeToken Label(size_t type, size_t k = 0) const {
      for (size_t i = 0; i < mCount; ++i) {
        if (IsLabelToken(mRefs[i]) && mBuilder.TypeOf(mRefs[i]) == type && k-- == 0) return mBuilder.TokenOf(mRefs[i]);
      }
      return TreeToken();
    }
    bool HasLabel(size_t type) const { return static_cast<bool>(Label(type)); }
    // The rule child right after a terminal of `type`, or kNull.
    uint32_t RuleAfter(size_t rule, size_t type) const {
      // Starts at the second child, as the first has nothing before it. The token before a list
      // tells apart lists of the same rule: VisitClassDef finds the template parameters and the
      // base names this way.
      for (size_t i = 1; i < mCount; ++i) {
        if (mBuilder.IsRule(mRefs[i], rule) && !mRefs[i - 1].IsNode() && mBuilder.TypeOf(mRefs[i - 1]) == type) {
          return mRefs[i].Index();
        }
      }
      return kNull;
    }
    // The one child of an alternative that holds its rule child alone, or kNull.
    uint32_t OnlyRule() const { return mCount == 1 && mRefs[0].IsNode() ? mRefs[0].Index() : kNull; }

   private:
    const TreeBuilder& mBuilder;
    const Ref* mRefs;
    size_t mCount;
  };
  [[gnu::always_inline]] Kids KidsOf(uint32_t node) const {
    if (node == kNull) return Kids(*this, nullptr, 0);
    size_t count = 0;
    const Ref* refs = mTree.ChildRun(node, count);
    // A null run with a count above zero means that the references are not contiguous in the tree,
    // so a copy is used. With no children the null pointer is passed on and not read.
    return Kids(*this, refs || count == 0 ? refs : CrossingKids(node, count), count);
  }
  // A copy of the children of a node whose references cross chunks.
  [[gnu::noinline]] const Ref* CrossingKids(uint32_t node, size_t count) const;

  // This and the helpers like it fetch the node's children anew at each call. They suit a single
  // question; a visit with several should keep one Kids object.
  uint32_t RuleChild(uint32_t node, size_t rule, size_t k = 0) const { return KidsOf(node).Rule(rule, k); }
  template <typename F>
  void ForRule(uint32_t node, size_t rule, F&& each) const {
    KidsOf(node).ForRule(rule, std::forward<F>(each));
  }
  uint32_t OnlyRuleChild(uint32_t node) const { return KidsOf(node).OnlyRule(); }
  size_t CountRule(uint32_t node, size_t rule) const { return KidsOf(node).CountRule(rule); }
  size_t CountNodes(uint32_t node) const { return KidsOf(node).CountNodes(); }
  uint32_t FirstExp(uint32_t node) const { return RuleChild(node, P::RuleExp); }
  uint32_t FirstCall(uint32_t node) const { return RuleChild(node, P::RuleFunctioncallOrIndex); }
  TreeToken TokenOf(Ref ref) const { return TreeToken(&mTokens, ref); }
  size_t TypeOf(Ref ref) const { return mTokens.Type(ref); }
  TreeToken AnyToken(uint32_t node, size_t type) const { return KidsOf(node).Any(type); }
  TreeToken LabelToken(uint32_t node, size_t type, size_t k = 0) const { return KidsOf(node).Label(type, k); }
  bool HasLabel(uint32_t node, size_t type) const { return KidsOf(node).HasLabel(type); }
  uint32_t RuleAfter(uint32_t node, size_t rule, size_t type) const { return KidsOf(node).RuleAfter(rule, type); }
  TreeToken StartToken(uint32_t node) const {
    // A node can exist without a first token, so that case is answered with the null token as
    // well, and FirstTokenType then gives 0.
    if (node == kNull || mTree.Node(node).start == TOsselTree::kNoToken) return TreeToken();
    return TreeToken(&mTokens, TOsselTree::TokenRef(mTree.Node(node).start));
  }
  // The type of a part's first token, 0 without one.
  size_t FirstTokenType(uint32_t node) const {
    const TreeToken start = StartToken(node);
    return start ? start->getType() : 0;
  }
  // MakeTokenSpan.
  TokenSpan Span(uint32_t node) const {
    if (node == kNull) return kNoSpan;
    const TOsselTree::TNode& part = mTree.Node(node);
    return TokenSpan{mTokens.IndexAt(part.start), mTokens.IndexAt(part.stop)};
  }
  // The text of all tokens under a node, error nodes included.
  std::string Text(uint32_t node) const;
  void AppendText(uint32_t node, std::string& out) const;
  // A literal is one token: its text without concatenating the children.
  std::string TokenText(uint32_t node) const {
    // With one child the first token's text is the whole text. In any other form, as after error
    // recovery, the texts of all tokens below the node are joined.
    return Count(node) == 1 && StartToken(node) ? StartToken(node)->getText() : Text(node);
  }

  // ---- Shared builders
  std::unique_ptr<BlockNode> BlockOf(uint32_t block, bool emptyWhenMissing);
  NodeList<> ListOf(uint32_t list) { return list != kNull ? VisitNodeList(list) : NodeList<>(); }
  NodeList<bpParam> ParamsOf(uint32_t list) {
    return list != kNull ? ValueResult<NodeList<bpParam>>(Visit(list)) : NodeList<bpParam>();
  }
  NodeVector<std::string> NamesOf(uint32_t list) const;
  // An empty type node is tested for here because VisitType answers a type without a name with the
  // Enum kind, while a function without a written result type has to get the default type.
  bpType ResultTypeOf(uint32_t type) { return type == kNull || Count(type) == 0 ? bpType() : TypeOrVoid(type); }
  NodeList<> BuildVarDefs(uint32_t variable);
  std::unique_ptr<INode> BuildAssignment(uint32_t statement, uint32_t token, uint32_t value, uint32_t target);
  std::unique_ptr<INode> BuildIncDecCall(uint32_t statement, uint32_t op, uint32_t target);
  std::unique_ptr<INode> OperatorCall(uint32_t whole, const char* member);
  std::unique_ptr<StringNode> RegularString(uint32_t string);
  // The format text of an interpolated expression ("" without one).
  std::string FormatOf(uint32_t expression) const;
  std::unique_ptr<StringNode> VerbatimString(uint32_t string);
  void CollectStatements(uint32_t part, BlockNode& block);
  std::unique_ptr<FunctionDef> MemberFunction(uint32_t member, const bpType& own);

  // ---- The visits
#define PEL_OSSEL_DECLARE_NODE(name) std::unique_ptr<INode> Visit##name(uint32_t node);
  PEL_OSSEL_NODE_VISITS(PEL_OSSEL_DECLARE_NODE)
#undef PEL_OSSEL_DECLARE_NODE
#define PEL_OSSEL_DECLARE(name) VisitResult Visit##name(uint32_t node);
  PEL_OSSEL_OTHER_VISITS(PEL_OSSEL_DECLARE)
#undef PEL_OSSEL_DECLARE

  class Entered;

  // What the visits ask of a node again and again, by the node's kind: its
  // rule and its visit, read once for each of the tree's kinds.
  struct NodeInfo {
    uint8_t rule;
    EVisit visit;
  };
  // Marks a context that belongs to no rule. It differs from the grammar's rule indexes, so IsRule
  // is false for such a node whatever rule is asked for.
  static constexpr uint8_t kNoRule = 255;
  static_assert(P::RuleT_double < kNoRule, "a rule index fits a byte");
  // A tree's kinds are the grammar's context classes, far fewer than 255;
  // a kind past that reads as a node of no rule and no visit.
  static constexpr size_t kKindsInTable = 255;

  // The builder only refers to the tree, which has to stay alive, and unchanged but for releases
  // through mReleasing, as long as the builder is used.
  const TOsselTree& mTree;
  TokenReader mTokens;
  // Null unless the creation frees as it goes. It then points to the same tree as mTree, this time
  // with the right to change it; VisitCompileUnit is the only place that uses it.
  TOsselTree* mReleasing = nullptr;
  std::vector<NodeInfo> mKinds;  // by kind
  // The children of the nodes read so far whose references cross chunks.
  mutable std::vector<std::pair<uint32_t, std::vector<Ref>>> mCrossing;
  uint64_t mFailAtVisit;
  bool mRecordTokenTypes;
  // Counted only while mFailAtVisit is not 0, so it stays 0 in an ordinary creation.
  uint64_t mVisits = 0;
  // The number of visits now running, changed only by Entered.
  size_t mDepth = 0;
};

TreeBuilder::TreeBuilder(const TOsselTree& tree, uint64_t failAtVisit, bool recordTokenTypes)
    : mTree(tree), mTokens(tree), mFailAtVisit(failAtVisit), mRecordTokenTypes(recordTokenTypes) {
  // Built once per creation, so that the questions about a node's rule and visit become a table
  // read instead of type comparisons.
  mKinds.resize(tree.KindCount());
  for (size_t kind = 0; kind < mKinds.size(); ++kind) {
    const size_t rule = tree.KindRule(kind);  // a context of no rule matches none
    // Kinds from 255 on, and contexts whose rule does not fit, are stored with kNoRule. The range
    // is tested before the value is narrowed to a byte, so a large rule number cannot turn into
    // the index of another rule.
    mKinds[kind] = kind < kKindsInTable ? NodeInfo{static_cast<uint8_t>(rule < kNoRule ? rule : kNoRule),
                                                   VisitOfClass(tree.KindType(static_cast<uint32_t>(kind)))}
                                        : NodeInfo{kNoRule, EVisit::None};
  }
}

const Ref* TreeBuilder::CrossingKids(uint32_t node, size_t count) const {
  // The copies are searched one by one, which is cheap as long as few nodes cross a chunk border.
  // A node read again gets its first copy, so repeated reads do not add entries.
  for (const auto& [crossing, refs] : mCrossing) {
    if (crossing == node) return refs.data();
  }
  std::vector<Ref> refs(count);
  for (size_t i = 0; i < count; ++i) refs[i] = mTree.Child(node, i);
  // Growth of mCrossing moves the inner vectors but not their elements, so pointers handed out
  // earlier, and the Kids that hold them, stay valid while nested visits add more copies.
  mCrossing.emplace_back(node, std::move(refs));
  return mCrossing.back().second.data();
}

// Walks the subtree in source order and joins the token texts with nothing between them; spaces
// that are not part of the tree do not appear.
void TreeBuilder::AppendText(uint32_t node, std::string& out) const {
  const Kids kids = KidsOf(node);
  for (size_t i = 0; i < kids.size(); ++i) {
    const Ref ref = kids[i];
    if (ref.IsNode()) {
      AppendText(ref.Index(), out);
    } else {
      mTokens.AppendText(ref, out);
    }
  }
}

std::string TreeBuilder::Text(uint32_t node) const {
  std::string text;
  if (node != kNull) AppendText(node, text);
  return text;
}

// ---- Dispatch ----------------------------------------------------------------

// Counts a visit (for failAtVisit) and its depth while it runs.
class TreeBuilder::Entered {
 public:
  [[gnu::always_inline]] explicit Entered(TreeBuilder& builder) : mDepth(builder.mDepth) {
    // The left side of && keeps the counter untouched when no failure is asked for. With
    // mFailAtVisit = 3, the first two visits pass and the third is refused.
    const bool failing = builder.mFailAtVisit != 0 && ++builder.mVisits == builder.mFailAtVisit;
    if (failing || mDepth >= kMaxVisitDepth) [[unlikely]] Refuse(failing);
    // Raised only after the checks: when Refuse throws, the constructor has not finished, so the
    // destructor does not run and nothing would lower the count again.
    ++mDepth;
  }
  Entered(const Entered&) = delete;
  Entered& operator=(const Entered&) = delete;
  ~Entered() { --mDepth; }

 private:
  // The failure a test asked for, else a tree too deep.
  [[noreturn, gnu::noinline, gnu::cold]] static void Refuse(bool failing) {
    // The requested failure uses the exception of a real shortage, so it takes the same way
    // through Guarded and is reported as out of memory. The depth failure is reported with its own
    // text.
    if (failing) throw std::bad_alloc();
    throw std::length_error("the source is nested too deeply");
  }

  size_t& mDepth;
};

// General dispatch, from the node's kind to its visit. A node without a visit still counts as
// visited but gives an empty result, which callers read as no node.
VisitResult TreeBuilder::Visit(uint32_t node) {
  if (node == kNull) return {};
  const Entered entered(*this);
  switch (VisitOf(node)) {
#define PEL_OSSEL_CASE(name) \
  case EVisit::name: return Visit##name(node);
    PEL_OSSEL_VISITS(PEL_OSSEL_CASE)
#undef PEL_OSSEL_CASE
    default: return {};  // read by its parent
  }
}

// Saves the detour through VisitResult for visits that make a node. Entered is created inside the
// cases and not at the top because the default branch calls Visit, which creates its own;
// otherwise those nodes would be counted twice.
std::unique_ptr<INode> TreeBuilder::VisitNode(uint32_t node) {
  if (node == kNull) return nullptr;
  switch (VisitOf(node)) {
#define PEL_OSSEL_CASE(name) \
  case EVisit::name: {       \
    const Entered entered(*this); \
    return Visit##name(node);     \
  }
    PEL_OSSEL_NODE_VISITS(PEL_OSSEL_CASE)
#undef PEL_OSSEL_CASE
    default: return NodeResult(Visit(node));
  }
}

// emptyWhenMissing decides what an absent block becomes: an empty block without a span, or null.
// It has no effect on a node that is present but makes something other than a block; that gives
// null.
std::unique_ptr<BlockNode> TreeBuilder::BlockOf(uint32_t block, bool emptyWhenMissing) {
  if (block == kNull) return emptyWhenMissing ? Made<BlockNode>(kNoSpan) : nullptr;
  std::unique_ptr<INode> node = VisitNode(block);
  if (!node || node->kind != ENodeKind::BlockNode) return nullptr;
  // The cast relies on the kind test above. Ownership is released and taken up again at once, with
  // nothing between that could throw.
  return std::unique_ptr<BlockNode>(static_cast<BlockNode*>(node.release()));
}

// Takes just the NAME tokens among the direct children, so separators are skipped. Without a list
// the count is 0 and the result is empty.
NodeVector<std::string> TreeBuilder::NamesOf(uint32_t list) const {
  NodeVector<std::string> names;
  const size_t count = Count(list);
  for (size_t i = 0; i < count; ++i) {
    const Ref ref = ChildRef(list, i);
    if (!ref.IsNode() && TypeOf(ref) == P::NAME) names.push_back(TokenOf(ref)->getText());
  }
  return names;
}

// ---- Type declarations --------------------------------------------------------

VisitResult TreeBuilder::VisitCompileUnit(uint32_t node) {
  const Kids kids = KidsOf(node);
  CompileResult unit;
  // The rule of each part, read before any definition is made: a releasing
  // creation frees the parse tree behind the definitions it has made. With
  // it, the first node of the part's subtree (nodes are numbered children
  // first, so a definition's subtree ends with it and begins after the
  // part before).
  struct Part {
    uint32_t node;
    uint32_t first;
    size_t rule;
  };
  std::vector<Part> parts;
  const size_t count = kids.size();
  uint32_t first = 0;
  for (size_t i = 0; i < count; ++i) {
    const Ref ref = kids[i];
    // Tokens between the definitions make no part. Their nodes-to-be are not missed, since a
    // part's range starts right after the previous part node.
    if (!ref.IsNode()) continue;
    parts.push_back(Part{ref.Index(), first, RuleOf(ref.Index())});
    // If the first part is node 9, its range is 0 to 9 and the next part's range begins at 10.
    first = ref.Index() + 1;
  }
  // The definitions by kind, each kind in source order: the order they are
  // made in. The parse tree of the one made next is fetched into the caches
  // while one is made.
  constexpr size_t kMadeRules[] = {P::RuleInterfaceDef, P::RuleClassDef, P::RuleEnumDef, P::RuleExtensionDef,
                                   P::RuleStructDef};
  // Must list the same rules in the same order as the takeAll calls at the end. The visit lambda
  // steps through it by count alone, so a difference would fetch the wrong subtrees ahead of time.
  std::vector<const Part*> order;
  for (size_t rule : kMadeRules) {
    for (const Part& part : parts) {
      if (part.rule == rule) order.push_back(&part);
    }
  }
  // The definitions in tree order, and how many from the front are made:
  // everything numbered before the first one still to make may go.
  std::vector<uint32_t> definitions;
  std::vector<uint8_t> made;
  size_t madeFromFront = 0;
  // The bookkeeping is filled only for a releasing creation. In others both lists stay empty and
  // the lambda below skips them.
  if (mReleasing) {
    for (const Part& part : parts) {
      for (size_t rule : kMadeRules) {
        if (part.rule == rule) definitions.push_back(part.node);
      }
    }
    made.assign(definitions.size(), 0);
  }
  size_t next = 0;  // in `order`
  auto visit = [&](uint32_t child) {
    // On the first call the definition about to be made is fetched, as no earlier call could do
    // it. Each call then fetches the one that follows, so it is ready when its turn comes.
    if (next == 0 && !order.empty()) mTree.Prefetch(order[0]->first, order[0]->node);
    if (++next < order.size()) mTree.Prefetch(order[next]->first, order[next]->node);
    VisitResult result = Visit(child);
    if (mReleasing) {
      // A binary search works because definitions holds node numbers in tree order, which rise
      // from part to part.
      const auto at = std::lower_bound(definitions.begin(), definitions.end(), child);
      // Definitions are made by kind, not in tree order, so a release has to wait for a gap-free
      // front. With a class ending at node 9 and an interface at node 19, the interface is made
      // first and nothing is freed; after the class both are done and everything below 20 goes.
      if (at != definitions.end() && *at == child) made[static_cast<size_t>(at - definitions.begin())] = 1;
      while (madeFromFront < made.size() && made[madeFromFront]) ++madeFromFront;
      if (madeFromFront > 0) mReleasing->ReleaseBelow(definitions[madeFromFront - 1] + 1);
    }
    return result;
  };
  // The definitions of a rule, in source order, into their list.
  auto takeAll = [&](size_t rule, auto& list) {
    using Definition = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
    for (const Part& part : parts) {
      // The parts were copied out beforehand, so this loop does not read children of the unit node
      // that a release may already have freed.
      if (part.rule == rule) list.push_back(PointerResult<Definition>(visit(part.node)));
    }
  };
  // The order of these calls is the order in the result: unit.classes holds the interfaces, then
  // the classes and, last, the structs.
  takeAll(P::RuleInterfaceDef, unit.classes);
  takeAll(P::RuleClassDef, unit.classes);
  takeAll(P::RuleEnumDef, unit.enums);
  takeAll(P::RuleExtensionDef, unit.extensions);
  takeAll(P::RuleStructDef, unit.classes);
  return unit;
}

// Adds the receiver that the source leaves out: a non-static function gets "this" of the owner's
// type as its first parameter, a static one is returned as written.
std::unique_ptr<FunctionDef> TreeBuilder::MemberFunction(uint32_t member, const bpType& own) {
  std::unique_ptr<FunctionDef> function = PointerResult<FunctionDef>(Visit(member));
  if (function && !function->isStatic) InsertThis(*function, own);
  return function;
}

VisitResult TreeBuilder::VisitClassDef(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto classDef = std::make_unique<ClassDef>(Span(node));
  classDef->isSealed = kids.HasLabel(P::TSEALED) ? 1 : 0;
  classDef->name = TextOf(kids.Label(P::NAME));
  classDef->templateParams = NamesOf(kids.RuleAfter(P::RuleNamelist, P::T20));
  // The type that "this" has in the members. The template parameters become its arguments, so in a
  // class Box with the parameter T the receiver is a Box of T.
  bpType own = bpType::ObjectType(classDef->name, 0);
  for (const std::string& parameter : classDef->templateParams) own.arguments.push_back(bpType::ObjectType(parameter, 0));

  kids.ForRule(P::RuleVariable, [&](uint32_t variable) {
    // One declaration can name several variables, so its visit returns a list, which is moved into
    // the class one by one.
    for (auto& definition : ValueResult<NodeList<VariableDef>>(Visit(variable))) {
      classDef->variables.push_back(std::move(definition));
    }
  });
  // The members by kind, each kind in source order.
  kids.ForRule(P::RuleTplfunction, [&](uint32_t member) { classDef->functions.push_back(MemberFunction(member, own)); });
  kids.ForRule(P::RuleFunction, [&](uint32_t member) { classDef->functions.push_back(MemberFunction(member, own)); });
  kids.ForRule(P::RuleClassfield, [&](uint32_t member) {
    std::unique_ptr<FieldDef> field = PointerResult<FieldDef>(Visit(member));
    // Accessors are functions too and get the receiver in the same way. In the setter it lands
    // before the newValue parameter that VisitClassfield has already added.
    if (field && !field->isStatic) {
      if (field->getter) InsertThis(*field->getter, own);
      if (field->setter) InsertThis(*field->setter, own);
    }
    classDef->properties.push_back(std::move(field));
  });
  // Made even for a class without constructors, so the loop below, and readers of a class
  // definition, find an overload node.
  classDef->constructors = std::make_unique<OverloadNode>();
  kids.ForRule(P::RuleConstructor, [&](uint32_t member) {
    std::unique_ptr<FunctionDef> function = PointerResult<FunctionDef>(Visit(member));
    if (!function) return;
    // The rule covers three kinds of members, told apart by specialKind. Constructors are
    // collected as overloads, while the class has one place each for a static constructor and a
    // destructor, where a later one replaces an earlier one.
    if (function->specialKind == FunctionDef::kConstructor) {
      classDef->constructors->functions.push_back(std::move(function));
    } else if (function->specialKind == FunctionDef::kStaticConstructor) {
      classDef->staticConstructor = std::move(function);
    } else {
      classDef->destructor = std::move(function);
    }
  });
  classDef->baseNames = NamesOf(kids.RuleAfter(P::RuleNamelist, P::T35));
  return std::unique_ptr<ClassDef>(std::move(classDef));
}

VisitResult TreeBuilder::VisitStructDef(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto classDef = std::make_unique<ClassDef>(Span(node));
  // Structs share ClassDef with classes and interfaces and are told apart by this flag. Only their
  // name, template parameters and variables are read.
  classDef->isStruct = 1;
  classDef->name = TextOf(kids.Label(P::NAME));
  classDef->templateParams = NamesOf(kids.Rule(P::RuleNamelist));
  kids.ForRule(P::RuleVariable, [&](uint32_t variable) {
    for (auto& definition : ValueResult<NodeList<VariableDef>>(Visit(variable))) {
      classDef->variables.push_back(std::move(definition));
    }
  });
  return std::unique_ptr<ClassDef>(std::move(classDef));
}

VisitResult TreeBuilder::VisitInterfaceDef(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto classDef = std::make_unique<ClassDef>(Span(node));
  classDef->name = TextOf(kids.Label(P::NAME));
  classDef->isInterface = 1;
  const bpType own = bpType::ObjectType(classDef->name, 0);
  kids.ForRule(P::RuleIfunction, [&](uint32_t member) {
    std::unique_ptr<IFunctionDef> method = PointerResult<IFunctionDef>(Visit(member));
    // Interface methods have no static form here, so each one that was made gets the receiver.
    if (method) InsertThis(*method, own);
    classDef->interfaceMethods.push_back(std::move(method));
  });
  return std::unique_ptr<ClassDef>(std::move(classDef));
}

VisitResult TreeBuilder::VisitExtensionDef(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto extension = std::make_unique<ExtensionDef>();
  extension->sourceSpan = Span(node);
  extension->typeName = TextOf(kids.Label(P::NAME));
  // The receiver of the added functions is the extended type itself, named without type arguments.
  const bpType own = bpType::ObjectType(extension->typeName, 0);
  kids.ForRule(P::RuleTplfunction, [&](uint32_t member) { extension->members.push_back(MemberFunction(member, own)); });
  kids.ForRule(P::RuleFunction, [&](uint32_t member) { extension->members.push_back(MemberFunction(member, own)); });
  return std::unique_ptr<ExtensionDef>(std::move(extension));
}

VisitResult TreeBuilder::VisitEnumDef(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto enumDef = std::make_unique<EnumDef>();
  enumDef->name = TextOf(kids.Label(P::NAME));
  const uint32_t list = kids.Rule(P::RuleEnumlist);
  // Carries the value for the next member that has none written. For the members A, B = 5, C the
  // values are 0, 5 and 6.
  int32_t counter = 0;
  ForRule(list, P::RuleEnumValue, [&](uint32_t value) {
    int32_t member = counter;
    const uint32_t written = RuleChild(value, P::RuleT_int);
    if (written != kNull) member = ParseIntLiteral32(Text(written));
    // The step is made in unsigned arithmetic, so a member of the largest value makes the next one
    // wrap to the smallest instead of overflowing a signed integer.
    counter = static_cast<int32_t>(static_cast<uint32_t>(member) + 1);
    enumDef->AddEntry(TextOf(LabelToken(value, P::NAME)), member);
  });
  return std::unique_ptr<EnumDef>(std::move(enumDef));
}

// ---- Members, parameters and types ---------------------------------------------

namespace {

// A variable's reference mode: "unowned" 1, "weak" 2 (whichever alternative
// the keyword belongs to).
int32_t ReferenceMode(bool unowned, bool weak) { return unowned ? 1 : (weak ? 2 : 0); }

}  // namespace

VisitResult TreeBuilder::VisitVariable(uint32_t node) {
  const Kids kids = KidsOf(node);
  NodeList<VariableDef> definitions;
  const TokenSpan span = Span(node);
  const uint8_t isStatic = kids.HasLabel(P::TSTATIC) ? 1 : 0;
  const uint8_t isOutlet = kids.HasLabel(P::TOUTLET) ? 1 : 0;
  const int32_t mode = ReferenceMode(kids.HasLabel(P::TUNOWNED), kids.HasLabel(P::TWEAK));
  // All names of one declaration share the span, the flags and the reference mode read above. Each
  // gets a definition of its own with its own type and initial value.
  auto make = [&](std::string_view name, std::unique_ptr<bpType> type, std::unique_ptr<INode> value) {
    auto definition = Made<VariableDef>(span);
    definition->name = name;
    definition->type = std::move(type);
    definition->initialValue = std::move(value);
    definition->isStatic = isStatic;
    definition->isOutlet = isOutlet;
    definition->refMode = mode;
    definitions.push_back(std::move(definition));
  };
  const uint32_t type = kids.Rule(P::RuleType);
  // The grammar has two forms of inner parts. Without one of the typed form the names are read as
  // untyped, and their definitions keep a null type.
  if (kids.Rule(P::RuleVariableinner_type) == kNull) {
    kids.ForRule(P::RuleVariableinner_var, [&](uint32_t inner) {
      make(NameOf(AnyToken(inner, P::NAME)), nullptr, VisitNode(FirstExp(inner)));
    });
  } else {
    kids.ForRule(P::RuleVariableinner_type, [&](uint32_t inner) {
      std::unique_ptr<INode> value;
      // A name followed by parentheses is declared by construction: the initial value becomes a
      // NewNode of the declared type with those arguments. Without an argument list the node has
      // no arguments and no span.
      if (AnyToken(inner, P::EXP_OPEN)) {
        const uint32_t args = RuleChild(inner, P::RuleExplist);
        auto creation = Made<NewNode>(Span(args));
        creation->type = TypeOrVoid(type);
        creation->args = ListOf(args);
        value = std::move(creation);
      } else if (const uint32_t exp = FirstExp(inner); exp != kNull) {
        value = VisitNode(exp);
      }
      // The type is read again for each name, because each definition owns its type object.
      make(NameOf(AnyToken(inner, P::NAME)), std::make_unique<bpType>(TypeOrVoid(type)), std::move(value));
    });
  }
  return definitions;
}

VisitResult TreeBuilder::VisitClassfield(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto field = Made<FieldDef>(Span(node));
  field->type = TypeOrVoid(kids.Rule(P::RuleType));
  field->name = NameOf(kids.Any(P::NAME));
  field->isOverride = kids.HasLabel(P::TOVERRIDE) ? 1 : 0;
  field->isVirtual = kids.HasLabel(P::TVIRTUAL) ? 1 : 0;
  field->isStatic = kids.HasLabel(P::TSTATIC) ? 1 : 0;

  // The labelled parts, by what stands before them: "=>" value, or "get"
  // with "=>" value or a body, "set" with a body, "=" initial value.
  uint32_t value = kNull, getValue = kNull, getBody = kNull, setBody = kNull, init = kNull;
  // Which accessor a part belongs to follows from the keywords already passed, so the children
  // must be read in order and these flags are not reset.
  bool afterGet = false, afterSet = false;
  const size_t count = kids.size();
  for (size_t i = 0; i < count; ++i) {
    const Ref ref = kids[i];
    if (!ref.IsNode()) {
      if (IsLabelToken(ref)) {
        const size_t type = TypeOf(ref);
        if (type == P::TGET) afterGet = true;
        if (type == P::TSET) afterSet = true;
      }
      continue;
    }
    // The first child has no token before it that could tell what it is for.
    if (i == 0) continue;
    const Ref before = kids[i - 1];
    if (before.IsNode()) continue;
    const size_t type = TypeOf(before);
    const uint32_t child = ref.Index();
    if (IsRule(ref, P::RuleExp)) {
      // The same arrow token serves both forms; what counts is whether "get" has been seen. Before
      // it, the expression is the value of the whole property, after it the value of the getter.
      if (type == P::T17 && !afterGet) value = child;
      if (type == P::T17 && afterGet) getValue = child;
      if (type == P::T34) init = child;
    } else if (IsRule(ref, P::RuleBlock) && type == P::BLOCK_OPEN) {
      (afterSet ? setBody : getBody) = child;
    }
  }
  if (init != kNull) field->initialValue = VisitNode(init);

  // A getter comes from a body if there is one, else from an expression, which is wrapped in a
  // return statement. A bare "get" makes no function and marks the property as automatic.
  if (getBody != kNull) {
    field->getter = std::make_unique<FunctionDef>(Span(getBody));
    field->getter->body = BlockOf(getBody, true);
  } else if (const uint32_t written = value != kNull ? value : getValue; written != kNull) {
    const TokenSpan span = Span(written);
    field->getter = std::make_unique<FunctionDef>(span);
    field->getter->body = std::make_unique<ReturnNode>(VisitNode(written), 0, span);
  } else if (kids.Any(P::TGET)) {
    field->isAutomatic = 1;
  }
  // Done after all the ways a getter can arise, so each of them gets the property's type as its
  // result type.
  if (field->getter) field->getter->returnType = field->type;

  // A property without "set" is read-only. A setter function is made only where "set" has a body
  // and a getter function exists; the written value reaches it as a parameter called newValue.
  if (!afterSet) {
    field->isReadOnly = 1;
  } else if (setBody != kNull && field->getter) {
    field->setter = std::make_unique<FunctionDef>(Span(setBody));
    field->setter->body = BlockOf(setBody, true);
    field->setter->params.push_back(std::make_unique<bpParam>("newValue", field->type, kNoSpan));
  }
  return std::unique_ptr<FieldDef>(std::move(field));
}

VisitResult TreeBuilder::VisitFunction(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto function = std::make_unique<FunctionDef>(Span(node));
  function->isOverride = kids.HasLabel(P::TOVERRIDE) ? 1 : 0;
  function->isVirtual = kids.HasLabel(P::TVIRTUAL) ? 1 : 0;
  function->isStatic = kids.HasLabel(P::TSTATIC) ? 1 : 0;
  function->name = NameOf(kids.Label(P::NAME));
  // A function without a block gets an empty one, so later readers find a body there too.
  function->body = BlockOf(kids.Rule(P::RuleBlock), true);
  function->params = ParamsOf(kids.Rule(P::RuleParamlist));
  function->returnType = ResultTypeOf(kids.Rule(P::RuleType));
  // "ref" is written on the function but describes its result, so it is put on the return type,
  // after that type has been assigned as a whole.
  if (kids.HasLabel(P::TREF)) function->returnType.isRef = 1;
  return std::unique_ptr<FunctionDef>(std::move(function));
}

VisitResult TreeBuilder::VisitTplfunction(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto function = std::make_unique<FunctionDef>(Span(node));
  // Of the modifiers only "static" is read for a template function; MemberFunction needs it to
  // decide on the receiver.
  function->isStatic = kids.HasLabel(P::TSTATIC) ? 1 : 0;
  function->templateParams = NamesOf(kids.Rule(P::RuleNamelist));
  function->name = NameOf(kids.Label(P::NAME));
  function->body = BlockOf(kids.Rule(P::RuleBlock), true);
  function->params = ParamsOf(kids.Rule(P::RuleParamlist));
  function->returnType = ResultTypeOf(kids.Rule(P::RuleType));
  return std::unique_ptr<FunctionDef>(std::move(function));
}

VisitResult TreeBuilder::VisitConstructor(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto function = std::make_unique<FunctionDef>(Span(node));
  // "static" is tested first and decides alone. What is neither static nor marked as a destructor
  // is an ordinary constructor. VisitClassDef sorts the members by this value.
  if (kids.HasLabel(P::TSTATIC)) {
    function->specialKind = FunctionDef::kStaticConstructor;
  } else if (kids.Any(P::T1)) {
    function->specialKind = FunctionDef::kDestructor;
  } else {
    function->specialKind = FunctionDef::kConstructor;
  }
  function->body = BlockOf(kids.Rule(P::RuleBlock), true);
  if (const uint32_t params = kids.Rule(P::RuleParamlist); params != kNull) function->params = ParamsOf(params);
  kids.ForRule(P::RuleSubconstructor, [&](uint32_t sub) {
    const uint32_t args = RuleChild(sub, P::RuleExplist);
    // An initializer is recorded only for a part that has an argument list; its name and arguments
    // are kept together in source order.
    if (args == kNull) return;
    function->initializers.push_back(FunctionInitializer{TextOf(LabelToken(sub, P::NAME)), VisitNodeList(args)});
  });
  return std::unique_ptr<FunctionDef>(std::move(function));
}

VisitResult TreeBuilder::VisitIfunction(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto method = Made<IFunctionDef>(Span(node));
  method->name = NameOf(kids.Label(P::NAME));
  method->params = ParamsOf(kids.Rule(P::RuleParamlist));
  method->returnType = TypeOrVoid(kids.Rule(P::RuleType));
  return std::unique_ptr<IFunctionDef>(std::move(method));
}

VisitResult TreeBuilder::VisitParamlist(uint32_t node) {
  const Kids kids = KidsOf(node);
  NodeList<bpParam> params;
  params.reserve(kids.CountRule(P::RuleParam) + 1);  // room for a method's "this"
  kids.ForRule(P::RuleParam, [&](uint32_t param) { params.push_back(PointerResult<bpParam>(Visit(param))); });
  return params;
}

VisitResult TreeBuilder::VisitParam(uint32_t node) {
  const Kids kids = KidsOf(node);
  bpType type = TypeOrVoid(kids.Rule(P::RuleType));
  if (kids.HasLabel(P::TREF)) type.isRef = 1;
  const TreeToken name = kids.Any(P::NAME);
  // Points at the name alone where there is one, so messages about a parameter mark the name and
  // not its type. Without a name the whole parameter is used.
  const TokenSpan span = name ? MakeTokenSpanOfToken(name) : Span(node);
  return std::make_unique<bpParam>(TextOf(name), std::move(type), span);
}

VisitResult TreeBuilder::VisitType(uint32_t node) {
  const Kids kids = KidsOf(node);
  TreeToken token;
  size_t arrays = 0;
  const size_t count = kids.size();
  for (size_t i = 0; i < count; ++i) {
    const Ref ref = kids[i];
    if (IsRule(ref, P::RuleArrs)) {
      // Each bracket part adds one array level. They are only counted here, since the element type
      // has to be complete before it can be wrapped.
      ++arrays;
    } else if (!token && IsToken(ref) && TypeOf(ref) == P::NAME) {
      token = TokenOf(ref);
    }
  }
  // A type without a matched name, as error recovery may leave it, is answered with the Enum kind
  // and is not recorded in the type table.
  if (!token) return bpType::FromKind(ETypeKind::Enum);
  const auto nameIndex = static_cast<int32_t>(token->getTokenIndex());
  // This object must stay alive for the rest of the function: name is a view that may point into
  // the copy it holds.
  const TokenView text = token->TextView();
  const std::string_view name = text;
  bpType type;
  if (std::optional<ETypeKind> keyword = FindTypeKeyword(name)) {
    type.kind = *keyword;
  } else {
    type = bpType::ObjectType(name, 0);
  }
  kids.ForRule(P::RuleType, [&](uint32_t argument) { type.arguments.push_back(ReadType(argument)); });
  // "Class" with exactly one argument stands for a type used as a value. The argument's name moves
  // into the type itself and the argument is dropped; with any other number of arguments it stays
  // an ordinary object type.
  if (name == "Class" && type.arguments.size() == 1) {
    type.kind = ETypeKind::TypeValue;
    type.name = type.arguments[0].GetName(false);
    type.arguments.clear();
  }
  // Wraps from the inside out, so the type int with two bracket parts becomes an Array of Array of
  // int.
  for (size_t i = 0; i < arrays; ++i) type = bpType::WithArgument(ETypeKind::Array, std::move(type));
  // Recorded after the wrapping, so the entry for the name's token is the full written type. Type
  // arguments have recorded themselves during their own visits.
  if (mRecordTokenTypes) TokenTypeTable().InsertOrAssign(nameIndex, type);
  return type;
}

VisitResult TreeBuilder::VisitTypeEof(uint32_t node) { return TypeOrVoid(RuleChild(node, P::RuleType)); }

VisitResult TreeBuilder::VisitTypeList(uint32_t node) {
  const Kids kids = KidsOf(node);
  bpType signature = bpType::FromKind(ETypeKind::FuncPtr);
  // Only types that are direct children become the signature's arguments. Those inside the type
  // list serve the name alone, where they are written between angle brackets and separated by
  // commas.
  kids.ForRule(P::RuleType, [&](uint32_t type) { signature.arguments.push_back(ReadType(type)); });
  std::string name = TextOf(kids.Any(P::NAME));
  if (const uint32_t list = kids.Rule(P::RuleTypelist); list != kNull) {
    name += "<";
    bool first = true;
    ForRule(list, P::RuleType, [&](uint32_t type) {
      if (!first) name += ",";
      first = false;
      name += ReadType(type).GetName(false);
    });
    name += ">";
  }
  signature.name = name;
  return signature;
}

// ---- Blocks and simple statements ------------------------------------------------

std::unique_ptr<INode> TreeBuilder::VisitBlock(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto block = Made<BlockNode>(Span(node));
  NodeList<>& list = block->statements;
  // Tells whether the last statement could be the callee of a call that the parser has split in
  // two. Calls, definitions and the like do not qualify.
  auto lastIsNameOrMember = [&] {
    return !list.empty() && list.back() &&
           (list.back()->kind == ENodeKind::VarNode || list.back()->kind == ENodeKind::IndexNode);
  };
  // Only a starting size: a declaration of several names adds more than one statement.
  list.reserve(kids.CountNodes());
  const size_t count = kids.size();
  for (size_t i = 0; i < count; ++i) {
    const Ref ref = kids[i];
    if (!ref.IsNode()) continue;
    const uint32_t statement = ref.Index();
    VisitResult result = Visit(statement);
    // A variable declaration returns a list. Its nodes go into this block directly, so the names
    // belong to the block and not to a nested one.
    if (auto* nodes = std::get_if<NodeList<>>(&result)) {
      for (auto& made : *nodes) list.push_back(std::move(made));
      continue;
    }
    // An empty result goes on as a null node and is dropped at the end. A value of another kind,
    // such as a type, is no statement and is skipped.
    if (!std::holds_alternative<std::monostate>(result) && !std::holds_alternative<std::unique_ptr<INode>>(result)) {
      continue;
    }
    std::unique_ptr<INode> made = NodeResult(std::move(result));
    // Whether a statement was written in parentheses has to be asked of the parse tree: VisitFexp
    // returns the inner expression, so the made node no longer shows it.
    const uint32_t target = Holds(statement, EVisit::Outerfunctioncall) ? FirstCall(statement) : kNull;
    const TokenSpan span = Span(statement);
    if (Holds(target, EVisit::Fexp) && lastIsNameOrMember()) {
      // name; (x);  is the call name(x).
      std::unique_ptr<INode> callee = std::move(list.back());
      // The callee has been moved out of the list, so its empty place is removed before the joined
      // call takes that position.
      list.pop_back();
      NodeList<> args;
      if (made) args.push_back(std::move(made));
      list.push_back(std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), span));
      continue;
    }
    if (made && made->kind == ENodeKind::IndexNode && Holds(target, EVisit::IndexNameOrVar) &&
        Holds(FirstCall(target), EVisit::Fexp) && lastIsNameOrMember()) {
      // name; (x).m;  is the member access name(x).m.
      auto& access = static_cast<IndexNode&>(*made);
      std::unique_ptr<INode> callee = std::move(list.back());
      list.pop_back();
      NodeList<> args;
      if (access.receiver) args.push_back(std::move(access.receiver));
      auto receiver = std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), span);
      // The access is rebuilt around the new call with its operand and member flag, so a bracket
      // index and a name both keep their meaning.
      list.push_back(std::make_unique<IndexNode>(std::move(receiver), std::move(access.operand), span, access.isMember));
      continue;
    }
    if (made) list.push_back(std::move(made));
  }
  return std::unique_ptr<INode>(std::move(block));
}

std::unique_ptr<INode> TreeBuilder::VisitReturn(uint32_t node) {
  // A return without an expression gets a null value. The flag after it tells a yield from a plain
  // return.
  const Kids kids = KidsOf(node);
  return std::unique_ptr<INode>(
      std::make_unique<ReturnNode>(VisitNode(kids.Rule(P::RuleExp)), kids.HasLabel(P::TYIELD) ? 1 : 0, Span(node)));
}

std::unique_ptr<INode> TreeBuilder::VisitBreak(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = std::make_unique<BreakNode>(Span(node));
  made->isYield = kids.HasLabel(P::TYIELD) ? 1 : 0;
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitContinue(uint32_t node) {
  return std::unique_ptr<INode>(std::make_unique<ContinueNode>(Span(node)));
}

std::unique_ptr<INode> TreeBuilder::VisitDowhile(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto loop = Made<WhileNode>(Span(node));
  // A missing loop body stays null here and in the other loops, unlike the bodies of functions and
  // branches, which become empty blocks.
  loop->body = BlockOf(kids.Rule(P::RuleBlock), false);
  loop->condition = VisitNode(kids.Rule(P::RuleExp));
  loop->isDoWhile = 1;
  return std::unique_ptr<INode>(std::move(loop));
}

VisitResult TreeBuilder::VisitVardef(uint32_t node) { return BuildVarDefs(RuleChild(node, P::RuleVariable)); }

// The statement form of VisitVariable, for blocks and the head of a for loop. It reads the same
// two forms of inner parts but makes VarDefNode statements, which carry the reference mode and no
// static or outlet flag.
NodeList<> TreeBuilder::BuildVarDefs(uint32_t variable) {
  NodeList<> definitions;
  if (variable == kNull) return definitions;
  const TokenSpan span = Span(variable);
  const uint32_t written = RuleChild(variable, P::RuleType);
  const int32_t mode = ReferenceMode(HasLabel(variable, P::TUNOWNED), HasLabel(variable, P::TWEAK));
  if (RuleChild(variable, P::RuleVariableinner_type) == kNull) {
    ForRule(variable, P::RuleVariableinner_var, [&](uint32_t inner) {
      definitions.push_back(std::make_unique<VarDefNode>(nullptr, NameOf(AnyToken(inner, P::NAME)),
                                                         VisitNode(FirstExp(inner)), span, mode));
    });
    return definitions;
  }
  ForRule(variable, P::RuleVariableinner_type, [&](uint32_t inner) {
    std::unique_ptr<INode> value;
    // As for class variables, parentheses after the name mean construction: the value is a NewNode
    // of the written type.
    if (AnyToken(inner, P::EXP_OPEN)) {
      const uint32_t args = RuleChild(inner, P::RuleExplist);
      auto creation = Made<NewNode>(Span(args));
      creation->type = TypeOrVoid(written);
      creation->args = ListOf(args);
      value = std::move(creation);
    } else if (const uint32_t exp = FirstExp(inner); exp != kNull) {
      value = VisitNode(exp);
    }
    definitions.push_back(std::make_unique<VarDefNode>(std::make_unique<bpType>(TypeOrVoid(written)),
                                                       NameOf(AnyToken(inner, P::NAME)), std::move(value), span,
                                                       mode));
  });
  return definitions;
}

std::unique_ptr<INode> TreeBuilder::VisitOuterfunctioncall(uint32_t node) {
  const Kids kids = KidsOf(node);
  const uint32_t target = kids.Rule(P::RuleFunctioncallOrIndex);
  // One rule covers three statements, tested in turn: a step up or down, an assignment, and a bare
  // call or access.
  if (const uint32_t op = kids.Rule(P::RuleOperatorUnaryPostStat); op != kNull) {
    return BuildIncDecCall(node, op, target);
  }
  const uint32_t token = kids.Rule(P::RuleAssigntoken);
  if (token == kNull) return VisitNode(target);
  return BuildAssignment(node, token, kids.Rule(P::RuleExp), target);
}

// ---- Statements ---------------------------------------------------------------------

namespace {

// Names the member that carries out a compound assignment. Null means a plain assignment, which is
// also the answer for a missing operator.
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

std::unique_ptr<INode> TreeBuilder::BuildAssignment(uint32_t statement, uint32_t token, uint32_t value,
                                                    uint32_t target) {
  const char* member = CompoundMember(FirstTokenType(token));
  if (!member) {
    // The value is visited before the target in both forms; the named local keeps that order
    // fixed, as the order of evaluating arguments is not.
    std::unique_ptr<INode> written = VisitNode(value);
    return std::make_unique<AssignNode>(VisitNode(target), std::move(written), Span(statement));
  }
  NodeList<> args;
  // A compound assignment becomes a call on its target: with the token T30, the target a and the
  // value b make a.AddAssign(b). The member access spans the target only, the call the whole
  // statement.
  args.push_back(VisitNode(value));
  auto callee = Member(VisitNode(target), member, Span(target));
  return std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), Span(statement));
}

std::unique_ptr<INode> TreeBuilder::BuildIncDecCall(uint32_t statement, uint32_t op, uint32_t target) {
  // Anything but the T24 token counts as a step up, including an operator that is missing.
  const char* member = FirstTokenType(op) == P::T24 ? "Dec" : "Inc";
  const TokenSpan span = Span(statement);
  return std::make_unique<FunctionCallNode>(Member(VisitNode(target), member, span), NodeList<>(), span);
}

std::unique_ptr<INode> TreeBuilder::VisitAssign(uint32_t node) {
  const Kids kids = KidsOf(node);
  return BuildAssignment(node, kids.Rule(P::RuleAssigntoken), kids.Rule(P::RuleExp), kids.Rule(P::RuleFunctioncallOrIndex));
}

std::unique_ptr<INode> TreeBuilder::VisitPostOp(uint32_t node) {
  const Kids kids = KidsOf(node);
  return BuildIncDecCall(node, kids.Rule(P::RuleOperatorUnaryPostStat), kids.Rule(P::RuleFunctioncallOrIndex));
}

std::unique_ptr<INode> TreeBuilder::VisitWhile(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto loop = Made<WhileNode>(Span(node));
  loop->body = BlockOf(kids.Rule(P::RuleBlock), false);
  loop->condition = VisitNode(kids.Rule(P::RuleExp));
  return std::unique_ptr<INode>(std::move(loop));
}

// An "else if" is kept as an else block holding the next branch.
std::unique_ptr<INode> TreeBuilder::VisitIf(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto first = Made<BranchNode>(Span(node));
  // The first direct block is the one after the condition. The blocks of "else if" parts lie below
  // their own nodes and do not shift the numbering.
  first->thenBlock = BlockOf(kids.Rule(P::RuleBlock, 0), true);
  first->condition = VisitNode(kids.Rule(P::RuleExp));
  // Follows the innermost branch, to which the next part is attached. It is a plain pointer; the
  // branch itself is owned by the block it sits in and does not move when that block does.
  BranchNode* last = first.get();
  kids.ForRule(P::RuleElseif, [&](uint32_t part) {
    auto branch = Made<BranchNode>(Span(part));
    branch->condition = VisitNode(FirstExp(part));
    branch->thenBlock = BlockOf(RuleChild(part, P::RuleBlock), true);
    BranchNode* next = branch.get();
    auto holder = Made<BlockNode>(Span(part));
    // For if a, else if b, else, the first branch gets an else block holding only the branch for
    // b, and the last block becomes the else block of that inner branch.
    holder->statements.push_back(std::move(branch));
    last->elseBlock = std::move(holder);
    last = next;
  });
  if (const uint32_t elseBlock = kids.Rule(P::RuleBlock, 1); elseBlock != kNull) {
    last->elseBlock = BlockOf(elseBlock, true);
  }
  return std::unique_ptr<INode>(std::move(first));
}

std::unique_ptr<INode> TreeBuilder::VisitForeach(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto loop = Made<ForeachNode>(Span(node));
  loop->name = TextOf(kids.Any(P::NAME));
  loop->collection = VisitNode(kids.Rule(P::RuleExp));
  loop->body = BlockOf(kids.Rule(P::RuleBlock), false);
  return std::unique_ptr<INode>(std::move(loop));
}

std::unique_ptr<INode> TreeBuilder::VisitFor(uint32_t node) {
  const Kids kids = KidsOf(node);
  // The step can be written as an assignment, a post operator or a call, each under a rule of its
  // own. The first one found is used, and none leaves it null.
  std::unique_ptr<INode> step;
  if (const uint32_t assign = kids.Rule(P::RuleAssign); assign != kNull) {
    step = VisitNode(assign);
  } else if (const uint32_t postOp = kids.Rule(P::RulePostOp); postOp != kNull) {
    step = VisitNode(postOp);
  } else if (const uint32_t call = kids.Rule(P::RuleFunctioncallOrIndex); call != kNull) {
    step = VisitNode(call);
  }
  // The parts are made in named locals and then moved into the node, so they are visited in the
  // order of these lines.
  NodeList<> init = BuildVarDefs(kids.Rule(P::RuleVariable));
  std::unique_ptr<INode> condition = VisitNode(kids.Rule(P::RuleExp));
  std::unique_ptr<BlockNode> body = BlockOf(kids.Rule(P::RuleBlock), false);
  return std::unique_ptr<INode>(
      std::make_unique<ForNode>(std::move(init), std::move(condition), std::move(step), std::move(body), Span(node)));
}

void TreeBuilder::CollectStatements(uint32_t part, BlockNode& block) {
  // The size is added to what the block already holds, since the statements are appended and not
  // replaced.
  block.statements.reserve(block.statements.size() + CountRule(part, P::RuleStat));
  ForRule(part, P::RuleStat, [&](uint32_t statement) {
    // Declarations of several names are spread into the block as in VisitBlock. The joining of a
    // name with a following parenthesis is not done here.
    VisitResult result = Visit(statement);
    if (auto* nodes = std::get_if<NodeList<>>(&result)) {
      for (auto& made : *nodes) block.statements.push_back(std::move(made));
    } else if (std::unique_ptr<INode> made = NodeResult(std::move(result))) {
      block.statements.push_back(std::move(made));
    }
  });
}

std::unique_ptr<INode> TreeBuilder::VisitSwitch(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<SwitchNode>(Span(node));
  made->subject = VisitNode(kids.Rule(P::RuleExp));
  kids.ForRule(P::RuleT_case, [&](uint32_t part) {
    // Labels and body are pushed once for every case, so caseLabels[i] belongs to caseBodies[i]. A
    // case with several values has several labels and one body.
    NodeList<> labels;
    ForRule(RuleChild(part, P::RuleT_case_values), P::RuleT_case_value,
            [&](uint32_t value) { labels.push_back(VisitNode(value)); });
    made->caseLabels.push_back(std::move(labels));
    auto block = Made<BlockNode>(Span(part));
    CollectStatements(part, *block);
    made->caseBodies.push_back(std::move(block));
  });
  if (const uint32_t fallback = kids.Rule(P::RuleDefault_case); fallback != kNull) {
    // The default case has no label and a place of its own, so its position among the cases is not
    // kept.
    made->defaultBlock = Made<BlockNode>(Span(fallback));
    CollectStatements(fallback, *made->defaultBlock);
  }
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitT_case_value(uint32_t node) {
  const Kids kids = KidsOf(node);
  const TokenSpan span = Span(node);
  if (kids.Any(P::ONECHAR_STRING)) {
    return std::unique_ptr<INode>(std::make_unique<CharNode>(CharacterOf(Text(node)), span));
  }
  // Two names form the access owner.member, as for an enum value. The second one is found by
  // asking for the label with index 1.
  if (const TreeToken owner = kids.Label(P::NAME)) {
    auto ownerNode = std::make_unique<VarNode>(owner->TextView(), span, 0);
    return std::unique_ptr<INode>(std::make_unique<IndexNode>(
        std::move(ownerNode), Name(TextOf(kids.Label(P::NAME, 1)), span), span, 1));
  }
  if (const uint32_t string = kids.Rule(P::RuleInterpolated_regular_string); string != kNull) {
    // A label's text is put together from the literal pieces alone: plain text, the doubled dollar
    // for one '$', and escapes. Other parts add nothing, so the label stays a constant string.
    std::string text;
    ForRule(string, P::RuleInterpolated_regular_string_part, [&](uint32_t part) {
      if (const TreeToken inside = AnyToken(part, P::REGULAR_STRING_INSIDE)) {
        text += inside->getText();
      } else if (AnyToken(part, P::DOUBLE_DOLLAR)) {
        text += '$';
      } else if (const TreeToken escape = AnyToken(part, P::REGULAR_CHAR_INSIDE)) {
        AppendEscape(text, escape->getText());
      }
    });
    return std::unique_ptr<INode>(std::make_unique<StringNode>(std::move(text), span));
  }
  if (kids.size() == 0) return std::unique_ptr<INode>();
  // What is left, such as a number, is the visit of the first child; a token in that place gives
  // null.
  return VisitNode(kids[0]);
}

VisitResult TreeBuilder::VisitExplist(uint32_t node) {
  const Kids kids = KidsOf(node);
  NodeList<> nodes;
  nodes.reserve(kids.CountRule(P::RuleExp));
  // An argument that makes no node is kept as null, so the positions still match the source.
  kids.ForRule(P::RuleExp, [&](uint32_t exp) { nodes.push_back(VisitNode(exp)); });
  return nodes;
}

// ---- Expressions ------------------------------------------------------------------

// left op right  is the member call left.member(right).
std::unique_ptr<INode> TreeBuilder::OperatorCall(uint32_t whole, const char* member) {
  const uint32_t left = FirstExp(whole);
  const uint32_t right = RuleChild(whole, P::RuleExp, 1);
  NodeList<> args;
  // Without a right operand, as after a syntax error, the call is made with no arguments rather
  // than with a null one.
  if (right != kNull) args.push_back(VisitNode(right));
  auto callee = Member(VisitNode(left), member, Span(left));
  return std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), Span(whole));
}

std::unique_ptr<INode> TreeBuilder::VisitEOptional(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<OptNode>(Span(node));
  // The second expression is the fallback, the first the value to test. They are visited from
  // right to left, as in the other expressions of several parts.
  made->fallback = VisitNode(kids.Rule(P::RuleExp, 1));
  made->value = VisitNode(kids.Rule(P::RuleExp));
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitETernary(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<TernaryNode>(Span(node));
  // The three expressions are, in source order, the condition, the value if it holds and the value
  // if not.
  made->elseValue = VisitNode(kids.Rule(P::RuleExp, 2));
  made->thenValue = VisitNode(kids.Rule(P::RuleExp, 1));
  made->condition = VisitNode(kids.Rule(P::RuleExp));
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitEBitOr(uint32_t node) { return OperatorCall(node, "Bor"); }

std::unique_ptr<INode> TreeBuilder::VisitEBitShift(uint32_t node) {
  const Kids kids = KidsOf(node);
  return OperatorCall(node, FirstTokenType(kids.Rule(P::RuleOperatorShift)) == P::T7 ? "Shl" : "Shr");
}

std::unique_ptr<INode> TreeBuilder::VisitEUnaryPost(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<RangeNode>(Span(node));
  made->form = RangeForm(FirstTokenType(kids.Rule(P::RuleOperatorUnaryPost)));
  // An open range with a start only; the end stays null. VisitEUnary makes the opposite case with
  // an end only.
  made->start = VisitNode(kids.Rule(P::RuleExp));
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitERange(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<RangeNode>(Span(node));
  made->form = RangeForm(FirstTokenType(kids.Rule(P::RuleOperatorRange)));
  made->end = VisitNode(kids.Rule(P::RuleExp, 1));
  made->start = VisitNode(kids.Rule(P::RuleExp));
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitEAddSub(uint32_t node) {
  const Kids kids = KidsOf(node);
  // One rule covers both operators, so the token decides: T23 gives Sub and everything else Add.
  // With the operands a and b the result is the call a.Sub(b).
  return OperatorCall(node, FirstTokenType(kids.Rule(P::RuleOperatorAddSub)) == P::T23 ? "Sub" : "Add");
}

// The logical operators are written as member calls in the same way as the arithmetic ones, so a
// reader of the nodes has to know them by the member name.
std::unique_ptr<INode> TreeBuilder::VisitEAnd(uint32_t node) { return OperatorCall(node, "And"); }
std::unique_ptr<INode> TreeBuilder::VisitEOr(uint32_t node) { return OperatorCall(node, "Or"); }
std::unique_ptr<INode> TreeBuilder::VisitEBitXor(uint32_t node) { return OperatorCall(node, "Xor"); }
std::unique_ptr<INode> TreeBuilder::VisitEBitAnd(uint32_t node) { return OperatorCall(node, "Band"); }

std::unique_ptr<INode> TreeBuilder::VisitEMulDiv(uint32_t node) {
  const Kids kids = KidsOf(node);
  const size_t type = FirstTokenType(kids.Rule(P::RuleOperatorMulDivMod));
  // Mod is what remains when the token is neither of the other two.
  return OperatorCall(node, type == P::T27 ? "Mul" : (type == P::T22 ? "Div" : "Mod"));
}

std::unique_ptr<INode> TreeBuilder::VisitEComp(uint32_t node) {
  const Kids kids = KidsOf(node);
  // The starting value covers the equality operator, which has no case of its own below.
  const char* member = "Eq";
  switch (FirstTokenType(kids.Rule(P::RuleOperatorComparison))) {
    case P::T15: member = "Neq"; break;
    case P::T20: member = "Le"; break;
    case P::T18: member = "Leq"; break;
    case P::T21: member = "Ge"; break;
    case P::T19: member = "Geq"; break;
    default: break;
  }
  return OperatorCall(node, member);
}

std::unique_ptr<INode> TreeBuilder::VisitEUnary(uint32_t node) {
  const Kids kids = KidsOf(node);
  const size_t type = FirstTokenType(kids.Rule(P::RuleOperatorUnary));
  const uint32_t operand = kids.Rule(P::RuleExp);
  // A range token before an operand makes a range that has only an end. This has to be tested
  // first, as the fallthrough below would turn it into Bnot.
  if (type == P::TRANGE || type == P::TRANGEL || type == P::TRANGER) {
    auto made = Made<RangeNode>(Span(node));
    made->form = RangeForm(type);
    made->end = VisitNode(operand);
    return std::unique_ptr<INode>(std::move(made));
  }
  const TokenSpan operandSpan = Span(operand);
  // The length is a plain member access without a call, unlike the other prefix operators, which
  // become calls without arguments.
  if (type == P::T29) return std::unique_ptr<INode>(Member(VisitNode(operand), "Len", operandSpan));
  // The T23 token that means Sub between two operands means Neg here, so the names cannot be
  // shared with VisitEAddSub.
  const char* member = type == P::T23 ? "Neg" : (type == P::T28 ? "Not" : "Bnot");
  return std::unique_ptr<INode>(
      std::make_unique<FunctionCallNode>(Member(VisitNode(operand), member, operandSpan), NodeList<>(), Span(node)));
}

std::unique_ptr<INode> TreeBuilder::VisitEIs(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto type = std::make_unique<bpType>(TypeOrVoid(kids.Rule(P::RuleType)));
  // The name after the type is optional; NameOf gives an empty text when it is missing.
  return std::unique_ptr<INode>(std::make_unique<IsNode>(std::move(type), NameOf(kids.Label(P::NAME)),
                                                         VisitNode(kids.Rule(P::RuleExp)), Span(node)));
}

std::unique_ptr<INode> TreeBuilder::VisitEAs(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto type = std::make_unique<bpType>(TypeOrVoid(kids.Rule(P::RuleType)));
  return std::unique_ptr<INode>(std::make_unique<AsNode>(std::move(type), NameOf(kids.Label(P::NAME)),
                                                         VisitNode(kids.Rule(P::RuleExp)), Span(node)));
}

std::unique_ptr<INode> TreeBuilder::VisitENull(uint32_t node) { return std::unique_ptr<INode>(std::make_unique<NullNode>(Span(node))); }

std::unique_ptr<INode> TreeBuilder::VisitEFalse(uint32_t node) {
  return std::unique_ptr<INode>(std::make_unique<BoolNode>(uint8_t{0}, Span(node)));
}

std::unique_ptr<INode> TreeBuilder::VisitETrue(uint32_t node) {
  return std::unique_ptr<INode>(std::make_unique<BoolNode>(uint8_t{1}, Span(node)));
}

// This alternative only wraps another rule. The wrapped node is used directly, and a node with
// more or fewer children than that one gives null.
std::unique_ptr<INode> TreeBuilder::VisitEInt(uint32_t node) { return VisitNode(OnlyRuleChild(node)); }
std::unique_ptr<INode> TreeBuilder::VisitEDouble(uint32_t node) { return VisitNode(OnlyRuleChild(node)); }
std::unique_ptr<INode> TreeBuilder::VisitEFuncCall(uint32_t node) { return VisitNode(OnlyRuleChild(node)); }
std::unique_ptr<INode> TreeBuilder::VisitETable(uint32_t node) { return VisitNode(RuleChild(node, P::RuleTableconstructor)); }
std::unique_ptr<INode> TreeBuilder::VisitEArray(uint32_t node) { return VisitNode(RuleChild(node, P::RuleArrayconstructor)); }
// Parentheses leave no node of their own. VisitBlock needs to know about them and looks at the
// parse node instead.
std::unique_ptr<INode> TreeBuilder::VisitFexp(uint32_t node) { return VisitNode(FirstExp(node)); }

std::unique_ptr<INode> TreeBuilder::VisitERefFuncCall(uint32_t node) {
  const Kids kids = KidsOf(node);
  std::unique_ptr<INode> made = VisitNode(kids.Rule(P::RuleFunctioncallOrIndex));
  // Only a name or an access can be passed by reference. Both flags are set together; any other
  // node is returned without a mark.
  if (made && made->kind == ENodeKind::IndexNode) {
    auto& index = static_cast<IndexNode&>(*made);
    index.isRef = index.storedIsRef = 1;
  } else if (made && made->kind == ENodeKind::VarNode) {
    auto& var = static_cast<VarNode&>(*made);
    var.isRef = var.storedIsRef = 1;
  }
  return made;
}

std::unique_ptr<INode> TreeBuilder::VisitFdefault(uint32_t node) {
  // Made as a variable with this fixed name so that VisitFcall can recognise it as the callee of
  // default(T).
  return std::unique_ptr<INode>(std::make_unique<VarNode>("default", Span(node), 0));
}

std::unique_ptr<INode> TreeBuilder::VisitFvar(uint32_t node) {
  const Kids kids = KidsOf(node);
  return std::unique_ptr<INode>(std::make_unique<VarNode>(NameOf(kids.Label(P::NAME)), Span(node), 0));
}

std::unique_ptr<INode> TreeBuilder::VisitEOptChain(uint32_t node) {
  const Kids kids = KidsOf(node);
  const TreeToken name = kids.Label(P::NAME);
  const TokenSpan nameSpan = name ? MakeTokenSpanOfToken(name) : Span(node);
  auto made = std::make_unique<IndexNode>(VisitNode(kids.Rule(P::RuleFunctioncallOrIndex)), Name(TextOf(name), nameSpan), Span(node), 1);
  // The only difference from an ordinary member access, so code that handles IndexNode has to look
  // at this flag.
  made->optionalChain = 1;
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitIndexNameOrVar(uint32_t node) {
  const Kids kids = KidsOf(node);
  const TreeToken name = kids.Label(P::NAME);
  // The operand gets the span of the name alone, while the access covers the whole expression.
  // Without a name both use the whole.
  const TokenSpan nameSpan = name ? MakeTokenSpanOfToken(name) : Span(node);
  auto made = std::make_unique<IndexNode>(VisitNode(kids.Rule(P::RuleFunctioncallOrIndex)), Name(TextOf(name), nameSpan), Span(node), 1);
  // Type arguments written after the member are stored with the access. Without a type list the
  // loop does not run and EditTypeArguments is not called.
  ForRule(kids.Rule(P::RuleTypelist), P::RuleType,
          [&](uint32_t type) { made->EditTypeArguments().push_back(ReadType(type)); });
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitIndexExp(uint32_t node) {
  const Kids kids = KidsOf(node);
  // The index is visited before the receiver. The final 0 marks it as an expression to evaluate
  // and not a member name.
  std::unique_ptr<INode> index = VisitNode(kids.Rule(P::RuleExp));
  return std::unique_ptr<INode>(std::make_unique<IndexNode>(VisitNode(kids.Rule(P::RuleFunctioncallOrIndex)), std::move(index), Span(node), 0));
}

std::unique_ptr<INode> TreeBuilder::VisitFcall(uint32_t node) {
  const Kids kids = KidsOf(node);
  std::unique_ptr<INode> callee = VisitNode(kids.Rule(P::RuleFunctioncallOrIndex));
  NodeList<> args = ListOf(kids.Rule(P::RuleExplist));
  // default(T) parses like a call with a variable as its argument. The name of that variable is
  // read as a type: int gives the keyword's kind, any other name an object type. An argument of
  // another form leaves an ordinary call.
  if (callee && callee->kind == ENodeKind::VarNode && static_cast<VarNode&>(*callee).name == "default" &&
      args.size() == 1 && args[0] && args[0]->kind == ENodeKind::VarNode) {
    const std::string name = static_cast<VarNode&>(*args[0]).name;
    auto made = Made<DefaultNode>(Span(node));
    if (std::optional<ETypeKind> keyword = FindTypeKeyword(name)) {
      made->type = bpType::FromKind(*keyword);
    } else {
      made->type = bpType::ObjectType(name, 0);
    }
    return std::unique_ptr<INode>(std::move(made));
  }
  return std::unique_ptr<INode>(std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), Span(node)));
}

// ---- Literals and strings ------------------------------------------------------------

std::unique_ptr<INode> TreeBuilder::VisitT_int(uint32_t node) {
  const std::string text = TokenText(node);
  const TokenSpan span = Span(node);
  // The suffix is no hex digit, so it can be told from the number in both notations. It has to be
  // removed before parsing: "0x10L" gives the 64-bit value 16.
  if (!text.empty() && (text.back() == 'l' || text.back() == 'L')) {
    return std::unique_ptr<INode>(
        std::make_unique<Int64Node>(ParseIntLiteral64(std::string_view(text).substr(0, text.size() - 1)), span));
  }
  return std::unique_ptr<INode>(std::make_unique<IntNode>(ParseIntLiteral32(text), span));
}

std::unique_ptr<INode> TreeBuilder::VisitT_double(uint32_t node) {
  std::string text = TokenText(node);
  const TokenSpan span = Span(node);
  // Only the suffix d makes a double; a literal without it is a float. "1.5d" gives a DoubleNode,
  // "1.5" a FloatNode.
  if (!text.empty() && text.back() == 'd') {
    text.pop_back();
    return std::unique_ptr<INode>(std::make_unique<DoubleNode>(std::atof(text.c_str()), span));
  }
  return std::unique_ptr<INode>(std::make_unique<FloatNode>(static_cast<float>(std::atof(text.c_str())), span));
}

std::unique_ptr<INode> TreeBuilder::VisitEOneChar(uint32_t node) {
  return std::unique_ptr<INode>(std::make_unique<CharNode>(CharacterOf(TokenText(node)), Span(node)));
}

namespace {

// Collects the literal text and the interpolated parts of a string.
struct StringBuilder {
  // The text before the first interpolated part goes into the node itself; later text becomes a
  // part of its own with an empty format. For a, the variable x and then b, the node's text is a,
  // the parts are x and b, and the formats are two empty strings. Parts and formats always grow
  // together.
  StringNode& node;
  std::string pending;
  bool head = true;

  void Flush() {
    if (head) {
      node.text = std::move(pending);
      // A moved-from string has no promised content, so it is cleared; the test below would
      // otherwise add the head text a second time.
      pending.clear();
    }
    if (!pending.empty()) {
      node.EditInterpolation().formats.emplace_back();
      node.EditInterpolation().parts.push_back(Name(std::move(pending)));
      pending.clear();
    }
  }
  void AddPart(std::unique_ptr<INode> part, std::string format) {
    // Text collected so far must be stored before the new part, or it would come after it. head
    // changes only afterwards, because Flush still needs to know whether this is the first part.
    Flush();
    StringInterpolation& interpolation = node.EditInterpolation();
    interpolation.formats.push_back(std::move(format));
    interpolation.parts.push_back(std::move(part));
    head = false;
  }
  void Finish() {
    // Called once after the last part. A string without interpolation ends here with its text in
    // the node and no interpolation data created.
    if (pending.empty()) return;
    if (head) {
      node.text = std::move(pending);
    } else {
      node.EditInterpolation().formats.emplace_back();
      node.EditInterpolation().parts.push_back(Name(std::move(pending)));
    }
    pending.clear();
  }
};

}  // namespace

std::string TreeBuilder::FormatOf(uint32_t expression) const {
  std::string format;
  // Several format tokens are joined. Other children, among them the expression itself, are left
  // to the caller.
  const size_t count = Count(expression);
  for (size_t i = 0; i < count; ++i) {
    const Ref ref = ChildRef(expression, i);
    if (!ref.IsNode() && TypeOf(ref) == P::FORMAT_STRING) format += TokenOf(ref)->getText();
  }
  return format;
}

std::unique_ptr<StringNode> TreeBuilder::RegularString(uint32_t string) {
  auto node = std::make_unique<StringNode>(std::string(), Span(string));
  node->isWide = AnyToken(string, P::INTERPOLATED_REGULAR_WSTRING_START) ? 1 : 0;
  // The builder writes into the node by reference, so the node has to outlive it; it holds back
  // text until Flush or Finish, and leaving out Finish would lose the end of the string.
  StringBuilder builder{*node, {}, true};
  ForRule(string, P::RuleInterpolated_regular_string_part, [&](uint32_t part) {
    // A part of one matched token, or an interpolated expression.
    const size_t type = Count(part) == 1 && IsToken(ChildRef(part, 0)) ? TypeOf(ChildRef(part, 0)) : 0;
    if (type == P::REGULAR_STRING_INSIDE) {
      builder.pending += StartToken(part)->getText();
    } else if (type == P::DOUBLE_DOLLAR) {
      builder.pending += '$';
    } else if (type == P::REGULAR_CHAR_INSIDE) {
      AppendEscape(builder.pending, StartToken(part)->getText());
    } else if (type == P::SIMPLE_NAME) {
      // The token includes a leading mark, which substr(1) removes. The rest is the variable's
      // name, and its span is the part's.
      builder.AddPart(std::make_unique<VarNode>(StartToken(part)->getText().substr(1), Span(part), 0), std::string());
    } else if (const uint32_t expression = RuleChild(part, P::RuleInterpolated_string_expression);
               expression != kNull) {
      // The format stands in the same parse node as the expression, so both are read here and
      // handed over as a pair.
      std::string format = FormatOf(expression);
      builder.AddPart(VisitNode(FirstExp(expression)), std::move(format));
    }
  });
  builder.Finish();
  return node;
}

std::unique_ptr<StringNode> TreeBuilder::VerbatimString(uint32_t string) {
  auto node = std::make_unique<StringNode>(std::string(), Span(string));
  node->isWide = AnyToken(string, P::INTERPOLATED_VERBATIM_WSTRING_START) ? 1 : 0;
  StringBuilder builder{*node, {}, true};
  ForRule(string, P::RuleInterpolated_verbatim_string_part, [&](uint32_t part) {
    if (const TreeToken inside = AnyToken(part, P::VERBATIM_INSIDE_STRING)) {
      builder.pending += inside->getText();
    } else if (AnyToken(part, P::DOUBLE_DOLLAR)) {
      builder.pending += '$';
    } else if (AnyToken(part, P::VERBATIM_DOUBLE_QUOTE_INSIDE)) {
      // A verbatim string has no backslash escapes; a quote inside it comes as a token of its own
      // and adds one '"'.
      builder.pending += '"';
    } else if (const TreeToken name = AnyToken(part, P::SIMPLE_NAME)) {
      builder.AddPart(std::make_unique<VarNode>(name->getText().substr(1), Span(string), 0), std::string());
    } else if (const uint32_t expression = RuleChild(part, P::RuleInterpolated_string_expression);
               expression != kNull) {
      std::string format = FormatOf(expression);
      builder.AddPart(VisitNode(FirstExp(expression)), std::move(format));
    }
  });
  builder.Finish();
  return node;
}

std::unique_ptr<INode> TreeBuilder::VisitEInterpolatedString(uint32_t node) {
  const Kids kids = KidsOf(node);
  const uint32_t string = kids.Rule(P::RuleInterpolated_regular_string);
  if (string == kNull) return std::unique_ptr<INode>();
  std::unique_ptr<StringNode> made = RegularString(string);
  // RegularString sets the span of the inner rule; the finished node takes that of the whole
  // expression.
  made->span = Span(node);
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitEInterpolatedVString(uint32_t node) {
  const Kids kids = KidsOf(node);
  const uint32_t string = kids.Rule(P::RuleInterpolated_verbatim_string);
  if (string == kNull) return std::unique_ptr<INode>();
  std::unique_ptr<StringNode> made = VerbatimString(string);
  made->span = Span(node);
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitERegex(uint32_t node) {
  const Kids kids = KidsOf(node);
  const std::string text = TextOf(kids.Any(P::REGEX));
  // The last slash ends the pattern, so slashes inside it are kept. For "/ab+/gi" it is at index
  // 4, which gives the pattern "ab+" and the flags "gi". A lone leading slash leaves both empty.
  const size_t last = text.rfind('/');
  std::string pattern;
  std::string flags;
  if (last != std::string::npos && last >= 1) {
    pattern = text.substr(1, last - 1);
    flags = text.substr(last + 1);
  }
  const TokenSpan span = Span(node);
  // A regex literal becomes the creation of a Regex object with the pattern and the flags as
  // string arguments, so it needs no node type of its own.
  auto made = Made<NewNode>(span);
  made->type = bpType::ObjectType("Regex", 0);
  made->args.push_back(Name(std::move(pattern), span));
  made->args.push_back(Name(std::move(flags), span));
  return std::unique_ptr<INode>(std::move(made));
}

// ---- Object creation, lambdas, collection literals -----------------------------------

std::unique_ptr<INode> TreeBuilder::VisitENew(uint32_t node) {
  const Kids kids = KidsOf(node);
  const TokenSpan span = Span(node);
  const uint32_t newType = kids.Rule(P::RuleType);
  // Variables or functions in the braces make this an anonymous class; without them it is a plain
  // creation, whose braces may set members.
  if (kids.Rule(P::RuleVariable) == kNull && kids.Rule(P::RuleFunction) == kNull) {
    auto made = Made<NewNode>(span);
    made->type = TypeOrVoid(newType);
    made->args = ListOf(kids.Rule(P::RuleExplist));
    kids.ForRule(P::RuleSetvariable, [&](uint32_t set) {
      std::unique_ptr<INode> value = VisitNode(FirstExp(set));
      made->initializers.push_back(NewInitializer{TextOf(AnyToken(set, P::NAME)), std::move(value), nullptr});
    });
    return std::unique_ptr<INode>(std::move(made));
  }
  auto made = Made<NewClassNode>(span);
  made->classDef = new ClassDef(span);  // owned by the node from here on
  ClassDef& anonymous = *made->classDef;
  // The name is made from the low 32 bits of the definition's address: an address ending in
  // 12345678 gives "Class12345678". It differs from run to run, so nothing may depend on its
  // spelling. The name has to be set before own is built from it.
  anonymous.name = ToUtf8(FormatString(u"Class%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&anonymous))));
  const bpType own = bpType::ObjectType(anonymous.name, 0);
  kids.ForRule(P::RuleVariable, [&](uint32_t variable) {
    for (auto& definition : ValueResult<NodeList<VariableDef>>(Visit(variable))) {
      anonymous.variables.push_back(std::move(definition));
    }
  });
  kids.ForRule(P::RuleFunction, [&](uint32_t member) { anonymous.functions.push_back(MemberFunction(member, own)); });
  // The type written after "new" becomes the base, as the full text of its tokens, so type
  // arguments stay part of the name.
  anonymous.baseNames.push_back(Text(newType));
  made->args = ListOf(kids.Rule(P::RuleExplist));
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitEFuncDef(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = std::make_unique<FunctionNode>(Span(node));
  const uint32_t definition = kids.Rule(P::RuleFunctiondef);
  // A lambda whose definition is missing is still a node, with no body, parameters or captures.
  if (definition == kNull) return std::unique_ptr<INode>(std::move(made));
  if (const uint32_t block = RuleChild(definition, P::RuleBlock); block != kNull) {
    made->body = BlockOf(block, true);
  } else if (const uint32_t value = FirstExp(definition); value != kNull) {
    // An expression as the body is wrapped in a return. A lambda with the bare parameter x and the
    // expression x + 1 gets one parameter of default type and a body returning x.Add(1).
    made->body = std::make_unique<ReturnNode>(VisitNode(value), 0, Span(value));
  }
  if (const uint32_t params = RuleChild(definition, P::RuleParamlist); params != kNull) {
    made->params = ParamsOf(params);
  } else if (const TreeToken name = AnyToken(definition, P::NAME)) {
    made->params.push_back(std::make_unique<bpParam>(name->getText(), bpType(), MakeTokenSpanOfToken(name)));
  }
  if (const uint32_t captures = RuleChild(definition, P::RuleCapturelist); captures != kNull) {
    made->captures = ValueResult<NodeList<bpCapture>>(Visit(captures));
  }
  return std::unique_ptr<INode>(std::move(made));
}

VisitResult TreeBuilder::VisitCapturelist(uint32_t node) {
  const Kids kids = KidsOf(node);
  NodeList<bpCapture> captures;
  kids.ForRule(P::RuleCapture, [&](uint32_t capture) {
    // "unowned" is tested first; a capture with neither keyword has mode 0. The flag made below is
    // 1 when the capture has anything beside its name.
    const int32_t mode =
        HasLabel(capture, P::TUNOWNED) ? bpCapture::kUnowned : (HasLabel(capture, P::TWEAK) ? bpCapture::kWeak : 0);
    captures.push_back(std::make_unique<bpCapture>(TextOf(AnyToken(capture, P::NAME)), Count(capture) > 1 ? 1 : 0,
                                                   mode, Span(capture)));
  });
  return captures;
}

std::unique_ptr<INode> TreeBuilder::VisitTableconstructor(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<MapConstructor>(Span(node));
  const uint32_t fields = kids.Rule(P::RuleFieldlist);
  made->keys.reserve(CountRule(fields, P::RuleField));
  // Uses the capacity just reserved for the keys, so the fields are counted once. keys[i] and
  // values[i] belong together, which is why a missing value is still pushed as null.
  made->values.reserve(made->keys.capacity());
  ForRule(fields, P::RuleField, [&](uint32_t field) {
    made->keys.push_back(VisitNode(FirstExp(field)));
    made->values.push_back(VisitNode(RuleChild(field, P::RuleExp, 1)));
  });
  return std::unique_ptr<INode>(std::move(made));
}

std::unique_ptr<INode> TreeBuilder::VisitArrayconstructor(uint32_t node) {
  const Kids kids = KidsOf(node);
  auto made = Made<ArrayConstructor>(Span(node));
  const uint32_t entries = kids.Rule(P::RuleEntrylist);
  // The count comes from the entry list; without one, as in an empty literal, it is 0 and the node
  // has no elements.
  made->elements.reserve(CountRule(entries, P::RuleEntry));
  ForRule(entries, P::RuleEntry,
          [&](uint32_t entry) { made->elements.push_back(VisitNode(FirstExp(entry))); });
  return std::unique_ptr<INode>(std::move(made));
}

}  // namespace

// ---- Entry points -----------------------------------------------------------

namespace {

// The root of a tree from the given start rule, or kNull.
uint32_t RootOf(const TOsselTree& tree) { return tree.HasRoot() && tree.NodeCount() > 0 ? tree.Root() : kNull; }

}  // namespace

// An empty optional means that the creation failed and a diagnostic was added. A tree without a
// root, or with one of another rule, gives an empty unit instead.
std::optional<CompileResult> OsselTreeCreator::CreateCompileUnit(const TOsselTree& tree,
                                                                 std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::optional<CompileResult>>(tree, diagnostics, [&]() -> std::optional<CompileResult> {
    // The builder is made inside the guarded work, so a failure in its constructor is reported as
    // well and its visits use the stack that was chosen.
    TreeBuilder builder(tree, failAtVisit, recordTokenTypes);
    VisitResult result = builder.Visit(RootOf(tree));
    if (auto* unit = std::get_if<CompileResult>(&result)) return std::move(*unit);
    return CompileResult{};
  });
}

std::optional<CompileResult> OsselTreeCreator::CreateCompileUnitReleasing(TOsselTree& tree,
                                                                          std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::optional<CompileResult>>(tree, diagnostics, [&]() -> std::optional<CompileResult> {
    TreeBuilder builder(tree, failAtVisit, recordTokenTypes);
    // Has to be called before the visit, which decides at its start whether to keep the release
    // bookkeeping. Afterwards the parse tree behind the made definitions is gone, so the caller
    // must not read those nodes again, even when the creation fails halfway.
    builder.ReleaseOnTheWay(tree);
    VisitResult result = builder.Visit(RootOf(tree));
    if (auto* unit = std::get_if<CompileResult>(&result)) return std::move(*unit);
    return CompileResult{};
  });
}

std::unique_ptr<BlockNode> OsselTreeCreator::CreateBlock(const TOsselTree& tree, std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::unique_ptr<BlockNode>>(tree, diagnostics, [&]() -> std::unique_ptr<BlockNode> {
    const uint32_t root = RootOf(tree);
    if (root == kNull) return Made<BlockNode>(kNoSpan);
    TreeBuilder builder(tree, failAtVisit, recordTokenTypes);
    std::unique_ptr<INode> node = builder.VisitNode(root);
    // A root that makes no block gives an empty block, so a null result always means a failure
    // with a diagnostic.
    if (!node || node->kind != ENodeKind::BlockNode) return Made<BlockNode>(kNoSpan);
    return std::unique_ptr<BlockNode>(static_cast<BlockNode*>(node.release()));
  });
}

std::optional<bpType> OsselTreeCreator::CreateType(const TOsselTree& tree, std::vector<Diagnostic>& diagnostics) {
  return Guarded<std::optional<bpType>>(tree, diagnostics, [&]() -> std::optional<bpType> {
    const uint32_t root = RootOf(tree);
    // No root gives the default type, which keeps it apart from the empty optional of a failure.
    if (root == kNull) return bpType();
    TreeBuilder builder(tree, failAtVisit, recordTokenTypes);
    return builder.ReadType(root);
  });
}

// ---- The syntax-error listener ------------------------------------------------------

ErrorListener::ErrorListener(std::string sourceText, std::vector<Diagnostic>* diagnostics)
    : mDiagnostics(diagnostics), mSource(std::move(sourceText)) {}

void ErrorListener::BuildLineTable() {
  // Holds the offset of every line start and, at the end, one past the text as if a last line
  // break followed. For "ab\ncd" that is 0, 3, 6, so the end of each line is the next entry minus
  // 1.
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
  // A tab before the column is counted as four places, one from the column itself and three more
  // here: column 2 after one tab puts the marker at 5.
  const size_t visual = column + 3 * tabs;
  std::string marker(visual, ' ');
  if (visual != text.size() + 1) marker += '#';
  return "line " + std::to_string(line) + ": " + message + ":\n" + text + "\n" + marker;
}

void ErrorListener::syntaxError(antlr4::Recognizer*, antlr4::Token* offendingSymbol, size_t line,
                                size_t charPositionInLine, const std::string& message, std::exception_ptr) {
  // Set before anything else, so the error is known even when it is neither logged nor collected.
  hasErrors = true;
  if (mLineStarts.empty()) BuildLineTable();
  // The message text with its source line is built only if the log level will show it, since the
  // conversion costs two copies.
  if (gLogLevel.load(std::memory_order_relaxed) >= 2) {
    const std::string text = LogText(line, charPositionInLine, message);
    if (!text.empty()) {
      std::u16string wide;
      AssignFromUtf8(wide, text.c_str());
      LogMessage(2, u"%s", wide.c_str());
    }
  }
  // An error without an offending token, as the lexer reports them, gets the index -1. The list is
  // optional, so its pointer is tested first.
  const int32_t index = TokenIndex(offendingSymbol);
  if (mDiagnostics) mDiagnostics->push_back(Diagnostic{message, Diagnostic::kWarning, index, index});
}
