/*
 * Keeps the instances of shown, preloaded and reloaded animations in one list and steps them with
 * the frame time. An instance is built around an ActiveAnimation object and appended; entry i and
 * clock i belong together, and two lookup tables find an instance by its Animation or by its
 * ActiveAnimation. Hiding an animation or reaching its natural end calls the stopped hook, after
 * which the entry leaves the list unless it is preloaded. Scripts and actions run from here can
 * call back into the list, so during a walk entries are only marked, and the outermost walk
 * deletes them in its clean-up pass.
 */
#include "scene/animation/RunningAnimations.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePreload.h"
#include "scene/animation/AnimationHooks.h"
#include "scene/animation/internal/AnimationStep.h"
#include "scene/services/LuaHostService.h"

namespace {


// The trace helpers ask this first, so names are not fetched and converted when nothing would be
// written.
bool TraceInfo() { return IsTraceOn(TTraceFlags::kAnimation) && gLogLevel >= 2; }

std::u16string NameOf(const TPelObjRef& object) { return object.GetName().ToWString(); }

// "...: "%s" (active id: %d, data id: %d)" lines of the trace.
void TraceEntry(const char16_t* format, const TGAnimation& animation) {
  if (!TraceInfo()) return;
  LogMessage(2, format, NameOf(animation.GetAnimationObject()).c_str(), animation.GetActiveObject().GetIdLink().objectId,
             animation.GetAnimationObject().GetIdLink().objectId);
}
void TraceData(const char16_t* format, const TPelObjRef& animation) {
  if (!TraceInfo()) return;
  LogMessage(2, format, NameOf(animation).c_str(), animation.GetIdLink().objectId);
}

std::vector<TRunningAnimationList::TEntry>& Entries() { return RunningAnimationList().entries; }

// Puts the table index in the upper 32 bits and the object id in the lower: table 3, id 7 gives
// 0x0000000300000007. The casts through uint32_t keep a negative id such as -1 from spreading its
// sign bits over the table half.
uint64_t Key(const TLink& link) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(link.tableIndex)) << 32) | static_cast<uint32_t>(link.objectId);
}

// The position of the live entry of the Animation or ActiveAnimation; the
// end when none.
size_t FindByAnimation(const TPelObjRef& animation) {
  auto& list = RunningAnimationList();
  TGAnimation* found = list.FindLive(animation.GetIdLink());
  return found ? list.PositionOf(found) : list.entries.size();
}
size_t FindByActive(const TPelObjRef& active) {
  auto& list = RunningAnimationList();
  TGAnimation* found = list.FindLiveByActive(active.GetIdLink());
  return found ? list.PositionOf(found) : list.entries.size();
}

bool ParentIs(const TPelObjRef& animation, int32_t table) {
  return animation.GetParent().GetIdLink().tableIndex == table;
}
// Frames of outfit and button animations are queued with low priority; the table of the
// Animation's parent decides.
bool LowPriority(const TPelObjRef& animation) {
  return ParentIs(animation, eOutfits) || ParentIs(animation, eButtons);
}
// A queue without threads counts as none here, so a started animation queues its frames only when
// a thread can load them.
bool PreloadHasThreads() {
  TPreloadQueue* queue = GetPreloadQueue();
  return queue && queue->GetThreadCount() > 0;
}

// Creates the ActiveAnimation that holds the run-time state of one instance. The link back to its
// Animation is what LoadRunningAnimations follows after a savegame is loaded, so it is filled in
// when creation left it empty. The result is empty when creation failed, and callers must test for
// that.
TPelObjRef NewActiveObject(const TPelObjRef& animation) {
  TPelObjRef active = animation.GetDatabase()->CreateActiveObject(eActiveAnimations, animation);
  if (!active.IsEmpty() && active.GetLinkedObject(fid::AnimationSavedObject).IsEmpty()) {
    active.SetLink(fid::AnimationSavedObject, animation, false);
  }
  return active;
}

// Works on a copy of the name, because the script it calls may itself set another hook.
void CallStoppedHook(const TGAnimation& animation) {
  const std::u16string hook = AnimationHooks().stopped;
  if (hook.empty()) return;
  DeveloperTools().SetActiveHookName("AnimationStoppedHook");
  LuaHost().CallLuaFunctionWithObject(ToUtf8(hook), animation.GetActiveObject());
}

// Takes the entry out: at once, or, during a walk, by the clean-up pass.
void TakeOut(size_t position) {
  // Erasing shifts later entries and clocks down and deletes the instance, which would pull both
  // from under a walk that is just stepping it. A mark leaves positions and pointers as they are
  // until the walk is over.
  auto& list = RunningAnimationList();
  if (list.walking > 0) {
    list.MarkRemoved(position);
  } else {
    list.Erase(position);
  }
}

// Shared by ShowAnimation and StartNewAnimation. With `stepOnly` the animation takes one step
// instead of being set to `startFrame`, which is then ignored. Null means that no ActiveAnimation
// could be created and nothing was added.
TGAnimation* AddStarted(const TPelObjRef& animation, bool opposite, float size, bool lowPriority, int32_t startFrame,
                        bool stepOnly) {
  TPelObjRef active = NewActiveObject(animation);
  if (active.IsEmpty()) return nullptr;
  auto instance = std::make_unique<THAnimation>(active, animation);
  instance->Start(opposite, size);
  if (PreloadHasThreads()) instance->QueueFramePreload(lowPriority);
  if (stepOnly) {
    instance->StepFrame(false);
  } else {
    instance->SetStartFrame(startFrame);
  }
  // Taken before the move. The list owns the instance through a unique_ptr, so the address stays
  // good when the entries vector grows, until the entry is deleted.
  TGAnimation* result = instance.get();
  RunningAnimationList().Append(std::move(instance));
  TraceEntry(u"Animation added: \"%s\" (active id: %d, data id: %d)", *result);
  return result;
}

// Sprites, an outfit model or a skeleton each suffice. Both start functions refuse an Animation
// that has none of them, before an ActiveAnimation is created for it.
bool HasFrames(const TPelObjRef& animation) {
  if (animation.GetListCount(fid::AnimationSprites) > 0 || AnimationHasOutfitModel(animation) ||
      AnimationHasSkeleton(animation)) {
    return true;
  }
  if (gLogLevel >= 1) {
    LogMessage(1, u"Animation has no frames: \"%s\" (Id: %d)", NameOf(animation).c_str(),
               animation.GetIdLink().objectId);
  }
  return false;
}

// The kind follows from where the Animation hangs: the table of its parent, and for outfits also
// the parent field that links it, since one outfit holds several kinds.
std::u16string KindOf(const TPelObjRef& animation) {
  const TPelObjRef parent = animation.GetParent();
  switch (parent.GetIdLink().tableIndex) {
    case eObjects:
      return parent.GetBool(fid::ObjectIsItem) ? u"item animation" : u"object animation";
    case eOutfits:
      switch (animation.GetParentField()) {
        case fid::OutfitWalkAnimations: return u"walk animation";
        case fid::OutfitTalkAnimations: return u"talk animation";
        case fid::OutfitCharacterAnimations: return u"character animation";
        case fid::OutfitRandomAnimations: return u"random animation";
        case fid::OutfitStandingAnimations: return u"standing animation";
        default: return u"undefined outfit animation";
      }
    case eCursors:
      return u"cursor animation";
    case eButtons:
      return u"button animation";
    default:
      return u"unknown";
  }
}

// The limits are decimal but the units binary, and the shift rounds down: 9999 stays "9999 bytes",
// 10000 becomes "9 KB", 9999999 becomes "9765 KB" and 10000000 becomes "9 MB".
std::u16string MemoryText(int64_t bytes) {
  if (bytes > 9999999) return FormatString(u"%d MB", static_cast<int32_t>(bytes >> 20));
  if (bytes > 9999) return FormatString(u"%d KB", static_cast<int32_t>(bytes >> 10));
  return FormatString(u"%d bytes", static_cast<int32_t>(bytes));
}

// With several links of the same name the first in link order wins; without a match the result is
// an empty reference.
TPelObjRef FirstLinkedNamed(const TPelObjRef& object, int32_t field, const TCompactString& name) {
  TPellucineObjectList list;
  object.GetLinks(field, true, list);
  for (size_t i = 0; i < list.Size(); ++i) {
    if (list.At(i)->GetName() == name) return TPelObjRef::FromPointer(list.At(i));
  }
  return TPelObjRef();
}

void MenuLine(const TGAnimation& animation) {
  if (!TraceInfo()) return;
  LogMessage(2, u"\"%s\" (active id: %d, data id: %d)", NameOf(animation.GetAnimationObject()).c_str(),
             animation.GetActiveObject().GetIdLink().objectId, animation.GetAnimationObject().GetIdLink().objectId);
}

void Trace(const char16_t* text) {
  if (TraceInfo()) LogMessage(2, u"%s", text);
}

}  // namespace

TRunningAnimationList& RunningAnimationList() { return TProcessWide<TRunningAnimationList>::Instance(); }

// Goes through Clear so that the animations let go of their clocks before the clock array is
// destroyed.
TRunningAnimationList::~TRunningAnimationList() { Clear(); }

// Animations hold a pointer into `clocks`, which goes stale when the vector reallocates or its
// elements shift. The values already sit at their new places by then, hence `false`: only the
// pointer is renewed.
void TRunningAnimationList::RepointClocks(size_t position) {
  for (size_t i = position; i < entries.size(); ++i) {
    if (entries[i].animation) entries[i].animation->MoveClockTo(&clocks[i], false);
  }
}

// Detaches the animation from its clock slot first, as the caller is about to drop or reuse that
// slot. The entry stays behind with a null animation but keeps its keys, which Unindex still
// needs.
std::unique_ptr<TGAnimation> TRunningAnimationList::TakeAnimation(size_t position) {
  TEntry& entry = entries[position];
  if (entry.animation) entry.animation->MoveClockTo(nullptr);
  return std::move(entry.animation);
}

// Adds at the end, so positions of existing entries do not change and a walk under way still
// reaches the new one.
void TRunningAnimationList::Append(std::unique_ptr<TGAnimation> animation) {
  const uint64_t animationKey = Key(animation->GetAnimationObject().GetIdLink());
  const uint64_t activeKey = Key(animation->GetActiveObject().GetIdLink());
  TAnimationSlot& slot = mByAnimation.Insert(animationKey);
  // `first` remains the earliest instance; a second one of the same Animation only raises the
  // count.
  if (slot.count++ == 0) slot.first = animation.get();
  mByActive.Insert(activeKey) = animation.get();
  // A changed data address means the vector reallocated and the older animations point into freed
  // memory. The new animation is not in `entries` yet, so RepointClocks(0) touches only the older
  // ones, and the new one gets its slot right after.
  const TAnimationClock* before = clocks.data();
  clocks.emplace_back();
  if (clocks.data() != before) RepointClocks(0);
  animation->MoveClockTo(&clocks.back());
  entries.push_back({std::move(animation), animationKey, activeKey});
}

// Call this only after the entry has left `entries` or lost its animation; otherwise the search
// below could choose the leaving instance again. `animation` serves for comparison only.
void TRunningAnimationList::Unindex(const TGAnimation* animation, uint64_t animationKey, uint64_t activeKey) {
  mByActive.Erase(activeKey);
  TAnimationSlot* slot = mByAnimation.Find(animationKey);
  if (!slot) return;
  if (--slot->count == 0) {
    mByAnimation.Erase(animationKey);
    return;
  }
  if (slot->first != animation) return;
  // A second instance of the Animation (StartNewAnimation) becomes the first.
  slot->first = nullptr;
  // With instances A, B and C of one Animation and A gone, the count drops from 3 to 2 and the
  // search makes B the first. During a clean-up that removes them all it finds none, `first` stays
  // null for the moment, and the last Unindex erases the slot.
  for (const TEntry& entry : entries) {
    if (entry.animation && entry.animationKey == animationKey) {
      slot->first = entry.animation.get();
      break;
    }
  }
}

// The instance is kept alive in `doomed` until entries, clocks and lookup tables agree again, so
// code run by its destructor meets a consistent list. The keys are copied out before the entry is
// erased.
void TRunningAnimationList::Erase(size_t position) {
  std::unique_ptr<TGAnimation> doomed = TakeAnimation(position);
  const uint64_t animationKey = entries[position].animationKey;
  const uint64_t activeKey = entries[position].activeKey;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
  clocks.erase(clocks.begin() + static_cast<std::ptrdiff_t>(position));
  RepointClocks(position);
  Unindex(doomed.get(), animationKey, activeKey);
  doomed.reset();
}

// Entry, clock and lookup records all stay, which is why the FindLive functions must test for
// taken-out instances themselves.
void TRunningAnimationList::MarkRemoved(size_t position) { entries[position].animation->MarkTakenOut(); }

void TRunningAnimationList::CleanUp() {
  // Deleting one may run code that looks at the list, so each is unlinked
  // first and deleted after.
  std::vector<TEntry> doomed;
  // Closes the gaps in one pass, with `keep` as the next free position. Of entries 0 to 3 with 1
  // doomed, 2 moves to 1 and 3 to 2, and both vectors are cut to three. The order of the survivors
  // is kept.
  size_t keep = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    TEntry& entry = entries[i];
    // Besides marked entries, this removes animations that went inactive by themselves. A
    // preloaded one stays, idle, for its next showing.
    if (entry.Removed() || (entry.animation->IsInactive() && !entry.animation->IsPreloaded())) {
      std::unique_ptr<TGAnimation> animation = TakeAnimation(i);
      doomed.push_back({std::move(animation), entry.animationKey, entry.activeKey});
      continue;
    }
    if (keep != i) {
      entries[keep] = std::move(entry);
      // The clock values must move along with the entry before the animation is pointed at the new
      // slot, since MoveClockTo with `false` leaves the values alone.
      clocks[keep] = clocks[i];
      entries[keep].animation->MoveClockTo(&clocks[keep], false);
    }
    ++keep;
  }
  if (doomed.empty()) return;
  entries.resize(keep);
  clocks.resize(keep);
  // Runs after the resize, so the search for a new first instance sees survivors only.
  for (const TEntry& gone : doomed) Unindex(gone.animation.get(), gone.animationKey, gone.activeKey);
  doomed.clear();
}

// The entries are swapped out and the lookup tables emptied before anything is deleted; code run
// by a destructor then finds an empty list instead of one half torn down.
void TRunningAnimationList::Clear() {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].animation) entries[i].animation->MoveClockTo(nullptr);
  }
  clocks.clear();
  std::vector<TEntry> old;
  old.swap(entries);
  mByAnimation.Clear();
  mByActive.Clear();
  old.clear();
}

size_t TRunningAnimationList::PositionOf(const TGAnimation* animation) const {
  // An animation in the list reads its clock at its entry's position.
  if (animation && !clocks.empty()) {
    // Computed on integers because the clock may lie outside the array, where subtracting pointers
    // is undefined. With 48-byte clocks an offset of 96 gives position 2; a clock below the array
    // wraps to a huge number and fails the range test.
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(animation->GetClock()) - reinterpret_cast<uintptr_t>(clocks.data());
    const size_t at = offset / sizeof(TAnimationClock);
    if (at < clocks.size() && at < entries.size() && &clocks[at] == animation->GetClock() &&
        entries[at].animation.get() == animation)
      return at;
  }
  // The slow way, for an animation whose clock did not lead to its entry. The size of the list
  // means "not found", and callers compare against it.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].animation.get() == animation) return i;
  }
  return entries.size();
}

// Unlike FindLive, this also returns an instance that is already taken out but not yet deleted;
// ShowAnimation relies on that.
TGAnimation* TRunningAnimationList::FirstOf(const TLink& animation) const {
  const TAnimationSlot* slot = mByAnimation.Find(Key(animation));
  return slot ? slot->first : nullptr;
}

TGAnimation* TRunningAnimationList::FindLive(const TLink& animation) const {
  const TAnimationSlot* slot = mByAnimation.Find(Key(animation));
  if (!slot) return nullptr;
  TGAnimation* first = slot->first;
  if (first && !first->IsTakenOut()) return first;
  // The only instance is the taken-out one, so the search through the entries can be spared. With
  // a higher count a later instance may still be live.
  if (slot->count == 1) return nullptr;
  for (const TEntry& entry : entries) {
    if (!entry.Removed() && entry.animation->GetAnimationObject().GetIdLink().IsEqual(animation)) {
      return entry.animation.get();
    }
  }
  return nullptr;
}

TGAnimation* TRunningAnimationList::FindLiveByActive(const TLink& active) const {
  TGAnimation* const* slot = mByActive.Find(Key(active));
  return (!slot || (*slot)->IsTakenOut()) ? nullptr : *slot;
}

// Makes sure one instance of the Animation runs and notes the owner. `ownerKey` -1 stands for no
// owner. If the instance already runs, `opposite`, `size` and `startFrame` have no effect and only
// the owner is added.
TGAnimation* ShowAnimation(const TPelObjRef& animation, int32_t ownerKey, bool opposite, float size,
                           int32_t startFrame) {
  if (animation.IsEmpty() || !HasFrames(animation)) return nullptr;
  auto& list = RunningAnimationList();
  // An ended entry waiting for the clean-up still counts as the entry.
  TGAnimation* first = list.FirstOf(animation.GetIdLink());
  if (!first) {
    TGAnimation* added = AddStarted(animation, opposite, size, LowPriority(animation), startFrame, false);
    if (added && ownerKey != -1) added->GetOwners().push_back(static_cast<uint32_t>(ownerKey));
    return added;
  }
  TGAnimation& existing = *first;
  // FindLive returning `first` proves that it is not taken out; a preloaded entry that is only
  // waiting for deletion must not be started again.
  const bool preloaded = existing.IsPreloaded() && list.FindLive(animation.GetIdLink()) == first;
  const bool active = !existing.IsInactive();
  // The entry has ended and waits for the clean-up: nothing is started and the caller gets null.
  if (!preloaded && !active) return nullptr;
  if (!preloaded) {
    TraceEntry(u"Animation is already running: \"%s\" (active id: %d, data id: %d)", existing);
  } else if (!active) {
    TraceEntry(u"Showing preloaded animation: \"%s\" (active id: %d, data id: %d)", existing);
    existing.Start(opposite, size);
    existing.SetStartFrame(startFrame);
  } else {
    TraceEntry(u"Preloaded animation is already running: \"%s\" (active id: %d, data id: %d)", existing);
  }
  auto& owners = existing.GetOwners();
  // An owner is listed once however often it shows the animation, so a single
  // HideAnimationForOwner releases it.
  if (ownerKey != -1 && std::find(owners.begin(), owners.end(), static_cast<uint32_t>(ownerKey)) == owners.end()) {
    owners.push_back(static_cast<uint32_t>(ownerKey));
  }
  return &existing;
}

// Does not look for a running instance, so the same Animation can run several times side by side,
// each with its own ActiveAnimation. No owner is noted, and the -1 goes unused because of
// `stepOnly`.
TGAnimation* StartNewAnimation(const TPelObjRef& animation, bool opposite, float size) {
  if (animation.IsEmpty() || !HasFrames(animation)) return nullptr;
  return AddStarted(animation, opposite, size, true, -1, true);
}

// Removes the animation regardless of its owners; HideAnimationForOwner is the one that respects
// them. With several instances only the one FindLive returns is hidden.
void HideAnimation(const TPelObjRef& animation) {
  const size_t position = FindByAnimation(animation);
  if (position == Entries().size()) {
    TraceData(u"Cannot hide animation \"%s\" (Id: %d) because it is not running.", animation);
    return;
  }
  RemoveRunningAnimation(position, animation);
}

void HideAnimationForOwner(TGAnimation* instance, int32_t ownerKey) {
  if (!instance) return;
  const size_t position = FindByActive(instance->GetActiveObject());
  if (position == Entries().size()) {
    TraceData(u"Cannot hide animation \"%s\" (id: %d) because it is not running.", instance->GetAnimationObject());
    return;
  }
  // The animation ends when its last owner lets go. With owners 5 and 9, hiding for 5 leaves it
  // running and hiding for 9 removes it.
  instance->RemoveOwner(static_cast<uint32_t>(ownerKey));
  if (instance->GetOwners().empty()) {
    RemoveRunningAnimation(position, instance->GetAnimationObject());
    return;
  }
  TraceData(u"Animation \"%s\" (id: %d) not hidden because there are still other owners of this animation.",
            instance->GetAnimationObject());
}

void RemoveRunningAnimation(size_t position, const TPelObjRef& /*animation*/) {
  auto& entries = Entries();
  if (position >= entries.size()) return;
  TGAnimation& instance = *entries[position].animation;
  // Deactivated before the hook is called, so the script already finds the animation inactive.
  instance.Deactivate();
  CallStoppedHook(instance);
  // The hook may have changed the list; find the instance again.
  const size_t at = FindByActive(instance.GetActiveObject());
  if (at == entries.size()) return;
  // A preloaded instance keeps its entry and its frames for the next ShowAnimation. Since it is
  // not taken out, its owners are told here that it ended.
  if (instance.IsPreloaded()) {
    TraceData(u"Preloaded animation hidden: \"%s\" (Id: %d)", instance.GetAnimationObject());
    instance.NotifyOwnersEnded();
    return;
  }
  TraceEntry(u"Animation removed: \"%s\" (active id: %d, data id: %d)", instance);
  TakeOut(at);
}

void PreloadAnimation(const TPelObjRef& animation) {
  if (animation.IsEmpty()) return;
  const size_t position = FindByAnimation(animation);
  if (position != Entries().size()) {
    TraceData(u"Already existing animation preloaded: \"%s\" (Id: %d)", animation);
    // An instance that exists already only gets the mark, running or not; from then on it stays in
    // the list when it ends.
    Entries()[position].animation->MarkPreloaded();
    return;
  }
  TraceData(u"Animation preloaded: \"%s\" (id: %d)", animation);
  TPelObjRef active = NewActiveObject(animation);
  if (active.IsEmpty()) return;
  auto instance = std::make_unique<TGAnimation>(active, animation);
  // Inactive entries are swept out by CleanUp unless they are marked preloaded, so an idle
  // instance needs both calls. ShowAnimation later recognises this state and starts it.
  instance->MarkPreloaded();
  instance->Deactivate();
  if (TPreloadQueue* queue = GetPreloadQueue()) {
    std::vector<TPictureIO*> pictures;
    instance->CollectFramesToQueue(pictures);
    queue->AddJobs(pictures);
  }
  RunningAnimationList().Append(std::move(instance));
}

void UnloadAnimation(const TPelObjRef& animation) {
  if (animation.IsEmpty()) return;
  const size_t position = FindByAnimation(animation);
  if (position == Entries().size()) {
    TraceData(u"Animation could not be unloaded because it is not preloaded: \"%s\" (id: %d)", animation);
    return;
  }
  TGAnimation& instance = *Entries()[position].animation;
  // An animation that was merely shown is left running. A preloaded one goes even while it is
  // active, without a call of the stopped hook.
  if (!instance.IsPreloaded()) return;
  TraceData(u"Animation unloaded: \"%s\" (id: %d)", animation);
  instance.Deactivate();
  TakeOut(position);
}

void UpdateRunningAnimations(int32_t ms) {
  // A quick step reads its clock, which comes in order, and writes the
  // index field of its ActiveAnimation: fetch that ahead.
  constexpr size_t kFetchAhead = 8;
  static_assert(sizeof(TAnimationClock) <= 48, "four clocks to three lines");
  auto& list = RunningAnimationList();
  // A counter rather than a flag, because code run by a step may start another walk; entries may
  // be deleted only when the count is back at zero.
  ++list.walking;
  // Only what ran outside a quick step can leave an entry to remove; a walk
  // of quick steps alone has nothing to clean up.
  bool cleanUp = false;
  size_t i = 0;
  while (i < list.entries.size()) {
    // A run of quick steps, which call nothing and leave the list alone.
    TAnimationClock* clocks = list.clocks.data();
    const size_t count = list.clocks.size();
    // Keeps the look-ahead inside the array: 20 clocks give 12, so the last fetch is for 11 + 8 =
    // 19. With 8 or fewer it is 0, which also avoids an unsigned wrap.
    const size_t fetchEnd = count > kFetchAhead ? count - kFetchAhead : 0;
    for (; i < count; ++i) {
      if (i < fetchEnd) __builtin_prefetch(clocks[i + kFetchAhead].indexField, 1);
      // A taken-out entry never steps quickly (MarkTakenOut).
      if (!clocks[i].QuickStep(ms)) break;
    }
    if (i >= count) break;
    // Entry i the long way; what it runs may add entries or take some out.
    const size_t at = i++;
    if (list.entries[at].Removed()) {
      cleanUp = true;
      continue;
    }
    TGAnimation* animation = list.entries[at].animation.get();
    switch (animation->Advance(ms)) {
      case TGAnimation::EAdvance::kQuick:
        continue;
      case TGAnimation::EAdvance::kSkipped:
        cleanUp = cleanUp || (animation->IsInactive() && !animation->IsPreloaded());
        continue;
      case TGAnimation::EAdvance::kStepped:
        // A full step may have run code that took out this or other entries, so the clean-up is
        // asked for on suspicion; it returns early when it finds nothing.
        cleanUp = true;
        continue;
      case TGAnimation::EAdvance::kEnded:
        // Leaves only the switch; the handling of the natural end follows below.
        break;
    }
    cleanUp = true;
    if (animation->IsPreloaded()) animation->NotifyOwnersEnded();
    TPelObjRef action = animation->GetAnimationObject().GetLinkedObject(fid::AnimationAction);
    // The owners hear of the end first, then the Action starts, then the script hook runs. A link
    // to an object outside the Actions table is ignored.
    if (!action.IsEmpty() && action.GetIdLink().tableIndex == eActions) ActionStarter().StartAction(action);
    CallStoppedHook(*animation);
  }
  --list.walking;
  if (list.walking > 0 || !cleanUp) return;
  list.CleanUp();
}

void ClearRunningAnimations() { RunningAnimationList().Clear(); }

// Rebuilds the list from the ActiveAnimations in the database. Each instance takes over its
// existing ActiveAnimation instead of creating one, and its state comes from RestoreFromSavegame
// rather than from Start.
void LoadRunningAnimations(TPellucine& database) {
  ClearRunningAnimations();
  TTable* table = nullptr;
  if (!database.GetTable(eActiveAnimations, table) || !table) return;
  TPellucineObjectList objects;
  table->GetAllObjects(objects, false);
  for (size_t i = 0; i < objects.Size(); ++i) {
    TPelObjRef active = TPelObjRef::FromPointer(objects.At(i));
    TPelObjRef animation = active.GetLinkedObject(fid::AnimationSavedObject);
    if (animation.IsEmpty()) {
      if (TraceInfo()) {
        LogMessage(2, u"Failed to load animation: \"%s\" (active id: %d). Could not find original animation.",
                   NameOf(active).c_str(), active.GetIdLink().objectId);
      }
      // Kept in the database without an instance: never written again.
      active.SetTemporary(true);
      continue;
    }
    auto instance = std::make_unique<THAnimation>(active, animation);
    instance->RestoreFromSavegame();
    TGAnimation* added = instance.get();
    RunningAnimationList().Append(std::move(instance));
    if (PreloadHasThreads()) added->QueueFramePreload(LowPriority(animation));
    TraceEntry(u"Animation loaded: \"%s\" (active id: %d, data id: %d)", *added);
  }
}

void PrepareRunningAnimationsForSave(TPellucine& database) {
  // An ActiveAnimation without an instance (its instance is gone, or a
  // savegame's orphan) is left out of the savegame.
  TTable* table = nullptr;
  if (database.GetTable(eActiveAnimations, table) && table) {
    TPellucineObjectList objects;
    table->GetAllObjects(objects, false);
    for (size_t i = 0; i < objects.Size(); ++i) {
      TPelObjRef active = TPelObjRef::FromPointer(objects.At(i));
      // The lookup skips taken-out instances, so the ActiveAnimation of an entry still waiting for
      // the clean-up is left out as well.
      if (!FindRunningAnimationByActiveObject(active)) active.SetTemporary(true);
    }
  }
  for (auto& entry : Entries()) {
    if (!entry.Removed()) entry.animation->PrepareForSave();
  }
}

void StopAnimationsForMenu() {
  Trace(u"The following animations are stopped because changing from scene to a menu:");
  for (auto& entry : Entries()) {
    TGAnimation& animation = *entry.animation;
    // Two parents up from an object's animation is its scene: Animation, object, scene. Animations
    // of a menu scene go on running; one whose grandparent is not a scene, such as an outfit's, is
    // stopped like those of ordinary scenes.
    const TPelObjRef scene = animation.GetAnimationObject().GetParent().GetParent();
    if (scene.GetIdLink().tableIndex == eScenes && scene.GetBool(fid::SceneIsMenu)) continue;
    animation.SetStoppedForMenu(true);
    MenuLine(animation);
  }
  Trace(u"---end of stopped animations---");
}

void ContinueAnimationAfterMenu(TGAnimation* instance) {
  // Without the stopped-for-menu mark there is nothing to continue, so the call may be repeated or
  // made for an animation that was not stopped.
  if (!instance || !instance->IsStoppedForMenu()) return;
  instance->SetStoppedForMenu(false);
  MenuLine(*instance);
}

void ContinueAnimationsAfterMenu() {
  Trace(u"The following animations are continued because changing from menu to a scene:");
  for (auto& entry : Entries()) ContinueAnimationAfterMenu(entry.animation.get());
  Trace(u"---end of continued animations---");
}

// Links a newly made entity to animations that already run for its object, and sends it the start
// event it could not receive earlier. Without a registry or an object record it does nothing.
void RegisterAnimationOwnerEntity(uint32_t entity) {
  ERegistry* registry = TProcessWide<ERegistry>::Get();
  if (!registry || !registry->Has<TPellucineObject*>(entity)) return;
  TPellucineObject* object = registry->Get<TPellucineObject*>(entity);
  auto& entries = Entries();
  // Goes by position and reads the size anew in each round, because a handler of the event may add
  // entries and invalidate iterators.
  for (size_t i = 0; i < entries.size(); ++i) {
    TGAnimation* animation = entries[i].animation.get();
    if (entries[i].Removed() || animation->IsInactive() || !animation->GetOwnerObject().IsSameAs(object)) continue;
    auto& owners = animation->GetOwners();
    if (std::find(owners.begin(), owners.end(), entity) == owners.end()) owners.push_back(entity);
    if (registry->Has<EEvents>(entity)) registry->Dispatch(entity, AnimationStartedEvent{animation});
  }
}

bool IsRunningAnimationActive(const TPelObjRef& animation) {
  TGAnimation* found = FindRunningAnimation(animation);
  // A preloaded animation that is not being shown is found but inactive, and so gives false.
  return found && !found->IsInactive();
}

TGAnimation* FindRunningAnimation(const TPelObjRef& animation) {
  return RunningAnimationList().FindLive(animation.GetIdLink());
}

TGAnimation* FindRunningAnimationByActiveObject(const TPelObjRef& active) {
  return RunningAnimationList().FindLiveByActive(active.GetIdLink());
}

TPelObjRef FindActiveAnimationByDataId(int32_t animationId) {
  for (auto& entry : Entries()) {
    if (!entry.Removed() && entry.animation->GetAnimationObject().GetIdLink().objectId == animationId) {
      return entry.animation->GetActiveObject();
    }
  }
  return TPelObjRef();
}

TPelObjRef FindActiveAnimationByName(const std::u16string& name) {
  const TCompactString wanted(name);
  for (auto& entry : Entries()) {
    // Compares the name of the ActiveAnimation, not that of the Animation it was made from.
    if (!entry.Removed() && entry.animation->GetActiveObject().GetName() == wanted) {
      return entry.animation->GetActiveObject();
    }
  }
  return TPelObjRef();
}

// Counts entries, so idle preloaded animations and ones awaiting the clean-up are included.
int32_t GetRunningAnimationCount() { return static_cast<int32_t>(Entries().size()); }

int64_t GetRunningAnimationsMemory() {
  int64_t bytes = 0;
  for (auto& entry : Entries()) bytes += entry.animation->GetTextureMemory();
  return bytes;
}

TPelObjRef FindCharacterAnimationByName(const TPelObjRef& character, const std::u16string& name) {
  const TCompactString wanted(name);
  TPellucineObjectList outfits;
  character.GetLinks(fid::CharacterOutfits, true, outfits);
  for (size_t i = 0; i < outfits.Size(); ++i) {
    const TPelObjRef outfit = TPelObjRef::FromPointer(outfits.At(i));
    // The order decides between equal names: within an outfit random, standing, talk, then walk
    // animations, and an earlier outfit before a later one. OutfitCharacterAnimations is not
    // searched.
    for (int32_t field : {fid::OutfitRandomAnimations, fid::OutfitStandingAnimations, fid::OutfitTalkAnimations,
                          fid::OutfitWalkAnimations}) {
      TPelObjRef found = FirstLinkedNamed(outfit, field, wanted);
      if (!found.IsEmpty()) return found;
    }
  }
  return TPelObjRef();
}

TPelObjRef FindObjectAnimationByName(const TPelObjRef& scene, const std::u16string& objectName,
                                     const std::u16string& animationName) {
  const TCompactString object(objectName);
  const TCompactString wanted(animationName);
  TPellucineObjectList objects;
  scene.GetLinks(fid::SceneObjects, true, objects);
  for (size_t i = 0; i < objects.Size(); ++i) {
    // Object names may repeat in a scene, so the search goes on with the next object of that name
    // when this one lacks the animation.
    if (!(objects.At(i)->GetName() == object)) continue;
    TPelObjRef found = FirstLinkedNamed(TPelObjRef::FromPointer(objects.At(i)), fid::ObjectAnimations, wanted);
    if (!found.IsEmpty()) return found;
  }
  return TPelObjRef();
}

TPelObjRef FindSceneAnimationByName(const TPelObjRef& scene, const std::u16string& animationName) {
  const TCompactString wanted(animationName);
  TPellucineObjectList objects;
  scene.GetLinks(fid::SceneObjects, true, objects);
  for (size_t i = 0; i < objects.Size(); ++i) {
    TPelObjRef found = FirstLinkedNamed(TPelObjRef::FromPointer(objects.At(i)), fid::ObjectAnimations, wanted);
    if (!found.IsEmpty()) return found;
  }
  return TPelObjRef();
}

void SetAnimationStartedHook(const std::u16string& name) { AnimationHooks().started = name; }
void SetAnimationStoppedHook(const std::u16string& name) { AnimationHooks().stopped = name; }
std::u16string GetAnimationStartedHook() { return AnimationHooks().started; }
std::u16string GetAnimationStoppedHook() { return AnimationHooks().stopped; }

void DescribeRunningAnimation(size_t position, std::vector<std::u16string>& lines) {
  if (position >= Entries().size()) return;
  TGAnimation& animation = *Entries()[position].animation;
  const TPelObjRef& active = animation.GetActiveObject();
  const TPelObjRef& data = animation.GetAnimationObject();
  lines.push_back(FormatString(u"Animation \"%s\" (active id: %d, data id: %d)", NameOf(active).c_str(),
                         active.GetIdLink().objectId, data.GetIdLink().objectId));
  // Shown counting from one: index 0 of 8 frames reads "1/8". A negative index means that no frame
  // is current.
  const int32_t index = animation.GetCurrentSpriteIndex();
  std::u16string line = index < 0 ? std::u16string(u"Sprite-index: invalid, ")
                                  : FormatString(u"Sprite-index: %d/%d, ", index + 1,
                                           static_cast<int32_t>(animation.GetFrames().size()));
  const int32_t loops = data.GetInt(fid::AnimationNumberOfLoops);
  // The ActiveAnimation's field holds the loops still to go. With 3 loops in the data, 3 left
  // reads "1/3" and 1 left reads "3/3"; 0 in the data means endless.
  line += loops == 0 ? std::u16string(u"endless loop")
                     : FormatString(u"loop: %d/%d", loops - active.GetInt(fid::AnimationLoops) + 1, loops);
  lines.push_back(line);
  auto yes = [](bool value) { return value ? u"true" : u"false"; };
  lines.push_back(FormatString(u"active: %s, stopped: %s, preloaded: %s", yes(!animation.IsInactive()),
                         yes(animation.IsStoppedForMenu()), yes(animation.IsPreloaded())));
  lines.push_back(u"Animation size in graphics memory: " + MemoryText(animation.GetTextureMemory()));
  lines.push_back(u"Animation type: " + KindOf(data));
  const TPoint position2 = *active.GetPoint(fid::AnimationCurrentPosition);
  lines.push_back(FormatString(u"%d %d", position2.x, position2.y));
}

void DescribeRunningAnimations(std::vector<std::u16string>& lines, bool onlyPreloaded) {
  auto& entries = Entries();
  if (entries.empty()) {
    lines.push_back(u"No Animations Running");
    return;
  }
  lines.push_back(u"Running Animations:");
  for (size_t i = 0; i < entries.size(); ++i) {
    const TGAnimation& animation = *entries[i].animation;
    // Cursor animations are left out of the preloaded listing even when they are marked preloaded.
    if (onlyPreloaded && (!animation.IsPreloaded() || ParentIs(animation.GetAnimationObject(), eCursors))) continue;
    DescribeRunningAnimation(i, lines);
    lines.push_back(u"");
  }
}

void DrawRunningAnimationInfo(int32_t index, TPoint origin, uint32_t colour, float alpha,
                              std::vector<std::u16string>& lines, bool firstFrameWhenIdle) {
  auto& entries = Entries();
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) {
    lines.push_back(u"Invalid Animation");
    return;
  }
  TGAnimation& animation = *entries[static_cast<size_t>(index)].animation;
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
    // The picture area is 256 by 256; starting one pixel earlier and measuring 258 leaves a
    // one-pixel border around it.
    renderer->FillRect(TRect(origin.x - 1, origin.y - 1, 258, 258), colour, alpha);
    TPictureIO* picture = nullptr;
    if (!animation.IsInactive() && animation.HasValidSpriteIndex()) {
      picture = animation.GetFrames()[static_cast<size_t>(animation.GetCurrentSpriteIndex())].get();
    } else if (firstFrameWhenIdle && !animation.GetFrames().empty()) {
      picture = animation.GetFrames().front().get();
    }
    if (picture) {
      // Loaded before its width and height are read for the target.
      picture->EnsureLoaded(0);
      // Each side is limited by itself, so a 400 by 100 picture is drawn into 256 by 100 and loses
      // its proportions; smaller pictures keep their size.
      const TRect target(origin.x, origin.y, std::min(256, picture->GetWidth()), std::min(256, picture->GetHeight()));
      picture->DrawToRect(target, 1.0f, TColorBytes{});
    }
  }
  DescribeRunningAnimation(static_cast<size_t>(index), lines);
}
