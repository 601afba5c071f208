/*
 * Turns the bytes of a model file into an Assimp scene, and that scene into vertex, index and box
 * data a renderer can take. LoadModelScene reads a file and hands its bytes to ImportModelScene,
 * which screens glTF text before Assimp parses it. With the scene in hand, BuildModelMeshData
 * converts one mesh per call, and the vertices it produces are in the form BuildModelBoneBoxes
 * reads. ComputeModelBounds works on the scene alone and needs neither. The functions keep no
 * state between calls; results travel through return values and the caller's records.
 */
#include "anim3d/ModelImport.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/MemoryFile.h"

TModelScene::~TModelScene() {
  if (mScene) aiReleaseImport(mScene);
  if (mStore) aiReleasePropertyStore(mStore);
}

namespace {

// Assimp 5.2's glTF 2.0 reader dereferences a null pointer for a skin without
// "inverseBindMatrices" (which glTF allows: identities then): a glTF text
// with such a skin is refused before it reaches Assimp. The text is told by
// its first character, "{"; anything else is left to Assimp.
bool RefusedGltf(const uint8_t* bytes, size_t size, std::string& error) {
  // A UTF-8 byte order mark and JSON whitespace may precede the brace, so both are stepped over
  // before the first character is judged.
  size_t first = 0;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) first = 3;
  while (first < size && (bytes[first] == ' ' || bytes[first] == '\t' || bytes[first] == '\r' || bytes[first] == '\n'))
    ++first;
  if (first >= size || bytes[first] != '{') return false;
  rapidjson::Document document;
  // At least as lenient as the JSON reader inside Assimp.
  constexpr unsigned kLenient =
      rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag | rapidjson::kParseNanAndInfFlag;
  document.Parse<kLenient>(reinterpret_cast<const char*>(bytes + first), size - first);
  // Text that does not parse is not refused here: returning false lets Assimp read it and supply
  // the error message.
  if (document.HasParseError() || !document.IsObject()) return false;
  const auto skins = document.FindMember("skins");
  if (skins == document.MemberEnd() || !skins->value.IsArray()) return false;
  for (rapidjson::SizeType i = 0; i < skins->value.Size(); ++i) {
    const rapidjson::Value& skin = skins->value[i];
    // Only the presence of the key counts, not its value. The first skin without it ends the
    // search, and its zero-based index goes into the message.
    if (!skin.IsObject() || skin.HasMember("inverseBindMatrices")) continue;
    error = "glTF skin " + std::to_string(i) +
            " has no inverseBindMatrices, which this Assimp cannot read; export the model with them";
    return true;
  }
  return false;
}

}  // namespace

// On success the returned object takes over both the scene and the store; on failure the result is
// null and `error` says why.
std::unique_ptr<TModelScene> ImportModelScene(const uint8_t* bytes, size_t size, std::string& error) {
  error.clear();
  // Assimp takes the length as an unsigned int, so a larger size must stop here: with a 64-bit
  // size_t, 4294967297 bytes would be cast to a length of 1.
  if (!bytes || size == 0 || size > std::numeric_limits<unsigned int>::max()) {
    error = size == 0 ? "The file is empty" : "The file is too large";
    return nullptr;
  }
  if (RefusedGltf(bytes, size, error)) return nullptr;
  aiPropertyStore* store = aiCreatePropertyStore();
  aiSetImportPropertyInteger(store, "IMPORT_TER_MAKE_UVS", 1);
  aiSetImportPropertyFloat(store, "PP_GSN_MAX_SMOOTHING_ANGLE", 80.0f);
  aiSetImportPropertyInteger(store, "PP_SBP_REMOVE", 3);
  aiSetImportPropertyInteger(store, "GLOB_MEASURE_TIME", 1);
  const aiScene* scene = nullptr;
  // An exception that escapes the import is treated like a null scene, so callers see one kind of
  // failure and the store is still released below.
  try {
    scene = aiImportFileFromMemoryWithProperties(reinterpret_cast<const char*>(bytes), unsigned(size),
                                                 kModelImportFlags, "", store);
  } catch (...) {
    scene = nullptr;
  }
  if (!scene) {
    const char* text = aiGetErrorString();
    error = text && *text ? text : "Unknown import error";
    aiReleasePropertyStore(store);
    return nullptr;
  }
  return std::make_unique<TModelScene>(scene, store);
}

// The path is normalised in a copy, so the warning shows the name as the caller gave it.
std::unique_ptr<TModelScene> LoadModelScene(const std::u16string& name) {
  std::u16string path = name;
  NormalizePath(path);
  TMemoryFile file;
  if (!file.LoadFromPath(path)) return nullptr;
  std::string error;
  // A negative size is raised to 0 before the cast, which would otherwise make it a huge size_t;
  // ImportModelScene then reports an empty file.
  auto scene = ImportModelScene(file.GetData(), size_t(std::max(file.GetSize(), 0)), error);
  if (!scene) PEL_LOG_WARNING(u"Error loading model \"%s\" \"%s\".", name.c_str(), FromUtf8(error).c_str());
  return scene;
}

namespace {

// A colour channel of 0..1 as a byte, truncated; values outside the range
// are held at its ends.
uint8_t ColorByte(float value) {
  const float scaled = value * 255.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, also gives 0;
  // casting NaN to an integer is undefined.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

// The colour of the vertices of a mesh without vertex colours.
void MaterialColor(const aiScene& scene, const aiMesh& mesh, uint8_t color[4]) {
  // The grey used when the material is missing equals what a diffuse of 0.5 gives: 0.5 * 255 =
  // 127.5, truncated to 127. Alpha stays 255 throughout, as the material's own alpha is not read.
  color[0] = color[1] = color[2] = 127;
  color[3] = 255;
  if (mesh.mMaterialIndex >= scene.mNumMaterials || !scene.mMaterials || !scene.mMaterials[mesh.mMaterialIndex]) return;
  aiColor4D diffuse(0.5f, 0.5f, 0.5f, 1.0f);
  if (aiGetMaterialColor(scene.mMaterials[mesh.mMaterialIndex], "$clr.diffuse", 0, 0, &diffuse) != AI_SUCCESS)
    diffuse = aiColor4D(0.5f, 0.5f, 0.5f, 1.0f);
  color[0] = ColorByte(diffuse.r);
  color[1] = ColorByte(diffuse.g);
  color[2] = ColorByte(diffuse.b);
}

}  // namespace

EModelMeshBuild BuildModelMeshData(const aiScene& scene, uint32_t index, const std::u16string& modelName,
                                   TModelMeshData& out) {
  // Clears whatever an earlier mesh left, so a record can be reused from call to call.
  out = TModelMeshData();
  if (index >= scene.mNumMeshes || !scene.mMeshes || !scene.mMeshes[index]) return EModelMeshBuild::Empty;
  const aiMesh& mesh = *scene.mMeshes[index];
  out.materialIndex = static_cast<int32_t>(mesh.mMaterialIndex);
  out.faceCount = mesh.mNumFaces;
  out.vertexCount = mesh.mNumVertices;
  out.boneCount = mesh.mNumBones;
  // Tested before the missing-array checks below, so that an empty mesh returns without a warning.
  if (mesh.mNumFaces == 0 || mesh.mNumVertices == 0) return EModelMeshBuild::Empty;
  const int meshNumber = static_cast<int>(index);
  if (!mesh.mVertices) {
    PEL_LOG_WARNING(u"Mesh %i of model \"%s\" has no vertices and is not loaded.", meshNumber, modelName.c_str());
    return EModelMeshBuild::Skipped;
  }
  if (!mesh.mNormals) {
    PEL_LOG_WARNING(u"Mesh %i of model \"%s\" has no normals and is not loaded.", meshNumber, modelName.c_str());
    return EModelMeshBuild::Skipped;
  }
  if (!mesh.mFaces) {
    PEL_LOG_WARNING(u"Mesh %i of model \"%s\" has no polygon faces and is not loaded.", meshNumber, modelName.c_str());
    return EModelMeshBuild::Skipped;
  }

  const uint32_t vertexCount = mesh.mNumVertices;
  // Up to four (bone, weight) pairs per vertex, bones in mesh order.
  std::vector<uint8_t> pairs(vertexCount, 0);
  // Eight floats per vertex: vertex 2 owns slots 16 to 23, its bone indices in 16 to 19 and its
  // weights in 20 to 23. Unused pairs stay index 0, weight 0.
  std::vector<float> slots(size_t(vertexCount) * 8, 0.0f);  // four indices, then four weights
  bool highBones = false;
  if (mesh.mBones) {
    for (uint32_t b = 0; b < mesh.mNumBones; ++b) {
      const aiBone* bone = mesh.mBones[b];
      if (!bone || !bone->mWeights) continue;
      for (uint32_t w = 0; w < bone->mNumWeights; ++w) {
        const aiVertexWeight& weight = bone->mWeights[w];
        // A weight for a vertex the mesh does not have is dropped; it would write past the end of
        // both arrays.
        if (weight.mVertexId >= vertexCount) continue;
        uint8_t& count = pairs[weight.mVertexId];
        // A fifth pair has no room in the vertex layout, so the build stops before any vertex is
        // written. Pairs of weight zero count towards the four as well.
        if (count == 4) {
          PEL_LOG_WARNING(u"Model \"%s\" has invalid bone weights and is not loaded.", modelName.c_str());
          return EModelMeshBuild::InvalidWeights;
        }
        float* slot = &slots[size_t(weight.mVertexId) * 8];
        if (b >= kModelPaletteBones) highBones = true;
        // The weight is kept even when the bone is replaced, so the vertex's weights still add up
        // to the same total. With a palette of 60, bone 59 keeps its index and bone 60 becomes 0.
        slot[count] = b < kModelPaletteBones ? float(b) : 0.0f;
        slot[4 + count] = weight.mWeight;
        ++count;
      }
    }
  }
  // Reported after the loop, so a mesh gives one warning however many weights were moved.
  if (highBones) {
    PEL_LOG_WARNING(
        u"Mesh %i of model \"%s\" has %i bones; the model shaders take %i, so the weights of the "
        u"bones after them move to bone 0 and the mesh may look wrong.",
        meshNumber, modelName.c_str(), static_cast<int>(mesh.mNumBones), static_cast<int>(kModelPaletteBones));
  }

  uint8_t materialColor[4];
  const aiColor4D* colors = mesh.mColors[0];
  // Filled only when there are no vertex colours; the vertex loop reads it under the same
  // condition.
  if (!colors) MaterialColor(scene, mesh, materialColor);
  const aiVector3D* texCoords = mesh.mTextureCoords[0];
  out.vertices.resize(vertexCount);
  for (uint32_t v = 0; v < vertexCount; ++v) {
    TModelVertex& vertex = out.vertices[v];
    const aiVector3D& p = mesh.mVertices[v];
    const aiVector3D& n = mesh.mNormals[v];
    vertex.position[0] = p.x;
    vertex.position[1] = p.y;
    vertex.position[2] = p.z;
    vertex.position[3] = 1.0f;
    vertex.normal[0] = n.x;
    vertex.normal[1] = n.y;
    vertex.normal[2] = n.z;
    if (colors) {
      vertex.color[0] = ColorByte(colors[v].r);
      vertex.color[1] = ColorByte(colors[v].g);
      vertex.color[2] = ColorByte(colors[v].b);
      vertex.color[3] = ColorByte(colors[v].a);
    } else {
      std::copy_n(materialColor, 4, vertex.color);
    }
    if (texCoords) {
      vertex.texCoord[0] = texCoords[v].x;
      // Flips the vertical coordinate after dropping its sign: 0.25 and -0.25 both give 0.75.
      vertex.texCoord[1] = 1.0f - std::fabs(texCoords[v].y);
    } else {
      vertex.texCoord[0] = vertex.texCoord[1] = 0.0f;
    }
    const float* slot = &slots[size_t(v) * 8];
    std::copy_n(slot, 4, vertex.boneIndices);
    std::copy_n(slot + 4, 4, vertex.boneWeights);
  }

  // The first three indices of each face; an index past the vertices (which
  // the import's validation refuses) reads vertex 0.
  out.indices.resize(size_t(mesh.mNumFaces) * 3, 0);
  for (uint32_t f = 0; f < mesh.mNumFaces; ++f) {
    const aiFace& face = mesh.mFaces[f];
    // A face with fewer than three indices keeps the zeros from the resize in its remaining
    // places, so face f starts at 3 * f whatever came before it.
    const uint32_t count = face.mIndices ? std::min(face.mNumIndices, 3u) : 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = face.mIndices[k];
      out.indices[size_t(f) * 3 + k] = i < vertexCount ? i : 0;
    }
  }
  return EModelMeshBuild::Built;
}

// A vertex widens the box of each bone that has a positive weight on it: weights 0.7 and 0.3 on
// bones 2 and 5 widen both. Boxes appear in the order their matrices are first met.
bool BuildModelBoneBoxes(const std::vector<TModelVertex>& vertices, std::vector<TModelBoneBox>& boxes) {
  boxes.clear();
  // Slot of each palette matrix in `boxes`, the last for no weights.
  std::array<int32_t, kModelPaletteBones + 1> slots;
  slots.fill(-1);
  auto widen = [&](size_t palette, const float* p) {
    // The reference points into the fixed array, not into `boxes`, so it stays valid when
    // emplace_back reallocates.
    int32_t& slot = slots[palette];
    if (slot < 0) {
      slot = int32_t(boxes.size());
      TModelBoneBox& box = boxes.emplace_back();
      box.palette = palette == kModelPaletteBones ? -1 : int32_t(palette);
      std::copy_n(p, 3, box.minimum);
      std::copy_n(p, 3, box.maximum);
      return;
    }
    TModelBoneBox& box = boxes[size_t(slot)];
    for (int i = 0; i < 3; ++i) {
      box.minimum[i] = std::min(box.minimum[i], p[i]);
      box.maximum[i] = std::max(box.maximum[i], p[i]);
    }
  };
  for (const TModelVertex& v : vertices) {
    float total = 0.0f;
    for (const float w : v.boneWeights) {
      // The negated test catches NaN as well as negative weights; isfinite adds infinity.
      if (!(w >= 0.0f) || !std::isfinite(w)) {
        boxes.clear();
        return false;
      }
      total += w;
    }
    for (int i = 0; i < 3; ++i) {
      // Checked up front because NaN loses every comparison in the min and max above and would
      // vanish from a box unnoticed.
      if (!std::isfinite(v.position[i])) {
        boxes.clear();
        return false;
      }
    }
    if (!(total > 0.0f)) {
      widen(kModelPaletteBones, v.position);
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      // Unused pairs carry index 0 with weight 0; without this test they would stretch the box of
      // bone 0 over vertices it does not move. Their index is not checked either.
      if (!(v.boneWeights[i] > 0.0f)) continue;
      const float index = v.boneIndices[i];
      if (!(index >= 0.0f && index < float(kModelPaletteBones))) {
        boxes.clear();
        return false;
      }
      widen(size_t(index), v.position);
    }
  }
  return true;
}

void ComputeModelBounds(const aiScene& scene, float minimum[3], float maximum[3]) {
  for (int i = 0; i < 3; ++i) {
    // Inverted limits, so that the first vertex replaces both ends.
    minimum[i] = 1e10f;
    maximum[i] = -1e10f;
  }
  if (!scene.mRootNode) return;
  // Depth first with a stack of our own: a file's tree may be deep.
  std::vector<const aiNode*> pending{scene.mRootNode};
  while (!pending.empty()) {
    const aiNode* node = pending.back();
    pending.pop_back();
    for (uint32_t k = 0; node->mMeshes && k < node->mNumMeshes; ++k) {
      const uint32_t m = node->mMeshes[k];
      // A mesh without positions adds nothing. One listed by several nodes is read again each
      // time, which leaves the box unchanged.
      if (m >= scene.mNumMeshes || !scene.mMeshes[m] || !scene.mMeshes[m]->mVertices) continue;
      const aiMesh& mesh = *scene.mMeshes[m];
      for (uint32_t v = 0; v < mesh.mNumVertices; ++v) {
        const float p[3] = {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z};
        for (int i = 0; i < 3; ++i) {
          minimum[i] = std::min(minimum[i], p[i]);
          maximum[i] = std::max(maximum[i], p[i]);
        }
      }
    }
    // Children are pushed last to first, so that the first child is popped, and visited, first.
    for (uint32_t c = node->mNumChildren; node->mChildren && c > 0; --c)
      if (node->mChildren[c - 1]) pending.push_back(node->mChildren[c - 1]);
  }
}
