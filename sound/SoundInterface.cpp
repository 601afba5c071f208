// The sound interface's own operations: music continuity, the user volumes,
// stopping the music and the signal handler.
#include "sound/SoundInterface.h"

#include <string_view>

namespace {

// Keeps the state of the one current music and the five user volumes, and leaves playback to the
// virtual calls a derived class fills. Signals arrive through the two HandleSignal overloads: the
// first filters by code and casts, the second runs the request and writes the reply. A start
// signal goes through StartSound like a direct call, so music continuity holds for it too.
constexpr int32_t kMusicKind = 0;
constexpr int32_t kWalkKind = 3;
constexpr int32_t kSilenceDb = -100;
constexpr int32_t kStopMusicFadeMs = 1000;

// The codes whose senders hand a TSignal record.
bool IsSoundSignal(int32_t code) {
  // This list guards the downcast in HandleSignal, so a code belongs here only if its senders
  // really pass a TSignal.
  switch (code) {
    case kSignalSoundPlaying: case kSignalSoundPaused: case kSignalSetSoundPaused: case kSignalSoundOff:
    case kSignalMusicVolume: case kSignalSpeechVolume: case kSignalMovieVolume: case kSignalGlobalVolume:
    case kSignalStartSound: case kSignalStopSound: case kSignalUpdateSounds: case kSignalAudioReady: return true;
    default: return false;
  }
}

// Without a "#", find gives npos and the whole name remains; "theme#2" becomes "theme". The view
// points into the caller's string.
std::u16string_view CutAtHash(std::u16string_view name) { return name.substr(0, name.find(u'#')); }

void StoreVolume(int32_t& volume, int32_t value) {
  // The cast turns negatives into huge numbers, so one comparison rejects both -1 (4294967295) and
  // 101.
  if (static_cast<uint32_t>(value) <= 100u) volume = value;
}

}  // namespace

TSoundInterface::TSoundInterface() = default;
TSoundInterface::~TSoundInterface() = default;

void TSoundInterface::SetVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) {
  StoreVolume(mMusicVolume, music);
  StoreVolume(mSoundVolume, sound);
  StoreVolume(mSpeechVolume, speech);
  StoreVolume(mMovieVolume, movie);
  StoreVolume(mGlobalVolume, global);
  ApplyVolumes(music, sound, speech, movie, global);
}

int32_t TSoundInterface::StartSound(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb,
                                    int32_t balance, bool loop, int32_t kind, int32_t fadeMs, int32_t offsetMs) {
  if (mSoundOff) return -1;
  if (kind != kMusicKind)
    return PlaySoundFile(name, object, volumeDb, balance, loop, kind == kWalkKind, 0, kind, offsetMs);
  // With no current music mMusicName is empty, so a name that is empty or starts with "#" also
  // ends here.
  if (CutAtHash(name) == CutAtHash(mMusicName)) return -1;
  // Must come before mMusicId is overwritten, as the old id is needed to fade it out.
  if (mMusicId != -1) FadeSoundVolume(mMusicId, fadeMs, kSilenceDb, false);
  mMusicName = name;
  // Music loops whatever `loop` says.
  mMusicId = PlaySoundFile(mMusicName, object, volumeDb, balance, true, false, fadeMs, kMusicKind, offsetMs);
  // A music that did not start is not current: asking for it again tries anew.
  if (mMusicId == -1) mMusicName.clear();
  return mMusicId;
}

void TSoundInterface::StopMusic(bool fade) {
  if (mMusicName.empty()) return;
  if (fade) {
    FadeSoundVolume(GetSoundId(mMusicName), kStopMusicFadeMs, kSilenceDb, false);
  } else {
    StopSoundByName(mMusicName);
  }
  // Forgetting the name lets the same music be started again; otherwise StartSound would take it
  // as still current.
  mMusicName.clear();
}

void TSoundInterface::HandleSignal(const TSignalMessage& message, int32_t& result) {
  result = 0;
  if (!IsSoundSignal(message.code)) return;
  TSignal reply;
  // The fresh reply has value1 0, so requests without an answer give result 0.
  HandleSignal(static_cast<const TSignal&>(message), reply);
  result = reply.value1;
}

void TSoundInterface::HandleSignal(const TSignal& request, TSignal& reply) {
  // Only the code is reset; value1 keeps the caller's old content when nothing is answered.
  reply.code = 0;
  auto answer = [&reply](int32_t code, int32_t value) {
    reply.code = code;
    reply.value1 = value;
  };
  switch (request.code) {
    case kSignalSoundPlaying: answer(kSignalSoundPlaying, IsSoundPlayingByName(request.name) ? 1 : 0); break;
    case kSignalSoundPaused: answer(kSignalSoundPaused, mPaused ? 1 : 0); break;
    case kSignalSetSoundPaused: SetPaused(request.value1 != 0); break;
    case kSignalSoundOff: answer(kSignalSoundOff, mSoundOff ? 1 : 0); break;
    case kSignalMusicVolume: answer(kSignalMusicVolume, mMusicVolume); break;
    case kSignalSpeechVolume: answer(kSignalSpeechVolume, mSpeechVolume); break;
    case kSignalMovieVolume: answer(kSignalMovieVolume, mMovieVolume); break;
    case kSignalGlobalVolume: answer(kSignalGlobalVolume, mGlobalVolume); break;
    case kSignalStartSound: {
      const TPelObjRef object = request.object ? TPelObjRef::FromPointer(request.object) : TPelObjRef();
      // Fade 0 means music started by signal changes without a crossfade.
      answer(kSignalSoundPlaying, StartSound(request.name, object, request.value1, request.value2,
                                             request.value3 != 0, request.value4, 0, 0));
      break;
    }
    case kSignalStopSound: StopSoundByName(request.name); break;
    case kSignalUpdateSounds:
      UpdateSounds();
      answer(kSignalAudioReady, IsAudioReady() ? 1 : 0);
      break;
    case kSignalAudioReady: answer(kSignalAudioReady, IsAudioReady() ? 1 : 0); break;
    default: break;
  }
}
