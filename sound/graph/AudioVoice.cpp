/*
 * Streams the samples of one bus tree through one OpenAL source, using two buffers in turn. Kick
 * fills and starts the queue; after that each UpdateLocked attaches the mixer's effect sends,
 * works out the gain with its fade, sets the dry and send levels and refills the buffers that have
 * been played. State is 0 when stopped, 1 when paused and 2 when playing. The public methods take
 * RenderLock() and call each other while holding it, so it must be recursive; the helpers for
 * sends and gains don't take it and rely on their caller.
 */
#include "sound/graph/AudioVoice.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"
#include "sound/AudioDataSource.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/RuntimeMixers.h"

namespace soundengine {

namespace {

constexpr int32_t kRate = 44100;
// OpenAL Soft mixes a source at most 24 dB up.
constexpr float kMixLimit = 16.0f;
// Bounds the stack arrays that receive unqueued buffer names.
constexpr ALint kMaxQueued = 100;

// Maps fade progress t in 0..1 to a gain; each curve keeps 0 at 0 and 1 at 1. At t = 0.25, curve 1
// gives 0.5, curve 3 gives 0.0625 and the default 0.25.
float FadeShape(int32_t curve, float t) {
  switch (curve) {
    case 1: return std::sqrt(t);
    case 2: return t * t * t * t * t * t;
    case 3: return t * t;
    default: return t;
  }
}

ALint SourceInt(ALuint source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

// Null for a null bus and for the other kinds of bus, so callers test the result.
const AudioSourceBus* AsSourceBus(const AudioBus* bus) { return dynamic_cast<const AudioSourceBus*>(bus); }

}  // namespace

// Source is set only after both buffers and the source exist. Without a context, or when either
// fails, the voice has no source and HasSource() turns the playback calls into no-ops.
AudioVoice::AudioVoice(std::unique_ptr<AudioBus> bus) : Bus(std::move(bus)) {
  if (!alcGetCurrentContext()) return;
  // Clears an error left by earlier calls, which the check below would otherwise take for its own.
  alGetError();
  ALuint buffers[2] = {0, 0};
  alGenBuffers(2, buffers);
  if (alGetError() != AL_NO_ERROR) return;
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(2, buffers);
    return;
  }
  Buffers[0] = buffers[0];
  Buffers[1] = buffers[1];
  Source = source;
  const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcef(source, AL_GAIN, 1.0f);
  // OpenAL's default maximum gain is 1, which would cut off louder voices.
  alSourcef(source, AL_MAX_GAIN, kMixLimit);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSource3f(source, AL_POSITION, 0, 0, -0.1f);
  alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
  // No rolloff: distance from the listener doesn't change the loudness.
  alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  // With the automatic adjustments off, a send's level comes only from the filter that ApplyGains
  // sets.
  alSourcei(source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, AL_FALSE);
  alSourcei(source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, AL_FALSE);
  ALuint filter = 0;
  alGenFilters(1, &filter);
  if (alGetError() == AL_NO_ERROR) {
    mFilter = filter;
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filter, AL_LOWPASS_GAINHF, 1.0f);
  }
}

AudioVoice::~AudioVoice() {
  TMutexLocker lock(RenderLock());
  if (HasSource()) {
    // Stopping marks all queued buffers as processed, which lets them be unqueued. The source goes
    // before the buffers because OpenAL refuses to delete a buffer still attached to a source.
    alSourceStop(Source);
    const ALint queued = SourceInt(Source, AL_BUFFERS_QUEUED);
    if (queued >= 1 && queued <= kMaxQueued) {
      ALuint unqueued[kMaxQueued];
      alSourceUnqueueBuffers(Source, queued, unqueued);
    }
    ALuint source = Source;
    alDeleteSources(1, &source);
    const ALuint buffers[2] = {Buffers[0], Buffers[1]};
    alDeleteBuffers(2, buffers);
  }
  Bus.reset();
  if (SendsReady) ReleaseAll();
  if (mFilter != 0) {
    ALuint filter = mFilter;
    alDeleteFilters(1, &filter);
  }
  PlayedObject.Reset();
}

bool AudioVoice::HasSource() const { return Source != 0; }

bool AudioVoice::IsMonoItem() const {
  const AudioSourceBus* bus = AsSourceBus(Bus.get());
  return ItemVoice && bus && bus->StandAlone && bus->DataSource && bus->GetLeafChannels() == 1;
}

void AudioVoice::Play() {
  TMutexLocker lock(RenderLock());
  if (!HasSource()) return;
  State = 2;
  // Resumes a paused source, and Kick then finds it playing and leaves its queue alone. A source
  // with nothing queued stops again at once, and Kick fills it.
  alSourcePlay(Source);
  Kick();
  alSourcePlay(Source);
}

void AudioVoice::Pause() {
  TMutexLocker lock(RenderLock());
  if (!HasSource()) return;
  alSourcePause(Source);
  State = 1;
}

void AudioVoice::Stop() {
  TMutexLocker lock(RenderLock());
  if (!HasSource()) return;
  alSourceStop(Source);
  State = 0;
}

// Renders one block into `buffer`. A short block is still uploaded and answers true, but sets
// Finished so that no further block is asked for; fewer than 4 values count as the end and answer
// false.
bool AudioVoice::FillBuffer(uint32_t buffer) {
  TMutexLocker lock(RenderLock());
  float* voice = GetRenderBuffers().Voice;
  std::fill(voice, voice + kBlockValues, 0.0f);
  const int32_t got = Bus ? Bus->Render(voice, kBlockValues) : 0;
  int32_t n = std::clamp(got, 0, static_cast<int32_t>(kBlockValues));
  if (n < 4) {
    Finished = true;
    return false;
  }
  const bool mono = IsMonoItem();
  const int32_t full = mono ? kMonoBlockValues : kBlockValues;
  if (n < full) {
    Finished = true;
    // A stereo block holds whole frames; the extra value is the cleared 0.0.
    if (!mono && (n & 1)) ++n;
  }
  // The size is in bytes: 882 stereo values are 441 frames, 10 ms, in 3528 bytes.
  alBufferData(buffer, mono ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32, voice,
               static_cast<ALsizei>(n * sizeof(float)), kRate);
  return true;
}

// Answers true when the source is playing or was started, false without a source or when the bus
// has nothing to give.
bool AudioVoice::Kick() {
  TMutexLocker lock(RenderLock());
  if (!HasSource()) return false;
  const ALint state = SourceInt(Source, AL_SOURCE_STATE);
  if (State != 1 && state == AL_PLAYING) return true;
  ALint queued = SourceInt(Source, AL_BUFFERS_QUEUED);
  const ALint processed = SourceInt(Source, AL_BUFFERS_PROCESSED);
  if (state != AL_INITIAL && queued != 0 && processed != 0) {
    alSourcePlay(Source);
    return true;
  }
  if (queued > 0 && queued <= kMaxQueued) {
    // Buffers still queued cannot take new data: start over.
    alSourceStop(Source);
    ALuint unqueued[kMaxQueued];
    alSourceUnqueueBuffers(Source, queued, unqueued);
  }
  if (!FillBuffer(Buffers[0])) return false;
  // A sound that ends within the first block has no second one and plays from a single buffer.
  const bool second = FillBuffer(Buffers[1]);
  const ALuint buffers[2] = {Buffers[0], Buffers[1]};
  alSourceQueueBuffers(Source, second ? 2 : 1, buffers);
  alSourcePlay(Source);
  State = 2;
  return true;
}

bool AudioVoice::Update() {
  TMutexLocker lock(RenderLock());
  return UpdateLocked();
}

// Connects send `index` to the effect that `target` names and answers the effect's object id, or
// -1 when nothing was attached. The caller keeps the id, because DetachSend needs it to give back
// the slot use taken here.
int32_t AudioVoice::AttachSend(int32_t index, const TLink& target) {
  if (target.IsEmpty() || !HasSource()) return -1;
  const int32_t granted = std::min(GrantedAuxiliarySends(), static_cast<int32_t>(kMaxSends));
  // With 2 sends granted, indices 0 and 1 pass, and index 2 is reported once per mixer as effect
  // 3.
  if (index >= granted) {
    if (Mixer && !Mixer->SendShortageLogged) {
      Mixer->SendShortageLogged = true;
      PEL_LOG_WARNING(u"Mixer '%s' sends to effect %d, but the audio device grants only %d effect sends: "
                      u"that effect is not heard",
                      FromUtf8(Mixer->Name).c_str(), index + 1, granted);
    }
    return -1;
  }
  AudioMixer* mixer = GetRuntimeMixer(target);
  if (!mixer || !mixer->IsEffect()) return -1;
  auto& effect = static_cast<AudioEffect&>(*mixer);
  effect.Apply();
  const uint32_t slot = effect.AcquireSlot();
  mSendSlots[index] = slot;
  // Shares lie in 0..1, so -1 makes the next ApplyGains write this send's filter.
  mLastSends[index] = -1.0f;
  alSource3i(Source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), index, AL_FILTER_NULL);
  alSourcei(Source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, AL_FALSE);
  alSourcei(Source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, AL_FALSE);
  return effect.ObjectId;
}

// Does nothing for a send that never got a slot or was already detached, so a slot use is given
// back once.
void AudioVoice::DetachSend(int32_t index, TAttachedSend& send) {
  if (send.SlotObjectId == -1) return;
  if (HasSource()) alSource3i(Source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, index, AL_FILTER_NULL);
  ReleaseEffectSlot(send.SlotObjectId);
  send.SlotObjectId = -1;
  if (index < kMaxSends) {
    mSendSlots[index] = 0;
    mSendGains[index] = 0;
  }
}

// Gives back all slot uses: the one an effect mixer holds on send 0, then those of the attached
// sends.
void AudioVoice::ReleaseAll() {
  if (mOwnSlotId != -1) {
    if (HasSource()) alSource3i(Source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    ReleaseEffectSlot(mOwnSlotId);
    mOwnSlotId = -1;
    mSendSlots[0] = 0;
  }
  for (size_t i = mAttached.size(); i-- > 0;) DetachSend(static_cast<int32_t>(i), mAttached[i]);
  mAttached.clear();
  std::fill(std::begin(mSendGains), std::end(mSendGains), 0.0f);
}

// A filter gain can't exceed 1, so the source takes the loudest path's gain and each path's filter
// cuts it down to its share. Dry 0.5 with a send at 2.0 gives source gain 2.0, dry share 0.25 and
// send share 1.0. Values equal to the last ones written are skipped.
void AudioVoice::ApplyGains(float dry, const float* sends, int32_t sendCount) {
  mDryGain = dry;
  float loudest = dry;
  for (int32_t i = 0; i < sendCount; ++i) {
    // A send without a slot counts as 0, so it can't raise the source gain.
    mSendGains[i] = mSendSlots[i] != 0 ? sends[i] : 0.0f;
    loudest = std::max(loudest, mSendGains[i]);
  }
  if (!HasSource()) return;
  const float source = std::min(loudest, kMixLimit);
  if (source != mLastSource) {
    alSourcef(Source, AL_GAIN, source);
    mLastSource = source;
  }
  auto share = [source](float gain) { return source > 0 ? std::min(1.0f, gain / source) : 0.0f; };
  if (mFilter == 0) return;
  const float dryShare = share(dry);
  if (dryShare != mLastDry) {
    alFilterf(mFilter, AL_LOWPASS_GAIN, dryShare);
    // OpenAL copies a filter's settings when it is attached. That lets one filter object serve the
    // dry path and every send, but each change must be attached again to be heard.
    alSourcei(Source, AL_DIRECT_FILTER, static_cast<ALint>(mFilter));
    mLastDry = dryShare;
  }
  for (int32_t i = 0; i < sendCount; ++i) {
    if (mSendSlots[i] == 0) continue;
    const float sendShare = share(mSendGains[i]);
    if (sendShare == mLastSends[i]) continue;
    alFilterf(mFilter, AL_LOWPASS_GAIN, sendShare);
    alSource3i(Source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(mSendSlots[i]), i, static_cast<ALint>(mFilter));
    mLastSends[i] = sendShare;
  }
}

// One pass of the voice. Answers false once it is over: its fade-out is complete, its queue has
// run empty or there was nothing to start with.
bool AudioVoice::UpdateLocked() {
  // Stopped and paused voices stay alive untouched. A fade goes by the clock, so time spent paused
  // counts towards it.
  if (State != 2) return true;
  const bool effectMixer = Mixer && Mixer->IsEffect();
  // First attachment of the mixer's sends.
  if (Mixer && !SendsReady) {
    SendsReady = true;
    // When the mixer is itself an effect, the voice feeds that effect through send 0.
    if (effectMixer && HasSource()) {
      auto& effect = static_cast<AudioEffect&>(*Mixer);
      effect.Apply();
      const uint32_t slot = effect.AcquireSlot();
      mOwnSlotId = effect.ObjectId;
      mSendSlots[0] = slot;
      mLastSends[0] = -1.0f;
      alSource3i(Source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(slot), 0, AL_FILTER_NULL);
      alSourcei(Source, AL_AUXILIARY_SEND_FILTER_GAIN_AUTO, AL_FALSE);
      alSourcei(Source, AL_AUXILIARY_SEND_FILTER_GAINHF_AUTO, AL_FALSE);
    }
    for (size_t i = 0; i < Mixer->Sends.size(); ++i) {
      const TLink target = Mixer->Sends[i] ? Mixer->Sends[i]->Target : TLink();
      // Failed sends get an entry too, so that positions in mAttached match those in Mixer->Sends.
      // They are tried again only when their target changes.
      mAttached.push_back({target, AttachSend(static_cast<int32_t>(i), target)});
    }
  }
  if (Mixer && Bus) Bus->OutputMixer = Mixer;

  // The gain, with the fade.
  const float busGain = Bus ? Bus->Gain : 1.0f;
  const float mixerGain = Mixer ? Mixer->EffectiveGain : 1.0f;
  float g = VoiceGain * busGain * mixerGain;
  // A negative duration means no fade is running.
  if (FadeDuration >= 0) {
    const int32_t elapsed = static_cast<int32_t>(SoundTicks() - FadeStartTicks);
    // A fade of 0 ms is over at once.
    const float t = FadeDuration == 0 ? 1.0f
                                      : std::clamp(static_cast<float>(elapsed) / static_cast<float>(FadeDuration),
                                                   0.0f, 1.0f);
    float s = FadeShape(FadeCurve, t);
    // A linear fade-out of 1000 ms is at 0.75 after 250 ms; with curve 3 it is at 1 - 0.0625 =
    // 0.9375.
    if (FadingOut) s = 1.0f - s;
    g *= s;
    if (t >= 1.0f) {
      if (FadingOut) {
        const float silent[kMaxSends] = {};
        // Silences every path first, as the source itself is still running when false is returned.
        ApplyGains(0, silent, kMaxSends);
        return false;
      }
      FadeDuration = -1;
    }
  }

  // Sends: each attached send at Level x g; the dry path at Scale x g.
  float sends[kMaxSends] = {};
  float dry = 1.0f;
  if (Mixer) {
    const size_t count = Mixer->Sends.size();
    if (mAttached.size() < count) mAttached.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const MixerSend* send = Mixer->Sends[i].get();
      const TLink target = send ? send->Target : TLink();
      TAttachedSend& attached = mAttached[i];
      // The mixer's sends can change while the voice plays; the old slot is given back before the
      // new one is taken.
      if (attached.Target != target) {
        DetachSend(static_cast<int32_t>(i), attached);
        attached.Target = target;
        attached.SlotObjectId = AttachSend(static_cast<int32_t>(i), target);
      }
      if (!send || target.IsEmpty()) continue;
      if (i < static_cast<size_t>(kMaxSends) && attached.SlotObjectId != -1) sends[i] = send->Level * g;
      // Scales aren't multiplied: the last one other than 1 wins, so 0.5, 1 and 0.8 give 0.8. It
      // counts even when its send could not be attached.
      if (send->Scale != 1.0f) dry = send->Scale;
    }
    // Drops entries from the end, so the rest keep their send index.
    while (mAttached.size() > count) {
      DetachSend(static_cast<int32_t>(mAttached.size() - 1), mAttached.back());
      mAttached.pop_back();
    }
  }
  if (SendsReady && effectMixer) {
    // Heard only through the effect, at the voice's gain.
    sends[0] = g;
    ApplyGains(0, sends, kMaxSends);
  } else {
    ApplyGains(dry * g, sends, kMaxSends);
  }

  // Streaming.
  if (!HasSource()) return true;
  const ALint state = SourceInt(Source, AL_SOURCE_STATE);
  if (state == AL_INITIAL) return Kick();
  const ALint queued = SourceInt(Source, AL_BUFFERS_QUEUED);
  const ALint processed = SourceInt(Source, AL_BUFFERS_PROCESSED);
  if (processed > kMaxQueued) return false;
  // Nothing has been played since the last pass: the voice goes on while buffers are queued and is
  // over when none are.
  if (processed == 0) return !(queued == 0 && State == 2);
  bool requeued = false;
  for (ALint k = 0; k < processed; ++k) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(Source, 1, &buffer);
    // After the last block, played buffers are not queued again. The queue drains, and a later
    // pass finds it empty and ends the voice.
    if (!Finished && FillBuffer(buffer)) {
      alSourceQueueBuffers(Source, 1, &buffer);
      requeued = true;
    }
  }
  // An underrun stopped the source: start it again, also for the last block.
  if (state == AL_STOPPED && requeued) alSourcePlay(Source);
  return true;
}

bool AudioVoice::IsPlaying() const {
  TMutexLocker lock(RenderLock());
  return State != 1 && HasSource() && SourceInt(Source, AL_SOURCE_STATE) == AL_PLAYING;
}

// Finished is set when the data ends, while the last blocks may still be sounding, so the source
// must also have stopped. A paused voice doesn't wait for that.
bool AudioVoice::IsFinished() const {
  TMutexLocker lock(RenderLock());
  if (!Finished) return false;
  return State == 1 || !HasSource() || SourceInt(Source, AL_SOURCE_STATE) != AL_PLAYING;
}

// Replaces a running fade and starts from full gain when fading out, from zero when fading in.
// Negative durations become 0, since a negative one would mean no fade.
void AudioVoice::StartFade(int32_t durationMs, int32_t curve, bool out) {
  TMutexLocker lock(RenderLock());
  FadeCurve = curve;
  FadeDuration = std::max(durationMs, 0);
  FadeStartTicks = SoundTicks();
  FadingOut = out;
}

void AudioVoice::StartFadeIn(int32_t durationMs, int32_t curve) { StartFade(durationMs, curve, false); }
void AudioVoice::StartFadeOut(int32_t durationMs, int32_t curve) { StartFade(durationMs, curve, true); }

void AudioVoice::SetGain(float gain) {
  TMutexLocker lock(RenderLock());
  if (HasSource()) VoiceGain = gain;
}

void AudioVoice::SetPosition(float x, float y, float z) {
  TMutexLocker lock(RenderLock());
  if (HasSource()) alSource3f(Source, AL_POSITION, x, y, z);
}

void AudioVoice::SetLooping(bool looping) {
  TMutexLocker lock(RenderLock());
  if (!Bus) return;
  Bus->Looping = looping;
  // 0 lifts the limit on restarts.
  Bus->Loops = 0;
}

bool AudioVoice::IsLooping() const {
  TMutexLocker lock(RenderLock());
  return Bus && Bus->Looping;
}

void AudioVoice::Seek(int32_t ms) {
  TMutexLocker lock(RenderLock());
  // Blocks already queued are still heard first. Bus kinds that don't override Seek ignore the
  // call.
  if (HasSource() && Bus) Bus->Seek(ms / 1000.0);
}

// Known only when the voice's bus is itself a sound with a decoder; otherwise 0. The decoder runs
// ahead of what is heard by the blocks still queued.
int32_t AudioVoice::GetPosition() const {
  TMutexLocker lock(RenderLock());
  const AudioSourceBus* bus = AsSourceBus(Bus.get());
  if (!HasSource() || !bus || !bus->DataSource) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(bus->DataSource->GetPosition(), 0, INT32_MAX));
}

int32_t AudioVoice::GetLength() const {
  TMutexLocker lock(RenderLock());
  const AudioSourceBus* bus = AsSourceBus(Bus.get());
  if (!HasSource() || !bus || !bus->DataSource) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(bus->DataSource->GetLength(), 0, INT32_MAX));
}

bool AudioVoice::IsEndless() const {
  TMutexLocker lock(RenderLock());
  return Bus && Bus->IsEndless();
}

// Gives back the old mixer's slots at once; the new mixer's sends are attached by the next
// UpdateLocked of a playing voice.
void AudioVoice::SetMixer(AudioMixer* mixer) {
  TMutexLocker lock(RenderLock());
  if (SendsReady && Mixer) ReleaseAll();
  SendsReady = false;
  Mixer = mixer;
  // The bus follows the new mixer from its next render.
  if (Bus) Bus->OutputMixer = mixer;
  // Makes the next ApplyGains write the dry filter again.
  mLastDry = -1.0f;
}

AudioMixer* AudioVoice::GetMixer() const {
  TMutexLocker lock(RenderLock());
  return Mixer;
}

float AudioVoice::GetDryGain() const {
  TMutexLocker lock(RenderLock());
  return mDryGain;
}

float AudioVoice::GetSendGain(int32_t send) const {
  TMutexLocker lock(RenderLock());
  return send >= 0 && send < kMaxSends ? mSendGains[send] : 0.0f;
}

// Lists the targets by send index, including those that could not be attached.
std::vector<TLink> AudioVoice::GetAttachedSends() const {
  TMutexLocker lock(RenderLock());
  std::vector<TLink> links;
  for (const TAttachedSend& s : mAttached) links.push_back(s.Target);
  return links;
}

}  // namespace soundengine
