#include "anim3d/ModelAnimation.h"

#include <assimp/scene.h>

#include <cmath>
#include <limits>

#include "anim3d/Model3D.h"
#include "anim3d/ModelAnimator.h"

using anim3d::TModel3D;
using anim3d::TModelAnimation;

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
