// What the mixer-graph builders need to know of the game data: one AudioBusses
// object (IAudioBusObject) and the lookups of the database that holds it
// (IGraphDatabase).
//
// The builders work only through these two interfaces, so that they do not
// depend on how data objects are reached. The player implements them with a
// thin adapter over the object handle (TPelObjRef): GetIdLink, GetName,
// GetInt(AudioBusType), GetStringRef / SetString(AudioBusSettings, mode 1),
// GetLinks(AudioBusLinkedObjects / AudioBusLinks, sort flag), and the table
// lookup TTable::GetObjectById for ids; tests use plain records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/Link.h"
#include "database/ObjRef.h"

namespace soundengine {

// Table indices the graph refers to by id ("sid").
inline constexpr int32_t kValuesTableIndex = 20;
inline constexpr int32_t kAudioBussesTableIndex = 37;

// AudioBusType (field 829) values.
enum AudioBusTypeValue : int32_t {
  kAudioBusMix = 0,
  kAudioBusMixer = 1,
  kAudioBusRandom = 2,
  kAudioBusSound = 3,
  kAudioBusSync = 4,
  kAudioBusSwitch = 5,
  kAudioBusEffect = 6,
  kAudioBusGen = 7,
};

class IAudioBusObject;

class IGraphDatabase {
 public:
  virtual ~IGraphDatabase() = default;
  // The link of object `objectId` in table `tableIndex`, or an empty link when
  // the table holds no such object. Like the database's own lookup, an
  // implementation logs "Can't find object %ld in table %s" for a missing id.
  virtual TLink FindObject(int32_t tableIndex, int32_t objectId) = 0;
  // A handle to the object a link names (a Values object the graph reads
  // its game values from); a null handle for an empty or unknown link.
  virtual TPelObjRef GetObjectRef(const TLink& link) = 0;
  // The AudioBusses object a link names (a mixer send's target), null for
  // an empty or unknown link.
  virtual std::unique_ptr<IAudioBusObject> GetBusObject(const TLink& link) = 0;
};

// One AudioBusses object.
class IAudioBusObject {
 public:
  virtual ~IAudioBusObject() = default;

  // The object's link (object id, table index).
  virtual TLink GetIdLink() const = 0;
  // The object's name, UTF-8.
  virtual std::string GetName() const = 0;
  // AudioBusType (829).
  virtual int32_t GetBusType() const = 0;
  // AudioBusSettings (831), as stored (apostrophes in place of double quotes).
  virtual std::u16string GetSettings() const = 0;
  // Stores AudioBusSettings with notify mode 1 (write and notify only when
  // the text differs).
  virtual void SetSettings(const std::u16string& text) = 0;
  // AudioBusLinkedObjects (881): the objects that resolve, in stored order.
  virtual std::vector<TLink> GetLinkedObjects() const = 0;
  // AudioBusLinks (830): the child buses that resolve, in stored order or,
  // with `byOrderNumber`, sorted by the objects' order numbers.
  virtual std::vector<std::unique_ptr<IAudioBusObject>> GetChildren(bool byOrderNumber) const = 0;
  // The database for "sid" lookups and game values; may be null, in which
  // case references by id stay empty.
  virtual IGraphDatabase* GetDatabase() const = 0;
};

}  // namespace soundengine
