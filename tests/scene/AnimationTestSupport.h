// The fixture of the animation tests: the test world, the recording seams, a
// fresh registry and running-animation list, a fake skeleton behind the
// model-cache seam and a recording action starter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/Modes.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "foundation/Sprite.h"
#include "foundation/VectorMath.h"
#include "scene/animation/Animation.h"
#include "scene/animation/AnimationHooks.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Registry.h"
#include "scene/services/ModelCacheService.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace animation_test {

// One skeleton with one track whose animation lasts `duration` seconds.
class TFakeSkeleton final : public BonesSystem, public BonesSystemCache {
 public:
  // Made on the heap (New) and owned through its references: the fixture's
  // TFakeModels holds one, and an animation that outlives the fixture's
  // members (in a running list of a base fixture) keeps it alive.
  static TFakeSkeleton& New() { return *new TFakeSkeleton; }
  bool LoadFromMemory(const std::u16string&, const std::u16string&, const uint8_t*, int32_t, const uint8_t*,
                      int32_t) override {
    return true;
  }
  bool LoadFiles(const std::vector<std::u16string>&) override { return true; }
  std::vector<std::pair<int32_t, std::string>> GetAllAnimations() const override { return {}; }
  std::vector<std::string> GetAnimationNames(int32_t) const override { return {}; }
  TRect GetBounds(int32_t) override { return TRect(); }
  float GetAnimationDurationAt(int32_t) const override { return duration; }
  float GetHandleDuration(int32_t) const override { return duration; }
  int32_t StartAnimationByName(const std::string&, bool) override { return Start(); }
  int32_t StartAnimationInFile(const std::string&, const std::string&, bool) override { return Start(); }
  void SetTime(int32_t handle, float seconds, bool) override {
    time = seconds;
    if (IsHandle(handle)) mHandleTimes[static_cast<size_t>(handle)] = seconds;
  }
  void SetMixTime(int32_t, float) override {}
  void UpdateTime(int32_t, float) override {}
  void Draw(int32_t, const TMatrix3&, float, float, float, float) override { ++draws; }
  void SetAttachment(const std::string& slot, const std::string& attachment) override {
    attachments.push_back(slot + "=" + attachment);
  }
  void SetPosition(int32_t, float, float) override {}
  void SetScale(int32_t, float, float) override {}
  bool LoadFromData(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return true; }
  TRefPtr<BonesSystem> GetByFile(const std::u16string&) override { return TRefPtr<BonesSystem>(this); }
  TRefPtr<BonesSystem> GetByOutfit(int32_t, const std::vector<std::u16string>&) override {
    return TRefPtr<BonesSystem>(this);
  }
  void Release(BonesSystem*) override { ++releases; }
  using BonesSystem::Release;

  // The handles the animations gave back.
  int32_t ReleasedHandles() const {
    return static_cast<int32_t>(std::count(mFreeHandles.begin(), mFreeHandles.end(), true));
  }

  float duration = 1.0f;
  float time = 0.0f;
  int32_t draws = 0;
  int32_t releases = 0;
  std::vector<std::string> attachments;  // "slot=attachment", in order

 private:
  // Handle 0 for every start, as one track of one animation.
  int32_t Start() {
    if (mHandleTimes.empty()) {
      mHandleTimes.push_back(0.0f);
      mFreeHandles.push_back(false);
      mHandleFiles.push_back(0);
    }
    mFreeHandles[0] = false;
    return 0;
  }
};

class TFakeModels final : public TModelCacheService {
 public:
  explicit TFakeModels(TFakeSkeleton& skeleton) : mSkeleton(skeleton), mOwner(&skeleton) {}
  void Clear3DModelCache() override {}
  BonesSystemCache* GetBonesSystemCache() override { return &mSkeleton; }

 private:
  TFakeSkeleton& mSkeleton;
  TRefPtr<BonesSystem> mOwner;
};

// Records the names the started actions carry at their start.
class TRecordingActionStarter final : public TActionStarter {
 public:
  void StartAction(const TPelObjRef& action) override { started.push_back(action.GetName().ToWString()); }
  std::vector<std::u16string> started;
};

// What the animation tests arrange, usable beside another fixture base.
class TAnimationFixtureParts {
 public:
  // An animation of the door with `frames` pictures of 10 x 10; with another
  // parent, in that parent's database.
  TPelObjRef MakeAnimation(const std::u16string& name, int32_t frames, int32_t loops, int32_t pause = 100) {
    return MakeAnimationOf(world.door, name, frames, loops, pause);
  }
  TPelObjRef MakeAnimationOf(const TPelObjRef& parent, const std::u16string& name, int32_t frames, int32_t loops,
                             int32_t pause) {
    TPelObjRef animation = parent.GetDatabase()->CreateObject(eAnimations, parent, fid::ObjectAnimations, false);
    animation.SetName(name);
    animation.SetSpriteList(fid::AnimationSprites, FramePictures(frames, 10, 10), ENotifyMode::Never);
    animation.SetInt(fid::AnimationNumberOfLoops, loops, ENotifyMode::Never);
    animation.SetInt(fid::AnimationPause, pause, ENotifyMode::Never);
    return animation;
  }
  // A skeleton animation of an object whose model is a skeleton file.
  TPelObjRef MakeSkeletonAnimation(const std::u16string& name) {
    TPelObjRef ghost = world.Game().CreateObject(eObjects, world.street, fid::SceneObjects, false);
    ghost.SetName(u"Ghost " + name);
    ghost.SetPath(fid::ObjectModel, u"pelpath:models/ghost.json", ENotifyMode::Never);
    TPelObjRef animation = MakeAnimationOf(ghost, name, 0, 1, 100);
    animation.SetString(fid::AnimationModelName, u"walk", ENotifyMode::Never);
    return animation;
  }
  void AddPropertyFrame(const TPelObjRef& animation, int32_t index, const std::u16string& sound,
                        const TPelObjRef& action) {
    TPelObjRef frame = world.Game().CreateObject(eAnimationFrames, animation, fid::AnimationPropertyFrames, false);
    frame.SetInt(fid::AnimationFrameIndex, index, ENotifyMode::Never);
    frame.SetPath(fid::AnimationFrameSound, sound, ENotifyMode::Never);
    frame.SetInt(fid::AnimationFrameSoundVolume, 80, ENotifyMode::Never);
    frame.SetLink(fid::AnimationFrameAction, action, false);
  }

  // An entity whose listener counts the animation events it receives.
  struct TListener : EComponent {
    TAnimationFixtureParts* fixture = nullptr;
    static void OnEnded(EComponent* listener, const void*) { ++static_cast<TListener*>(listener)->fixture->endedEvents; }
    static void OnStarted(EComponent* listener, const void*) {
      ++static_cast<TListener*>(listener)->fixture->startedEvents;
    }
  };
  uint32_t MakeListeningEntity(TPellucineObject* object = nullptr) {
    ERegistry& registry = GetRegistry();
    auto listener = std::make_unique<TListener>();
    listener->fixture = this;
    listener->entity = registry.CreateEntity();
    registry.SetPointer(ListenerKind<TListener>(), EventKind<AnimationStoppedEvent>(), TListener::OnEnded);
    registry.SetPointer(ListenerKind<TListener>(), EventKind<AnimationStartedEvent>(), TListener::OnStarted);
    listener->Subscribe(ListenerKind<TListener>());
    if (object) registry.Emplace<TPellucineObject*>(listener->entity, object);
    listeners.push_back(std::move(listener));
    return listeners.back()->entity;
  }

  TTestWorld world;
  TRecordingSceneSeams seams;
  TFakeSkeleton& skeleton = TFakeSkeleton::New();
  TFakeModels models{skeleton};
  TServicesScope modelScope{[this](TServices& s) { s.modelCache = &models; }};
  TRecordingActionStarter actions;
  TServicesScope actionScope{[this](TServices& s) { s.actionStarter = &actions; }};
  TProcessWideScope<ERegistry> registryScope;
  std::vector<std::unique_ptr<TListener>> listeners;
  int32_t endedEvents = 0;
  int32_t startedEvents = 0;
  TProcessWideScope<TAnimationHookNames> hookScope;
  TProcessWideScope<TRunningAnimationList> listScope;  // last: its animations go first
};

class TAnimationFixture : public ::testing::Test, public TAnimationFixtureParts {};

}  // namespace animation_test
