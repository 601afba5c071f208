// The neutral sound interface: plays nothing, keeps the volumes.
#include "foundation/Services.h"
#include "sound/NeutralSound.h"

namespace {

// The installed neutral sound: sound is off.
class TSilentSound final : public TNeutralSound {
 public:
  TSilentSound() { SetSoundOff(true); }
};
}  // namespace

TSoundInterface& NeutralSoundInterface() {
  static TSilentSound sound;
  return sound;
}
TSoundInterface& SoundInterface() {
  TSoundInterface* sound = GetServices().sound;
  return sound ? *sound : NeutralSoundInterface();
}
