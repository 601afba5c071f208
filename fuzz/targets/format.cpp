// The engine's wide printf over format texts from outside (stored texts and
// games carry them), with a fixed argument list that is safe for every
// conversion: five pointer-sized slots, all the same text (so %s, %p, %c,
// %d and %lld each read a whole slot), and eight doubles. At most five '%'
// are kept, so no conversion reads past the list.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "foundation/Format.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kMaxConversions = 5;

const char16_t kArgument[] = u"argument \u00e9\u266a text";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1 || size > 4096) return 0;
  const int32_t capacity = data[0];
  std::u16string format = FromUtf8(fuzz::Bytes(data + 1, size - 1));
  format.resize(std::char_traits<char16_t>::length(format.c_str()));
  int percents = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && ++percents > kMaxConversions) {
      format.resize(i);
      break;
    }
  }
  const char16_t* s = kArgument;
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::u16string text =
      FormatString(format.c_str(), s, s, s, s, s, 0.0, -1.5, 1e300, -1e-300, inf, nan, -0.0, 123456.789);

  char16_t buffer[257];
  const int32_t n = FormatToBuffer(buffer, capacity, format.c_str(), s, s, s, s, s, 0.0, -1.5, 1e300,
                                   -1e-300, inf, nan, -0.0, 123456.789);
  fuzz::Check(capacity == 0 ? n == 0 : n >= 0 && n < capacity, "buffer count within capacity");
  if (capacity > 0) fuzz::Check(buffer[n] == u'\0', "buffer terminated");

  // The number texts and the wide-text primitives over the same text.
  char16_t number[66];
  const int32_t radix = 2 + capacity % 35;
  IntToText(static_cast<int32_t>(text.size()) - 128, number, radix);
  Int64ToText(std::numeric_limits<int64_t>::min() + capacity, number, radix);
  UInt64ToText(std::numeric_limits<uint64_t>::max() - capacity, number, radix);
  const char16_t* end = nullptr;
  ParseWideInt(format.c_str(), &end);
  fuzz::Check(end >= format.c_str() && end <= format.c_str() + format.size(), "parse end within text");
  std::u16string copy = format;
  LowerWide(copy.data());
  ReverseWide(copy.data());
  CopyWideBounded(buffer, format.c_str(), capacity);
  CompareWideN(copy.c_str(), format.c_str(), static_cast<int32_t>(format.size()));
  return 0;
}
