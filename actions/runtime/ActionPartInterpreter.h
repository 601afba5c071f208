// The action-part interpreter: ExecuteActionParts runs the parts of one
// running action from its stored part index until a part waits, the action
// is paused or the list ends; the If / else-if / Else branches, disabled
// parts, the hooks scripts put on commands (Ossel hooks, Lua hooks called as
// "ActionHook"), plugin parts for ids without a handler, cutscene skipping
// and the guard against endless loops (10,000 parts in one call) live here.
// Commands are run through the command table (ActionPartCommandTable.h);
// TActionPartCall is what a handler sees and may change.
//
// All of an action's progress is in its ActiveAction object; the interpreter
// keeps per call only the position, the counter and the branch state.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actions/runtime/DirectFields.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/IntHashMap.h"

class TActionPartCommandTable;
class TActionPartHooks;
class TGAction;
struct TScriptObject;
struct TSkipRecord;

// More parts than this in one call without a wait end the action.
inline constexpr int32_t kMaxPartsWithoutPause = 10000;

// Runs the action's parts (see above). `record` may be null when `skip` is
// false.
void ExecuteActionParts(TGAction* action, int32_t frameTimeMs, bool skip, TSkipRecord* record);
// The same with the process-wide command table and hooks handed in (the
// per-frame pass looks them up once for all its actions).
void ExecuteActionParts(const TActionPartCommandTable& table, const TActionPartHooks& hooks, TGAction* action,
                        int32_t frameTimeMs, bool skip, TSkipRecord* record);

// One part being executed, as its handler sees it. A handler that neither
// waits nor moves lets the interpreter go on with the next part.
class TActionPartCall {
 public:
  // `fields` are the direct reads of `parts`, in the same order.
  TActionPartCall(TGAction& action, TPellucineObject& activeAction, TPellucineObject* game,
                  const TPellucineObjectList& parts, const std::vector<TPartFields>& fields, int32_t frameTimeMs,
                  bool skip, TSkipRecord* record)
      : mAction(action),
        mActive(activeAction),
        mGame(game),
        mParts(parts),
        mFields(fields),
        mPartCount(static_cast<int32_t>(parts.Size())),
        mFrameTime(frameTimeMs),
        mSkip(skip),
        mRecord(record) {}

  // The part and its fields (Link, AltLink, Int, AltInt, AltInt2, Path,
  // String).
  TPellucineObject& Part() const { return *mParts.At(static_cast<size_t>(mPosition)); }
  TPelObjRef PartRef() const { return TPelObjRef::FromPointer(&Part()); }
  // The part's most read fields, read directly.
  const TPartFields& Fields() const { return mFields[static_cast<size_t>(mPosition)]; }
  int32_t Int() const { return Fields().Int(); }
  int32_t AltInt() const { return Fields().AltInt(); }
  int32_t AltInt2() const { return Fields().AltInt2(); }
  // Link's object without taking a reference; null when empty.
  TPellucineObject* LinkedObject() const { return Fields().LinkedObject(); }
  TPelObjRef Link() const { return TPelObjRef::FromPointer(LinkedObject()); }
  TPelObjRef AltLink() const;
  std::u16string String() const;

  TGAction& Action() const { return mAction; }
  TPellucineObject& ActiveAction() const { return mActive; }
  TPelObjRef ActiveActionRef() const { return TPelObjRef::FromPointer(&mActive); }
  // The Game object; a null handle when the action's database has none.
  TPelObjRef Game() const { return TPelObjRef::FromPointer(mGame); }
  int32_t FrameTime() const { return mFrameTime; }
  bool Skip() const { return mSkip; }
  TSkipRecord* Record() const { return mRecord; }

  // ActionActionPartStarted of the ActiveAction.
  bool IsStarted() const;
  void SetStarted(bool started);

  // The part runs again in the next frame; the action stays on it.
  void Wait() { mWait = true; }
  // An If's result: a condition that does not hold skips to the first Else
  // or else-if of its level, or past its Endif.
  void Holds(bool holds) {
    if (!holds) SkipToMatchingEndif(false);
  }
  // Passes over the branch that begins at this part (an If or an Else):
  // toEndif false stops on an Else or else-if of the same level, which then
  // runs; true (and any branch end) stops on the matching Endif.
  void SkipToMatchingEndif(bool toEndif);
  // Continues at a part (0-based) in this call; outside the list the action
  // ends (ActionActionPartIndex -1).
  void JumpTo(int32_t target);
  // Ends this call at once (the game quits): no further part runs, the
  // action stays on this part, and the end of the call neither finishes the
  // action nor ends its cutscene.
  void EndCall() {
    mWait = true;
    mEnded = true;
  }

  int32_t Position() const { return mPosition; }
  int32_t PartCount() const { return mPartCount; }

  // A StopDialog part ran earlier in this call (a StartDialog after it in
  // the same call starts nothing).
  void NoteDialogStopped() { mDialogStopped = true; }
  bool WasDialogStopped() const { return mDialogStopped; }

 private:
  friend class TInterpreterRun;
  bool AtEnd() const { return mPosition >= PartCount(); }
  // One step forward: position and ActionActionPartIndex.
  void Advance();

  TGAction& mAction;
  TPellucineObject& mActive;
  TPellucineObject* mGame;
  const TPellucineObjectList& mParts;
  const std::vector<TPartFields>& mFields;
  int32_t mPartCount;  // the list stays as it is during a call
  int32_t mFrameTime;
  bool mSkip;
  TSkipRecord* mRecord;
  int32_t mPosition = 0;
  bool mWait = false;
  bool mMoved = false;
  bool mElsePending = false;
  bool mDialogStopped = false;
  bool mEnded = false;
};

// The hooks scripts put on command ids and the plugin action parts. The
// Ossel and Lua hook maps are chained maps of 128 buckets; the plugin parts
// are registered at game load. Process-wide (TProcessWide, made on first
// use); a test swaps in a fresh one.
class TActionPartHooks {
 public:
  TActionPartHooks();
  // Ossel: one script reference is held while the hook is registered; null
  // removes the entry (and drops the reference).
  void RegisterScriptHook(int32_t command, TScriptObject* hook);
  TScriptObject* FindScriptHook(int32_t command) const;
  // Some Ossel or Lua hook is registered.
  bool HasHooks() const { return mScriptCount + mLuaCount > 0; }
  // Lua: the name of a global function; an empty name removes the entry.
  void RegisterLuaHook(int32_t command, const std::string& name);
  // Null when none.
  const std::string* FindLuaHook(int32_t command) const;
  // Plugins: a Lua registry reference per command id.
  void RegisterPluginPart(int32_t command, int32_t reference);
  bool FindPluginPart(int32_t command, int32_t& reference) const;
  void ClearPluginParts();

 private:
  IntHashMap mScriptIndex;  // command -> position in mScriptHooks
  std::vector<TScriptObject*> mScriptHooks;
  int32_t mScriptCount = 0;
  IntHashMap mLuaIndex;  // command -> position in mLuaHooks
  std::vector<std::string> mLuaHooks;
  int32_t mLuaCount = 0;
  IntHashMap mPlugins;  // command -> registry reference
};

TActionPartHooks& ActionPartHooks();
// The Ossel function RegisterActionPartHook and the Lua function
// registerActionPartHook.
void RegisterActionPartHook(int32_t command, TScriptObject* hook);
void RegisterLuaActionPartHook(int32_t command, const std::string& name);
