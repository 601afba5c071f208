// The mixer-graph builders over the game database: AudioBusses data objects
// seen as IAudioBusObject, the database as IGraphDatabase, and the
// implementation of the database's audio-bus upgrade slot on top of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/AudioBusUpgrade.h"
#include "database/ObjRef.h"
#include "sound/graph/AudioBusObject.h"

class TPellucine;
struct TServices;

namespace soundengine {

class DatabaseGraph : public IGraphDatabase {
 public:
  explicit DatabaseGraph(TPellucine& db) : mDb(db) {}
  // Logs "Can't find object %ld in table %s" for an id the table lacks.
  TLink FindObject(int32_t tableIndex, int32_t objectId) override;
  TPelObjRef GetObjectRef(const TLink& link) override;
  std::unique_ptr<IAudioBusObject> GetBusObject(const TLink& link) override;

 private:
  TPellucine& mDb;
};

// One AudioBusses object; holds a reference to it. The graph is shared by
// a bus and the children it hands out and must outlive them.
class DatabaseBusObject : public IAudioBusObject {
 public:
  DatabaseBusObject(TPellucineObject* bus, DatabaseGraph* graph);

  TLink GetIdLink() const override;
  std::string GetName() const override;
  int32_t GetBusType() const override;
  std::u16string GetSettings() const override;
  void SetSettings(const std::u16string& text) override;
  std::vector<TLink> GetLinkedObjects() const override;
  std::vector<std::unique_ptr<IAudioBusObject>> GetChildren(bool byOrderNumber) const override;
  IGraphDatabase* GetDatabase() const override { return mGraph; }

 private:
  TPelObjRef mBus;
  DatabaseGraph* mGraph;
};

// Rebuilds a bus's settings through its graph node: mixer and effect buses
// (types 1 and 6) as mixers, every other type as a branch.
class DatabaseBusUpgrader : public TAudioBusUpgrader {
 public:
  bool RebuildSettings(TPellucineObject& bus, std::string& settingsUtf8, std::vector<TLink>& objects) override;
};

// Puts one process-wide DatabaseBusUpgrader into the audioBusUpgrader slot
// of the services record (foundation/Services.h).
void AddSoundServices(TServices& services);

}  // namespace soundengine
