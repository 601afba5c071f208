// The script function names of the two animation hooks, AnimationStartedHook
// and AnimationStoppedHook: kept for the whole process (TProcessWide), empty
// at start (no call while a name is empty). The script command that
// registers event handlers sets them, savegames store and restore them.
//
// Main thread only.
#pragma once

#include <string>

#include "foundation/ProcessWide.h"

struct TAnimationHookNames {
  std::u16string started;
  std::u16string stopped;
};

inline TAnimationHookNames& AnimationHooks() { return TProcessWide<TAnimationHookNames>::Instance(); }
