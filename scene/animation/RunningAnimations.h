// The running-animation list: the one process-wide list of animation
// instances (TProcessWide<TRunningAnimationList>) and the operations the rest
// of the engine uses to show, hide, preload, unload and find animations. It
// advances every animation once per frame, removes the ones that ended,
// freezes and continues them around menu scenes, rebuilds itself from a
// savegame and gives the developer tools their listings.
//
// Ownership: the list owns its entries (TGAnimation, Animation.h); order is
// insertion order. An entry taken out while the list is being walked by
// UpdateRunningAnimations (a hook or an action hid or unloaded it) is only
// marked: it stays in place, inactive, and the clean-up pass at the end of
// the walk deletes it, so the walk neither skips an entry nor touches a
// deleted one. A walk in which every entry took an animation's quick step
// (which calls nothing outside the animation) has nothing to clean up and
// skips that pass. The list holds its animations' clocks (what the quick
// step reads and writes, TAnimationClock) side by side, entry by entry, so
// that the walk reads them in order and an animation object only for a step
// that goes the long way; whatever moves the clocks (the vector grows, an
// entry before them goes) points their animations at them again.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/animation/Animation.h"
#include "scene/animation/internal/KeyIndex.h"

class TRunningAnimationList {
 public:
  struct TEntry {
    std::unique_ptr<TGAnimation> animation;
    // The two keys the entry was indexed under (its objects' links may have
    // changed since: a deleted object answers id -1).
    uint64_t animationKey = 0;
    uint64_t activeKey = 0;
    // Taken out during a walk, deleted by the clean-up (its animation is
    // marked: TCAnimation::IsTakenOut).
    bool Removed() const { return animation && animation->IsTakenOut(); }
  };
  // The first entry of each Animation (ended and taken-out ones included)
  // and how many entries it has; the entry of each ActiveAnimation.
  struct TAnimationSlot {
    TGAnimation* first = nullptr;
    int32_t count = 0;
  };

  TRunningAnimationList() = default;
  TRunningAnimationList(const TRunningAnimationList&) = delete;
  TRunningAnimationList& operator=(const TRunningAnimationList&) = delete;
  // Deletes the entries while their clocks are there.
  ~TRunningAnimationList();

  void Append(std::unique_ptr<TGAnimation> animation);
  // Deletes the entry at `position` (its destructor may look at the list:
  // it is unlinked first).
  void Erase(size_t position);
  void MarkRemoved(size_t position);
  // Deletes every entry that is taken out, or neither active nor preloaded;
  // the rest keep their order.
  void CleanUp();
  void Clear();
  size_t PositionOf(const TGAnimation* animation) const;
  // The first entry of the Animation, whatever its state; null when none.
  TGAnimation* FirstOf(const TLink& animation) const;
  // The first entry not taken out, by Animation or by ActiveAnimation.
  TGAnimation* FindLive(const TLink& animation) const;
  TGAnimation* FindLiveByActive(const TLink& active) const;

  std::vector<TEntry> entries;
  // The clock of each entry's animation, at the entry's position.
  std::vector<TAnimationClock> clocks;
  int32_t walking = 0;  // depth of UpdateRunningAnimations walks

 private:
  void Unindex(const TGAnimation* animation, uint64_t animationKey, uint64_t activeKey);
  // Points the animations of the entries from `position` on at their
  // clocks again (the clocks moved, their contents did not change).
  void RepointClocks(size_t position);
  // The animation of the entry takes its clock back and leaves the entry
  // (its keys stay).
  std::unique_ptr<TGAnimation> TakeAnimation(size_t position);

  TKeyIndex<TAnimationSlot> mByAnimation;
  // A taken-out entry's animation says so itself (TCAnimation::IsTakenOut).
  TKeyIndex<TGAnimation*> mByActive;
};

TRunningAnimationList& RunningAnimationList();

TGAnimation* ShowAnimation(const TPelObjRef& animation, int32_t ownerKey, bool opposite, float size,
                           int32_t startFrame);
TGAnimation* StartNewAnimation(const TPelObjRef& animation, bool opposite, float size);
void HideAnimation(const TPelObjRef& animation);
void HideAnimationForOwner(TGAnimation* instance, int32_t ownerKey);
void RemoveRunningAnimation(size_t position, const TPelObjRef& animation);
void PreloadAnimation(const TPelObjRef& animation);
void UnloadAnimation(const TPelObjRef& animation);
void UpdateRunningAnimations(int32_t ms);
void ClearRunningAnimations();
void LoadRunningAnimations(TPellucine& database);
void PrepareRunningAnimationsForSave(TPellucine& database);
void StopAnimationsForMenu();
void ContinueAnimationsAfterMenu();
void ContinueAnimationAfterMenu(TGAnimation* instance);
void RegisterAnimationOwnerEntity(uint32_t entity);
bool IsRunningAnimationActive(const TPelObjRef& animation);

TGAnimation* FindRunningAnimation(const TPelObjRef& animation);
TGAnimation* FindRunningAnimationByActiveObject(const TPelObjRef& active);
TPelObjRef FindActiveAnimationByDataId(int32_t animationId);
TPelObjRef FindActiveAnimationByName(const std::u16string& name);
int32_t GetRunningAnimationCount();
int64_t GetRunningAnimationsMemory();

TPelObjRef FindCharacterAnimationByName(const TPelObjRef& character, const std::u16string& name);
TPelObjRef FindObjectAnimationByName(const TPelObjRef& scene, const std::u16string& objectName,
                                     const std::u16string& animationName);
TPelObjRef FindSceneAnimationByName(const TPelObjRef& scene, const std::u16string& animationName);

void SetAnimationStartedHook(const std::u16string& name);
void SetAnimationStoppedHook(const std::u16string& name);
std::u16string GetAnimationStartedHook();
std::u16string GetAnimationStoppedHook();

void DescribeRunningAnimations(std::vector<std::u16string>& lines, bool onlyPreloaded);
void DescribeRunningAnimation(size_t position, std::vector<std::u16string>& lines);
// Fills a 258 x 258 box at origin - (1, 1) and draws the entry's picture in
// it (through the process's renderer, when there is one).
void DrawRunningAnimationInfo(int32_t index, TPoint origin, uint32_t colour, float alpha,
                              std::vector<std::u16string>& lines, bool firstFrameWhenIdle);
