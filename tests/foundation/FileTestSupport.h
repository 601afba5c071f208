// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Log.h"

// Tests build paths with operator/ for standard library calls and with Wide for the engine's own
// functions. The directory lives exactly as long as the object, so files opened in it should be
// declared after it and are then closed first.
class TTestTempDir {
 public:
  TTestTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pel-files-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // pattern holds the real name only after success.
    if (::mkdtemp(pattern.data())) mPath = pattern;
  }
  ~TTestTempDir() {
    std::error_code ignored;
    // A test may have taken away rights on the directory, and its entries cannot be deleted
    // without them. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(mPath, ignored);
  }
  // Two copies would both remove the same directory.
  TTestTempDir(const TTestTempDir&) = delete;
  TTestTempDir& operator=(const TTestTempDir&) = delete;

  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }
  // The same as an engine path.
  std::u16string Wide(const std::string& name = std::string()) const {
    // Without a name the result is the directory itself, with no trailing slash. Widening is per
    // char, so names must be ASCII.
    const std::string text = name.empty() ? mPath : mPath + "/" + name;
    return std::u16string(text.begin(), text.end());
  }

 private:
  std::string mPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  // Creates missing parent folders, so a test can write "sub/x.txt" directly.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so check existence separately where the
// difference matters.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a test body with the current directory changed, and restores it.
class TCurrentDirScope {
 public:
  // mPrevious is taken before the body changes the directory. A directory that does not exist
  // makes the constructor throw, with the current one unchanged.
  explicit TCurrentDirScope(const std::string& dir) : mPrevious(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~TCurrentDirScope() {
    std::error_code ignored;
    std::filesystem::current_path(mPrevious, ignored);
  }

 private:
  std::filesystem::path mPrevious;
};

// Collects the lines the logger hands to the error hook (levels 0 and 1).
class TErrorLogCapture {
 public:
  TErrorLogCapture() {
    Lines().clear();
    SetLogErrorHook(&Record);
  }
  // Leaves no hook installed, rather than bringing back an earlier one, so captures must not be
  // nested.
  ~TErrorLogCapture() { SetLogErrorHook(nullptr); }
  bool Contains(const std::string& text) const { return All().find(text) != std::string::npos; }
  std::string All() const {
    std::lock_guard<std::mutex> lock(Mutex());
    std::string all;
    for (const std::string& line : Lines()) all += line + "\n";
    return all;
  }

 private:
  // Static because the hook is a plain function with no object passed to it; captures therefore
  // share one list, which the constructor empties.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static void Record(int, const char* line) {
    // The lock lets a line logged on another thread arrive while All is joining the list.
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(line);
  }
};
