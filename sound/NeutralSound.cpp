// The neutral sound interface: plays nothing, keeps the volumes.
#include "foundation/Services.h"
#include "sound/SoundInterface.h"

namespace {
constexpr int32_t kMaxVolume = 100;

class TNeutralSound final : public TSoundInterface {
 public:
  void Update() override {}
  void StartSound(const std::u16string&, int32_t, int32_t, bool, int32_t, int32_t) override {}
  void StopSoundFile(const std::u16string&) override {}
  void StopAndDeleteAll() override {}
  void SetVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) override {
    Apply(mMusic, music);
    Apply(mSound, sound);
    Apply(mSpeech, speech);
    Apply(mMovie, movie);
    Apply(mGlobal, global);
  }
  int32_t GetMusicVolume() const override { return mMusic; }
  int32_t GetSoundVolume() const override { return mSound; }
  int32_t GetSpeechVolume() const override { return mSpeech; }
  int32_t GetMovieVolume() const override { return mMovie; }
  int32_t GetGlobalVolume() const override { return mGlobal; }
  void SetSoundOff(bool) override {}

 private:
  static void Apply(int32_t& target, int32_t value) {
    if (value >= 0 && value <= kMaxVolume) target = value;
  }
  int32_t mMusic = kMaxVolume;
  int32_t mSound = kMaxVolume;
  int32_t mSpeech = kMaxVolume;
  int32_t mMovie = kMaxVolume;
  int32_t mGlobal = kMaxVolume;
};

}  // namespace

void TSoundInterface::HandleRequest(const TSoundRequest& request, TSoundAnswer& answer) {
  answer.code = request.code;
  answer.value = request.code == TSoundRequest::kSoundDisabled ? 1 : request.code == TSoundRequest::kStartSound ? -1 : 0;
}


TSoundInterface& NeutralSoundInterface() {
  static TNeutralSound sound;
  return sound;
}
TSoundInterface& SoundInterface() {
  TSoundInterface* sound = GetServices().sound;
  return sound ? *sound : NeutralSoundInterface();
}
