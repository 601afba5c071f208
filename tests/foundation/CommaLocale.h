// Test helper: switches LC_NUMERIC to a locale whose decimal separator is a
// comma for one scope. The locale is compiled from a fixture with localedef
// (no system locale needs to be installed); IsActive is false when neither
// that nor an installed German or French locale is available.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

class CommaLocale {
 public:
  CommaLocale() : mSaved(std::setlocale(LC_NUMERIC, nullptr)) {
    static const bool compiled = Compile();
    mActive = (compiled && std::setlocale(LC_NUMERIC, "comma")) ||
              std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    if (mActive && std::localeconv()->decimal_point[0] != ',') {
      std::setlocale(LC_NUMERIC, mSaved.c_str());
      mActive = false;
    }
  }
  ~CommaLocale() { std::setlocale(LC_NUMERIC, mSaved.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  bool IsActive() const { return mActive; }

 private:
  // Parallel test processes all want the locale: each compiles it into a
  // folder of its own and moves that into place whole, so none ever reads a
  // half-written one (the first to arrive wins; the others use its copy).
  static bool Compile() {
    const std::string dir = std::string(PEL_TEST_BINARY_DIR) + "/locales";
    const std::string numeric = dir + "/comma/LC_NUMERIC";
    if (!Exists(numeric)) {
      if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return false;
      std::string temp = dir + "/comma-XXXXXX";
      if (!mkdtemp(temp.data())) return false;
      const std::string command = "localedef -c -i '" + std::string(PEL_TEST_SOURCE_DIR) +
                                  "/tests/fixtures/comma_locale.def' -f ANSI_X3.4-1968 '" + temp +
                                  "/comma' >/dev/null 2>&1";
      // localedef reports the categories the fixture leaves out; what counts
      // is the compiled numeric category.
      (void)std::system(command.c_str());
      if (!Exists(temp + "/comma/LC_NUMERIC") || std::rename((temp + "/comma").c_str(), (dir + "/comma").c_str()) != 0)
        (void)std::system(("rm -rf '" + temp + "/comma'").c_str());
      rmdir(temp.c_str());
    }
    if (!Exists(numeric)) return false;
    return setenv("LOCPATH", dir.c_str(), 1) == 0;
  }
  static bool Exists(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
  }

  std::string mSaved;
  bool mActive = false;
};
