// The running actions: TGAction, one run of an Action data object, and the
// process-wide running-action list that starts, stops, executes, removes,
// saves, loads and lists them.
//
// Every run has its own object in the ActiveActions table (its ActiveAction),
// made when the run starts and deleted with the TGAction; it holds the run's
// whole progress (part index, started and timer flags, saved value, pause
// time), so a savegame resumes the run exactly. The list owns its TGActions
// in start order; an index from the Action's object id to its position
// answers whether an action runs. Actions are deleted only by
// RemoveFinishedActions and ClearRunningActions, never while one executes.
//
// Informational lines are written only while the console's action trace is
// on (TraceFlags); warnings depend on the log level alone.
//
// Main thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actions/runtime/DirectFields.h"
#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/IntHashMap.h"

class TPellucine;

// What a cutscene skip changes instead of performing it: the character and
// scene to change to afterwards, and the scenes whose background music a
// skipped part changed.
struct TSkipRecord {
  TPelObjRef character;
  TPelObjRef scene;
  std::vector<TPelObjRef> scenes;
};

// The ActiveAction of a run.
class TSAction {
 public:
  explicit TSAction(TPelObjRef activeAction) : mActiveAction(std::move(activeAction)) {}
  virtual ~TSAction() = default;
  const TPelObjRef& GetActiveAction() const { return mActiveAction; }

 protected:
  TPelObjRef mActiveAction;
};

// One running action. It watches its Action data object: a notified change
// of the Action's part list drops the ordered part list it keeps between
// frames.
class TGAction final : public TSAction, private TEventHandlerInterface {
 public:
  TGAction(TPelObjRef activeAction, TPelObjRef action);
  // Deletes the ActiveAction object from the database.
  ~TGAction() override;
  TGAction(const TGAction&) = delete;
  TGAction& operator=(const TGAction&) = delete;

  const TPelObjRef& GetAction() const { return mAction; }
  bool IsActiveAction(const TPelObjRef& object) const;

  void SetPaused(bool paused) { mPaused = paused; }
  bool IsPaused() const { return mPaused; }
  void SetSuspended(bool suspended) { mSuspended = suspended; }
  bool IsSuspended() const { return mSuspended; }
  void SetFinished(bool finished) { mFinished = finished; }
  bool IsFinished() const { return mFinished; }
  void SetExecuting(bool executing) { mExecuting = executing; }
  bool IsExecuting() const { return mExecuting; }
  void SetSceneChanger(bool changer) { mSceneChanger = changer; }
  bool IsSceneChanger() const { return mSceneChanger; }
  void SetPauseElapsed(int32_t ms) { mPauseElapsed = ms; }
  int32_t GetPauseElapsed() const { return mPauseElapsed; }

  // The Action's parts by order number. Kept between calls and read again
  // when the Action's part list was written with notification, when its
  // count changed or after DropParts (the interpreter found a deleted part);
  // never while the action executes (a call keeps the list it started
  // with).
  const TPellucineObjectList& GetParts() {
    if (!mExecuting && PartsAreStale()) ReadParts();
    return mParts;
  }
  // The direct field reads of each part of GetParts, in the same order.
  const std::vector<TPartFields>& GetPartFields() const { return mPartFields; }
  void DropParts() { mPartLinkCount = -1; }
  // ActionActionPartIndex and ActionTimerStarted of the ActiveAction, read
  // directly (the ActiveAction must be there).
  int32_t GetStoredPartIndex() const {
    return ReadInt(*mActiveAction.Get(), mPartIndexField, fid::ActionActionPartIndex);
  }
  bool IsTimerStarted() const { return ReadBool(*mActiveAction.Get(), mTimerField, fid::ActionTimerStarted); }
  // The ActiveAction's name in UTF-8 (the profiler sample's name).
  const std::string& GetSampleName() const { return mSampleName; }
  // Lets go of the ActiveAction without deleting it (a loaded run took it
  // over).
  void ReleaseActiveAction();

 private:
  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override;
  bool PartsAreStale() const {
    if (mPartLinkCount < 0) return true;
    const TPellucineObject* action = mAction.Get();
    return action && ReadLinkCount(*action, mPartListField, fid::ActionActionParts) != mPartLinkCount;
  }
  void ReadParts();

  bool mPaused = false;
  bool mSuspended = false;
  bool mFinished = false;
  bool mExecuting = false;
  bool mSceneChanger = false;
  int32_t mPauseElapsed = 0;
  TPelObjRef mAction;
  TPellucineObjectList mParts;
  std::vector<TPartFields> mPartFields;
  int32_t mPartLinkCount = -1;  // entries of the part list when read; -1: read again
  TDirectField<TLinkList> mPartListField;
  TDirectField<int32_t> mPartIndexField;
  TDirectField<bool> mTimerField;
  std::string mSampleName;
};

// The process-wide running-action list (TProcessWide<TRunningActions>;
// tests swap in a fresh one with TProcessWideScope).
class TRunningActions {
 public:
  TRunningActions();
  ~TRunningActions();
  TRunningActions(const TRunningActions&) = delete;
  TRunningActions& operator=(const TRunningActions&) = delete;

  // Starts the Action unless it runs already; the running instance, null
  // for an empty object.
  TGAction* StartAction(const TPelObjRef& action);
  // Stops the first unfinished action whose Action (byAction) or
  // ActiveAction is `object`.
  void StopAction(const TPelObjRef& object, bool byAction);
  // Executes every action once, also those started meanwhile; the number
  // visited.
  int32_t ExecuteRunningActions(int32_t frameTimeMs, bool skip);
  void RemoveFinishedActions();
  // Deletes every action.
  void ClearRunningActions();

  const std::vector<std::unique_ptr<TGAction>>& GetRunningActions() const { return mActions; }
  bool IsActionRunning(const TPelObjRef& action) const;
  // The indexed run of the Action (finished or not); null when none.
  TGAction* FindRunningAction(const TPelObjRef& action) const;
  // The first run of the Action in list order that has not finished.
  TGAction* FindFirstUnfinished(const TPelObjRef& action) const;
  // The ActiveAction of the Action's run, or the null handle.
  TPelObjRef GetActiveActionOfAction(const TPelObjRef& action) const;
  TPelObjRef FindRunningActionByActiveId(int32_t id) const;
  TPelObjRef FindRunningActionByName(const std::u16string& name) const;
  void CollectActiveActionObjects(TPellucineObjectList& out) const;
  void CollectActiveActionObjects(std::vector<TPelObjRef>& out) const;

  // Runs the game's cutscene action (GameCutsceneAction) in skip mode to
  // its end, then changes to the character and scene it would have left.
  void SkipCutscene(const TPelObjRef& game);
  void SuspendActionsForMenu();
  void ResumeActionsAfterMenu();
  // Before a savegame is written: finished runs are left out, the others
  // keep their pause time.
  void PrepareRunningActionsForSave();
  // After a savegame's data is loaded: the saved runs replace the running
  // ones.
  void LoadRunningActions(TPellucine& database);
  // "No actions running", or "Running Actions:" and three lines per action.
  void DescribeRunningActions(std::vector<std::u16string>& lines) const;

 private:
  void Append(std::unique_ptr<TGAction> action);
  void RebuildIndex();

  std::vector<std::unique_ptr<TGAction>> mActions;
  IntHashMap mIndex;     // Action object id -> position in mActions
  TSkipRecord mRecord;   // handed to the per-frame pass, never filled there
};

// The process-wide list (made on first use).
TRunningActions& RunningActions();

// Shorthands on the process-wide list, under the names the engine calls.
TGAction* StartAction(const TPelObjRef& action);
void StopAction(const TPelObjRef& object, bool byAction);
bool IsActionRunning(const TPelObjRef& action);
TPelObjRef GetActiveActionOfAction(const TPelObjRef& action);
