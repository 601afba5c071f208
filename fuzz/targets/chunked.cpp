// The chunked compressed stream of container entries, read plain and as an
// enciphered entry, into the project text form.
#include <cstdint>

#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "storage/internal/ChunkedStream.h"
#include "storage/File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const fuzz::TScratchFile scratch("chunked.bin");
  if (!scratch.Write(data, size)) return 0;
  for (int flags : {int(kEntryChunked), int(kEntryChunked | kEntryEnciphered)}) {
    TFile file;
    if (!file.OpenRead(FromUtf8(scratch.Path()))) return 0;
    file.SetFlags(flags);
    TMemoryBuffer text;
    if (ReadChunkedText(file, u"pw", text)) {
      fuzz::Check(text.GetSize() > 0 && text.GetData()[text.GetSize() - 1] == 0, "text is terminated");
    }
  }
  return 0;
}
