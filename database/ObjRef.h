// TPelObjRef: the handle through which the engine reaches a data object. It
// holds one reference to its object and forwards to the object's operations;
// a null handle calls nothing and answers a fixed neutral value (-1 for
// numbers that count or identify, 0/false/empty otherwise, see each group).
//
// A null handle and a handle to the database's empty object (id -1) are both
// empty, but compare unequal: only IsSameAs treats them alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/FieldValue.h"
#include "database/Link.h"
#include "database/Modes.h"
#include "foundation/RefPtr.h"

class TCompactString;
class TEventHandlerInterface;
class TPellucine;
class TPellucineObject;
class TPellucineObjectList;

class TPelObjRef {
 public:
  // Defined beside the object type, which the reference count needs.
  TPelObjRef();
  TPelObjRef(const TPelObjRef& other);
  TPelObjRef(TPelObjRef&& other) noexcept;
  TPelObjRef& operator=(const TPelObjRef& other);
  TPelObjRef& operator=(TPelObjRef&& other) noexcept;
  ~TPelObjRef();

  // Both take a reference; FromObject wants an object.
  static TPelObjRef FromObject(TPellucineObject* object) { return FromPointer(object); }
  static TPelObjRef FromPointer(TPellucineObject* object);

  // Lets go of the held object, then holds `object` (or nothing).
  void Assign(TPellucineObject* object);
  void Reset();
  TPellucineObject* Get() const { return mObject.Get(); }
  // With one reference added for the caller (who must Release it).
  TPellucineObject* GetWithRef() const;

  // Same object, or both null; any-objects equal each other; otherwise ids
  // and table indexes must agree, and two emptied objects are equal.
  bool operator==(const TPelObjRef& other) const;
  bool operator!=(const TPelObjRef& other) const { return !(*this == other); }
  // The same comparison with an object; a null handle equals the objects
  // whose id is -1.
  bool IsSameAs(const TPellucineObject* object) const;
  bool IsEmpty() const;
  bool IsAnyObject() const;
  TPellucine* GetDatabase() const;
  // (-1, -1) for a null handle.
  const TLink& GetIdLink() const;

  // ---- getters: the object's, forwarded; a null handle gives false, -1,
  // 0.0, empty texts, zero point/rect, default sprite, 0 counts ----
  // The answer of a null handle for each value getter (names in ObjRef.cpp).
#define PEL_HANDLE_VALUE_GETTERS(X)                                   \
  X(GetBool, bool, false)                                             \
  X(GetInt, int32_t, -1)                                              \
  X(GetFloat, float, 0.0f)                                            \
  X(GetString, std::u16string, std::u16string())                      \
  X(GetStringRef, const TCompactString&, EmptyStringRef())            \
  X(GetPath, std::u16string, std::u16string())                        \
  X(GetPoint, const TPoint*, ZeroPoint())                             \
  X(GetRect, const TRect*, ZeroRect())                                \
  X(GetSprite, const TSprite*, DefaultSprite())
#define PEL_DECLARE_HANDLE_GETTER(Name, Result, Neutral) Result Name(int32_t fieldId) const;
  PEL_HANDLE_VALUE_GETTERS(PEL_DECLARE_HANDLE_GETTER)
  // Copy into `out` and answer the count; a null handle leaves `out` alone.
  PEL_TYPED_LIST_GETTERS(PEL_DECLARE_LIST_GETTER)
  // Null for a null handle.
  const TStringList* GetPathListRef(int32_t fieldId) const;
  const TTextLanguageList& GetTextLanguagesRef(int32_t fieldId) const;
  int32_t GetListCount(int32_t fieldId) const;
  int32_t GetFieldKind(int32_t fieldId) const;  // -1
  int32_t GetLinkTable(int32_t fieldId) const;  // -2
  const TCompactString& GetName() const;
  std::u16string GetNameWithParents(int32_t count) const;
  int32_t GetOrder() const;           // -1
  int32_t GetParentField() const;     // -1
  int32_t GetLastModified() const;    // -1
  int64_t MemorySize(bool flag = false) const;

  // ---- links: null handle gives null handles, false, 0, nothing appended ----
  TPelObjRef GetParent() const;
  TPelObjRef GetLinkedObject(int32_t fieldId) const;
  bool GetLinks(int32_t fieldId, bool sortByOrder, TPellucineObjectList& out) const;
  bool GetLinksOrdered(int32_t fieldId, TPellucineObjectList& out) const;
  // The linked objects in ascending order number; none for a null handle.
  std::vector<TPelObjRef> GetLinkedObjectsOrdered(int32_t fieldId) const;
  int32_t GetMaxOrder(int32_t fieldId) const;  // 0
  void GetChildren(TPellucineObjectList& out) const;
  void GetReferrers(TPellucineObjectList& out, std::vector<int32_t>& fieldIds) const;
  // `out` is left alone when nothing is found.
  bool FindLinkedByName(const std::u16string& name, int32_t fieldId, TPelObjRef& out) const;
  bool FindLinkedByNameNoCase(const std::u16string& name, int32_t fieldId, TPelObjRef& out) const;
  bool GetFieldsLinkingTo(const TPelObjRef& other, std::vector<int32_t>& fieldIds,
                          std::vector<bool>& isList, std::vector<bool>& isChild) const;

  // ---- setters: false (or nothing) for a null handle ----
  // SetBool, SetInt, SetFloat, SetString (two forms), SetPath, SetPoint, SetRect,
  // SetSprite and the list setters, as listed in FieldValue.h.
  PEL_TYPED_SETTERS(PEL_DECLARE_TYPED_SETTER)
  // Takes the text over instead of copying it.
  bool SetString(int32_t fieldId, TCompactString&& value, ENotifyMode notifyMode);

  // The other handle's object link; a null other handle empties the field.
  bool SetLink(int32_t fieldId, const TPelObjRef& other, bool notify);
  bool SetLinks(int32_t fieldId, const TPellucineObjectList& objects, bool notify);
  bool SetLinkToAny(int32_t fieldId, bool notify);
  bool ClearLink(int32_t fieldId, bool notify);
  // Removes the link from a link or link-list field; a removed child is
  // deleted with its subtree.
  bool RemoveLink(int32_t fieldId, const TLink& link, bool notify);
  void SetParentLink(const TLink& link);
  bool SetName(const std::u16string& name);
  bool SetName(const TCompactString& name);
  bool SetName(TCompactString&& name);
  void SetTemporary(bool temporary);
  void SetLastModified(int32_t revision);
  void TouchLastModified();
  // 0 one up, 1 one down, 2 to the start, 3 to the end among its siblings.
  bool Move(EMoveKind direction);
  // The other handle's object's values (and with `withName` its name);
  // nothing when either handle is null.
  void CopyFromObject(const TPelObjRef& other, bool withName, const std::vector<int32_t>* filter = nullptr);
  void NotifyFieldChanged(int32_t fieldId, const TLink* link);
  void AttachScriptObject(TEventHandlerInterface* handler, bool scriptOwned);
  void DetachScriptObject(TEventHandlerInterface* handler);
  // Deletes the object (and what it owns) from the database; the handle's
  // reference goes with it and the handle becomes null. Other handles keep
  // the emptied object (id -1).
  void DeleteObject();

 private:
  TRefPtr<TPellucineObject> mObject;
};
