// The import of model files through Assimp and the CPU side of the set-up:
// the 72-byte vertex layout, texture y, colours, bone weights, left-out
// meshes and the bounds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "anim3d/ModelImport.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

using namespace model_test;

// Checks the two CPU steps in turn: ImportModelScene turns file bytes into a scene or an error
// text, and BuildModelMeshData turns one mesh of a scene into vertices and indices or says why
// not. Fixture files show what comes through the importer; scenes put together by hand supply
// meshes with missing parts, odd colours or too many bones. The helper here reports a failed
// import but still returns null, so callers assert the scene before they use it.
std::unique_ptr<TModelScene> ImportFixture(const std::string& name) {
  const std::vector<uint8_t> bytes = ReadBytes(ModelFixture(name));
  std::string error;
  auto scene = ImportModelScene(bytes.data(), bytes.size(), error);
  EXPECT_TRUE(scene) << name << ": " << error;
  return scene;
}

// Looks a vertex up by its position so that the tests do not depend on the order of the vertices.
// The exact comparison works because the fixtures' corners are whole numbers. The pointer leads
// into data.vertices and lasts only as long as that vector is unchanged.
const TModelVertex* FindVertex(const TModelMeshData& data, float x, float y) {
  for (const TModelVertex& v : data.vertices)
    if (v.position[0] == x && v.position[1] == y) return &v;
  return nullptr;
}

TEST(ModelImport, QuadFollowsTheVertexLayoutWithTextureYAsOneMinusItsMagnitude) {
  // Pins the offsets at compile time: 16 bytes of position, 12 of normal, 4 of colour, 8 of
  // texture coordinates, 16 of bone indices and 16 of weights, 72 in all. Moving a member stops
  // the build here.
  static_assert(offsetof(TModelVertex, position) == 0 && offsetof(TModelVertex, normal) == 16 &&
                offsetof(TModelVertex, color) == 28 && offsetof(TModelVertex, texCoord) == 32 &&
                offsetof(TModelVertex, boneIndices) == 40 && offsetof(TModelVertex, boneWeights) == 56);
  auto scene = ImportFixture("quad.gltf");
  ASSERT_TRUE(scene);
  TModelMeshData data;
  ASSERT_EQ(BuildModelMeshData(*scene->Get(), 0, u"quad.gltf", data), EModelMeshBuild::Built);
  EXPECT_EQ(data.vertexCount, 4u);
  EXPECT_EQ(data.faceCount, 2u);
  EXPECT_EQ(data.materialIndex, 0);
  ASSERT_EQ(data.vertices.size(), 4u);
  ASSERT_EQ(data.indices.size(), 6u);

  // The fixture's texture y arrive from the importer as -0.25, 0.25, 1, 0.
  const struct { float x, y, u, v; } corners[] = {{-1, -1, 0, 0.75f}, {1, -1, 1, 0.75f}, {1, 1, 1, 0}, {-1, 1, 0, 1}};
  for (const auto& corner : corners) {
    const TModelVertex* vertex = FindVertex(data, corner.x, corner.y);
    ASSERT_TRUE(vertex) << corner.x << "," << corner.y;
    // Byte by byte from the layout's table.
    const auto* bytes = reinterpret_cast<const uint8_t*>(vertex);
    float f[18];
    // Steps over the four colour bytes at 28, so f[] holds 17 floats without a gap: position 0 to
    // 3, normal 4 to 6, texture 7 and 8, bone slots 9 to 16.
    std::memcpy(f, bytes, 28);
    std::memcpy(f + 7, bytes + 32, 40);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 1.0f) << "w";
    EXPECT_EQ(f[4], 0.0f);
    EXPECT_EQ(f[5], 0.0f);
    EXPECT_EQ(f[6], 1.0f) << "normal z";
    EXPECT_FLOAT_EQ(f[7], corner.u);
    // The stored value is 1 - |y|: both -0.25 and 0.25 give 0.75, 1 gives 0 and 0 gives 1.
    EXPECT_FLOAT_EQ(f[8], corner.v);
    // A mesh without bones has its four indices and four weights all at zero.
    for (int i = 9; i < 17; ++i) EXPECT_EQ(f[i], 0.0f) << "bone slot " << i - 9;
    // Material colour (1, 0.5, 0.25) times 255, truncated; alpha 255.
    EXPECT_EQ(bytes[28], 255);
    EXPECT_EQ(bytes[29], 127);
    EXPECT_EQ(bytes[30], 63);
    EXPECT_EQ(bytes[31], 255);
  }
  for (uint32_t index : data.indices) EXPECT_LT(index, 4u);

  float minimum[3], maximum[3];
  ComputeModelBounds(*scene->Get(), minimum, maximum);
  EXPECT_EQ(minimum[0], -1.0f);
  EXPECT_EQ(minimum[1], -1.0f);
  EXPECT_EQ(maximum[0], 1.0f);
  EXPECT_EQ(maximum[1], 1.0f);
  EXPECT_EQ(maximum[2], 0.0f);
}

TEST(ModelImport, ColoursComeFromVerticesThenMaterialThenGrey) {
  auto scene = MakeScene();
  AddMesh(*scene, 3);                      // material 0: no diffuse colour
  AddMesh(*scene, 3)->mMaterialIndex = 1;  // material 1: (0.2, 0.4, 1, 0.1)
  AddMesh(*scene, 3)->mMaterialIndex = 7;  // no such material
  aiMesh* coloured = AddMesh(*scene, 3);
  // The array comes from new[] because the mesh owns it and Assimp's destructor frees it with
  // delete[].
  coloured->mColors[0] = new aiColor4D[3];
  // Values outside 0 to 1 are put in on purpose: 2 must end as 255 and -1 as 0, not wrap round in
  // the byte.
  for (int v = 0; v < 3; ++v) coloured->mColors[0][v] = aiColor4D(1.0f, 0.5f, 2.0f, -1.0f);
  AddMaterial(*scene, nullptr);
  const aiColor4D diffuse(0.2f, 0.4f, 1.0f, 0.1f);
  AddMaterial(*scene, &diffuse);
  // One row per mesh. Material 1 gives 0.2 * 255 = 51 and 0.4 * 255 = 102, while its alpha of 0.1
  // is ignored and 255 stored. A material without a diffuse colour and an index past the last
  // material both end in grey. Vertex colours do keep their own alpha.
  const uint8_t expected[4][4] = {{127, 127, 127, 255}, {51, 102, 255, 255}, {127, 127, 127, 255}, {255, 127, 255, 0}};
  for (uint32_t m = 0; m < 4; ++m) {
    TModelMeshData data;
    ASSERT_EQ(BuildModelMeshData(*scene, m, u"made", data), EModelMeshBuild::Built);
    for (const TModelVertex& v : data.vertices)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(v.color[c], expected[m][c]) << "mesh " << m << " channel " << c;
  }
}

TEST(ModelImport, MeshesWithoutPartsAreLeftOutWithTheirMessage) {
  auto scene = MakeScene();
  AddMesh(*scene, 3, false);             // no normals
  aiMesh* noFaces = AddMesh(*scene, 3);  // no face array
  delete[] noFaces->mFaces;
  // The pointer is cleared because the mesh's destructor would otherwise free the array a second
  // time. The face count stays as it was, so it is the missing array that is found and not an
  // empty mesh.
  noFaces->mFaces = nullptr;
  aiMesh* noPositions = AddMesh(*scene, 3);  // no position array
  delete[] noPositions->mVertices;
  noPositions->mVertices = nullptr;
  AddMesh(*scene, 3)->mNumFaces = 0;  // empty: no message
  AddMesh(*scene, 6);                 // the one that loads

  TLogCapture log(1);
  const EModelMeshBuild expected[] = {EModelMeshBuild::Skipped, EModelMeshBuild::Skipped, EModelMeshBuild::Skipped,
                                      EModelMeshBuild::Empty, EModelMeshBuild::Built};
  for (uint32_t m = 0; m < 5; ++m) {
    TModelMeshData data;
    EXPECT_EQ(BuildModelMeshData(*scene, m, u"m.fbx", data), expected[m]) << m;
    // The vertex count is filled in even for a mesh that is left out, so it does not tell whether
    // there are vertices; the returned value and the vertex list do.
    EXPECT_EQ(data.vertexCount, m == 4 ? 6u : 3u);
    EXPECT_EQ(data.vertices.empty(), m != 4);
  }
  EXPECT_EQ(log.Count("Mesh 0 of model \"m.fbx\" has no normals and is not loaded."), 1);
  EXPECT_TRUE(log.Contains("Mesh 1 of model \"m.fbx\" has no polygon faces and is not loaded."));
  EXPECT_TRUE(log.Contains("Mesh 2 of model \"m.fbx\" has no vertices and is not loaded."));
  EXPECT_FALSE(log.Contains("Mesh 3"));
}

TEST(ModelImport, FiveWeightsOnAVertexFailTheModelWhileFourPass) {
  for (uint32_t bones : {4u, 5u}) {
    auto scene = MakeScene();
    aiMesh* mesh = AddMesh(*scene, 3);
    // Each bone lists vertex 0 alone, so that vertex gets as many weights as there are bones: four
    // of 0.25 or five of 0.2.
    std::vector<std::vector<uint32_t>> lists(bones, std::vector<uint32_t>{0});
    AddBones(*mesh, bones, lists, 1.0f / float(bones));
    TLogCapture log(1);
    TModelMeshData data;
    const EModelMeshBuild built = BuildModelMeshData(*scene, 0, u"w.fbx", data);
    if (bones == 5) {
      EXPECT_EQ(built, EModelMeshBuild::InvalidWeights);
      EXPECT_TRUE(log.Contains("Model \"w.fbx\" has invalid bone weights and is not loaded."));
      continue;
    }
    ASSERT_EQ(built, EModelMeshBuild::Built);
    EXPECT_FALSE(log.Contains("invalid bone weights"));
    const TModelVertex& v = data.vertices[0];
    for (int k = 0; k < 4; ++k) {
      // The slots fill in the order of the bones, and the indices are stored as floats like the
      // weights.
      EXPECT_EQ(v.boneIndices[k], float(k));
      EXPECT_EQ(v.boneWeights[k], 0.25f);
    }
    // A vertex that no bone names keeps zero weights and does not fail the mesh.
    EXPECT_EQ(data.vertices[1].boneWeights[0], 0.0f);
  }
}

TEST(ModelImport, TheImportLimitsAFileWithFiveWeightsToFour) {
  // LimitBoneWeights is part of the import's flags: the fifth weight of the
  // file never reaches the set-up, the other four share its share.
  auto scene = ImportFixture("five_weights.gltf");
  ASSERT_TRUE(scene);
  TModelMeshData data;
  ASSERT_EQ(BuildModelMeshData(*scene->Get(), 0, u"five", data), EModelMeshBuild::Built);
  const TModelVertex* first = FindVertex(data, 0.0f, 0.0f);
  ASSERT_TRUE(first);
  float total = 0.0f;
  for (float w : first->boneWeights) total += w;
  // Dropping a weight without spreading its share would leave the sum below 1.
  EXPECT_NEAR(total, 1.0f, 1e-6f);
  EXPECT_EQ(first->boneWeights[3], 0.25f);
}

TEST(ModelImport, BoneIndicesFromSixtyOnAreStoredAsBoneZeroWithOneWarning) {
  auto scene = MakeScene();
  aiMesh* mesh = AddMesh(*scene, 3);
  // Bone 59 and bone 61 on vertex 0, bone 60 on vertex 1.
  std::vector<std::vector<uint32_t>> lists(62);
  // 59 is the last index that is kept. The two above it lie on different vertices, which shows the
  // replacement in a first slot as well as in a second.
  lists[59] = {0};
  lists[60] = {1};
  lists[61] = {0};
  AddBones(*mesh, 62, lists, 0.5f);
  TLogCapture log(1);
  TModelMeshData data;
  ASSERT_EQ(BuildModelMeshData(*scene, 0, u"many.fbx", data), EModelMeshBuild::Built);
  EXPECT_EQ(data.vertices[0].boneIndices[0], 59.0f);
  EXPECT_EQ(data.vertices[0].boneIndices[1], 0.0f);
  // Only the index is replaced: bone 61 becomes 0 but its weight of 0.5 stays, so that share of
  // the vertex follows bone 0.
  EXPECT_EQ(data.vertices[0].boneWeights[1], 0.5f);
  EXPECT_EQ(data.vertices[1].boneIndices[0], 0.0f);
  EXPECT_EQ(data.vertices[1].boneWeights[0], 0.5f);
  // Two bones are over the limit, yet the mesh gives a single warning with its total.
  EXPECT_EQ(log.Count("Mesh 0 of model \"many.fbx\" has 62 bones; the model shaders take 60"), 1);
}

TEST(ModelImport, UnreadableBytesGiveAssimpsTextAndNoScene) {
  const std::string text = "this is no model file at all";
  std::string error;
  EXPECT_FALSE(ImportModelScene(reinterpret_cast<const uint8_t*>(text.data()), text.size(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ImportModelScene(nullptr, 0, error));
  // The text of the call before is still in `error`, so this also shows that an empty input
  // overwrites it with its own message.
  EXPECT_EQ(error, "The file is empty");
}

TEST(ModelImport, TwoMeshesKeepTheirMaterialsAndVertexColours) {
  auto scene = ImportFixture("two_meshes.gltf");
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->Get()->mNumMeshes, 2u);
  ASSERT_EQ(scene->Get()->mNumMaterials, 2u);
  TModelMeshData first, second;
  ASSERT_EQ(BuildModelMeshData(*scene->Get(), 0, u"two", first), EModelMeshBuild::Built);
  ASSERT_EQ(BuildModelMeshData(*scene->Get(), 1, u"two", second), EModelMeshBuild::Built);
  EXPECT_NE(first.materialIndex, second.materialIndex);
  // The first takes its red material, the second its green vertex colours.
  const uint8_t red[4] = {255, 0, 0, 255};
  const uint8_t green[4] = {0, 255, 0, 255};
  // The meshes are told apart by their material, since the test does not rely on the order in
  // which the importer hands them over.
  const TModelMeshData& redMesh = first.materialIndex == 0 ? first : second;
  const TModelMeshData& greenMesh = first.materialIndex == 0 ? second : first;
  EXPECT_EQ(std::memcmp(redMesh.vertices[0].color, red, 4), 0);
  EXPECT_EQ(std::memcmp(greenMesh.vertices[0].color, green, 4), 0);
  EXPECT_EQ(scene->Get()->mNumAnimations, 2u);
}

// Assimp 5.2 crashes on a glTF skin without inverse bind matrices: such a
// file is refused with a message before Assimp reads it.
TEST(ModelImport, AGltfSkinWithoutInverseBindMatricesIsRefusedNotCrashedOn) {
  std::vector<uint8_t> bytes = ReadBytes(ModelFixture("strip_no_bind.gltf"));
  std::string error;
  EXPECT_FALSE(ImportModelScene(bytes.data(), bytes.size(), error));
  EXPECT_EQ(error,
            "glTF skin 0 has no inverseBindMatrices, which this Assimp cannot read; export the model with them");
  // With a byte-order mark and leading blanks the same.
  const std::string lead = "\xEF\xBB\xBF \r\n\t";
  // A byte-order mark is three bytes, followed here by a space, a line break and a tab. The search
  // for the skin has to get past them, or the file would reach Assimp after all.
  bytes.insert(bytes.begin(), lead.begin(), lead.end());
  EXPECT_FALSE(ImportModelScene(bytes.data(), bytes.size(), error));
  EXPECT_NE(error.find("inverseBindMatrices"), std::string::npos) << error;
}

}  // namespace
