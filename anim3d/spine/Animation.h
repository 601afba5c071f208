// Animations (timelines of keyed values with their curves) and the animation
// state that plays one of them on track 0. An animation state belongs to its
// AnimationStateData, which points at the skeleton data; both must outlive
// the state.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace spine {

class Skeleton;
class SkeletonData;
class VertexAttachment;

// How a value goes from one key to the next.
struct Curve {
  enum class Kind { Linear, Stepped, Bezier };
  Kind kind = Kind::Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // on the unit square
  // The share of the change at `percent` (0..1) of the interval.
  float apply(float percent) const;
};

class Timeline {
 public:
  virtual ~Timeline() = default;
  // Sets what it keys at `time`; nothing before its first key.
  virtual void apply(Skeleton& skeleton, float time) const = 0;
  float getDuration() const { return times.empty() ? 0 : times.back(); }

  std::vector<float> times;   // ascending
  std::vector<Curve> curves;  // one per key, towards the next

 protected:
  // The key at or before `time` and the curved share towards the next; false
  // before the first key. `next` equals `key` at or after the last key.
  bool locate(float time, size_t& key, size_t& next, float& alpha) const;
};

enum class BoneProperty { Rotate, Translate, Scale, Shear };

// Rotate keys one value per key, the others two (x, y).
class BoneTimeline : public Timeline {
 public:
  void apply(Skeleton& skeleton, float time) const override;
  BoneProperty property = BoneProperty::Rotate;
  int boneIndex = 0;
  std::vector<float> values;
};

class ColorTimeline : public Timeline {
 public:
  void apply(Skeleton& skeleton, float time) const override;
  int slotIndex = 0;
  std::vector<float> values;  // r, g, b, a per key
};

// Stepped: each key shows its attachment ("" empties the slot).
class AttachmentTimeline : public Timeline {
 public:
  void apply(Skeleton& skeleton, float time) const override;
  int slotIndex = 0;
  std::vector<std::string> names;
};

// Offsets of one attachment's vertices, applied while the slot shows it.
class DeformTimeline : public Timeline {
 public:
  void apply(Skeleton& skeleton, float time) const override;
  int slotIndex = 0;
  const VertexAttachment* attachment = nullptr;
  std::vector<std::vector<float>> offsets;  // the deform length each
};

// Stepped: each key gives the slot index of every draw position (empty: the
// setup order).
class DrawOrderTimeline : public Timeline {
 public:
  void apply(Skeleton& skeleton, float time) const override;
  std::vector<std::vector<int>> orders;
};

class Animation {
 public:
  Animation(const std::string& name, std::vector<std::unique_ptr<Timeline>> timelines, float duration)
      : mName(name), mTimelines(std::move(timelines)), mDuration(duration) {}
  const std::string& getName() const { return mName; }
  float getDuration() const { return mDuration; }
  const std::vector<std::unique_ptr<Timeline>>& getTimelines() const { return mTimelines; }
  // Poses at `time`: wrapped into the duration when looping, else held at
  // its end.
  void apply(Skeleton& skeleton, float time, bool loop) const;

 private:
  std::string mName;
  std::vector<std::unique_ptr<Timeline>> mTimelines;
  float mDuration;
};

class AnimationStateData {
 public:
  explicit AnimationStateData(SkeletonData* skeletonData) : mSkeletonData(skeletonData) {}
  SkeletonData* getSkeletonData() const { return mSkeletonData; }

 private:
  SkeletonData* mSkeletonData;
};

class TrackEntry {
 public:
  TrackEntry(Animation* animation, bool loop) : mAnimation(animation), mLoop(loop) {}
  Animation* getAnimation() const { return mAnimation; }
  bool getLoop() const { return mLoop; }
  float getTrackTime() const { return mTrackTime; }
  void setTrackTime(float time) { mTrackTime = time; }

 private:
  Animation* mAnimation;
  bool mLoop;
  float mTrackTime = 0;
};

class AnimationState {
 public:
  explicit AnimationState(AnimationStateData* data) : mData(data) {}
  AnimationStateData* getData() const { return mData; }
  // Only track 0: another track index gives null. Replaces what played.
  TrackEntry* setAnimation(size_t trackIndex, Animation* animation, bool loop);
  // Null when the data has no animation of the name.
  TrackEntry* setAnimation(size_t trackIndex, const std::string& animationName, bool loop);
  TrackEntry* getCurrent(size_t trackIndex) const;
  // Entries by track index; empty before the first setAnimation.
  std::vector<TrackEntry*> getTracks() const;
  void clearTracks() { mTrack.reset(); }
  // Moves every track's time by `delta` seconds, also backwards (not below 0).
  void update(float delta);
  // Poses the skeleton at each track's time; false when nothing plays.
  bool apply(Skeleton& skeleton) const;

 private:
  AnimationStateData* mData;
  std::unique_ptr<TrackEntry> mTrack;
};

}  // namespace spine
