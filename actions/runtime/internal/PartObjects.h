// The objects the scene, character, text and sound commands read off their
// part and the Game object: the part's character or scene with the current
// one for an empty link, the part's path, and the action's name and id that
// their log lines give. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"

namespace part_objects {

// The character in `link`, or the game's current character.
inline TPelObjRef CharacterOrCurrent(const TActionPartCall& c, const TPelObjRef& link) {
  return link.IsEmpty() ? c.Game().GetLinkedObject(fid::GameCurrentCharacter) : link;
}
inline TPelObjRef CurrentScene(const TActionPartCall& c) { return c.Game().GetLinkedObject(fid::GameCurrentScene); }
// The scene in `link`, or the current scene.
inline TPelObjRef SceneOrCurrent(const TActionPartCall& c, const TPelObjRef& link) {
  return link.IsEmpty() ? CurrentScene(c) : link;
}
inline std::u16string Path(const TActionPartCall& c) { return c.Part().GetPath(fid::ActionPartPath); }

// The Action's name and id, as a refusal line gives them.
struct TActionNames {
  explicit TActionNames(const TActionPartCall& c)
      : name(c.Action().GetAction().GetName().ToWString()), id(c.Action().GetAction().GetIdLink().objectId) {}
  std::u16string name;
  int32_t id;
};

}  // namespace part_objects
