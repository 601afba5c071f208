/*
 * Implements a counted handle that passes calls on to its data object and gives fixed answers when
 * it holds none. Nearly all forwarders go through Answer or Tell, which test the pointer once and
 * then invoke the object's method. Results returned by reference or pointer fall back on
 * function-local statics, so they stay valid after the call. Raw object pointers coming back from
 * the object are wrapped by FromPointer or Assign, which take a reference of their own. Comparison
 * is separate and works on ids and table indexes.
 */
#include "database/ObjRef.h"

#include "database/PellucineObject.h"

#include <functional>
#include <utility>

namespace {

// Shared neutral answers of a null handle, created on first use.
const TLink& EmptyLink() {
  // Callers get a reference to this one shared object, so it has to outlive every handle; a local
  // would dangle.
  static const TLink link;
  return link;
}
const TCompactString& EmptyName() {
  static const TCompactString name;
  return name;
}
const TCompactString& EmptyStringRef() {
  static const TCompactString text;
  return text;
}
const TPoint* ZeroPoint() {
  static const TPoint point;
  return &point;
}
const TRect* ZeroRect() {
  static const TRect rect;
  return &rect;
}
const TSprite* DefaultSprite() {
  static const TSprite sprite;
  return &sprite;
}
const TTextLanguageList& EmptyTextLanguages() {
  static const TTextLanguageList list;
  return list;
}

}  // namespace

TPelObjRef::TPelObjRef() = default;
TPelObjRef::TPelObjRef(const TPelObjRef& other) = default;
TPelObjRef::TPelObjRef(TPelObjRef&& other) noexcept = default;
TPelObjRef& TPelObjRef::operator=(const TPelObjRef& other) = default;
TPelObjRef& TPelObjRef::operator=(TPelObjRef&& other) noexcept = default;
TPelObjRef::~TPelObjRef() = default;

TPelObjRef TPelObjRef::FromPointer(TPellucineObject* object) {
  TPelObjRef ref;
  ref.Assign(object);
  return ref;
}

void TPelObjRef::Assign(TPellucineObject* object) { mObject.Reset(object); }
void TPelObjRef::Reset() { mObject.Reset(); }
// The temporary copy adds a reference and Detach gives it up without releasing it, so the added
// reference passes to the caller while this handle keeps its own.
TPellucineObject* TPelObjRef::GetWithRef() const { return TRefPtr<TPellucineObject>(mObject).Detach(); }

namespace {

bool SameObject(const TPellucineObject& a, const TPellucineObject& b) {
  // Any-objects are settled before the ids are looked at: one equals another any-object and
  // nothing else.
  if (a.IsAnyObject() || b.IsAnyObject()) return a.IsAnyObject() && b.IsAnyObject();
  const int32_t ida = a.GetObjectId(), idb = b.GetObjectId();
  // This returns true only when both ids are -1. Ids 5 and -1 differ, as do 5 and 6; 5 and 5 go on
  // to the table check, since an id alone does not identify an object across tables.
  if (ida == -1 || idb == -1 || ida != idb) return ida == -1 && idb == -1;
  return a.GetTableIndex() == b.GetTableIndex();
}

}  // namespace

bool TPelObjRef::operator==(const TPelObjRef& other) const {
  // Handles to the same object, or two null ones, are settled here without reading the object.
  // After the next line both pointers can be dereferenced.
  if (this == &other || mObject == other.mObject) return true;
  if (!mObject || !other.mObject) return false;
  return SameObject(*mObject, *other.mObject);
}

bool TPelObjRef::IsSameAs(const TPellucineObject* object) const {
  if (!object) return !mObject;
  // Unlike operator==, a null handle matches an object with id -1 here. The reverse does not hold:
  // a null pointer matches only a null handle, not a handle to an emptied object.
  if (!mObject) return object->GetObjectId() == -1;
  return SameObject(*mObject, *object);
}

bool TPelObjRef::IsEmpty() const { return !mObject || mObject->IsEmpty(); }
bool TPelObjRef::IsAnyObject() const { return mObject && mObject->IsAnyObject(); }
TPellucine* TPelObjRef::GetDatabase() const { return mObject ? mObject->GetDatabase() : nullptr; }
const TLink& TPelObjRef::GetIdLink() const { return mObject ? mObject->GetIdLink() : EmptyLink(); }

// ---- forwarders ------------------------------------------------------------------
//
// Every forwarder is one call of Answer (a result; `neutral` for a null handle)
// or Tell (no result; nothing for a null handle).

namespace {

// R decides how the result travels. Callers returning a reference name it explicitly, because
// deduction would give a plain value and the caller would return a reference to a temporary. A
// nullptr neutral also needs R spelled out, as it would deduce as nullptr_t. The neutral is an
// argument and so is evaluated even when there is an object; keep it cheap and free of side
// effects.
template <typename R, typename Method, typename... Args>
R Answer(TPellucineObject* object, R neutral, Method method, Args&&... args) {
  if (!object) return neutral;
  return static_cast<R>(std::invoke(method, *object, std::forward<Args>(args)...));
}

// For methods whose result, if there is one, is dropped.
template <typename Method, typename... Args>
void Tell(TPellucineObject* object, Method method, Args&&... args) {
  if (object) std::invoke(method, *object, std::forward<Args>(args)...);
}

using O = TPellucineObject;

}  // namespace

// ---- getters ---------------------------------------------------------------------

#define PEL_FORWARD_GETTER(Name, Result, Neutral) \
  Result TPelObjRef::Name(int32_t f) const { return Answer<Result>(Get(), Neutral, &O::Name, f); }
// Defines one getter for each row of the list in ObjRef.h, which also declares them. A new row
// needs a method of the same name on the object, and its neutral must be visible here, as
// EmptyStringRef() and ZeroPoint() are.
PEL_HANDLE_VALUE_GETTERS(PEL_FORWARD_GETTER)
#undef PEL_FORWARD_GETTER

#define PEL_FORWARD_LIST_GETTER(Name, List, Count) \
  Count TPelObjRef::Name(int32_t f, List& out) const { return Answer(Get(), Count{0}, &O::Name, f, out); }
PEL_TYPED_LIST_GETTERS(PEL_FORWARD_LIST_GETTER)
#undef PEL_FORWARD_LIST_GETTER

const TStringList* TPelObjRef::GetPathListRef(int32_t f) const {
  return Answer<const TStringList*>(Get(), nullptr, &O::GetPathListRef, f);
}
const TTextLanguageList& TPelObjRef::GetTextLanguagesRef(int32_t f) const {
  return Answer<const TTextLanguageList&>(Get(), EmptyTextLanguages(), &O::GetTextLanguagesRef, f);
}
int32_t TPelObjRef::GetListCount(int32_t f) const { return Answer(Get(), 0, &O::GetListCount, f); }
int32_t TPelObjRef::GetFieldKind(int32_t f) const { return Answer(Get(), -1, &O::GetFieldKind, f); }
int32_t TPelObjRef::GetLinkTable(int32_t f) const { return Answer(Get(), -2, &O::GetLinkTable, f); }
const TCompactString& TPelObjRef::GetName() const {
  return Answer<const TCompactString&>(Get(), EmptyName(), &O::GetName);
}
std::u16string TPelObjRef::GetNameWithParents(int32_t count) const {
  return Answer(Get(), std::u16string(), &O::GetNameWithParents, count);
}
int32_t TPelObjRef::GetOrder() const { return Answer(Get(), -1, &O::GetOrder); }
int32_t TPelObjRef::GetParentField() const { return Answer(Get(), -1, &O::GetParentField); }
int32_t TPelObjRef::GetLastModified() const { return Answer(Get(), -1, &O::GetLastModified); }
int64_t TPelObjRef::MemorySize(bool) const { return Answer(Get(), int64_t{0}, &O::MemorySize); }

// ---- links -----------------------------------------------------------------------

TPelObjRef TPelObjRef::GetParent() const { return FromPointer(Answer<O*>(Get(), nullptr, &O::GetParent)); }
// The object answers with a raw pointer; FromPointer adds the reference the returned handle will
// release, and turns nullptr into a null handle.
TPelObjRef TPelObjRef::GetLinkedObject(int32_t f) const {
  return FromPointer(Answer<O*>(Get(), nullptr, &O::GetLinkedObject, f));
}
bool TPelObjRef::GetLinks(int32_t f, bool sortByOrder, TPellucineObjectList& out) const {
  return Answer(Get(), false, &O::GetLinks, f, sortByOrder, out);
}
bool TPelObjRef::GetLinksOrdered(int32_t f, TPellucineObjectList& out) const {
  return Answer(Get(), false, &O::GetLinksSortedByOrder, f, out);
}
std::vector<TPelObjRef> TPelObjRef::GetLinkedObjectsOrdered(int32_t f) const {
  TPellucineObjectList links;
  // The result can be ignored: a null handle leaves links empty, and the returned vector is then
  // empty too.
  GetLinksOrdered(f, links);
  std::vector<TPelObjRef> objects;
  // Each handle takes its own reference, so the objects stay held after the local list is gone.
  for (TPellucineObject* raw : links) objects.push_back(FromPointer(raw));
  return objects;
}
int32_t TPelObjRef::GetMaxOrder(int32_t f) const { return Answer(Get(), 0, &O::GetMaxOrder, f); }
void TPelObjRef::GetChildren(TPellucineObjectList& out) const { Tell(Get(), &O::GetChildren, out); }
void TPelObjRef::GetReferrers(TPellucineObjectList& out, std::vector<int32_t>& fieldIds) const {
  Tell(Get(), &O::GetReferrers, out, fieldIds);
}

namespace {

// `out` holds what was found; it is left alone when nothing is.
bool Found(TPellucineObject* found, TPelObjRef& out) {
  if (!found) return false;
  out.Assign(found);
  return true;
}

}  // namespace

// A null handle and a failed search both reach Found as nullptr, so the caller sees false and an
// unchanged out in either case.
bool TPelObjRef::FindLinkedByName(const std::u16string& name, int32_t f, TPelObjRef& out) const {
  return Found(Answer<O*>(Get(), nullptr, &O::FindLinkedByName, name, f), out);
}
bool TPelObjRef::FindLinkedByNameNoCase(const std::u16string& name, int32_t f, TPelObjRef& out) const {
  return Found(Answer<O*>(Get(), nullptr, &O::FindLinkedByNameNoCase, name, f), out);
}
bool TPelObjRef::GetFieldsLinkingTo(const TPelObjRef& other, std::vector<int32_t>& fieldIds,
                                    std::vector<bool>& isList, std::vector<bool>& isChild) const {
  // Answer tests only this handle, and the other object is dereferenced to pass it on, so it needs
  // its own test. The three output vectors are untouched when it fails.
  if (!other.mObject) return false;
  return Answer(Get(), false, &O::GetFieldsLinkingTo, *other.mObject, fieldIds, isList, isChild);
}

// ---- setters ---------------------------------------------------------------------

#define PEL_FORWARD_SETTER(Name, Type)                                                     \
  bool TPelObjRef::Name(int32_t f, Type value, ENotifyMode notifyMode) {                   \
    return Answer(Get(), false, static_cast<bool (O::*)(int32_t, Type, ENotifyMode)>(&O::Name), f, value, \
                  notifyMode);                                                              \
  }
// The cast in each setter picks one overload by its exact signature; a bare &O::SetString would be
// ambiguous, since the object has more than one form of it.
PEL_TYPED_SETTERS(PEL_FORWARD_SETTER)
#undef PEL_FORWARD_SETTER
bool TPelObjRef::SetString(int32_t f, TCompactString&& value, ENotifyMode notifyMode) {
  // std::move here is only a cast. With a null handle the object's method is not called, so the
  // caller's value still holds its text after the false result.
  return Answer(Get(), false, static_cast<bool (O::*)(int32_t, TCompactString&&, ENotifyMode)>(&O::SetString), f,
                std::move(value), notifyMode);
}

bool TPelObjRef::SetLink(int32_t f, const TPelObjRef& other, bool notify) {
  // A null other handle supplies the shared (-1, -1) link, so no separate branch is needed to
  // empty the field.
  return Answer(Get(), false, &O::SetLink, f, other.GetIdLink(), notify);
}
bool TPelObjRef::SetLinks(int32_t f, const TPellucineObjectList& objects, bool notify) {
  return Answer(Get(), false, &O::SetLinks, f, objects, notify);
}
bool TPelObjRef::SetLinkToAny(int32_t f, bool notify) { return Answer(Get(), false, &O::SetLinkToAny, f, notify); }
bool TPelObjRef::ClearLink(int32_t f, bool notify) { return Answer(Get(), false, &O::ClearLink, f, notify); }
bool TPelObjRef::RemoveLink(int32_t f, const TLink& link, bool notify) {
  return Answer(Get(), false, &O::RemoveLinkValue, f, link, notify, true);
}
void TPelObjRef::SetParentLink(const TLink& link) { Tell(Get(), &O::SetParentLink, link); }
bool TPelObjRef::SetName(const std::u16string& name) {
  // Each of the three SetName forms casts to its own signature, so text that was passed to be
  // moved does not end up in the copying overload.
  return Answer(Get(), false, static_cast<bool (O::*)(const std::u16string&)>(&O::SetName), name);
}
bool TPelObjRef::SetName(const TCompactString& name) {
  return Answer(Get(), false, static_cast<bool (O::*)(const TCompactString&)>(&O::SetName), name);
}
bool TPelObjRef::SetName(TCompactString&& name) {
  return Answer(Get(), false, static_cast<bool (O::*)(TCompactString&&)>(&O::SetName), std::move(name));
}
void TPelObjRef::SetTemporary(bool temporary) { Tell(Get(), &O::SetTemporary, temporary); }
void TPelObjRef::SetLastModified(int32_t revision) { Tell(Get(), &O::SetLastModified, revision); }
void TPelObjRef::TouchLastModified() { Tell(Get(), &O::TouchLastModified); }
bool TPelObjRef::Move(EMoveKind direction) { return Answer(Get(), false, &O::Move, direction); }
void TPelObjRef::CopyFromObject(const TPelObjRef& other, bool withName, const std::vector<int32_t>* filter) {
  // Tell guards only the receiving handle, so the source is tested here. A null filter is passed
  // on as it is.
  if (other.mObject) Tell(Get(), &O::CopyFromObject, other.mObject.Get(), withName, filter);
}
void TPelObjRef::NotifyFieldChanged(int32_t f, const TLink* link) { Tell(Get(), &O::NotifyFieldChanged, f, link); }
void TPelObjRef::AttachScriptObject(TEventHandlerInterface* handler, bool scriptOwned) {
  Tell(Get(), &O::AttachHandler, handler, scriptOwned);
}
void TPelObjRef::DetachScriptObject(TEventHandlerInterface* handler) {
  Tell(Get(), &O::DetachScriptObject, handler);
}

void TPelObjRef::DeleteObject() {
  // Needed because the call below goes through the detached pointer without a further test. Detach
  // empties the handle before Delete runs, so code reached from Delete already finds it null, and
  // its destructor does not release the same reference again.
  if (!mObject) return;
  // Delete gives up the reference this handle held.
  mObject.Detach()->Delete(true, false, true);
}
