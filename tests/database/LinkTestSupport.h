// A small database with three registered tables for the link, table and
// root tests: two "node" tables whose objects own children and hold plain
// links, and one table of active objects.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "tests/database/DatabaseTestSupport.h"

namespace pel_test {

// Table indexes: kScenes (fields 700..) and kObjects (fields 710..) of
// DatabaseTestSupport.h, and
inline constexpr int32_t kActive = 2;   // active objects, field 624

// Field ids of table kScenes (table kObjects: the same plus 10).
inline constexpr int32_t kChildList = 700;  // link list of owned objects
inline constexpr int32_t kLinkField = 701;  // one link (plain or child)
inline constexpr int32_t kRefList = 702;    // link list of plain references
inline constexpr int32_t kIntField = 703;
inline constexpr int32_t kObj = 10;              // offset of kObjects' fields
inline constexpr int32_t kActiveLink = 624;
inline constexpr int32_t kGameChildren = 730;  // the Game object's owned list

inline std::unique_ptr<TTypeGroup> MakeNodeGroup(TPellucine* db, int32_t nameId, int32_t groupId, int32_t base,
                                 bool componentLinks) {
  auto group = std::make_unique<TTypeGroup>(db, nameId, groupId, 2, -1, -1, -1, -1);
  group->ResetForVersion(199, 199);
  const int32_t kinds[] = {eFieldLinkList, eFieldLink, eFieldLinkList, eFieldInt};
  for (int32_t i = 0; i < 4; ++i) {
    TFieldDescriptor d;
    d.InitFull(base + i, kinds[i], 2, -1, -1, -1, -1, -2);
    group->AddField(d);
  }
  if (componentLinks) {
    TFieldDescriptor d;
    d.InitFull(fid::ComponentLinks, eFieldLinkList, 2, -1, -1, -1, -1, -2);
    group->AddField(d);
  }
  return group;
}

class TLinkTestDatabase : public TPellucine {
 public:
  TLinkTestDatabase() : TPellucine(MakeGameGroup(), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    TFieldDescriptor d;
    d.InitFull(kGameChildren, eFieldLinkList, 2, -1, -1, -1, -1, -2);
    GetGameTypeGroup()->ResetForVersion(199, 199);
    GetGameTypeGroup()->AddField(d);
    ReserveTables(3);
    AddTable(351, kScenes, u"eScenes", u"Scene", u"Scenes", MakeNodeGroup(this, 351, kScenes, 700, true),
             -1, 0);
    AddTable(105, kObjects, u"eObjects", u"Object", u"Objects",
             MakeNodeGroup(this, 105, kObjects, 710, false), -1, 0);
    auto active = std::make_unique<TTypeGroup>(this, 372, kActive, 1, -1, -1, -1, -1);
    active->ResetForVersion(199, 199);
    TFieldDescriptor link;
    link.InitFull(kActiveLink, eFieldLink, 2, -1, -1, -1, -1, -2);
    active->AddField(link);
    AddTable(372, kActive, u"eActiveTexts", u"ActiveText", u"ActiveTexts", std::move(active), kActiveLink, 0);
    CreateGameObject();
    SetModified(false);
  }
  void BuildSchema(int32_t) override {}
  using TPellucine::SetClearing;

  TTable& Table(int32_t index) { return *GetTableByIndex(index); }
  // A new object of a table under a parent (null: none).
  TPelObjRef Make(int32_t table, const TPelObjRef& parent = TPelObjRef(), int32_t field = -1,
                  const char* name = nullptr) {
    TPelObjRef object = CreateObject(table, parent, field, false);
    if (name) object.SetName(TCompactString(name));
    return object;
  }
  bool HasRecord(const TLink& from, const TLink& to, int32_t field) const {
    for (const TLinkRecord& r : GetLinkTable())
      if (r.from == from && r.to == to && r.fieldId == field) return true;
    return false;
  }

 private:
  static std::unique_ptr<TTypeGroup> MakeGameGroup() { return std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1); }
};

// Counts notifications and remembers what it was told.
class TRecordingHandler : public TEventHandlerInterface {
 public:
  struct TCall {
    int32_t fieldId;
    TPellucineObject* object;
  };
  std::vector<TCall> calls;
  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override {
    calls.push_back({fieldId, object});
  }
};

// Sets the run-time mode switch for one scope.
class TRuntimeModeScope {
 public:
  TRuntimeModeScope() { SetRuntimeModeSwitch(true); }
  ~TRuntimeModeScope() { SetRuntimeModeSwitch(false); }
};

inline std::vector<int32_t> Ids(const TPellucineObjectList& list) {
  std::vector<int32_t> ids;
  for (const TPellucineObject* o : list) ids.push_back(o ? o->GetObjectId() : -100);
  return ids;
}

}  // namespace pel_test
