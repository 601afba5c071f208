// A small database for the copy, merge and table-writing tests: the Game
// table owning scenes, a Scenes table (index 0) owning objects, and an
// Objects table (index 1) whose objects own further objects.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/FieldDescriptor.h"
#include "database/internal/FieldDictionary.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/XmlNames.h"
#include "tests/database/DatabaseTestSupport.h"

namespace pel_copy_test {

// Field ids come from the dictionary (fid::), except this one of the test's
// own: an int of the Texts table.
inline constexpr int32_t kTextSomething = 211;

using pel_test::kScenes;
using pel_test::kObjects;
inline constexpr int32_t kTexts = 14;

inline void AddField(TTypeGroup& group, int32_t id, int32_t kind) {
  TFieldDescriptor d;
  d.InitFull(id, kind, 0, -1, -1, -1, -1, -2);
  group.AddField(d);
}

// Element and attribute names come from the dictionary.
inline void EnsureFieldNamesRegistered() { BuildFieldNameDictionary(); }

class TCopyTestDatabase : public TPellucine {
 public:
  // With `withTexts`, a Texts table (index 14) whose objects the scenes own.
  explicit TCopyTestDatabase(bool withTexts = false) : TPellucine(std::make_unique<TTypeGroup>(nullptr, fid::Game, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    TTypeGroup* game = GetGameTypeGroup();
    game->ResetForVersion(199, 199);
    AddField(*game, fid::GameSceneLinks, eFieldLinkList);

    auto scenes = std::make_unique<TTypeGroup>(this, fid::Scene, kScenes, 0, -1, -1, -1, -1);
    scenes->ResetForVersion(199, 199);
    AddField(*scenes, fid::SceneContinueMusic, eFieldBool);
    AddField(*scenes, fid::CDTrack, eFieldInt);
    AddField(*scenes, fid::SceneBackgroundMusic, eFieldPath);
    AddField(*scenes, fid::SceneScrollableArea, eFieldRect);
    AddField(*scenes, fid::SceneSavegameAreas, eFieldRectList);
    AddField(*scenes, fid::SceneObjects, eFieldLinkList);
    AddField(*scenes, fid::SceneCursor, eFieldLink);
    if (withTexts) AddField(*scenes, fid::SceneActions, eFieldLinkList);

    auto objects = std::make_unique<TTypeGroup>(this, fid::Object, kObjects, 0, -1, -1, -1, -1);
    objects->ResetForVersion(199, 199);
    AddField(*objects, fid::ObjectDirection, eFieldInt);
    AddField(*objects, fid::ObjectPosition, eFieldPoint);
    AddField(*objects, fid::ObjectAnimations, eFieldLinkList);
    AddField(*objects, fid::ObjectSprite, eFieldLink);
    AddField(*objects, fid::ObjectCondition, eFieldLink);

    ReserveTables(withTexts ? kTexts + 1 : 2);
    AddTable(fid::Scenes, kScenes, u"eScenes", u"Scene", u"Scenes", std::move(scenes), -1, 0);
    AddTable(fid::Objects, kObjects, u"eObjects", u"Object", u"Objects", std::move(objects), -1, 0);
    if (withTexts) {
      auto texts = std::make_unique<TTypeGroup>(this, fid::Text, kTexts, 0, -1, -1, -1, -1);
      texts->ResetForVersion(199, 199);
      AddField(*texts, kTextSomething, eFieldInt);
      AddTable(fid::Texts, kTexts, u"eTexts", u"Text", u"Texts", std::move(texts), -1, 0);
    }
    CreateGameObject();
  }
  ~TCopyTestDatabase() { Clear(); }
  void BuildSchema(int32_t) override {}

  TTable& Table(int32_t index) { return *GetTableByIndex(index); }
  // A new object under `parent` in `field` (no parent: a root object).
  TPellucineObject* Make(int32_t table, TPellucineObject* parent, int32_t field, const char16_t* name) {
    TPellucineObject* o = Table(table).CreateObject(parent, field, false, false);
    o->SetName(name);
    return o;
  }
  TPellucineObject* Scene(const char16_t* name) {
    return Make(kScenes, GetGameObject(), fid::GameSceneLinks, name);
  }
  TPellucineObject* Find(int32_t table, int32_t id) { return Table(table).FindById(id); }
};

// Names of the objects of a link list, by ascending order number.
inline std::vector<std::u16string> OrderedNames(TPellucineObject* holder, int32_t field) {
  TPellucineObjectList list;
  holder->GetLinksSortedByOrder(field, list);
  std::vector<std::u16string> names;
  for (TPellucineObject* o : list) names.push_back(o->GetName().ToWString());
  return names;
}

}  // namespace pel_copy_test
