#include "foundation/AppOptions.h"

bool NetworkFileOption = false;
