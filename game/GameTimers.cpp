/*
 * Advances a game's tweens and runs its delayed scripts and calls, giving back each script
 * reference once its entry ends. The lists go through UpdateList, which empties the live list
 * before stepping, so scripts called from a step can add entries without disturbing the walk. A
 * step answers true when its entry is finished, and has released what the entry owns by then. The
 * Add methods replace duplicates only among entries still in the live list; for object and
 * variable tweens a second predicate does the same against the walked ones.
 */
#include "game/GameTimers.h"

#include <cmath>
#include <utility>

#include "game/services/AppServices.h"
#include "database/FieldValue.h"

namespace {
// Runs `step` on every entry in order and drops those it answers true for.
// The entries are walked out of the list, so a script called by a step may
// add entries (they run from the next frame) without invalidating the one
// being stepped; an added entry that replaces a walked one (`replaces`)
// removes it afterwards. No allocation once the list has its capacity.
template <typename Entry, typename Step, typename Replaces>
void UpdateList(std::vector<Entry>& list, std::vector<Entry>& walking, Step step, Replaces replaces) {
  // Example: A, B and C are walked, B ends and a script adds D. C moves into slot 1, kept is 2,
  // the resize leaves A and C, and D is appended, giving A, C, D.
  walking.clear();
  walking.swap(list);
  size_t kept = 0;
  for (size_t i = 0; i < walking.size(); ++i) {
    if (step(walking[i])) continue;
    // The test avoids moving an entry onto itself while nothing has been dropped yet.
    if (kept != i) walking[kept] = std::move(walking[i]);
    ++kept;
  }
  walking.resize(kept);
  // A replaced entry has already had its step this frame; its replacement goes to the end of the
  // list and starts next frame.
  for (Entry& added : list) {
    std::erase_if(walking, [&](const Entry& old) { return replaces(old, added); });
    walking.push_back(std::move(added));
  }
  // Swaps the original buffer back into the live list and leaves the walking list empty but with
  // its capacity.
  list.clear();
  list.swap(walking);
}

template <typename Entry, typename Step>
void UpdateList(std::vector<Entry>& list, std::vector<Entry>& walking, Step step) {
  UpdateList(list, walking, step, [](const Entry&, const Entry&) { return false; });
}
}  // namespace

TGameTimers::~TGameTimers() { ReleaseAll(); }

// No duplicate check: every call adds an entry that later releases the reference it was given.
void TGameTimers::AddFunctionTween(const TTween& tween, int32_t reference) {
  mFunctionTweens.push_back(FunctionTween{tween, reference});
}

void TGameTimers::AddObjectTween(const ObjectTween& entry) {
  if (entry.target.IsEmpty()) return;
  // During Update this list is empty of walked tweens, so one being walked is replaced later, by
  // the predicate given to UpdateList.
  std::erase_if(mObjectTweens, [&](const ObjectTween& old) {
    return old.fieldId == entry.fieldId && old.target == entry.target;
  });
  mObjectTweens.push_back(entry);
}

void TGameTimers::AddVariableTween(const TTween& tween, const std::string& name) {
  std::erase_if(mVariableTweens, [&](const VariableTween& old) { return old.name == name; });
  mVariableTweens.push_back(VariableTween{tween, name});
}

void TGameTimers::AddDelayedScript(double delay, const std::string& code) {
  mDelayedScripts.push_back(DelayedScript{delay, code});
}

void TGameTimers::AddDelayedLuaCall(double delay, int32_t reference) {
  mDelayedLuaCalls.push_back(DelayedLuaCall{delay, reference});
}

void TGameTimers::AddDelayedObjectCall(double delay, TScriptObject* object) {
  // Taken before the entry is stored; matched by the one release after the call in Update or in
  // ReleaseAll.
  AppServices().scripts->ObjectIncRef(object);
  mDelayedObjectCalls.push_back(DelayedObjectCall{delay, object});
}

void TGameTimers::Update(int32_t dt) {
  TLuaHostService& lua = *AppServices().lua;
  TScriptRuntimeService& scripts = *AppServices().scripts;
  const float step = static_cast<float>(dt);

  UpdateList(mFunctionTweens, mWalkFunctionTweens, [&](FunctionTween& entry) {
    entry.tween.Update(step);
    lua.ClearStack();
    const double value = entry.tween.GetCurrent();
    // The function is called before the end is tested, so it also receives the final value. A call
    // that answers false ends the tween early.
    if (lua.RunLuaReference(entry.reference, &value) && !entry.tween.IsFinished()) return false;
    lua.ReleaseReference(entry.reference);
    return true;
  });

  UpdateList(mObjectTweens, mWalkObjectTweens, [&](ObjectTween& entry) {
    entry.x.Update(step);
    entry.y.Update(step);
    // The kind is asked for every frame, so a target that no longer has a writable field drops its
    // tween here.
    switch (entry.target.GetFieldKind(entry.fieldId)) {
      case eFieldInt:
        // Truncation goes toward zero: 2.9 is written as 2 and -2.9 as -2.
        entry.target.SetInt(entry.fieldId, static_cast<int32_t>(std::trunc(entry.x.GetCurrent())), ENotifyMode::Always);
        break;
      case eFieldFloat:
        entry.target.SetFloat(entry.fieldId, static_cast<float>(entry.x.GetCurrent()), ENotifyMode::Always);
        break;
      case eFieldPoint:
        entry.target.SetPoint(entry.fieldId,
                              TPoint(static_cast<int32_t>(std::trunc(entry.x.GetCurrent())),
                                     static_cast<int32_t>(std::trunc(entry.y.GetCurrent()))),
                              ENotifyMode::Always);
        break;
      default:
        return true;  // no field a tween can write
    }
    // Both axes must be finished, even for int and float fields, which take their value from x
    // alone.
    return entry.x.IsFinished() && entry.y.IsFinished();
  }, [](const ObjectTween& old, const ObjectTween& added) {
    return old.fieldId == added.fieldId && old.target == added.target;
  });

  UpdateList(mVariableTweens, mWalkVariableTweens, [&](VariableTween& entry) {
    entry.tween.Update(step);
    lua.ClearStack();
    lua.AssignVariable(entry.name, entry.tween.GetCurrent());
    return entry.tween.IsFinished();
  }, [](const VariableTween& old, const VariableTween& added) { return old.name == added.name; });

  UpdateList(mDelayedScripts, mWalkDelayedScripts, [&](DelayedScript& entry) {
    // A delay of 50 with frames of 16 ms goes 34, 18, 2, -14 and runs in the fourth update. A
    // delay of zero or less runs in the first update that walks it.
    entry.delay -= dt;
    if (entry.delay > 0.0) return false;
    lua.ClearStack();
    lua.RunLuaString(entry.code);
    return true;
  });

  UpdateList(mDelayedObjectCalls, mWalkDelayedObjectCalls, [&](DelayedObjectCall& entry) {
    entry.delay -= dt;
    if (entry.delay > 0.0) return false;
    // The entry's reference is given back only after the call, so the object stays alive while it
    // runs.
    scripts.CallObject(entry.object);
    scripts.ObjectDecRef(entry.object);
    return true;
  });

  UpdateList(mDelayedLuaCalls, mWalkDelayedLuaCalls, [&](DelayedLuaCall& entry) {
    entry.delay -= dt;
    if (entry.delay > 0.0) return false;
    lua.ClearStack();
    lua.RunLuaReference(entry.reference, nullptr);
    lua.ReleaseReference(entry.reference);
    return true;
  });
}

// Clearing the lists makes a second call, such as the destructor's, release nothing twice. Entries
// still present need the Lua host and script run time to be installed.
void TGameTimers::ReleaseAll() {
  const TAppServices& services = AppServices();
  for (FunctionTween& entry : mFunctionTweens) services.lua->ReleaseReference(entry.reference);
  for (DelayedLuaCall& entry : mDelayedLuaCalls) services.lua->ReleaseReference(entry.reference);
  for (DelayedObjectCall& entry : mDelayedObjectCalls) services.scripts->ObjectDecRef(entry.object);
  mFunctionTweens.clear();
  mDelayedLuaCalls.clear();
  mDelayedObjectCalls.clear();
  mObjectTweens.clear();
  mVariableTweens.clear();
  mDelayedScripts.clear();
}
