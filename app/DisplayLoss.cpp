#include "app/DisplayLoss.h"

#include <unistd.h>

#include <cstdio>

#include "foundation/Log.h"

// Last: Xlib's macros (Bool, Status, None) would clash with the headers
// above.
#include <X11/Xlib.h>

namespace {

int EndOnDisplayLoss(Display* /*display*/) {
  PEL_LOG_ERROR(u"The connection to the X display was lost; the player ends.");
  std::fflush(nullptr);
  _exit(1);
}

}  // namespace

void InstallDisplayLossHandler() { XSetIOErrorHandler(EndOnDisplayLoss); }
