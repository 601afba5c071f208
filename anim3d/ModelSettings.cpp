// The settings of a model read from its outfit, and its screen geometry.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

#include "anim3d/Model3D.h"
#include "anim3d/ModelCamera.h"
#include "database/FieldIds.h"
#include "foundation/Log.h"
#include "graphicslib/GraphicsSubSystem.h"

namespace anim3d {

namespace {

// The lowest byte goes to out[0] and the top byte is ignored, since the last channel is fixed at
// 1. A value of 0x00336699 gives 0x99 = 153 and so 0.6, then 0.4, then 0.2.
void ReadColour(const TPelObjRef& outfit, int32_t field, float out[4]) {
  const uint32_t value = static_cast<uint32_t>(outfit.GetInt(field));
  out[0] = float(value & 0xFF) / 255.0f;
  out[1] = float((value >> 8) & 0xFF) / 255.0f;
  out[2] = float((value >> 16) & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

// Normalised 0..1 coordinates of a point through the matrix.
void Project(const TMatrix4& mvp, float x, float y, float z, float& outX, float& outY) {
  // The division by w turns clip coordinates into -1..1, which is then shifted to 0..1. Nothing is
  // clamped, so a point outside the view lands below 0 or above 1.
  const TVector4 clip = mvp * TVector4(x, y, z, 1.0f);
  outX = (clip.x / clip.w + 1.0f) * 0.5f;
  outY = (clip.y / clip.w + 1.0f) * 0.5f;
}

}  // namespace

// A filled slot is kept, so calling this on each update loads the archive once. Without a graphics
// system the slot stays empty and a later call tries again. `member` serves the log text alone.
bool TModel3D::MakeProgram(std::unique_ptr<TShader>& slot, const char* archive, const char16_t* member) {
  if (slot) return true;
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) return false;
  slot = backEnd->NewShader();
  slot->LoadByName(archive);
  if (slot->IsLoaded()) return true;
  PEL_LOG_WARNING(u"Error creating shader %s for model \"%s\".", member, mName.c_str());
  return false;
}

// Keeps a target that already exists, whatever flags are passed, so a slot must be asked for with
// the same flags each time. All targets are squares of kModelTargetSize.
void TModel3D::MakeTarget(std::unique_ptr<TFramebuffer>& slot, bool nearest, bool depth) {
  if (slot) return;
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) return;
  slot = backEnd->NewFramebuffer();
  slot->Create(nearest, depth, false, kModelTargetSize, kModelTargetSize);
}

// Reads the outfit into mSettings, then makes or drops the shaders, textures and targets these
// settings call for. The order matters: the scale feeds the camera, matrix and camera feed the
// screen bounds, and UpdateEffects reads the finished settings. A shader that fails to load ends
// the update there, and the later settings keep their previous values.
void TModel3D::Update(int32_t degrees) {
  if (!mImported) return;
  if (!mSetUp) {
    PEL_LOG_INFO(u"Update error: The model \"%s\" has not yet been read.", mName.c_str());
    return;
  }
  TModelSettings& s = mSettings;
  // A quarter turn is added before the change to radians, so 0 degrees gives pi / 2 and 90 degrees
  // gives pi.
  s.turnAngle = float(double((float(degrees) + 90.0f) / 180.0f) * std::numbers::pi);
  // The outfit holds a percentage: 150 becomes 1.5. A negative value falls back to full size,
  // while 0 is kept and hides the model.
  float scale = float(mOutfit.GetInt(fid::OutfitModelScaleFactor)) / 100.0f;
  if (scale < 0.0f) scale = 1.0f;
  s.scale = scale;

  // Each extent is the root of the squared minimum plus the squared maximum, not their difference:
  // an axis from -3 to 4 counts as 5, not 7.
  const float cx = std::sqrt(mMinimum[0] * mMinimum[0] + mMaximum[0] * mMaximum[0]);
  const float cy = std::sqrt(mMinimum[1] * mMinimum[1] + mMaximum[1] * mMaximum[1]);
  const float cz = std::sqrt(mMinimum[2] * mMinimum[2] + mMaximum[2] * mMaximum[2]);
  float f = std::sqrt(cx * cx + cy * cy + cz * cz);
  // A model without extent keeps its own size.
  if (!(f > 0.0f) || !std::isfinite(f)) f = 1.0f;
  // Dividing by f brings models of any size to a common one, and the check above keeps f from
  // being 0. The negative y factor mirrors the model vertically.
  s.modelMatrix = MatrixProduct(TMatrix4::Scaling(1.0f / f, -1.0f / f, 1.0f / f),
                                TMatrix4::Scaling(scale, scale, scale), TMatrix4::RotationY(s.turnAngle),
                                TMatrix4::Translation(0.0f, -scale * cy / 2.0f, 0.0f));

  // At scale 0 the model has no size and casts no shadow.
  s.blobRadius = scale > 0.0f ? float(double(std::min(cx, cz)) / (2.0 * double(scale))) : 0.0f;
  // The radius is half the smaller ground extent divided by the scale: cx 2, cz 3 and scale 0.5
  // give 2 / (2 * 0.5) = 2. The quad lies flat at y = 0 around the origin with sides of 2r, and a
  // radius of 0 folds it into one point.
  const float r = s.blobRadius;
  const TModelQuadVertex quad[4] = {{{-r, 0.0f, -r, 1.0f}, {0.0f, 0.0f}},
                                    {{r, 0.0f, -r, 1.0f}, {1.0f, 0.0f}},
                                    {{r, 0.0f, r, 1.0f}, {1.0f, 1.0f}},
                                    {{-r, 0.0f, r, 1.0f}, {0.0f, 1.0f}}};
  if (mShadowQuad) mShadowQuad->Upload(int32_t(sizeof(quad)), quad);

  const int32_t mode = mOutfit.GetInt(fid::OutfitModelShadow);
  // Mode 1 is the blob and mode 2 the projected shadow; any other number turns the shadow off.
  s.shadowMode = mode == 1 || mode == 2 ? mode : 0;
  // The sign is dropped and there is no upper limit: -40 gives 0.4 and 250 gives 2.5.
  s.shadowVisibility = std::fabs(float(mOutfit.GetInt(fid::OutfitModelShadowVisibility)) / 100.0f);
  if (s.shadowMode == 1) {
    if (!MakeProgram(mPrograms.blobShadow, "3d_blobshadow.bin", u"m_pBlobShadowShader")) return;
  } else {
    mPrograms.blobShadow.reset();
  }
  if (s.shadowMode == 2) {
    if (!mPrograms.projectedShadow) {
      if (!MakeProgram(mPrograms.projectedShadow, "3d_shadowproj.bin", u"m_pProjectionShadowShader")) return;
      if (!MakeProgram(mPrograms.geometryOnly, "3d_geomonly.bin", u"m_pGeometryOnlyShader")) return;
    }
  } else if (mPrograms.projectedShadow) {
    // Both programs were made for mode 2, so both go when the outfit leaves it.
    mPrograms.projectedShadow.reset();
    mPrograms.geometryOnly.reset();
  }

  // The camera height depends on the scale set above, and the bounds project every vertex through
  // the new matrix and camera, so these two calls must stay in this order and after the matrix.
  UpdateCamera();
  ComputeScreenBounds();

  mLight.position[0] = mOutfit.GetFloat(fid::OutfitLightPosX);
  // The y of the light is negated, just as the model matrix mirrors y.
  mLight.position[1] = -mOutfit.GetFloat(fid::OutfitLightPosY);
  mLight.position[2] = mOutfit.GetFloat(fid::OutfitLightPosZ);
  ReadColour(mOutfit, fid::OutfitLightColor, mLight.diffuse);
  ReadColour(mOutfit, fid::OutfitAmbientLightColor, mLight.ambient);

  s.toon = mOutfit.GetBool(fid::OutfitModelUseToonShading);
  // The ramp is kept up to date even with toon shading off; the call returns at once while the
  // number of bands is unchanged.
  BuildToonRamp(mOutfit.GetInt(fid::OutfitModelToonNuances));
  if (s.toon) {
    if (!MakeProgram(mPrograms.toon, "3d_toon.bin", u"m_pToonShader")) return;
  } else {
    mPrograms.toon.reset();
  }

  s.outline = mOutfit.GetBool(fid::OutfitModelShowOutline);
  ReadColour(mOutfit, fid::OutfitModelOutlineColor, s.outlineColor);
  const int32_t width = std::clamp(mOutfit.GetInt(fid::OutfitModelOutlineWidth), 1, 100);
  // Up to width 10 the passes stay at 5 and the threshold falls instead: width 1 gives 1.807 and
  // width 10 gives 0.07. That is the fixed threshold of the wider outlines, so there is no jump
  // between the two cases.
  if (width < 11) {
    s.outlinePasses = 5;
    s.edgeThreshold = 2.0f - float(width) * 1.93f / 10.0f;
  } else {
    // The division drops the remainder, so every second step adds a pass: width 11 still gives 5,
    // width 12 gives 6 and width 100 gives 50.
    s.outlinePasses = (width - 10) / 2 + 5;
    s.edgeThreshold = 0.07f;
  }
  if (!s.outline) {
    mPrograms.edge.reset();
    mPrograms.blur.reset();
    mPrograms.dilation.reset();
  } else if (!mPrograms.edge) {
    if (!MakeProgram(mPrograms.edge, "3d_edge.bin", u"m_pEdgeDetectionShader")) return;
    if (!MakeProgram(mPrograms.blur, "3d_blur.bin", u"m_pBlurShader")) return;
    if (!MakeProgram(mPrograms.dilation, "3d_dilation.bin", u"m_pDilationShader")) return;
  }

  // A percentage again: 0 or less turns the effect off, 50 gives a strength of 250, and anything
  // from 100 up gives 500.
  const float q = float(mOutfit.GetInt(fid::OutfitModelAmbientOcclusion)) / 100.0f;
  s.ambientOcclusion = q > 0.0f;
  if (!s.ambientOcclusion) {
    s.ambientOcclusionStrength = 0.0f;
    mPrograms.ambientOcclusion.reset();
    mPrograms.horizontalBlur.reset();
    mPrograms.verticalBlur.reset();
    mNoise.reset();
  } else {
    s.ambientOcclusionStrength = 500.0f * std::min(q, 1.0f);
    if (!mPrograms.ambientOcclusion) {
      if (!MakeProgram(mPrograms.ambientOcclusion, "3d_ao.bin", u"m_pAmbientOcclusionShader")) return;
      if (!MakeProgram(mPrograms.horizontalBlur, "3d_blurhori.bin", u"m_pHorizontalBlurShader")) return;
      if (!MakeProgram(mPrograms.verticalBlur, "3d_blurvert.bin", u"m_pVerticalBlurShader")) return;
      // Built once the three shaders are loaded and then kept until the effect is turned off, as
      // filling it visits every texel of the target size.
      BuildNoiseTexture();
    }
  }
  // Must come after the shadow, outline and occlusion settings, which decide what targets are
  // needed.
  UpdateEffects();
}

// Out-of-range values are only logged; the angle and height are still used as given.
void TModel3D::UpdateCamera() {
  const int32_t angle = mOutfit.GetInt(fid::OutfitCameraAngle);
  const int32_t height = mOutfit.GetInt(fid::OutfitCameraHeight);
  // Warned once per value: a value out of range stays so every frame.
  if (angle < -90 || angle > 90) {
    if (mWarnedAngle != angle) {
      PEL_LOG_WARNING(
          u"The value for POutfitCameraAngle is out of the valid range [-90, 90]. The model might not be visible.");
    }
    mWarnedAngle = angle;
  } else {
    // Back in range the remembered value is forgotten, so the same bad value warns again if it
    // returns.
    mWarnedAngle.reset();
  }
  if (height < -100 || height > 100) {
    if (mWarnedHeight != height) {
      PEL_LOG_WARNING(u"The value for POutfitCameraHeight is out of the valid range [-100, 100]. The model might "
                      u"not be visible.");
    }
    mWarnedHeight = height;
  } else {
    mWarnedHeight.reset();
  }
  // The camera is made on the first update and reused afterwards, when only its angle, eye and
  // height are set anew.
  if (!mCamera) {
    mCamera = std::make_unique<TModelCamera>();
    SetModelCamera(*mCamera, 0.0f, float(angle));
  } else {
    mCamera->SetAngle(float(angle));
  }
  UpdateModelCameraEye(*mCamera);
  const float cy = std::sqrt(mMinimum[1] * mMinimum[1] + mMaximum[1] * mMaximum[1]);
  // The height is a percentage of half the scaled model extent with its sign turned: cy 4, scale
  // 0.5 and height 100 give -1.
  mCamera->SetHeight(cy * mSettings.scale * 0.5f * (-float(height) / 100.0f));
  (void)mCamera->TakeChanged();
}

// Matches the render targets to the settings: the first serves occlusion, outline and projected
// shadow, the second occlusion and wide outlines, the normals occlusion and outline.
void TModel3D::UpdateEffects() {
  const TModelSettings& s = mSettings;
  // Each target goes as soon as no effect needs it.
  if (s.ambientOcclusion || s.outline || s.shadowMode == 2)
    MakeTarget(mEffectA, false, true);
  else
    mEffectA.reset();
  // More than 5 passes means an outline width of 12 or more.
  if (s.ambientOcclusion || (s.outline && s.outlinePasses > 5))
    MakeTarget(mEffectB, true, false);
  else
    mEffectB.reset();
  if (!s.ambientOcclusion && !s.outline) {
    mNormals.reset();
    mPrograms.normal.reset();
    return;
  }
  MakeTarget(mNormals, true, true);
  if (!mPrograms.normal) {
    TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
    if (!backEnd) return;
    mPrograms.normal = backEnd->NewShader();
    mPrograms.normal->LoadByName("3d_normal.bin");
  }
  if (!mPrograms.normal->IsLoaded())
    PEL_LOG_WARNING(u"Error creating shader m_pNormalShader for model \"%s\".", mName.c_str());
}

// Spreads the bands over 64 entries as rising grey steps and uploads them as a texture one texel
// high. With 3 bands each takes 21 entries with the values 0, 0.5 and 1. Nothing is rebuilt while
// the count stays the same.
void TModel3D::BuildToonRamp(int32_t bands) {
  if (!mImported || bands == mSettings.toonBands) return;
  mSettings.toonBands = bands;
  // Entries no band covers stay at full light: the last one with 3 bands, the last four with 5,
  // and the whole ramp when the count is outside 1..64.
  mToonValues.fill(1.0f);
  if (bands > 0 && bands <= 64) {
    const int32_t perBand = int32_t(64.0 / double(bands));
    for (int32_t i = 0; i < bands; ++i) {
      // One band alone is lit fully.
      const float value = bands == 1 ? 1.0f : float(i) / float(bands - 1);
      for (int32_t t = 0; t < perBand; ++t) mToonValues[size_t(i * perBand + t)] = value;
    }
  }
  mToonRamp.reset();
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) return;
  float texels[kToonRampTexels * 4];
  for (int32_t i = 0; i < kToonRampTexels; ++i) {
    const float v = mToonValues[size_t(i)];
    texels[i * 4] = texels[i * 4 + 1] = texels[i * 4 + 2] = v;
    texels[i * 4 + 3] = 1.0f;
  }
  mToonRamp = backEnd->NewTexture();
  mToonRamp->CreateFloatTarget(kToonRampTexels, 1);
  mToonRamp->Upload(texels);
}

void TModel3D::BuildNoiseTexture() {
  if (!mImported) return;
  TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (!backEnd) return;
  // Seeded from the clock, so the pattern differs from one build to the next.
  std::mt19937 random(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<int32_t> draw(0, 32767);
  std::vector<uint8_t> texels(size_t(kModelTargetSize) * kModelTargetSize * 4);
  for (size_t i = 0; i < texels.size(); i += 4) {
    float v[4];
    for (float& c : v) c = float(draw(random)) / 32767.0f;
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    // The four random parts are scaled to a vector of length 1 before they become bytes, so four
    // equal parts each give 0.5 and are stored as 127. The test keeps four zeros from dividing by
    // zero.
    for (size_t c = 0; c < 4; ++c) texels[i + c] = length > 0.0f ? uint8_t(v[c] / length * 255.0f) : 0;
  }
  mNoise = backEnd->NewTexture();
  mNoise->Create(false, false, false, false, 4, kModelTargetSize, kModelTargetSize);
  mNoise->Upload(texels.data());
  // Repeating lets texture coordinates beyond 0..1 tile the noise.
  mNoise->SetWrapMode(kWrapRepeat, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Until a camera exists the model matrix alone is returned, so callers always get a usable matrix.
TMatrix4 TModel3D::GetModelViewProjection() const {
  if (!mCamera) return mSettings.modelMatrix;
  return MatrixProduct(mCamera->GetProjection(), mCamera->GetView(), mSettings.modelMatrix);
}

void TModel3D::ComputeScreenBounds() {
  const TMatrix4 mvp = GetModelViewProjection();
  // The bounds count y up the shown picture. Where rendered-into textures
  // are sampled with v = 0 at their top edge the camera mirrors y already;
  // elsewhere the picture shows the target's first row at the top, so y is
  // turned here.
  const TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  const bool turn = !backEnd || !backEnd->upsideDown;
  // The box starts inside out, so the first vertex in view replaces all four sides. Without any
  // vertex it stays that way, and HitTest takes this as nothing to hit.
  float b[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // minimum x, maximum y, maximum x, minimum y
  for (const TModelMesh& mesh : mMeshes) {
    if (!mesh.vertexBuffer) continue;
    // Positions come in groups of four floats, of which the first three are used; an incomplete
    // group at the end is skipped.
    for (size_t v = 0; v + 4 <= mesh.positions.size(); v += 4) {
      float x;
      float y;
      Project(mvp, mesh.positions[v], mesh.positions[v + 1], mesh.positions[v + 2], x, y);
      if (turn) y = 1.0f - y;
      b[0] = std::min(b[0], x);
      b[1] = std::max(b[1], y);
      b[2] = std::max(b[2], x);
      b[3] = std::min(b[3], y);
    }
  }
  std::copy_n(b, 4, mScreenBounds);
  float originY;
  // Only the x of the projected origin is kept, for GetDrawRect.
  Project(mvp, 0.0f, 0.0f, 0.0f, mOriginX, originY);
}

// Gives the part of the rectangle the model covers, with a margin of 25 pixels on each side. An
// axis whose result does not fit falls back to the full rectangle, independently of the other
// axis.
TRect TModel3D::GetDrawRect(const TRect& rect) const {
  using pel_geometry::SaturateToInt32;
  const double ox = mOriginX;
  const double dx = double(mScreenBounds[2]) - double(mScreenBounds[0]);
  const double dy = double(mScreenBounds[1]) - double(mScreenBounds[3]);
  // The sums are done in 64 bits, so that adding 32-bit places and sizes cannot overflow before
  // the range checks.
  const int64_t rx = rect.x;
  const int64_t ry = rect.y;
  const int64_t rw = rect.width;
  const int64_t rh = rect.height;
  // With an origin at 0.5, a model half as wide as the picture and a rectangle 400 wide, this is
  // (0.5 - 0.25) * 400 = 100, less the margin: 75 from the left edge.
  int64_t left = rx + SaturateToInt32((ox - dx * ox) * double(rw)) - 25;
  int64_t width = int64_t(SaturateToInt32(double(rw) * dx + 0.5)) + 50;
  if (left < rx || left > rx + rw || width > kModelTargetSize || left + width > rx + rw) {
    left = rx;
    width = rw;
  }
  // The bounds count y upwards, so the distance from the top is 1 minus the maximum: 0.75 in a
  // height of 400 gives 100, less the margin 75.
  int64_t top = ry - SaturateToInt32((double(mScreenBounds[1]) - 1.0) * double(rh)) - 25;
  int64_t height = int64_t(SaturateToInt32(double(rh) * dy + 0.5)) + 50;
  if (top < ry || top > ry + rh || height > kModelTargetSize || top + height > ry + rh) {
    top = ry;
    height = rh;
  }
  return TRect(int32_t(left), int32_t(top), int32_t(width), int32_t(height));
}

// Where the model's origin falls in the render target, in pixels. An origin in the middle of the
// view gives half of kModelTargetSize on both axes; without a camera the result is (0, 0).
TPoint TModel3D::GetScreenPoint() const {
  if (!mCamera) return TPoint(0, 0);
  TMatrix4 flip;
  const TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  // Entry 5 is the y scale, so y is mirrored once more between view and projection where the
  // camera already mirrors it.
  if (backEnd && backEnd->upsideDown) flip.m[5] = -1.0f;
  const TMatrix4 mvp = MatrixProduct(mCamera->GetProjection(), flip, mCamera->GetView(), mSettings.modelMatrix);
  const TVector4 clip = mvp * TVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return TPoint(pel_geometry::SaturateToInt32((clip.x / clip.w + 1.0f) * 0.5f * float(kModelTargetSize)),
                pel_geometry::SaturateToInt32((clip.y / clip.w + 1.0f) * 0.5f * float(kModelTargetSize)));
}

bool TModel3D::HitTest(TPoint point, const TRect& rect) const {
  if (!mSetUp || mDetached) return false;
  const float* b = mScreenBounds;
  // Rejects the inside-out box of a model without vertices. Written as negated comparisons, the
  // test also rejects bounds that are not numbers.
  if (!(b[2] > b[0]) || !(b[1] > b[3])) return false;
  // The bounds count y up the picture; the rectangle down the screen.
  const double left = double(rect.x) + double(b[0]) * rect.width;
  const double right = double(rect.x) + double(b[2]) * rect.width;
  // A rectangle at y 100 with height 200 and a maximum of 0.75 puts the top at 100 + 0.25 * 200 =
  // 150.
  const double top = double(rect.y) + (1.0 - double(b[1])) * rect.height;
  const double bottom = double(rect.y) + (1.0 - double(b[3])) * rect.height;
  // Left and top edges count as inside, right and bottom do not, so boxes that touch never both
  // claim a point.
  return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
}

}  // namespace anim3d
