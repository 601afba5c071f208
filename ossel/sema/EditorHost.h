// EditorHost: what the Ossel language service reads from and writes into the
// script editor it serves. The editor's text is UTF-8 and every position is
// a byte offset in it. The service replaces the editor's style runs and its
// error indicators on each analysis, adds and removes highlight indicators
// on hover, and clears or adds annotation texts; the editor draws them.
//
// The script editor of the developer windows implements this; the tests use
// a recording one (tests/support/RecordingEditorHost.h). The service holds
// the host without owning it and calls it on the thread that calls the
// service.
#pragma once

#include <cstdint>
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

 protected:
  ~EditorHost() = default;
};
