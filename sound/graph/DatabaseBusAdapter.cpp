/*
 * Presents database records to the mixer-graph builders as bus objects, and rebuilds a bus's
 * settings by reading them into a node and writing that node back. The graph turns links into
 * objects, and each bus object passes its graph pointer on to the children it returns, so one
 * graph serves a whole build. AddSoundServices makes the rebuild reachable through the services
 * record.
 */
#include "sound/graph/DatabaseBusAdapter.h"

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "foundation/Services.h"
#include "sound/graph/AudioBus.h"
#include "sound/graph/AudioMixer.h"
#include "sound/graph/GraphBuild.h"

namespace soundengine {

// An unresolved id yields an empty link, so the reader stores an empty reference. TLink takes the
// object id first, the reverse of this method's parameters.
TLink DatabaseGraph::FindObject(int32_t tableIndex, int32_t objectId) {
  TPelObjRef found;
  if (!mDb.ResolveLink(TLink(objectId, tableIndex), found, true) || found.IsEmpty()) return TLink();
  return found.GetIdLink();
}

TPelObjRef DatabaseGraph::GetObjectRef(const TLink& link) {
  if (link.IsEmpty()) return TPelObjRef();
  TPellucineObject* object = mDb.GetObject(link);
  return object && !object->IsEmpty() ? TPelObjRef::FromObject(object) : TPelObjRef();
}

std::unique_ptr<IAudioBusObject> DatabaseGraph::GetBusObject(const TLink& link) {
  if (link.IsEmpty() || link.tableIndex != kAudioBussesTableIndex) return nullptr;
  TPellucineObject* object = mDb.GetObject(link);
  if (!object || object->IsEmpty()) return nullptr;
  return std::make_unique<DatabaseBusObject>(object, this);
}

DatabaseBusObject::DatabaseBusObject(TPellucineObject* bus, DatabaseGraph* graph)
    : mBus(TPelObjRef::FromPointer(bus)), mGraph(graph) {}

TLink DatabaseBusObject::GetIdLink() const { return mBus.GetIdLink(); }
std::string DatabaseBusObject::GetName() const { return mBus.GetName().CStr(); }
int32_t DatabaseBusObject::GetBusType() const { return mBus.GetInt(fid::AudioBusType); }
std::u16string DatabaseBusObject::GetSettings() const { return mBus.GetString(fid::AudioBusSettings); }
void DatabaseBusObject::SetSettings(const std::u16string& text) {
  mBus.SetString(fid::AudioBusSettings, text, ENotifyMode::IfChanged);
}

// Order matters: settings texts refer to these entries by position, so with links A and B an "sx"
// of 1 reads as B.
std::vector<TLink> DatabaseBusObject::GetLinkedObjects() const {
  TPellucineObjectList objects;
  mBus.GetLinks(fid::AudioBusLinkedObjects, false, objects);
  std::vector<TLink> links;
  for (TPellucineObject* o : objects)
    if (o) links.push_back(o->GetIdLink());
  return links;
}

std::vector<std::unique_ptr<IAudioBusObject>> DatabaseBusObject::GetChildren(bool byOrderNumber) const {
  TPellucineObjectList objects;
  if (byOrderNumber) mBus.GetLinksOrdered(fid::AudioBusLinks, objects);
  else mBus.GetLinks(fid::AudioBusLinks, false, objects);
  std::vector<std::unique_ptr<IAudioBusObject>> children;
  for (TPellucineObject* o : objects)
    if (o) children.push_back(std::make_unique<DatabaseBusObject>(o, mGraph));
  return children;
}

bool DatabaseBusUpgrader::RebuildSettings(TPellucineObject& bus, std::string& settingsUtf8,
                                          std::vector<TLink>& objects) {
  TPellucine* db = bus.GetDatabase();
  if (!db) return false;
  // The graph is declared before the bus object so that it is destroyed after the object pointing
  // to it.
  DatabaseGraph graph(*db);
  DatabaseBusObject object(&bus, &graph);
  const int32_t type = object.GetBusType();
  if (type == kAudioBusMixer || type == kAudioBusEffect) {
    const std::unique_ptr<AudioMixer> node = BuildMixerBusNode(object);
    // Children are built too, but only this bus's own keys are written.
    return node && node->WriteSettings(settingsUtf8, objects);
  }
  const std::unique_ptr<AudioBus> node = BuildBranchBusNode(object);
  return node && WriteBranchBusSettings(*node, settingsUtf8, objects);
}

void AddSoundServices(TServices& services) {
  // The services record keeps a bare pointer, so the upgrader is static to outlive this call.
  static DatabaseBusUpgrader upgrader;
  services.audioBusUpgrader = &upgrader;
}

}  // namespace soundengine
