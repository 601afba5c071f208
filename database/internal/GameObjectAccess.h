// Small reading and writing helpers over data objects that the schema
// callbacks, the text functions and the game database share. Pointers handed
// out are borrowed: the object's table (or a list the caller holds) keeps
// the object alive. Null and emptied objects answer null or nothing.
#pragma once

#include <cstdint>

#include "database/Link.h"

class TPellucine;
class TPellucineObject;
class TPellucineObjectList;

namespace pel_game {

// Null for a null object and for the database's empty object (id -1).
bool IsLive(const TPellucineObject* object);
// -1 for a null object, like the null handle's table index.
int32_t TableOf(const TPellucineObject* object);

// The object a link names in the object's database, or null (empty links,
// any-links and links to deleted objects).
TPellucineObject* Resolve(const TPellucineObject* holder, const TLink& link);
TPellucineObject* ParentOf(const TPellucineObject* object);
// The object a link field holds, or null.
TPellucineObject* LinkedObject(const TPellucineObject* holder, int32_t fieldId);
// Empties `out`, then appends every resolvable entry of a link list, in
// stored order or sorted by ascending order number.
void LinkedObjects(const TPellucineObject* holder, int32_t fieldId, bool byOrder,
                   TPellucineObjectList& out);

// A new object of the table owned by `owner` through the field, made the way
// a new object's callback makes its children: the child table's new-object
// callback runs, its state callback does not. Null when it cannot be made.
TPellucineObject* CreateChild(TPellucineObject* owner, int32_t tableIndex, int32_t fieldId);
// A plain link from the holder's link field to the target (null empties it).
bool SetLinkTo(TPellucineObject* holder, int32_t fieldId, const TPellucineObject* target);

}  // namespace pel_game
