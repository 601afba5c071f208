// The data common to every skeleton system.
#include "scene/services/ModelCacheService.h"

// Holds the handle bookkeeping and owner counting that concrete skeleton systems inherit.
BonesSystem::BonesSystem() = default;
BonesSystem::~BonesSystem() = default;

void BonesSystem::SetSkin(const std::string&) {}
void BonesSystem::SetAttachment(const std::string&, const std::string&) {}

void BonesSystem::ReleaseHandle(int32_t handle) {
  // IsHandle checks against mHandleTimes, so a subclass must grow mFreeHandles along with it.
  if (IsHandle(handle)) mFreeHandles[static_cast<size_t>(handle)] = true;
}

float BonesSystem::GetHandleTime(int32_t handle) const {
  return IsHandle(handle) ? mHandleTimes[static_cast<size_t>(handle)] : 0.0f;
}

void BonesSystem::Release() {
  if (--mOwners == 0) delete this;
}
