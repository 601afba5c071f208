/*
 * Turns the savegame files of a directory into an ascending list of distinct numbers. The wildcard
 * gives a rough choice of names, a strict parse drops those without a usable number, and the rest
 * are sorted and thinned out.
 */
#include "scene/services/SceneSavegames.h"

#include <algorithm>
#include <string_view>

#include "foundation/FileSystem.h"

namespace {

constexpr std::u16string_view kPrefix = u"savegame";

// The number in "savegame<digits>.<anything>"; -1 when the text between the
// prefix and the first "." is empty, holds anything but digits or does not
// fit 31 bits.
int32_t NumberOf(std::u16string_view name) {
  if (name.size() < kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return -1;
  std::u16string_view digits = name.substr(kPrefix.size());
  digits = digits.substr(0, std::min(digits.find(u'.'), digits.size()));
  // At most nine digits, leading zeros included, so the largest value is 999999999 and the
  // multiplication below cannot overflow.
  if (digits.empty() || digits.size() > 9) return -1;
  int32_t number = 0;
  for (const char16_t c : digits) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c - u'0');
  }
  return number;
}

}  // namespace

bool ListSavegameNumbersIn(const std::u16string& directory, std::vector<int32_t>& numbers) {
  numbers.clear();
  wxDir dir;
  if (directory.empty() || !dir.Open(directory)) return false;
  std::u16string name;
  for (bool more = dir.GetFirst(name, u"savegame*.*", kDirFilesOnly); more; more = dir.GetNext(name)) {
    const int32_t number = NumberOf(name);
    if (number >= 0) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  // unique drops only neighbouring equals, hence the sort first; "savegame7.a" and "savegame007.b"
  // both give 7.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return !numbers.empty();
}
