// Line files read from disk, each line split by the tokenizer as the readers
// of tab-separated and semicolon-separated lines do.
#include <cstdint>
#include <string>

#include "foundation/LineFile.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const fuzz::TScratchFile scratch("linefile.txt");
  if (!scratch.Write(data, size)) return 0;
  LineFile file;
  if (!file.Open(FromUtf8(scratch.Path()))) return 0;
  for (size_t i = 0; i < file.GetLineCount(); ++i) {
    for (char16_t delimiter : {u'\t', u';'}) {
      StringTokenizer tokens(file.GetLine(i), delimiter);
      while (tokens.HasMoreTokens()) tokens.GetNextToken();
      tokens.GetNextToken();
    }
  }
  size_t walked = 0;
  for (file.GetFirstLine(); !file.Eof(); file.GetNextLine()) {
    fuzz::Check(++walked <= file.GetLineCount(), "the line walk ends");
  }
  return 0;
}
