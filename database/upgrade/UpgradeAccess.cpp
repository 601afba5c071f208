/*
 * Gives the upgrade steps one small set of calls for reaching objects, links and tables of the
 * database. The link, move, copy and delete helpers test their object with IsLive first, so a null
 * or empty one reads as nothing, and a write to it is dropped or returns false. Steps can
 * therefore chain calls, such as Parent into LinkedObject, without checks in between. For links
 * the notify mode shrinks to a flag that only Never turns off.
 */
#include "database/internal/UpgradeAccess.h"

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/Table.h"
#include "database/Texts.h"
#include "database/TypeGroup.h"
#include "foundation/TextConvert.h"

namespace pel_upgrade {

TObjList AllObjects(TPellucine& db, int32_t table) {
  TObjList list;
  db.GetAllObjects(table, list, false);
  return list;
}

int32_t ObjectCount(TPellucine& db, int32_t table) { return db.GetObjectCount(table); }

TObj* Game(TPellucine& db) { return db.GetGameObject(); }

bool IsLive(const TObj* o) { return o && !o->IsEmpty(); }

// -2 stands for no object, because -1 already means the Game's table in the savegame upgrade.
int32_t TableOf(const TObj* o) { return o ? o->GetTableIndex() : -2; }

bool IsSame(const TObj* a, const TObj* b) {
  if (!a || !b) return a == b;
  return a->IsSameAs(*b);
}

// A target that reports IsAnyObject counts as no link, like an unset field. The result can still
// be an empty object, so callers that need a live one test IsLive.
TObj* LinkedObject(const TObj* o, int32_t field) {
  if (!IsLive(o)) return nullptr;
  TObj* target = o->GetLinkedObject(field);
  return target && !target->IsAnyObject() ? target : nullptr;
}

TObjList GetLinks(const TObj* o, int32_t field, bool ordered) {
  TObjList list;
  if (!IsLive(o)) return list;
  if (ordered) o->GetLinksSortedByOrder(field, list);
  else o->GetLinks(field, false, list);
  return list;
}

TLinkValue LinkValue(const TObj* o, int32_t field) {
  if (!IsLive(o)) return TLinkValue();
  return o->GetLink(field);
}

// Hands a child from one link field to another of the same object without deleting it. Nothing
// happens unless the source field holds a child link with a target.
void MoveChildLink(TObj* o, int32_t from, int32_t to) {
  if (!IsLive(o)) return;
  void* fromSlot = o->GetValue(from, eFieldLink);
  void* toSlot = o->GetValue(to, eFieldLink);
  if (!fromSlot || !toSlot) return;
  TLinkValue& source = AsLinkValue(fromSlot);
  TObj* child = LinkedObject(o, from);
  if (!source.IsChild() || !child) return;
  // Whatever the target field held goes the usual way (an old child of its
  // own is deleted, a plain link loses its record) before it takes over.
  o->ClearLink(to, false);
  AsLinkValue(toSlot) = TLinkValue::ForField(source.link, to, true);
  // Reset directly and not through ClearLink, which would delete the child that the target field
  // now owns.
  source = TLinkValue();
  child->SetParentField(to);
  // The slots were written without the setters, so the change has to be marked by hand.
  if (TPellucine* db = o->GetDatabase()) db->SetModified(true);
  o->MarkModified();
}

bool SetLink(TObj* o, int32_t field, const TObj* target, ENotifyMode notifyMode) {
  if (!IsLive(o)) return false;
  // A null or empty target stores an empty link.
  const TLink link = IsLive(target) ? target->GetIdLink() : TLink();
  return o->SetLink(field, link, notifyMode != ENotifyMode::Never);
}

bool ClearLink(TObj* o, int32_t field) { return IsLive(o) && o->ClearLink(field, true); }

bool SetLinks(TObj* o, int32_t field, const TObjList& targets, ENotifyMode notifyMode) {
  return IsLive(o) && o->SetLinks(field, targets, notifyMode != ENotifyMode::Never);
}

TObj* Parent(const TObj* o) { return IsLive(o) ? o->GetParent() : nullptr; }

TObj* CreateObject(TPellucine& db, int32_t table, TObj* parent, int32_t parentField) {
  return db.CreateObject(table, TPelObjRef::FromPointer(parent), parentField, true).Get();
}

void DeleteObject(TObj* o) {
  if (!IsLive(o)) return;
  TPelObjRef::FromPointer(o).DeleteObject();
}

bool MoveObject(TObj* o, EMoveKind kind) { return IsLive(o) && o->Move(kind); }

TObj* CopyObjectTree(TPellucine& db, TObj* source, TObj* parent, int32_t parentField) {
  if (!IsLive(source)) return nullptr;
  return db.CopyObjectTree(source, parent, parentField, false);
}

void CopyFields(TObj* target, const TObj* source) {
  if (IsLive(target) && IsLive(source)) target->CopyFromObject(source, false, nullptr);
}

void ClearTable(TPellucine& db, int32_t table) {
  TTable* t = nullptr;
  if (db.GetTable(table, t) && t) t->Clear();
}

void FreeAllExternalFields(TPellucine& db) { db.FreeAllExternalFields(); }

bool TableHasField(TPellucine& db, int32_t table, int32_t field) {
  const TTypeGroup* group = db.GetTableTypeGroup(table);
  return group && group->FindField(field) != nullptr;
}

std::u16string TableSingularName(TPellucine& db, int32_t table) {
  return FromUtf8(db.GetTableSingularName(table, false));
}

std::u16string TextInCurrentLanguage(const TObj* text) { return GetTextInCurrentLanguage(text); }

}  // namespace pel_upgrade
