// The snoop markers of a running scene: the hotspot highlights the player
// asks for. Shown, every scene object with an ObjectSnoopAnimation shows that
// animation at its ObjectSnoopAnimationPos in an RSnoop record of its entity;
// all markers fade in and out together, and once faded out the records go
// and the marker animations that nothing else shows are hidden.
//
// Ownership: the running scene owns one TSnoopMarkers and hands it its
// objects on each call; the RSnoop records belong to the objects' entities,
// the animations to the running-animation list. A marker animation is shown
// for the object's own entity, so that its end reaches the object (which
// drops the record) and removing the record lets the animation go.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

class TObject;

class TSnoopMarkers {
 public:
  enum EState : int32_t { kHidden = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3 };

  // Hidden, without a fade (entering a scene).
  void Reset();
  // Starts the fade in (from hidden or fading out) or out (from fading in
  // or shown) over `duration` ms; a reversed fade starts where the other
  // stood and takes the matching part of the duration. Showing gives the
  // objects without a marker theirs.
  void Show(bool show, int32_t duration, std::span<const std::unique_ptr<TObject>> objects);
  // Advances the fade by `elapsed` ms and writes its value into every
  // RSnoop; once the target is reached, the next call ends the fade (a
  // finished fade-out removes the objects' markers).
  void Update(int32_t elapsed, std::span<const std::unique_ptr<TObject>> objects);

  EState GetState() const { return mState; }
  int32_t GetDuration() const { return mDuration; }
  float GetValue() const { return mValue; }
  float GetStartValue() const { return mStart; }
  float GetTargetValue() const { return mTarget; }

 private:
  void AddMarkers(std::span<const std::unique_ptr<TObject>> objects);
  void RemoveMarkers(std::span<const std::unique_ptr<TObject>> objects);

  EState mState = kHidden;
  int32_t mDuration = 0;
  float mValue = 0.0f;
  float mStart = 0.0f;
  float mTarget = 0.0f;
  int32_t mElapsed = 0;
};
