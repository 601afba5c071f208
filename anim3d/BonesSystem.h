// The skeleton system: the skeletons of one or more skeleton files (one for
// an object's animation, the ordered list of an outfit) and any number of
// animation handles playing on them.
//
// A handle is a non-negative int naming its own animation state, its own
// clock and the file whose skeleton it poses. All handles of one file share
// that file's one skeleton, so every operation that poses, measures or
// draws a handle first poses the shared skeleton for it. Time comes from the
// caller: the system neither measures elapsed time nor loops by itself.
//
// Ownership: a BonesSystem_Spine owns its skeleton data, atlases, skeletons,
// animation states and attachment loader; the skeleton cache owns the
// systems. Main thread only, no locks.
//
// The classes live in namespace anim3d: the scene's services record declares
// its own BonesSystem seam (scene/services/ModelCacheService.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"

struct TMatrix3;

namespace spine {
class Atlas;
class AnimationState;
class AnimationStateData;
class Skeleton;
class SkeletonData;
}  // namespace spine

namespace anim3d {

class VAttachmentLoader;

// (identifier f x 1000 + a, UTF-8 name) of animation a of file position f.
using TAnimationList = std::vector<std::pair<int32_t, std::string>>;

class BonesSystem {
 public:
  BonesSystem();
  BonesSystem(const BonesSystem&) = delete;
  BonesSystem& operator=(const BonesSystem&) = delete;
  virtual ~BonesSystem();

  // One file from memory: its name is appended to the file list; the folder
  // is where its pictures lie. True when it gave a skeleton.
  virtual bool LoadFromMemory(const std::u16string& fileName, const std::u16string& folder, const uint8_t* skeleton,
                              int32_t skeletonLength, const uint8_t* atlas, int32_t atlasLength) = 0;
  // Every file of the list, in order; true when at least one gave a skeleton.
  virtual bool LoadFiles(const std::vector<std::u16string>& files) = 0;
  virtual TAnimationList GetAllAnimations() const = 0;
  virtual std::vector<std::string> GetAnimationNames(int32_t filePosition) const = 0;
  virtual TRect GetBounds(int32_t handle) = 0;
  virtual float GetAnimationDurationAt(int32_t animationPosition) const = 0;
  virtual float GetHandleDuration(int32_t handle) const = 0;
  virtual int32_t StartAnimationByName(const std::string& name, bool loop) = 0;
  virtual int32_t StartAnimationInFile(const std::string& file, const std::string& name, bool loop) = 0;
  virtual void SetTime(int32_t handle, float seconds, bool reset) = 0;
  virtual void SetMixTime(int32_t handle, float seconds) = 0;
  virtual void UpdateTime(int32_t handle, float seconds) = 0;
  virtual void Draw(int32_t handle, const TMatrix3& transform, float r, float g, float b, float a) = 0;
  virtual void SetSkin(const std::string& name);
  virtual void SetAttachment(const std::string& slot, const std::string& attachment);
  virtual void SetPosition(int32_t handle, float x, float y) = 0;
  virtual void SetScale(int32_t handle, float sx, float sy) = 0;
  // Reads one skeleton (and its atlas, or none) for the file position being
  // loaded; true when it gave a skeleton.
  virtual bool LoadFromData(const uint8_t* skeleton, int32_t skeletonLength, const uint8_t* atlas,
                            int32_t atlasLength) = 0;

  // Marks the handle free for the next start; -1 is ignored.
  void ReleaseHandle(int32_t handle);
  // The time last given to the handle; 0 outside the handle table.
  float GetHandleTime(int32_t handle) const;
  const std::vector<std::u16string>& GetFileList() const { return mFileList; }
  int32_t GetReferenceCount() const { return mReferenceCount; }
  void SetReferenceCount(int32_t count) { mReferenceCount = count; }

 protected:
  bool IsHandle(int32_t handle) const { return handle >= 0 && static_cast<size_t>(handle) < mHandleTimes.size(); }

  std::vector<std::u16string> mFileList;
  int32_t mReferenceCount = 0;
  std::vector<bool> mFreeHandles;
  std::vector<float> mHandleTimes;
  float mTimeScale = 1.0f;
  int32_t mLastPosedHandle = 0;
  std::vector<int32_t> mHandleFiles;
};

class BonesSystem_Spine final : public BonesSystem {
 public:
  // World-vertex floats of one attachment; larger ones are neither drawn nor
  // measured.
  static constexpr size_t kWorldVertexCapacity = 3000;

  BonesSystem_Spine();
  ~BonesSystem_Spine() override;

  bool LoadFromMemory(const std::u16string& fileName, const std::u16string& folder, const uint8_t* skeleton,
                      int32_t skeletonLength, const uint8_t* atlas, int32_t atlasLength) override;
  bool LoadFiles(const std::vector<std::u16string>& files) override;
  TAnimationList GetAllAnimations() const override;
  std::vector<std::string> GetAnimationNames(int32_t filePosition) const override;
  TRect GetBounds(int32_t handle) override;
  float GetAnimationDurationAt(int32_t animationPosition) const override;
  float GetHandleDuration(int32_t handle) const override;
  int32_t StartAnimationByName(const std::string& name, bool loop) override;
  int32_t StartAnimationInFile(const std::string& file, const std::string& name, bool loop) override;
  void SetTime(int32_t handle, float seconds, bool reset) override;
  void SetMixTime(int32_t handle, float seconds) override;
  void UpdateTime(int32_t handle, float seconds) override;
  void Draw(int32_t handle, const TMatrix3& transform, float r, float g, float b, float a) override;
  void SetSkin(const std::string& name) override;
  void SetAttachment(const std::string& slot, const std::string& attachment) override;
  void SetPosition(int32_t handle, float x, float y) override;
  void SetScale(int32_t handle, float sx, float sy) override;
  bool LoadFromData(const uint8_t* skeleton, int32_t skeletonLength, const uint8_t* atlas,
                    int32_t atlasLength) override;

  // The common step of both starts; -1 with a log line when the file has no
  // skeleton or no such animation.
  int32_t StartAnimationAt(int32_t filePosition, int32_t animationPosition, bool loop);
  // The skeleton of the handle's file; null outside the handle table.
  spine::Skeleton* GetSkeleton(int32_t handle) const;
  spine::Skeleton* GetCurrentSkeleton() const { return mCurrentSkeleton; }
  // 1 when the file read last came with an atlas.
  uint8_t GetAtlasMode() const { return mAtlasMode; }
  VAttachmentLoader& GetAttachmentLoader() const { return *mAttachmentLoader; }

 private:
  struct SkeletonFile {
    std::unique_ptr<spine::Atlas> atlas;
    std::unique_ptr<spine::SkeletonData> data;
  };
  struct HandleState {
    std::unique_ptr<spine::AnimationStateData> data;
    std::unique_ptr<spine::AnimationState> state;
  };

  // Makes room for position `position` in the per-file lists.
  void ReserveFile(size_t position);
  // The steps after loading: names cut before '#', current skeleton and
  // first data, the y-down switch, the world-vertex buffer.
  void FinishLoading();
  // Reads a file's bytes, splitting joined text in a packed game.
  bool LoadSplit(const uint8_t* bytes, int32_t length);
  spine::Skeleton* SkeletonAt(int32_t filePosition) const;

  std::vector<SkeletonFile> mSkeletonFiles;
  std::vector<std::unique_ptr<spine::Skeleton>> mSkeletons;
  spine::Skeleton* mCurrentSkeleton = nullptr;
  spine::SkeletonData* mFirstSkeletonData = nullptr;
  std::unique_ptr<VAttachmentLoader> mAttachmentLoader;
  std::vector<HandleState> mStates;
  uint8_t mAtlasMode = 0;
  std::unique_ptr<float[]> mWorldVertices;
  size_t mLoadingPosition = 0;
};

// A new, empty system when the bytes are skeleton JSON, else null.
std::unique_ptr<BonesSystem> CreateBonesSystem(const uint8_t* bytes, int32_t length);

}  // namespace anim3d
