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

// A movie that never opens.
class TClosedMovie final : public TMovie {
 public:
  bool Init(bool) override { return true; }
  bool Open(const std::u16string&, const TMovieOpenOptions&) override { return false; }
  void SetBlendMode(int32_t) override {}
  void SetLoop(bool) override {}
  int32_t GetWidth() const override { return 0; }
  int32_t GetHeight() const override { return 0; }
  bool Draw(float, float, float, float) override { return false; }
  void Close() override {}
};
}  // namespace

void TSoundInterface::HandleRequest(const TSoundRequest& request, TSoundAnswer& answer) {
  answer.code = request.code;
  answer.value = request.code == TSoundRequest::kSoundDisabled ? 1 : request.code == TSoundRequest::kStartSound ? -1 : 0;
}

std::unique_ptr<TMovie> TSoundInterface::CreateMovie() { return std::make_unique<TClosedMovie>(); }

TSoundInterface& NeutralSoundInterface() {
  static TNeutralSound sound;
  return sound;
}
TSoundInterface& SoundInterface() {
  TSoundInterface* sound = GetServices().sound;
  return sound ? *sound : NeutralSoundInterface();
}
