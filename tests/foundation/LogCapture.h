// Test helper: installs a temporary log file for one scope and reads back
// what was logged (every level that passes the threshold, from any thread).
// With a level it also sets the threshold for the scope.
//   TLogCapture log(2);
//   ...
//   EXPECT_TRUE(log.Contains("Failed to load ped file"));
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "tests/foundation/LogLevelScope.h"

// The text of a log line after its time prefix ("h:mm:ss.mmm: ", the hour
// one or two digits); a line without that prefix comes back whole.
inline std::string LogLineText(const std::string& line) {
  const size_t mark = line.find(": ");
  if (mark != 11 && mark != 12) return line;
  const size_t colon = mark - 10;  // the colon after the hour
  const char* shape = ":##:##.###";
  for (size_t i = 0; i < 10; ++i) {
    const char c = line[colon + i];
    if (shape[i] == '#' ? (c < '0' || c > '9') : c != shape[i]) return line;
  }
  for (size_t i = 0; i < colon; ++i)
    if (line[i] < '0' || line[i] > '9') return line;
  return line.substr(mark + 2);
}

class TLogCapture {
 public:
  TLogCapture() : mFile(std::tmpfile()) { SetLogFile(&mFile); }
  explicit TLogCapture(int32_t level) : TLogCapture() { mLevel.emplace(level); }
  ~TLogCapture() {
    SetLogFile(nullptr);
    if (mFile) std::fclose(mFile);
  }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  // Everything logged since the capture began.
  std::string Text() const {
    std::string text;
    if (!mFile) return text;
    std::fflush(mFile);
    const long end = std::ftell(mFile);
    if (end <= 0) return text;
    std::rewind(mFile);
    text.resize(static_cast<size_t>(end));
    text.resize(std::fread(text.data(), 1, text.size(), mFile));
    std::fseek(mFile, 0, SEEK_END);
    return text;
  }
  bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }

  // The lines logged since the last Take (or since the capture began).
  std::vector<std::string> Take() {
    const std::string text = Text();
    std::vector<std::string> lines;
    size_t start = mTaken;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    mTaken = text.size();
    return lines;
  }
  // The same lines, each without its time prefix.
  std::vector<std::string> TakeTexts() {
    std::vector<std::string> texts = Take();
    for (std::string& text : texts) text = LogLineText(text);
    return texts;
  }
  // How many of the lines not yet taken contain `part`; takes them.
  int Count(const std::string& part) {
    int n = 0;
    for (const std::string& line : Take()) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  std::FILE* mFile;
  size_t mTaken = 0;
  std::optional<TLogLevelScope> mLevel;
};
