// The fixed-distance orbit camera of a 3D model: a square perspective with
// near plane 1 and far plane 3, and an eye two units from the model's centre
// line at an elevation angle and a height offset.
//
// The field of view comes from tanf(22.5) with the argument in radians (not
// 22.5 degrees): models made for the engine's look were framed with it, so it
// stays.
//
// Ownership: the model owns its camera. Thread: main thread.
#pragma once

#include "foundation/VectorMath.h"

class TModelCamera {
 public:
  // Store the value, marking it changed when it differs.
  void SetAngle(float angle);
  void SetHeight(float height);
  // True when the height or the angle changed since the last call; clears both.
  bool TakeChanged();

  TMatrix4 GetProjection() const { return mProjection; }
  TMatrix4 GetView() const { return mView; }
  float GetHeight() const { return mHeight; }
  float GetAngle() const { return mAngle; }
  TVector3 GetEye() const { return mEye; }

 private:
  friend void SetModelCamera(TModelCamera& camera, float height, float angle);
  friend void UpdateModelCameraEye(TModelCamera& camera);

  TVector3 mEye{0.0f, 0.0f, 0.0f};
  TVector3 mUp{0.0f, 1.0f, 0.0f};
  TMatrix4 mProjection;
  TMatrix4 mView;
  float mHeight = 0.0f;
  float mAngle = 0.0f;
  // A new camera has both marked.
  bool mHeightChanged = true;
  bool mAngleChanged = true;
};

// Initialises the camera: height and angle stored (marked when they differ),
// up (0, 1, 0), the projection built for the installed back end (mirrored in
// y on back ends that draw upside down), the eye at the origin.
void SetModelCamera(TModelCamera& camera, float height, float angle);
// Places the eye at the elevation angle (held to -89..89 degrees) and the
// height offset, looking at (0, height, 0), and rebuilds the view.
void UpdateModelCameraEye(TModelCamera& camera);
