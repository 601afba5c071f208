/*
 * Builds the matrices a model is viewed with. Initialising stores the height and angle and makes
 * the projection; the view exists only after the eye update, which reads those stored values.
 */
#include "anim3d/ModelCamera.h"

#include <cmath>

#include "graphicslib/GraphicsSubSystem.h"

void TModelCamera::SetAngle(float angle) {
  if (angle != mAngle) mAngleChanged = true;
  mAngle = angle;
}

void TModelCamera::SetHeight(float height) {
  if (height != mHeight) mHeightChanged = true;
  mHeight = height;
}

bool TModelCamera::TakeChanged() {
  const bool changed = mHeightChanged || mAngleChanged;
  mHeightChanged = mAngleChanged = false;
  return changed;
}

void SetModelCamera(TModelCamera& camera, float height, float angle) {
  camera.SetHeight(height);
  camera.SetAngle(angle);
  camera.mUp = TVector3{0.0f, 1.0f, 0.0f};
  // tanf of 22.5 radians, as the models were framed with.
  const float t = std::tan(22.5f);
  TMatrix4 projection;
  float* m = projection.m;
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 1.0f / t;
  m[5] = 1.0f / t;
  // With w = -z, a point at z = -1 gets depth (2 - 3) / 1 = -1 and one at z = -3 gets (6 - 3) / 3
  // = 1.
  m[10] = -2.0f;
  m[11] = -1.0f;
  m[14] = -3.0f;
  const TGraphicsSubSystem* backEnd = GetGraphicsSubSystem();
  if (backEnd && backEnd->upsideDown) {
    // Times the identity whose second column is (0, -1, 0, 0).
    for (int row = 0; row < 4; ++row) m[4 + row] = -m[4 + row];
  }
  camera.mProjection = projection;
  camera.mEye = TVector3{0.0f, 0.0f, 0.0f};
}

void UpdateModelCameraEye(TModelCamera& camera) {
  float a = camera.mAngle;
  // At 90 degrees the view direction would be parallel to the up vector, and LookAt could form no
  // sideways axis.
  if (a >= 90.0f) a = 89.0f;
  if (a <= -90.0f) a = -89.0f;
  // A positive angle lowers the eye: 30 degrees at height 0 gives (0, -1, 1.73).
  const float b = -a * 3.1415927f / 180.0f;
  const float h = camera.mHeight;
  camera.mEye = TVector3{0.0f, 2.0f * std::sin(b) + h, 2.0f * std::cos(b)};
  TMatrix4::LookAt(camera.mView, camera.mEye, TVector3{0.0f, h, 0.0f}, camera.mUp);
}
