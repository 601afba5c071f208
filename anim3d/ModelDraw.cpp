// The render of a model into its output target: the geometry passes, the
// shadow, ambient occlusion, the outline and the resolve.
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimator.h"
#include "anim3d/ModelCamera.h"
#include "foundation/Log.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"

namespace anim3d {

namespace {

// The width of one target pixel in texture coordinates.
constexpr float kTexel = 1.0f / float(kModelTargetSize);
// How far "3d_blobshadow" spreads the shadow quad, in quad radii.
constexpr float kBlobSpread = 3.0f;

void SetBlend(TGraphicsSubSystem& backEnd, int32_t source, int32_t destination) {
  backEnd.SetBlendFunc(source, destination, 0, 0);
}

// A program without the named attribute reports -1 and is passed over, so the same vertex layout
// can feed programs that read different parts of it. The last argument is the size of one
// component in bytes.
void SetAttribute(TGraphicsSubSystem& backEnd, TShader& program, const char* name, int32_t components, int32_t stride,
                  int32_t offset, int32_t bytes = 4) {
  const int32_t location = program.GetAttributeLocation(name);
  if (location != -1) backEnd.SetVertexAttribute(location, components, stride, offset, bytes);
}

}  // namespace

int32_t TModel3D::Draw(double ms, float speed) {
  bool posed = false;
  const int32_t key = Pose(ms, speed, posed);
  if (posed) Render();
  return key;
}

// The flag, not the key, tells the caller whether to render, since 0 is also a valid key. A set-up
// model without an animator counts as posed and is drawn in its rest position.
int32_t TModel3D::Pose(double ms, float speed, bool& posed) {
  posed = false;
  if (!mImported || mDetached) return 0;
  if (!mSetUp) {
    PEL_LOG_INFO(u"Draw error: The model \"%s\" has not yet been read.", mName.c_str());
    return 0;
  }
  posed = true;
  return mAnimator ? EvaluateModelAnimation(*mAnimator, ms, speed) : 0;
}

// Hands the state back to the 2D renderer. It does not depend on a render having run, so a caller
// that changed the projection and then skips the render can use it too.
void TModel3D::LeaveDrawState() {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) return;
  backEnd->SetCulling(false);
  backEnd->SetDepthTest(false);
  // The 2D renderer blends as after every model frame, effects or none.
  SetBlend(*backEnd, kBlendSrcAlpha, kBlendInvSrcAlpha);
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->SetProjection(0.0f, 0.0f);
}

// Runs the frame in a fixed order: matrices, clears, meshes, shadow, ambient occlusion, outline,
// copy to the output. The shadow must come before the two effects, because they clear and reuse
// the effect target that holds its silhouette.
void TModel3D::Render() {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!mImported || mDetached || !mSetUp || !backEnd || !mCamera || !mMainTarget || !mOutputTarget) return;
  const TModelSettings& s = mSettings;
  TModelPrograms& p = mPrograms;
  // Both effects read the depth of this target, so one extra geometry pass serves either or both.
  const bool normals = (s.ambientOcclusion || s.outline) && p.normal && mNormals;
  // The scale must be above 0 because the shadow's widening divides by it.
  const bool projected = s.shadowMode == 2 && p.projectedShadow && p.geometryOnly && mEffectA && s.scale > 0.0f;

  backEnd->SetCulling(true);
  backEnd->SetDepthTest(true);
  const TMatrix4 projection = mCamera->GetProjection();
  const TMatrix4 mvp = MatrixProduct(projection, mCamera->GetView(), s.modelMatrix);
  if (projected) {
    TMatrix4 lightView;
    // The light stands on the y axis below the model and looks straight along it, so the up vector
    // has to be z; y would be parallel to the view direction.
    TMatrix4::LookAt(lightView, TVector3(0.0f, -mCamera->GetHeight() - 2.0f, 0.0f), TVector3(0.0f, 0.0f, 0.0f),
                     TVector3(0.0f, 0.0f, 1.0f));
    p.geometryOnly->Use();
    p.geometryOnly->SetMat4("modelMatrix", s.modelMatrix);
    p.geometryOnly->SetMat4("modelViewProjectionMatrix", MatrixProduct(projection, lightView, s.modelMatrix));
  }
  if (normals) {
    p.normal->Use();
    p.normal->SetMat4("modelMatrix", s.modelMatrix);
    p.normal->SetMat4("modelViewProjectionMatrix", mvp);
  }
  // Falls back to the diffuse program when the toon program is missing. DrawNode and DrawMesh
  // repeat this choice and must agree with it, since the matrices and the light are set on this
  // program only.
  TShader& main = s.toon && p.toon ? *p.toon : *p.diffuse;
  main.Use();
  main.SetMat4("modelMatrix", s.modelMatrix);
  main.SetMat4("modelViewProjectionMatrix", mvp);
  main.SetVec3("lightPosition", mLight.position);
  main.SetVec4("lightAmbientColor", mLight.ambient);
  main.SetVec4("lightDiffuseColor", mLight.diffuse);

  const bool blob = s.shadowMode == 1 && p.blobShadow && s.scale > 0.0f;
  TMatrix4 shadowMvp;
  if (projected) {
    // The extra rotation by minus the turn angle is applied to the quad before the model matrix.
    TMatrix4 shadow = MatrixProduct(s.modelMatrix, TMatrix4::RotationY(-s.turnAngle));
    // Only the x and z columns are widened, as the quad lies flat: a scale of 0.5 gives a factor
    // of 4.
    const float widen = 2.0f / s.scale;
    for (int i = 0; i < 4; ++i) {
      shadow.m[i] *= widen;
      shadow.m[8 + i] *= widen;
    }
    shadowMvp = MatrixProduct(projection, mCamera->GetView(), shadow);
  }
  // Only the main target's pixels the frame can change are cleared and
  // resolved; the output target, cleared whole, holds the clear colour
  // everywhere else, as a whole resolve would give.
  const TRect area = DrawnArea(mvp, blob ? &mvp : nullptr, projected ? &shadowMvp : nullptr);
  const bool partial = area.x != 0 || area.y != 0 || area.width != kModelTargetSize || area.height != kModelTargetSize;

  // Null stands for the back buffer, which is bound again at the end in that case.
  TFramebuffer* const previous = backEnd->GetRenderTarget();
  mOutputTarget->Bind();
  backEnd->Clear(false);
  mMainTarget->Bind();
  if (partial) backEnd->EnableScissor(area.x, area.y, area.width, area.height);
  backEnd->Clear(true);
  if (partial) backEnd->DisableScissor();
  // The effect targets are cleared here, before the meshes, because DrawNode switches between
  // targets for every mesh and a clear there would wipe the meshes drawn earlier.
  if (projected) {
    mEffectA->Bind();
    backEnd->Clear(true);
  }
  if (normals) {
    mNormals->Bind();
    backEnd->Clear(true);
  }

  if (const aiScene* scene = GetScene(); scene && scene->mRootNode) DrawNode(scene->mRootNode);

  // Drawn after the meshes, with the depth test still on, so that the depth they left can hide the
  // quad behind them.
  if (blob) {
    mMainTarget->Bind();
    DrawShadowQuad(*p.blobShadow, mvp);
  }
  if (projected) {
    mMainTarget->Bind();
    backEnd->SetCulling(false);
    p.projectedShadow->Use();
    // The silhouette the geometry-only pass drew is the quad's texture.
    mEffectA->BindColorTexture(0);
    p.projectedShadow->SetInt("_texture", 0);
    DrawShadowQuad(*p.projectedShadow, shadowMvp);
  }

  // Occlusion goes from the depth of the normals target into effect A, is blurred horizontally
  // into B, and is blurred vertically while being laid over the main target. DrawQuad gets no
  // texture in these passes because the source is already bound to unit 0.
  if (s.ambientOcclusion && p.ambientOcclusion && p.horizontalBlur && p.verticalBlur && mEffectA && mEffectB &&
      mNormals && mNoise) {
    mEffectA->Bind();
    backEnd->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    backEnd->Clear(false);
    // Over the transparent clear this blend stores the source unchanged: source x (1 - 0) + 0 x 0.
    // The clear colour's alpha of 0 is therefore part of the pass.
    SetBlend(*backEnd, kBlendInvDestAlpha, kBlendDestAlpha);
    p.ambientOcclusion->Use();
    mNoise->Bind(1);
    p.ambientOcclusion->SetInt("randomNormalTexture", 1);
    p.ambientOcclusion->SetFloat("strength", s.ambientOcclusionStrength);
    mNormals->BindDepthTexture(0);
    DrawQuad(p.ambientOcclusion.get(), nullptr);
    mEffectB->Bind();
    backEnd->Clear(false);
    mEffectA->BindColorTexture(0);
    DrawQuad(p.horizontalBlur.get(), nullptr);
    // The source colour is added whole and the main target is dimmed by its alpha: an alpha of
    // 0.25 keeps 75 percent of what was there.
    SetBlend(*backEnd, kBlendOne, kBlendInvSrcAlpha);
    mMainTarget->Bind();
    mEffectB->BindColorTexture(0);
    DrawQuad(p.verticalBlur.get(), nullptr);
    SetBlend(*backEnd, kBlendSrcAlpha, kBlendInvSrcAlpha);
  }

  const int32_t passes = s.outlinePasses;
  // Up to 5 passes run no dilation, so the second effect target is needed only above that.
  if (s.outline && p.edge && p.dilation && p.blur && mEffectA && mNormals && (passes <= 5 || mEffectB)) {
    if (passes > 5) {
      mEffectB->Bind();
      backEnd->Clear(false);
    }
    // Whatever the shadow or the occlusion left in effect A has been used by now and can be
    // overwritten.
    mEffectA->Bind();
    backEnd->Clear(false);
    p.edge->Use();
    p.edge->SetFloat("size", float(kModelTargetSize));
    p.edge->SetFloat("offset", kTexel);
    p.edge->SetFloat("threshold", s.edgeThreshold);
    p.edge->SetVec4("contourColor", s.outlineColor);
    SetBlend(*backEnd, kBlendInvDestAlpha, kBlendDestAlpha);
    mNormals->BindDepthTexture(0);
    DrawQuad(p.edge.get(), nullptr);
    SetBlend(*backEnd, kBlendSrcAlpha, kBlendInvSrcAlpha);
    TFramebuffer* source = mEffectA.get();
    TFramebuffer* destination = mEffectB.get();
    // A count of 7 runs two dilations, A into B and then B into A. The targets are not cleared in
    // between: the blend keeps a destination pixel of alpha 1 and takes the source where alpha is
    // 0, so the contour only grows.
    for (int32_t pass = 5; pass < passes; ++pass) {
      p.dilation->Use();
      p.dilation->SetFloat("size", float(kModelTargetSize));
      p.dilation->SetFloat("offset", kTexel);
      SetBlend(*backEnd, kBlendInvDestAlpha, kBlendDestAlpha);
      destination->Bind();
      source->BindColorTexture(0);
      DrawQuad(p.dilation.get(), nullptr);
      SetBlend(*backEnd, kBlendSrcAlpha, kBlendInvSrcAlpha);
      std::swap(source, destination);
    }
    mMainTarget->Bind();
    SetBlend(*backEnd, kBlendOne, kBlendInvSrcAlpha);
    // After the swaps the source is the target written last; without dilations it is still effect
    // A with the plain edges.
    source->BindColorTexture(0);
    DrawQuad(p.blur.get(), nullptr);
    SetBlend(*backEnd, kBlendSrcAlpha, kBlendInvSrcAlpha);
  }

  if (partial) backEnd->EnableScissor(area.x, area.y, area.width, area.height);
  mMainTarget->BlitTo(mOutputTarget.get());
  if (partial) backEnd->DisableScissor();
  if (previous)
    previous->Bind();
  else
    backEnd->BindBackBuffer();
  // The picture's draw makes the mipmaps where it reduces the picture.
  mMipmapsStale = mMipmaps;
  LeaveDrawState();
}

// Shared by both shadow kinds; the caller binds the target, and for the projected one the texture.
// Culling is off so that the flat quad shows from above and below, and is switched on again at the
// end. A vertex is 24 bytes: four position floats, then two texture coordinates from byte 16.
void TModel3D::DrawShadowQuad(TShader& program, const TMatrix4& mvp) {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  backEnd->SetCulling(false);
  program.Use();
  program.SetMat4("modelViewProjectionMatrix", mvp);
  program.SetFloat("shadowVisibility", mSettings.shadowVisibility);
  program.SetFloat("shadowDistance", mSettings.blobRadius);
  mShadowQuad->Bind();
  SetAttribute(*backEnd, program, "inPosition", 4, 24, 0);
  SetAttribute(*backEnd, program, "inTexCoord", 2, 24, 16);
  mQuadIndices->Bind();
  backEnd->DrawIndexedTriangles(0, 6);
  backEnd->SetCulling(true);
}

// Fills the palette for one mesh in the current pose. On false the mesh is left out by DrawNode
// and DrawnArea alike, which keeps the bounds in step with what is drawn.
bool TModel3D::FillPalette(const aiNode* node, uint32_t k, uint32_t mesh) {
  // Identity first, so that a mesh without bones, or a palette entry past the last bone, moves
  // nothing.
  for (int32_t j = 0; j < kModelBonePalette; ++j) {
    float* m = &mPalette[size_t(j) * 16];
    std::fill_n(m, 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  const aiScene* scene = GetScene();
  const aiMesh* source = scene->mMeshes[mesh];
  if (!source || source->mNumBones == 0 || !mAnimator) return true;
  const std::vector<aiMatrix4x4>& bones = mAnimator->GetBoneMatrices(node, k);
  // GetBoneMatrices returns its scratch list as it stands for arguments it rejects; the count
  // check turns away a list of another size.
  if (bones.size() != mMeshes[mesh].boneCount) return false;
  // Bones beyond the palette's size are not uploaded.
  const size_t uploaded = std::min(bones.size(), size_t(kModelBonePalette));
  for (size_t j = 0; j < uploaded; ++j) {
    float* m = &mPalette[j * 16];
    for (unsigned row = 0; row < 4; ++row) {
      // Assimp stores rows and the palette columns, so the matrix is transposed: the x translation
      // at row 0, column 3 lands in m[12].
      for (unsigned column = 0; column < 4; ++column) m[column * 4 + row] = bones[j][row][column];
    }
  }
  return true;
}

template <typename Visit>
void TModel3D::ForEachMesh(const aiNode* root, Visit&& visit) {
  const aiScene* scene = GetScene();
  if (!scene || !root) return;
  // Depth first, each node's meshes before its children, without recursion
  // (a file decides the depth).
  mNodeStack.clear();
  // The stack is a member, reused to save allocations, so a visitor must not start another walk of
  // the same model.
  mNodeStack.push_back(root);
  while (!mNodeStack.empty()) {
    const aiNode* node = mNodeStack.back();
    mNodeStack.pop_back();
    for (uint32_t k = 0; node->mMeshes && k < node->mNumMeshes; ++k) {
      const uint32_t mesh = node->mMeshes[k];
      // The index comes from the file and must fit both the scene's meshes and the model's own
      // list.
      if (mesh >= mMeshes.size() || mesh >= scene->mNumMeshes) continue;
      visit(node, k, mesh);
    }
    // Pushed from last to first, so the first child is popped first: children A and B go on as B,
    // A and are visited as A, B.
    for (uint32_t c = node->mNumChildren; node->mChildren && c > 0; --c) {
      if (node->mChildren[c - 1]) mNodeStack.push_back(node->mChildren[c - 1]);
    }
  }
}

void TModel3D::DrawNode(const aiNode* root) {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) return;
  const TModelSettings& s = mSettings;
  TModelPrograms& p = mPrograms;
  const bool projected = s.shadowMode == 2 && p.geometryOnly && mEffectA;
  // The same condition as in Render, which cleared this target and gave the program its matrices.
  const bool normals = (s.ambientOcclusion || s.outline) && p.normal && mNormals;
  TShader& main = s.toon && p.toon ? *p.toon : *p.diffuse;
  // A mesh goes through its passes one after another, so its palette is computed once and uploaded
  // to each program in use. DrawMesh makes no program current and binds no target, so both are
  // done here before it.
  ForEachMesh(root, [&](const aiNode* node, uint32_t k, uint32_t mesh) {
    if (!FillPalette(node, k, mesh)) return;
    if (projected) {
      p.geometryOnly->Use();
      p.geometryOnly->SetMat4Array("boneMatrices", kModelBonePalette, mPalette.data());
      mEffectA->Bind();
      DrawMesh(mesh, EModelPass::GeometryOnly);
    }
    if (normals) {
      p.normal->Use();
      p.normal->SetMat4Array("boneMatrices", kModelBonePalette, mPalette.data());
      mNormals->Bind();
      DrawMesh(mesh, EModelPass::Normal);
    }
    main.Use();
    main.SetMat4Array("boneMatrices", kModelBonePalette, mPalette.data());
    mMainTarget->Bind();
    DrawMesh(mesh, EModelPass::Main);
  });
}

// Bounds the pixels a frame can touch by projecting the corners of the posed bone boxes and of the
// shadow quad. Whenever a bound cannot be trusted the whole target is returned, which costs time
// but loses no pixel.
TRect TModel3D::DrawnArea(const TMatrix4& mvp, const TMatrix4* blob, const TMatrix4* projected) {
  const TRect whole(0, 0, kModelTargetSize, kModelTargetSize);
  // Ambient occlusion and the outline lay full-target quads over the main
  // target: over a clear colour that is not transparent they change every
  // pixel.
  if (mSettings.ambientOcclusion || mSettings.outline) return whole;
  // The range starts inverted, so a minimum above the maximum at the end means that no point was
  // added.
  float minimum[2] = {1.0f, 1.0f};
  float maximum[2] = {-1.0f, -1.0f};
  bool bounded = true;
  auto add = [&](const TMatrix4& m, float x, float y, float z) {
    const TVector4 clip = m * TVector4(x, y, z, 1.0f);
    // A point at or behind the eye has no place on the target.
    if (!(clip.w > 1e-6f)) {
      bounded = false;
      return;
    }
    const float p[2] = {clip.x / clip.w, clip.y / clip.w};
    for (int i = 0; i < 2; ++i) {
      if (!std::isfinite(p[i])) bounded = false;
      minimum[i] = std::min(minimum[i], p[i]);
      maximum[i] = std::max(maximum[i], p[i]);
    }
  };
  auto addBox = [&](const TMatrix4& m, const float* low, const float* high) {
    // The three bits of c choose low or high per axis: c = 5 takes high x, low y and high z.
    for (int c = 0; c < 8; ++c) add(m, (c & 1) ? high[0] : low[0], (c & 2) ? high[1] : low[1], (c & 4) ? high[2] : low[2]);
  };
  if (const aiScene* scene = GetScene(); scene && scene->mRootNode) {
    ForEachMesh(scene->mRootNode, [&](const aiNode* node, uint32_t k, uint32_t index) {
      const TModelMesh& mesh = mMeshes[index];
      // Meshes that DrawMesh or DrawNode would skip add nothing to the bounds.
      if (!bounded || !mesh.vertexBuffer || !mesh.indexBuffer || !FillPalette(node, k, index)) return;
      if (!mesh.bounded) {
        bounded = false;
        return;
      }
      for (const TModelBoneBox& box : mesh.boneBoxes) {
        TMatrix4 bone;
        // The box follows its bone in the current pose, so the mesh is bounded without visiting
        // its vertices.
        if (box.palette >= 0) std::copy_n(&mPalette[size_t(box.palette) * 16], 16, bone.m);
        addBox(MatrixProduct(mvp, bone), box.minimum, box.maximum);
      }
    });
  }
  // The shadow quad; the blob program spreads it to three times its radius.
  const float r = mSettings.blobRadius;
  const float low[3] = {-r, 0.0f, -r};
  const float high[3] = {r, 0.0f, r};
  const float blobLow[3] = {-kBlobSpread * r, 0.0f, -kBlobSpread * r};
  const float blobHigh[3] = {kBlobSpread * r, 0.0f, kBlobSpread * r};
  if (blob) addBox(*blob, blobLow, blobHigh);
  if (projected) addBox(*projected, low, high);
  // Tested before the empty case, since bounds that gave up early may hold no point at all.
  if (!bounded) return whole;
  if (minimum[0] > maximum[0] || minimum[1] > maximum[1]) return TRect(0, 0, 0, 0);
  // Two pixels around the bounds for the samples of a pixel's edge.
  constexpr double kMargin = 2.0;
  auto pixel = [](float ndc, double shift) {
    // Maps -1..1 to 0..size. On a target of 512, 0.25 is pixel 320, which becomes 318 as a left
    // edge and 322 as a right one.
    const double p = (double(ndc) + 1.0) * 0.5 * double(kModelTargetSize) + shift;
    // The sign of the shift picks the rounding, outwards in both cases. Clamping before the cast
    // keeps far-off points within the integer's range.
    return int32_t(std::clamp(shift < 0.0 ? std::floor(p) : std::ceil(p), 0.0, double(kModelTargetSize)));
  };
  const int32_t left = pixel(minimum[0], -kMargin);
  const int32_t right = pixel(maximum[0], kMargin);
  int32_t bottom = pixel(minimum[1], -kMargin);
  int32_t top = pixel(maximum[1], kMargin);
  // Rows count from the top where the back end turns pictures upside down.
  const TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (backEnd && backEnd->upsideDown) {
    // On a target of 512, rows 100 to 300 become 212 to 412. The new bottom is kept aside because
    // the old one is still needed for the top.
    const int32_t from = kModelTargetSize - top;
    top = kModelTargetSize - bottom;
    bottom = from;
  }
  return TRect(left, bottom, std::max(right - left, 0), std::max(top - bottom, 0));
}

void TModel3D::GenerateOutputMipmaps() {
  // The flag is cleared below, so several draws of one rendered frame build the mipmaps once.
  if (!mMipmapsStale || !mOutputTarget) return;
  mMipmapsStale = false;
  mOutputTarget->GenerateMipmaps();
}

// Issues one mesh for one pass. The program picked here must be the one the caller made current.
void TModel3D::DrawMesh(uint32_t index, EModelPass pass) {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!mImported || !backEnd || index >= mMeshes.size()) return;
  const TModelMesh& mesh = mMeshes[index];
  if (!mesh.vertexBuffer || !mesh.indexBuffer) return;
  TShader* program = nullptr;
  switch (pass) {
    case EModelPass::Main:
      program = mSettings.toon && mPrograms.toon ? mPrograms.toon.get() : mPrograms.diffuse.get();
      if (program == mPrograms.toon.get() && mToonRamp) {
        // The ramp takes unit 1, as unit 0 belongs to the material's texture.
        mToonRamp->Bind(1);
        program->SetInt("toonTexture", 1);
      }
      break;
    case EModelPass::Normal:
      program = mPrograms.normal.get();
      break;
    case EModelPass::GeometryOnly:
      program = mPrograms.geometryOnly.get();
      break;
  }
  if (!program) return;
  // The byte offsets below must follow TModelVertex: position 0, normal 16, colour 28, texture
  // coordinates 32, bone indices 40, weights 56.
  constexpr int32_t stride = int32_t(sizeof(TModelVertex));
  SetAttribute(*backEnd, *program, "inPosition", 4, stride, 0);
  SetAttribute(*backEnd, *program, "inNormal", 3, stride, 16);
  SetAttribute(*backEnd, *program, "inBoneWeights", 4, stride, 56);
  SetAttribute(*backEnd, *program, "inBoneIndices", 4, stride, 40);
  if (pass == EModelPass::Main) {
    const int32_t material = mesh.materialIndex;
    // A material index outside the texture list, or an entry without a texture, falls back to the
    // vertex colours.
    TTexture* texture = material >= 0 && size_t(material) < mTextures.size() ? mTextures[size_t(material)].texture.get()
                                                                             : nullptr;
    if (texture) {
      SetAttribute(*backEnd, *program, "inTexCoord", 2, stride, 32);
      program->SetFloat("useTexture2", 0.0f);
      texture->Bind(0);
      program->SetInt("_texture", 0);
      program->SetFloat("useTexture", 1.0f);
    } else {
      // The colour is four single bytes, filling the gap between the normal's end at 28 and the
      // texture coordinates at 32.
      SetAttribute(*backEnd, *program, "inColor", 4, stride, 28, 1);
      program->SetFloat("useTexture", 0.0f);
    }
  }
  mesh.indexBuffer->Bind();
  mesh.vertexBuffer->Bind();
  // Counts indices, three per triangle: 10 faces draw 30.
  backEnd->DrawIndexedTriangles(0, int32_t(mesh.faceCount * 3));
}

// Runs a program over the full target. With a null texture the quad samples whatever the caller
// bound to unit 0.
void TModel3D::DrawQuad(TShader* program, TTexture* texture) {
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!mImported || !backEnd || !program || !mFullQuad || !mQuadIndices) return;
  backEnd->SetCulling(false);
  // The main target still holds the model's depth, which could reject parts of the quad. Both
  // states are switched on afterwards, not put back to what they were, so callers must expect them
  // on.
  backEnd->SetDepthTest(false);
  program->Use();
  if (texture) texture->Bind(0);
  program->SetInt("_texture", 0);
  mFullQuad->Bind();
  SetAttribute(*backEnd, *program, "inPosition", 4, 24, 0);
  SetAttribute(*backEnd, *program, "inTexCoord", 2, 24, 16);
  mQuadIndices->Bind();
  backEnd->DrawIndexedTriangles(0, 6);
  backEnd->SetCulling(true);
  backEnd->SetDepthTest(true);
}

}  // namespace anim3d
