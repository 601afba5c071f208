// The neutral sound interface: plays nothing, keeps the volumes.
#include "foundation/Services.h"
#include "sound/NeutralSound.h"

namespace {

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

// The installed neutral sound: sound is off.
class TSilentSound final : public TNeutralSound {
 public:
  TSilentSound() { SetSoundOff(true); }
};
}  // namespace

std::unique_ptr<TMovie> TSoundInterface::CreateMovie() { return std::make_unique<TClosedMovie>(); }

TSoundInterface& NeutralSoundInterface() {
  static TSilentSound sound;
  return sound;
}
TSoundInterface& SoundInterface() {
  TSoundInterface* sound = GetServices().sound;
  return sound ? *sound : NeutralSoundInterface();
}
