// The player's message box, in which the game control shows what the player
// must read and the game's own screens do not say (a failed save or load):
// one process-wide object, TProcessWide<TMessageBox>, which the player
// installs (a box of the system's own kind, closed before the game goes on).
// None in tests unless one installs a fake: nothing is shown.
//
// Main thread only.
#pragma once

#include <string>

#include "foundation/ProcessWide.h"

class TMessageBox {
 public:
  virtual ~TMessageBox() = default;
  virtual void Show(const std::u16string& title, const std::u16string& text) = 0;
};
