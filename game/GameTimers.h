// TGameTimers: the tweens and timers of the running game. Scripts add
// tweens of a Lua function, of a data object's field or of a Lua variable,
// and timers that run a piece of Lua code, call a script object or call a
// Lua function once their delay has passed; the game control's per-frame
// update advances them all by the frame time (Update).
//
// Owned by the game control (one per game control). The entries own the
// script references they hold (a Lua registry reference, one reference to a
// script object) and give them back when they end or in ReleaseAll, through
// the installed Lua host and script run-time services.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Tween.h"
#include "database/ObjRef.h"

struct TScriptObject;

// A tween whose value goes to a Lua function; the entry owns the reference.
struct FunctionTween {
  TTween tween;
  int32_t reference = -1;
};
// A tween of an int, float or point field of a data object.
struct ObjectTween {
  TTween x;
  TTween y;
  TPelObjRef target;
  int32_t fieldId = -1;
};
// A tween of a Lua variable ("name" or "table.field").
struct VariableTween {
  TTween tween;
  std::string name;
};
struct DelayedScript {
  double delay = 0.0;  // ms
  std::string code;
};
// The entry holds one reference to the object.
struct DelayedObjectCall {
  double delay = 0.0;
  TScriptObject* object = nullptr;
};
// The entry owns the Lua registry reference.
struct DelayedLuaCall {
  double delay = 0.0;
  int32_t reference = -1;
};

class TGameTimers {
 public:
  TGameTimers() = default;
  // Gives back what ReleaseAll did not.
  ~TGameTimers();
  TGameTimers(const TGameTimers&) = delete;
  TGameTimers& operator=(const TGameTimers&) = delete;

  void AddFunctionTween(const TTween& tween, int32_t reference);
  // Nothing for an empty target; replaces a tween of the same object and field.
  void AddObjectTween(const ObjectTween& entry);
  // The object tweens as a savegame restores them, taken as they are.
  void ReplaceObjectTweens(std::vector<ObjectTween> tweens) { mObjectTweens = std::move(tweens); }
  // Replaces a tween of the same variable.
  void AddVariableTween(const TTween& tween, const std::string& name);
  void AddDelayedScript(double delay, const std::string& code);
  void AddDelayedLuaCall(double delay, int32_t reference);
  // Takes a reference to the object.
  void AddDelayedObjectCall(double delay, TScriptObject* object);

  // One frame of dt ms: the function, object and variable tweens advance,
  // then the delayed scripts, object calls and Lua calls count down and run
  // when due, each list in the order its entries were added. An entry added
  // while the lists are walked (by a script they call) runs from the next
  // frame.
  void Update(int32_t dt);
  // Gives back the script references the entries own (function tweens, then
  // delayed Lua calls, then delayed object calls) and empties every list.
  void ReleaseAll();

  const std::vector<FunctionTween>& GetFunctionTweens() const { return mFunctionTweens; }
  const std::vector<ObjectTween>& GetObjectTweens() const { return mObjectTweens; }
  const std::vector<VariableTween>& GetVariableTweens() const { return mVariableTweens; }
  size_t GetTimerCount() const { return mDelayedScripts.size() + mDelayedObjectCalls.size() + mDelayedLuaCalls.size(); }

 private:
  std::vector<VariableTween> mVariableTweens;
  std::vector<FunctionTween> mFunctionTweens;
  std::vector<ObjectTween> mObjectTweens;
  std::vector<DelayedObjectCall> mDelayedObjectCalls;
  std::vector<DelayedScript> mDelayedScripts;
  std::vector<DelayedLuaCall> mDelayedLuaCalls;
  // The lists while they are walked (kept for their capacity).
  std::vector<VariableTween> mWalkVariableTweens;
  std::vector<FunctionTween> mWalkFunctionTweens;
  std::vector<ObjectTween> mWalkObjectTweens;
  std::vector<DelayedObjectCall> mWalkDelayedObjectCalls;
  std::vector<DelayedScript> mWalkDelayedScripts;
  std::vector<DelayedLuaCall> mWalkDelayedLuaCalls;
};
