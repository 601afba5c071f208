// The skeleton cache: one skeleton system per skeleton file and one per
// outfit, shared by every animation that shows it.
//
// A file is looked up as its caller spells it (another separator or letter
// case is another system); an outfit by its id, and its system is kept while
// the outfit's list of skeleton files ("#..." cut, "/" separators) stays the
// same. Each request counts one user in the system's reference count (0 for
// one user) and Release takes one off; the release that takes it below zero
// drops the system from its table.
//
// Ownership: the tables hold a reference of their own and every caller gets
// an owning handle, so a system the cache drops (its last release, or an
// outfit whose list changed) lives until its last handle goes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/RefPtr.h"
#include "scene/services/ModelCacheService.h"

struct TServices;

class BonesSystemCache_Spine final : public BonesSystemCache {
 public:
  // The process's cache, made at the first call.
  static BonesSystemCache_Spine& Instance();

  TRefPtr<BonesSystem> GetByFile(const std::u16string& path) override;
  TRefPtr<BonesSystem> GetByOutfit(int32_t outfitId, const std::vector<std::u16string>& files) override;
  void Release(BonesSystem* system) override;

  size_t GetFileCount() const { return mFiles.size(); }
  size_t GetOutfitCount() const { return mOutfits.size(); }

 private:
  std::map<int32_t, TRefPtr<BonesSystem>> mOutfits;
  std::map<std::u16string, TRefPtr<BonesSystem>> mFiles;
};

// Fills the services record's `modelCache` slot with the skeleton cache and
// the 3D-model cache.
void AddAnim3dServices(TServices& services);
