// The source bus: its sound file through the cache and a decoder, the read
// with looping; the generator bus's script read; and the leaf render of both (resampling by pitch in 12-bit fixed
// point, the filter stage per channel). Also the parameter resolution every
// bus kind runs first.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <functional>
#include <thread>

#include "foundation/Log.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "sound/AudioDataSource.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/RenderBuffers.h"
#include "sound/graph/ScriptAudio.h"
#include "sound/graph/SoundDataCache.h"
#include "sound/graph/dsp/Filters.h"
#include "storage/MemoryFile.h"

namespace soundengine {

namespace {

constexpr float kMixRate = 44100.0f;
// The frequency ratio of one semitone, the twelfth root of 2, so 12 semitones double the pitch.
constexpr float kSemitone = 1.0594603f;
constexpr double kSemitoneExact = 1.059460309435929;
constexpr float kMinPitchRatio = 0.01f;
// At most 255 source frames are passed over per output frame.
constexpr uint32_t kMaxStep = 255u * kFractionOne;
constexpr int32_t kMaxBlockFrames = 1024;
// Holds the largest stereo block the leaf render asks for, (1024 + 1) * 2 = 2050 values.
constexpr int32_t kReadValues = 2056;
constexpr float kSampleScale = 1.0f / 32767.0f;  // 3.0518509e-5

// Left and right weights of each channel of a multichannel source, in the
// channel orders of the decoders: Vorbis and Opus (L C R ..., LFE last) and
// WAVE (L R C LFE ...). Centres go to both sides at -3 dB, LFE is left out;
// each side is normalised so that full-scale channels cannot clip.
void DownmixWeights(int32_t channels, bool vorbisOrder, std::vector<float>& left, std::vector<float>& right) {
  constexpr float kCentre = 0.70710678f;
  // Position of each channel: 'L' left, 'R' right, 'C' centre, 'E' LFE.
  static const char* const kVorbis[9] = {"", "C", "LR", "LCR", "LRLR", "LCRLR", "LCRLRE", "LCRLRCE", "LCRLRLRE"};
  static const char* const kWave[9] = {"", "C", "LR", "LRC", "LRLR", "LRCLR", "LRCELR", "LRCECLR", "LRCELRLR"};
  // Sources with more than 8 channels use the 8-channel layout, and the channels beyond it keep
  // weight 0.
  const int32_t row = channels < 0 ? 0 : channels > 8 ? 8 : channels;
  const char* layout = vorbisOrder ? kVorbis[row] : kWave[row];
  left.assign(static_cast<size_t>(channels), 0.0f);
  right.assign(static_cast<size_t>(channels), 0.0f);
  for (int32_t i = 0; i < channels && layout[i]; ++i) {
    const char p = layout[i];
    left[static_cast<size_t>(i)] = p == 'L' ? 1.0f : p == 'C' ? kCentre : 0.0f;
    right[static_cast<size_t>(i)] = p == 'R' ? 1.0f : p == 'C' ? kCentre : 0.0f;
  }
  // For Vorbis 5.1 (LCRLRE) the left weights 1, 0.707, 0, 1, 0, 0 add up to 2.707, so each L
  // becomes about 0.369 and the centre about 0.261.
  float sumLeft = 0, sumRight = 0;
  for (int32_t i = 0; i < channels; ++i) {
    sumLeft += left[static_cast<size_t>(i)];
    sumRight += right[static_cast<size_t>(i)];
  }
  for (int32_t i = 0; i < channels; ++i) {
    if (sumLeft > 0) left[static_cast<size_t>(i)] /= sumLeft;
    if (sumRight > 0) right[static_cast<size_t>(i)] /= sumRight;
  }
}

}  // namespace

// --- every bus ---

int32_t AudioBus::Render(float*, int32_t) { return 0; }

// Resolves this bus from its output mixer if it has one, else from its parent, whose own values
// must be up to date by then. With neither, EqParams keeps what it had.
void AudioBus::UpdateParams() {
  EffectiveLpf = Lpf;
  EffectiveHpf = Hpf;
  // Volume is in decibels: -20 gives 0.1. This is the bus's own gain, without the mixer's or the
  // parent's.
  Gain = std::pow(10.0f, Volume / 20.0f);
  if (OutputMixer) {
    EffectiveLpf = std::max(Lpf, OutputMixer->EffectiveLpf);
    EffectiveHpf = std::max(Hpf, OutputMixer->EffectiveHpf);
    // Semitones add up before the power, so a mixer at +12 and a bus at -12 give a ratio of 1.
    PitchRatio = std::pow(kSemitone, OutputMixer->EffectivePitch + Pitch);
    EqParams = OutputMixer->EqParams;
  } else if (Parent) {
    EffectiveLpf = std::max(Lpf, Parent->EffectiveLpf);
    EffectiveHpf = std::max(Hpf, Parent->EffectiveHpf);
    // Multiplying the ratios equals adding the semitones.
    PitchRatio = std::pow(kSemitone, Pitch) * Parent->PitchRatio;
    EqParams = Parent->EqParams;
  } else {
    PitchRatio = static_cast<float>(std::pow(kSemitoneExact, static_cast<double>(Pitch)));
  }
}

// --- the source bus ---

AudioSourceBus::AudioSourceBus() = default;

AudioSourceBus::~AudioSourceBus() { ReleaseSource(); }

void AudioSourceBus::ReleaseSource() {
  DataSource.reset();  // before its bytes go back to the cache
  if (SourceData) GetSoundDataCache().Release(SourceData);
  SourceData = nullptr;
}

void AudioSourceBus::SetSource(const std::string& path) {
  // The old reference goes first, so setting the same path again may load the file anew if the
  // release evicted it.
  ReleaseSource();
  SourcePath = path;
  SourceData = GetSoundDataCache().Acquire(path);
  if (!SourceData) return;
  DataSource = CreateAudioDataSource(SourceData->GetData(), SourceData->GetSize());
  if (!DataSource) {
    // The decoder's own line says why; this one says which file.
    PEL_LOG_WARNING(u"Sound file '%s' could not be decoded: the bus plays nothing", FromUtf8(path).c_str());
    // SourceData stays referenced here; the next SetSource or the destructor gives it back.
    return;
  }
  SampleRate = DataSource->GetSampleRate();
  const int32_t channels = DataSource->GetChannels();
  if (channels > 2) {
    const uint8_t* bytes = SourceData->GetData();
    // Ogg files begin with "OggS", so a first byte of 'O' selects the Vorbis channel order, and
    // anything else the WAVE order.
    DownmixWeights(channels, bytes[0] == 'O', mDownmixLeft, mDownmixRight);
  }
}

void AudioSourceBus::Seek(double seconds) {
  // The decoder seeks in whole milliseconds, and the cast drops the rest: 1.2345 s becomes 1234.
  if (DataSource) DataSource->Seek(static_cast<int64_t>(seconds * 1000.0));
}

std::string AudioSourceBus::GetDescription() const { return DataSource ? DataSource->Describe() : std::string(); }

// Sources with more than two channels report 2, because ReadPcm16 mixes them down.
int32_t AudioSourceBus::GetLeafChannels() const { return DataSource ? std::clamp(DataSource->GetChannels(), 1, 2) : 1; }

// Fills out with count float values, looping where MayRewind allows it. The result counts the
// values that came from the file; the rest of out is silence.
int32_t AudioSourceBus::ReadPcm16(float* out, int32_t count) {
  if (!DataSource || count <= 0) return 0;
  const int32_t sourceChannels = std::max(DataSource->GetChannels(), 1);
  const int32_t leafChannels = GetLeafChannels();
  const bool downmix = sourceChannels > 2;
  int16_t local[kReadValues];
  int32_t delivered = 0;
  bool rewoundEmpty = false;
  while (delivered < count) {
    // Whole source frames, within the local buffer.
    const int32_t wantFrames = (count - delivered) / leafChannels;
    if (wantFrames <= 0) break;
    // The limit is rounded down to whole source frames: with 6 channels 2056 becomes 2052, so no
    // frame is split between two reads.
    const int32_t askValues = std::min(wantFrames * sourceChannels, kReadValues - kReadValues % sourceChannels);
    const int32_t bytes = DataSource->ReadPcm(reinterpret_cast<uint8_t*>(local), askValues * 2);
    if (bytes <= 0) {
      // A second empty read straight after a rewind means the file yields no samples, and stopping
      // here prevents an endless loop.
      if (rewoundEmpty || !MayRewind()) break;
      DataSource->Seek(0);
      ++LoopCount;
      rewoundEmpty = true;
      continue;
    }
    rewoundEmpty = false;
    const int32_t values = bytes / 2;
    if (!downmix) {
      for (int32_t i = 0; i < values; ++i) out[delivered + i] = local[i] * kSampleScale;
      delivered += values;
    } else {
      for (int32_t f = 0; f < values / sourceChannels; ++f) {
        float l = 0, r = 0;
        for (int32_t c = 0; c < sourceChannels; ++c) {
          const float v = local[f * sourceChannels + c] * kSampleScale;
          l += v * mDownmixLeft[static_cast<size_t>(c)];
          r += v * mDownmixRight[static_cast<size_t>(c)];
        }
        out[delivered++] = l;
        out[delivered++] = r;
      }
    }
    // A read well short of what was asked: the end is reached, rewind now.
    if (values < askValues - values && MayRewind()) {
      DataSource->Seek(0);
      ++LoopCount;
    }
  }
  std::fill(out + delivered, out + count, 0.0f);
  return delivered;
}

// Passes the decoder's 16-bit samples on as raw bytes, without conversion or downmix. The counts
// are in bytes, and what lies beyond the result is left untouched.
int32_t AudioSourceBus::ReadFloat(uint8_t* out, int32_t bytes) {
  if (!DataSource || bytes <= 0) return 0;
  int32_t delivered = 0;
  bool rewoundEmpty = false;
  while (bytes - delivered >= 2) {
    // Rounded down to an even count, so a 16-bit value is never split.
    const int32_t ask = (bytes - delivered) & ~1;
    const int32_t got = DataSource->ReadPcm(out + delivered, ask);
    if (got <= 0) {
      if (rewoundEmpty || !MayRewind()) break;
      DataSource->Seek(0);
      ++LoopCount;
      rewoundEmpty = true;
      continue;
    }
    rewoundEmpty = false;
    delivered += got;
    if (got < ask - got && MayRewind()) {
      DataSource->Seek(0);
      ++LoopCount;
    }
  }
  return delivered;
}

// --- the generator bus ---

GeneratorBus::GeneratorBus()
    : FillArray(kFillValues, 0.0f), mOwnerThread(std::hash<std::thread::id>()(std::this_thread::get_id())) {
  // Lets a mono leaf write one value per output frame instead of a left and right pair.
  StandAlone = true;
}

GeneratorBus::~GeneratorBus() = default;

void GeneratorBus::CreateScriptSource() {
  ScriptSource.reset();
  TScriptAudioService* service = GetServices().scriptAudio;
  if (service && !ClassName.empty()) ScriptSource = service->CreateSource(ClassName);
}

int32_t GeneratorBus::ReadFloat(float* out, int32_t count) {
  // A request beyond the array's size is cut, so the caller must go by the returned count.
  count = std::clamp(count, 0, kFillValues);
  // The script runs on the thread that built the graph (the main thread)
  // only; elsewhere the generator is silent.
  if (ScriptSource && std::hash<std::thread::id>()(std::this_thread::get_id()) == mOwnerThread)
    ScriptSource->FillBuffer(FillArray.data(), count);
  else
    std::fill(FillArray.begin(), FillArray.begin() + count, 0.0f);
  std::copy(FillArray.begin(), FillArray.begin() + count, out);
  return count;
}

// --- the leaf render ---

int32_t LeafBus::Render(float* out, int32_t values) {
  if (!HasLeafSource() || values <= 0) return 0;
  if (values == 1) {
    out[0] = 0.0f;
    return 1;
  }
  UpdateParams();
  // Keeps the pitch ratio from reaching 0 or going negative.
  if (PitchRatio < kMinPitchRatio) PitchRatio = kMinPitchRatio;
  // Source frames per output frame: 22050 Hz at pitch 1 gives 0.5, so each source frame serves two
  // output frames.
  const float ratio = static_cast<float>(SampleRate) * PitchRatio / kMixRate;
  const uint32_t step =
      ratio > 255.0f ? kMaxStep : std::max<uint32_t>(1, static_cast<uint32_t>(ratio * kFractionOne + 0.5f));
  const int32_t ch = GetLeafChannels();
  const bool oneValuePerFrame = ch == 1 && StandAlone;
  TRenderBuffers& buffers = GetRenderBuffers();
  float* const source = buffers.Source;
  // Output frames. In the one-value case, too, only half of values is written, and the result is
  // that count.
  const int32_t wanted = values / 2;
  int32_t done = 0;
  while (done < wanted) {
    const int32_t left = wanted - done;
    // Source frames needed for what is left, rounded up: 512 output frames at step 2.0 need 1024,
    // which is also the cap.
    const auto src = static_cast<int32_t>(
        std::min<uint64_t>(kMaxBlockFrames, (uint64_t(step) * uint64_t(left) + kFractionMask) >> kFractionBits));
    // The output frames whose position still lies within src source frames; the phase carried over
    // shortens the first stretch.
    const int32_t frames = static_cast<int32_t>(std::min<uint64_t>(
        std::min(left, kMaxBlockFrames), (uint64_t(src) * kFractionOne + step - 1 - ResamplePhase) / step));
    // The source block: kept history, then fresh values.
    int32_t got = 0;
    if (FirstRead) {
      // One frame more than src is read, as the interpolation needs a right-hand neighbour for the
      // last position.
      got = ReadLeafValues(source, (src + 1) * ch);
      FirstRead = false;
    } else {
      const int32_t kept = KeptFrames * ch;
      std::memcpy(source, KeptSamples, sizeof(float) * static_cast<size_t>(kept));
      // Kept and fresh frames again make src + 1: two kept need src - 1 more, one kept needs src.
      const int32_t fresh = (KeptFrames == 2 ? src - 1 : src) * ch;
      got = kept + (fresh > 0 ? ReadLeafValues(source + kept, fresh) : 0);
      if (fresh <= 0) std::fill(source + kept, source + kept + ch, 0.0f);
    }
    // Fewer than src frames means the source ran out; being short of just the extra neighbour does
    // not count as the end.
    const bool ended = got < ch * src;
    for (int32_t c = 0; c < ch; ++c) {
      const float* channelValues = source;
      if (ch == 2) {
        for (int32_t i = 0; i < got / 2 + 1; ++i) buffers.Channel[i] = source[2 * i + c];
        channelValues = buffers.Channel;
      }
      ResampleLinear(channelValues, ResamplePhase, step, buffers.Resample, frames);
      // The resampled values now lie in Resample, so Channel is free to serve as the filter's
      // buffer. Each channel has its own filter state, which runs on between blocks.
      const float* result = FilterBlock(FilterStates[c], EffectiveLpf, EffectiveHpf, EqParams, buffers.Resample,
                                        buffers.Channel, frames, ActiveFilters);
      for (int32_t k = 0; k < frames; ++k) {
        if (ch == 2) {
          out[2 * (done + k) + c] = result[k];
        } else if (oneValuePerFrame) {
          out[done + k] = result[k];
        } else {
          out[2 * (done + k)] = result[k];
          out[2 * (done + k) + 1] = result[k];
        }
      }
    }
    if (ended) {
      // What the data read covers.
      const int32_t covered = static_cast<int32_t>(uint64_t(got) * kFractionOne / step);
      const int32_t answer = ch == 2 ? 2 * done + covered : oneValuePerFrame ? done + covered : 2 * (done + covered);
      return std::clamp(answer, 0, oneValuePerFrame ? wanted : values);
    }
    done += frames;
    const uint64_t p = ResamplePhase + uint64_t(step) * uint64_t(frames);
    // Two frames stay when the new position falls on the last but one frame read, otherwise one.
    // At step 1.0 from phase 0, 512 frames use 513 read, and 512 is not 511, so one frame stays.
    const int32_t keepFrames = static_cast<int64_t>(p >> kFractionBits) * ch == got - 2 * ch ? 2 : 1;
    std::memcpy(KeptSamples, source + got - keepFrames * ch, sizeof(float) * static_cast<size_t>(keepFrames * ch));
    KeptFrames = keepFrames;
    // Only the fraction is carried over, as the whole frames are already accounted for by the kept
    // samples.
    ResamplePhase = static_cast<uint32_t>(p & kFractionMask);
  }
  return oneValuePerFrame ? done : 2 * done;
}

}  // namespace soundengine
