/*
 * Runs the parts of one action in a loop, picking up at the index kept in the ActiveAction object.
 * ExecuteActionParts turns away actions that cannot run, does the catch-up for a skipped cutscene,
 * then hands a TActionPartCall to TInterpreterRun. There a part passes the disabled test, the
 * hooks and the branch test before its table handler or plugin function runs. Handlers steer the
 * loop through the call: a wait keeps the index, a jump or branch skip sets it, and otherwise the
 * loop steps on by one.
 */
#include "actions/runtime/ActionPartInterpreter.h"

#include <algorithm>
#include <array>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/internal/RunLog.h"
#include "actions/runtime/RunningActions.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "scene/services/ArgVariant.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {

constexpr uint32_t kHookBuckets = 128;

// The process-wide object, with the plain read first (per part).
template <typename T>
T& Installed() {
  T* object = TProcessWide<T>::Get();
  return object ? *object : TProcessWide<T>::Instance();
}

int32_t CommandOf(const TPellucineObject& part) { return part.GetInt(fid::ActionPartCommand); }
bool IsDisabled(const TPellucineObject& part) { return part.GetBool(fid::ActionPartDisabled); }

// An Else, or an If that continues the chain before it (else-if).
bool IsElseOrElseIf(const TPartFields& part, int32_t command) {
  if (command == acmd::Else) return true;
  return acmd::HasFlag(command, acmd::kElseIfByAltInt2) && part.AltInt2() == 1;
}

// A script hook took the part over: an Ossel hook, then a Lua hook, each
// answering true. A failed call counts as not handled.
[[gnu::noinline]] bool HandledByHook(const TActionPartHooks& hooks, int32_t command, TPellucineObject& part) {
  // The Lua hook of the same command is called only when the Ossel hook is absent, fails or
  // answers false.
  if (TScriptObject* hook = hooks.FindScriptHook(command)) {
    if (ScriptRuntime().CallActionPartHook(hook, TPelObjRef::FromPointer(&part))) return true;
  }
  if (const std::string* name = hooks.FindLuaHook(command)) {
    DeveloperTools().SetActiveHookName("ActionHook");
    std::array<TArgVariant, 1> arguments;
    arguments[0].SetObjectPtr(TPelObjRef::FromPointer(&part));
    std::array<TArgVariant, 1> results;
    results[0].Reset(TArgVariant::kBool);
    if (LuaHost().CallLuaFunction(*name, arguments, results) && results[0].GetBool()) return true;
  }
  return false;
}

// Undoes what the cutscene's parts before the current one left running:
// from the cutscene's begin (or the first part) up to the stored index.
void CatchUpCutscene(TGAction& action, const TPellucineObjectList& parts, int32_t index, int32_t frameTimeMs,
                     TSkipRecord* record) {
  // The current part lies outside the range, and the stored index may be past the end of the list.
  // With a begin at 2 and the index at 5, parts 2, 3 and 4 are caught up; a begin at or after the
  // index leaves the range empty.
  const size_t end = std::min(static_cast<size_t>(index), parts.Size());
  size_t start = 0;
  for (size_t i = 0; i < parts.Size(); ++i) {
    const TPellucineObject& part = *parts.At(i);
    if (CommandOf(part) == acmd::BeginEndCutscene && part.GetInt(fid::ActionPartInt) == 0) {
      start = i;
      break;
    }
  }
  const TActionPartCommandTable& table = ActionPartCommands();
  for (size_t i = start; i < end; ++i) {
    TPellucineObject& part = *parts.At(i);
    if (IsDisabled(part)) continue;  // never ran, left nothing behind
    const TActionPartCommandRow* row = table.Find(CommandOf(part));
    if (row && row->catchUp) row->catchUp(part, action, frameTimeMs, record);
  }
}

}  // namespace

// ---- the part a handler sees ----

TPelObjRef TActionPartCall::AltLink() const {
  return TPelObjRef::FromPointer(Part().GetLinkedObject(fid::ActionPartAltLink));
}
std::u16string TActionPartCall::String() const { return Part().GetString(fid::ActionPartString); }

bool TActionPartCall::IsStarted() const { return mActive.GetBool(fid::ActionActionPartStarted); }
void TActionPartCall::SetStarted(bool started) {
  mActive.SetBool(fid::ActionActionPartStarted, started, ENotifyMode::IfChanged);
}

void TActionPartCall::Advance() {
  ++mPosition;
  mActive.SetInt(fid::ActionActionPartIndex, mPosition, ENotifyMode::IfChanged);
}

// Starts after the branch's own first part, hence at depth 1. In If, If, Endif, Else, Endif (0 to
// 4) a skip from 0 reaches depth 2 at 1, returns to 1 at 2 and stops on the Else at 3; with
// toEndif true it stops on 4. Without a match it runs to the list's end, which finishes the
// action.
void TActionPartCall::SkipToMatchingEndif(bool toEndif) {
  Advance();
  mMoved = true;
  int32_t depth = 1;
  while (!AtEnd()) {
    const TPartFields& part = Fields();
    if (!part.Disabled()) {
      const int32_t command = part.Command();
      const bool branch = IsElseOrElseIf(part, command);
      if (branch && depth == 1 && !toEndif) {
        // Tells Run that a failed condition led to this Else or else-if; without the mark Run
        // would take the chain as already decided and skip on to the Endif.
        mElsePending = true;
        return;
      }
      // An else-if shares the Endif of its chain, so counting it would leave the depth one too
      // high.
      if (acmd::HasFlag(command, acmd::kIf) && !branch) {
        ++depth;
      } else if (command == acmd::Endif) {
        if (depth == 1) return;
        --depth;
      }
    }
    Advance();
  }
}

// mMoved keeps Run from stepping past the target. In a list of 5 parts, targets 0 to 4 continue
// there, while 5 or -1 puts the position at 5, the end. The pending-Else mark is not set here, so
// a jump onto an Else passes over its branch.
void TActionPartCall::JumpTo(int32_t target) {
  mMoved = true;
  if (target < 0 || target >= PartCount()) {
    mActive.SetInt(fid::ActionActionPartIndex, -1, ENotifyMode::IfChanged);
    mPosition = PartCount();
    return;
  }
  mPosition = target;
  mActive.SetInt(fid::ActionActionPartIndex, target, ENotifyMode::IfChanged);
}

// ---- one call of the interpreter ----

class TInterpreterRun {
 public:
  TInterpreterRun(TActionPartCall& call, const TActionPartCommandTable& table, const TActionPartHooks& hooks)
      : mCall(call), mAction(call.Action()), mTable(table), mHooks(hooks) {}

  // Inlined into ExecuteActionParts: it runs for every action every frame.
  [[gnu::always_inline]] void Run() {
    TActionPartCall& c = mCall;
    const int32_t index = mAction.GetStoredPartIndex();
    // A negative index starts at the first part; one past the end of the list counts as the end.
    if (index < 0) {
      c.mPosition = 0;
      c.mActive.SetInt(fid::ActionActionPartIndex, 0, ENotifyMode::IfChanged);
    } else {
      c.mPosition = std::min(index, c.PartCount());
    }
    const TActionPartCommandTable& table = mTable;
    const TActionPartHooks& hooks = mHooks;
    int32_t executed = 0;
    while (!c.AtEnd()) {
      c.mMoved = false;
      c.mWait = false;
      const TPartFields& fields = c.Fields();
      TPellucineObject& part = fields.Part();
      if (part.IsEmpty()) {
        // Deleted without notice: the list is read again on the next call.
        mAction.DropParts();
        return;
      }
      const int32_t command = fields.Command();
      // Parts passed over here leave the pending-Else mark and the count of executed parts as they
      // are. A hook that takes over an If lets the next part follow without a test of the
      // condition.
      if (fields.Disabled() || (hooks.HasHooks() && HandledByHook(hooks, command, part))) {
        c.Advance();
        continue;
      }
      const TActionPartCommandRow* row = table.Find(command);
      const bool elseBranch = command == acmd::Else ||
                              (row && (row->flags & acmd::kElseIfByAltInt2) != 0 && fields.AltInt2() == 1);
      // Coming to an Else without the mark means its chain has already had its branch. With If 0,
      // body 1, Else 2, body 3, Endif 4 and a condition that holds, the Else at 2 sends the
      // position to 4.
      if (!c.mElsePending && elseBranch) {
        c.SkipToMatchingEndif(true);  // the branch before it was taken
      } else {
        // Cleared before the handler runs, since an else-if whose condition fails sets it again
        // for the next branch.
        c.mElsePending = false;
        if (row && row->handler)
          row->handler(c);
        else
          RunPluginPart(hooks, command, part);
      }
      // The old count is compared, so 10,000 parts pass and the 10,001st, already run, ends the
      // action. A passed-over Else counts as one part.
      if (executed++ >= kMaxPartsWithoutPause) StopEndlessLoop();
      // The wait is tested before the step and the pause after it: a waiting part runs again,
      // while a paused action resumes after the part it just ran.
      if (c.mWait) break;
      if (!c.mMoved) c.Advance();
      if (mAction.IsPaused()) break;
    }
    if (c.mEnded) return;
    if (c.AtEnd()) mAction.SetFinished(true);
    if (mAction.IsFinished()) EndUnendedCutscene();
  }

 private:
  // Ids without a built-in handler: a plugin's function answers whether the
  // part runs again next frame.
  [[gnu::noinline]] void RunPluginPart(const TActionPartHooks& hooks, int32_t command, TPellucineObject& part) {
    int32_t reference = 0;
    if (!hooks.FindPluginPart(command, reference)) {
      PEL_LOG_ERROR(u"no plugin registered action part %d", command);
      return;
    }
    std::array<TArgVariant, 2> arguments;
    arguments[0].SetObjectPtr(mCall.ActiveActionRef());
    arguments[1].SetObjectPtr(TPelObjRef::FromPointer(&part));
    std::array<TArgVariant, 1> results;
    results[0].Reset(TArgVariant::kBool);
    // A failed call counts as a false answer, and the action moves on to the next part.
    if (LuaHost().CallLuaFunctionRef(reference, arguments, results) && results[0].GetBool()) mCall.Wait();
  }

  [[gnu::noinline]] void StopEndlessLoop() {
    const TRunNames names(mAction);
    PEL_LOG_WARNING(
        u"Action \"%s\" (active id: %d, data id: %d) has executed more than 10000 action parts without a pause. "
        u"Action is probably in an endless loop. Execution of action is stopped.",
        names.activeName.c_str(), names.activeId, names.actionId);
    mCall.Wait();
    mAction.SetFinished(true);
  }

  // A finished action that is still the game's cutscene action never ended
  // its cutscene: the cursor and the interfaces come back.
  [[gnu::noinline]] void EndUnendedCutscene() {
    TPelObjRef game = mCall.Game();
    // A cutscene held by another action is left alone.
    if (game.IsEmpty() || game.GetLinkedObject(fid::GameCutsceneAction) != mAction.GetActiveAction()) return;
    game.SetBool(fid::GameHideCursor, false, ENotifyMode::IfChanged);
    game.SetBool(fid::GameHideInterfaces, false, ENotifyMode::IfChanged);
    game.ClearLink(fid::GameCutsceneAction, false);
    const int32_t level = IsActionTraceOn() ? 1 : 2;
    if (gLogLevel >= level) {
      const TPelObjRef& action = mAction.GetAction();
      LogMessage(level, u"A cutscene was started in action \"%s\" (data id: %d) but was not terminated",
                 action.GetNameWithParents(3).c_str(), action.GetIdLink().objectId);
    }
  }

  TActionPartCall& mCall;
  TGAction& mAction;
  const TActionPartCommandTable& mTable;
  const TActionPartHooks& mHooks;
};

void ExecuteActionParts(TGAction* action, int32_t frameTimeMs, bool skip, TSkipRecord* record) {
  ExecuteActionParts(Installed<TActionPartCommandTable>(), Installed<TActionPartHooks>(), action, frameTimeMs, skip,
                     record);
}

void ExecuteActionParts(const TActionPartCommandTable& table, const TActionPartHooks& hooks, TGAction* action,
                        int32_t frameTimeMs, bool skip, TSkipRecord* record) {
  // A paused action is turned away before the catch-up. Suspended, finished or executing ones are
  // tested only after it, so a skip still catches up their parts.
  if (!action || action->IsPaused()) return;
  const TPellucineObjectList& parts = action->GetParts();
  TPellucineObject* active = action->GetActiveAction().Get();
  if (!active || active->IsEmpty()) {
    action->SetFinished(true);  // its progress is gone
    return;
  }
  if (skip) {
    const int32_t index = active->GetInt(fid::ActionActionPartIndex);
    if (index >= 0) CatchUpCutscene(*action, parts, index, frameTimeMs, record);
  }
  // The executing mark turns away a nested call for the same action while one of its handlers is
  // still running.
  if (action->IsSuspended() || action->IsFinished() || action->IsExecuting()) return;
  action->SetExecuting(true);
  TPellucine* database = active->GetDatabase();
  TActionPartCall call(*action, *active, database ? database->GetGameObject() : nullptr, parts,
                       action->GetPartFields(), frameTimeMs, skip, record);
  TInterpreterRun(call, table, hooks).Run();
  action->SetExecuting(false);
}

// ---- hooks and plugin parts ----

TActionPartHooks::TActionPartHooks()
    : mScriptIndex(kHookBuckets), mLuaIndex(kHookBuckets), mPlugins(kHookBuckets) {}

void TActionPartHooks::RegisterScriptHook(int32_t command, TScriptObject* hook) {
  const uint32_t key = static_cast<uint32_t>(command);
  int32_t position = 0;
  if (!mScriptIndex.Find(key, position)) {
    if (!hook) return;
    position = static_cast<int32_t>(mScriptHooks.size());
    mScriptHooks.push_back(nullptr);
    mScriptIndex.Insert(key, position);
  }
  TScriptObject*& slot = mScriptHooks[static_cast<size_t>(position)];
  // The new reference is taken before the old one is dropped, so registering the same hook again
  // cannot let its reference count fall to zero in between. mScriptCount then goes down and up by
  // one, ending unchanged.
  if (hook) ScriptRuntime().ObjectIncRef(hook);
  if (slot) {
    ScriptRuntime().ObjectDecRef(slot);
    --mScriptCount;
  }
  slot = hook;
  if (hook) ++mScriptCount;
}

TScriptObject* TActionPartHooks::FindScriptHook(int32_t command) const {
  int32_t position = 0;
  // A removed hook keeps its index entry, so a found position may still give null. The caller gets
  // no reference of its own.
  if (mScriptCount == 0 || !mScriptIndex.Find(static_cast<uint32_t>(command), position)) return nullptr;
  return mScriptHooks[static_cast<size_t>(position)];
}

void TActionPartHooks::RegisterLuaHook(int32_t command, const std::string& name) {
  const uint32_t key = static_cast<uint32_t>(command);
  int32_t position = 0;
  if (!mLuaIndex.Find(key, position)) {
    if (name.empty()) return;
    position = static_cast<int32_t>(mLuaHooks.size());
    mLuaHooks.emplace_back();
    mLuaIndex.Insert(key, position);
  }
  std::string& slot = mLuaHooks[static_cast<size_t>(position)];
  // Gives +1 for a new name, -1 for a removed one and -1 + 1 = 0 for a replacement. It reads the
  // old name, so it must come before the slot is overwritten.
  mLuaCount += (slot.empty() ? 0 : -1) + (name.empty() ? 0 : 1);
  slot = name;
}

const std::string* TActionPartHooks::FindLuaHook(int32_t command) const {
  int32_t position = 0;
  if (mLuaCount == 0 || !mLuaIndex.Find(static_cast<uint32_t>(command), position)) return nullptr;
  const std::string& name = mLuaHooks[static_cast<size_t>(position)];
  return name.empty() ? nullptr : &name;
}

void TActionPartHooks::RegisterPluginPart(int32_t command, int32_t reference) {
  mPlugins.Insert(static_cast<uint32_t>(command), reference);
}

bool TActionPartHooks::FindPluginPart(int32_t command, int32_t& reference) const {
  return mPlugins.Find(static_cast<uint32_t>(command), reference);
}

// After this, an id without a handler is logged as unregistered and stepped over until a plugin
// registers it again.
void TActionPartHooks::ClearPluginParts() { mPlugins.Clear(); }

TActionPartHooks& ActionPartHooks() { return TProcessWide<TActionPartHooks>::Instance(); }

void RegisterActionPartHook(int32_t command, TScriptObject* hook) {
  ActionPartHooks().RegisterScriptHook(command, hook);
}

void RegisterLuaActionPartHook(int32_t command, const std::string& name) {
  ActionPartHooks().RegisterLuaHook(command, name);
}
