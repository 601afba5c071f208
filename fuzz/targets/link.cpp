// The developer-link frame reader: the tool's bytes arrive over one end of a
// socket pair, which then closes, and every frame is taken until none is
// left. The closed link cannot be re-made (no host), so it ends there.
#include <cstdint>
#include <string>

#include "foundation/DebuggerLink.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  fuzz::TSocketPairInput input(data, size);
  if (!input.Ready()) return 0;

  DebuggerLink link;
  link.SetLostHandler(&fuzz::KeepProcessOnLostLink);
  link.AdoptSocket(input.Take());
  size_t taken = 0;
  for (;;) {
    std::string payload;
    const int32_t type = link.ReceiveMessage(payload);
    if (type == kLinkNoMessage) {
      if (!link.IsConnected()) break;
      continue;
    }
    taken += 8 + payload.size();
    fuzz::Check(taken <= size, "frames come from the bytes sent");
    link.SendCode(type);  // the answer goes to the closed end
  }
  link.Disconnect();
  return 0;
}
