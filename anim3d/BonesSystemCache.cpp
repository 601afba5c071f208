/*
 * Hands out shared skeleton systems and counts their users. A request looks in its table first, by
 * path or by outfit id: a hit adds a user, a miss reads the file, builds and loads a system and
 * enters it with count 0. Release finds the system again by its address in either table. A small
 * service object puts this cache and the 3D-model cache behind one interface.
 */
#include "anim3d/BonesSystemCache.h"

#include <algorithm>
#include <memory>

#include "anim3d/BonesSystem.h"
#include "anim3d/ModelCache.h"
#include "foundation/FileSystem.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/WideString.h"
#include "storage/MemoryFile.h"

namespace {

// The file list as a system stores it: each entry cut before its first '#',
// "\" written "/".
std::vector<std::u16string> ComparedList(const std::vector<std::u16string>& files) {
  std::vector<std::u16string> list;
  list.reserve(files.size());
  for (const std::u16string& file : files) {
    // Without a '#', find answers npos and the whole name stays; "a\b.json#x" becomes "a/b.json".
    std::u16string entry = file.substr(0, file.find(u'#'));
    ReplaceString(entry, u"\\", u"/", true);
    list.push_back(std::move(entry));
  }
  return list;
}

// A new system for the bytes when they are skeleton text, else null.
TRefPtr<BonesSystem> NewSystem(const TMemoryFile& file) {
  std::unique_ptr<BonesSystem> made = CreateBonesSystem(file.GetData(), file.GetSize());
  return TRefPtr<BonesSystem>(made.release());
}

// A template because the two tables differ in key type. True means found, not dropped. Counts run
// 0 after the load, 1 after a second request, then 0 and -1 over two releases, and only the -1
// erases. The erase may destroy the system, so nothing may touch it afterwards.
template <typename Table>
bool ReleaseFrom(Table& table, BonesSystem* system) {
  auto entry = std::find_if(table.begin(), table.end(), [system](const auto& e) { return e.second == system; });
  if (entry == table.end()) return false;
  system->SetReferenceCount(system->GetReferenceCount() - 1);
  if (system->GetReferenceCount() < 0) table.erase(entry);
  return true;
}

class TAnim3dServices final : public TModelCacheService {
 public:
  void Clear3DModelCache() override {
    if (anim3d::TModelCache* cache = anim3d::TModelCache::Find()) cache->Clear();
  }
  BonesSystemCache* GetBonesSystemCache() override { return &BonesSystemCache_Spine::Instance(); }
  TModelCache* GetModelCache() override { return &anim3d::TModelCache::Instance(); }
};

}  // namespace

BonesSystemCache_Spine& BonesSystemCache_Spine::Instance() {
  return TProcessWide<BonesSystemCache_Spine>::Instance();
}

TRefPtr<BonesSystem> BonesSystemCache_Spine::GetByFile(const std::u16string& path) {
  if (auto held = mFiles.find(path); held != mFiles.end()) {
    held->second->SetReferenceCount(held->second->GetReferenceCount() + 1);
    return held->second;
  }
  std::u16string normalized = path;
  NormalizePath(normalized);
  TMemoryFile file;
  // A failure enters nothing in the table, so the next request for the path tries the file again.
  if (!file.LoadFromPath(normalized) || !file.GetData()) return {};
  TRefPtr<BonesSystem> system = NewSystem(file);
  if (!system) return {};
  std::u16string atlasPath = normalized;
  SetFileExtension(atlasPath, u"atlas");
  TMemoryFile atlas;
  // The atlas is optional: without one the system loads with a null pointer and size 0.
  const bool withAtlas = atlas.LoadFromPath(atlasPath) && atlas.GetData();
  system->LoadFromMemory(path, GetPathDirectory(normalized), file.GetData(), file.GetSize(),
                         withAtlas ? atlas.GetData() : nullptr, withAtlas ? atlas.GetSize() : 0);
  system->SetReferenceCount(0);
  mFiles.emplace(path, system);
  return system;
}

TRefPtr<BonesSystem> BonesSystemCache_Spine::GetByOutfit(int32_t outfitId, const std::vector<std::u16string>& files) {
  const std::vector<std::u16string> compared = ComparedList(files);
  if (auto held = mOutfits.find(outfitId); held != mOutfits.end()) {
    if (held->second->GetFileList() == compared) {
      held->second->SetReferenceCount(held->second->GetReferenceCount() + 1);
      return held->second;
    }
    // The outfit's files changed: animations still holding the old system
    // keep it alive through their handles.
    mOutfits.erase(held);
  }
  // Tested after the erase, so an outfit whose list became empty also loses its old system.
  if (files.empty()) return {};
  std::u16string first = files.front();
  NormalizePath(first);
  TMemoryFile file;
  if (!file.LoadFromPath(first) || !file.GetData()) return {};
  TRefPtr<BonesSystem> system = NewSystem(file);
  if (!system) return {};
  system->LoadFiles(files);
  system->SetReferenceCount(0);
  mOutfits.emplace(outfitId, system);
  return system;
}

void BonesSystemCache_Spine::Release(BonesSystem* system) {
  if (!system) return;
  // A system pushed out by an outfit's changed list is in neither table; its late release changes
  // no count.
  if (!ReleaseFrom(mFiles, system)) ReleaseFrom(mOutfits, system);
}

void AddAnim3dServices(TServices& services) {
  // Static because the record keeps a bare pointer to it.
  static TAnim3dServices models;
  services.modelCache = &models;
}
