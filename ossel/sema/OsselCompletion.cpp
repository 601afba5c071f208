// Typing assistance of the language service: indentation, the completion
// popup, stubs and call tips, all read from the last analysis.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/Nodes.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/Completion.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/OsselLangInterface.h"
#include "ossel/sema/SourceDrivers.h"
#include "foundation/ProcessWide.h"

namespace {

// DrawRow picks an icon by the numeric value of an entry's CompletionKind, so the order here has
// to follow that enumeration, and both tables have to agree. Slot 3, the local icon, also serves a
// kind beyond the table.
constexpr std::array<const char*, 6> kIconsScaled = {
    "autocompl/class.svg", "autocompl/enum.svg",   "autocompl/interface.svg",
    "autocompl/local.svg", "autocompl/method.svg", "autocompl/var.svg"};
constexpr std::array<const char*, 6> kIconsPlain = {
    "autocompl/class.png", "autocompl/enum.png",   "autocompl/interface.png",
    "autocompl/local.png", "autocompl/method.png", "autocompl/var.png"};

constexpr const char* kKeywords[] = {"var",    "if",        "while", "do",   "switch",  "return",
                                     "break",  "continue",  "class", "interface", "enum", "weak",
                                     "virtual", "override", "static", "outlet"};

bool IsAsciiLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiLetterOrDigit(int32_t c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

// The start of the line holding a byte position.
size_t LineStart(const std::string& text, size_t position) {
  const size_t end = std::min(position, text.size());
  // The search begins one before the position, so a line break at the position itself ends the
  // line rather than starting a new one. In "ab\ncd" position 2 gives 0 and position 3 gives 3.
  // Testing for zero first keeps `end - 1` from wrapping around.
  const size_t lineBreak = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  return lineBreak == std::string::npos ? 0 : lineBreak + 1;
}

// Leading blanks of the line starting at `start`: spaces 1, tabs 2.
int32_t IndentationAt(const std::string& text, size_t start, size_t& after) {
  // `after` ends on the first character that is not a blank, or on text.size() when the text runs
  // out, so callers compare it with the size before reading there. A tab and two spaces give width
  // 4 and move `after` by 3.
  int32_t width = 0;
  after = start;
  for (; after < text.size() && (text[after] == ' ' || text[after] == '\t'); ++after) width += text[after] == ' ' ? 1 : 2;
  return width;
}

// The enumeration a type names (an enumeration value, or the enumeration
// used as a value), or null.
const EnumDef* EnumerationOf(const bpType& type) {
  // A type value counts only when its class is the one shared by enumeration values; other type
  // values give null even if they carry a record. The cast relies on `record` being an EnumDef in
  // both accepted cases.
  const bool enumClass = type.classDef && type.classDef == EnumValueClass();
  if ((type.kind == ETypeKind::Enum || (type.kind == ETypeKind::TypeValue && enumClass)) && type.record) {
    return static_cast<const EnumDef*>(type.record);
  }
  return nullptr;
}

// Accept walks back from the caret to the nearest of these to find where the word it replaces
// begins.
bool IsWordBreak(char c) {
  switch (c) {
    case '\t': case '\n': case ' ': case '"': case '(': case ')': case ',': case '.': case '[': case ']':
    case '{': case '}':
      return true;
    default:
      return false;
  }
}

// A type's text where the raw name stands for objects, structs and types.
std::string ReceiverTypeText(const bpType& type) {
  const bool raw = type.kind == ETypeKind::Object || type.kind == ETypeKind::Struct || type.kind == ETypeKind::TypeValue;
  return raw ? type.name : type.GetName(false);
}

// "Result name(params)" for a function, one line.
std::string SignatureLine(const FunctionDef& function, const std::string& head, bool callOnType) {
  // The last signature argument is the return type; `returnType` stands in when the signature has
  // no arguments. `head` already ends in "(", so just the closing parenthesis is added here.
  const bpType& signature = function.signature;
  std::string line = (signature.arguments.empty() ? function.returnType : signature.arguments.back()).GetName(false);
  line += " " + head;
  AppendParameterList(line, function, callOnType);
  return line + ")";
}

// One line per constructor of a class: "Result new T(params)".
std::string ConstructorLines(const ClassDef& cls, const std::string& head) {
  // Callers check that `cls.constructors` is set before coming here. If no constructor is usable
  // the result is empty, which ShowCallTip takes as a reason to hide the tooltip.
  std::string tip;
  for (const auto& constructor : cls.constructors->functions) {
    if (!constructor) continue;
    if (!tip.empty()) tip += "\n";
    tip += SignatureLine(*constructor, head, true);
  }
  return tip;
}

}  // namespace

// ---- Entries -----------------------------------------------------------------------------

bool CompareEntriesNoCase(const CompletionEntry& a, const CompletionEntry& b) {
  // Names that differ in case alone compare as equal, so the stable sorts that use this keep them
  // in the order they were collected. A name that is a prefix of another sorts first. The casts
  // matter because toupper is undefined for negative char values.
  const size_t common = std::min(a.text.size(), b.text.size());
  for (size_t i = 0; i < common; ++i) {
    const int x = std::toupper(static_cast<unsigned char>(a.text[i]));
    const int y = std::toupper(static_cast<unsigned char>(b.text[i]));
    if (x != y) return x < y;
  }
  return a.text.size() < b.text.size();
}

namespace {

// One body for both kinds of function definition; it needs `params` and `signature` from either.
// The separators follow the index, so the first parameter written gets no comma whether the list
// starts at 0 or 1.
template <typename Function>
void AppendParameters(std::string& text, const Function& function, bool callOnType) {
  const size_t first = callOnType ? 0 : 1;
  if (!function.params.empty()) {
    for (size_t i = first; i < function.params.size(); ++i) {
      if (i > first) text += ", ";
      const bpParam* param = function.params[i].get();
      if (param) text += param->type.GetName(false) + " " + param->name;
    }
    return;
  }
  // Without parameter records the types come from the signature and the names are made up from the
  // index. The last argument is the return type and is left out: for the arguments X, int, bool
  // and callOnType false the text is "int a1".
  const TypeArgumentList& types = function.signature.arguments;
  for (size_t i = first; i + 1 < types.size(); ++i) {
    if (i > first) text += ", ";
    text += types[i].GetName(false) + " a" + std::to_string(i);
  }
}

}  // namespace

void AppendParameterList(std::string& text, const FunctionDef& function, bool callOnType) {
  AppendParameters(text, function, callOnType);
}

void AppendParameterList(std::string& text, const IFunctionDef& function, bool callOnType) {
  AppendParameters(text, function, callOnType);
}

// Builds the text up to the end of the parameter list and leaves the parenthesis open, because
// Accept adds ")" together with the body. Other node kinds give an empty string, and Accept
// inserts the entry's plain text when the stub is empty.
std::string StubHead(const INode& payload) {
  std::string head;
  if (payload.kind == ENodeKind::FunctionDef) {
    const auto& function = static_cast<const FunctionDef&>(payload);
    const TypeArgumentList& types = function.signature.arguments;
    head = "override " + (types.empty() ? function.returnType : types.back()).GetName(false) + " " + function.name + "(";
    AppendParameterList(head, function, false);
  } else if (payload.kind == ENodeKind::IFunctionDef) {
    const auto& method = static_cast<const IFunctionDef&>(payload);
    head = method.returnType.GetName(false) + " " + method.name + "(";
    AppendParameterList(head, method, false);
  }
  return head;
}

// False tells the caller to drop the entry, which happens for a variable whose type is not known.
// A null member or a kind without its own case still yields a bare entry with the name and the
// local icon.
bool MemberEntry(const std::string& name, INode* member, CompletionEntry& entry) {
  entry = MakeEntry(name, "", CompletionKind::Local);
  if (!member) return true;
  switch (member->kind) {
    case ENodeKind::OverloadNode: {
      char count[32];
      std::snprintf(count, sizeof count, "%d overloads",
                    static_cast<int>(static_cast<OverloadNode*>(member)->functions.size()));
      entry.detail = count;
      entry.kind = CompletionKind::Method;
      return true;
    }
    case ENodeKind::FunctionDef:
    case ENodeKind::IFunctionDef:
      entry.detail = member->GetType().GetName(false);
      entry.kind = CompletionKind::Method;
      return true;
    case ENodeKind::VariableDef: {
      auto* variable = static_cast<VariableDef*>(member);
      if (!variable->type) return false;
      entry.detail = variable->type->GetName(false);
      entry.kind = CompletionKind::Var;
      return true;
    }
    case ENodeKind::FieldDef:
      entry.detail = static_cast<FieldDef*>(member)->type.GetName(false);
      entry.kind = CompletionKind::Var;
      return true;
    default:
      return true;
  }
}

namespace {

void AppendMembers(const ClassDef& cls, std::vector<CompletionEntry>& entries) {
  cls.memberTable.ForEach([&](std::string_view name, INode* member) {
    CompletionEntry entry;
    if (MemberEntry(std::string(name), member, entry)) entries.push_back(std::move(entry));
  });
}

// Null nodes, other statements and variables without a type are passed over, so callers can hand
// in a whole statement list unfiltered.
void AppendTypedVariable(const INode* node, std::vector<CompletionEntry>& entries) {
  if (!node || node->kind != ENodeKind::VarDefNode) return;
  const auto& variable = static_cast<const VarDefNode&>(*node);
  if (variable.type) entries.push_back(MakeEntry(variable.name, variable.type->GetName(false), CompletionKind::Local));
}

CompletionKind ClassKind(const ClassDef& cls) {
  return cls.isInterface ? CompletionKind::Interface : CompletionKind::Class;
}

}  // namespace

// Climbs the parent links that IndexNodes sets, from the node at the caret outwards. Inner names
// are appended before outer ones, and the stable sort afterwards keeps that order among equal
// names. Every typed variable of an enclosing block is taken, wherever in the block the caret
// stands. A null node adds nothing.
void CollectScopeEntries(INode* node, std::vector<CompletionEntry>& entries) {
  for (; node; node = node->parent) {
    switch (node->kind) {
      case ENodeKind::FunctionDef:
        for (const auto& param : static_cast<FunctionDef*>(node)->params) {
          if (param) entries.push_back(MakeEntry(param->name, param->type.GetName(false), CompletionKind::Local));
        }
        break;
      case ENodeKind::ClassDef:
        AppendMembers(static_cast<ClassDef&>(*node), entries);
        break;
      case ENodeKind::BlockNode:
        for (const auto& statement : static_cast<BlockNode*>(node)->statements) AppendTypedVariable(statement.get(), entries);
        break;
      case ENodeKind::ForeachNode: {
        auto* loop = static_cast<ForeachNode*>(node);
        entries.push_back(MakeEntry(loop->name, loop->type.GetName(false), CompletionKind::Local));
        break;
      }
      case ENodeKind::ForNode:
        for (const auto& initial : static_cast<ForNode*>(node)->init) AppendTypedVariable(initial.get(), entries);
        break;
      default:
        break;
    }
  }
}

// The icon set is chosen once, from the scale at construction, while DrawRow reads the scale again
// for its offsets. The single style run made here is rewritten for each row drawn.
AutocompleteData::AutocompleteData(OsselLangInterface& service, EditorHost& editor)
    : textStyles{EditorStyleRun{0, 0, static_cast<int32_t>(kDetailColour), 0}},
      mService(service),
      mEditor(editor),
      mIcons(editor.UiScale() > 1.0f ? &kIconsScaled : &kIconsPlain) {}

std::string AutocompleteData::GetText(int32_t row) const {
  return row >= 0 && row < GetCount() ? entries[static_cast<size_t>(row)].text : std::string();
}

// CompletionKeyHook raises `suppress` while it hands an arrow key to the popup, so that moving
// through the list does not accept a row. The event is a key release because the hook accepts on
// the release of Tab.
void AutocompleteData::OnSelectionChanged() {
  // A row picked in the list is accepted as Tab would accept it.
  if (!suppress) mEditor.SendEvent({EEditorEventType::KeyRelease, kEditorKeyTab});
  mEditor.Focus();
}

void AutocompleteData::DrawRow(int32_t row, int32_t x, int32_t y, int32_t textY) {
  if (row < 0 || row >= GetCount()) return;
  CompletionEntry& entry = entries[static_cast<size_t>(row)];
  const float scale = mEditor.UiScale();
  const auto kind = static_cast<size_t>(entry.kind);
  mEditor.DrawIcon(kind < mIcons->size() ? (*mIcons)[kind] : (*mIcons)[3], x + static_cast<int32_t>(4 * scale),
                   y + textY, 0xFFFFFF);
  // The joined text is built on the first draw and kept in the entry, so a later change to `text`
  // or `detail` would not show unless `display` is cleared as well.
  if (entry.display.empty()) entry.display = entry.text + " " + entry.detail;
  // The detail colour starts after the name and the blank that joins them: for "count" and "int"
  // the run starts at 6.
  textStyles[0].start = static_cast<int64_t>(entry.text.size()) + 1;
  textStyles[0].end = static_cast<int64_t>(entry.display.size()) + 1;
  mEditor.DrawPopupText(entry.display, x + static_cast<int32_t>(20 * scale), y + textY, textStyles);
}

// ---- The service's typing assistance ------------------------------------------------------------

void OsselLangInterface::MakePopup() {
  // Made once, on the first typed character. The provider has to exist before the popup is created
  // on it, and the hook captures this service, which is why the destructor takes the hook away
  // again.
  if (mProvider) return;
  mProvider = std::make_unique<AutocompleteData>(*this, *mEditor);
  mEditor->CreatePopup(*mProvider);
  mEditor->SetEventHook([this](const EditorEvent& event) { return CompletionKeyHook(event); });
}

void OsselLangInterface::OnChar(int32_t character) {
  if (!mEditor) return;
  MakePopup();
  // A character that cannot continue a word closes the list before the switch below runs. A dot
  // typed after a name therefore ends the identifier list first and then opens the member list.
  if (mPopupVisible && mCompletionAnchor >= 0 && !IsAsciiLetterOrDigit(character)) HidePopup();
  switch (character) {
    case '\r': AutoIndent(); break;
    case '}': Unindent(); break;
    // A space is tried like a dot because inside a switch it can be followed by an enumeration
    // value; CompleteMembers returns without a popup when the token before it gives no type.
    case ' ':
    case '.': CompleteMembers(character); break;
    case '(':
    case ',': ShowCallTip(); break;
    default:
      // While a list is open, further letters do not rebuild it; OnUpdateUI moves the selection
      // instead. A digit does not open a list.
      if (IsAsciiLetter(character) && !mPopupVisible) CompleteIdentifiers();
      break;
  }
}

void OsselLangInterface::MoveCaretAfterEdit(int64_t position) {
  mEditor->SetCaret(position);
  mEditor->MakeCaretVisible();
  mEditor->Relayout();
  mEditor->EmitChanged();
  mEditor->Restyle();
}

void OsselLangInterface::AutoIndent() {
  const std::string& text = mEditor->Text();
  const auto caret = static_cast<size_t>(std::clamp<int64_t>(mEditor->Caret(), 0, static_cast<int64_t>(text.size())));
  const size_t lineStart = LineStart(text, caret);
  // The line break has already been inserted when this runs, so the caret stands on the new line.
  // A start of 0 means there is no line above to copy from.
  if (lineStart == 0) return;
  size_t after = 0;
  // `lineStart - 1` is the index of the line break, so this reads the line above. For "  {"
  // followed by the break, the width is 2 and the brace adds 2, giving four spaces. A brace counts
  // only as the first character after the blanks, and tabs are carried over as two spaces.
  int32_t width = IndentationAt(text, LineStart(text, lineStart - 1), after);
  if (after < text.size() && text[after] == '{') width += 2;
  mEditor->InsertText(static_cast<int64_t>(caret), std::string(static_cast<size_t>(width), ' '));
  mEditor->NotifyTextChanged(static_cast<int64_t>(caret), width);
  MoveCaretAfterEdit(static_cast<int64_t>(caret) + width);
}

void OsselLangInterface::Unindent() {
  const std::string& text = mEditor->Text();
  const int64_t caret = mEditor->Caret();
  // The caret stands just after the typed brace, so the two characters before the brace are at
  // caret - 3 and caret - 2. In "{\n    }" the caret is 7, characters 4 and 5 go, and the caret
  // ends at 5. Tabs do not match and are left alone.
  if (caret <= 3 || caret > static_cast<int64_t>(text.size())) return;
  if (LineStart(text, static_cast<size_t>(caret)) == 0) return;
  const auto at = static_cast<size_t>(caret - 3);
  if (text[at] != ' ' || text[at + 1] != ' ') return;
  // Removals are announced with a negative length before the text is erased, here and in Accept,
  // whereas insertions are announced after they are made.
  mEditor->NotifyTextChanged(caret - 3, -2);
  mEditor->EraseText(caret - 3, 2);
  MoveCaretAfterEdit(caret - 2);
}

// Null stands for an index out of range as well as for a token that no indexed node covers, so
// callers test the result.
INode* OsselLangInterface::NodeAt(int32_t token) const {
  return token >= 0 && static_cast<size_t>(token) < mNodeTable.size() ? mNodeTable[static_cast<size_t>(token)]
                                                                       : nullptr;
}

void OsselLangInterface::ShowPopup() {
  // The provider's entries have to be in place before this. The caret is remembered so that
  // OnUpdateUI can tell whether typing has moved on from the place where the popup opened.
  mEditor->ShowPopup();
  mPopupVisible = true;
  mPopupCaret = mEditor->Caret();
  mEditor->ClearPopupSelection();
  mEditor->SelectPopupRow(0);
}

void OsselLangInterface::HidePopup() {
  mEditor->HidePopup();
  mPopupVisible = false;
}

void OsselLangInterface::CompleteMembers(int32_t character) {
  // A prefix left by a popup that was closed without a choice must not be put in front of the next
  // accepted entry.
  mPendingPrefix.clear();
  const int32_t token = FindTokenAtOrAfter(static_cast<int32_t>(mEditor->Caret()) - 1);
  if (token < 0) return;
  // The name to be completed will be the token after the dot or space, so the anchor points one
  // past the token found.
  mCompletionAnchor = token + 1;
  INode* p = NodeAt(token);
  // A member name is a string node under its index node. The index node carries the type of the
  // whole access, and that is the type whose members are wanted.
  if (p && p->kind == ENodeKind::StringNode && p->parent && p->parent->kind == ENodeKind::IndexNode) p = p->parent;
  // In a switch the candidates come from the type of its subject. After a space the type name has
  // not been typed, so it is kept as a prefix: with a subject of type Color, choosing Red inserts
  // "Color.Red". After a dot the prefix stays empty.
  if (p && p->kind == ENodeKind::SwitchNode) {
    INode* subject = static_cast<SwitchNode*>(p)->subject.get();
    if (subject && (subject->kind == ENodeKind::VarNode || subject->kind == ENodeKind::IndexNode)) {
      if (character == ' ') mPendingPrefix = subject->GetType().name + ".";
      p = subject;
    }
  }
  if (!p) return;
  const bpType* type = &p->GetType();
  const EnumDef* enumeration = EnumerationOf(*type);
  const ClassDef* cls = type->classDef;
  // An access whose own type is unknown, or has no class, falls back to the receiver, so the
  // members on offer are those the unfinished name could stand for.
  if (!enumeration && p->kind == ENodeKind::IndexNode && (type->IsEmpty() || !cls)) {
    INode* receiver = static_cast<IndexNode*>(p)->receiver.get();
    if (receiver) {
      type = &receiver->GetType();
      enumeration = EnumerationOf(*type);
      cls = type->classDef;
    }
  }
  if (type->IsEmpty() && !enumeration && !cls) return;
  std::vector<CompletionEntry> entries;
  // Values and class members can both be present; they go into one list and are sorted together.
  if (enumeration) {
    for (const EnumEntry& value : enumeration->entries) entries.push_back(MakeEntry(value.name, "enum", CompletionKind::Enum));
  }
  if (cls) AppendMembers(*cls, entries);
  std::stable_sort(entries.begin(), entries.end(), CompareEntriesNoCase);
  mProvider->entries = std::move(entries);
  // An empty result opens nothing. Mode 1 tells OnUpdateUI that the word to match lies after the
  // opening position.
  if (!mProvider->entries.empty()) {
    ShowPopup();
    mCompletionMode = 1;
  }
}

void OsselLangInterface::CompleteIdentifiers() {
  mPendingPrefix.clear();
  const int32_t token = FindTokenAtOrAfter(static_cast<int32_t>(mEditor->Caret()) - 1);
  if (token < 0) return;
  // Unlike member completion, the typed letter already belongs to the word, so the anchor is the
  // token itself.
  mCompletionAnchor = token;
  INode* u = NodeAt(token);
  std::vector<CompletionEntry> entries;
  CollectScopeEntries(u, entries);
  // The tables below are read after the enclosing scopes and duplicates are not merged, so a local
  // name stays ahead of a global one that compares equal.
  mScope->classes.ForEach([&](std::string_view name, ClassDef* cls) {
    if (cls) entries.push_back(MakeEntry(std::string(name), "class", ClassKind(*cls)));
  });
  mScope->enumerations.ForEach([&](std::string_view name, EnumDef*) {
    entries.push_back(MakeEntry(std::string(name), "enum", CompletionKind::Enum));
  });
  const OsselGlobalTables& globals = TProcessWide<OsselGlobalTables>::Instance();
  globals.classes.ForEach([&](std::string_view name, ClassDef* cls) {
    if (cls) entries.push_back(MakeEntry(std::string(name), "class", ClassKind(*cls)));
  });
  globals.values.ForEach([&](std::string_view name, const GlobalValue& value) {
    entries.push_back(MakeEntry(std::string(name), value.type ? value.type->GetName(false) : std::string(),
                                CompletionKind::Local));
  });
  globals.typeKeywords.ForEach([&](std::string_view name, ETypeKind) {
    entries.push_back(MakeEntry(std::string(name), "class", CompletionKind::Class));
  });
  globals.enumerations.ForEach([&](std::string_view name, EnumDef*) {
    entries.push_back(MakeEntry(std::string(name), "enum", CompletionKind::Enum));
  });
  for (ClassDef* cls : LoadedScriptClasses()) {
    if (cls) entries.push_back(MakeEntry(cls->name, "class", ClassKind(*cls)));
  }
  for (const char* keyword : kKeywords) entries.push_back(MakeEntry(keyword, "keyword", CompletionKind::Enum));
  // Stubs: in a class body, overrides of its virtual methods and
  // implementations of its interfaces' methods.
  INode* d = u;
  // In a class body the token can fall on a block node while the token before it belongs to the
  // class. Looking one token back still finds the class, so stubs are offered there too.
  if (u && u->kind == ENodeKind::BlockNode && token > 0) {
    INode* previous = NodeAt(token - 1);
    if (previous && previous->kind == ENodeKind::ClassDef) d = previous;
  }
  if (d && d->kind == ENodeKind::ClassDef) {
    auto& cls = static_cast<ClassDef&>(*d);
    cls.memberTable.ForEach([&](std::string_view name, INode* member) {
      // Overloaded methods are held in an OverloadNode and so get no stub here. The row shows the
      // name with a note, such as "Run (Create Override)", but accepting it inserts the stub.
      if (member && member->kind == ENodeKind::FunctionDef && static_cast<FunctionDef*>(member)->isVirtual) {
        CompletionEntry entry = MakeEntry(std::string(name) + " (Create Override)", "", CompletionKind::Local);
        // The payload points into the current analysis and DropAnalysis clears it. The stub is
        // copied text, so accepting the entry does not need the node.
        entry.payload = member;
        entry.stub = StubHead(*member);
        entries.push_back(std::move(entry));
      }
    });
    for (ClassDef* implemented : cls.interfaces) {
      if (!implemented) continue;
      for (const auto& method : implemented->interfaceMethods) {
        if (method) {
          CompletionEntry entry = MakeEntry(method->name + " (Create Implementation)", "", CompletionKind::Local);
          entry.payload = method.get();
          entry.stub = StubHead(*method);
          entries.push_back(std::move(entry));
        }
      }
    }
  }
  std::stable_sort(entries.begin(), entries.end(), CompareEntriesNoCase);
  mProvider->entries = std::move(entries);
  ShowPopup();
  // The mode has to be set before OnUpdateUI, which branches on it. The call selects the row for
  // the letter just typed at once, or closes the popup again when the caret is not on the anchor
  // token.
  mCompletionMode = 0;
  OnUpdateUI();
}

void OsselLangInterface::ShowCallTip() {
  const int32_t token = FindTokenAtOrAfter(static_cast<int32_t>(mEditor->Caret()) - 1);
  if (token < 0) return;
  // Set before the node is looked up: if there is no node, the next OnUpdateUI hides any older
  // tooltip and resets the anchor.
  mCallTipAnchor = token;
  INode* q = NodeAt(token);
  if (!q) return;
  std::string tip;
  if (q->kind == ENodeKind::NewNode) {
    const bpType& created = static_cast<NewNode*>(q)->type;
    tip = created.GetName(false);
    if (created.classDef && created.classDef->constructors) {
      tip = ConstructorLines(*created.classDef, "new " + created.name + "(");
    }
  } else if (q->kind == ENodeKind::FunctionCallNode) {
    INode* f = static_cast<FunctionCallNode*>(q)->callee.get();
    if (f) {
      const bpType& calleeType = f->GetType();
      tip = calleeType.GetName(false);
      // Calling a type by its name creates an object, so the tip lists the constructors in the
      // same form as for a `new` expression.
      if (f->kind == ENodeKind::VarNode && calleeType.kind == ETypeKind::TypeValue && calleeType.classDef &&
          calleeType.classDef->constructors) {
        tip = ConstructorLines(*calleeType.classDef, "new " + calleeType.GetName(false) + "(");
      } else if (f->kind == ENodeKind::IndexNode) {
        auto& access = static_cast<IndexNode&>(*f);
        const bpType receiverType = access.receiver ? access.receiver->GetType() : bpType();
        // On a type value the parameter list is shown from index 0; on an instance the first
        // parameter is left out.
        const bool onType = receiverType.kind == ETypeKind::TypeValue;
        const INode* operand = access.operand.get();
        const std::string memberName =
            operand && operand->kind == ENodeKind::StringNode ? static_cast<const StringNode*>(operand)->text.str() : "";
        const std::string head = ReceiverTypeText(receiverType) + "." + memberName + "(";
        // If the member is not resolved the tip stays at this opening part, such as "List.Add(".
        tip = head;
        if (operand && operand->kind == ENodeKind::StringNode && access.Member()) {
          if (access.Member()->kind == ENodeKind::FunctionDef) {
            tip = SignatureLine(static_cast<FunctionDef&>(*access.Member()), head, onType);
          } else if (access.Member()->kind == ENodeKind::OverloadNode) {
            // The opening part is cleared first because every overload line below begins with its
            // own copy of the signature.
            tip.clear();
            for (const auto& function : static_cast<OverloadNode&>(*access.Member()).functions) {
              if (!function) continue;
              if (!tip.empty()) tip += "\n";
              tip += SignatureLine(*function, head, onType);
            }
          }
        }
      }
    }
  } else {
    // For any other node the tooltip is left as it is.
    return;
  }
  if (tip.empty()) {
    mEditor->HideTooltip();
  } else {
    mEditor->ShowTooltip(tip);
  }
}

bool OsselLangInterface::CaretWithin(int32_t first, int32_t last) const {
  // mRanges holds two numbers per token, its first and last character, so token 3 uses elements 6
  // and 7. The caret may also stand right behind the last character: a token over 10 to 12 accepts
  // carets 10 to 13.
  if (first < 0 || last < 0 || static_cast<size_t>(last) >= mRanges.size() / 2) return false;
  const int64_t caret = mEditor->Caret();
  return caret >= mRanges[static_cast<size_t>(first) * 2] && caret <= mRanges[static_cast<size_t>(last) * 2 + 1] + 1;
}

void OsselLangInterface::OnUpdateUI() {
  if (!mEditor) return;
  const int32_t tokens = static_cast<int32_t>(mRanges.size() / 2);
  // The call tip follows the whole span of its node, not just the anchor token, so it stays up
  // while the caret moves through the arguments. This part runs whether or not the popup is open.
  if (mCallTipAnchor != -1) {
    if (mCallTipAnchor < 0 || mCallTipAnchor >= tokens) {
      mEditor->HideTooltip();
    } else {
      INode* node = NodeAt(mCallTipAnchor);
      if (!node || !CaretWithin(node->span.firstToken, node->span.lastToken)) {
        mEditor->HideTooltip();
        mCallTipAnchor = -1;
      }
    }
  }
  if (!mPopupVisible) return;
  // Until the caret moves on from where the popup opened, the word that
  // selects its rows has not begun (after "." or "case ", the anchor is the
  // token still to be typed).
  if (mCompletionMode == 1 && mEditor->Caret() == mPopupCaret) return;
  // Once the caret has moved, going back to the opening position no longer exempts the popup from
  // the checks below.
  mPopupCaret = -1;
  int32_t anchor = mCompletionAnchor;
  if (anchor < 0 || anchor >= tokens) {
    HidePopup();
    return;
  }
  if (mCompletionMode == 1) {
    INode* node = NodeAt(anchor);
    // When the anchor falls on a token of the switch itself, the typed word is looked for one
    // token earlier. Only the local copy moves; mCompletionAnchor is unchanged and the step is
    // worked out anew on the next update.
    if (node && node->kind == ENodeKind::SwitchNode && anchor != tokens - 1) node = NodeAt(--anchor);
    if (!CaretWithin(anchor, anchor)) {
      HidePopup();
      return;
    }
    if (node && node->kind == ENodeKind::VarNode) SelectFirstBeginningWith(static_cast<VarNode*>(node)->name);
    if (node && node->kind == ENodeKind::StringNode) SelectFirstBeginningWith(static_cast<StringNode*>(node)->text);
    return;
  }
  if (!CaretWithin(anchor, anchor)) {
    HidePopup();
    return;
  }
  // An identifier being typed may have no usable node yet, so its word is cut from the text by the
  // token's range. The stored end is inclusive, hence the + 1, and it is limited to the text
  // because the ranges date from the last analysis.
  const std::string& text = mEditor->Text();
  const auto start = static_cast<size_t>(mRanges[static_cast<size_t>(anchor) * 2]);
  const auto end = std::min(text.size(), static_cast<size_t>(mRanges[static_cast<size_t>(anchor) * 2 + 1]) + 1);
  if (start < end) SelectFirstBeginningWith(text.substr(start, end - start));
}

// The match respects case although the sort does not. With no match the current row stays
// selected.
void OsselLangInterface::SelectFirstBeginningWith(const std::string& prefix) {
  const std::vector<CompletionEntry>& entries = mProvider->entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].text.starts_with(prefix)) {
      mEditor->SelectPopupRow(static_cast<int32_t>(i));
      return;
    }
  }
}

// Returns false for the keys it handles itself and true for everything else, including every key
// while the popup is closed.
bool OsselLangInterface::CompletionKeyHook(const EditorEvent& event) {
  if (!mPopupVisible) return true;
  switch (event.key) {
    case kEditorKeyUp:
    case kEditorKeyDown:
      mProvider->suppress = 1;
      mEditor->PassEventToPopup(event);
      mProvider->suppress = 0;
      return false;
    case kEditorKeyEscape:
      HidePopup();
      return false;
    case kEditorKeyTab:
      // The press of Tab is held back as well, but only the release accepts, so one keystroke
      // inserts one entry.
      if (event.type == EEditorEventType::KeyRelease) Accept();
      return false;
    default:
      return true;
  }
}

void OsselLangInterface::Accept() {
  const int32_t row = mEditor->PopupSelection();
  if (row < 0 || row >= mProvider->GetCount()) {
    HidePopup();  // nothing chosen: nothing to insert
    return;
  }
  const std::string& text = mEditor->Text();
  int64_t caret = std::clamp<int64_t>(mEditor->Caret(), 0, static_cast<int64_t>(text.size()));
  // Right after a dot or space nothing has been typed of the word, so nothing is erased. For
  // "foo.ba" with the caret at 6 the walk stops at 4, and "ba" is removed before the entry goes
  // in.
  if (caret > 0 && IsAsciiLetterOrDigit(static_cast<unsigned char>(text[static_cast<size_t>(caret - 1)]))) {
    int64_t start = caret - 1;
    while (start > 0 && !IsWordBreak(text[static_cast<size_t>(start - 1)])) --start;
    mEditor->NotifyTextChanged(start, -(caret - start));
    mEditor->EraseText(start, caret - start);
    caret = start;
    mEditor->SetCaret(caret);
  }
  const CompletionEntry& entry = mProvider->entries[static_cast<size_t>(row)];
  std::string inserted = entry.text;
  int64_t caretOffset = -1;
  if (!entry.stub.empty()) {
    // The typed word may have been erased above, so the indentation is read from the text as it is
    // now.
    const std::string& now = mEditor->Text();
    const size_t lineStart = LineStart(now, static_cast<size_t>(caret));
    size_t after = 0;
    const int32_t indentation = lineStart == 0 ? 0 : IndentationAt(now, lineStart, after);
    inserted = entry.stub;
    const std::string spaces(static_cast<size_t>(indentation), ' ');
    // With an indentation of 2 this gives the brace at column 2, an empty line indented by 4 and
    // the closing brace at column 2. The offset is taken before the last part is added, so the
    // caret lands inside the body.
    inserted += ")\n" + spaces + "{\n" + spaces + "  ";
    caretOffset = static_cast<int64_t>(inserted.size());
    inserted += "\n" + spaces + "}";
  }
  if (!mPendingPrefix.empty()) {
    // The caret offset was measured without the prefix and has to move along with it.
    inserted = mPendingPrefix + inserted;
    if (caretOffset >= 0) caretOffset += static_cast<int64_t>(mPendingPrefix.size());
    mPendingPrefix.clear();
  }
  mEditor->InsertText(caret, inserted);
  mEditor->NotifyTextChanged(caret, static_cast<int64_t>(inserted.size()));
  mEditor->SetCaret(caret + (caretOffset >= 0 ? caretOffset : static_cast<int64_t>(inserted.size())));
  mEditor->MakeCaretVisible();
  mEditor->EmitChanged();
  HidePopup();
}
