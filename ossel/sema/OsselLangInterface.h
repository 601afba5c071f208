// OsselLangInterface: the language service of Ossel source in the script
// editor. Every OnStyle analyses the whole text again: lex and parse (SLL),
// the syntax tree (built after syntax errors too), declaration and
// resolution on a compile scope of the service's own; it then colours every
// token, marks the diagnostics, hands their text to the owner and, when the
// text has no syntax error and no error diagnostic, writes the stored code
// into the target object's BlockContainerCode field. It generates no code.
// While the user types (OnChar, OnUpdateUI, the editor's event hook) it
// indents, completes members, enumeration values and words, writes override
// and implementation stubs and shows call tips (OsselCompletion.cpp), all
// from the last analysis.
//
// State: the tokens, the token byte ranges, the innermost node at each token
// and the definitions of the last analysis, valid until the next OnStyle or
// Reset. The definitions (and the classes the analysis made) are freed by
// the next analysis; whatever an analysis entered into the program's global
// classes (extension functions) is taken out again first.
//
// The service reads the process-wide token reference tables (the types at
// type-name tokens and the variable references), so only one analysis or
// source compile runs at a time. Not owned: the editor, the target object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/sema/EditorHost.h"
#include "ossel/sema/LangInterface.h"
#include "ossel/sema/SourceDrivers.h"

namespace antlr4 {
class Token;
}
class AutocompleteData;
class CompileScope;
class INode;
class TOsselParse;
struct CompileResult;

// The parse, tree and analysis of one text as the service runs it.
struct LangAnalysis {
  std::unique_ptr<TOsselParse> parse;      // owns the tokens
  std::unique_ptr<CompileResult> unit;     // null when no tree could be made
  bool syntaxErrors = false;               // the error listener's hasErrors
  bool treeFailed = false;                 // the tree creation gave up
  std::string failure;                     // its message

  LangAnalysis();
  LangAnalysis(LangAnalysis&&) noexcept;
  LangAnalysis& operator=(LangAnalysis&&) noexcept;
  ~LangAnalysis();
};

// The service's front end: lex, parse in SLL with the syntax errors turned
// into kind-0 diagnostics of the scope, then the compile drivers' tree and
// declaration step (DeclareParsedUnit, even after syntax errors) and the
// resolution on the scope. The one place the
// service calls the compiler's front end.
LangAnalysis RunLangFrontEnd(std::string_view text, CompileScope& scope, uint64_t failTreeAtVisit = 0);

class OsselLangInterface : public LangInterface {
 public:
  explicit OsselLangInterface(EditorHost* editor);
  ~OsselLangInterface();
  OsselLangInterface(const OsselLangInterface&) = delete;
  OsselLangInterface& operator=(const OsselLangInterface&) = delete;

  std::string GetVariableAtPos(int32_t position) override;
  void Reset() override;
  void OnStyle() override;
  void GotoDefinition() override {}
  void OnMouseUp() override {}
  void OnChar(int32_t character) override;
  void SetTargetObject(TPellucineObject* object) override { mTarget = object; }
  void OnUpdateUI() override;

  // The owner's receiver of the diagnostics text (each message and "\n").
  void SetDiagnosticsCallback(std::function<void(const std::string&)> callback) {
    mDiagnosticsCallback = std::move(callback);
  }

  // The token containing a byte position, or for a position between tokens
  // the next one; -1 past the last token.
  int32_t FindTokenAtOrAfter(int32_t position) const;
  // The same, but -1 between tokens.
  int32_t FindTokenAt(int32_t position) const;
  // The texts of tokens first to last; "" when first is -1.
  std::string TokenSpanText(int32_t first, int32_t last) const;
  // Inserts into the editor's indicators after every entry whose start is
  // not greater.
  void InsertIndicatorSorted(EditorIndicator indicator);

  // The editor's event hook while the service serves it: Escape, Tab, Up
  // and Down drive the visible popup (false: consumed); every other event,
  // and every event while the popup is hidden, goes on to the editor.
  bool CompletionKeyHook(const EditorEvent& event);
  // The popup's rows (null before the first typed character).
  const AutocompleteData* Completions() const { return mProvider.get(); }
  bool PopupVisible() const { return mPopupVisible; }

  // The last analysis, for the completion code and the tests.
  const std::vector<int32_t>& Ranges() const { return mRanges; }
  const std::vector<INode*>& NodeTable() const { return mNodeTable; }
  size_t TokenCount() const;
  const CompileScope& Scope() const { return *mScope; }
  const CompileResult* Unit() const { return mAnalysis.unit.get(); }

  // Tests: the tree creation fails at this visit (0: never).
  uint64_t failTreeAtVisit = 0;

 private:
  // The index in the range list of the first element not below the
  // position, moved from a start equal to it to its end; -1 past the end.
  int64_t RangeElementAt(int32_t position) const;
  void DropAnalysis();
  void Analyse();
  void StoreCode();
  void IndexNodes();
  void MarkDiagnostics();
  void StyleTokens();
  int32_t Style(std::string_view name) const { return mEditor->LookUpStyle(name); }
  // Typing assistance (OsselCompletion.cpp).
  void MakePopup();
  void ShowPopup();
  void HidePopup();
  void AutoIndent();
  void Unindent();
  void MoveCaretAfterEdit(int64_t position);
  void CompleteMembers(int32_t character);
  void CompleteIdentifiers();
  void ShowCallTip();
  void Accept();
  void SelectFirstBeginningWith(const std::string& prefix);
  INode* NodeAt(int32_t token) const;
  // Whether the caret lies in [start of token first, end of token last + 1].
  bool CaretWithin(int32_t first, int32_t last) const;

  std::unique_ptr<CompileScope> mScope;
  EditorHost* mEditor;
  TPellucineObject* mTarget = nullptr;
  std::vector<int32_t> mRanges;  // {start, end} per token but end of file
  LangAnalysis mAnalysis;         // tokens and definitions of the last analysis
  std::vector<INode*> mNodeTable;
  TokenTextPositions mPositions;  // by token index
  std::function<void(const std::string&)> mDiagnosticsCallback;
  bool mScopeMarked = false;  // the last hover marked the uses of a local
  // The completion popup (made at the first typed character) and call tip.
  std::unique_ptr<AutocompleteData> mProvider;
  bool mPopupVisible = false;
  std::string mPendingPrefix;  // put in front of the next accepted entry
  uint32_t mCompletionMode = 0;  // 1 while members are listed, 0 while identifiers are
  int32_t mCompletionAnchor = -1;  // the token whose text selects the row
  int32_t mCallTipAnchor = -1;     // the token of the call whose tip shows
  int64_t mPopupCaret = -1;        // the caret where the popup opened, until it moves
};

// A service for an editor, as the constructor makes it.
std::unique_ptr<OsselLangInterface> CreateOsselLangInterface(EditorHost* editor);
