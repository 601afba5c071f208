// The mixer-graph settings text (JSON in the AudioBusSettings field): the
// stored form decoded, read as a bus and as a mixer, and each written back,
// read again and written again: one sync function per kind reads and writes,
// so the second text is the first.
#include <cstdint>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"

namespace {

using namespace soundengine;

// Objects 1..9 exist in every table; the Values objects 1..9 are real (the
// graph holds handles to them) and hold their id as ValueFloat.
class TFuzzGraphDatabase : public IGraphDatabase {
 public:
  TFuzzGraphDatabase() {
    TTable* values = nullptr;
    mGame.GetTable(kValuesTableIndex, values);
    for (int32_t id = 1; id <= 9; ++id)
      if (TPellucineObject* v = values->AppendObjectWithId(id))
        v->SetFloat(fid::ValueFloat, static_cast<float>(id), ENotifyMode::Never);
  }
  TLink FindObject(int32_t tableIndex, int32_t objectId) override {
    return objectId >= 1 && objectId <= 9 ? TLink(objectId, tableIndex) : TLink();
  }
  TPelObjRef GetObjectRef(const TLink& link) override {
    if (link.tableIndex != kValuesTableIndex) return TPelObjRef();
    TPellucineObject* object = mGame.GetObject(link);
    return object && !object->IsEmpty() ? TPelObjRef::FromObject(object) : TPelObjRef();
  }
  std::unique_ptr<IAudioBusObject> GetBusObject(const TLink&) override { return nullptr; }

 private:
  TPellucineGame mGame;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  static TFuzzGraphDatabase database;
  const std::vector<TLink> linked = {TLink(1, kValuesTableIndex), TLink(2, kAudioBussesTableIndex), TLink(3, 5)};
  const std::string plain(fuzz::Bytes(data, size));
  const std::string decoded = DecodeSettingsText(FromUtf8(plain));
  for (const std::string* json : {&plain, &decoded}) {
    if (std::unique_ptr<AudioBus> bus = CreateBusFromText(*json, linked, &database)) {
      std::string text;
      std::vector<TLink> objects;
      fuzz::Check(SaveBusSettings(*bus, text, objects), "a bus that was read can be written");
      std::string again = DecodeSettingsText(FromUtf8(text));
      std::unique_ptr<AudioBus> back = CreateBusFromText(again, objects, &database);
      fuzz::Check(back != nullptr, "a written bus reads back");
      std::string text2;
      std::vector<TLink> objects2;
      fuzz::Check(SaveBusSettings(*back, text2, objects2), "a bus read back can be written");
      fuzz::Check(text2 == text && objects2 == objects, "a bus read back writes the same text");
    }
    if (std::unique_ptr<AudioMixer> mixer = CreateMixerFromText(*json, linked, &database)) {
      std::string text;
      std::vector<TLink> objects;
      if (mixer->Save(text, objects)) {
        std::unique_ptr<AudioMixer> back = CreateMixerFromText(text, objects, &database);
        fuzz::Check(back != nullptr, "a written mixer reads back");
        std::string text2;
        std::vector<TLink> objects2;
        fuzz::Check(back->Save(text2, objects2), "a mixer read back can be written");
        fuzz::Check(text2 == text && objects2 == objects, "a mixer read back writes the same text");
      }
    }
  }
  return 0;
}
