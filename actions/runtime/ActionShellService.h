// The game control as the running actions call it: savegame slots, the
// cutscene skip's finishing steps (walks, scrolling, the command state, the
// change to the recorded character and scene, the scene control's pending
// request) and the object tweens of the value commands.
//
// The game control (the shell, above this library) fills the `actionShell`
// slot of the services record (foundation/Services.h); ActionShell() answers
// it or, while there is none, the neutral one: no savegame exists, nothing
// walks or scrolls, no tween runs. The current character, scene, object and
// command are read from the Game object's fields, which the game control
// keeps, not through here.
//
// Main thread only.
#pragma once

#include <cstdint>

class TPelObjRef;

// One linear tween of a field: from -> to over `durationMs` (the y pair is
// 0 -> 0 for a scalar field).
struct TActionTween {
  double fromX = 0.0;
  double toX = 0.0;
  double fromY = 0.0;
  double toY = 0.0;
  int32_t durationMs = 0;
};

class TActionShellService {
 public:
  virtual ~TActionShellService() = default;
  // -1 the savegame selected in the current scene, -2 the one shown under
  // the mouse, -3 any savegame file, 0 or more that slot; false for other
  // negative values.
  virtual bool SavegameExists(int32_t /*which*/) { return false; }
  // Every walking character arrives at once; the scroll position becomes
  // its target at once.
  virtual void FinishWalking() {}
  virtual void FinishScrolling() {}
  // Clears the selected command, the used item and the saved object.
  virtual void ResetCommandState() {}
  // Makes the character current and changes to the scene (none: the
  // character's scene).
  virtual void ChangeCharacter(const TPelObjRef& /*character*/, bool /*fade*/, const TPelObjRef& /*scene*/) {}
  virtual void ResetPendingRequest() {}
  // Runs the tween on the object's field each frame, replacing a running
  // tween of the same object and field.
  virtual void AddObjectTween(const TPelObjRef& /*object*/, int32_t /*fieldId*/, const TActionTween& /*tween*/) {}
};

TActionShellService& NeutralActionShell();
// The installed game control, else the neutral one.
TActionShellService& ActionShell();
