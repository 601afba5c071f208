// LineFile: a text file read whole into wide-string lines (UTF-8 split at
// line feeds, one carriage return at each line end dropped), or a list of
// lines written back with CR LF ends. StringTokenizer: the fields of one
// text between single delimiter characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/File.h"

class LineFile : public wxFile {
 public:
  explicit LineFile(const std::u16string& path = std::u16string());

  using wxFile::Open;

  // Reads the whole file into the lines; false when it cannot be opened or
  // is empty (the earlier lines are kept then). The path is not stored. The
  // file stays open until the LineFile is destroyed or opened again.
  [[nodiscard]] bool Open(const std::u16string& path);
  [[nodiscard]] bool Open();
  // Stores the path and opens it for writing (created or emptied).
  bool Create(const std::u16string& path);
  bool Create();
  bool Exists() const;

  void AddLine(const std::u16string& line) { mLines.push_back(line); }
  // Every line as UTF-8 and CR LF; false when a write failed.
  [[nodiscard]] bool Write();

  std::u16string GetFirstLine();
  std::u16string GetNextLine();
  // Throws std::out_of_range past the last line.
  std::u16string GetLine(size_t index) const { return mLines.at(index); }
  size_t GetLineCount() const { return mLines.size(); }
  bool Eof() const { return mCurrentLine < 0 || static_cast<size_t>(mCurrentLine) >= mLines.size(); }

  const std::vector<std::u16string>& Lines() const { return mLines; }
  const std::u16string& Path() const { return mPath; }

 private:
  int32_t mCurrentLine = 0;
  std::vector<std::u16string> mLines;
  std::u16string mPath;
};

class StringTokenizer {
 public:
  StringTokenizer(std::u16string text, char16_t delimiter);

  bool HasMoreTokens() const { return mCursor + 1 < static_cast<int64_t>(mTokens.size()); }
  // The next token; past the end one shared empty string.
  const std::u16string& GetNextToken();
  size_t CountTokens() const { return mTokens.size(); }

 private:
  int64_t mCursor = -1;
  std::vector<std::u16string> mTokens;
};
