// The set-up of a model on the OpenGL back end under Xvfb: the bytes that
// reach the vertex and index buffers, the render targets, the diffuse
// program and a material's texture.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cstring>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimation.h"
#include "anim3d/ModelCache.h"
#include "tests/anim3d/ModelTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/GLTestSupport.h"
// The leak-checker suppressions of the X and Mesa libraries (one copy per
// test program).
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

using anim3d::TModel3D;
using anim3d::TModelAnimation;
using anim3d::TModelCache;

using namespace model_test;

// Sets models up on a real OpenGL context and reads the results back from the device, so that what
// the driver holds is compared and not what was handed to it. Each test loads through the cache,
// gives the model its texture paths where it needs them, calls SetUpModel and then inspects
// buffers, targets, program and the GL error state. The cache scope sits in an optional so that
// TearDown can end it early.
class ModelGLTest : public TGLTest {
 protected:
  // GoogleTest calls TearDown before the fixture's destructors, so the cache scope ends while the
  // whole fixture is still intact.
  void TearDown() override { cache.reset(); }

  // Reads from the start of the buffer through the binding point that fits its kind. The buffer
  // must hold at least `bytes`: a longer read is a GL error and leaves the zeros of `out` in
  // place.
  std::vector<uint8_t> BufferBytes(TBuffer& buffer, size_t bytes) {
    buffer.Bind();
    std::vector<uint8_t> out(bytes);
    glGetBufferSubData(buffer.IsIndexBuffer() ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes),
                       out.data());
    return out;
  }

  std::optional<TProcessWideScope<TModelCache>> cache{std::in_place};
};

TEST_F(ModelGLTest, TheQuadSetsUpWithItsVertexBytesTargetsAndProgram) {
  const std::u16string name = ModelFixtureWide("quad.gltf");
  TModelCache& models = TModelCache::Instance();
  TModel3D* model = models.GetOrLoad(name, TPelObjRef(), false);
  ASSERT_TRUE(model);
  // Must come before SetUpModel, which reads the paths and makes the texture checked at the end.
  model->SetTexturePaths({ModelFixtureWide("red.png")});
  TLogCapture log(1);
  ASSERT_TRUE(models.SetUpModel(name)) << log.Text();
  EXPECT_EQ(log.Text(), "");
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const TModelMesh& mesh = model->GetMeshes()[0];
  ASSERT_EQ(mesh.vertexCount, 4u);
  const std::vector<uint8_t> vertices = BufferBytes(*mesh.vertexBuffer, 4 * 72);
  const std::vector<uint8_t> indices = BufferBytes(*mesh.indexBuffer, 6 * 4);
  // Find the corner at (-1, -1): texture y -0.25 stored as 0.75, the
  // material's colour in bytes 28..31.
  bool found = false;
  for (size_t v = 0; v < 4; ++v) {
    const uint8_t* p = &vertices[v * 72];
    float f[18];
    // Copies the floats round the colour: bytes 0 to 27 are position and normal (f[0] to f[6]),
    // bytes 28 to 31 the colour, and from byte 32 on come texture x and y (f[7], f[8]) and the
    // bone slots.
    std::memcpy(f, p, 28);
    std::memcpy(f + 7, p + 32, 40);
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(f[6], 1.0f);
    EXPECT_EQ(p[28], 255);
    EXPECT_EQ(p[29], 127);
    EXPECT_EQ(p[30], 63);
    EXPECT_EQ(p[31], 255);
    if (f[0] != -1.0f || f[1] != -1.0f) continue;
    found = true;
    EXPECT_EQ(f[7], 0.0f);
    EXPECT_EQ(f[8], 0.75f);
  }
  EXPECT_TRUE(found);
  uint32_t index[6];
  std::memcpy(index, indices.data(), sizeof index);
  for (uint32_t i : index) EXPECT_LT(i, 4u);

  ASSERT_TRUE(model->GetOutputTarget());
  EXPECT_EQ(model->GetOutputTarget()->GetWidth(), 1024);
  EXPECT_TRUE(model->GetMainTarget()->IsCreated());
  ASSERT_TRUE(model->GetDiffuseShader());
  EXPECT_TRUE(model->GetDiffuseShader()->IsLoaded());
  // GL reports -1 for an attribute that the linked program does not use, so this also proves that
  // the shader really reads the weights.
  EXPECT_NE(model->GetDiffuseShader()->GetAttributeLocation("inBoneWeights"), -1);
  ASSERT_EQ(model->GetTextures().size(), 1u);
  ASSERT_TRUE(model->GetTextures()[0].texture);
  EXPECT_TRUE(model->GetTextures()[0].texture->IsCreated());

  // The full-target quad as the OpenGL back end gets it.
  const std::vector<uint8_t> quad = BufferBytes(*model->GetFullQuad(), 96);
  float q[24];
  std::memcpy(q, quad.data(), sizeof q);
  EXPECT_EQ(q[5], 0.0f);
  EXPECT_EQ(q[17], 1.0f);
  const std::vector<uint8_t> quadIndices = BufferBytes(*model->GetQuadIndices(), 24);
  uint32_t qi[6];
  std::memcpy(qi, quadIndices.data(), sizeof qi);
  EXPECT_EQ(std::vector<uint32_t>(qi, qi + 6), (std::vector<uint32_t>{1, 2, 0, 2, 3, 0}));
}

TEST_F(ModelGLTest, TheSkinnedStripPosesThroughItsHandle) {
  const std::u16string name = ModelFixtureWide("strip.gltf");
  TModelCache& models = TModelCache::Instance();
  ASSERT_TRUE(models.GetOrLoad(name, TPelObjRef(), false));
  TModelAnimation* handle = models.CreateAnimation(name, 0);
  ASSERT_TRUE(models.SetUpModel(name));
  // 2000 frames in 2000 ms agree with a rate of 1000 per second, so a time passed to Draw counts
  // in milliseconds here.
  EXPECT_EQ(handle->GetFrameCount(), 2000);
  EXPECT_EQ(handle->GetDurationMs(0), 2000.0);
  handle->Draw(1500, float(handle->GetFps(0)));
  // Draw poses at the time it is given and does not move the handle's own frame counter.
  EXPECT_EQ(handle->GetCurrentFrame(), 0);
  models.ReleaseAnimation(handle);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
