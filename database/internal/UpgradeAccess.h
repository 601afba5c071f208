// The few database operations the data upgrades need beyond the typed field
// access of TPellucineObject: table walks, links, object creation, deletion,
// moves and copies. Kept in one place so the steps read as plain field
// logic. Pointers handed out are borrowed: the object's table (or a list
// the caller holds) keeps it alive.
#pragma once

#include <cstdint>
#include <string>

#include "database/PellucineObject.h"

class TPellucine;

namespace pel_upgrade {

using TObj = TPellucineObject;
using TObjList = TPellucineObjectList;

// Every object of a table in table order, taken once; objects created later
// are not in it, deleted ones stay as emptied objects.
TObjList AllObjects(TPellucine& db, int32_t table);
// -1 for a table that is not registered.
int32_t ObjectCount(TPellucine& db, int32_t table);
TObj* Game(TPellucine& db);

// Null for a null or emptied object.
bool IsLive(const TObj* o);
// Table index; -2 for a null object.
int32_t TableOf(const TObj* o);
// Same object (by id and table); two null pointers are the same.
bool IsSame(const TObj* a, const TObj* b);

// The object a link field resolves to, or null.
TObj* LinkedObject(const TObj* o, int32_t field);
// The resolvable entries of a link list, stored order or sorted by order
// number.
TObjList GetLinks(const TObj* o, int32_t field, bool ordered);
// The stored value of a link field; the empty value for a null object.
TLinkValue LinkValue(const TObj* o, int32_t field);
// Moves the child link of field `from` into the link field `to`, keeping the
// child owned (its parent field follows); `from` is left empty. Nothing is
// deleted.
void MoveChildLink(TObj* o, int32_t from, int32_t to);
// Link field := target (null empties it).
bool SetLink(TObj* o, int32_t field, const TObj* target, ENotifyMode notifyMode);
bool ClearLink(TObj* o, int32_t field);
bool SetLinks(TObj* o, int32_t field, const TObjList& targets, ENotifyMode notifyMode);
TObj* Parent(const TObj* o);

// A new object of a table under parent (null: none) in parentField, with the
// table's new-object callback run.
TObj* CreateObject(TPellucine& db, int32_t table, TObj* parent, int32_t parentField);
// Takes the object and its children out of their parents and tables.
void DeleteObject(TObj* o);
// 0 up, 1 down, 2 to the start, 3 to the end; false when it cannot move.
bool MoveObject(TObj* o, EMoveKind kind);
// A copy of source and everything it owns, under parent in parentField.
TObj* CopyObjectTree(TPellucine& db, TObj* source, TObj* parent, int32_t parentField);
// The field values of source into target; target keeps its name and
// children are not copied.
void CopyFields(TObj* target, const TObj* source);
// Deletes every object of a table. The link index forgets the plain links
// the objects held; links into them from elsewhere stay and no longer
// resolve.
void ClearTable(TPellucine& db, int32_t table);
// Frees the external field blocks of the Game and of every table's objects.
void FreeAllExternalFields(TPellucine& db);
// Whether the table's schema (-1 the Game) holds the field.
bool TableHasField(TPellucine& db, int32_t table, int32_t field);
std::u16string TableSingularName(TPellucine& db, int32_t table);
// The text of a Texts object in the current text language.
std::u16string TextInCurrentLanguage(const TObj* text);

}  // namespace pel_upgrade
