// UTF-8 <-> UTF-16 conversion: the counting and the writing passes must agree,
// strict mode must refuse exactly what the lenient one drops, and whatever
// decodes must encode again.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 1 << 20) return 0;
  const char* src = reinterpret_cast<const char*>(data);
  const int32_t count = static_cast<int32_t>(size);

  for (int32_t flags : {int32_t(0), int32_t(kUtfCompose), int32_t(kUtf8Strict)}) {
    const int32_t need = Utf8ToUtf16(flags, src, count, nullptr, 0);
    if (need < 0) {
      fuzz::Check(flags == kUtf8Strict, "only strict conversion refuses");
      continue;
    }
    std::vector<char16_t> wide(static_cast<size_t>(need) + 1);
    const int32_t wrote = Utf8ToUtf16(flags, src, count, wide.data(), need + 1);
    fuzz::Check(wrote == need, "counted and written UTF-16 lengths agree");
    // One unit short must report the short output, not write past it.
    // (Capacity 0 would be the counting pass.)
    if (need > 1) {
      std::vector<char16_t> tight(static_cast<size_t>(need) - 1);
      fuzz::Check(Utf8ToUtf16(flags, src, count, tight.data(), need - 1) == -1, "short output is -1");
    }
    const int32_t composed = Utf8ToUtf16Composed(flags, src, count, nullptr, 0);
    if (composed >= 0) {
      std::vector<char16_t> c(static_cast<size_t>(composed) + 1);
      Utf8ToUtf16Composed(flags, src, count, c.data(), composed + 1);
    }

    // Back to UTF-8, then to UTF-16 again: a decoded text without lone
    // surrogates (three-byte surrogates are let through on purpose) survives
    // the round trip unchanged.
    const int32_t bytes = Utf16ToUtf8(kUtf16Strict, wide.data(), wrote, nullptr, 0);
    if (bytes >= 0) {
      std::string back(static_cast<size_t>(bytes) + 1, '\0');
      fuzz::Check(Utf16ToUtf8(kUtf16Strict, wide.data(), wrote, back.data(), bytes + 1) == bytes,
                  "counted and written UTF-8 lengths agree");
      back.resize(static_cast<size_t>(bytes));
      if (flags == 0) {
        fuzz::Check(FromUtf8(back) == std::u16string(wide.data(), static_cast<size_t>(wrote)),
                    "UTF-8 round trip");
      }
    }
  }

  // The input read as UTF-16 units, unpaired surrogates included.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  const std::string utf8 = ToUtf8(units);
  const int32_t strict = Utf16ToUtf8(kUtf16Strict, units.data(), static_cast<int32_t>(units.size()), nullptr, 0);
  if (strict >= 0) fuzz::Check(FromUtf8(utf8) == units, "valid UTF-16 round trip");
  std::u16string assigned;
  AssignFromUtf8(assigned, std::string(src, size).c_str());
  AppendUtf8(assigned, utf8.c_str());
  std::string narrow;
  AssignUtf16AsUtf8(narrow, units.c_str());

  // Sequence by sequence, as the readers that walk UTF-8 themselves do.
  const uint8_t* pos = data;
  const uint8_t* end = data + size;
  while (pos < end) {
    const uint8_t lead = *pos++;
    const int32_t length = Utf8SequenceLength(lead);
    fuzz::Check(length >= 1 && length <= 4, "sequence length");
    if (lead >= 0x80) {
      const uint8_t* before = pos;
      DecodeUtf8Char(lead, pos, end);
      fuzz::Check(pos >= before && pos <= end, "decoder stays in the text");
    }
  }
  return 0;
}
