/*
 * Keeps one process-wide record whose slots start empty; installing copies over it whole.
 */
#include "graphicslib/GraphicsServices.h"

namespace {
TGraphicsServices gServices;
}

TGraphicsServices& GraphicsServices() { return gServices; }

void InstallGraphicsServices(const TGraphicsServices& services) { gServices = services; }
