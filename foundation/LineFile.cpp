/*
 * Loads a text file into a list of lines or writes such a list out, and splits single strings into
 * tokens. Reading takes the bytes in one go, cuts them at the first NUL and splits them; writing
 * needs a successful Create first.
 */
#include "foundation/LineFile.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "foundation/FileSystem.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"

LineFile::LineFile(const std::u16string& path) : mPath(path) {}

bool LineFile::Open(const std::u16string& path) {
  if (!wxFile::Open(path, EFileOpenMode::Read)) return false;
  const int64_t length = Length();
  if (length <= 0) return false;

  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::exception&) {
    return false;
  }
  size_t done = 0;
  // A read may deliver less than asked and takes at most 32 bits of length, hence the loop. If it
  // stops early, the part already read is used.
  while (done < bytes.size()) {
    const size_t piece = std::min<size_t>(bytes.size() - done, 0xFFFFFFFFu);
    const uint32_t got = Read(bytes.data() + done, static_cast<uint32_t>(piece));
    if (got == 0) break;
    done += got;
  }
  bytes.resize(done);
  // The text ends at a NUL byte inside the file.
  bytes.resize(std::strlen(bytes.c_str()));

  // A UTF-8 byte-order mark (written by some editors) is no part of the
  // first line.
  const char* text = bytes.c_str();
  if (bytes.size() >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;

  SplitUtf8ToWide(text, '\n', mLines);
  for (std::u16string& line : mLines) {
    if (!line.empty() && line.back() == u'\r') line.pop_back();
  }
  return true;
}

bool LineFile::Open() { return Open(mPath); }

bool LineFile::Create(const std::u16string& path) {
  mPath = path;
  return wxFile::Open(path, EFileOpenMode::Write);
}

bool LineFile::Create() { return wxFile::Open(mPath, EFileOpenMode::Write); }

bool LineFile::Exists() const { return FileExists(mPath); }

// Goes on after a failed line, so false can mean a gap in the middle of the file.
bool LineFile::Write() {
  if (!IsOpened() || IsRemote()) return false;
  bool ok = true;
  for (const std::u16string& line : mLines) {
    std::string utf8 = ToUtf8(line);
    if (WriteLine(line) != utf8.size() + 2) ok = false;
  }
  return ok;
}

std::u16string LineFile::GetFirstLine() {
  if (mLines.empty()) return std::u16string();
  mCurrentLine = 0;
  return mLines[0];
}

std::u16string LineFile::GetNextLine() {
  if (mCurrentLine < INT32_MAX) ++mCurrentLine;
  if (static_cast<size_t>(mCurrentLine) < mLines.size()) return mLines[mCurrentLine];
  return std::u16string();
}

StringTokenizer::StringTokenizer(std::u16string text, char16_t delimiter) {
  SplitWide(text.c_str(), delimiter, mTokens);
}

const std::u16string& StringTokenizer::GetNextToken() {
  static const std::u16string kEmpty;
  // The cursor starts at -1 and stops at the token count, so extra calls are harmless.
  if (mCursor < static_cast<int64_t>(mTokens.size())) ++mCursor;
  if (mCursor < static_cast<int64_t>(mTokens.size())) return mTokens[static_cast<size_t>(mCursor)];
  return kEmpty;
}
