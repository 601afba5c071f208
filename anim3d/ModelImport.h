// The import of a 3D model file through Assimp, from memory, and the CPU side
// of a model's set-up: each scene mesh turned into the engine's 72-byte
// vertex layout and 32-bit triangle indices.
//
// Ownership: a TModelScene owns the Assimp scene and the import property
// store it was read with and releases both together. BuildModelMeshData
// reads the scene and writes only into the caller's record.
//
// Thread: any thread; the engine imports on the main thread. Assimp's own
// error text (aiGetErrorString) is per thread.
//
// Used by TModel3D (anim3d/Model3D.h), peltool's "model" command and the
// model fuzz target, so that all three read a file the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct aiScene;
struct aiPropertyStore;

// Assimp's post-processing set: JoinIdenticalVertices, Triangulate,
// GenSmoothNormals, SplitLargeMeshes, LimitBoneWeights,
// ValidateDataStructure, ImproveCacheLocality, RemoveRedundantMaterials,
// SortByPType, FindDegenerates, FindInvalidData, GenUVCoords,
// TransformUVCoords, FindInstances, OptimizeMeshes.
inline constexpr uint32_t kModelImportFlags = 0x3F9ECA;

// The bone palette of the model shaders holds this many matrices.
inline constexpr uint32_t kModelPaletteBones = 60;

// An imported scene with the property store it was read with.
class TModelScene {
 public:
  TModelScene(const aiScene* scene, aiPropertyStore* store) : mScene(scene), mStore(store) {}
  ~TModelScene();
  TModelScene(const TModelScene&) = delete;
  TModelScene& operator=(const TModelScene&) = delete;

  const aiScene* Get() const { return mScene; }

 private:
  const aiScene* mScene = nullptr;
  aiPropertyStore* mStore = nullptr;
};

// Imports `size` bytes with the engine's property store ("IMPORT_TER_MAKE_UVS"
// 1, "PP_GSN_MAX_SMOOTHING_ANGLE" 80, "PP_SBP_REMOVE" 3 (points and lines
// removed), "GLOB_MEASURE_TIME" 1), the flags above and no format hint.
// Null, with Assimp's text in `error`, when Assimp gives no scene. Logs
// nothing.
std::unique_ptr<TModelScene> ImportModelScene(const uint8_t* bytes, size_t size, std::string& error);

// Reads the model file `name` (a package entry or a disk file, the name
// normalised as a path) and imports it as above. Null when the file cannot be
// read (the storage layer logged why) or Assimp gives no scene, which logs
// "Error loading model "NAME" "ASSIMP'S TEXT"." as a warning.
std::unique_ptr<TModelScene> LoadModelScene(const std::u16string& name);

// One vertex of a model mesh as the model shaders read it.
struct TModelVertex {
  float position[4];     // x, y, z, 1                    "inPosition"
  float normal[3];       //                               "inNormal"
  uint8_t color[4];      // red, green, blue, alpha       "inColor"
  float texCoord[2];     // x, 1 - |y| of the first set   "inTexCoord"
  float boneIndices[4];  // palette slots, as floats      "inBoneIndices"
  float boneWeights[4];  //                               "inBoneWeights"
};
static_assert(sizeof(TModelVertex) == 72, "the model shaders read 72-byte vertices");

// The CPU data of one mesh, ready for its vertex and index buffers.
struct TModelMeshData {
  int32_t materialIndex = -1;
  uint32_t faceCount = 0;
  uint32_t vertexCount = 0;
  uint32_t boneCount = 0;
  std::vector<TModelVertex> vertices;
  std::vector<uint32_t> indices;  // three per face
};

// The bind-pose box of the vertices one palette matrix moves (palette -1:
// the vertices without weights, which no matrix moves).
struct TModelBoneBox {
  int32_t palette = -1;
  float minimum[3] = {0.0f, 0.0f, 0.0f};
  float maximum[3] = {0.0f, 0.0f, 0.0f};
};

// The boxes of the vertices, one per palette matrix that moves any of them
// (and one for the vertices without weights); false, with no boxes, when a
// weight is negative or not a number, or a slot lies outside the palette.
bool BuildModelBoneBoxes(const std::vector<TModelVertex>& vertices, std::vector<TModelBoneBox>& boxes);

enum class EModelMeshBuild {
  Built,
  Empty,          // no faces or no vertices: left out without a message
  Skipped,        // no positions, normals or faces: left out, logged
  InvalidWeights  // a vertex with more than four bone weights: the model fails
};

// Fills `out` from mesh `index` of the scene in the vertex layout above and
// logs what the set-up reports about the mesh (with the model's name). The
// counts of `out` are set in every case; vertices and indices only for Built.
EModelMeshBuild BuildModelMeshData(const aiScene& scene, uint32_t index, const std::u16string& modelName,
                                   TModelMeshData& out);

// The axis-aligned box of every vertex of every mesh the node tree lists, in
// mesh coordinates (node transformations are not applied). Starts from
// (1e10, 1e10, 1e10) .. (-1e10, -1e10, -1e10), which an empty scene keeps.
void ComputeModelBounds(const aiScene& scene, float minimum[3], float maximum[3]);
