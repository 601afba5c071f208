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
// BonesSystem, the abstract system with its common data, is the scene's seam
// (scene/services/ModelCacheService.h); this is its one implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "scene/services/ModelCacheService.h"

struct TMatrix3;

namespace spine {
class Atlas;
class AnimationState;
class AnimationStateData;
class Skeleton;
class SkeletonData;
class Slot;
}  // namespace spine

class TShader;

class VAttachmentLoader;

using TAnimationList = std::vector<std::pair<int32_t, std::string>>;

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
  // Draws one region or mesh slot of the current skeleton; false when it
  // drew nothing.
  bool DrawSlot(spine::Slot& slot, TShader& program, const float tint[4]);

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
