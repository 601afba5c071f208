// Object paths: how scripts, the action runtime, the developer tools and
// savegames name objects of the game database by text.
//
//   link text    "(table,id)": a table index and an object id; "(-1,-1)"
//                names no object, "(-1,n)" the Game object, "(-2,-2)" the
//                any-object.
//   object path  a plural table name with the object's name in square
//                brackets ("Scenes[office]"), or "Game" without brackets,
//                then steps along link and link-list fields, each "." and a
//                field name, with "[name]" after a link-list field:
//                "Scenes[office].SceneConditions[door_open?]". A field name
//                may leave out the singular name of the current object's
//                table ("Conditions" on a scene) and may carry the leading
//                "P" of the field-id constants ("PSceneConditions").
//
// Names compare exactly; nothing is trimmed. The resolver works on the one
// database set by SetScriptHostDatabase at the script start (none: nothing
// resolves). Failures log their line (errors always, a missing object only
// when `warn` is set) and answer false. Main thread only.
#pragma once

#include <string>

#include "database/LinkText.h"

class TPelObjRef;
class TPellucine;
class TPellucineObject;

void SetScriptHostDatabase(TPellucine* database);
TPellucine* GetScriptHostDatabase();

// A link text or an object path. The empty text fails and leaves `object`
// as it is, so does "(-1,-1)" (which succeeds); any other failure leaves
// `object` null.
bool ResolveObjectPath(const std::u16string& text, TPelObjRef& object, bool warn);
// A path that begins with a table part ("Game" or "Plural[name]").
bool ResolveTablePath(const std::u16string& text, TPelObjRef& object, bool warn);
// Field steps (".Field", ".List[name]" ...) from the object `object` holds;
// `object` ends on the last object reached (null after an empty link).
bool ResolveFieldPath(const std::u16string& text, TPelObjRef& object, bool warn);

// The path of an object: with `full` false its table and name ("Game" for
// the Game object), with `full` set the way from the Game object, or from
// the topmost ancestor when the parents never reach it. An object the path
// could not name back (a name holding "[", "]" or ".", a name that another
// object reached the same way carries before it) gets its link text
// instead. Empty for a null handle or the empty object.
std::u16string BuildObjectPath(const TPelObjRef& object, bool full);

// The link text of the handle's object: "(-2,-2)" for the any-object,
// "(-1,-1)" for a null handle.
std::u16string ObjectPtrToText(const TPelObjRef& object);
// The same for an object (null: "(-1,-1)").
std::u16string ObjectToText(const TPellucineObject* object);
