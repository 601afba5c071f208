/*
 * Poses a skeleton from keyed values over time. AnimationState::update moves the track time, and
 * its apply hands that time to Animation::apply, which wraps or limits it and runs the timelines
 * in their stored order. Each timeline asks Timeline::locate for the two keys around the time and
 * the curved share between them, then writes to its bone, its slot or the draw order. Bone values
 * are worked out from the setup pose, so repeated calls do not add up, and whatever no timeline
 * writes keeps its value.
 */
#include "anim3d/spine/Animation.h"

#include <algorithm>
#include <cmath>

#include "anim3d/spine/Attachment.h"
#include "anim3d/spine/Skeleton.h"

namespace spine {
namespace {

// One coordinate of a cubic curve from 0 to 1 with the control values p1 and p2. The start point
// is 0, so its term drops out.
float Bezier(float t, float p1, float p2) {
  const float u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

float Curve::apply(float percent) const {
  if (kind == Kind::Stepped) return 0;
  if (kind == Kind::Linear) return percent;
  // The curve parameter whose x is `percent`: x grows with t for control
  // x values in [0, 1], so halving the interval finds it.
  float low = 0, high = 1;
  // Forty halvings shrink the interval below what matters to a float, and the fixed count
  // guarantees an end.
  for (int i = 0; i < 40; ++i) {
    const float middle = (low + high) / 2;
    if (Bezier(middle, cx1, cx2) < percent) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return Bezier((low + high) / 2, cy1, cy2);
}

bool Timeline::locate(float time, size_t& key, size_t& next, float& alpha) const {
  if (times.empty() || !std::isfinite(time) || time < times.front()) return false;
  // From the last key on, both indexes name it and the share is 0, so every blend yields its value
  // and its curve is not used.
  if (time >= times.back()) {
    key = next = times.size() - 1;
    alpha = 0;
    return true;
  }
  // The first key later than `time`; the checks above guarantee that one exists and that it is not
  // the first. Where keys share a time the last of them counts: with times 0, 1, 1, 2 at time 1,
  // `key` is 2.
  next = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
  key = next - 1;
  const float span = times[next] - times[key];
  const float percent = span > 0 ? (time - times[key]) / span : 0;
  alpha = curves[key].apply(std::clamp(percent, 0.0f, 1.0f));
  return true;
}

void BoneTimeline::apply(Skeleton& skeleton, float time) const {
  size_t key, next;
  float alpha;
  if (!locate(time, key, next, alpha)) return;
  Bone& bone = *skeleton.getBones()[static_cast<size_t>(boneIndex)];
  const BoneData& setup = bone.getData();
  if (property == BoneProperty::Rotate) {
    float change = values[next] - values[key];
    // From 350 to 10 the change is -340, which becomes 20, so the bone turns on through 360.
    change -= 360 * std::round(change / 360);  // the shorter way round
    bone.rotation = setup.rotation + values[key] + change * alpha;
    return;
  }
  const float x = values[key * 2] + (values[next * 2] - values[key * 2]) * alpha;
  const float y = values[key * 2 + 1] + (values[next * 2 + 1] - values[key * 2 + 1]) * alpha;
  switch (property) {
    case BoneProperty::Translate:
      bone.x = setup.x + x;
      bone.y = setup.y + y;
      break;
    case BoneProperty::Scale:
      // Scale keys are factors on the setup pose, so 1 leaves it as it is; translate and shear
      // keys are added instead.
      bone.scaleX = setup.scaleX * x;
      bone.scaleY = setup.scaleY * y;
      break;
    case BoneProperty::Shear:
      bone.shearX = setup.shearX + x;
      bone.shearY = setup.shearY + y;
      break;
    case BoneProperty::Rotate:
      break;
  }
}

void ColorTimeline::apply(Skeleton& skeleton, float time) const {
  size_t key, next;
  float alpha;
  if (!locate(time, key, next, alpha)) return;
  float channel[4];
  for (size_t i = 0; i < 4; ++i)
    channel[i] = values[key * 4 + i] + (values[next * 4 + i] - values[key * 4 + i]) * alpha;
  skeleton.getSlots()[static_cast<size_t>(slotIndex)]->getColor().set(channel[0], channel[1], channel[2], channel[3]);
}

void AttachmentTimeline::apply(Skeleton& skeleton, float time) const {
  size_t key, next;
  float alpha;
  if (!locate(time, key, next, alpha)) return;
  Slot& slot = *skeleton.getSlots()[static_cast<size_t>(slotIndex)];
  slot.setAttachment(skeleton.getAttachment(slotIndex, names[key]));
}

void DeformTimeline::apply(Skeleton& skeleton, float time) const {
  size_t key, next;
  float alpha;
  if (!locate(time, key, next, alpha)) return;
  Slot& slot = *skeleton.getSlots()[static_cast<size_t>(slotIndex)];
  // The timelines run in order, so an attachment switched earlier in the same pass already counts
  // here.
  if (slot.getAttachment() != attachment) return;
  const std::vector<float>& from = offsets[key];
  const std::vector<float>& to = offsets[next];
  std::vector<float>& deform = slot.getDeform();
  // Both keys must hold the same number of offsets, as the length is taken from the first.
  deform.resize(from.size());
  for (size_t i = 0; i < from.size(); ++i) deform[i] = from[i] + (to[i] - from[i]) * alpha;
}

void DrawOrderTimeline::apply(Skeleton& skeleton, float time) const {
  size_t key, next;
  float alpha;
  if (!locate(time, key, next, alpha)) return;
  std::vector<Slot*>& drawOrder = skeleton.getDrawOrder();
  const std::vector<std::unique_ptr<Slot>>& slots = skeleton.getSlots();
  const std::vector<int>& order = orders[key];
  // Filled from the slot list and not from the present order, so earlier reorderings leave no
  // trace.
  for (size_t i = 0; i < drawOrder.size(); ++i)
    drawOrder[i] = slots[order.empty() ? i : static_cast<size_t>(order[i])].get();
}

void Animation::apply(Skeleton& skeleton, float time, bool loop) const {
  if (loop && mDuration > 0) {
    // With a duration of 2, time 5 becomes 1 and time 2 becomes 0, so a loop never shows its exact
    // end.
    time = std::fmod(time, mDuration);
  } else if (time > mDuration) {
    time = mDuration;
  }
  for (const auto& timeline : mTimelines) timeline->apply(skeleton, time);
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, Animation* animation, bool loop) {
  // A refused call leaves the current track playing.
  if (trackIndex != 0 || !animation) return nullptr;
  // The new entry starts at time 0, and pointers to the previous entry become invalid.
  mTrack = std::make_unique<TrackEntry>(animation, loop);
  return mTrack.get();
}

TrackEntry* AnimationState::setAnimation(size_t trackIndex, const std::string& animationName, bool loop) {
  return setAnimation(trackIndex, mData->getSkeletonData()->findAnimation(animationName), loop);
}

TrackEntry* AnimationState::getCurrent(size_t trackIndex) const { return trackIndex == 0 ? mTrack.get() : nullptr; }

std::vector<TrackEntry*> AnimationState::getTracks() const {
  std::vector<TrackEntry*> tracks;
  if (mTrack) tracks.push_back(mTrack.get());
  return tracks;
}

void AnimationState::update(float delta) {
  // The time keeps growing while looping; wrapping is left to Animation::apply.
  if (mTrack) mTrack->setTrackTime(std::max(0.0f, mTrack->getTrackTime() + delta));
}

bool AnimationState::apply(Skeleton& skeleton) const {
  if (!mTrack) return false;
  mTrack->getAnimation()->apply(skeleton, mTrack->getTrackTime(), mTrack->getLoop());
  return true;
}

}  // namespace spine
