// Mixer graphs as real AudioBusses and Values objects in the scene batch's
// test world (tests/support/TestWorld.h), built through the database
// adapter; and an offline renderer that plays a graph into a float array as
// a voice does (the top bus's gain and the voice gain applied), without
// OpenAL.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/Thread.h"
#include "foundation/TextConvert.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/DatabaseBusAdapter.h"
#include "sound/graph/GraphBuild.h"
#include "sound/graph/RenderBuffers.h"
#include "tests/support/TestWorld.h"

namespace soundtest {

class TGraphWorld {
 public:
  TGraphWorld() : graph(world.Game()) {
    world.Game().GetTable(soundengine::kAudioBussesTableIndex, mBuses);
    world.Game().GetTable(soundengine::kValuesTableIndex, mValues);
  }

  // A Values object with these ValueFloat, ValueInt, ValueRandomMin and
  // ValueRandomMax (the float last: a Values object keeps its int and float
  // forms of the value together).
  TPelObjRef Value(float value, int32_t integer = 0, int32_t minimum = 0, int32_t maximum = 1) {
    TPellucineObject* object = mValues->CreateObject(nullptr, -1, false, false);
    object->SetInt(fid::ValueRandomMin, minimum, ENotifyMode::Never);
    object->SetInt(fid::ValueRandomMax, maximum, ENotifyMode::Never);
    object->SetInt(fid::ValueInt, integer, ENotifyMode::Never);
    object->SetFloat(fid::ValueFloat, value, ENotifyMode::Never);
    return TPelObjRef::FromObject(object);
  }

  // An AudioBusses object of `type` with the settings text (stored form:
  // apostrophes), a child of `parent` (a top bus of the game without one),
  // linking `linked` in that order ("sx" positions).
  TPelObjRef Bus(int32_t type, const std::string& settings, const TPelObjRef& parent = TPelObjRef(),
                 const std::vector<TPelObjRef>& linked = {}) {
    TPellucineObject* owner = parent.Get() ? parent.Get() : world.gameObject.Get();
    const int32_t field = parent.Get() ? fid::AudioBusLinks : fid::GameAudioMixLinks;
    TPellucineObject* bus = mBuses->CreateObject(owner, field, false, false);
    bus->SetInt(fid::AudioBusType, type, ENotifyMode::Never);
    bus->SetString(fid::AudioBusSettings, FromUtf8(settings), ENotifyMode::Never);
    TPellucineObjectList list;
    for (const TPelObjRef& l : linked) list.Add(l.Get());
    if (!linked.empty()) bus->SetLinks(fid::AudioBusLinkedObjects, list, false);
    return TPelObjRef::FromObject(bus);
  }

  std::unique_ptr<soundengine::AudioBus> Build(const TPelObjRef& top) {
    soundengine::DatabaseBusObject object(top.Get(), &graph);
    return soundengine::BuildBusFromObject(object);
  }

  TTestWorld world;
  soundengine::DatabaseGraph graph;

 private:
  TTable* mBuses = nullptr;
  TTable* mValues = nullptr;
};

// Plays `top` for `values` values (or until it ends) in requests of
// `request`, under the render lock, each request scaled by the top bus's
// Gain and `voiceGain`.
inline std::vector<float> RenderOffline(soundengine::AudioBus& top, size_t values, float voiceGain = 1.0f,
                                        int32_t request = 2048) {
  soundengine::PrepareMixer();
  TMutexLocker lock(soundengine::RenderLock());
  std::vector<float> out;
  std::vector<float> block(static_cast<size_t>(request));
  while (out.size() < values) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(request), values - out.size()));
    std::fill(block.begin(), block.end(), 0.0f);
    const int32_t got = top.Render(block.data(), n);
    const float gain = top.Gain * voiceGain;
    for (int32_t i = 0; i < got; ++i) out.push_back(block[static_cast<size_t>(i)] * gain);
    if (got < n) break;
  }
  return out;
}

// The RMS of the left channel of interleaved stereo over [first, first + frames).
inline double LeftRms(const std::vector<float>& v, size_t first, size_t frames) {
  double sum = 0;
  size_t n = 0;
  for (size_t f = first; f < first + frames && 2 * f < v.size(); ++f, ++n) sum += double(v[2 * f]) * v[2 * f];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace soundtest
