// The seam of the skeletal animation and 3D models, as the scene runtime,
// the actions and the shell call it. The 3D layer (a higher one) fills the
// `modelCache` slot of the services record (foundation/Services.h);
// ModelCache() answers it or, while there is none, the neutral one: a game
// without skeletons or models.
//
// Main thread only.
#pragma once

class TModelCacheService {
 public:
  virtual ~TModelCacheService() = default;
  virtual void Clear3DModelCache() = 0;
};

TModelCacheService& NeutralModelCache();
// The installed service, else the neutral one.
TModelCacheService& ModelCache();
