// Skeleton data as read (bones, slots, skins, animations; the data owns all
// of them) and a skeleton posed over it (bones, slots, draw order; it points
// into the data and must not outlive it).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim3d/spine/SpineCommon.h"

namespace spine {

class Animation;
class Attachment;
class Skeleton;

enum class TransformMode { Normal, OnlyTranslation };

class BoneData {
 public:
  int index = 0;
  std::string name;
  BoneData* parent = nullptr;
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  TransformMode transformMode = TransformMode::Normal;
};

class SlotData {
 public:
  int index = 0;
  std::string name;
  BoneData* boneData = nullptr;
  Color color;
  std::string attachmentName;  // shown in the setup pose; empty for none
};

// Attachments by slot index and key.
class Skin {
 public:
  explicit Skin(const std::string& name);
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;
  ~Skin();
  const std::string& getName() const { return mName; }
  // Takes ownership; replaces an attachment of the same slot and key. For
  // the reader only: skeletons posed over the data keep the attachments
  // they found.
  void setAttachment(int slotIndex, const std::string& name, Attachment* attachment);
  Attachment* getAttachment(int slotIndex, const std::string& name) const;
  const std::map<std::pair<int, std::string>, std::unique_ptr<Attachment>>& getAttachments() const {
    return mAttachments;
  }

 private:
  std::string mName;
  std::map<std::pair<int, std::string>, std::unique_ptr<Attachment>> mAttachments;
};

class SkeletonData {
 public:
  SkeletonData();
  SkeletonData(const SkeletonData&) = delete;
  SkeletonData& operator=(const SkeletonData&) = delete;
  ~SkeletonData();

  std::vector<std::unique_ptr<BoneData>>& getBones() { return mBones; }
  std::vector<std::unique_ptr<SlotData>>& getSlots() { return mSlots; }
  std::vector<std::unique_ptr<Skin>>& getSkins() { return mSkins; }
  std::vector<std::unique_ptr<Animation>>& getAnimations() { return mAnimations; }
  Skin* getDefaultSkin() const { return mDefaultSkin; }
  void setDefaultSkin(Skin* skin) { mDefaultSkin = skin; }
  BoneData* findBone(const std::string& name) const;
  SlotData* findSlot(const std::string& name) const;
  Skin* findSkin(const std::string& name) const;
  Animation* findAnimation(const std::string& name) const;

  std::string version, hash;
  float x = 0, y = 0, width = 0, height = 0;

 private:
  std::vector<std::unique_ptr<BoneData>> mBones;
  std::vector<std::unique_ptr<SlotData>> mSlots;
  std::vector<std::unique_ptr<Skin>> mSkins;
  Skin* mDefaultSkin = nullptr;
  std::vector<std::unique_ptr<Animation>> mAnimations;
};

class Bone {
 public:
  Bone(BoneData& data, Skeleton& skeleton, Bone* parent) : mData(data), mSkeleton(skeleton), mParent(parent) {
    setToSetupPose();
  }
  BoneData& getData() const { return mData; }
  Bone* getParent() const { return mParent; }
  Skeleton& getSkeleton() const { return mSkeleton; }
  void setToSetupPose();
  // World transform from the local values and the parent's (which must be
  // up to date), or for the root from the skeleton's position and scale.
  void updateWorldTransform();

  float getScaleX() const { return scaleX; }
  void setScaleX(float value) { scaleX = value; }
  float getScaleY() const { return scaleY; }
  void setScaleY(float value) { scaleY = value; }

  // Global: when set, every skeleton's vertical scale is taken negatively so
  // that y grows downward.
  static void setYDown(bool yDown);
  static bool isYDown();

  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // World transform: x' = a x + b y + worldX, y' = c x + d y + worldY.
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

 private:
  BoneData& mData;
  Skeleton& mSkeleton;
  Bone* mParent;
};

class Slot {
 public:
  Slot(SlotData& data, Bone& bone) : mData(data), mBone(bone) {}
  SlotData& getData() const { return mData; }
  Bone& getBone() const { return mBone; }
  Color& getColor() { return mColor; }
  const Color& getColor() const { return mColor; }
  Attachment* getAttachment() const { return mAttachment; }
  // A different attachment clears the deform offsets.
  void setAttachment(Attachment* attachment);
  // Offsets added to the vertices of the attachment shown (deform keys).
  std::vector<float>& getDeform() { return mDeform; }
  const std::vector<float>& getDeform() const { return mDeform; }

 private:
  SlotData& mData;
  Bone& mBone;
  Color mColor;
  Attachment* mAttachment = nullptr;
  std::vector<float> mDeform;
};

class Skeleton {
 public:
  explicit Skeleton(SkeletonData* data);
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;

  SkeletonData* getData() const { return mData; }
  std::vector<std::unique_ptr<Bone>>& getBones() { return mBones; }
  std::vector<std::unique_ptr<Slot>>& getSlots() { return mSlots; }
  std::vector<Slot*>& getDrawOrder() { return mDrawOrder; }
  Bone* getRootBone() const { return mBones.empty() ? nullptr : mBones.front().get(); }
  Bone* findBone(const std::string& name) const;
  Slot* findSlot(const std::string& name) const;

  Skin* getSkin() const { return mSkin; }
  // Shows the new skin's attachments where the old skin's were shown, or,
  // without an old skin, the setup attachments the new skin has.
  void setSkin(Skin* skin);
  // A name no skin bears leaves no skin.
  void setSkin(const std::string& name);
  // From the skin, else the default skin; null when neither has it.
  Attachment* getAttachment(int slotIndex, const std::string& name) const;
  // An unknown slot changes nothing; "" empties the slot; an attachment
  // neither skin has leaves the slot as it is.
  void setAttachment(const std::string& slotName, const std::string& attachmentName);

  void setToSetupPose();
  void setBonesToSetupPose();
  void setSlotsToSetupPose();
  void updateWorldTransform();

  float getX() const { return mX; }
  void setX(float x) { mX = x; }
  float getY() const { return mY; }
  void setY(float y) { mY = y; }
  float getScaleX() const { return mScaleX; }
  void setScaleX(float value) { mScaleX = value; }
  float getScaleY() const { return mScaleY; }
  void setScaleY(float value) { mScaleY = value; }
  float getTime() const { return mTime; }
  void setTime(float time) { mTime = time; }
  Color& getColor() { return mColor; }

 private:
  SkeletonData* mData;
  std::vector<std::unique_ptr<Bone>> mBones;
  std::vector<std::unique_ptr<Slot>> mSlots;
  std::vector<Slot*> mDrawOrder;
  Skin* mSkin = nullptr;
  // Each slot's setup attachment under mSetupSkin, looked up once: the setup
  // pose is taken every frame.
  std::vector<Attachment*> mSetupAttachments;
  Skin* mSetupSkin = nullptr;
  bool mSetupKnown = false;
  Color mColor;
  float mX = 0, mY = 0, mScaleX = 1, mScaleY = 1, mTime = 0;
};

}  // namespace spine
