// The small value-text parsers: sizes, hex colours, leading numbers, wide
// integers, the XML attribute parsers and the developer-host option.
#include <cstdint>
#include <string>

#include "foundation/DebuggerLink.h"
#include "foundation/Format.h"
#include "foundation/Geometry.h"
#include "foundation/TextConvert.h"
#include "foundation/ValueText.h"
#include "foundation/XmlReader.h"
#include "fuzz/FuzzSupport.h"

// Runs one input through two groups of parsers: the first reads the bytes converted to UTF-16, the
// second reads the raw bytes as a begin/end range. Only the size parser's result is checked; the
// other results are dropped, so those calls just have to get through any input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 4096) return 0;
  const std::u16string text = FromUtf8(fuzz::Bytes(data, size));
  // Negative start values make the check below fail if ParseSizeText returns true without writing
  // both.
  int32_t width = -7, height = -7;
  if (ParseSizeText(text, width, height)) fuzz::Check(width >= 0 && height >= 0, "sizes are not negative");
  TColor colour;
  ParseHexColour(text, colour);
  TextToFloat(text);
  TextToInt(text);
  const char16_t* end = nullptr;
  ParseWideInt(text.c_str(), &end);

  const char* begin = reinterpret_cast<const char*>(data);
  ParseXMLBool(begin, begin + size);
  ParseXMLFloat(begin, begin + size);
  ParseXMLInt(begin, begin + size);
  ParseXMLText(begin, begin + size);
  ParseXMLPath(begin, begin + size);

  std::string host;
  DebuggerHostFromOption(text, host);
  return 0;
}
