// Plain in-memory AudioBusses objects for the mixer-graph tests, and a
// capture of warning and error log lines.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/Link.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/Log.h"
#include "sound/graph/AudioBusObject.h"

namespace graphtest {

using soundengine::IAudioBusObject;
using soundengine::IGraphDatabase;

// The tables the graph's links point into.
inline constexpr int32_t V = soundengine::kValuesTableIndex;
inline constexpr int32_t B = soundengine::kAudioBussesTableIndex;

struct BusRecord {
  std::string name;
  int32_t type = 0;
  std::u16string settings;
  std::vector<TLink> linked;
  std::vector<int32_t> children;  // ids of AudioBusses records
  int32_t order = 0;
  int setCalls = 0;
};

// Bus records in plain memory; the Values objects the graph links are real
// objects of a database of its own (the graph holds handles to them), made
// with the ids the tests name.
class FakeDatabase : public IGraphDatabase {
 public:
  FakeDatabase() { game.GetTable(soundengine::kValuesTableIndex, mValues); }

  std::map<int32_t, BusRecord> buses;

  // The Values object `id`, made when missing.
  TPellucineObject* Value(int32_t id) {
    TPellucineObject* object = game.GetObject(TLink(id, soundengine::kValuesTableIndex));
    if (!object || object->IsEmpty()) object = mValues->AppendObjectWithId(id);
    return object;
  }
  // A Values object with ValueFloat `value` (which a Values object mirrors
  // into ValueInt).
  TPelObjRef FloatValue(int32_t id, float value) {
    TPellucineObject* object = Value(id);
    values.insert(id);
    object->SetFloat(fid::ValueFloat, value, ENotifyMode::Never);
    return TPelObjRef::FromObject(object);
  }
  // A Values object with ValueInt, ValueRandomMin and ValueRandomMax.
  TPelObjRef IntValue(int32_t id, int32_t value, int32_t minimum, int32_t maximum) {
    TPellucineObject* object = Value(id);
    object->SetInt(fid::ValueRandomMin, minimum, ENotifyMode::Never);
    object->SetInt(fid::ValueRandomMax, maximum, ENotifyMode::Never);
    object->SetInt(fid::ValueInt, value, ENotifyMode::Never);
    return TPelObjRef::FromObject(object);
  }
  TPelObjRef Ref(int32_t id) { return TPelObjRef::FromObject(Value(id)); }

  // Ids "sid" may name; the linked objects always resolve.
  std::set<int32_t> values;

  TLink FindObject(int32_t tableIndex, int32_t objectId) override {
    if (tableIndex == soundengine::kValuesTableIndex && values.count(objectId))
      return TLink(objectId, tableIndex);
    if (tableIndex == soundengine::kAudioBussesTableIndex && buses.count(objectId))
      return TLink(objectId, tableIndex);
    PEL_LOG_ERROR(u"Can't find object %ld in table %d", static_cast<long>(objectId), tableIndex);
    return TLink();
  }
  TPelObjRef GetObjectRef(const TLink& link) override {
    if (link.tableIndex != soundengine::kValuesTableIndex || link.objectId < 0) return TPelObjRef();
    return Ref(link.objectId);
  }
  std::unique_ptr<IAudioBusObject> GetBusObject(const TLink& link) override;

  TPellucineGame game;

 private:
  TTable* mValues = nullptr;
};

class BusHandle : public IAudioBusObject {
 public:
  BusHandle(FakeDatabase& db, int32_t id) : mDb(db), mId(id) {}
  BusRecord& Record() const { return mDb.buses.at(mId); }

  TLink GetIdLink() const override { return TLink(mId, soundengine::kAudioBussesTableIndex); }
  std::string GetName() const override { return Record().name; }
  int32_t GetBusType() const override { return Record().type; }
  std::u16string GetSettings() const override { return Record().settings; }
  void SetSettings(const std::u16string& text) override {
    if (Record().settings == text) return;
    Record().settings = text;
    ++Record().setCalls;
  }
  std::vector<TLink> GetLinkedObjects() const override { return Record().linked; }
  std::vector<std::unique_ptr<IAudioBusObject>> GetChildren(bool byOrderNumber) const override {
    std::vector<int32_t> ids;
    for (int32_t id : Record().children)
      if (mDb.buses.count(id)) ids.push_back(id);
    if (byOrderNumber)
      std::stable_sort(ids.begin(), ids.end(),
                       [&](int32_t a, int32_t b) { return mDb.buses.at(a).order < mDb.buses.at(b).order; });
    std::vector<std::unique_ptr<IAudioBusObject>> out;
    for (int32_t id : ids) out.push_back(std::make_unique<BusHandle>(mDb, id));
    return out;
  }
  IGraphDatabase* GetDatabase() const override { return &mDb; }

 private:
  FakeDatabase& mDb;
  int32_t mId;
};

inline std::unique_ptr<IAudioBusObject> FakeDatabase::GetBusObject(const TLink& link) {
  if (link.tableIndex != soundengine::kAudioBussesTableIndex || !buses.count(link.objectId)) return nullptr;
  return std::make_unique<BusHandle>(*this, link.objectId);
}

// Counts warning and error lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    Lines().clear();
    SetLogLevel(3);
    SetLogErrorHook([](int, const char* line) { Lines().push_back(line); });
  }
  ~LogCapture() { SetLogErrorHook(nullptr); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  size_t Count() const { return Lines().size(); }
  bool Contains(const std::string& part) const {
    for (const auto& l : Lines())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace graphtest
