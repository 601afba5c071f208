/*
 * Keeps the list of action runs and moves each run from start to deletion. StartAction makes an
 * active object in the database and appends a TGAction for it. ExecuteRunningActions then hands
 * each entry to ExecuteActionParts once per pass, and RemoveFinishedActions later deletes the
 * entries marked finished. Stopping and loading only set flags on existing runs, so pointers held
 * during a pass stay valid until the removal step. The list and the id index must change together,
 * because lookups trust positions in the index. Deleting a run can call back into this list, so
 * both are brought into a consistent state before anything is destroyed.
 */
#include "actions/runtime/RunningActions.h"

#include <algorithm>
#include <utility>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/internal/RunLog.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Format.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"

namespace {

constexpr uint32_t kIndexBuckets = 128;
constexpr int32_t kProfileCategoryActions = 4;

// The key is the object id alone, not the whole link, so FindRunningAction compares the full links
// after an index hit.
uint32_t IdKey(const TPelObjRef& action) { return static_cast<uint32_t>(action.GetIdLink().objectId); }

bool SameLink(const TPelObjRef& a, const TPelObjRef& b) { return a.GetIdLink().IsEqual(b.GetIdLink()); }

// "\"%s\" (active id: %d, data id: %d)" with the Action's name, as the
// menu suspension lists its actions.
void TraceRunWithActionName(const TGAction& action) {
  const TRunNames names(action);
  PEL_ACTION_TRACE(u"\"%s\" (active id: %d, data id: %d)", names.actionName.c_str(), names.activeId,
                   names.actionId);
}

}  // namespace

// ---- one run ----

TGAction::TGAction(TPelObjRef activeAction, TPelObjRef action)
    : TSAction(std::move(activeAction)), mAction(std::move(action)) {
  // Registers this run for changes of the Action, which arrive in OnFieldChanged; the destructor
  // must detach the same pointer.
  mAction.AttachScriptObject(this, false);
  // Converted once here, so the profiler needs no text conversion per pass. The active object must
  // therefore carry its name before the run is constructed, as StartAction ensures.
  mSampleName = ToUtf8(mActiveAction.GetName().ToWString());
  if (const TPellucineObject* action = mAction.Get()) mPartListField.Bind(*action, fid::ActionActionParts, eFieldLinkList);
  if (const TPellucineObject* active = mActiveAction.Get()) {
    mPartIndexField.Bind(*active, fid::ActionActionPartIndex, eFieldInt);
    mTimerField.Bind(*active, fid::ActionTimerStarted, eFieldBool);
  }
}

// Detaches first, so the Action no longer refers to this run while it is torn down. An empty
// handle means ReleaseActiveAction gave the object to another run, and it must then survive.
TGAction::~TGAction() {
  mAction.DetachScriptObject(this);
  if (!mActiveAction.IsEmpty()) mActiveAction.DeleteObject();
}

// Also resets the two fields bound to the object given up. Afterwards GetStoredPartIndex and
// IsTimerStarted must not be called, since they dereference the handle; LoadRunningActions marks
// the run finished before it gets here.
void TGAction::ReleaseActiveAction() {
  mActiveAction.Reset();
  mPartIndexField.Reset();
  mTimerField.Reset();
}

bool TGAction::IsActiveAction(const TPelObjRef& object) const {
  return !mActiveAction.IsEmpty() && SameLink(mActiveAction, object);
}

// Marks the list stale without touching it, because the change may come from a part of this very
// run while the interpreter walks mParts. The next GetParts outside execution reads it again.
void TGAction::OnFieldChanged(int32_t fieldId, TPellucineObject*) {
  if (fieldId == fid::ActionActionParts) mPartLinkCount = -1;
}

// Rebuilds mParts and mPartFields together, since entry i of one describes entry i of the other.
// The link count stored last is what PartsAreStale compares with; it is 0 when the Action object
// is gone, which counts as up to date until DropParts.
void TGAction::ReadParts() {
  mParts.Clear();
  mAction.GetLinksOrdered(fid::ActionActionParts, mParts);
  mPartFields.clear();
  mPartFields.reserve(mParts.Size());
  for (TPellucineObject* part : mParts) mPartFields.emplace_back(*part);
  const TPellucineObject* action = mAction.Get();
  mPartLinkCount = action ? action->GetLinkCount(fid::ActionActionParts) : 0;
}

// ---- the list ----

TRunningActions::TRunningActions() : mIndex(kIndexBuckets) {}

TRunningActions::~TRunningActions() { ClearRunningActions(); }

void TRunningActions::Append(std::unique_ptr<TGAction> action) {
  // Read before the move on the next line, which leaves the pointer null.
  const uint32_t key = IdKey(action->GetAction());
  mActions.push_back(std::move(action));
  mIndex.Insert(key, static_cast<int32_t>(mActions.size() - 1));
}

void TRunningActions::RebuildIndex() {
  mIndex.Clear();
  for (size_t i = 0; i < mActions.size(); ++i) mIndex.Insert(IdKey(mActions[i]->GetAction()), static_cast<int32_t>(i));
}

// Returns the existing run, a new one, or null when the handle is empty or no active object can be
// made. The raw pointer stays owned by the list and survives growth of the vector, but not the
// removal of the run.
TGAction* TRunningActions::StartAction(const TPelObjRef& action) {
  if (action.IsEmpty()) {
    PEL_LOG_WARNING(u"Action not added because it is empty: \"%s\" (data id: %d)",
                    action.GetName().ToWString().c_str(), action.GetIdLink().objectId);
    return nullptr;
  }
  // The index also holds finished runs, so an Action that has finished but is not yet removed is
  // returned here instead of being started again.
  if (TGAction* running = FindRunningAction(action)) {
    PEL_ACTION_TRACE(u"Action not added because it is already running: \"%s\" (data id: %d)",
                     action.GetName().ToWString().c_str(), action.GetIdLink().objectId);
    return running;
  }
  TPellucine* database = action.GetDatabase();
  // A handle without a database gives an empty active object and so ends in the same warning as a
  // failed creation.
  TPelObjRef active = database ? database->CreateActiveObject(eActiveActions, action) : TPelObjRef();
  if (active.IsEmpty()) {
    PEL_LOG_WARNING(u"Action not added because no active object could be made: \"%s\" (data id: %d)",
                    action.GetName().ToWString().c_str(), action.GetIdLink().objectId);
    return nullptr;
  }
  PEL_ACTION_TRACE(u"Action added: \"%s\" (active id: %d, data id: %d)", action.GetName().ToWString().c_str(),
                   active.GetIdLink().objectId, action.GetIdLink().objectId);
  // Must come before Append, because the TGAction constructor copies this name for the profiler.
  active.SetName(action.GetName());
  Append(std::make_unique<TGAction>(std::move(active), action));
  return mActions.back().get();
}

// Marks the run instead of erasing it, so a part may stop an action, even its own, while the list
// is being executed. Finished runs are passed over, so a later unfinished run of the same object
// can still be reached.
void TRunningActions::StopAction(const TPelObjRef& object, bool byAction) {
  for (const std::unique_ptr<TGAction>& action : mActions) {
    if (action->IsFinished()) continue;
    if (!SameLink(byAction ? action->GetAction() : action->GetActiveAction(), object)) continue;
    action->SetSuspended(true);
    action->SetFinished(true);
    const TRunNames names(*action);
    PEL_ACTION_TRACE(u"Action stopped: \"%s\" (active id: %d, data id: %d)", names.activeName.c_str(),
                     names.activeId, names.actionId);
    return;
  }
  PEL_ACTION_TRACE(u"Action was not stopped because it is not running: \"%s\" (data id: %d)",
                   object.GetName().ToWString().c_str(), object.GetIdLink().objectId);
}

int32_t TRunningActions::ExecuteRunningActions(int32_t frameTimeMs, bool skip) {
  TDeveloperToolsService& tools = DeveloperTools();
  const TActionPartCommandTable& table = ActionPartCommands();
  const TActionPartHooks& hooks = ActionPartHooks();
  // Read once for the whole pass, so each begun sample is also ended if recording is switched on
  // or off meanwhile.
  const bool profiling = tools.IsProfilerRecording();
  int32_t visited = 0;
  // By index: an action started by a part is appended and runs in this pass.
  for (size_t i = 0; i < mActions.size(); ++i, ++visited) {
    // Taken as a raw pointer because a part that starts an action can make the vector reallocate;
    // a reference to the list element would then dangle, while the TGAction itself does not move.
    TGAction* action = mActions[i].get();
    if (profiling) tools.ProfilerBeginSample(kProfileCategoryActions, action->GetSampleName());
    ExecuteActionParts(table, hooks, action, frameTimeMs, skip, &mRecord);
    if (profiling) tools.ProfilerEndSample(kProfileCategoryActions);
  }
  return visited;
}

// Compacts the list in place and keeps the order of the remaining runs. With A, B (finished) and
// C, B goes to done, C moves from position 2 to 1, and the index is rebuilt to match.
void TRunningActions::RemoveFinishedActions() {
  std::vector<std::unique_ptr<TGAction>> done;
  size_t kept = 0;
  for (std::unique_ptr<TGAction>& action : mActions) {
    // A finished run that is still executing stays for a later call, since the interpreter is
    // still using it. Moving an element onto itself, as happens before the first gap, leaves a
    // unique_ptr unchanged.
    if (action->IsFinished() && !action->IsExecuting())
      done.push_back(std::move(action));
    else
      mActions[kept++] = std::move(action);
  }
  // Cuts off only pointers already moved from, so no run is destroyed at this point.
  mActions.resize(kept);
  if (!done.empty() || mIndex.Size() != mActions.size()) RebuildIndex();
  // Deleted last: deleting an ActiveAction tells its listeners, which may
  // start actions of their own.
  done.clear();
}

// Empties the list and index before destroying the runs, so a listener called by a deletion finds
// no half-deleted entries. It does not check IsExecuting, so it must not be called from within
// ExecuteRunningActions.
void TRunningActions::ClearRunningActions() {
  std::vector<std::unique_ptr<TGAction>> all = std::move(mActions);
  mActions.clear();
  mIndex.Clear();
  all.clear();
}

// Asks the index alone, so a finished run counts as running until RemoveFinishedActions takes it
// out.
bool TRunningActions::IsActionRunning(const TPelObjRef& action) const {
  int32_t position = 0;
  return !action.IsEmpty() && mIndex.Find(IdKey(action), position);
}

TGAction* TRunningActions::FindRunningAction(const TPelObjRef& action) const {
  int32_t position = 0;
  if (action.IsEmpty() || !mIndex.Find(IdKey(action), position)) return nullptr;
  if (position < 0 || static_cast<size_t>(position) >= mActions.size()) return nullptr;
  TGAction* running = mActions[static_cast<size_t>(position)].get();
  return SameLink(running->GetAction(), action) ? running : nullptr;
}

// Scans the list because the index keeps positions of finished runs too. After a load, a finished
// old run and the loaded run of the same Action can stand side by side, and this finds the loaded
// one.
TGAction* TRunningActions::FindFirstUnfinished(const TPelObjRef& action) const {
  for (const std::unique_ptr<TGAction>& running : mActions)
    if (!running->IsFinished() && SameLink(running->GetAction(), action)) return running.get();
  return nullptr;
}

TPelObjRef TRunningActions::GetActiveActionOfAction(const TPelObjRef& action) const {
  const TGAction* running = FindRunningAction(action);
  return running ? running->GetActiveAction() : TPelObjRef();
}

// Runs whose ActiveAction was released are passed over, here and in the search by name.
TPelObjRef TRunningActions::FindRunningActionByActiveId(int32_t id) const {
  for (const std::unique_ptr<TGAction>& action : mActions)
    if (!action->GetActiveAction().IsEmpty() && action->GetActiveAction().GetIdLink().objectId == id)
      return action->GetActiveAction();
  return TPelObjRef();
}

TPelObjRef TRunningActions::FindRunningActionByName(const std::u16string& name) const {
  for (const std::unique_ptr<TGAction>& action : mActions)
    if (!action->GetActiveAction().IsEmpty() && action->GetActiveAction().GetName().ToWString() == name)
      return action->GetActiveAction();
  return TPelObjRef();
}

void TRunningActions::CollectActiveActionObjects(TPellucineObjectList& out) const {
  out.Clear();
  for (const std::unique_ptr<TGAction>& action : mActions) out.Add(action->GetActiveAction().Get());
}

void TRunningActions::CollectActiveActionObjects(std::vector<TPelObjRef>& out) const {
  out.clear();
  for (const std::unique_ptr<TGAction>& action : mActions)
    if (action->GetActiveAction().Get()) out.push_back(action->GetActiveAction());
}

// The record starts with the game's present character and scene, so a cutscene that changes
// neither ends where it began. Skipped parts overwrite these values, and the real change is made
// once at the end. If the link names no run in the list, only the link is cleared.
void TRunningActions::SkipCutscene(const TPelObjRef& game) {
  TSkipRecord record;
  record.character = game.GetLinkedObject(fid::GameCurrentCharacter);
  record.scene = game.GetLinkedObject(fid::GameCurrentScene);
  const TPelObjRef cutscene = game.GetLinkedObject(fid::GameCutsceneAction);
  // The run is found first and executed after the loop, because its parts may append to mActions
  // and invalidate the iteration.
  TGAction* skipped = nullptr;
  if (!cutscene.IsEmpty()) {
    for (const std::unique_ptr<TGAction>& action : mActions) {
      if (action->IsActiveAction(cutscene)) {
        skipped = action.get();
        break;
      }
    }
  }
  if (skipped) {
    ExecuteActionParts(skipped, 0, true, &record);
    TActionShellService& shell = ActionShell();
    shell.FinishAllWalks();
    shell.FinishScrolling();
    // Music is restarted only if the final scene is among those whose music was changed. With
    // changes recorded for scenes A and B, ending on B restarts it and ending on C does not.
    const bool musicChanged = std::any_of(record.scenes.begin(), record.scenes.end(),
                                          [&](const TPelObjRef& scene) { return SameLink(scene, record.scene); });
    if (musicChanged && !record.scene.IsEmpty()) {
      // Written empty and back so that the scene's listener starts it again.
      const std::u16string music = record.scene.GetPath(fid::SceneBackgroundMusic);
      record.scene.SetPath(fid::SceneBackgroundMusic, std::u16string(), ENotifyMode::Never);
      record.scene.SetPath(fid::SceneBackgroundMusic, music, ENotifyMode::Always);
    }
    shell.ResetCommandState();
    shell.ChangeCharacter(record.character, false, record.scene);
    skipped->SetSuspended(false);
    shell.ResetPendingRequest();
  }
  TPelObjRef(game).ClearLink(fid::GameCutsceneAction, false);
}

void TRunningActions::SuspendActionsForMenu() {
  PEL_ACTION_TRACE(u"The following actions are stopped because changing from scene to a menu:");
  for (const std::unique_ptr<TGAction>& action : mActions) {
    // A scene changer must go on running, since it is waiting for the very change that leads to
    // the menu.
    if (action->IsFinished() || action->IsSceneChanger()) continue;
    action->SetSuspended(true);
    TraceRunWithActionName(*action);
  }
  PEL_ACTION_TRACE(u"---end of stopped actions---");
}

void TRunningActions::ResumeActionsAfterMenu() {
  PEL_ACTION_TRACE(u"The following actions are continued because changing from menu to a scene:");
  for (const std::unique_ptr<TGAction>& action : mActions) {
    // Runs ended by StopAction are both suspended and finished, so the second test keeps them from
    // being continued.
    if (!action->IsSuspended() || action->IsFinished()) continue;
    action->SetSuspended(false);
    TraceRunWithActionName(*action);
  }
  PEL_ACTION_TRACE(u"---end of continued actions---");
}

void TRunningActions::PrepareRunningActionsForSave() {
  for (const std::unique_ptr<TGAction>& action : mActions) {
    TPelObjRef active = action->GetActiveAction();
    if (active.IsEmpty()) continue;
    // A finished run may still be in the list when saving; marking its object temporary keeps it
    // out of the savegame.
    if (action->IsFinished()) {
      active.SetTemporary(true);
      continue;
    }
    // Every timing pause keeps its progress, suspended or not: a quick save
    // in the middle of a pause resumes it where it was.
    if (active.GetBool(fid::ActionTimerStarted))
      active.SetInt(fid::ActionPauseTime, action->GetPauseElapsed(), ENotifyMode::Never);
    active.SetTemporary(false);
  }
}

void TRunningActions::LoadRunningActions(TPellucine& database) {
  // Entries below this count are the old runs and those from it on are loaded ones, so the
  // takeover search stays among the old runs.
  const size_t before = mActions.size();
  // The old runs are only marked here; RemoveFinishedActions deletes them later, along with any
  // ActiveAction that no loaded run took over.
  for (const std::unique_ptr<TGAction>& action : mActions) action->SetFinished(true);
  TPellucineObjectList saved;
  database.GetAllObjects(eActiveActions, saved, true);
  for (TPellucineObject* object : saved) {
    TPelObjRef active = TPelObjRef::FromPointer(object);
    TPelObjRef action = active.GetLinkedObject(fid::ActionSavedObject);
    if (action.IsEmpty()) {
      PEL_LOG_WARNING(u"Failed to load action: \"%s\" (active id: %d). Could not find original action.",
                      active.GetName().ToWString().c_str(), active.GetIdLink().objectId);
      continue;
    }
    // Loaded into the database the old runs lived in: the new run takes the
    // object over, so that deleting the old run does not delete it.
    for (size_t i = 0; i < before; ++i)
      if (mActions[i]->GetActiveAction().Get() == object) mActions[i]->ReleaseActiveAction();
    auto run = std::make_unique<TGAction>(active, action);
    // A negative saved time counts as no elapsed time: -5 becomes 0.
    run->SetPauseElapsed(std::max(0, active.GetInt(fid::ActionPauseTime)));
    const TRunNames names(*run);
    PEL_ACTION_TRACE(u"Action loaded: \"%s\" (active id: %d, data id: %d)", names.actionName.c_str(),
                     names.activeId, names.actionId);
    Append(std::move(run));
  }
}

void TRunningActions::DescribeRunningActions(std::vector<std::u16string>& lines) const {
  if (mActions.empty()) {
    lines.push_back(u"No actions running");
    return;
  }
  lines.push_back(u"Running Actions:");
  for (const std::unique_ptr<TGAction>& action : mActions) {
    const TRunNames names(*action);
    lines.push_back(FormatString(u"Action \"%s\" (active id: %d, data id: %d)", names.activeName.c_str(),
                                 names.activeId, names.actionId));
    TPellucineObjectList parts;
    // Reads the parts straight from the database, so the list kept by the run is neither used nor
    // refreshed by describing it.
    action->GetAction().GetLinksOrdered(fid::ActionActionParts, parts);
    const int32_t count = static_cast<int32_t>(parts.Size());
    const int32_t index = action->GetActiveAction().GetInt(fid::ActionActionPartIndex);
    // The stored index counts from 0 and the text from 1: index 2 of 5 parts shows as "nr: 3/5",
    // while -1 gives "not started" and 5 gives "past the last part".
    if (index >= 0 && index < count) {
      const TPelObjRef part = TPelObjRef::FromPointer(parts.At(static_cast<size_t>(index)));
      lines.push_back(FormatString(u"Current action part: \"%s\" (id: %d, nr: %d/%d)",
                                   part.GetName().ToWString().c_str(), part.GetIdLink().objectId, index + 1, count));
    } else {
      // Before the first part runs, or past the last one.
      lines.push_back(FormatString(u"Current action part: none (%s, parts: %d)",
                                   index < 0 ? u"not started" : u"past the last part", count));
    }
    lines.push_back(std::u16string());
  }
}

TRunningActions& RunningActions() { return TProcessWide<TRunningActions>::Instance(); }

// These shorthands ask for the instance on each call, so a list swapped in by TProcessWideScope
// takes effect at once.
TGAction* StartAction(const TPelObjRef& action) { return RunningActions().StartAction(action); }
void StopAction(const TPelObjRef& object, bool byAction) { RunningActions().StopAction(object, byAction); }
bool IsActionRunning(const TPelObjRef& action) { return RunningActions().IsActionRunning(action); }
TPelObjRef GetActiveActionOfAction(const TPelObjRef& action) {
  return RunningActions().GetActiveActionOfAction(action);
}
