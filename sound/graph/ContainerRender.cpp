// The render of the four container kinds: the mix bus (blend tracks and
// automation), the random bus (scheduling and picks), the switch bus
// (selection and cross-fades) and the sync bus (tracks and markers on a time
// line, beat-synchronised jumps).
//
// Containers add into the output (the caller cleared it). Each renders one
// child at a time into its own MixBuffer; a request above that buffer is
// rendered in blocks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/particles/ParticleRandom.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/RenderBuffers.h"

namespace soundengine {

namespace {

// Every time in this file comes from this rate and from two values per frame, so a child's output
// has to be interleaved stereo at 44100 Hz.
constexpr double kMixRate = 44100.0;
// A gain of 1e-5 is -100 dB. The mix and sync buses leave a child unrendered only when its
// previous gain is below this too, so a fade down to silence is still heard.
constexpr float kSilent = 1e-5f;
constexpr int32_t kRampValues = 128;
constexpr int32_t kCutValues = 16;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
float VolumeGain(float volume) { return std::pow(10.0f, volume / 20.0f); }
// Halves the count because a frame is two values: 2048 values are 1024 frames, about 23.2 ms.
double Seconds(int32_t values) { return values / 2.0 / kMixRate; }

// Cuts a request into blocks of at most one MixBuffer; stops at the first
// block that comes back short and answers the values delivered.
template <typename F>
int32_t RenderInBlocks(float* out, int32_t values, F block) {
  if (values <= 0) return 0;
  int32_t done = 0;
  while (done < values) {
    const int32_t n = std::min(values - done, TMixBuffer::kValues);
    const int32_t r = block(out + done, n);
    // Clamping keeps a negative or too large answer from moving the write position backwards or
    // past the request.
    done += std::max(0, std::min(r, n));
    if (r < n) break;
  }
  return done;
}

// Adds `buffer` to `out`, the gain ramped from `from` to `to` over the first
// 128 values, then `to`.
void AddRamped(float* out, const float* buffer, int32_t count, float from, float to) {
  const int32_t ramp = std::min(count, kRampValues);
  // The step spans the full 128 values: from 0 to 1, value 0 gets 0, value 127 gets 127/128, and
  // value 128 onwards gets 1.
  const float step = (to - from) / kRampValues;
  for (int32_t j = 0; j < ramp; ++j) out[j] += (from + static_cast<float>(j) * step) * buffer[j];
  for (int32_t j = ramp; j < count; ++j) out[j] += to * buffer[j];
}

// Clears the buffer first because buses add into their output, so the last child's samples would
// otherwise be heard again. The clamped answer lets callers index the buffer with it. The request
// must fit the buffer, which RenderInBlocks sees to.
int32_t RenderChild(AudioBus& child, TMixBuffer& buffer, int32_t values) {
  std::memset(buffer.Data.get(), 0, sizeof(float) * static_cast<size_t>(values));
  return std::clamp(child.Render(buffer.Data.get(), values), 0, values);
}


// Applies one mapped automation value to a bus (the bus itself or a child).
void ApplyAutomation(AudioBus& bus, int32_t target, float a, bool pitch, bool delay) {
  switch (target) {
    case 0:
      // Volume is written along with Gain because the containers recompute a child's Gain from its
      // Volume in each block, so Volume is the part that lasts. A value of 0.5 gives about -6 dB;
      // below 0.0001 a fixed -100 dB avoids the logarithm of zero.
      a = std::clamp(a, 0.0f, 2.0f);
      bus.Gain = a;
      bus.Volume = a >= 0.0001f ? 20.0f * std::log10(a) : -100.0f;
      break;
    case 2:
      if (pitch) bus.Pitch = std::clamp(a, -24.0f, 24.0f);
      break;
    case 3:
      bus.Lpf = std::clamp(a, 0.0f, 100.0f);
      break;
    case 4:
      bus.Hpf = std::clamp(a, 0.0f, 100.0f);
      break;
    case 5:
    case 6:
      // Only the mix bus, and only for its children, passes `delay` as true. On a bus that is not
      // a RandomBus these two targets do nothing.
      if (delay) {
        if (auto* random = dynamic_cast<RandomBus*>(&bus))
          random->ContinuousDelay = std::clamp(static_cast<double>(a), 0.001, 100000.0);
      }
      break;
    default:
      break;
  }
}

bool MarkerConditionHolds(const SyncMarker& m) {
  // A marker without a linked value is unconditional. With a link, an unknown operator never
  // holds, so such a marker never jumps.
  if (m.ValueLink.IsEmpty()) return true;
  switch (m.Operator) {
    case 0:
      return m.CurrentValue == m.CompareValue;
    case 1:
      return m.CurrentValue != m.CompareValue;
    case 2:
      return m.CurrentValue <= m.CompareValue;
    case 3:
      return m.CurrentValue < m.CompareValue;
    case 4:
      return m.CurrentValue >= m.CompareValue;
    case 5:
      return m.CurrentValue > m.CompareValue;
    default:
      return false;
  }
}

}  // namespace

float MapAutomation(const BusAutomation& a) {
  // Mode 1 turns decibels into a linear gain (-20 gives 0.1) and mode 4 turns percent into a
  // fraction (50 gives 0.5). A mode without a case passes the value through unchanged.
  switch (a.Mode) {
    case 0:
      return a.Curve.Evaluate(a.Value);
    case 1:
      return std::pow(10.0f, a.Value / 20.0f);
    case 3:
      return std::sqrt(a.Value);
    case 4:
      return a.Value * 0.01f;
    case 5:
      return a.Value * 100.0f;
    default:
      return a.Value;
  }
}

// --- mix ---

int32_t MixBus::Render(float* out, int32_t values) {
  RenderInBlocks(out, values, [this](float* o, int32_t n) { return RenderBlock(o, n); });
  return std::max(values, 0);
}

// The order matters: automations write child volumes, gains are then derived from those volumes,
// blend points scale the gains, and only then are the children rendered. The block always counts
// as full, so a mix bus does not end when its children do.
int32_t MixBus::RenderBlock(float* out, int32_t n) {
  const size_t count = Children.size();
  for (const auto& a : Automations) {
    const float value = MapAutomation(*a);
    if (a->TargetIndex == -1) ApplyAutomation(*this, a->Target, value, true, false);
    else if (a->TargetIndex >= 0 && static_cast<size_t>(a->TargetIndex) < count && Children[a->TargetIndex])
      ApplyAutomation(*Children[a->TargetIndex], a->Target, value, true, true);
  }
  UpdateParams();
  // Gain has to be rebuilt in each block, because the render loop below leaves it multiplied by
  // the bus's own Gain, which would otherwise compound from block to block.
  for (auto& child : Children)
    if (child) child->Gain = VolumeGain(child->Volume);
  for (const auto& track : BlendTracks) {
    // Maps the track's value to 0..1 over its range. An empty range gives infinity or NaN, which
    // fails the range test below and leaves the point at gain 0.
    const float x = (track->Value - track->Minimum) / (track->Maximum - track->Minimum);
    const std::vector<BlendPoint>& points = track->Points;
    for (size_t j = 0; j < points.size(); ++j) {
      const BlendPoint& p = points[j];
      if (p.ChildIndex < 0 || static_cast<size_t>(p.ChildIndex) >= count || !Children[p.ChildIndex]) continue;
      const float s = p.Start, l = p.Length;
      float f = 0;
      if (x >= s - 0.01f && x <= s + l + 0.01f) {  // NaN fails both
        if (p.FadeIn && x < s + l * p.FadeInPart) {
          // With Start 0.2, Length 0.4 and FadeInPart 0.5 the fade runs from 0.2 to 0.4; x = 0.25
          // is a quarter of the way and gives sqrt(0.25) = 0.5. The clamp covers the 0.01 margin
          // outside the point.
          f = std::sqrt(Clamp01((x - s) / (l * p.FadeInPart)));
        } else if (p.FadeOut && x > s + l * p.FadeOutPart) {
          // The complement of the fade-in curve, so two children fading over the same stretch have
          // gains that sum to 1. FadeOutPart is where the fade begins, as a fraction of Length.
          f = 1.0f - std::sqrt(Clamp01((x - s - l * p.FadeOutPart) / ((1.0f - p.FadeOutPart) * l)));
        } else if (!p.FadeIn && j >= 1 && x < points[j - 1].Start + points[j - 1].Length) {
          // Without a fade-in of its own, a point that overlaps the one before it is cross-faded
          // from its own start to that point's end. Only neighbours in the list are looked at, so
          // the order of the points matters.
          const float e = points[j - 1].Start + points[j - 1].Length;
          f = std::sqrt(Clamp01((x - s) / (e - s)));
        } else if (!p.FadeOut && j + 1 < points.size() && x > points[j + 1].Start) {
          const float b = points[j + 1].Start;
          f = 1.0f - std::sqrt(Clamp01((x - b) / (s + l - b)));
        } else {
          f = 1.0f;
        }
      }
      AudioBus& child = *Children[p.ChildIndex];
      // This assigns rather than multiplies, so when several points name the same child the last
      // one decides its gain. A child that no point names keeps its plain volume gain.
      child.Gain = VolumeGain(child.Volume) * f;
    }
  }
  for (auto& child : Children) {
    // A skipped child is not rendered at all, so its stream stands still until it becomes audible
    // again.
    if (!child || (child->Gain < kSilent && child->PreviousGain < kSilent)) continue;
    const float g = Gain * child->Gain;
    const int32_t r = RenderChild(*child, MixBuffer, n);
    if (r > 2) AddRamped(out, MixBuffer.Data.get(), r, child->PreviousGain, g);
    // The previous gain includes the bus's Gain, so a change of either is ramped at the start of
    // the next block.
    child->PreviousGain = g;
    child->Gain = g;
  }
  return n;
}

// --- random ---

void RandomBus::Pick() {
  // A pick replaces whatever was still playing, so at most one instance exists after it.
  Instances.clear();
  const int32_t count = static_cast<int32_t>(Children.size());
  if (count == 0) return;
  // The history lives outside the bus under its ObjectId, so buses with the same id share one
  // history.
  std::vector<int32_t>& history = GetRandomHistory().Picks[ObjectId];
  // A negative setting would never let the history shrink.
  if (DontRepeat < 0) DontRepeat = 0;
  // At least one child must stay outside the history, or the redraw loop below would never end.
  // With 3 children a setting of 5 becomes 2.
  if (DontRepeat >= count) DontRepeat = count - 1;
  int32_t i = 0;
  const auto draw = [count] {
    return std::clamp(static_cast<int32_t>(RandomFloat(static_cast<float>(count) - 0.001f)), 0, count - 1);
  };
  if (Random) {
    // The oldest picks are dropped until DontRepeat entries remain, then the draw is repeated
    // until it hits a child not among them. With DontRepeat 0 the history is empty and the first
    // draw stands.
    i = draw();
    while (history.size() > static_cast<size_t>(DontRepeat)) history.erase(history.begin());
    while (std::find(history.begin(), history.end(), i) != history.end()) i = draw();
  } else {
    // In sequence mode the history holds just the last index, so three children play 0, 1, 2, 0.
    // An index beyond the current children starts over at 0.
    i = history.empty() ? 0 : history.back() + 1;
    if (i >= count || i < 0) i = 0;
    history.clear();
  }
  if (Children[i]) {
    if (std::unique_ptr<AudioBus> clone = Children[i]->Clone()) {
      clone->Parent = this;
      // Both ranges replace the clone's own value instead of adding to it. A draw of 1.5 with a
      // PitchRange of 4 gives +2; a draw of 0.5 with a VolumeRange of 6 gives -3 dB, so volume is
      // only ever lowered.
      if (PitchRange != 0) clone->Pitch = static_cast<float>((RandomFloat(2.0f) - 1.0) * PitchRange);
      if (VolumeRange != 0) clone->Volume = static_cast<float>(-RandomFloat(1.0f) * VolumeRange);
      Instances.push_back(std::move(clone));
    }
  }
  // The index is recorded even when the child is null or gave no clone, so a sequence moves past
  // it instead of sticking there.
  history.push_back(i);
}

int32_t RandomBus::Render(float* out, int32_t values) {
  return RenderInBlocks(out, values, [this](float* o, int32_t n) { return RenderBlock(o, n); });
}

// Decides first whether a pick is due, then renders the instances. Delays are counted in whole
// blocks, so a pick lands on a block boundary, except in type 2, which picks in the middle of a
// block.
int32_t RandomBus::RenderBlock(float* out, int32_t n) {
  if (Children.empty()) return 0;
  UpdateParams();
  const double advance = Seconds(n);
  if (FirstStart && !Continuous) {
    Pick();
    FirstStart = false;
  } else if (FirstStart) {
    // Only type 1 waits for StartDelay; the other continuous types pick in the very first block.
    if (ContinuousType != 1 || Elapsed > StartDelay) {
      FirstStart = false;
      Pick();
      Elapsed = 0;
    } else {
      Elapsed += advance;
    }
  } else if (Continuous && ContinuousType == 1) {
    if (Elapsed > ContinuousDelay) {
      Pick();
      Elapsed = 0;
    }
    // Type 1 counts time only while nothing plays, so ContinuousDelay is the silence between the
    // end of one pick and the start of the next.
    if (Instances.empty()) Elapsed += advance;
  } else if (Continuous && ContinuousType == 3) {
    if (Elapsed > ContinuousDelay) {
      Pick();
      Elapsed = 0;
    }
    // Type 3 counts while an instance plays too, so the delay runs from start to start, and a pick
    // that outlasts it is cut off by the next.
    Elapsed += advance;
  }
  int32_t offset = 0;
  bool fresh = false;
  for (size_t k = 0; k < Instances.size();) {
    AudioBus& instance = *Instances[k];
    instance.Gain = VolumeGain(instance.Volume);
    const int32_t want = n - offset;
    const int32_t r = RenderChild(instance, MixBuffer, want);
    const float* buffer = MixBuffer.Data.get();
    for (int32_t j = 0; j < r; ++j) out[offset + j] += buffer[j] * instance.Gain;
    if (r >= want) {
      ++k;
      fresh = false;
      continue;
    }
    Instances.erase(Instances.begin() + static_cast<std::ptrdiff_t>(k));
    // A one-shot bus passes on the short count, which tells the caller that it has ended.
    if (!Continuous) return r;
    // A fresh pick that gives nothing would be picked again without end.
    if (ContinuousType == 2 && !(fresh && r < 2)) {
      Pick();
      // The next pick continues in the same block without a gap, and rounding down to an even
      // count keeps left and right in place: after 601 values of 2048 it starts at 600 and is
      // asked for 1448.
      offset += r & ~1;
      k = 0;
      fresh = true;
    }
  }
  // A continuous bus reports a full block even when silent, since a short answer would end it
  // during a delay.
  return (!Instances.empty() || Continuous) ? n : 0;
}

// --- switch ---

void SwitchBus::Select() {
  // SwitchValue counts from 1, so 0 selects nothing. CurrentChild changes only when a clone was
  // made, and after a seek the clone starts at the bus's Position so that it stays in time.
  CurrentInstance.reset();
  const int32_t k = static_cast<int32_t>(SwitchValue) - 1;
  if (k >= 0 && static_cast<size_t>(k) < Children.size() && Children[k]) {
    CurrentInstance = Children[k]->Clone();
    if (CurrentInstance) {
      if (Seeked) CurrentInstance->Seek(Position);
      CurrentInstance->Parent = this;
      CurrentChild = k;
    }
  }
}

// Renders an instance into MixBuffer without adding it to the output. With ContinuePosition a
// child that runs short is replaced by a clone of itself to fill the block. That clone can fail
// and leave `instance` null, so callers test it again afterwards.
int32_t SwitchBus::Fill(std::unique_ptr<AudioBus>& instance, int32_t n) {
  float* buffer = MixBuffer.Data.get();
  std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(n));
  int32_t filled = 0;
  while (filled < n && instance) {
    const int32_t r = std::clamp(instance->Render(buffer + filled, n - filled), 0, n - filled);
    filled += r;
    if (r == 0 || filled >= n) break;
    if (ContinuePosition) {
      std::unique_ptr<AudioBus> again = instance->Clone();
      if (again) again->Parent = this;
      instance = std::move(again);
    }
  }
  return filled;
}

int32_t SwitchBus::Render(float* out, int32_t values) {
  return RenderInBlocks(out, values, [this](float* o, int32_t n) { return RenderBlock(o, n); });
}

int32_t SwitchBus::RenderBlock(float* out, int32_t n) {
  if (FirstBlock) {
    Select();
    FirstBlock = false;
  }
  if (!CurrentInstance && !Seeked && !ContinuePosition) return 0;
  const int32_t count = static_cast<int32_t>(Children.size());
  const int32_t k = static_cast<int32_t>(SwitchValue) - 1;
  if (!CrossFade) {
    if (!CurrentInstance) {
      CurrentChild = -1;
      // Without a cross-fade the switch value is read here only once no instance is left; a
      // playing one is not interrupted.
      if (k >= -1 && k < count) Select();
    }
  } else if (!NextInstance && k >= -1 && k < count && k != CurrentChild) {
    // Index -1 is allowed and fades to silence with no next instance. While a next instance
    // exists, further switch changes wait until its fade is over.
    if (k >= 0 && Children[k]) NextInstance = Children[k]->Clone();
    if (NextInstance) {
      if (Seeked) NextInstance->Seek(Position);
      NextInstance->Parent = this;
    }
    FadeStart = Position;
    CurrentChild = k;
    Fading = true;
  }
  if (!CurrentInstance && !NextInstance && Seeked) {
    // After a seek the time line runs on through silence, so a child selected later starts at the
    // right position.
    Position += Seconds(n);
    return n;
  }
  UpdateParams();
  Position += Seconds(n);
  while (Fading) {
    const double length = std::max(CrossFadeLength, 1) / 1000.0;
    // Position has already moved past this block, so the ramps aim at the gain for the block's
    // end. With a 500 ms fade the first 2048 values reach t = 0.046, which takes the old child to
    // 0.785 of its gain and the new one to 0.215.
    const double t = Clamp01((Position - FadeStart) / length);
    if (t < 1) {
      if (CurrentInstance) {
        const int32_t r = Fill(CurrentInstance, n);
        if (CurrentInstance) {
          const float to = static_cast<float>(1.0 - std::sqrt(t)) * CurrentInstance->Gain;
          AddRamped(out, MixBuffer.Data.get(), r, CurrentInstance->PreviousGain, to);
          CurrentInstance->PreviousGain = to;
        }
      }
      if (!NextInstance) return n;
      const int32_t r = Fill(NextInstance, n);
      if (NextInstance) {
        const float to = static_cast<float>(std::sqrt(t)) * NextInstance->Gain;
        AddRamped(out, MixBuffer.Data.get(), r, NextInstance->PreviousGain, to);
        NextInstance->PreviousGain = to;
      }
      return n;
    }
    // The next instance takes over and this same block is rendered by the plain path below. After
    // a fade to nothing it is null, and the bus answers 0.
    CurrentInstance = std::move(NextInstance);
    Fading = false;
  }
  if (!CurrentInstance) return 0;
  // With ContinuePosition a child that ends is replaced by a new selection
  // and the rest of the block rendered from it; a fresh instance that gives
  // nothing ends the block.
  int32_t offset = 0;
  bool fresh = false;
  while (CurrentInstance) {
    const int32_t want = n - offset;
    const float g = CurrentInstance->Gain;
    const int32_t r = RenderChild(*CurrentInstance, MixBuffer, want);
    const float* buffer = MixBuffer.Data.get();
    for (int32_t j = 0; j < r; ++j) out[offset + j] += g * buffer[j];
    offset += r;
    if (r + 1 >= want || !ContinuePosition) return offset;
    if (fresh && r == 0) return n;
    // The selection reads SwitchValue afresh, so with ContinuePosition a changed value takes
    // effect when the current child ends.
    Select();
    fresh = true;
  }
  return ContinuePosition ? n : offset;
}

// --- sync ---

void SyncBus::StartTrack(size_t track, double offset) {
  // A track without a valid child, or whose child gives no clone, is passed over silently. The
  // clone keeps the track's index, which the render uses to find the track's times.
  const SyncTrack& t = Tracks[track];
  if (t.ChildIndex < 0 || static_cast<size_t>(t.ChildIndex) >= Children.size() || !Children[t.ChildIndex]) return;
  std::unique_ptr<AudioBus> clone = Children[t.ChildIndex]->Clone();
  if (!clone) return;
  clone->Parent = this;
  clone->Seek(std::max(offset, 0.0));
  Instances.push_back(SyncInstance{false, t.Tag, static_cast<int32_t>(track), std::move(clone)});
}

// Drops all instances and restarts the tracks that span the new position. A track at 2 s with
// Start 1 is entered at 2 s of its own material on a seek to 3 s. One that begins exactly at the
// target is left out, because RenderBlock starts it and it would otherwise play twice.
void SyncBus::Seek(double seconds) {
  Position = seconds;
  Instances.clear();
  for (size_t i = 0; i < Tracks.size(); ++i) {
    const SyncTrack& t = Tracks[i];
    if (t.Position < seconds && seconds < t.Position + t.Length) StartTrack(i, seconds - t.Position + t.Start);
  }
}

// Finds the first beat and the first bar line at or after both the bus position and the window's
// start, then picks the jump time by the window's Beat. It answers false when no usable tempo
// region holds such a beat.
bool SyncBus::BeatJumpTime(const SyncMarker& window, double& time, double& destination) const {
  const double from = std::max(Position, window.Position);
  bool haveBeat = false;
  double nextBeat = 0, nextBar = 0, beatLength = 0;
  int32_t beatIndex = 0;
  bool haveBar = false;
  for (size_t k = 0; k < Markers.size() && !haveBar; ++k) {
    const SyncMarker& region = Markers[k];
    if (region.Type != 3) continue;
    // A region without a usable beat (no tempo or metre) is skipped.
    if (region.Tempo <= 0 || region.Bar <= 0) continue;
    // A region lasts until the next usable one begins, and the last has no end.
    double end = INFINITY;
    for (size_t n = k + 1; n < Markers.size(); ++n)
      if (Markers[n].Type == 3 && Markers[n].Tempo > 0 && Markers[n].Bar > 0) {
        end = Markers[n].Position;
        break;
      }
    // Bar divides a whole note: tempo 120 with Bar 4 gives beats of 0.5 s, and with Bar 8 of 0.25
    // s.
    const double length = 60.0 / region.Tempo * 4.0 / region.Bar;
    const int32_t beats = std::max(region.Beat, 1);
    // The first beat at or after `from`, found by division, not by stepping.
    double index0 = 0;
    // From 3.2 s in a region at 1 s with 0.5 s beats, 4.4 rounds up to beat 5, at 3.5 s. The small
    // subtraction keeps a position lying on a beat from slipping to the next through rounding.
    if (from > region.Position) index0 = std::ceil((from - region.Position) / length - 1e-9);
    if (!std::isfinite(index0) || index0 > 1e12) continue;
    for (double i = index0;; i += 1) {
      const double beat = region.Position + i * length;
      if (!(beat < end)) break;
      const int32_t index = static_cast<int32_t>(std::fmod(i, beats));
      if (!haveBeat) {
        haveBeat = true;
        nextBeat = beat;
        beatIndex = index;
        beatLength = length;
      }
      // Moves along until a beat with index 0 turns up. If the region ends first, its last beat
      // serves as the bar line.
      nextBar = beat;
      if (index == 0) {
        haveBar = true;
        break;
      }
      if (i - index0 > beats) break;
    }
    if (haveBeat) break;
  }
  if (!haveBeat) return false;
  switch (window.Beat) {
    case 1:
      time = nextBeat;
      break;
    case 2:
      time = nextBar;
      break;
    case 3:
      time = nextBeat;
      // Keeps the place within the bar: if the next beat has index 2 and beats last 0.5 s, the
      // jump lands 1 s after the target.
      destination += beatIndex * beatLength;
      break;
    default:
      time = Position;
      break;
  }
  return true;
}

// Leaves the earliest jump in NextJumpTime and its goal in JumpTarget, with -1 meaning none.
// `span` limits only the type 4 windows; other jumps may lie beyond the request, and RenderBlock
// checks whether they fall inside it.
void SyncBus::PlanJumps(double span) {
  NextJumpTime = JumpTarget = -1;
  const auto findTarget = [this](int32_t id, bool& found) {
    for (const SyncMarker& m : Markers)
      if (m.Id == id) {
        found = true;
        return m.Position;
      }
    found = false;
    return 0.0;
  };
  for (const SyncMarker& m : Markers) {
    const bool ahead = !(m.Position < Position) && (NextJumpTime < 0 || m.Position < NextJumpTime);
    if (m.Type == 2) {
      if (ahead) {
        NextJumpTime = m.Position;
        JumpTarget = 0;
      }
    } else if (m.Type == 1) {
      if (ahead && MarkerConditionHolds(m)) {
        NextJumpTime = m.Position;
        bool found = false;
        const double target = findTarget(m.TargetId, found);
        if (found) JumpTarget = target;
      }
    } else if (m.Type == 4) {
      if (m.Position >= Position + span || m.Position + m.Length < Position || !MarkerConditionHolds(m)) continue;
      bool found = false;
      double destination = findTarget(m.TargetId, found);
      double time = Position;
      const bool synced = m.Beat >= 1 && m.Beat <= 3;
      // A beat that cannot be found, or one behind the bus, jumps at once.
      if (!synced || !BeatJumpTime(m, time, destination) || time < Position) time = Position;
      // An equal time is accepted here but not by the `ahead` test, so a window wins a tie against
      // a jump marker listed before it.
      if (NextJumpTime < 0 || time <= NextJumpTime) {
        NextJumpTime = time;
        JumpTarget = destination;
      }
    }
  }
}

int32_t SyncBus::Render(float* out, int32_t values) {
  return RenderInBlocks(out, values, [this](float* o, int32_t n) { return RenderBlock(o, n); });
}

// Splits the request into segments that end at a jump or at the request's end. Each pass plans the
// jumps, starts tracks, applies automations, advances Position, renders the instances and then
// seeks if a jump was reached.
int32_t SyncBus::RenderBlock(float* out, int32_t n) {
  UpdateParams();
  int32_t remaining = n, offset = 0;
  // Pitch stretches time: at ratio 2 a block of 2048 values covers about 46.4 ms of the line. The
  // lower limit keeps time moving and the division below finite.
  const double ratio = std::max(static_cast<double>(PitchRatio), 0.01);
  while (remaining >= 1) {
    bool over = true;
    for (const SyncTrack& t : Tracks)
      if (!(Position > t.Position + t.Length)) over = false;
    for (const SyncMarker& m : Markers)
      if (!(Position > m.Position + m.Length)) over = false;
    if (over) {
      // Loops of 0 means no limit. The returned offset tells the caller how much was rendered
      // before the end.
      if (!Looping || (Loops != 0 && LoopCount >= Loops)) return offset;
      ++LoopCount;
      Seek(0);
    }
    const double dt = Seconds(remaining) * ratio;
    PlanJumps(dt);
    int32_t m = remaining;
    // Whether the segment ends at a jump inside this request (its last value
    // included: a jump whose segment ends with the request is not lost).
    bool cut = false;
    if (NextJumpTime >= 0) {
      // The position is a sum of request lengths: a jump on a request's
      // boundary must not round up to the next value.
      const double values = 2.0 * std::ceil((NextJumpTime - Position) / ratio * kMixRate + kCutValues - 1e-6);
      cut = values <= remaining;
      // The segment runs 16 frames past the jump: 0.01 s ahead at ratio 1 is 441 + 16 frames, or
      // 914 values. At least one frame is rendered, so the loop always moves forward.
      m = static_cast<int32_t>(std::clamp(values, 2.0, static_cast<double>(remaining)));
    }
    const double segment = Seconds(m) * ratio;
    for (size_t i = 0; i < Tracks.size(); ++i) {
      const SyncTrack& t = Tracks[i];
      // The half-open interval starts a track in one segment only, and includes a track lying
      // exactly where a seek landed.
      if (t.Position >= Position && t.Position < Position + segment) StartTrack(i, t.Start);
    }
    for (const auto& a : Automations) {
      const float value = MapAutomation(*a);
      if (a->Target == 2) continue;
      if (a->TargetIndex == -1) {
        ApplyAutomation(*this, a->Target, value, false, false);
      } else {
        for (SyncInstance& instance : Instances)
          if (instance.Tag == a->TargetIndex && instance.Bus)
            ApplyAutomation(*instance.Bus, a->Target, value, false, false);
      }
    }
    Position += segment;
    UpdateParams();
    for (size_t k = 0; k < Instances.size();) {
      SyncInstance& instance = Instances[k];
      AudioBus& bus = *instance.Bus;
      const SyncTrack& track = Tracks[static_cast<size_t>(instance.TrackIndex)];
      bus.Gain = VolumeGain(bus.Volume);
      if (bus.Gain < kSilent && bus.PreviousGain < kSilent) {
        // A silent instance is not rendered and falls behind the line; the flag has it moved to
        // the current time before it sounds again.
        instance.Flag = true;
        ++k;
        continue;
      }
      if (instance.Flag) {
        bus.Seek(std::max(0.0, Position - track.Position + track.Start));
        instance.Flag = false;
      }
      const int32_t r = RenderChild(bus, MixBuffer, m);
      float* buffer = MixBuffer.Data.get();
      if (offset >= 1 || mFadeIn)
        for (int32_t j = 0; j < std::min(r, kCutValues); ++j) {
          // A squared ramp over 16 values softens the entry after a cut; value 8 is scaled by
          // 0.25.
          const float f = static_cast<float>(j) / kCutValues;
          buffer[j] *= f * f;
        }
      AddRamped(out + offset, buffer, r, bus.PreviousGain, bus.Gain);
      bus.PreviousGain = bus.Gain;
      // Drops an instance that ran out or whose track has passed. Position already stands at the
      // segment's end here.
      if (r < m || Position > track.Position + track.Length)
        Instances.erase(Instances.begin() + static_cast<std::ptrdiff_t>(k));
      else
        ++k;
    }
    mFadeIn = false;
    // This fades the output itself, not one child, so it relies on the caller having handed over a
    // buffer with no other sound in it.
    if (cut && m >= kCutValues)
      for (int32_t i = 0; i < kCutValues; ++i) {
        const float f = 1.0f - static_cast<float>(i) / kCutValues;
        out[offset + m - kCutValues + i] *= f * f;
      }
    remaining -= m;
    offset += m;
    // Without a target the bus plays on from where it is, though the cut has still been faded.
    if (cut && JumpTarget != -1) Seek(JumpTarget);
    // The instances after a cut at the end of the request fade in with the next one.
    if (cut && remaining == 0) mFadeIn = true;
  }
  return n;
}

}  // namespace soundengine
