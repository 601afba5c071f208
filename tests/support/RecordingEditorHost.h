// A recording script editor for the language-service tests: it holds a
// text and a caret, the indicator list and style runs the service writes,
// the annotations, a colour theme of named styles (style i + 1 for the i-th
// name; 0 for a name the theme lacks), and the state of the completion popup
// (a list over the service's rows: visible, selected row) and of the call
// tip. Edits change the text; every other call is appended to `calls`.
// Typing goes through Type(), which inserts a character at the caret and
// calls the service's OnChar as the editor does. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/sema/EditorHost.h"
#include "ossel/sema/LangInterface.h"

class TRecordingEditorHost : public EditorHost {
 public:
  TRecordingEditorHost() = default;
  explicit TRecordingEditorHost(std::vector<std::string> styleNames) : themeStyles(std::move(styleNames)) {}

  const std::string& Text() const override { return text; }
  std::vector<EditorIndicator>& Indicators() override { return indicators; }
  std::vector<EditorStyleRun>& StyleRuns() override { return runs; }
  void ClearAnnotations() override {
    annotations.clear();
    ++annotationClears;
  }
  void AddAnnotation(const std::string& annotation) override { annotations.push_back(annotation); }
  int32_t LookUpStyle(std::string_view name) const override {
    for (size_t i = 0; i < themeStyles.size(); ++i) {
      if (themeStyles[i] == name) return static_cast<int32_t>(i + 1);
    }
    return 0;
  }

  int64_t Caret() const override { return caret; }
  void SetCaret(int64_t position) override { caret = position; }
  void InsertText(int64_t position, std::string_view inserted) override {
    text.insert(static_cast<size_t>(position), inserted);
  }
  void EraseText(int64_t position, int64_t length) override {
    text.erase(static_cast<size_t>(position), static_cast<size_t>(length));
  }
  void NotifyTextChanged(int64_t position, int64_t delta) override {
    calls.push_back("changed " + std::to_string(position) + " " + std::to_string(delta));
  }
  void MakeCaretVisible() override { calls.push_back("caret visible"); }
  void Relayout() override { calls.push_back("relayout"); }
  void EmitChanged() override { calls.push_back("emit"); }
  void Restyle() override {
    calls.push_back("restyle");
    if (service) service->OnStyle();
  }

  void SetEventHook(EditorEventHook newHook) override { hook = std::move(newHook); }
  void SendEvent(const EditorEvent& event) override {
    calls.push_back("event " + std::to_string(static_cast<int32_t>(event.type)) + " " + std::to_string(event.key));
    Offer(event);
  }
  void Focus() override { calls.push_back("focus"); }

  void CreatePopup(PopupRows& popupRows) override {
    rows = &popupRows;
    ++popupsCreated;
  }
  void ShowPopup() override {
    popupVisible = true;
    calls.push_back("show popup");
  }
  void HidePopup() override {
    popupVisible = false;
    calls.push_back("hide popup");
  }
  void ClearPopupSelection() override { selection = -1; }
  void SelectPopupRow(int32_t row) override { selection = row; }
  int32_t PopupSelection() const override { return selection; }
  void PassEventToPopup(const EditorEvent& event) override {
    if (event.type != EEditorEventType::KeyPress || !rows) return;
    const int32_t last = rows->GetCount() - 1;
    if (event.key == kEditorKeyUp) selection = std::max(0, selection - 1);
    if (event.key == kEditorKeyDown) selection = std::min(last, selection + 1);
    rows->OnSelectionChanged();
  }
  void ShowTooltip(const std::string& tip) override {
    tooltip = tip;
    tooltipVisible = true;
  }
  void HideTooltip() override { tooltipVisible = false; }
  float UiScale() const override { return uiScale; }
  void DrawIcon(std::string_view name, int32_t x, int32_t y, uint32_t tint) override {
    calls.push_back("icon " + std::string(name) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(tint));
  }

  void DrawPopupText(const std::string& drawn, int32_t x, int32_t y,
                     const std::vector<EditorStyleRun>& colours) override {
    std::string call = "text " + drawn + " " + std::to_string(x) + " " + std::to_string(y);
    for (const EditorStyleRun& run : colours) {
      call += " [" + std::to_string(run.start) + "," + std::to_string(run.end) + ") " + std::to_string(run.style);
    }
    calls.push_back(call);
  }

  // What the editor does with an event: the hook first; true when the
  // editor itself then handles it (the hook let it through or there is none).
  bool Offer(const EditorEvent& event) { return !hook || hook(event); }
  // A key pressed and released, through the hook.
  bool Key(int32_t key) {
    const bool pressed = Offer({EEditorEventType::KeyPress, key});
    const bool released = Offer({EEditorEventType::KeyRelease, key});
    return pressed && released;
  }
  // Types text character by character at the caret, as the editor does:
  // inserts it, restyles, then tells the service ("\n" arrives as "\r").
  void Type(std::string_view typed) {
    for (char c : typed) {
      const std::string inserted(1, c);
      text.insert(static_cast<size_t>(caret), inserted);
      ++caret;
      if (service) {
        service->OnStyle();
        service->OnChar(c == '\n' ? '\r' : static_cast<unsigned char>(c));
        service->OnUpdateUI();
      }
    }
  }
  // The text of a byte range.
  std::string Slice(int64_t start, int64_t end) const {
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  }
  // The texts of the popup's rows.
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> texts;
    for (int32_t i = 0; rows && i < rows->GetCount(); ++i) texts.push_back(rows->GetText(i));
    return texts;
  }
  std::string SelectedText() const {
    return rows && selection >= 0 && selection < rows->GetCount() ? rows->GetText(selection) : std::string();
  }

  std::string text;
  int64_t caret = 0;
  LangInterface* service = nullptr;  // restyles and typing reach it when set
  std::vector<EditorIndicator> indicators;
  std::vector<EditorStyleRun> runs;
  std::vector<std::string> annotations;
  int32_t annotationClears = 0;
  std::vector<std::string> calls;
  EditorEventHook hook;
  PopupRows* rows = nullptr;
  int32_t popupsCreated = 0;
  bool popupVisible = false;
  int32_t selection = -1;
  std::string tooltip;
  bool tooltipVisible = false;
  float uiScale = 1.0f;
  std::vector<std::string> themeStyles = {"error",       "warning", "scope",   "string",    "field",
                                          "knownglobal", "keyword", "comment", "foreground"};
};
