/*
 * Poses a skeleton over shared data and works out its bones' world transforms. The constructor
 * mirrors the data's bones and slots by index and takes the setup pose; after that, callers change
 * local values, skins or attachments and then call updateWorldTransform, which runs through the
 * bones parents first. Slots point at attachments that the data's skins own. Changing a pose value
 * does not touch the world transforms until the next update.
 */
#include "anim3d/spine/Skeleton.h"

#include <cmath>

#include "anim3d/spine/Animation.h"
#include "anim3d/spine/Attachment.h"
#include "foundation/ProcessWide.h"

namespace spine {
namespace {
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// The runtime's one setting: whether y grows downward (the engine's screen).
struct TSkeletonRuntimeSettings {
  bool yDown = false;
};
bool YDown() { return TProcessWide<TSkeletonRuntimeSettings>::Instance().yDown; }

// Returns the first match in list order, so with duplicate names the later ones cannot be found
// this way.
template <typename T>
T* FindByName(const std::vector<std::unique_ptr<T>>& list, const std::string& name) {
  for (const auto& item : list)
    if (item->name == name) return item.get();
  return nullptr;
}
}  // namespace

Skin::Skin(const std::string& name) : mName(name) {}
// Defined here because Attachment is only declared in the header, and destroying the owned
// attachments needs the full type. The same holds for SkeletonData and its animations.
Skin::~Skin() = default;

void Skin::setAttachment(int slotIndex, const std::string& name, Attachment* attachment) {
  mAttachments[{slotIndex, name}] = std::unique_ptr<Attachment>(attachment);
}

Attachment* Skin::getAttachment(int slotIndex, const std::string& name) const {
  auto it = mAttachments.find({slotIndex, name});
  return it == mAttachments.end() ? nullptr : it->second.get();
}

SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

BoneData* SkeletonData::findBone(const std::string& name) const { return FindByName(mBones, name); }
SlotData* SkeletonData::findSlot(const std::string& name) const { return FindByName(mSlots, name); }
Skin* SkeletonData::findSkin(const std::string& name) const {
  for (const auto& skin : mSkins)
    if (skin->getName() == name) return skin.get();
  return nullptr;
}
Animation* SkeletonData::findAnimation(const std::string& name) const {
  for (const auto& animation : mAnimations)
    if (animation->getName() == name) return animation.get();
  return nullptr;
}

// Takes effect at a bone's next updateWorldTransform; transforms already computed keep their old
// direction.
void Bone::setYDown(bool yDown) { TProcessWide<TSkeletonRuntimeSettings>::Instance().yDown = yDown; }
bool Bone::isYDown() { return YDown(); }

void Bone::setToSetupPose() {
  x = mData.x;
  y = mData.y;
  rotation = mData.rotation;
  scaleX = mData.scaleX;
  scaleY = mData.scaleY;
  shearX = mData.shearX;
  shearY = mData.shearY;
}

void Bone::updateWorldTransform() {
  // The two axes turn separately: (a, c) is where the local x axis points and (b, d) the y axis,
  // 90 degrees further on. At rotation 90 with unit scale and no shear they come to (0, 1) and
  // (-1, 0).
  const float rotationX = (rotation + shearX) * kDegreesToRadians;
  const float rotationY = (rotation + 90 + shearY) * kDegreesToRadians;
  const float la = std::cos(rotationX) * scaleX, lb = std::cos(rotationY) * scaleY;
  const float lc = std::sin(rotationX) * scaleX, ld = std::sin(rotationY) * scaleY;
  const float skeletonScaleX = mSkeleton.getScaleX();
  const float skeletonScaleY = YDown() ? -mSkeleton.getScaleY() : mSkeleton.getScaleY();
  // The skeleton's position and scale enter at the root and reach the other bones through their
  // parents.
  if (!mParent) {
    a = la * skeletonScaleX;
    b = lb * skeletonScaleX;
    c = lc * skeletonScaleY;
    d = ld * skeletonScaleY;
    worldX = x * skeletonScaleX + mSkeleton.getX();
    worldY = y * skeletonScaleY + mSkeleton.getY();
    return;
  }
  const Bone& p = *mParent;
  worldX = p.a * x + p.b * y + p.worldX;
  worldY = p.c * x + p.d * y + p.worldY;
  // The bone still moves with its parent but keeps its own axes. As the parent's matrix is left
  // out, the skeleton's scale, and with it the y direction, must be applied again here.
  if (mData.transformMode == TransformMode::OnlyTranslation) {
    a = la * skeletonScaleX;
    b = lb * skeletonScaleX;
    c = lc * skeletonScaleY;
    d = ld * skeletonScaleY;
    return;
  }
  a = p.a * la + p.b * lc;
  b = p.a * lb + p.b * ld;
  c = p.c * la + p.d * lc;
  d = p.c * lb + p.d * ld;
}

void Slot::setAttachment(Attachment* attachment) {
  // Setting the same attachment again keeps its deform offsets; a different one must drop them, as
  // they were made for other vertices.
  if (attachment == mAttachment) return;
  mAttachment = attachment;
  mDeform.clear();
}

Skeleton::Skeleton(SkeletonData* data) : mData(data) {
  for (const auto& boneData : data->getBones()) {
    // A parent must already be in mBones, so the data has to list parents before children with
    // index equal to list position. The JSON reader ensures both.
    Bone* parent = boneData->parent ? mBones[static_cast<size_t>(boneData->parent->index)].get() : nullptr;
    mBones.push_back(std::make_unique<Bone>(*boneData, *this, parent));
  }
  for (const auto& slotData : data->getSlots()) {
    mSlots.push_back(std::make_unique<Slot>(*slotData, *mBones[static_cast<size_t>(slotData->boneData->index)]));
    mDrawOrder.push_back(mSlots.back().get());
  }
  setToSetupPose();
}

Bone* Skeleton::findBone(const std::string& name) const {
  for (const auto& bone : mBones)
    if (bone->getData().name == name) return bone.get();
  return nullptr;
}

Slot* Skeleton::findSlot(const std::string& name) const {
  for (const auto& slot : mSlots)
    if (slot->getData().name == name) return slot.get();
  return nullptr;
}

void Skeleton::setSkin(Skin* skin) {
  if (skin == mSkin) return;
  if (skin) {
    for (size_t i = 0; i < mSlots.size(); ++i) {
      Slot& slot = *mSlots[i];
      const int index = static_cast<int>(i);
      // A slot whose shown attachment has no counterpart in the new skin keeps the old one. With a
      // null skin the slots are not touched at all.
      if (mSkin) {
        // Where the old skin's attachment shows, the new skin's of the same key.
        for (const auto& [key, attachment] : mSkin->getAttachments())
          if (key.first == index && attachment.get() == slot.getAttachment()) {
            if (Attachment* replacement = skin->getAttachment(index, key.second)) slot.setAttachment(replacement);
            break;
          }
      } else if (!slot.getData().attachmentName.empty()) {
        if (Attachment* attachment = skin->getAttachment(index, slot.getData().attachmentName))
          slot.setAttachment(attachment);
      }
    }
  }
  // Set last, because the loop still compares against the old skin.
  mSkin = skin;
}

void Skeleton::setSkin(const std::string& name) { setSkin(mData->findSkin(name)); }

Attachment* Skeleton::getAttachment(int slotIndex, const std::string& name) const {
  if (name.empty()) return nullptr;
  if (mSkin)
    if (Attachment* attachment = mSkin->getAttachment(slotIndex, name)) return attachment;
  Skin* defaultSkin = mData->getDefaultSkin();
  return defaultSkin ? defaultSkin->getAttachment(slotIndex, name) : nullptr;
}

void Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName) {
  Slot* slot = findSlot(slotName);
  if (!slot) return;
  if (attachmentName.empty()) {
    slot->setAttachment(nullptr);
    return;
  }
  if (Attachment* attachment = getAttachment(slot->getData().index, attachmentName)) slot->setAttachment(attachment);
}

void Skeleton::setToSetupPose() {
  setBonesToSetupPose();
  setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
  for (auto& bone : mBones) bone->setToSetupPose();
}

void Skeleton::setSlotsToSetupPose() {
  // mSetupKnown is needed besides the skin comparison: at first both skin pointers are null and
  // would pass for a filled cache.
  if (!mSetupKnown || mSetupSkin != mSkin) {
    mSetupAttachments.resize(mSlots.size());
    for (size_t i = 0; i < mSlots.size(); ++i)
      mSetupAttachments[i] = getAttachment(static_cast<int>(i), mSlots[i]->getData().attachmentName);
    mSetupSkin = mSkin;
    mSetupKnown = true;
  }
  for (size_t i = 0; i < mSlots.size(); ++i) {
    Slot& slot = *mSlots[i];
    mDrawOrder[i] = &slot;
    slot.getColor() = slot.getData().color;
    slot.setAttachment(mSetupAttachments[i]);
    // Needed although setAttachment clears offsets, since it returns early when the slot already
    // shows its setup attachment.
    slot.getDeform().clear();
  }
}

void Skeleton::updateWorldTransform() {
  for (auto& bone : mBones) bone->updateWorldTransform();
}

}  // namespace spine
