// Shared helpers of the storage tests: the container fixtures written by the
// independent Python writer, captured error lines and small file utilities.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/PasswordCipher.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"

namespace storage_test {

namespace fs = std::filesystem;

// A fresh folder below the system temporary directory, removed at the end.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "pel-storage-XXXXXX").string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (::mkdtemp(text.data())) mPath = text.data();
  }
  ~TTempFolder() {
    std::error_code ignored;
    if (!mPath.empty()) fs::remove_all(mPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }
  std::u16string Wide(const std::string& name) const { return FromUtf8(*this / name); }

 private:
  std::string mPath;
};

// Runs the fixture writer tests/fixtures/<script> once into the build tree and
// answers its folder. CTest runs every test in its own process, so the folder
// is named after the writer's content (a changed writer gets a fresh folder)
// and moved into place whole, so parallel test processes never see half of it;
// `marker` is a file the writer always makes.
inline std::string WritePythonFixtures(const std::string& script, const std::string& prefix,
                                       const std::string& marker) {
  const std::string scriptPath = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/" + script;
  std::ifstream in(scriptPath, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string target =
      std::string(PEL_TEST_BINARY_DIR) + "/" + prefix + std::to_string(std::hash<std::string>{}(text));
  if (fs::exists(target + "/" + marker)) return target;
  std::string pattern = target + "-XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  if (!::mkdtemp(temp.data())) return target;
  const std::string command =
      std::string("\"") + PEL_PYTHON + "\" \"" + scriptPath + "\" \"" + temp.data() + "\"";
  const bool written = std::system(command.c_str()) == 0;
  std::error_code error;
  if (written) fs::rename(temp.data(), target, error);
  if (!written || error) fs::remove_all(temp.data(), error);
  return target;
}

// The folder holding the fixtures of tests/fixtures/make_pel3.py.
inline const std::string& FixtureFolder() {
  static const std::string folder = WritePythonFixtures("make_pel3.py", "storage-fixtures-", "three.pel");
  return folder;
}

inline std::string FixturePath(const std::string& name) {
  const std::string path = FixtureFolder() + "/" + name;
  EXPECT_TRUE(fs::exists(path)) << "fixture missing: " << path;
  return path;
}
inline std::u16string FixtureWide(const std::string& name) { return FromUtf8(FixturePath(name)); }

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}


// A path or text in double quotes, for a shell command line.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

#ifdef PEL_PELTOOL
// The command line of peltool with the given arguments.
inline std::string Peltool(const std::string& args) { return Quoted(PEL_PELTOOL) + " " + args; }
#endif

// The bytes run through the container cipher with the password.
inline std::string Ciphered(std::string bytes, std::u16string_view password) {
  ApplyPasswordCipher(password, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), nullptr);
  return bytes;
}

// Runs a shell command; stdout and stderr land in the given strings.
inline int RunCommand(const std::string& command, std::string& out, std::string& err) {
  static TTempFolder scratch;
  const std::string outPath = scratch / "out";
  const std::string errPath = scratch / "err";
  const std::string line = command + " >\"" + outPath + "\" 2>\"" + errPath + "\"";
  const int status = std::system(line.c_str());
  out = ReadWholeFile(outPath);
  err = ReadWholeFile(errPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace storage_test
