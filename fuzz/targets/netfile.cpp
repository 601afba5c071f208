// Network-file replies: the tool's answers (OPEN, READ, EXIS frames, and any
// other frame) arrive over a socket pair before the requests are made; a
// remote file is opened, read in small pieces and closed, and an existence
// question is asked. Once the answers run out the link closes, so no
// exchange waits.
#include <cstdint>
#include <string>

#include "foundation/DebuggerLink.h"
#include "foundation/NetworkFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::TSocketPairInput input(data, size);
  if (!input.Ready()) return 0;

  gDebuggerLink.SetLostHandler(&fuzz::KeepProcessOnLostLink);
  gDebuggerLink.AdoptSocket(input.Take());
  ClearRemoteExistenceCache();
  TRemoteFile file;
  if (RemoteOpen(u"scenes\\one.txt", file)) {
    fuzz::Check(file.length >= 0, "an open file has a length");
    uint8_t piece[7];
    for (int i = 0; i < 16; ++i) {
      const uint32_t n = RemoteRead(file, piece, sizeof piece);
      fuzz::Check(n <= sizeof piece, "a read stays within its buffer");
      if (n == 0) break;
    }
    RemoteClose(file);
  }
  RemoteFileExists(u"scenes\\two.txt");
  RemoteFileExists(u"scenes\\two.txt");  // the cached answer
  gDebuggerLink.Disconnect();
  return 0;
}
