// TModelAnimation: the handle through which one engine animation plays one
// of a model's animations. Every handle of a model shares the model, its
// output picture (the animation's sprite) and its render resources; the
// model's current animation index is shared too, so the handle activated
// last decides which animation the model's animator evaluates.
//
// Ownership: made only by TModel3D::CreateAnimation and owned by the model's
// handle list; counted by uses (TModel3D::CreateAnimation adds one,
// TModel3D::ReleaseAnimation takes one and destroys the handle at 0). The
// handle keeps its model alive (see anim3d/Model3D.h).
//
// Thread: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/services/ModelCacheService.h"

class TPictureIO;
namespace anim3d {
class TModel3D;

class TModelAnimation final : public ::TModelAnimation {
 public:
  TModelAnimation(std::shared_ptr<TModel3D> keepAlive, TModel3D* model, int32_t index, double duration,
                  double ticksPerSecond);
  TModelAnimation(const TModelAnimation&) = delete;
  TModelAnimation& operator=(const TModelAnimation&) = delete;

  // Poses the model at the time (0 when the index is -1) and remembers the
  // key index it produced; returns it. The render into the output target
  // waits for DrawSprite.
  int32_t Draw(double ms, float speed) override;
  // The model's settings with the turn angle (degrees).
  void Update(int32_t degrees) override;
  // Makes this handle's animation the model's current one.
  void Activate() override;
  bool IsCurrent() const override;

  // The speed when above 0, else the file's ticks per second, 15 when 0.
  double GetFps(double speed) const override;
  // trunc(duration / fps x 1000 + 0.5), fps as GetFps.
  double GetDurationMs(double speed) const override;
  // The duration in ticks, truncated (held to 0 .. INT32_MAX).
  int32_t GetFrameCount() const override;
  int32_t GetCurrentFrame() const override { return mCurrentKey; }
  int32_t GetPreviousFrame() const override { return mPreviousKey; }
  // The output picture.
  const TSprite& GetSprite() const override;
  // Renders the model posed by Draw (once per Draw) and draws the picture;
  // a picture wholly beside the render target is neither rendered nor
  // drawn. Makes the output's mipmaps where the picture is drawn reduced.
  void DrawSprite(const TMatrix3& transform, TPoint position, float alpha, uint32_t colour, float scale,
                  TShader* shader) override;
  // The model origin inside the output picture, counted from its top-left
  // corner as the picture is shown.
  TPoint GetOffset() const override;
  TRect GetDrawRect(const TRect& rect) const override;
  TPoint GetScreenPoint() const override;
  bool HitTest(TPoint point, const TRect& rect) const override;
  int32_t GetAnimationIndex() const { return mIndex; }
  double GetDuration() const { return mDuration; }
  double GetTicksPerSecond() const { return mTicksPerSecond; }
  TModel3D* GetModel() const { return mModel; }
  std::u16string GetModelName() const { return mModelName; }
  TPictureIO* GetPicture() const { return mPicture; }
  int32_t GetUseCount() const { return mUseCount; }

  int32_t AddRef() { return ++mUseCount; }
  int32_t Release() { return --mUseCount; }

 private:
  std::shared_ptr<TModel3D> mKeepAlive;
  TModel3D* mModel = nullptr;
  TPictureIO* mPicture = nullptr;
  std::u16string mModelName;
  int32_t mIndex = -1;
  double mDuration = 0.0;
  double mTicksPerSecond = 15.0;
  int32_t mUseCount = 0;
  int32_t mCurrentKey = 0;
  int32_t mPreviousKey = 0;
  bool mRenderPending = false;  // Draw posed the model; DrawSprite renders it where it shows
};

}  // namespace anim3d
