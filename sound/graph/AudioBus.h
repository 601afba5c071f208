// The audio-bus tree of the mixer graph: the base AudioBus, its six kinds and
// the records they hold.
//
// A bus tree produces the samples of one playing voice; each node is built
// from one AudioBusses object, whose settings text (JSON, GraphJson.cpp)
// describes it. This is the tree's model, its JSON form and copying; the
// sample rendering, the game-value updates and the decoders and script
// sources behind the leaves come with the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/Link.h"
#include "database/ObjRef.h"
#include "media/particles/ValueCurve.h"
#include "sound/graph/dsp/BusFilters.h"

class TMemoryFile;

namespace soundengine {

class AudioDataSource;
class AudioMixer;
class IScriptAudioSource;
class IGraphDatabase;
class TGraphSync;  // a JSON object being read or written (GraphJson.cpp)

// The ten equaliser settings of a bus or mixer: mid band 1 gain, centre and
// width; mid band 2 gain, centre and width; low shelf gain and cutoff; high
// shelf gain and cutoff.
using EqParamArray = std::array<float, 10>;
inline constexpr EqParamArray kDefaultEqParams = {1.0f, 500.0f,  200.0f, 1.0f, 3000.0f,
                                                   200.0f, 1.0f, 200.0f, 1.0f, 6000.0f};

// Drives one parameter of a node from a game value.
struct BusAutomation {
  float Value = 0;
  // How Value is mapped: 0 curve, 1 dB to linear, 2 unchanged, 3 square
  // root, 4 times 0.01, 5 times 100.
  int32_t Mode = 2;
  TPelObjRef ValueLink;  // a Values object
  // -1 the node itself; else a MixBus child index or a SyncBus track tag.
  int32_t TargetIndex = -1;
  // 0 volume, 2 pitch, 3 low-pass, 4 high-pass; 5 and 6 a child RandomBus's delay.
  int32_t Target = 0;
  ::ValueCurve Curve;  // mode 0: piecewise linear, keys ascending
};

// An automation's Value mapped by its Mode.
float MapAutomation(const BusAutomation& automation);

struct BlendPoint {
  int32_t ChildIndex = 0;
  float Start = 0;
  float Length = 0;
  bool FadeIn = false;
  bool FadeOut = false;
  float FadeInPart = 0;
  float FadeOutPart = 0;
};

// Cross-blends the children of a MixBus by one game value.
struct BlendTrack {
  float Value = 0;
  float Minimum = 0;  // both come from the linked value at run time
  float Maximum = 1.0f;
  TPelObjRef ValueLink;  // a Values object
  std::vector<BlendPoint> Points;
};

struct SyncTrack {
  double Position = 0;  // where on the time line the child starts
  double Length = 0;
  double Start = 0;  // offset into the child
  int32_t Tag = 0;
  int32_t ChildIndex = 0;
};

struct SyncMarker {
  int32_t Type = 0;  // 1 jump, 2 return, 3 tempo and metre, 4 jump region
  double Position = 0;
  double Length = 0;
  std::string Name;
  int32_t Extra = 0;  // kept and written back, not interpreted
  int32_t Id = 0;
  int32_t TargetId = 0;
  int32_t Tempo = 0;
  int32_t Beat = 0;
  int32_t Bar = 0;
  TPelObjRef ValueLink;  // a Values object; empty for an unconditional marker
  int32_t Operator = 0;
  int32_t CompareValue = 0;
  int32_t CurrentValue = 0;
};

class AudioBus;

// A container's own buffer for one child render at a time (kValues floats,
// made with the container, so a render allocates nothing).
struct TMixBuffer {
  static constexpr int32_t kValues = 2048;
  TMixBuffer() : Data(new float[kValues]) {}
  TMixBuffer(const TMixBuffer&) = delete;
  TMixBuffer& operator=(const TMixBuffer&) = delete;
  std::unique_ptr<float[]> Data;
};

struct SyncInstance {
  bool Flag = false;
  int32_t Tag = 0;
  int32_t TrackIndex = 0;
  std::unique_ptr<AudioBus> Bus;
};

class AudioBus {
 public:
  AudioBus() = default;
  AudioBus(const AudioBus&) = delete;
  AudioBus& operator=(const AudioBus&) = delete;
  virtual ~AudioBus();

  // The "type" word of the kind in the JSON form.
  virtual const char* GetTypeWord() const = 0;
  // Reads the bus from its JSON object or writes it there: one function for
  // both directions (GraphJson.cpp); the base syncs the common keys.
  virtual void Sync(TGraphSync& sync);
  // A new bus of the same kind with the same settings and cloned children.
  virtual std::unique_ptr<AudioBus> Clone() const;
  virtual void Seek(double seconds);
  virtual std::string GetDescription() const;
  virtual bool IsEndless() const;
  // Writes up to `values` floats of 44100 Hz interleaved stereo (a
  // one-channel StandAlone source: one value a frame); answers how many. The
  // caller holds RenderLock() (sound/graph/RenderBuffers.h).
  virtual int32_t Render(float* out, int32_t values);

  // The effective filter amounts, pitch ratio and equaliser from the output
  // mixer or, without one, the parent; the gain from Volume.
  void UpdateParams();
  // Copies the current game values of the linked Values objects into the
  // bus's records, then updates its children (or instances). Main thread,
  // under the voice-list lock; the leaves have none.
  virtual void UpdateValues();

  // Copies the common settings and appends clones of the source's children.
  void CopyFrom(const AudioBus& source);
  // Appends an owned child and makes this bus its parent.
  void AddChild(std::unique_ptr<AudioBus> child);
  bool AnyChildEndless() const;

  EqParamArray EqParams = kDefaultEqParams;
  std::vector<std::unique_ptr<AudioBus>> Children;
  float Pitch = 0;   // semitones
  float Volume = 0;  // dB
  float Lpf = 0;     // 0..100
  float Hpf = 0;     // 0..100
  int32_t Loops = 0;  // restarts allowed; 0 without limit
  bool Looping = false;
  int32_t ObjectId = -1;
  std::string Name;
  float EffectiveHpf = 0;
  float EffectiveLpf = 0;
  float PitchRatio = 1.0f;
  float Gain = 1.0f;
  float PreviousGain = 0;
  int32_t LoopCount = 0;
  AudioBus* Parent = nullptr;
  AudioMixer* OutputMixer = nullptr;
  int32_t SampleRate = 1;  // 1: no source
  uint32_t ResamplePhase = 0;
};

// What the two leaf kinds share: the render of Part "source bus rendering"
// over a source of one or two channels at its own rate (resampled by rate and
// pitch in 12-bit fixed point, then the filter stage per channel).
class LeafBus : public AudioBus {
 public:
  int32_t Render(float* out, int32_t values) override;

  bool StandAlone = false;  // a one-channel source renders one value a frame
  bool FirstRead = true;
  int32_t KeptFrames = 1;
  float KeptSamples[4] = {};
  int32_t ActiveFilters = 0;
  TBusFilterStates FilterStates[2] = {};

 protected:
  virtual bool HasLeafSource() const = 0;
  // The channels the leaf renders: 1 or 2.
  virtual int32_t GetLeafChannels() const = 0;
  // Up to `count` values of those channels; the rest up to `count` zeroed.
  virtual int32_t ReadLeafValues(float* out, int32_t count) = 0;
};

// "sound": plays one sound file, its bytes shared through the sound data
// cache (sound/graph/SoundDataCache.h), decoded by the data source made for
// them.
class AudioSourceBus : public LeafBus {
 public:
  AudioSourceBus();
  ~AudioSourceBus() override;
  const char* GetTypeWord() const override { return "sound"; }
  void Sync(TGraphSync& sync) override;
  std::unique_ptr<AudioBus> Clone() const override;
  void Seek(double seconds) override;
  std::string GetDescription() const override;

  // Takes a new sound path (without "pelpath:"): acquires the file from the
  // sound data cache and makes its decoder; SampleRate becomes the
  // decoder's. A bus that had a source releases it first.
  virtual void SetSource(const std::string& path);
  // Reads up to `count` values of the leaf's channels (a source of more
  // than two channels is down-mixed to two) as floats, rewinding as Looping
  // and Loops allow; the rest up to `count` is zeroed. Answers the values read.
  int32_t ReadPcm16(float* out, int32_t count);
  // Up to `bytes` bytes of the decoder's 16-bit data as they are (no
  // conversion, no down-mix), with the same looping; answers the bytes read.
  int32_t ReadFloat(uint8_t* out, int32_t bytes);
  int32_t GetLeafChannels() const override;

  std::string SourcePath;
  std::unique_ptr<AudioDataSource> DataSource;
  TMemoryFile* SourceData = nullptr;  // held from the sound data cache

 protected:
  bool HasLeafSource() const override { return DataSource != nullptr; }
  int32_t ReadLeafValues(float* out, int32_t count) override { return ReadPcm16(out, count); }

 private:
  void ReleaseSource();
  // Whether the end of the data may restart it (Looping, Loops not used up).
  bool MayRewind() const { return Looping && (Loops == 0 || LoopCount < Loops); }
  // Source channel i adds DownmixLeft[i] and DownmixRight[i] of itself to
  // the two leaf channels (sources of more than two channels only).
  std::vector<float> mDownmixLeft, mDownmixRight;
};

// "gen": asks a script object for samples (sound/graph/ScriptAudio.h). Its
// graph is rendered on the main thread only (the script run time is not
// for other threads): a read on another thread gives silence.
class GeneratorBus : public LeafBus {
 public:
  GeneratorBus();
  ~GeneratorBus() override;
  const char* GetTypeWord() const override { return "gen"; }
  void Sync(TGraphSync& sync) override;
  std::unique_ptr<AudioBus> Clone() const override;
  bool IsEndless() const override { return true; }

  // A new script object of ClassName through the scriptAudio seam; none
  // without the seam or the class.
  void CreateScriptSource();
  // Asks the script object for `count` values (at most kFillValues) and
  // copies them; answers `count`.
  int32_t ReadFloat(float* out, int32_t count);
  int32_t GetLeafChannels() const override { return Stereo ? 2 : 1; }

  static constexpr int32_t kFillValues = 2050;
  std::string ClassName;  // the script class to instantiate
  bool Stereo = true;
  std::unique_ptr<IScriptAudioSource> ScriptSource;
  std::vector<float> FillArray;

 protected:
  bool HasLeafSource() const override { return ScriptSource != nullptr; }
  int32_t ReadLeafValues(float* out, int32_t count) override { return ReadFloat(out, count); }

 private:
  size_t mOwnerThread = 0;  // hash of the id of the thread that made the bus
};

// "mix": mixes all children, blended by game values.
class MixBus : public AudioBus {
 public:
  void UpdateValues() override;
  const char* GetTypeWord() const override { return "mix"; }
  void Sync(TGraphSync& sync) override;
  std::unique_ptr<AudioBus> Clone() const override;
  bool IsEndless() const override { return AnyChildEndless(); }
  // Adds every audible child, blended; always answers `values`.
  int32_t Render(float* out, int32_t values) override;

  std::vector<std::unique_ptr<BusAutomation>> Automations;
  std::vector<std::unique_ptr<BlendTrack>> BlendTracks;
  TMixBuffer MixBuffer;

 private:
  int32_t RenderBlock(float* out, int32_t values);
};

// "random": starts children at random.
class RandomBus : public AudioBus {
 public:
  void UpdateValues() override;
  const char* GetTypeWord() const override { return "random"; }
  void Sync(TGraphSync& sync) override;
  std::unique_ptr<AudioBus> Clone() const override;
  bool IsEndless() const override { return AnyChildEndless(); }
  // Starts instances as scheduled and adds them; answers 0 once a
  // non-continuous bus's instance has ended.
  int32_t Render(float* out, int32_t values) override;
  // Replaces the playing instances by a clone of one child, chosen at random
  // (avoiding the last DontRepeat picks of every clone of this bus) or in
  // turn, with the pitch and volume spreads.
  void Pick();

  bool Random = true;
  bool Continuous = false;
  bool FirstStart = true;
  // 1 waits ContinuousDelay after each end, 2 starts the next at once, 3 one
  // every ContinuousDelay seconds.
  int32_t ContinuousType = 1;
  double ContinuousDelay = 1.0;
  double StartDelay = 1.0;
  int32_t DontRepeat = 0;
  double PitchRange = 0;   // semitones
  double VolumeRange = 0;  // dB
  double Elapsed = 0;
  std::vector<std::unique_ptr<AudioBus>> Instances;
  TMixBuffer MixBuffer;

 private:
  int32_t RenderBlock(float* out, int32_t values);
};

// "switch": plays the child chosen by a game value (1 the first, 0 none).
class SwitchBus : public AudioBus {
 public:
  void UpdateValues() override;
  const char* GetTypeWord() const override { return "switch"; }
  void Sync(TGraphSync& sync) override;
  std::unique_ptr<AudioBus> Clone() const override;
  void Seek(double seconds) override;
  bool IsEndless() const override { return AnyChildEndless(); }
  int32_t Render(float* out, int32_t values) override;
  // The current instance becomes a clone of the child SwitchValue names (1
  // the first), or none.
  void Select();

  bool ContinuePosition = false;
  bool CrossFade = false;
  int32_t CrossFadeLength = 0;  // milliseconds
  bool FirstBlock = true;
  bool Seeked = false;
  int32_t CurrentChild = -1;
  double FadeStart = 0;
  double Position = 0;
  float SwitchValue = 0;
  TPelObjRef SwitchLink;  // a Values object
  bool Fading = false;
  std::unique_ptr<AudioBus> CurrentInstance;
  std::unique_ptr<AudioBus> NextInstance;
  TMixBuffer MixBuffer;

 private:
  int32_t RenderBlock(float* out, int32_t values);
  // Renders `instance` into MixBuffer until `values` are there; answers how
  // many it gave.
  int32_t Fill(std::unique_ptr<AudioBus>& instance, int32_t values);
};

// "sync": places children on a musical time line with markers.
class SyncBus : public AudioBus {
 public:
  void UpdateValues() override;
  const char* GetTypeWord() const override { return "sync"; }
  void Sync(TGraphSync& sync) override;
  std::unique_ptr<AudioBus> Clone() const override;
  // Moves the time line to `seconds` and starts the tracks playing there.
  void Seek(double seconds) override;
  bool IsEndless() const override { return AnyChildEndless(); }
  int32_t Render(float* out, int32_t values) override;

  std::vector<std::unique_ptr<BusAutomation>> Automations;
  std::vector<SyncTrack> Tracks;
  std::vector<SyncMarker> Markers;
  std::vector<SyncInstance> Instances;
  double NextJumpTime = -1.0;
  double JumpTarget = -1.0;
  double Position = 0;
  TMixBuffer MixBuffer;

 private:
  int32_t RenderBlock(float* out, int32_t values);
  void StartTrack(size_t track, double offset);
  // The jump planned within the next `span` seconds of the time line.
  void PlanJumps(double span);
  // The jump time of a beat-synchronised window; may move `destination`.
  // False when no beat is found.
  bool BeatJumpTime(const SyncMarker& window, double& time, double& destination) const;
  bool mFadeIn = false;  // a cut ended the last request: fade the next one in
};

}  // namespace soundengine
