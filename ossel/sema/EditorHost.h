// EditorHost: what the Ossel language service reads from and writes into the
// script editor it serves. The editor's text is UTF-8 and every position is
// a byte offset in it. The service replaces the editor's style runs and its
// error indicators on each analysis, adds and removes highlight indicators
// on hover, and clears or adds annotation texts; the editor draws them.
// While the user types, the service edits the text (indentation, accepted
// completions), moves the caret, and drives the completion popup (a list
// box in a scroll pane over the service's rows) and the call-tip tooltip;
// the editor places both at its caret and draws them with its skin.
//
// The script editor of the developer windows implements this; the tests use
// a recording one (tests/support/RecordingEditorHost.h). The service holds
// the host without owning it and calls it on the thread that calls the
// service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A mark under a byte range [start, end) of the text: a diagnostic (hasMessage
// 1, its message shown by the editor) or a highlight without message.
struct EditorIndicator {
  int64_t start = 0;
  int64_t end = 0;
  int32_t style = 0;
  uint8_t hasMessage = 0;
  std::string message;
  bool operator==(const EditorIndicator&) const = default;
};

// The text of [start, end) drawn in one style.
struct EditorStyleRun {
  int64_t start = 0;
  int64_t end = 0;
  int32_t style = 0;
  uint8_t flag = 0;
  bool operator==(const EditorStyleRun&) const = default;
};

// An editor event as the event hook sees it.
enum class EEditorEventType : int32_t { KeyPress = 2, KeyRelease = 4, TextInput = 22 };
inline constexpr int32_t kEditorKeyEscape = 36;
inline constexpr int32_t kEditorKeyTab = 60;
inline constexpr int32_t kEditorKeyUp = 73;
inline constexpr int32_t kEditorKeyDown = 74;
struct EditorEvent {
  EEditorEventType type = EEditorEventType::KeyPress;
  int32_t key = 0;
};
// Sees every event before the editor; false consumes it.
using EditorEventHook = std::function<bool(const EditorEvent&)>;

// The rows of the completion popup, which its list box reads.
class PopupRows {
 public:
  virtual int32_t GetCount() const = 0;
  virtual std::string GetText(int32_t row) const = 0;
  // The list's selection changed (a click, or a key passed to the list).
  virtual void OnSelectionChanged() = 0;
  // Draws a row whose rectangle starts at (x, y), after the list drew its
  // face; the text goes at x + textX, its first line at y + textY.
  virtual void DrawRow(int32_t row, int32_t x, int32_t y, int32_t textY) = 0;

 protected:
  ~PopupRows() = default;
};

class EditorHost {
 public:
  // The whole text.
  virtual const std::string& Text() const = 0;
  // The indicator list, kept sorted by start (the service inserts in order).
  virtual std::vector<EditorIndicator>& Indicators() = 0;
  // The style runs, in text order.
  virtual std::vector<EditorStyleRun>& StyleRuns() = 0;
  // Removes every annotation.
  virtual void ClearAnnotations() = 0;
  virtual void AddAnnotation(const std::string& text) = 0;
  // The style index of a colour-theme name; 0 for a name the theme lacks.
  virtual int32_t LookUpStyle(std::string_view name) const = 0;

  // The caret; while the user types the selection is empty at it.
  virtual int64_t Caret() const = 0;
  // Puts the caret and both selection bounds at a position.
  virtual void SetCaret(int64_t position) = 0;
  virtual void InsertText(int64_t position, std::string_view text) = 0;
  virtual void EraseText(int64_t position, int64_t length) = 0;
  // Tells the editor the text changed at a position by a signed byte count.
  virtual void NotifyTextChanged(int64_t position, int64_t delta) = 0;
  virtual void MakeCaretVisible() = 0;
  virtual void Relayout() = 0;
  // Fires the editor's change callbacks.
  virtual void EmitChanged() = 0;
  // Restyles the text, which calls the service's OnStyle.
  virtual void Restyle() = 0;

  // Events: the hook (replacing any earlier one), an event sent to the
  // editor itself, the keyboard focus.
  virtual void SetEventHook(EditorEventHook hook) = 0;
  virtual void SendEvent(const EditorEvent& event) = 0;
  virtual void Focus() = 0;

  // The completion popup over `rows` (made once; the rows outlive it).
  virtual void CreatePopup(PopupRows& rows) = 0;
  // Adds it as the topmost window at the caret, sized for its rows, with
  // every row's cached text dropped.
  virtual void ShowPopup() = 0;
  virtual void HidePopup() = 0;
  virtual void ClearPopupSelection() = 0;
  // Selects a row without telling the rows.
  virtual void SelectPopupRow(int32_t row) = 0;
  // The selected row, -1 for none.
  virtual int32_t PopupSelection() const = 0;
  // A key for the list (Up, Down): it moves the selection, stopping at the
  // ends, and tells the rows.
  virtual void PassEventToPopup(const EditorEvent& event) = 0;
  // The call-tip tooltip at the caret.
  virtual void ShowTooltip(const std::string& text) = 0;
  virtual void HideTooltip() = 0;
  // The skin's UI scale and one of its icons drawn at (x, y) with a tint.
  virtual float UiScale() const = 0;
  virtual void DrawIcon(std::string_view name, int32_t x, int32_t y, uint32_t tint) = 0;
  // A popup row's text at (x, y), coloured by the runs (colours as 0xRRGGBB
  // in their style fields) where they lie, in the row's face colour
  // elsewhere.
  virtual void DrawPopupText(const std::string& text, int32_t x, int32_t y,
                             const std::vector<EditorStyleRun>& colours) = 0;

 protected:
  ~EditorHost() = default;
};
