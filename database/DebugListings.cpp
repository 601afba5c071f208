/*
 * Turns the scenes, conditions, characters and values of a database into readable text lines. Each
 * public function passes ListTable a table index, a header, a text for the empty case and a
 * callback that formats one object. ListTable gathers and sorts the objects and calls the callback
 * for each. Lines are appended to the caller's vector, which is never cleared, so several listings
 * can be collected in one.
 */
#include "database/DebugListings.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/CompactString.h"
#include "foundation/Format.h"

namespace {

using TLines = std::vector<std::u16string>;
using TObjectLines = void (*)(TLines& lines, const TPellucineObject& object);

const char16_t* TrueFalse(bool value) { return value ? u"True" : u"False"; }

// The listing frame every table shares: the empty line, or the header and
// each object's lines in name order.
void ListTable(TLines& lines, TPellucine& database, int32_t tableIndex, const char16_t* header,
               const char16_t* emptyLine, TObjectLines objectLines) {
  TPellucineObjectList objects;
  database.GetAllObjects(tableIndex, objects, false);
  std::vector<const TPellucineObject*> sorted;
  // Null entries are dropped before the empty test, so a list with nothing but nulls yields the
  // empty line and no header.
  for (const TPellucineObject* object : objects)
    if (object != nullptr) sorted.push_back(object);
  if (sorted.empty()) {
    lines.emplace_back(emptyLine);
    return;
  }
  lines.emplace_back(header);
  // Only the local pointers are sorted; the database keeps its order. Objects with equal names
  // stay in the order GetAllObjects delivered them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TPellucineObject* a, const TPellucineObject* b) {
    return TCompactString::Compare(a->GetName(), b->GetName()) < 0;
  });
  for (const TPellucineObject* object : sorted) objectLines(lines, *object);
}

// Appends two text lines and an empty one that separates the blocks. The doubled percent sign in
// the format prints a single one, as in Brightness: 80%.
void SceneLines(TLines& lines, const TPellucineObject& scene) {
  const std::u16string name = scene.GetName().ToWString();
  lines.push_back(FormatString(u"Scene: \"%s\" (Id: %d), %s, Brightness: %d%%", name.c_str(),
                               scene.GetObjectId(),
                               scene.GetBool(fid::SceneIsMenu) ? u"Menu" : u"Playable Scene",
                               scene.GetInt(fid::SceneBrightness)));
  const std::u16string music = scene.GetPath(fid::SceneBackgroundMusic);
  lines.push_back(FormatString(u"Background Music: %s, Volume: %d, Balance: %d", music.c_str(),
                               scene.GetInt(fid::SceneMusicVolume), scene.GetInt(fid::SceneMusicBalance)));
  lines.emplace_back();
}

// Shows the stored ConditionValue as it is. A combination is not evaluated here, so its line can
// differ from what EvaluateCondition returns. There is one line per condition and no separator.
void ConditionLines(TLines& lines, const TPellucineObject& condition) {
  const std::u16string name = condition.GetName().ToWString();
  lines.push_back(FormatString(u"Condition: \"%s\" (Id: %d), Value: %s", name.c_str(),
                               condition.GetObjectId(), TrueFalse(condition.GetBool(fid::ConditionValue))));
}

void CharacterLines(TLines& lines, const TPellucineObject& character) {
  const std::u16string name = character.GetName().ToWString();
  // A character without a scene gets an empty name and the id -1, so the line ends in Current
  // Scene: "" (Id: -1) and keeps its layout.
  const TPelObjRef scene = TPelObjRef::FromPointer(character.GetLinkedObject(fid::CharacterScene));
  const std::u16string sceneName = scene.IsEmpty() ? std::u16string() : scene.GetName().ToWString();
  const int32_t sceneId = scene.IsEmpty() ? -1 : scene.GetIdLink().objectId;
  lines.push_back(FormatString(u"Character: \"%s\" (Id: %d), Current Scene: \"%s\" (Id: %d)", name.c_str(),
                               character.GetObjectId(), sceneName.c_str(), sceneId));
  lines.push_back(FormatString(u"Active: %s, Visibility: %d%%", TrueFalse(character.GetBool(fid::CharacterActive)),
                               character.GetInt(fid::CharacterVisibility)));
  lines.emplace_back();
}

void ValueLines(TLines& lines, const TPellucineObject& value) {
  const std::u16string name = value.GetName().ToWString();
  lines.push_back(FormatString(u"Value: \"%s\" (Id: %d), Value: %d", name.c_str(), value.GetObjectId(),
                               value.GetInt(fid::ValueInt)));
}

}  // namespace

// A further table needs only a callback of the TObjectLines form and a call like this one; sorting
// and the empty case come with ListTable.
void ListAllScenes(TLines& lines, TPellucine& database) {
  ListTable(lines, database, eScenes, u"All Scenes:", u"This Game Has No Scenes", &SceneLines);
}

void ListAllConditions(TLines& lines, TPellucine& database) {
  ListTable(lines, database, eConditions, u"All Conditions:", u"This Game Has No Conditions", &ConditionLines);
}

void ListAllCharacters(TLines& lines, TPellucine& database) {
  ListTable(lines, database, eCharacters, u"All Characters:", u"This Game Has No Characters", &CharacterLines);
}

void ListAllValues(TLines& lines, TPellucine& database) {
  ListTable(lines, database, eValues, u"All Values:", u"This Game Has No Values", &ValueLines);
}
