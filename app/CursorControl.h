// The cursor control of the master control, as far as the per-frame update
// uses it: whether the cursor shows its active form, and whether the player
// may interact (false while a cutscene or a blocking action runs). Cursor
// pictures, items at the cursor and drawing come with the cursor issue.
#pragma once

class TCursorControl {
 public:
  void SetCursorActive() { mActive = true; }
  void SetCursorInactive() { mActive = false; }
  bool IsCursorActive() const { return mActive; }

  bool IsInteractionEnabled() const { return mInteraction; }
  void SetInteractionEnabled(bool enabled) { mInteraction = enabled; }

 private:
  bool mActive = false;
  bool mInteraction = true;
};

// The game-controller manager; controllers and haptics come with their issue.
class TGameController {};
