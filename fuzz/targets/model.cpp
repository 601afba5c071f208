// 3D model files: Assimp's import from memory with the engine's property
// store and flags, then what the set-up and the animator read of the scene:
// every mesh in the vertex layout, the bounds, and each animation evaluated
// at a few times with the bone matrices of every node's meshes.
#include <assimp/scene.h>

#include <cstdint>
#include <string>
#include <vector>

#include "anim3d/ModelAnimator.h"
#include "anim3d/ModelImport.h"
#include "fuzz/FuzzSupport.h"

namespace {

void PoseAllMeshes(TModelAnimator& animator, const aiNode* root) {
  std::vector<const aiNode*> pending{root};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    for (uint32_t k = 0; k < node->mNumMeshes; ++k) animator.GetBoneMatrices(node, k);
    for (uint32_t c = 0; c < node->mNumChildren; ++c) pending.push_back(node->mChildren[c]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  std::string error;
  const auto imported = ImportModelScene(data, size, error);
  if (!imported) return 0;
  const aiScene& scene = *imported->Get();
  TModelMeshData mesh;
  for (uint32_t m = 0; m < scene.mNumMeshes; ++m) BuildModelMeshData(scene, m, u"fuzz", mesh);
  float minimum[3], maximum[3];
  ComputeModelBounds(scene, minimum, maximum);
  if (scene.mNumAnimations == 0 || !scene.mRootNode) return 0;
  auto animator = BuildModelAnimator(&scene, 0);
  const uint32_t animations = scene.mNumAnimations < 4 ? scene.mNumAnimations : 4;
  for (uint32_t a = 0; a < animations; ++a) {
    animator->SetAnimationIndex(int32_t(a));
    for (double ms : {0.0, 333.0, 1500.0, 90.0}) {
      EvaluateModelAnimation(*animator, ms, 0.0f);
      PoseAllMeshes(*animator, scene.mRootNode);
    }
  }
  return 0;
}
