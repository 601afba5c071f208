/*
 * Looks up the installed text host afresh on each lookup.
 */
#include "scene/text/TextHost.h"

#include "foundation/Services.h"

TTextHost& NeutralTextHost() {
  static TTextHost host;
  return host;
}

TTextHost& TextHost() {
  TTextHost* host = GetServices().textHost;
  return host ? *host : NeutralTextHost();
}

// False exactly when TextHost() falls back.
bool HasTextHost() { return GetServices().textHost != nullptr; }
