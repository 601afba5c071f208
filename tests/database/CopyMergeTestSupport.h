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

namespace pel_copy_test {

// Field ids and names of the field-name dictionary.
inline constexpr int32_t kGameSceneLinks = 117;       // Game: link list of scenes (children)
inline constexpr int32_t kSceneContinueMusic = 365;   // bool
inline constexpr int32_t kCDTrack = 133;              // int
inline constexpr int32_t kSceneBackgroundMusic = 132; // path
inline constexpr int32_t kSceneScrollableArea = 568;  // rect
inline constexpr int32_t kSceneSavegameAreas = 322;   // rect list
inline constexpr int32_t kSceneObjects = 136;         // link list of objects (children)
inline constexpr int32_t kSceneCursor = 293;          // plain link
inline constexpr int32_t kObjectDirection = 222;      // int
inline constexpr int32_t kObjectPosition = 339;       // point
inline constexpr int32_t kObjectAnimations = 176;     // link list of objects (children)
inline constexpr int32_t kObjectSprite = 170;         // plain link
inline constexpr int32_t kObjectCondition = 169;      // plain link

inline constexpr int32_t kSceneActions = 335;         // link list of texts (children), with texts only
inline constexpr int32_t kTextSomething = 211;       // int of the Texts table

inline constexpr int32_t kScenes = 0;
inline constexpr int32_t kObjects = 1;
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
  explicit TCopyTestDatabase(bool withTexts = false) : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    TTypeGroup* game = GetGameTypeGroup();
    game->ResetForVersion(199, 199);
    AddField(*game, kGameSceneLinks, eFieldLinkList);

    auto scenes = std::make_unique<TTypeGroup>(this, 129, kScenes, 0, -1, -1, -1, -1);
    scenes->ResetForVersion(199, 199);
    AddField(*scenes, kSceneContinueMusic, eFieldBool);
    AddField(*scenes, kCDTrack, eFieldInt);
    AddField(*scenes, kSceneBackgroundMusic, eFieldPath);
    AddField(*scenes, kSceneScrollableArea, eFieldRect);
    AddField(*scenes, kSceneSavegameAreas, eFieldRectList);
    AddField(*scenes, kSceneObjects, eFieldLinkList);
    AddField(*scenes, kSceneCursor, eFieldLink);
    if (withTexts) AddField(*scenes, kSceneActions, eFieldLinkList);

    auto objects = std::make_unique<TTypeGroup>(this, 163, kObjects, 0, -1, -1, -1, -1);
    objects->ResetForVersion(199, 199);
    AddField(*objects, kObjectDirection, eFieldInt);
    AddField(*objects, kObjectPosition, eFieldPoint);
    AddField(*objects, kObjectAnimations, eFieldLinkList);
    AddField(*objects, kObjectSprite, eFieldLink);
    AddField(*objects, kObjectCondition, eFieldLink);

    ReserveTables(withTexts ? kTexts + 1 : 2);
    AddTable(101, kScenes, u"eScenes", u"Scene", u"Scenes", std::move(scenes), -1, 0);
    AddTable(107, kObjects, u"eObjects", u"Object", u"Objects", std::move(objects), -1, 0);
    if (withTexts) {
      auto texts = std::make_unique<TTypeGroup>(this, 209, kTexts, 0, -1, -1, -1, -1);
      texts->ResetForVersion(199, 199);
      AddField(*texts, kTextSomething, eFieldInt);
      AddTable(115, kTexts, u"eTexts", u"Text", u"Texts", std::move(texts), -1, 0);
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
    return Make(kScenes, GetGameObject(), kGameSceneLinks, name);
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
