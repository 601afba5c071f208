// A voice: one playing bus graph on one OpenAL source with two buffers.
//
// The voice owns the top bus; each Update (the audio thread's, every 2 ms, or
// the main loop's for a graph with a script generator) applies the voice's
// gain, its fade and its mixer's gain, attaches the mixer's effect sends and
// refills the buffers the source has played. Blocks are 32-bit float, 1024
// frames (2048 values), or 1024 mono values for an item voice over a
// one-channel file.
//
// Gains: the device's OpenAL has no per-send gain of its own, so each path
// gets its share through a low-pass filter at full high frequencies: the
// source gain is the loudest path (up to OpenAL's mix limit, +24 dB), the
// direct filter and each send's filter carry each path's share of it. The
// dry path is heard at Scale x g, send i at Level x g; a voice whose mixer
// is an effect is heard only through that effect's slot, on send 0, at g.
//
// Threads: every operation takes RenderLock() (sound/graph/RenderBuffers.h),
// so the main thread may fade, re-route or stop a voice the audio thread is
// updating.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/Link.h"
#include "database/ObjRef.h"
#include "sound/graph/RuntimeMixers.h"

namespace soundengine {

class AudioBus;
class AudioMixer;

class AudioVoice {
 public:
  static constexpr int32_t kBlockValues = 2048;
  static constexpr int32_t kMonoBlockValues = 1024;
  // Sends a voice may use (the context asks for as many): a mixer's sends
  // take indices 0 up, an effect mixer's own slot index 0.
  static constexpr int32_t kMaxSends = kWantedAuxiliarySends;

  // Takes the top bus; makes the source and the two buffers when a context
  // is current (without one the voice stays silent and answers neutrally).
  explicit AudioVoice(std::unique_ptr<AudioBus> bus);
  ~AudioVoice();
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  void Play();
  void Pause();
  void Stop();
  // Starts or restarts streaming; false when the graph gave nothing to queue.
  bool Kick();
  // Renders one block into `buffer`; false (and Finished) when the graph
  // gave fewer than 4 values.
  bool FillBuffer(uint32_t buffer);
  // The per-tick work; false when the voice has nothing more to play.
  bool Update();
  bool IsPlaying() const;
  bool IsFinished() const;

  void StartFadeIn(int32_t durationMs, int32_t curve);
  void StartFadeOut(int32_t durationMs, int32_t curve);
  void SetGain(float gain);
  void SetPosition(float x, float y, float z);
  // Sets the top bus's looping and lets it loop without limit.
  void SetLooping(bool looping);
  bool IsLooping() const;
  void Seek(int32_t ms);
  // The top source bus's decoder position and length, in ms; 0 without one.
  int32_t GetPosition() const;
  int32_t GetLength() const;
  bool IsEndless() const;
  // Re-routes the voice: the old mixer's slots are let go now, the new
  // mixer's sends are attached by the next Update.
  void SetMixer(AudioMixer* mixer);
  AudioMixer* GetMixer() const;

  // What the last Update gave the paths (the loudness each is heard at).
  float GetDryGain() const;
  float GetSendGain(int32_t send) const;
  // The effect object attached to each send, by send index.
  std::vector<TLink> GetAttachedSends() const;
  uint32_t GetSource() const { return Source; }
  uint32_t GetBuffer(int32_t i) const { return Buffers[i & 1]; }

  int32_t State = 2;  // 0 stopped, 1 paused, 2 playing
  float VoiceGain = 1.0f;
  bool SendsReady = false;
  bool FadingOut = false;
  int32_t FadeCurve = 0;  // 1 square root, 2 sixth power, 3 square, else linear
  uint32_t FadeStartTicks = 0;
  int32_t FadeDuration = -1;  // ms; -1 no fade
  bool ItemVoice = false;
  bool Finished = false;
  bool BusVoice = false;
  TPelObjRef PlayedObject;
  AudioMixer* Mixer = nullptr;
  std::unique_ptr<AudioBus> Bus;
  uint32_t Source = 0;
  uint32_t Buffers[2] = {0, 0};

 private:
  struct TAttachedSend {
    TLink Target;
    int32_t SlotObjectId = -1;  // the effect whose slot this send holds
  };
  void StartFade(int32_t durationMs, int32_t curve, bool out);
  bool IsMonoItem() const;
  bool HasSource() const;
  // Attaches the run-time effect of `target` to send `index`; answers the
  // object id whose slot it took (-1 none).
  int32_t AttachSend(int32_t index, const TLink& target);
  void DetachSend(int32_t index, TAttachedSend& send);
  void ReleaseAll();
  void ApplyGains(float dry, const float* sends, int32_t sendCount);
  bool UpdateLocked();

  std::vector<TAttachedSend> mAttached;
  int32_t mOwnSlotId = -1;  // the slot of an effect mixer, on send 0
  uint32_t mFilter = 0;     // the gain filter, copied into each path
  float mDryGain = 1.0f;
  float mSendGains[kMaxSends] = {};
  float mLastSource = -1.0f, mLastDry = -1.0f;
  float mLastSends[kMaxSends] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  uint32_t mSendSlots[kMaxSends] = {};
};

}  // namespace soundengine
