/*
 * Hands out the registered action starter, or a neutral one without it.
 */
#include "scene/services/ActionStarter.h"

#include "foundation/Services.h"

TActionStarter& ActionStarter() {
  static TActionStarter neutral;
  TActionStarter* starter = GetServices().actionStarter;
  return starter ? *starter : neutral;
}
