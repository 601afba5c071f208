// Test helpers of the 3D models: the glTF fixtures of
// tests/fixtures/make_models.py, and Assimp scenes built in code for the
// cases an import never hands over (five weights on a vertex, a mesh without
// normals, a material without a diffuse colour, hand-placed keys).
#pragma once

#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "tests/storage/StorageTestSupport.h"

namespace model_test {

inline const std::string& ModelFixtureFolder() {
  static const std::string folder = storage_test::WritePythonFixtures("make_models.py", "model-fixtures-", "blue.png");
  return folder;
}

inline std::string ModelFixture(const std::string& name) { return ModelFixtureFolder() + "/" + name; }
inline std::u16string ModelFixtureWide(const std::string& name) { return FromUtf8(ModelFixture(name)); }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A scene the test owns (aiScene's destructor frees what it points to).
inline std::unique_ptr<aiScene> MakeScene() {
  auto scene = std::make_unique<aiScene>();
  scene->mRootNode = new aiNode("Root");
  return scene;
}

// Appends one entry to one of the scene's counted arrays.
template <typename T>
void Append(T**& array, unsigned int& count, T* entry) {
  auto** grown = new T*[count + 1];
  for (unsigned int i = 0; i < count; ++i) grown[i] = array[i];
  grown[count] = entry;
  delete[] array;
  array = grown;
  ++count;
}

// Appends a mesh of `vertices` vertices on a line and one triangle per three
// vertices; normals unless told otherwise. Returns the mesh.
inline aiMesh* AddMesh(aiScene& scene, uint32_t vertices, bool normals = true) {
  auto* mesh = new aiMesh();
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = vertices;
  mesh->mVertices = new aiVector3D[vertices];
  for (uint32_t v = 0; v < vertices; ++v) mesh->mVertices[v] = aiVector3D(float(v), float(v % 3), 0.0f);
  if (normals) {
    mesh->mNormals = new aiVector3D[vertices];
    for (uint32_t v = 0; v < vertices; ++v) mesh->mNormals[v] = aiVector3D(0.0f, 0.0f, 1.0f);
  }
  mesh->mNumFaces = vertices / 3;
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (uint32_t f = 0; f < mesh->mNumFaces; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned int[3]{3 * f, 3 * f + 1, 3 * f + 2};
  }
  Append(scene.mMeshes, scene.mNumMeshes, mesh);
  return mesh;
}

// Gives the mesh `count` bones named "B0".."Bn"; bone b weighs `weight` on
// each vertex listed for it.
inline void AddBones(aiMesh& mesh, uint32_t count, const std::vector<std::vector<uint32_t>>& vertices, float weight) {
  mesh.mNumBones = count;
  mesh.mBones = new aiBone*[count];
  for (uint32_t b = 0; b < count; ++b) {
    auto* bone = new aiBone();
    bone->mName = aiString("B" + std::to_string(b));
    const std::vector<uint32_t>& list = b < vertices.size() ? vertices[b] : std::vector<uint32_t>{};
    bone->mNumWeights = uint32_t(list.size());
    bone->mWeights = list.empty() ? nullptr : new aiVertexWeight[list.size()];
    for (size_t w = 0; w < list.size(); ++w) bone->mWeights[w] = aiVertexWeight(list[w], weight);
    mesh.mBones[b] = bone;
  }
}

// Materials: each with a diffuse colour, or none when `diffuse` is null.
inline void AddMaterial(aiScene& scene, const aiColor4D* diffuse) {
  auto* material = new aiMaterial();
  if (diffuse) material->AddProperty(diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  Append(scene.mMaterials, scene.mNumMaterials, material);
}

// A child node of the root.
inline aiNode* AddNode(aiScene& scene, const std::string& name) {
  auto* node = new aiNode(name);
  scene.mRootNode->addChildren(1, &node);
  return node;
}

// One animation of `duration` ticks at `ticksPerSecond` with one channel on
// the node named; its position keys as (time, x) pairs.
inline aiNodeAnim* AddAnimation(aiScene& scene, const std::string& node, double duration, double ticksPerSecond,
                                const std::vector<std::pair<double, float>>& positions) {
  auto* animation = new aiAnimation();
  animation->mDuration = duration;
  animation->mTicksPerSecond = ticksPerSecond;
  animation->mNumChannels = 1;
  animation->mChannels = new aiNodeAnim*[1];
  auto* channel = new aiNodeAnim();
  channel->mNodeName = aiString(node);
  channel->mNumPositionKeys = uint32_t(positions.size());
  channel->mPositionKeys = positions.empty() ? nullptr : new aiVectorKey[positions.size()];
  for (size_t k = 0; k < positions.size(); ++k)
    channel->mPositionKeys[k] = aiVectorKey(positions[k].first, aiVector3D(positions[k].second, 0.0f, 0.0f));
  animation->mChannels[0] = channel;
  Append(scene.mAnimations, scene.mNumAnimations, animation);
  return channel;
}

}  // namespace model_test
