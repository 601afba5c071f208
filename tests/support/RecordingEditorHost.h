// A recording script editor for the language-service tests: it holds a
// text, the indicator list and style runs the service writes, the
// annotations, and a colour theme of named styles (style i + 1 for the i-th
// name; 0 for a name the theme lacks). Header only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ossel/sema/EditorHost.h"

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

  // The text of a byte range.
  std::string Slice(int64_t start, int64_t end) const {
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  }

  std::string text;
  std::vector<EditorIndicator> indicators;
  std::vector<EditorStyleRun> runs;
  std::vector<std::string> annotations;
  int32_t annotationClears = 0;
  std::vector<std::string> themeStyles = {"error",       "warning", "scope",   "string",    "field",
                                          "knownglobal", "keyword", "comment", "foreground"};
};
