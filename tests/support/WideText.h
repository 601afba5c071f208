// ASCII text of a test as engine text (UTF-16), for paths and names.
#pragma once

#include <string>

namespace test_text {

inline std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace test_text
