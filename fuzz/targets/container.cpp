// The "PEL3" container: its directory, then every entry (at most 64) read
// as stored and with every transform its flags name undone.
#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "storage/ComposedFile.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static const fuzz::TScratchFile scratch("container.pel");
  if (!scratch.Write(data, size)) return 0;
  TComposedFile container;
  if (!container.Open(FromUtf8(scratch.Path()), u"pw", -1)) return 0;
  const int count = std::min(container.GetEntryCount(), 64);
  for (int i = 0; i < count; ++i) {
    fuzz::Check(container.GetEntry(i) != nullptr, "every counted entry exists");
    TFile view;
    if (container.OpenEntry(view, u"pic.png#p#-01#00000#", i)) {
      TMemoryBuffer source;
      TMemoryBuffer companion;
      ReadEntrySource(view, source, PictureHeaderKey(view.GetPath()), &companion);
    }
    TMemoryFile memory;
    static_cast<void>(container.ReadEntry(memory, u"x", i));  // only a crash counts
  }
  fuzz::Check(container.GetEntry(container.GetEntryCount()) == nullptr, "no entry past the directory");
  return 0;
}
