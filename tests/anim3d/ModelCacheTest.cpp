// The model cache and the set-up through the back-end interface (a recording
// back end): one import per file, failures cached nowhere, the buffers and
// targets made, textures per material, and handles that outlive the cache's
// entry.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimation.h"
#include "anim3d/ModelAnimator.h"
#include "anim3d/ModelCache.h"
#include "media/pictures/PictureIO.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

using anim3d::TModel3D;
using anim3d::TModelAnimation;
using anim3d::TModelCache;

using namespace model_test;

// Runs the model cache against a recording back end, which keeps the calls and the buffer contents
// so that they can be read back without a device. A model passes two steps: GetOrLoad imports the
// file and leaves an entry, then SetUpModel makes its buffers, targets, shader and textures.
// Handles from CreateAnimation may be taken before or after the set-up and go back through
// ReleaseAnimation. The back-end scope is declared before the cache scope: members are destroyed
// in reverse order, so the cache scope ends while the recording back end still exists.
class ModelCacheTest : public ::testing::Test {
 protected:
  TRecordingBackendScope backend;
  TProcessWideScope<TModelCache> cache;
  TModelCache& models = TModelCache::Instance();

  static std::vector<TCompactString> Paths(std::initializer_list<std::string> names) {
    std::vector<TCompactString> paths;
    for (const std::string& name : names) paths.emplace_back(name.empty() ? "" : ModelFixture(name).c_str());
    return paths;
  }
};

TEST_F(ModelCacheTest, AFileAssimpCannotReadCachesNothingAndIsTriedAgain) {
  const std::filesystem::path path = std::filesystem::path(ModelFixtureFolder()) / "not_a_model.txt";
  std::ofstream(path) << "plain text, no model";
  const std::u16string name = FromUtf8(path.string());
  TLogCapture log(1);
  // The second round shows that the first failure left no entry behind: a remembered failure would
  // bring the error count below from 2 to 1. The same count shows that Exists, SetUpModel and
  // CreateAnimation log no import error of their own for a name that is not cached.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(models.GetOrLoad(name, TPelObjRef(), false), nullptr);
    EXPECT_FALSE(models.Exists(name));
    EXPECT_FALSE(models.SetUpModel(name));
    EXPECT_EQ(models.CreateAnimation(name, 0), nullptr);
  }
  const std::vector<std::string> lines = log.Take();
  int errors = 0;
  for (const std::string& line : lines) {
    if (line.find("Error loading model \"" + ToUtf8(name) + "\" \"") == std::string::npos) continue;
    ++errors;
    EXPECT_NE(line.find("\"."), std::string::npos) << line;
    // The separator found here takes three characters and the closing quote and full stop two, so
    // a line with an empty text would end 5 characters after the found position. Being longer than
    // 6 needs a real text between the quotes.
    EXPECT_GT(line.size(), line.find("\" \"") + 6) << "Assimp's text is missing: " << line;
  }
  EXPECT_EQ(errors, 2);
}

TEST_F(ModelCacheTest, TwoOutfitsNamingOneFileShareOneModelImportedAndSetUpOnce) {
  const std::u16string name = ModelFixtureWide("quad.gltf");
  TLogCapture log(2);
  TModel3D* first = models.GetOrLoad(name, TPelObjRef(), false);
  ASSERT_TRUE(first);
  EXPECT_EQ(models.GetOrLoad(name, TPelObjRef(), false), first);
  EXPECT_TRUE(models.Exists(name));
  EXPECT_TRUE(models.SetUpModel(name));
  EXPECT_FALSE(models.SetUpModel(name));  // already set up: nothing happens
  EXPECT_TRUE(first->IsSetUp());
  // One message for two GetOrLoad calls: the second was answered from the cache. The single shader
  // load below says the same of the second SetUpModel.
  EXPECT_EQ(log.Count("Model \"" + ToUtf8(name) + "\" loaded successfully."), 1);
  EXPECT_EQ(backend->Count("Shader::LoadByName"), 1);
  EXPECT_EQ(backend->Last("Shader::LoadByName").text, "3d_diffuse.bin");
  EXPECT_EQ(backend->Last("Framebuffer::Create").Text(), "Framebuffer::Create(0,0,0,1024,1024)");
  EXPECT_EQ(backend->Last("Framebuffer::CreateMultisampled").Text(), "Framebuffer::CreateMultisampled(0,1,1024,1024)");
  EXPECT_EQ(first->GetPicture()->GetTextureEntry() != nullptr, true);

  // The mesh's buffers hold what the CPU side built.
  ASSERT_EQ(first->GetMeshes().size(), 1u);
  const TModelMesh& mesh = first->GetMeshes()[0];
  TModelMeshData data;
  // Builds the mesh a second time from the same scene, as the reference for the recorded bytes.
  // Four vertices of 72 bytes make the 288 bytes compared.
  ASSERT_EQ(BuildModelMeshData(*first->GetScene(), 0, name, data), EModelMeshBuild::Built);
  const auto& vertices = dynamic_cast<const TRecordingBuffer&>(*mesh.vertexBuffer).content;
  ASSERT_EQ(vertices.size(), 4u * 72u);
  EXPECT_EQ(std::memcmp(vertices.data(), data.vertices.data(), vertices.size()), 0);
  EXPECT_EQ(dynamic_cast<const TRecordingBuffer&>(*mesh.indexBuffer).As<uint32_t>(), data.indices);
  // The positions kept on the CPU side have four floats per vertex, so 4 vertices give 16 and
  // index 3 is the w of the first one.
  EXPECT_EQ(mesh.positions.size(), 16u);
  EXPECT_EQ(mesh.positions[3], 1.0f);
  float minimum[3], maximum[3];
  first->GetBounds(minimum, maximum);
  EXPECT_EQ(minimum[0], -1.0f);
  EXPECT_EQ(maximum[1], 1.0f);
}

TEST_F(ModelCacheTest, TheQuadBuffersAreMadeAtConstruction) {
  for (bool upsideDown : {false, true}) {
    backend->upsideDown = upsideDown;
    // The model is made inside the loop because its constructor writes the quad: the back end's
    // upsideDown has to be set before that.
    TModel3D model;
    const auto full = dynamic_cast<const TRecordingBuffer&>(*model.GetFullQuad()).As<float>();
    // Each corner is x, y, z, w, u, v. Only v depends on the back end: the lower corners get 0 and
    // the upper ones 1, or the reverse when upsideDown is set.
    const float top = upsideDown ? 1.0f : 0.0f;
    const std::vector<float> expected = {-1, -1, 0, 1, 0, top,     1,  -1, 0, 1, 1, top,
                                         1,  1,  0, 1, 1, 1 - top, -1, 1,  0, 1, 0, 1 - top};
    EXPECT_EQ(full, expected);
    EXPECT_EQ(dynamic_cast<const TRecordingBuffer&>(*model.GetQuadIndices()).As<uint32_t>(),
              (std::vector<uint32_t>{1, 2, 0, 2, 3, 0}));
    // The shadow quad exists from construction on but has no content yet.
    EXPECT_TRUE(dynamic_cast<const TRecordingBuffer&>(*model.GetShadowQuad()).content.empty());
    EXPECT_TRUE(model.GetQuadIndices()->IsIndexBuffer());
  }
  // Three buffers per model (full quad, shadow quad, indices) times two models.
  EXPECT_EQ(backend->Count("NewBuffer"), 6);
}

TEST_F(ModelCacheTest, TexturesLoadPerMaterialAndOnlyWhenThePathsFit) {
  const std::u16string name = ModelFixtureWide("two_meshes.gltf");
  // The file has two materials. Three paths are too many, so none is loaded; one path is enough
  // and gives a list of one; a missing file leaves its own slot empty while the next still loads.
  const struct {
    std::vector<std::string> files;
    std::vector<bool> textured;  // per material
    const char* message;
  } cases[] = {
      {{"red.png", "blue.png", "red.png"}, {}, "The number of textures in the PED file and the model file"},
      {{"red.png"}, {true}, nullptr},
      {{"missing.png", "blue.png"}, {false, true}, "The texture file \""},
      {{"red.png", "blue.png"}, {true, true}, nullptr},
  };
  for (const auto& c : cases) {
    // Each case needs a model that is not set up yet, since SetUpModel returns false for one that
    // is. In the first round there is nothing to unload, which does no harm.
    models.Unload(name);
    TModel3D* model = models.GetOrLoad(name, TPelObjRef(), false);
    ASSERT_TRUE(model);
    std::vector<std::u16string> paths;
    for (const std::string& file : c.files) paths.push_back(ModelFixtureWide(file));
    // The paths have to be there before SetUpModel, which is the step that loads the textures.
    model->SetTexturePaths(paths);
    TLogCapture log(1);
    ASSERT_TRUE(models.SetUpModel(name));
    const auto& textures = model->GetTextures();
    ASSERT_EQ(textures.size(), c.textured.size()) << c.files.size() << " paths";
    for (size_t i = 0; i < textures.size(); ++i) {
      // Texture and picture go together: a slot has both or neither, and its index stays that of
      // the material even when an earlier file is missing.
      EXPECT_EQ(textures[i].texture != nullptr, c.textured[i]) << i;
      EXPECT_EQ(textures[i].picture != nullptr, c.textured[i]) << i;
    }
    if (c.message) {
      EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    } else {
      EXPECT_FALSE(log.Contains("texture")) << log.Text();
    }
    if (c.files[0] == "missing.png") {
      EXPECT_TRUE(log.Contains("missing.png\" of model \"" + ToUtf8(name) + "\" was not found."));
    }
  }
  // The model of the last case is still cached, so this request returns it with its textures in
  // place. Its first texture is red.png: the first texel has red 255 and blue 0.
  const TRecordingTexture& red =
      dynamic_cast<const TRecordingTexture&>(*models.GetOrLoad(name, TPelObjRef(), false)->GetTextures()[0].texture);
  EXPECT_EQ(red.GetWidth(), 2);
  EXPECT_EQ(red.GetChannels(), 4);
  EXPECT_EQ(red.texels[0], 255);
  EXPECT_EQ(red.texels[2], 0);
}

// A set-up that fails (here the diffuse shader), or a reload, takes the model
// out of the cache while an animation holds a handle of it: the handle keeps
// its model alive and draws nothing, and the next request loads anew.
TEST_F(ModelCacheTest, AHandleKeepsItsModelAfterAFailedSetUpOrAReload) {
  const std::u16string name = ModelFixtureWide("strip.gltf");
  // The first round lets the diffuse shader fail, the second sets the model up and then reloads
  // it. Both must leave the old handle in the same state, so they share the checks that follow.
  for (bool reload : {false, true}) {
    backend->failingShaders = reload ? std::set<std::string>{} : std::set<std::string>{"3d_diffuse.bin"};
    TModel3D* old = models.GetOrLoad(name, TPelObjRef(), false);
    ASSERT_TRUE(old);
    TModelAnimation* handle = models.CreateAnimation(name, 0);
    ASSERT_TRUE(handle);
    TLogCapture log(1);
    if (reload) {
      ASSERT_TRUE(models.SetUpModel(name));
      EXPECT_NE(handle->Draw(500, 1000.0f), -1);
      // With the last argument true the file is imported again and a new model takes the entry.
      // The old one cannot be freed here, as the handle still holds it, so the two addresses are
      // bound to differ.
      EXPECT_NE(models.GetOrLoad(name, TPelObjRef(), true), old);
    } else {
      EXPECT_FALSE(models.SetUpModel(name));
      EXPECT_TRUE(log.Contains("Error creating shader m_pDiffuseShader for model \"" + ToUtf8(name) + "\"."));
      EXPECT_FALSE(models.Exists(name));
    }
    // The old handle and its model are still there, detached.
    EXPECT_EQ(handle->GetModel(), old);
    EXPECT_TRUE(old->IsDetached());
    // Before the reload the same call gave something other than -1; on a detached model it gives 0
    // and the handle's other getters still answer from the old model.
    EXPECT_EQ(handle->Draw(500, 1000.0f), 0);
    EXPECT_EQ(handle->GetModelName(), name);
    EXPECT_EQ(handle->GetPicture(), old->GetPicture());
    // There is no result to check: the call only has to return on a detached model.
    handle->Activate();

    backend->failingShaders.clear();
    // After the failed set-up this imports the file anew; after the reload it returns the model
    // which the reload put into the cache.
    TModel3D* fresh = models.GetOrLoad(name, TPelObjRef(), false);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    // After the failure the fresh model must set up now that no shader fails. In the reload round
    // either answer is accepted.
    EXPECT_TRUE(models.SetUpModel(name) || reload);
    TModelAnimation* freshHandle = models.CreateAnimation(name, 0);
    EXPECT_NE(freshHandle, handle);
    models.ReleaseAnimation(freshHandle);
    // The last release destroys the old handle and its model.
    models.ReleaseAnimation(handle);
    // Empties the entry so that the next round starts with an import. From the release above on,
    // `old` must not be used any more.
    models.Unload(name);
  }
}

TEST_F(ModelCacheTest, ClearUnloadsEveryModel) {
  const std::u16string name = ModelFixtureWide("quad.gltf");
  ASSERT_TRUE(models.GetOrLoad(name, TPelObjRef(), false));
  TModelCache::Instance().Clear();
  EXPECT_FALSE(TModelCache::Instance().Exists(name));
  // A name that was never cached unloads nothing, a missing file caches nothing.
  TModelCache::Instance().Unload(u"never.gltf");
  TLogCapture log(0);
  EXPECT_EQ(TModelCache::Instance().GetOrLoad(u"/no/such/model.gltf", TPelObjRef(), false), nullptr);
  EXPECT_TRUE(log.Contains("Could not open file"));
}

TEST_F(ModelCacheTest, TheStripSetsUpItsAnimatorAndDrawsTheKeyIndex) {
  const std::u16string name = ModelFixtureWide("strip.gltf");
  TModel3D* model = models.GetOrLoad(name, TPelObjRef(), false);
  ASSERT_TRUE(model);
  // The handle is taken before the set-up and used again after it: setting the model up neither
  // replaces the model nor invalidates its handles.
  TModelAnimation* handle = models.CreateAnimation(name, 0);
  EXPECT_EQ(handle->Draw(0, 1000.0f), 0);  // not set up yet: nothing is posed
  ASSERT_TRUE(models.SetUpModel(name));
  ASSERT_TRUE(model->GetAnimator());
  EXPECT_EQ(model->GetAnimator()->GetAnimationIndex(), 0);
  const TModelMesh& mesh = model->GetMeshes()[0];
  EXPECT_EQ(mesh.boneCount, 2u);
  // The middle row carries both bones by half.
  const auto vertices = dynamic_cast<const TRecordingBuffer&>(*mesh.vertexBuffer).As<float>();
  bool found = false;
  // A vertex of 72 bytes is 18 floats: y is at 1, the bone indices at 10 to 13 and the weights at
  // 14 to 17. The colour bytes sit in float 7, which is not read here.
  for (size_t v = 0; v + 18 <= vertices.size(); v += 18) {
    if (vertices[v + 1] != 1.0f) continue;
    found = true;
    EXPECT_EQ(vertices[v + 14], 0.5f);
    EXPECT_EQ(vertices[v + 15], 0.5f);
    // The sum accepts the bones in either order, 0 and 1 or 1 and 0.
    EXPECT_EQ(vertices[v + 10] + vertices[v + 11], 1.0f) << "bones 0 and 1";
  }
  EXPECT_TRUE(found);
  handle->Draw(1500, 1000.0f);
  // At 1000 per second the 1500 passed to Draw reaches the animator as time 1500.
  EXPECT_EQ(model->GetAnimator()->GetLastTime(), 1500.0);
  models.ReleaseAnimation(handle);
}

}  // namespace
