/*
 * Turns an audio bus object and the objects linked below it into a tree of nodes, depth first.
 * Each object's text is fetched or filled from a template, decoded and parsed into a node, which
 * gets its name and id before its children are built and attached. One vector of ancestor links
 * travels down the recursion and stops cycles and runaway depth. Buses and mixers follow the same
 * steps but differ in templates and in the children they accept.
 */
#include "sound/graph/GraphBuild.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioBusObject.h"
#include "sound/graph/AudioMixer.h"

namespace soundengine {

namespace {

// Graphs are a few levels deep; the bound only keeps a corrupt chain of
// links from exhausting the stack.
constexpr size_t kMaxGraphDepth = 256;

std::string Describe(const IAudioBusObject& object) {
  return "'" + object.GetName() + "' (id: " + std::to_string(object.GetIdLink().objectId) + ")";
}

// The object's settings text, with the template stored first when it is
// empty. Empty when there is neither.
std::u16string SettingsWithTemplate(IAudioBusObject& object, const std::u16string& templateText) {
  std::u16string settings = object.GetSettings();
  if (settings.empty() && !templateText.empty()) {
    // This changes the object itself, so a build is not read-only.
    object.SetSettings(templateText);
    settings = templateText;
  }
  return settings;
}

// True when `object` may be built below `path` (the links of its ancestors).
bool MayDescend(const IAudioBusObject& object, const std::vector<TLink>& path) {
  const TLink self = object.GetIdLink();
  // Only ancestors count, not everything built so far: if A links to B and C and both link to D, D
  // is built twice, since the path is A, C on the second visit.
  if (std::find(path.begin(), path.end(), self) != path.end()) {
    PEL_LOG_WARNING(u"Mixer graph: audio bus %s links back to one of its parents; the link is left out",
                    FromUtf8(Describe(object)).c_str());
    return false;
  }
  // The path already holds the root, so a child is refused once 256 ancestors stand above it.
  if (path.size() >= kMaxGraphDepth) {
    PEL_LOG_WARNING(u"Mixer graph: audio bus %s lies more than %d levels deep; it is left out",
                    FromUtf8(Describe(object)).c_str(), static_cast<int>(kMaxGraphDepth));
    return false;
  }
  return true;
}

std::unique_ptr<AudioBus> BuildBus(IAudioBusObject& object, std::vector<TLink>& path) {
  const std::u16string settings = SettingsWithTemplate(object, DefaultBusSettings(object.GetBusType()));
  const std::string what = "audio bus " + Describe(object);
  // Reached when the field is empty and the type has no template, as for mixer and effect types.
  if (settings.empty()) {
    PEL_LOG_WARNING(u"Mixer graph: %s has no settings", FromUtf8(what).c_str());
    return nullptr;
  }
  std::unique_ptr<AudioBus> bus =
      CreateBusFromText(DecodeSettingsText(settings), object.GetLinkedObjects(), object.GetDatabase(), what);
  // A node that fails to parse takes its whole subtree with it, as its children are never visited.
  if (!bus) return nullptr;
  bus->Name = object.GetName();
  bus->ObjectId = object.GetIdLink().objectId;

  // Pushed before the children are checked, so an object that links to itself is caught as well.
  path.push_back(object.GetIdLink());
  for (auto& child : object.GetChildren(true)) {
    if (!child || !MayDescend(*child, path)) continue;
    bus->AddChild(BuildBus(*child, path));
  }
  path.pop_back();
  return bus;
}

std::unique_ptr<AudioMixer> BuildMixer(IAudioBusObject& object, std::vector<TLink>& path) {
  const std::u16string settings = SettingsWithTemplate(object, DefaultMixerSettings(object.GetBusType()));
  const std::string what = "audio mixer " + Describe(object);
  // No check for empty text is needed, because every type has a mixer template.
  std::unique_ptr<AudioMixer> mixer =
      CreateMixerFromText(DecodeSettingsText(settings), object.GetLinkedObjects(), object.GetDatabase(), what);
  if (!mixer) return nullptr;
  mixer->Name = object.GetName();
  mixer->ObjectId = object.GetIdLink().objectId;

  path.push_back(object.GetIdLink());
  for (auto& child : object.GetChildren(false)) {
    // The type test comes first, so linked objects of other types, effects included, are passed
    // over without a warning.
    if (!child || child->GetBusType() != kAudioBusMixer || !MayDescend(*child, path)) continue;
    mixer->AddChild(BuildMixer(*child, path));
  }
  path.pop_back();
  return mixer;
}

}  // namespace

// Templates are in stored form and pass through DecodeSettingsText like any other text:
// {'type':'mix'} becomes {"type":"mix"}.
std::u16string DefaultBusSettings(int32_t busType) {
  switch (busType) {
    case kAudioBusMix: return u"[{'type':'mix'}]";
    case kAudioBusRandom: return u"[{'type':'random'}]";
    case kAudioBusSound: return u"[{'type':'sound'}]";
    case kAudioBusSync: return u"[{'type':'sync'}]";
    case kAudioBusSwitch: return u"[{'type':'switch'}]";
    case kAudioBusGen: return u"[{'type':'gen'}]";
    default: return std::u16string();
  }
}

std::u16string DefaultMixerSettings(int32_t busType) {
  return busType == kAudioBusEffect ? u"[{'type':'effect'}]" : u"[{'type':'mixer'}]";
}

std::unique_ptr<AudioBus> BuildBusFromObject(IAudioBusObject& object) {
  std::vector<TLink> path;
  return BuildBus(object, path);
}

std::unique_ptr<AudioMixer> BuildMixerFromObject(IAudioBusObject& object) {
  std::vector<TLink> path;
  return BuildMixer(object, path);
}

}  // namespace soundengine
