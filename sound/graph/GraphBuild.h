// Building mixer-graph nodes from AudioBusses objects and writing them back as
// settings texts.
//
// Settings texts are JSON arrays whose first element describes the node. The
// AudioBusSettings field keeps them with every double quote written as an
// apostrophe and every apostrophe as a grave accent; DecodeSettingsText and
// EncodeSettingsText convert between that stored form and plain JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/Link.h"

namespace soundengine {

class AudioBus;
class AudioMixer;
class IAudioBusObject;
class IGraphDatabase;

// Stored form -> plain JSON (UTF-8): every apostrophe becomes a double
// quote, then every grave accent an apostrophe.
std::string DecodeSettingsText(std::u16string_view stored);
// Plain JSON -> stored form, in one pass: double quote -> apostrophe,
// apostrophe -> grave accent.
void EncodeSettingsText(std::string& json);

// The text an empty AudioBusSettings receives before a build, by
// AudioBusType; the bus template of a type without one is empty.
std::u16string DefaultBusSettings(int32_t busType);
std::u16string DefaultMixerSettings(int32_t busType);

// Parse plain JSON (already decoded) into one node, as the builders do, but
// without children, name or object id. Null, with a log line naming `what`,
// when the text is not JSON, its root is not a non-empty array, or its first
// element names no kind.
std::unique_ptr<AudioBus> CreateBusFromText(const std::string& json,
                                            const std::vector<TLink>& linked,
                                            IGraphDatabase* database,
                                            const std::string& what = "a graph node");
std::unique_ptr<AudioMixer> CreateMixerFromText(const std::string& json,
                                                const std::vector<TLink>& linked,
                                                IGraphDatabase* database,
                                                const std::string& what = "a graph node");

// The bus tree described by an object of any type but mixer and effect,
// children sorted by their order numbers; null when it cannot be built. An
// empty settings text first receives its type's template (mode 1).
std::unique_ptr<AudioBus> BuildBusFromObject(IAudioBusObject& object);
// The mixer tree of a mixer or effect object; children are the linked
// objects of type mixer, in link order.
std::unique_ptr<AudioMixer> BuildMixerFromObject(IAudioBusObject& object);

// Writes a bus as its stored settings text (UTF-8) and fills `objects` with
// the objects the text refers to, in position order. False only when the
// JSON writer fails.
bool SaveBusSettings(const AudioBus& bus, std::string& text, std::vector<TLink>& objects);

// The names under which the data upgrade rebuilds every AudioBusses object.
inline std::unique_ptr<AudioMixer> BuildMixerBusNode(IAudioBusObject& object) {
  return BuildMixerFromObject(object);
}
inline std::unique_ptr<AudioBus> BuildBranchBusNode(IAudioBusObject& object) {
  return BuildBusFromObject(object);
}
inline bool WriteBranchBusSettings(const AudioBus& bus, std::string& text,
                                   std::vector<TLink>& objects) {
  return SaveBusSettings(bus, text, objects);
}

}  // namespace soundengine
