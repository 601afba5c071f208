// The skeleton fixtures of tests/anim3d, written once per test program by
// tests/fixtures/make_skeletons.py into a temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include "tests/support/WideText.h"

namespace skeleton_test {

// The folder holding hero.json, hero.atlas, hero4.atlas, arm.json,
// joined.json, joined_plain.json and broken/*.json.
inline const std::string& FixtureDir() {
  // Never destroyed: the exit handler that removes the folder reads it.
  static const std::string* dir = new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pel-skeletons-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::string();
    const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                                "/tests/fixtures/make_skeletons.py\" \"" + pattern + "\"";
    if (std::system(command.c_str()) != 0) return std::string();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FixtureDir(), ignored);
    });
    return pattern;
  }());
  return *dir;
}

inline std::string FixturePath(const std::string& name) { return FixtureDir() + "/" + name; }

using test_text::Wide;

// A text's bytes and length as the skeleton loaders take them.
inline const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
inline int32_t Length(const std::string& text) { return static_cast<int32_t>(text.size()); }

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return bytes.str();
}

}  // namespace skeleton_test
