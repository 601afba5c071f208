// peltool model FILE
//
// Imports a 3D model as the player does (the file read whole, Assimp's import
// from memory with the engine's property store and post-processing flags),
// then builds every mesh in the engine's vertex layout as the model's set-up
// does on the CPU, without a graphics device. Prints one line per mesh,
// "mesh I vertices V faces F bones B material M", and one per animation,
// "animation I ticks T tps R"; the import's and the set-up's messages go to
// standard error. Exits 1 when the import fails or the set-up would refuse
// the model (a vertex with more than four bone weights).
#include <assimp/scene.h>

#include <cstdio>
#include <string>

#include "Command.h"
#include "anim3d/ModelImport.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace {

int RunModel(const PeltoolArgs& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "peltool: model needs one FILE\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) return 1;
  SetLogLevel(1);
  const std::u16string name = FromUtf8(args[0]);
  const auto imported = LoadModelScene(name);
  if (!imported) return 1;
  const aiScene& scene = *imported->Get();
  int status = 0;
  TModelMeshData data;
  for (uint32_t m = 0; m < scene.mNumMeshes; ++m) {
    if (BuildModelMeshData(scene, m, name, data) == EModelMeshBuild::InvalidWeights) status = 1;
    std::fprintf(out, "mesh %u vertices %u faces %u bones %u material %d\n", m, data.vertexCount, data.faceCount,
                 data.boneCount, data.materialIndex);
  }
  for (uint32_t a = 0; a < scene.mNumAnimations; ++a) {
    const aiAnimation* animation = scene.mAnimations[a];
    std::fprintf(out, "animation %u ticks %g tps %g\n", a, animation ? animation->mDuration : 0.0,
                 animation ? animation->mTicksPerSecond : 0.0);
  }
  std::fflush(out);
  return status;
}

}  // namespace

PeltoolCommand modelCommand{"model", "FILE", RunModel};
