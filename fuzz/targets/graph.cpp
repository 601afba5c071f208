// The mixer-graph settings text (JSON in the AudioBusSettings field): the
// stored form decoded, read as a bus and as a mixer, and a bus written back
// and read again.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"

namespace {

using namespace soundengine;

// Objects 1..9 exist in every table; values read back their id.
class TFuzzGraphDatabase : public IGraphDatabase {
 public:
  TLink FindObject(int32_t tableIndex, int32_t objectId) override {
    return objectId >= 1 && objectId <= 9 ? TLink(objectId, tableIndex) : TLink();
  }
  float GetValueFloat(const TLink& value) override { return static_cast<float>(value.objectId); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TFuzzGraphDatabase database;
  const std::vector<TLink> linked = {TLink(1, kValuesTableIndex), TLink(2, kAudioBussesTableIndex), TLink(3, 5)};
  const std::string plain(fuzz::Bytes(data, size));
  const std::string decoded = DecodeSettingsText(FromUtf8(plain));
  for (const std::string* json : {&plain, &decoded}) {
    if (std::unique_ptr<AudioBus> bus = CreateBusFromText(*json, linked, &database)) {
      std::string text;
      std::vector<TLink> objects;
      fuzz::Check(SaveBusSettings(*bus, text, objects), "a bus that was read can be written");
      std::string again = DecodeSettingsText(FromUtf8(text));
      fuzz::Check(CreateBusFromText(again, objects, &database) != nullptr, "a written bus reads back");
    }
    CreateMixerFromText(*json, linked, &database);
  }
  return 0;
}
