// Code completion of the language service: the rows of the completion popup
// (members after ".", enumeration values after "case ", visible names, types
// and keywords on a begun word, override and interface stubs), their order,
// and the texts of parameter lists that stubs and call tips show. The
// popup's behaviour lives in OsselLangInterface (OsselCompletion.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ossel/sema/EditorHost.h"

class FunctionDef;
class IFunctionDef;
class INode;
class OsselLangInterface;

enum class CompletionKind : int32_t {
  Class = 0,
  Enum = 1,       // also keywords
  Interface = 2,
  Local = 3,      // also globals and stubs
  Method = 4,
  Var = 5,
};

struct CompletionEntry {
  std::string text;    // inserted on acceptance (a stub's text is made then)
  std::string detail;  // shown in grey after the text
  CompletionKind kind = CompletionKind::Local;
  INode* payload = nullptr;  // the FunctionDef to override or IFunctionDef to implement
  std::string display;       // text, a space, detail: made at the first draw
  // A stub's first line up to its ")", made with the entry: the payload
  // belongs to the analysis, which the next keystroke replaces.
  std::string stub;
};

inline CompletionEntry MakeEntry(std::string text, std::string detail, CompletionKind kind) {
  CompletionEntry entry;
  entry.text = std::move(text);
  entry.detail = std::move(detail);
  entry.kind = kind;
  return entry;
}

// Case-insensitive order of the texts (bytes compared upper-cased; a prefix
// first).
bool CompareEntriesNoCase(const CompletionEntry& a, const CompletionEntry& b);

// Appends the parameters of a function ("int x, float y"), from parameter 1
// of an instance call (0 is "this") or 0 of a call on a type; a function
// without parameter nodes (a native) writes its signature's types as
// "int a1".
void AppendParameterList(std::string& text, const FunctionDef& function, bool callOnType);
void AppendParameterList(std::string& text, const IFunctionDef& function, bool callOnType);

// The first line of a stub up to its ")": "override R f(params" for a
// virtual method, "R f(params" for an interface method.
std::string StubHead(const INode& payload);

// The entry of a class member as member completion lists it; false for a
// member that gets none (a variable without a type).
bool MemberEntry(const std::string& name, INode* member, CompletionEntry& entry);

// Appends the names visible from a node: it and its parents in turn.
void CollectScopeEntries(INode* node, std::vector<CompletionEntry>& entries);

// The popup's rows: the entries, drawn with the kind's icon and the detail
// in grey.
class AutocompleteData : public PopupRows {
 public:
  static constexpr uint32_t kDetailColour = 0x666666;

  AutocompleteData(OsselLangInterface& service, EditorHost& editor);

  int32_t GetCount() const override { return static_cast<int32_t>(entries.size()); }
  std::string GetText(int32_t row) const override;
  void OnSelectionChanged() override;
  void DrawRow(int32_t row, int32_t x, int32_t y, int32_t textY) override;

  uint8_t suppress = 0;  // set while the service forwards Up and Down
  std::vector<CompletionEntry> entries;
  std::vector<EditorStyleRun> textStyles;  // the grey detail of the row drawn
  const std::array<const char*, 6>& Icons() const { return *mIcons; }

 private:
  OsselLangInterface& mService;
  EditorHost& mEditor;
  const std::array<const char*, 6>* mIcons;
};
