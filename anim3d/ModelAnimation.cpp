#include "anim3d/ModelAnimation.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimator.h"
#include "foundation/Sprite.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"

namespace anim3d {

namespace {

// Whether a draw of a picture through the transform at the scale can show
// it reduced anywhere (a texel less than a pixel in some direction), so
// that its mipmaps are read. A program of the game's may sample as it
// likes, and a projection onto the window surface scales by the window.
bool DrawnReduced(const TMatrix3& transform, float scale, const TShader* shader) {
  if (shader) return true;
  if (const TGraphicsInterface* renderer = GetGraphicsInterface(); !renderer || renderer->IsSurfaceProjection())
    return true;
  const TVector3 origin = transform.Transform(TVector3(0.0f, 0.0f, 1.0f));
  const TVector3 x = transform.Transform(TVector3(1.0f, 0.0f, 1.0f));
  const TVector3 y = transform.Transform(TVector3(0.0f, 1.0f, 1.0f));
  const double a = double(x.x - origin.x) * scale;
  const double b = double(x.y - origin.y) * scale;
  const double c = double(y.x - origin.x) * scale;
  const double d = double(y.y - origin.y) * scale;
  // The smaller singular value of the 2 x 2 map: the strongest reduction.
  const double sum = a * a + b * b + c * c + d * d;
  const double determinant = a * d - b * c;
  const double smaller = (sum - std::sqrt(std::max(sum * sum - 4.0 * determinant * determinant, 0.0))) / 2.0;
  return !(smaller >= 0.999 * 0.999);
}

// Whether the rectangle (x, y, width, height; either size may be negative)
// through the transform and the projection lies
// wholly on one side outside the clip square.
bool OutsideTarget(const TMatrix4& projection, const TMatrix3& transform, float x, float y, float width,
                   float height) {
  const float xs[2] = {x, x + width};
  const float ys[2] = {y, y + height};
  int left = 0, right = 0, below = 0, above = 0;
  for (const float cx : xs) {
    for (const float cy : ys) {
      const TVector3 p = transform.Transform(TVector3(cx, cy, 1.0f));
      const TVector4 clip = projection * TVector4(p.x, p.y, 0.0f, 1.0f);
      if (!(clip.w > 0.0f) || !std::isfinite(clip.x) || !std::isfinite(clip.y)) return false;
      left += clip.x < -clip.w;
      right += clip.x > clip.w;
      below += clip.y < -clip.w;
      above += clip.y > clip.w;
    }
  }
  return left == 4 || right == 4 || below == 4 || above == 4;
}

}  // namespace

TModelAnimation::TModelAnimation(std::shared_ptr<TModel3D> keepAlive, TModel3D* model, int32_t index, double duration,
                                 double ticksPerSecond)
    : mKeepAlive(std::move(keepAlive)), mModel(model), mPicture(model->GetPicture()), mModelName(model->GetName()),
      mIndex(index), mDuration(duration), mTicksPerSecond(ticksPerSecond) {}

// The pose now; the render waits for the picture's draw, which knows
// whether the picture shows at all.
int32_t TModelAnimation::Draw(double ms, float speed) {
  bool posed = false;
  const int32_t key = mModel->Pose(mIndex == -1 ? 0.0 : ms, speed, posed);
  mRenderPending = posed;
  mPreviousKey = mCurrentKey;
  mCurrentKey = key;
  return key;
}

void TModelAnimation::Activate() {
  if (mModel->GetCurrentAnimationIndex() == mIndex) return;
  mModel->SetCurrentAnimationIndex(mIndex);
  const aiScene* scene = mModel->GetScene();
  const int64_t animations = scene ? int64_t(scene->mNumAnimations) : 0;
  if (mIndex < animations && mModel->GetAnimator()) mModel->GetAnimator()->SetAnimationIndex(mIndex);
}

bool TModelAnimation::IsCurrent() const { return mModel->GetCurrentAnimationIndex() == mIndex; }

double TModelAnimation::GetFps(double speed) const {
  if (speed > 0.0) return speed;
  return mTicksPerSecond == 0.0 ? 15.0 : mTicksPerSecond;
}

double TModelAnimation::GetDurationMs(double speed) const {
  return std::trunc(mDuration / GetFps(speed) * 1000.0 + 0.5);
}

int32_t TModelAnimation::GetFrameCount() const {
  // A file's duration may be anything; the conversion must stay defined.
  if (!(mDuration > 0.0)) return 0;
  if (mDuration >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(mDuration);
}

void TModelAnimation::Update(int32_t degrees) { mModel->Update(degrees); }

const TSprite& TModelAnimation::GetSprite() const {
  static const TSprite none;
  return mPicture ? *mPicture : none;
}

void TModelAnimation::DrawSprite(const TMatrix3& transform, TPoint position, float alpha, uint32_t colour,
                                 float scale, TShader* shader) {
  const bool render = std::exchange(mRenderPending, false);
  if (!mPicture || mModel->IsDetached() || !mModel->IsSetUp()) return;
  const float width = float(mPicture->GetWidth()) * scale;
  const float height = float(mPicture->GetHeight()) * scale;
  if (render) {
    // A picture wholly beside the render target changes no pixel of it:
    // neither rendered nor drawn. A game's program may move its corners.
    TGraphicsInterface* renderer = GetGraphicsInterface();
    if (!shader && renderer) {
      // The projection the picture is drawn with after a render.
      renderer->SetProjection(0.0f, 0.0f);
      if (OutsideTarget(renderer->GetProjection(), transform, float(position.x), float(position.y), width, height)) {
        mModel->LeaveDrawState();
        return;
      }
    }
    mModel->Render();
  }
  if (mModel->HasStaleMipmaps() && DrawnReduced(transform, scale, shader)) mModel->GenerateOutputMipmaps();
  const TPoint saved = mPicture->GetPosition();
  mPicture->SetPosition(position);
  TColorBytes bytes;
  bytes.r = static_cast<uint8_t>(colour & 0xFF);
  bytes.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  bytes.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  mPicture->Draw(transform, alpha, bytes, scale, shader);
  mPicture->SetPosition(saved);
}

// The picture shows the output target's first row at the top, so the
// origin's point in the target is its point in the picture.
TPoint TModelAnimation::GetOffset() const { return mModel->GetScreenPoint(); }

TRect TModelAnimation::GetDrawRect(const TRect& rect) const { return mModel->GetDrawRect(rect); }

TPoint TModelAnimation::GetScreenPoint() const { return mModel->GetScreenPoint(); }

bool TModelAnimation::HitTest(TPoint point, const TRect& rect) const { return mModel->HitTest(point, rect); }

}  // namespace anim3d
