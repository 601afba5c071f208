/*
 * Keeps imported models by name and passes requests for animations on to them. A model is loaded
 * first, set up in a separate step and then asked for handles; the later steps find nothing for a
 * name that was not loaded. Wherever a model is dropped it is detached before its shared pointer
 * goes, because handles may still hold it.
 */
#include "anim3d/ModelCache.h"

#include "anim3d/ModelAnimation.h"
#include "foundation/ProcessWide.h"

namespace anim3d {

TModelCache& TModelCache::Instance() { return TProcessWide<TModelCache>::Instance(); }

TModelCache* TModelCache::Find() { return TProcessWide<TModelCache>::Get(); }

void TModelCache::Clear() {
  // Detached first: a handle's release may then destroy its model.
  for (auto& [name, model] : mModels) model->Detach();
  mModels.clear();
}

TModelCache::~TModelCache() {
  for (auto& [name, model] : mModels) model->Detach();
}

TModel3D* TModelCache::GetOrLoad(const std::u16string& name, const TPelObjRef& outfit, bool reload) {
  if (reload) Unload(name);
  const auto found = mModels.find(name);
  if (found != mModels.end()) return found->second.get();
  auto model = std::make_shared<TModel3D>();
  if (!model->Import(name, outfit)) return nullptr;
  TModel3D* result = model.get();
  // Stored only after the import succeeded, so a failed name is tried again at the next request.
  mModels.emplace(name, std::move(model));
  return result;
}

bool TModelCache::Exists(const std::u16string& name) const { return mModels.count(name) != 0; }

bool TModelCache::SetUpModel(const std::u16string& name) {
  const auto found = mModels.find(name);
  if (found == mModels.end() || found->second->IsSetUp()) return false;
  if (found->second->SetUp()) return true;
  Unload(name);
  return false;
}

TModelAnimation* TModelCache::CreateAnimation(const std::u16string& name, int32_t index) {
  const auto found = mModels.find(name);
  return found == mModels.end() ? nullptr : found->second->CreateAnimation(index);
}

void TModelCache::ReleaseAnimation(::TModelAnimation* animation) {
  // The downcast relies on the handle having been made by a model of this namespace.
  auto* handle = static_cast<TModelAnimation*>(animation);
  if (handle && handle->GetModel()) handle->GetModel()->ReleaseAnimation(handle);
}

void TModelCache::Unload(const std::u16string& name) {
  const auto found = mModels.find(name);
  if (found == mModels.end()) return;
  found->second->Detach();
  mModels.erase(found);
}

}  // namespace anim3d
