#include "anim3d/ModelAnimation.h"

#include <assimp/scene.h>

#include <cmath>
#include <limits>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimator.h"
#include "foundation/Sprite.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"

namespace anim3d {

TModelAnimation::TModelAnimation(std::shared_ptr<TModel3D> keepAlive, TModel3D* model, int32_t index, double duration,
                                 double ticksPerSecond)
    : mKeepAlive(std::move(keepAlive)), mModel(model), mPicture(model->GetPicture()), mModelName(model->GetName()),
      mIndex(index), mDuration(duration), mTicksPerSecond(ticksPerSecond) {}

int32_t TModelAnimation::Draw(double ms, float speed) {
  const int32_t key = mModel->Draw(mIndex == -1 ? 0.0 : ms, speed);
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
  if (!mPicture || mModel->IsDetached() || !mModel->IsSetUp()) return;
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
