#include "database/ObjRef.h"

#include "database/PellucineObject.h"

namespace {

// Shared neutral answers of a null handle, created on first use.
const TLink& EmptyLink() {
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
TPellucineObject* TPelObjRef::GetWithRef() const { return TRefPtr<TPellucineObject>(mObject).Detach(); }

namespace {

bool SameObject(const TPellucineObject& a, const TPellucineObject& b) {
  if (a.IsAnyObject() || b.IsAnyObject()) return a.IsAnyObject() && b.IsAnyObject();
  const int32_t ida = a.GetObjectId(), idb = b.GetObjectId();
  if (ida == -1 || idb == -1 || ida != idb) return ida == -1 && idb == -1;
  return a.GetTableIndex() == b.GetTableIndex();
}

}  // namespace

bool TPelObjRef::operator==(const TPelObjRef& other) const {
  if (this == &other || mObject == other.mObject) return true;
  if (!mObject || !other.mObject) return false;
  return SameObject(*mObject, *other.mObject);
}

bool TPelObjRef::IsSameAs(const TPellucineObject* object) const {
  if (!object) return !mObject;
  if (!mObject) return object->GetObjectId() == -1;
  return SameObject(*mObject, *object);
}

bool TPelObjRef::IsEmpty() const { return !mObject || mObject->IsEmpty(); }
bool TPelObjRef::IsAnyObject() const { return mObject && mObject->IsAnyObject(); }
TPellucine* TPelObjRef::GetDatabase() const { return mObject ? mObject->GetDatabase() : nullptr; }
const TLink& TPelObjRef::GetIdLink() const { return mObject ? mObject->GetIdLink() : EmptyLink(); }

// ---- getters ---------------------------------------------------------------------

bool TPelObjRef::GetBool(int32_t f) const { return mObject ? mObject->GetBool(f) : false; }
int32_t TPelObjRef::GetInt(int32_t f) const { return mObject ? mObject->GetInt(f) : -1; }
float TPelObjRef::GetFloat(int32_t f) const { return mObject ? mObject->GetFloat(f) : 0.0f; }
std::u16string TPelObjRef::GetString(int32_t f) const {
  return mObject ? mObject->GetString(f) : std::u16string();
}
const TCompactString& TPelObjRef::GetStringRef(int32_t f) const {
  return mObject ? mObject->GetStringRef(f) : EmptyStringRef();
}
std::u16string TPelObjRef::GetPath(int32_t f) const {
  return mObject ? mObject->GetPath(f) : std::u16string();
}
const TPoint* TPelObjRef::GetPoint(int32_t f) const { return mObject ? mObject->GetPoint(f) : ZeroPoint(); }
const TRect* TPelObjRef::GetRect(int32_t f) const { return mObject ? mObject->GetRect(f) : ZeroRect(); }
const TSprite* TPelObjRef::GetSprite(int32_t f) const {
  return mObject ? mObject->GetSprite(f) : DefaultSprite();
}
int64_t TPelObjRef::GetBoolList(int32_t f, TBoolList& out) const {
  return mObject ? mObject->GetBoolList(f, out) : 0;
}
int32_t TPelObjRef::GetIntList(int32_t f, TIntList& out) const {
  return mObject ? mObject->GetIntList(f, out) : 0;
}
int32_t TPelObjRef::GetFloatList(int32_t f, TFloatList& out) const {
  return mObject ? mObject->GetFloatList(f, out) : 0;
}
int32_t TPelObjRef::GetPointList(int32_t f, TPointList& out) const {
  return mObject ? mObject->GetPointList(f, out) : 0;
}
int32_t TPelObjRef::GetRectList(int32_t f, TRectList& out) const {
  return mObject ? mObject->GetRectList(f, out) : 0;
}
int32_t TPelObjRef::GetStringList(int32_t f, TStringList& out) const {
  return mObject ? mObject->GetStringList(f, out) : 0;
}
int32_t TPelObjRef::GetPathList(int32_t f, TStringList& out) const {
  return mObject ? mObject->GetPathList(f, out) : 0;
}
int32_t TPelObjRef::GetSpriteList(int32_t f, TSpriteList& out) const {
  return mObject ? mObject->GetSpriteList(f, out) : 0;
}
int32_t TPelObjRef::GetTextLanguages(int32_t f, TTextLanguageList& out) const {
  return mObject ? mObject->GetTextLanguages(f, out) : 0;
}
const TStringList* TPelObjRef::GetPathListRef(int32_t f) const {
  return mObject ? mObject->GetPathListRef(f) : nullptr;
}
const TTextLanguageList& TPelObjRef::GetTextLanguagesRef(int32_t f) const {
  return mObject ? mObject->GetTextLanguagesRef(f) : EmptyTextLanguages();
}
int32_t TPelObjRef::GetListCount(int32_t f) const { return mObject ? mObject->GetListCount(f) : 0; }
int32_t TPelObjRef::GetFieldKind(int32_t f) const { return mObject ? mObject->GetFieldKind(f) : -1; }
int32_t TPelObjRef::GetLinkTable(int32_t f) const { return mObject ? mObject->GetLinkTable(f) : -2; }
const TCompactString& TPelObjRef::GetName() const { return mObject ? mObject->GetName() : EmptyName(); }
std::u16string TPelObjRef::GetNameWithParents(int32_t count) const {
  return mObject ? mObject->GetNameWithParents(count) : std::u16string();
}
int32_t TPelObjRef::GetOrder() const { return mObject ? mObject->GetOrder() : -1; }
int32_t TPelObjRef::GetParentField() const { return mObject ? mObject->GetParentField() : -1; }
int32_t TPelObjRef::GetLastModified() const { return mObject ? mObject->GetLastModified() : -1; }
int64_t TPelObjRef::MemorySize(bool) const { return mObject ? mObject->MemorySize() : 0; }

// ---- links -----------------------------------------------------------------------

TPelObjRef TPelObjRef::GetParent() const {
  return mObject ? FromPointer(mObject->GetParent()) : TPelObjRef();
}
TPelObjRef TPelObjRef::GetLinkedObject(int32_t f) const {
  return mObject ? FromPointer(mObject->GetLinkedObject(f)) : TPelObjRef();
}
bool TPelObjRef::GetLinks(int32_t f, bool sortByOrder, TPellucineObjectList& out) const {
  return mObject && mObject->GetLinks(f, sortByOrder, out);
}
bool TPelObjRef::GetLinksOrdered(int32_t f, TPellucineObjectList& out) const {
  return mObject && mObject->GetLinksSortedByOrder(f, out);
}
int32_t TPelObjRef::GetMaxOrder(int32_t f) const { return mObject ? mObject->GetMaxOrder(f) : 0; }
void TPelObjRef::GetChildren(TPellucineObjectList& out) const {
  if (mObject) mObject->GetChildren(out);
}
void TPelObjRef::GetReferrers(TPellucineObjectList& out, std::vector<int32_t>& fieldIds) const {
  if (mObject) mObject->GetReferrers(out, fieldIds);
}
bool TPelObjRef::FindLinkedByName(const std::u16string& name, int32_t f, TPelObjRef& out) const {
  TPellucineObject* found = mObject ? mObject->FindLinkedByName(name, f) : nullptr;
  if (!found) return false;
  out.Assign(found);
  return true;
}
bool TPelObjRef::FindLinkedByNameNoCase(const std::u16string& name, int32_t f, TPelObjRef& out) const {
  TPellucineObject* found = mObject ? mObject->FindLinkedByNameNoCase(name, f) : nullptr;
  if (!found) return false;
  out.Assign(found);
  return true;
}
bool TPelObjRef::GetFieldsLinkingTo(const TPelObjRef& other, std::vector<int32_t>& fieldIds,
                                    std::vector<bool>& isList, std::vector<bool>& isChild) const {
  if (!mObject || !other.mObject) return false;
  return mObject->GetFieldsLinkingTo(*other.mObject, fieldIds, isList, isChild);
}

// ---- setters ---------------------------------------------------------------------

#define PEL_FORWARD_SETTER(Name, Type)                                     \
  bool TPelObjRef::Name(int32_t f, Type value, ENotifyMode notifyMode) {       \
    return mObject && mObject->Name(f, value, notifyMode);                 \
  }
PEL_FORWARD_SETTER(SetBool, bool)
PEL_FORWARD_SETTER(SetInt, int32_t)
PEL_FORWARD_SETTER(SetFloat, float)
PEL_FORWARD_SETTER(SetString, const std::u16string&)
PEL_FORWARD_SETTER(SetString, const TCompactString&)
PEL_FORWARD_SETTER(SetPath, const std::u16string&)
PEL_FORWARD_SETTER(SetPoint, const TPoint&)
PEL_FORWARD_SETTER(SetRect, const TRect&)
PEL_FORWARD_SETTER(SetSprite, const TSprite&)
PEL_FORWARD_SETTER(SetBoolList, const TBoolList&)
PEL_FORWARD_SETTER(SetIntList, const TIntList&)
PEL_FORWARD_SETTER(SetFloatList, const TFloatList&)
PEL_FORWARD_SETTER(SetPointList, const TPointList&)
PEL_FORWARD_SETTER(SetRectList, const TRectList&)
PEL_FORWARD_SETTER(SetStringList, const TStringList&)
PEL_FORWARD_SETTER(SetPathList, const TStringList&)
PEL_FORWARD_SETTER(SetSpriteList, const TSpriteList&)
PEL_FORWARD_SETTER(SetTextLanguages, const TTextLanguageList&)
#undef PEL_FORWARD_SETTER

bool TPelObjRef::SetLink(int32_t f, const TPelObjRef& other, bool notify) {
  return mObject && mObject->SetLink(f, other.GetIdLink(), notify);
}
bool TPelObjRef::SetLinks(int32_t f, const TPellucineObjectList& objects, bool notify) {
  return mObject && mObject->SetLinks(f, objects, notify);
}
bool TPelObjRef::SetLinkToAny(int32_t f, bool notify) { return mObject && mObject->SetLinkToAny(f, notify); }
bool TPelObjRef::ClearLink(int32_t f, bool notify) { return mObject && mObject->ClearLink(f, notify); }
bool TPelObjRef::RemoveLink(int32_t f, const TLink& link, bool notify) {
  return mObject && mObject->RemoveLinkValue(f, link, notify, true);
}
void TPelObjRef::SetParentLink(const TLink& link) {
  if (mObject) mObject->SetParentLink(link);
}
bool TPelObjRef::SetName(const std::u16string& name) { return mObject && mObject->SetName(name); }
bool TPelObjRef::SetName(const TCompactString& name) { return mObject && mObject->SetName(name); }
void TPelObjRef::SetTemporary(bool temporary) {
  if (mObject) mObject->SetTemporary(temporary);
}
void TPelObjRef::SetLastModified(int32_t revision) {
  if (mObject) mObject->SetLastModified(revision);
}
void TPelObjRef::TouchLastModified() {
  if (mObject) mObject->TouchLastModified();
}
bool TPelObjRef::Move(EMoveKind direction) { return mObject && mObject->Move(direction); }
void TPelObjRef::CopyFromObject(const TPelObjRef& other, bool withName, const std::vector<int32_t>* filter) {
  if (mObject && other.mObject) mObject->CopyFromObject(other.mObject.Get(), withName, filter);
}
void TPelObjRef::NotifyFieldChanged(int32_t f, const TLink* link) {
  if (mObject) mObject->NotifyFieldChanged(f, link);
}
void TPelObjRef::AttachScriptObject(TEventHandlerInterface* handler, bool scriptOwned) {
  if (mObject) mObject->AttachHandler(handler, scriptOwned);
}
void TPelObjRef::DetachScriptObject(TEventHandlerInterface* handler) {
  if (mObject) mObject->DetachScriptObject(handler);
}

void TPelObjRef::DeleteObject() {
  if (!mObject) return;
  // Delete gives up the reference this handle held.
  mObject.Detach()->Delete(true, false, true);
}
