// The process-wide model cache: one TModel3D per model file name (matched
// exactly, case-sensitively), shared by every animation that shows the file.
// A model is read and imported once per process and set up the first time
// one of its animations runs.
//
// Ownership: the cache holds each model in a shared pointer; the model's
// animation handles hold it too, so a model the cache unloads (a failed
// set-up, a reload, Unload, Clear) lives on, detached and drawing nothing,
// until its last handle is released. The next request for the name loads it
// anew.
//
// Thread: main thread only. The game control clears the cache when it is
// destroyed (through the services' Clear3DModelCache).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimation.h"
#include "scene/services/ModelCacheService.h"

class TPelObjRef;
namespace anim3d {

class TModelCache final : public ::TModelCache {
 public:
  // The cache, made on first use.
  static TModelCache& Instance();
  // The cache when one was made, else null.
  static TModelCache* Find();

  // The cached model, or a new one imported now (null, caching nothing, when
  // the import fails). With `reload` the name is unloaded first.
  TModel3D* GetOrLoad(const std::u16string& name, const TPelObjRef& outfit, bool reload) override;
  bool Exists(const std::u16string& name) const override;
  // Sets up the cached model once; true when that succeeded. A model whose
  // set-up fails is unloaded. False in every other case.
  bool SetUpModel(const std::u16string& name) override;
  TModelAnimation* CreateAnimation(const std::u16string& name, int32_t index) override;
  void ReleaseAnimation(::TModelAnimation* handle) override;
  void Unload(const std::u16string& name);
  // Unloads every model.
  void Clear() override;

  ~TModelCache();

 private:
  std::map<std::u16string, std::shared_ptr<TModel3D>> mModels;
};

}  // namespace anim3d
