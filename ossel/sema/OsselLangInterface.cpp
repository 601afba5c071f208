/*
 * Runs the script front end over the editor's text and turns the outcome into colours, diagnostic
 * marks, hover text and, when a target object is set, stored code. OnStyle drives a pass: Analyse
 * drops the last analysis, parses and resolves the text, then fills the token positions, node
 * table and ranges. Queries between passes use those tables to get from a text position to a token
 * index and on to a node. The tables hold plain pointers into the tree, so they are cleared before
 * the tree goes, and the tree goes before its scope.
 */
#include "ossel/sema/OsselLangInterface.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <utility>

#include "OsselLexer.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/PellucineObject.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/PooledHashMap.h"
#include "ossel/ast/StoredCode.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/Completion.h"
#include "ossel/sema/ModuleCheck.h"
#include "ossel/sema/Resolution.h"

namespace {

using TokenVector = std::vector<std::unique_ptr<antlr4::Token>>;

// ---- Token styles ---------------------------------------------------------------------

enum class ETokenStyle : uint8_t { Foreground, String, Keyword, KnownGlobal, Comment, Name };

constexpr size_t kTokenTypeCount = OsselLexer::DOUBLE_CURLY_CLOSE_INSIDE + 1;

// Evaluated at compile time. The array starts zeroed, and zero is Foreground, so a token type not
// named below keeps that style. The loops over ranges depend on the lexer numbering those types
// without gaps.
constexpr std::array<ETokenStyle, kTokenTypeCount> MakeTokenStyles() {
  std::array<ETokenStyle, kTokenTypeCount> styles{};
  using L = OsselLexer;
  for (size_t type : {size_t{L::REGEX}, size_t{L::INTERPOLATED_REGULAR_STRING_START},
                      size_t{L::INTERPOLATED_VERBATIM_STRING_START}, size_t{L::ONECHAR_STRING},
                      size_t{L::REGULAR_CHAR_INSIDE}, size_t{L::VERBATIM_DOUBLE_QUOTE_INSIDE},
                      size_t{L::DOUBLE_QUOTE_INSIDE}, size_t{L::REGULAR_STRING_INSIDE},
                      size_t{L::VERBATIM_INSIDE_STRING}}) {
    styles[type] = ETokenStyle::String;
  }
  // 'try' .. 'weak', 'extension' .. 'var', 'new' .. 'static', 'yield'.
  for (size_t type = L::T40; type <= L::TWEAK; ++type) styles[type] = ETokenStyle::Keyword;
  for (size_t type = L::TEXT; type <= L::TVAR; ++type) styles[type] = ETokenStyle::Keyword;
  for (size_t type = L::TNEW; type <= L::TSTATIC; ++type) styles[type] = ETokenStyle::Keyword;
  styles[L::TYIELD] = ETokenStyle::Keyword;
  for (size_t type = L::INT; type <= L::HEX_FLOAT; ++type) styles[type] = ETokenStyle::KnownGlobal;
  styles[L::COMMENT] = ETokenStyle::Comment;
  styles[L::LINE_COMMENT] = ETokenStyle::Comment;
  // Name is provisional: StyleTokens settles the colour of such a token from what the name was
  // resolved to.
  styles[L::NAME] = ETokenStyle::Name;
  styles[L::SIMPLE_NAME] = ETokenStyle::Name;
  return styles;
}
constexpr std::array<ETokenStyle, kTokenTypeCount> kTokenStyles = MakeTokenStyles();
// Pins part of the lexer's numbering, so a regenerated grammar that shifts these types stops the
// build instead of colouring the wrong tokens.
static_assert(OsselLexer::T40 == 45 && OsselLexer::TWEAK == 69 && OsselLexer::TYIELD == 87);

ETokenStyle StyleOfTokenType(size_t type) {
  return type < kTokenTypeCount ? kTokenStyles[type] : ETokenStyle::Foreground;
}

// The style indices of one analysis, looked up once.
struct StyleIndices {
  int32_t foreground, string, keyword, knownGlobal, comment, field;
};

// The local variable definition a variable reference resolved to, or null.
VarDefNode* BoundDefinition(const VarNode& reference) {
  // Type tests that introduce a variable count as local definitions too, and the cast relies on
  // their nodes being VarDefNodes. References to anything else, such as a parameter or field, give
  // null.
  INode* declaration = reference.declaration;
  if (!declaration) return nullptr;
  const ENodeKind kind = declaration->kind;
  const bool local = kind == ENodeKind::VarDefNode || kind == ENodeKind::IsNode || kind == ENodeKind::AsNode;
  return local ? static_cast<VarDefNode*>(declaration) : nullptr;
}

VarNode* ReferenceAt(int32_t tokenIndex) {
  INode* node = VariableReferences().Find(tokenIndex);
  return node && node->kind == ENodeKind::VarNode ? static_cast<VarNode*>(node) : nullptr;
}

// A generic class as written (its full name "L<T>") is resolved only through
// its instances: its nodes carry no types, and the walk passes it over.
bool IsGenericClass(const ClassDef& cls) {
  return !cls.templateParams.empty() || cls.name.find('<') != std::string::npos;
}

bool IsReferenceTypeKind(ETypeKind kind) {
  return kind == ETypeKind::Object || kind == ETypeKind::Array || kind == ETypeKind::FuncPtr ||
         kind == ETypeKind::MemFuncPtr || kind == ETypeKind::Closure;
}

// ---- Front end -------------------------------------------------------------------------

// The token at a line and column, or the first one after it (end of file
// for a position past the last token).
antlr4::Token* TokenAtOrAfter(const TokenVector& tokens, size_t line, size_t column) {
  // End of file compares as not before any position, so the search stops there at the latest. Null
  // is left for a list in which every token lies before the position.
  const auto before = [](const std::unique_ptr<antlr4::Token>& token, std::pair<size_t, size_t> at) {
    if (token->getType() == antlr4::Token::EOF) return false;
    const size_t tokenLine = token->getLine();
    return tokenLine < at.first || (tokenLine == at.first && token->getCharPositionInLine() < at.second);
  };
  auto found = std::lower_bound(tokens.begin(), tokens.end(), std::make_pair(line, column), before);
  return found == tokens.end() ? nullptr : found->get();
}

}  // namespace

LangAnalysis::LangAnalysis() = default;
LangAnalysis::LangAnalysis(LangAnalysis&&) noexcept = default;
LangAnalysis& LangAnalysis::operator=(LangAnalysis&& other) noexcept {
  // The definitions go before the tokens they were made from.
  unit = std::move(other.unit);
  parse = std::move(other.parse);
  syntaxErrors = other.syntaxErrors;
  treeFailed = other.treeFailed;
  failure = std::move(other.failure);
  return *this;
}
// The unit is released first here too, whatever order the members are declared in.
LangAnalysis::~LangAnalysis() { unit.reset(); }

// Callers meet three outcomes: `parse` without a unit when no tree was built, `treeFailed` with a
// reason when declaring failed, and a resolved unit otherwise. Syntax errors do not rule out a
// unit, so `syntaxErrors` has to be tested separately.
LangAnalysis RunLangFrontEnd(std::string_view text, CompileScope& scope, uint64_t failTreeAtVisit) {
  LangAnalysis analysis;
  analysis.parse = std::make_unique<TOsselParse>(EOsselTreeForm::Compact);
  TOsselParse& parse = *analysis.parse;
  if (!parse.Parse(text, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) {
    // Lexer and syntax errors alike withhold the stored code: a character
    // the lexer drops would otherwise vanish from the stored program.
    analysis.syntaxErrors = true;
    ErrorListener listener{std::string(text), &scope.diagnostics};
    const TokenVector& tokens = parse.Lexing().Tokens();
    for (const TOsselDiagnostic& error : parse.Errors()) {
      listener.syntaxError(nullptr, TokenAtOrAfter(tokens, error.line, error.column), error.line, error.column,
                           error.message, nullptr);
    }
  }
  if (!parse.CompactTree()) return analysis;  // refused before the parse: no tree at all
  // The count taken here separates messages from the tree creation from syntax errors reported
  // above; without it an old syntax error could be given as the reason for the failure.
  const size_t reported = scope.diagnostics.size();
  analysis.unit = DeclareParsedUnit(parse, scope, failTreeAtVisit, /*forLanguageService=*/true);
  if (!analysis.unit) {
    analysis.treeFailed = true;
    analysis.failure = scope.diagnostics.size() > reported ? scope.diagnostics.back().message() : "tree creation failed";
    return analysis;
  }
  ResolveDefinitions(scope, analysis.unit->classes, analysis.unit->extensions);
  return analysis;
}

// ---- The service -----------------------------------------------------------------------

OsselLangInterface::OsselLangInterface(EditorHost* editor)
    : mScope(std::make_unique<CompileScope>()), mEditor(editor) {}

OsselLangInterface::~OsselLangInterface() {
  if (mProvider && mEditor) mEditor->SetEventHook(nullptr);  // the hook calls this service
  DropAnalysis();
}

std::unique_ptr<OsselLangInterface> CreateOsselLangInterface(EditorHost* editor) {
  return std::make_unique<OsselLangInterface>(editor);
}

// Counts the end of file token as well, which StyleTokens leaves out of mRanges.
size_t OsselLangInterface::TokenCount() const {
  return mAnalysis.parse ? mAnalysis.parse->Lexing().Tokens().size() : 0;
}

// The order matters: pointers into the tree are cleared first, the extensions are withdrawn while
// both unit and scope still exist, then the tree goes and the scope last. mPositions and the token
// references are keyed by the token indices of this analysis and are useless after it.
void OsselLangInterface::DropAnalysis() {
  if (mProvider) {
    for (CompletionEntry& entry : mProvider->entries) entry.payload = nullptr;  // the nodes go with the analysis
  }
  mNodeTable.clear();
  mRanges.clear();
  mPositions = TokenTextPositions();
  ClearTokenReferences();
  if (mAnalysis.unit) WithdrawExtensions(*mAnalysis.unit, *mScope);
  mAnalysis = LangAnalysis();
  // A new scope: the classes the analysis made (instances, arrays) go with
  // the old one, after the definitions that link to them.
  mScope = std::make_unique<CompileScope>();
}

void OsselLangInterface::Reset() { DropAnalysis(); }

// An exception does not reach the editor. The tables end up empty, so position lookups find no
// token until a later pass succeeds.
void OsselLangInterface::OnStyle() {
  if (!mEditor) return;
  try {
    Analyse();
  } catch (const std::exception& failure) {
    // The colours and marks of the last analysis stay; the text tells why.
    DropAnalysis();
    // Removes annotations the interrupted pass may have added, so the reason stands alone.
    mEditor->ClearAnnotations();
    mEditor->AddAnnotation(std::string("analysis failed: ") + failure.what());
    PEL_LOG_WARNING(u"script analysis failed: %s", MakeWideFromUtf8(failure.what()).c_str());
  }
}

void OsselLangInterface::Analyse() {
  DropAnalysis();
  mEditor->ClearAnnotations();
  const std::string& text = mEditor->Text();
  mAnalysis = RunLangFrontEnd(text, *mScope, failTreeAtVisit);
  const size_t tokenCount = TokenCount();
  if (!text.empty()) mPositions = ComputeTokenTextPositions(text, mAnalysis.parse->Lexing().Tokens());
  // Sized before the failure check, so the table matches the tokens even when there is no tree to
  // index. On that path mRanges stays empty, which turns position lookups off.
  mNodeTable.assign(tokenCount, nullptr);
  if (mAnalysis.treeFailed) {
    // The colours and marks of the last analysis stay; the text tells why.
    mEditor->AddAnnotation("analysis failed: " + mAnalysis.failure);
    return;
  }
  // Code is stored only from a complete tree without syntax errors or error diagnostics; warnings
  // do not hold it back. With syntax errors no annotation is added about the storing.
  if (mTarget && !mAnalysis.syntaxErrors && mAnalysis.unit) {
    const size_t errors = static_cast<size_t>(
        std::count_if(mScope->diagnostics.begin(), mScope->diagnostics.end(),
                      [](const Diagnostic& diagnostic) { return diagnostic.kind == Diagnostic::kError; }));
    if (errors == 0) {
      StoreCode();
    } else {
      mEditor->AddAnnotation("code not stored: " + std::to_string(errors) + " errors");
    }
  }
  // Node indexing does nothing without a unit, but the steps after it still run, so a text that
  // gave no tree is coloured from its tokens alone.
  IndexNodes();
  ReportCompileErrors(text, mScope->diagnostics, mAnalysis.parse->Lexing().Tokens(), mPositions);
  MarkDiagnostics();
  if (mDiagnosticsCallback) {
    std::string report;
    for (const Diagnostic& diagnostic : mScope->diagnostics) report += diagnostic.message() + "\n";
    mDiagnosticsCallback(report);
  }
  StyleTokens();
  PEL_LOG_INFO(u"parse done");
}

// Writes header byte, version, extensions, classes and enumerations in that order, and a reader
// depends on it. The field is set in the last step only, so a failure on the way leaves the
// earlier code in place.
void OsselLangInterface::StoreCode() {
  CodeBuffer buffer;
  buffer.WriteByte(kStoredHeaderByte);
  buffer.WriteInt32(static_cast<int32_t>(kStoredFormatVersion));
  for (const auto& extension : mAnalysis.unit->extensions) {
    if (extension) static_cast<INode&>(*extension).Serialize(buffer);
  }
  mScope->classes.ForEach([&](std::string_view, ClassDef* cls) {
    // Classes with generated names are made by the analysis itself and are not part of the stored
    // program.
    if (cls && !IsGeneratedClassName(cls->name)) cls->Serialize(buffer);
  });
  mScope->enumerations.ForEach([&](std::string_view, EnumDef* enumeration) {
    if (enumeration) static_cast<INode&>(*enumeration).Serialize(buffer);
  });
  // One check after all writes is enough to keep a partly written buffer out of the field.
  if (buffer.Failed()) {
    PEL_LOG_ERROR(u"stored code not written, the field keeps its code: %s",
                  MakeWideFromUtf8(buffer.Failure().c_str()).c_str());
    return;
  }
  const std::string envelope = EncodeStoredEnvelope(buffer.Bytes());
  if (envelope.empty()) {
    PEL_LOG_ERROR(u"stored code not written, the field keeps its code: compressing %d bytes failed",
                  static_cast<int>(buffer.Bytes().size()));
    return;
  }
  std::u16string field;
  field.reserve(envelope.size() + 1);
  field += u'#';
  // One byte becomes one UTF-16 unit. Going through unsigned char keeps byte 0xE9 at 0x00E9 where
  // a signed char would be extended to 0xFFE9.
  for (char c : envelope) field += static_cast<char16_t>(static_cast<unsigned char>(c));
  mTarget->SetString(fid::BlockContainerCode, field, ENotifyMode::IfChanged);
}

void OsselLangInterface::IndexNodes() {
  if (!mAnalysis.unit) return;
  const int32_t count = static_cast<int32_t>(mNodeTable.size());
  WalkCallback index = [&](INode* parent, INode& node) {
    // Parent links are set even for nodes without a token span, since scope completion and hover
    // text climb them.
    node.parent = parent;
    const int32_t first = node.span.firstToken;
    if (first < 0 || first >= count) return;
    const int32_t last = std::min(node.span.lastToken, count - 1);
    // A later visit overwrites an earlier one, so a token ends up with the last visited node whose
    // span covers it.
    for (int32_t i = first; i <= last; ++i) mNodeTable[static_cast<size_t>(i)] = &node;
  };
  for (const auto& cls : mAnalysis.unit->classes) {
    if (cls && !IsGenericClass(*cls)) cls->Walk(nullptr, index);
  }
}

void OsselLangInterface::MarkDiagnostics() {
  std::vector<EditorIndicator>& indicators = mEditor->Indicators();
  indicators.clear();
  // Clearing the list has removed any hover marks too, so there is nothing left for
  // GetVariableAtPos to erase.
  mScopeMarked = false;
  const int32_t count = static_cast<int32_t>(TokenCount());
  const int32_t errorStyle = Style("error");
  const int32_t warningStyle = Style("warning");
  for (const Diagnostic& diagnostic : mScope->diagnostics) {
    // A diagnostic without a valid token range gets no mark, but its message still reaches the
    // diagnostics callback.
    if (diagnostic.first < 0 || diagnostic.last < 0 || diagnostic.first >= count || diagnostic.last >= count) {
      continue;
    }
    EditorIndicator indicator{mPositions.At(diagnostic.first).start, mPositions.At(diagnostic.last).end + 1,
                              diagnostic.kind == Diagnostic::kError ? errorStyle : warningStyle, 1,
                              diagnostic.message()};
    // Keeps the list sorted by start, which the merge in GetVariableAtPos needs. A mark with the
    // same range as the entry found is skipped, so the earlier message stays; one with the same
    // start but another end goes in front.
    auto at = std::lower_bound(indicators.begin(), indicators.end(), indicator.start,
                               [](const EditorIndicator& entry, int64_t start) { return entry.start < start; });
    if (at != indicators.end() && at->start == indicator.start && at->end == indicator.end) continue;
    indicators.insert(at, std::move(indicator));
  }
}

void OsselLangInterface::StyleTokens() {
  const StyleIndices styles{Style("foreground"), Style("string"),  Style("keyword"),
                            Style("knownglobal"), Style("comment"), Style("field")};
  std::vector<EditorStyleRun>& runs = mEditor->StyleRuns();
  runs.clear();
  mRanges.clear();
  const TokenVector& tokens = mAnalysis.parse->Lexing().Tokens();
  runs.reserve(tokens.size());
  mRanges.reserve(tokens.size() * 2);
  const TokenTypeMap& tokenTypes = TokenTypeTable();
  for (size_t i = 0; i < tokens.size(); ++i) {
    const size_t type = tokens[i]->getType();
    // End of file gets neither a run nor a range. As it is the last token, the pair at 2 * i still
    // belongs to token i.
    if (type == antlr4::Token::EOF) continue;
    const TokenTextPosition position = mPositions.At(static_cast<int64_t>(i));
    mRanges.push_back(position.start);
    mRanges.push_back(position.end);
    int32_t style = styles.foreground;
    switch (StyleOfTokenType(type)) {
      case ETokenStyle::Foreground: break;
      case ETokenStyle::String: style = styles.string; break;
      case ETokenStyle::Keyword: style = styles.keyword; break;
      case ETokenStyle::KnownGlobal: style = styles.knownGlobal; break;
      case ETokenStyle::Comment: style = styles.comment; break;
      case ETokenStyle::Name: {
        const auto index = static_cast<int32_t>(i);
        if (VarNode* reference = ReferenceAt(index)) {
          // Local variables take the known-global colour, and other references with a type other
          // than void take the field colour. An unresolved name stays in the foreground colour.
          if (BoundDefinition(*reference)) {
            style = styles.knownGlobal;
          } else if (reference->GetType().kind != ETypeKind::Void) {
            style = styles.field;
          }
        }
        // Checked last so that a name written as a type is coloured as one even if it is also
        // recorded as a reference.
        if (const bpType* written = tokenTypes.Find(index)) {
          style = IsReferenceTypeKind(written->kind) ? styles.field : styles.keyword;
        }
        break;
      }
    }
    // Style runs end one past the last character, whereas mRanges keeps the inclusive end.
    runs.push_back(EditorStyleRun{position.start, static_cast<int64_t>(position.end) + 1, style, 0});
  }
}

int64_t OsselLangInterface::RangeElementAt(int32_t position) const {
  // The flat list of starts and ends is ascending, so the parity of the element found tells where
  // the position lies: odd is inside a token, even is in the gap before one. With tokens over 0 to
  // 2 and 5 to 8, position 1 gives element 1, position 4 gives 2, and position 5 is moved from 2
  // to 3. Past the last token the result is -1.
  auto at = std::lower_bound(mRanges.begin(), mRanges.end(), position);
  if (at == mRanges.end()) return -1;
  int64_t element = at - mRanges.begin();
  if (element % 2 == 0 && *at == position) ++element;  // a token's start belongs to it
  return element;
}

// A position in a gap yields the token that follows: in the example of RangeElementAt, position 4
// gives token 1.
int32_t OsselLangInterface::FindTokenAtOrAfter(int32_t position) const {
  const int64_t element = RangeElementAt(position);
  return element < 0 ? -1 : static_cast<int32_t>(element / 2);
}

// A position in a gap yields -1, so hovering over blank space does not pick the next token.
int32_t OsselLangInterface::FindTokenAt(int32_t position) const {
  const int64_t element = RangeElementAt(position);
  return element < 0 || element % 2 == 0 ? -1 : static_cast<int32_t>(element / 2);
}

// Joins the tokens from `first` to `last` inclusive with nothing between them, so characters that
// no token covers are missing. A `last` beyond the end is cut off, and an invalid `first` gives an
// empty string.
std::string OsselLangInterface::TokenSpanText(int32_t first, int32_t last) const {
  std::string text;
  if (first < 0 || !mAnalysis.parse) return text;
  const TokenVector& tokens = mAnalysis.parse->Lexing().Tokens();
  for (int32_t i = first; i <= last && static_cast<size_t>(i) < tokens.size(); ++i) {
    if (tokens[static_cast<size_t>(i)]->getType() != antlr4::Token::EOF) text += tokens[static_cast<size_t>(i)]->getText();
  }
  return text;
}

void OsselLangInterface::InsertIndicatorSorted(EditorIndicator indicator) {
  std::vector<EditorIndicator>& indicators = mEditor->Indicators();
  // Goes behind entries with the same start, unlike the insertion in MarkDiagnostics.
  auto at = std::upper_bound(indicators.begin(), indicators.end(), indicator.start,
                             [](int64_t start, const EditorIndicator& entry) { return start < entry.start; });
  indicators.insert(at, std::move(indicator));
}

// Returns the position, the token index, what the name stands for and the node, as in "12 3 Var:
// int count" followed by the node text. Hovering a local variable also marks its definition and
// uses. The marks of the previous hover go first, so moving to a place without a token clears
// them.
std::string OsselLangInterface::GetVariableAtPos(int32_t position) {
  if (!mEditor) return std::string();
  const int32_t scopeStyle = Style("scope");
  if (mScopeMarked) {  // only a hover marks in this style: no scan of the marks otherwise
    std::erase_if(mEditor->Indicators(), [&](const EditorIndicator& entry) { return entry.style == scopeStyle; });
    mScopeMarked = false;
  }
  const int32_t token = FindTokenAt(position);
  if (token < 0 || static_cast<size_t>(token) >= mNodeTable.size()) return std::string();
  INode* node = mNodeTable[static_cast<size_t>(token)];
  std::string nodeText;
  if (node) {
    nodeText = std::string("class ") + NodeKindName(node->kind);
    // For a member name the type of the whole access is shown, since the string node is just its
    // operand.
    if (node->kind == ENodeKind::StringNode && node->parent && node->parent->kind == ENodeKind::IndexNode) {
      const bpType& type = node->parent->GetType();
      if (!type.IsEmpty()) nodeText += " -> " + type.GetName(false);
    } else {
      switch (node->kind) {
        case ENodeKind::bpParam: case ENodeKind::FunctionDef: case ENodeKind::ClassDef:
        case ENodeKind::SwitchNode: case ENodeKind::BlockNode: case ENodeKind::BreakNode:
        case ENodeKind::WhileNode: case ENodeKind::BranchNode: case ENodeKind::ForeachNode:
        case ENodeKind::ForNode: case ENodeKind::AssignNode:
          break;
        default: {
          const bpType& type = node->GetType();
          if (!type.IsEmpty()) nodeText += " -> " + type.GetName(false);
        }
      }
    }
  }
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "%d %d", position, token);
  const std::string prefix = numbers;
  if (VarNode* reference = ReferenceAt(token)) {
    VarDefNode* definition = BoundDefinition(*reference);
    const bpType& referenceType = reference->GetType();
    // A reference with neither a local definition nor a type falls through to the written types
    // and then to the plain node text.
    if (!definition && referenceType.kind != ETypeKind::Void) {
      return prefix + " Arg: " + referenceType.GetName(false) + " " + reference->name + " " + nodeText;
    }
    if (definition) {
      // The marks go in as InsertIndicatorSorted would put them one by one
      // (each after every entry whose start is not greater), in one merge.
      std::vector<EditorIndicator> marks;
      const auto mark = [&](const INode& marked) {
        const int32_t first = marked.span.firstToken;
        const int32_t last = marked.span.lastToken;
        if (first < 0 || last < 0 || static_cast<size_t>(first) >= mPositions.Count() ||
            static_cast<size_t>(last) >= mPositions.Count()) {
          return;
        }
        marks.push_back(EditorIndicator{mPositions.At(first).start, mPositions.At(last).end + 1, scopeStyle, 0, {}});
      };
      for (const INode* use : definition->uses) {
        if (use) mark(*use);
      }
      mark(*definition);
      const auto byStart = [](const EditorIndicator& a, const EditorIndicator& b) { return a.start < b.start; };
      // Both halves have to be sorted by start for the merge. The uses come in the definition's
      // own order, so they are sorted here; the existing marks already are.
      std::stable_sort(marks.begin(), marks.end(), byStart);
      std::vector<EditorIndicator>& indicators = mEditor->Indicators();
      // Kept as an offset because the insertion can reallocate the vector and invalidate
      // iterators.
      const auto middle = static_cast<std::ptrdiff_t>(indicators.size());
      indicators.insert(indicators.end(), std::make_move_iterator(marks.begin()), std::make_move_iterator(marks.end()));
      std::inplace_merge(indicators.begin(), indicators.begin() + middle, indicators.end(), byStart);
      mScopeMarked = true;
      return prefix + " Var: " + definition->GetType().GetName(false) + " " + definition->name + " " + nodeText;
    }
  }
  if (const bpType* written = TokenTypeTable().Find(token)) {
    return prefix + " Type: " + written->GetName(false) + " " + nodeText;
  }
  return prefix + " " + nodeText;
}

