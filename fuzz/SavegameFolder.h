// The savegame folder of a fuzz target that writes savegames.
#pragma once

#include <sys/stat.h>

#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "game/Savegame.h"

namespace fuzz {

// Savegames go into a scratch folder of `name`, made once for the process.
inline void UseScratchSavegameFolder(const char* name) {
  static const TScratchFile folder(name);
  static const bool made = [] {
    ::mkdir(folder.Path().c_str(), 0700);
    SetSavegameDirectory(FromUtf8(folder.Path()));
    return true;
  }();
  (void)made;
}

}  // namespace fuzz
