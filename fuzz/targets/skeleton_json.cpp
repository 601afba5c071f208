// Skeleton JSON as a game's skeleton file holds it, read by our skeleton
// runtime through the skeleton system without atlas (each region and mesh
// with a picture of its own, never loaded here). What reads is posed: every
// animation started, set at a few times forwards and back, mixed, measured;
// every skin shown.
#include <cstdint>
#include <string>

#include "anim3d/BonesSystem.h"
#include "anim3d/spine/Skeleton.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 1 << 20) return 0;
  BonesSystem_Spine system;
  if (!system.LoadFromMemory(u"fuzz.json", u"game\\", data, static_cast<int32_t>(size), nullptr, 0)) return 0;
  spine::Skeleton* skeleton = system.GetCurrentSkeleton();
  fuzz::Check(skeleton != nullptr, "a file that loaded has a skeleton");
  const size_t animations = system.GetAnimationNames(0).size();
  for (size_t a = 0; a < animations && a < 8; ++a) {
    const int32_t handle = system.StartAnimationAt(0, static_cast<int32_t>(a), a % 2 == 0);
    fuzz::Check(handle >= 0, "an animation that is there starts");
    for (const float time : {0.0f, 0.4f, 1.3f, 0.2f, 1e30f, -3.0f}) {
      system.SetTime(handle, time, time == 0.4f);
      system.GetBounds(handle);
    }
    system.SetMixTime(handle, 0.7f);
    system.UpdateTime(handle, 2.5f);
    system.GetBounds(handle);
    if (a % 3 == 0) system.ReleaseHandle(handle);
  }
  for (const auto& skin : skeleton->getData()->getSkins()) {
    system.SetSkin(skin->getName());
    system.GetBounds(0);
  }
  system.SetAttachment(skeleton->getSlots().empty() ? "" : skeleton->getSlots()[0]->getData().name, "");
  return 0;
}
