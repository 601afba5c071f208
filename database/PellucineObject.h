// TPellucineObject: one row of a table of the object database. An id, its
// table, its owner and place among the owner's children, a name, and one value
// per field of the table's type group. Header and current-version field
// values live in one block of the objects' pool (ObjectBlockPool, where the
// objects of one table lie side by side); fields that only an older data
// version has live in a separate external block while an upgrade needs them.
//
// Objects are reference-counted (atomically) and shared through handles and
// TPellucineObjectList. Every field write goes through SetValue, which
// compares, stores, marks the database modified and tells the attached
// handlers which field changed.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "database/FieldDescriptor.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Link.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/TypeGroup.h"
#include "foundation/CompactString.h"
#include "foundation/RefPtr.h"

class TEventHandlerInterface;
class TLinkKeyedMap;
class TPellucineObjectList;
class TPellucine;
class TProjectFileWriter;

// One difference found by TPellucineObject::CompareWith; field id -1 is the
// name.
struct TFieldDifference {
  int32_t fieldId = -1;
  std::u16string here;   // this object's value as text
  std::u16string there;  // the other object's value as text
};
using TFieldDifferenceList = std::vector<TFieldDifference>;

// A value a state callback sets, quietly, on every object of its table: a
// bool, int, float or point field and its value (a float as its bits).
struct TStateValue {
  int32_t fieldId;
  int32_t kind;  // eFieldBool, eFieldInt, eFieldFloat or eFieldPoint
  int32_t x;     // the bool (0 or 1), the int, the float's bits or the point's x
  int32_t y;     // the point's y; 0 otherwise

  static constexpr TStateValue Bool(int32_t fieldId, bool value) { return {fieldId, eFieldBool, value ? 1 : 0, 0}; }
  static constexpr TStateValue Int(int32_t fieldId, int32_t value) { return {fieldId, eFieldInt, value, 0}; }
  static constexpr TStateValue Float(int32_t fieldId, float value) {
    return {fieldId, eFieldFloat, std::bit_cast<int32_t>(value), 0};
  }
  static constexpr TStateValue Point(int32_t fieldId, int32_t x, int32_t y) { return {fieldId, eFieldPoint, x, y}; }

  // The mirrored Values numbers always take their typed setters.
  constexpr bool TakesSetter() const { return fieldId == fid::ValueInt || fieldId == fid::ValueFloat; }
  // Stores the value in an inline slot of its kind where it differs, as
  // the quiet typed setter (SetScalar) does; true when it did.
  bool StoreInSlot(void* slot) const {
    switch (kind) {
      case eFieldBool: return StoreDiffering(slot, x != 0);
      case eFieldInt: return StoreDiffering(slot, x);
      case eFieldFloat: return StoreDiffering(slot, std::bit_cast<float>(x));
      case eFieldPoint: return StoreDiffering(slot, TPoint{x, y});
      default: return false;
    }
  }

 private:
  template <typename T>
  static bool StoreDiffering(void* slot, const T& value) {
    T& stored = *static_cast<T*>(slot);
    if (!(stored != value)) return false;
    stored = value;
    return true;
  }
};

class TPellucineObject {
 public:
  // ::operator new returns blocks aligned for every field value type.
  static constexpr size_t kBlockAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

  enum : uint8_t {
    kFlagModified = 1,
    kFlagTemporary = 2,   // created at run time by script; only those may be removed by script
    kFlagPositioned = 4,  // mark used by the database's copy and merge
    kFlagAny = 8,         // the any-object
  };

  // A new object in one allocation with every field at its initial value;
  // `nameRoom` bytes after the fields keep a loaded name (see
  // SetLoadedHeader), up to kMostNameRoom. `initialBlock`, when given, holds
  // the group's inline block with other values of plain kinds (bool, number,
  // point) to start from; the other kinds' bytes as the group's.
  static TPellucineObject* Create(int32_t objectId, int32_t order, int32_t tableIndex,
                                  TPellucine* database, TTypeGroup* group, size_t nameRoom = 0,
                                  const void* initialBlock = nullptr);
  static constexpr size_t kMostNameRoom = 0xFFFF;
  // An object without fields (ids -1, order -1, no group); `any` sets the
  // any-object flag.
  static TPellucineObject* CreateBare(bool any, TPellucine* database, TTypeGroup* group);

  TPellucineObject(const TPellucineObject&) = delete;
  TPellucineObject& operator=(const TPellucineObject&) = delete;

  TPellucineObject* AddRef() {
    mRefCount.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  // The call that takes the count from 1 to 0 destroys the object.
  void Release();
  int32_t GetRefCount() const { return mRefCount.load(std::memory_order_relaxed); }
  // Whether the one reference is the only hold on the object: no script
  // reference and no handler. Its end then runs no code outside the
  // database.
  bool IsHeldByOneReferenceOnly() const {
    return GetRefCount() == 1 && mScriptReference == 0 && mHandlers.empty();
  }
  // Destroys objects of a database that is clearing, each held by its one
  // reference only (IsHeldByOneReferenceOnly), as releasing them one by one
  // would, and gives their blocks back to the pool together. Objects of
  // `group` (may be null) are asked for a few ahead.
  static void DestroyOnlyHeld(TPellucineObject* const* objects, size_t count, const TTypeGroup* group);

  // External block for the fields only an older build version has. A block
  // that is still held is freed first.
  void AllocExternalFields();
  void FreeExternalFields();
  bool HasExternalFields() const { return mExternal != nullptr; }

  // Used by the project readers after an object's attributes were read;
  // the name is copied, or taken over (a temporary is moved in).
  void SetLoadedHeader(int32_t objectId, int32_t order, int32_t lastModified, const TCompactString& name);
  void SetLoadedHeader(int32_t objectId, int32_t order, int32_t lastModified, TCompactString&& name);
  // As above with the name as n bytes (as TCompactString::Assign takes
  // them), which go to the object's name room when they fit there.
  void SetLoadedHeader(int32_t objectId, int32_t order, int32_t lastModified, const char* name, int32_t n);
  static void SetDefaultName(const TCompactString& name);
  static const TCompactString& GetDefaultName();

  // ---- generic access ----
  // The slot of a field the group holds inline, with its kind, from the
  // group's flat table; null (kind untouched) when the descriptor path must
  // answer.
  void* FindInlineSlot(int32_t fieldId, int32_t& kind) const {
    if (!mTypeGroup) return nullptr;
    const uint32_t slot = mTypeGroup->GetInlineSlot(fieldId);
    if (slot == TTypeGroup::kNoSlot) return nullptr;
    kind = static_cast<int32_t>(TTypeGroup::SlotKind(slot));
    return InlineBlock() + TTypeGroup::SlotOffset(slot);
  }
  void* GetFieldAddress(const TFieldDescriptor& d) const {
    const int32_t offset = d.GetOffset();
    if (offset < 0) return nullptr;
    if (d.IsExternal()) return mExternal ? mExternal + offset : nullptr;
    // A descriptor placed beyond this object's block (a group rebuilt with a
    // larger layout) has no storage here.
    const size_t end = static_cast<size_t>(offset) + d.GetValueSize();
    return end <= InlineCapacity() ? InlineBlock() + offset : nullptr;
  }
  // The slot when the group holds the field with exactly this kind and it
  // has storage; null with a warning otherwise.
  void* GetValue(int32_t fieldId, int32_t kind) const;
  // False for the empty object and for a kind the field does not accept (a
  // string is accepted by a path field and the reverse). Plain numbers take
  // the inline path of the typed setters.
  bool SetValue(int32_t fieldId, const void* value, int32_t kind, ENotifyMode notifyMode) {
    if (value) {
      switch (kind) {
        case eFieldBool: return SetBool(fieldId, *static_cast<const bool*>(value), notifyMode);
        case eFieldInt: return SetInt(fieldId, *static_cast<const int32_t*>(value), notifyMode);
        case eFieldFloat: return SetFloat(fieldId, *static_cast<const float*>(value), notifyMode);
        default: break;
      }
    }
    return StoreValue(fieldId, value, kind, notifyMode);
  }
  // Tells every attached handler; `link` (may be null) is resolved for plain
  // handlers.
  void NotifyFieldChanged(int32_t fieldId, const TLink* link);
  // Attaching a handler again moves it to the end of the list.
  void AttachHandler(TEventHandlerInterface* handler, bool scriptOwned);
  void DetachScriptObject(TEventHandlerInterface* handler);
  size_t GetHandlerCount() const { return mHandlers.size(); }
  bool HasHandler(const TEventHandlerInterface* handler) const;

  // ---- identity and state ----
  const TLink& GetIdLink() const { return mIdLink; }
  int32_t GetObjectId() const { return mIdLink.objectId; }
  int32_t GetTableIndex() const { return mIdLink.tableIndex; }
  bool IsEmpty() const { return mIdLink.objectId == -1; }
  bool IsSameAs(const TPellucineObject& other) const;
  bool IsAnyObject() const { return (mFlags & kFlagAny) != 0; }
  bool IsTemporary() const { return (mFlags & kFlagTemporary) != 0; }
  void SetTemporary(bool on) { SetFlag(kFlagTemporary, on); }
  bool IsModified() const { return (mFlags & kFlagModified) != 0; }
  void MarkModified() { mFlags |= kFlagModified; }
  bool IsPositioned() const { return (mFlags & kFlagPositioned) != 0; }
  void SetPositioned(bool on) { SetFlag(kFlagPositioned, on); }
  uint8_t GetFlags() const { return mFlags; }

  TPellucine* GetDatabase() const { return mDatabase; }
  TTypeGroup* GetTypeGroup() const { return mTypeGroup; }
  int32_t GetOrder() const { return mOrder; }
  void SetOrder(int32_t order) { mOrder = order; }
  TLink GetParentLink() const { return mParentLink; }
  void SetParentLink(const TLink& link) { mParentLink = link; }
  int32_t GetParentField() const { return mParentField; }
  void SetParentField(int32_t fieldId) { mParentField = static_cast<int16_t>(fieldId); }
  int32_t GetScriptReference() const { return mScriptReference; }
  void SetScriptReference(int32_t reference) { mScriptReference = reference; }

  // Database revision of the last change, a signed 24-bit number; -1 never.
  int32_t GetLastModified() const;
  void SetLastModified(int32_t revision);
  void TouchLastModified();

  const TCompactString& GetName() const { return mName; }
  // False for the empty object and an unchanged name. The second form takes
  // the text over instead of copying it.
  bool SetName(const TCompactString& name);
  bool SetName(TCompactString&& name);
  bool SetName(const std::u16string& name) { return SetName(TCompactString(name)); }
  // The name preceded by up to `count` owners' names, each followed by ": ".
  std::u16string GetNameWithParents(int32_t count) const;

  // -1 for the empty object; warns when the group lacks the field.
  int32_t GetFieldKind(int32_t fieldId) const;
  // -2 for the empty object.
  int32_t GetLinkTable(int32_t fieldId) const;

  // Allocation plus what the values hold outside their slots.
  int64_t MemorySize() const;
  // Sum of MemorySize of every linked object of a link list that resolves.
  int64_t SumLinkedMemorySize(int32_t fieldId) const;

  // ---- typed access (getters answer neutral values for the empty object) ----
  // Inline: the scene runtime reads fields thousands of times a frame.
  bool GetBool(int32_t fieldId) const { return IsEmpty() ? false : AsBoolValue(Slot(fieldId, eFieldBool)); }
  int32_t GetInt(int32_t fieldId) const { return IsEmpty() ? -1 : AsIntValue(Slot(fieldId, eFieldInt)); }
  float GetFloat(int32_t fieldId) const { return IsEmpty() ? 0.0f : AsFloatValue(Slot(fieldId, eFieldFloat)); }
  std::u16string GetString(int32_t fieldId) const;
  // The stored text of a string or a path field.
  const TCompactString& GetStringRef(int32_t fieldId) const;
  // Normalised: "/" becomes "\" and doubled backslashes collapse.
  std::u16string GetPath(int32_t fieldId) const;
  const TPoint* GetPoint(int32_t fieldId) const;
  const TRect* GetRect(int32_t fieldId) const;
  const TSprite* GetSprite(int32_t fieldId) const;
  // Asks for a held inline field of this kind to be brought into the cache
  // before it is read (a hint: nothing changes, nothing is logged).
  void PrefetchField(int32_t fieldId, int32_t kind) const {
    if (const void* slot = IsEmpty() ? nullptr : InlineSlot(fieldId, kind)) __builtin_prefetch(slot);
  }

  // List getters copy into `out` and answer the count (the bit count for
  // bool lists); 0 for the empty object: GetBoolList, GetIntList,
  // GetFloatList, GetPointList, GetRectList, GetStringList, GetPathList,
  // GetSpriteList and GetTextLanguages, as listed in FieldValue.h.
  PEL_TYPED_LIST_GETTERS(PEL_DECLARE_LIST_GETTER)
  bool IsPointListEmpty(int32_t fieldId) const;
  // The stored lists; null for the empty object.
  const TStringList* GetPathListRef(int32_t fieldId) const;
  const TSpriteList* GetSpriteListRef(int32_t fieldId) const;
  const TTextLanguageList& GetTextLanguagesRef(int32_t fieldId) const;
  // Entries of rect, sprite, point, string, int, float and link lists; 0 for
  // every other kind.
  int32_t GetListCount(int32_t fieldId) const;

  // Inline like the getters; the mirrored Values numbers take the generic path.
  bool SetBool(int32_t fieldId, bool value, ENotifyMode notifyMode) {
    return SetScalar(fieldId, value, eFieldBool, -1, notifyMode);
  }
  bool SetInt(int32_t fieldId, int32_t value, ENotifyMode notifyMode) {
    return SetScalar(fieldId, value, eFieldInt, fid::ValueInt, notifyMode);
  }
  bool SetFloat(int32_t fieldId, float value, ENotifyMode notifyMode) {
    return SetScalar(fieldId, value, eFieldFloat, fid::ValueFloat, notifyMode);
  }
  // SetString (two forms), SetPath, SetPoint, SetRect, SetSprite and the list
  // setters, as listed in FieldValue.h.
  PEL_TYPED_VALUE_SETTERS(PEL_DECLARE_TYPED_SETTER)
  // As SetString, taking the text over instead of copying it (when stored).
  bool SetString(int32_t fieldId, TCompactString&& value, ENotifyMode notifyMode);
  // Sets each value as its typed setter does with ENotifyMode::Never, in
  // order. Inline over a constant table, so that each held inline value is
  // a slot look-up, a compare and a store.
  template <size_t N>
  [[gnu::always_inline]] void SetStateValues(const TStateValue (&values)[N]) {
    bool written = false;
#pragma GCC unroll 32
    for (const TStateValue& v : values) {
      // The empty object, the mirrored Values numbers and fields without an
      // inline slot of the kind take the typed setters.
      void* slot = IsEmpty() || v.TakesSetter() ? nullptr : InlineSlot(v.fieldId, v.kind);
      if (!slot) {
        SetStateValueBySetter(v);
        continue;
      }
      if (v.StoreInSlot(slot) && !IsModified()) MarkModified();
      written = true;
    }
    if (written && mDatabase) mDatabase->SetModified(true);
  }

  // ---- links and ownership (ObjectLinks.cpp) ----
  // A child link makes this object the owner of the target. Plain links are
  // recorded in the database's link index while they are held; child links
  // never are. Removing a child link deletes the child with its subtree.

  // Link field: replaces the value (an old child is deleted); link list:
  // appends (an empty link only to ComponentLinks). False for other kinds.
  bool AddLinkValue(int32_t fieldId, const TLink& link, bool child, bool notify);
  bool SetLink(int32_t fieldId, const TLink& link, bool notify) {
    return AddLinkValue(fieldId, link, false, notify);
  }
  bool AppendChildLink(int32_t fieldId, const TLink& link, bool notify) {
    return AddLinkValue(fieldId, link, true, notify);
  }
  bool ClearLink(int32_t fieldId, bool notify) { return AddLinkValue(fieldId, TLink(), false, notify); }
  // Link fields only: the value that stands for any object.
  bool SetLinkToAny(int32_t fieldId, bool notify);
  // Clears a link field (whatever it holds) or erases the first list entry
  // of `link`; a removed child is deleted (`deleteChild`: the table's
  // reference goes too). False for an empty link or a missing entry.
  bool RemoveLinkValue(int32_t fieldId, const TLink& link, bool notify, bool deleteChild);
  // Empties a link list, deleting its children; no notification.
  void ClearLinkList(int32_t fieldId);
  // The list's objects' links (a null element gives the empty link, which
  // only ComponentLinks keeps). False for the empty object.
  bool SetLinks(int32_t fieldId, const TPellucineObjectList& objects, bool notify);
  // This object becomes the owner's child in `fieldId`; a null owner only
  // sets the parent field.
  void SetParent(TPellucineObject* owner, int32_t fieldId, bool notify);
  // Links to copied objects follow the database's copy map; links to
  // objects that are gone are dropped.
  void RemapCopiedLinks();
  // Removes the object from the database (with `removeFromDatabase`: from
  // its owner and table, deleting its subtree), drops the links that point
  // to it, empties it (id -1) and releases the caller's reference.
  void Delete(bool removeFromDatabase, bool notify, bool deleteChildren);
  // Delete without the removal and without the release: drops the links
  // that point to the object (unless the database is clearing), destroys its
  // values and empties it; the caller keeps its reference.
  void Empty(bool notify);
  // Asks the processor to fetch what Empty reads of an object of `group`
  // (its header and the slots of values that own memory), ahead of a walk
  // over many cold objects. Reads nothing of the object itself.
  static void PrefetchForEmpty(const TPellucineObject* object, const TTypeGroup& group) {
    const char* bytes = reinterpret_cast<const char*>(object);
    for (size_t at = 0; at < InlineOffset(); at += 64) __builtin_prefetch(bytes + at, 1);
    for (const TTypeGroup::TOwnedSlot& s : group.GetOwningSlots()) __builtin_prefetch(bytes + InlineOffset() + s.offset, 1);
  }

  // The any-object for an any value, null for an empty or dangling link.
  TPellucineObject* GetLinkedObject(int32_t fieldId) const;
  // The stored value of a link field (an any value for the empty object).
  const TLinkValue& GetLink(int32_t fieldId) const;
  TPellucineObject* GetParent() const;
  // Clears `out`, then the resolved objects of a link list (ComponentLinks
  // keeps a null element for an unresolvable entry); true when not empty.
  bool GetLinks(int32_t fieldId, bool sortByOrder, TPellucineObjectList& out) const;
  // The resolvable objects by ascending order number; false only for the
  // empty object.
  bool GetLinksSortedByOrder(int32_t fieldId, TPellucineObjectList& out) const;
  // Appends every object this object owns.
  void GetChildren(TPellucineObjectList& out) const;
  // Clears `out`; appends each holder of a plain link to this object, and
  // the holding field to `fieldIds`.
  void GetReferrers(TPellucineObjectList& out, std::vector<int32_t>& fieldIds) const;
  TPellucineObject* FindLinkedByName(const std::u16string& name, int32_t fieldId) const;
  // ASCII letters compared without case.
  TPellucineObject* FindLinkedByNameNoCase(const std::u16string& name, int32_t fieldId) const;
  // Highest order number in a link list; -1 when none resolves, 0 for the
  // empty object.
  int32_t GetMaxOrder(int32_t fieldId) const;
  int32_t GetLinkCount(int32_t fieldId) const;
  bool LinksTo(int32_t fieldId, const TPellucineObject& object) const;
  // Every link field and child link list of this object linking to `object`.
  bool GetFieldsLinkingTo(const TPellucineObject& object, std::vector<int32_t>& fieldIds,
                          std::vector<bool>& isList, std::vector<bool>& isChild) const;
  // 0 one up, 1 one down, 2 to the start, 3 to the end among its siblings.
  bool Move(EMoveKind direction);

  // ---- whole-object operations (ObjectCopy.cpp) ----
  // Takes the name and the field values of an object of the same table, only
  // the fields listed in `filter` when one is given (an empty filter copies
  // only the name). A child link of the source is copied only with `force`.
  // No notification.
  void CopyFields(const TPellucineObject& source, bool force, const std::vector<int32_t>* filter);
  // CopyFields without force that keeps this object's name; `withName` then
  // renames it to the source's name (keeping the name index in order).
  void CopyFromObject(const TPellucineObject* source, bool withName, const std::vector<int32_t>* filter);
  // Default name, every collected stored field back to its reset value, no
  // handlers. Links are reset without link-table upkeep (the database is
  // clearing).
  void ResetFields();
  // Appends one entry per difference over the collected stored fields; child
  // links are not compared. Always true.
  bool CompareWith(const TPellucineObject& other, TFieldDifferenceList& differences) const;
  // One element named by the table: identity attributes, plain fields as
  // attributes, all other collected stored fields as child elements.
  bool WriteObject(TProjectFileWriter& writer) const;
  // The table's description of the object, else its name.
  std::u16string GetDescriptionText();

  // ---- merge (CopyMerge.cpp) ----
  // Settles the sibling order of an imported or touched object after the
  // other database's order.
  void ReorderImportedSiblings(TPellucine& other, const TLinkKeyedMap& copyToSource,
                               const TLinkKeyedMap& sourceToCopy, TLinkKeyedMap& touched);

 protected:
  virtual ~TPellucineObject();
  // Objects come from Create/CreateBare (a block of the database's pool,
  // ObjectBlockPool, holding header and inline block, the blocks of one
  // table side by side) and go through Release;
  // the delete in Release destroys the object and gives the block back.
  static void operator delete(TPellucineObject* object, std::destroying_delete_t);

 private:
  friend class TEventHandlerInterface;

  struct THandlerEntry {
    TEventHandlerInterface* handler;
    uint8_t scriptOwned;
  };

  TPellucineObject(int32_t objectId, int32_t order, int32_t tableIndex, TPellucine* database,
                   TTypeGroup* group, bool initFields);

  static constexpr size_t InlineOffset();
  uint8_t* InlineBlock() const {
    return reinterpret_cast<uint8_t*>(const_cast<TPellucineObject*>(this)) + InlineOffset();
  }
  void SetFlag(uint8_t flag, bool on) {
    mFlags = on ? static_cast<uint8_t>(mFlags | flag) : static_cast<uint8_t>(mFlags & ~flag);
  }
  void MirrorNumber(int32_t targetField, int32_t kind, const void* value);
  // SetValue for a held inline bool, int, float, point or rect field (whose
  // comparison is the plain one: a NaN always differs, -0.0 equals 0.0),
  // without the kind dispatch. Everything else, and `mirroredField`, takes StoreValue.
  // Same effects as StoreValue.
  template <typename T>
  bool SetScalar(int32_t fieldId, T value, int32_t kind, int32_t mirroredField, ENotifyMode notifyMode) {
    void* slot = IsEmpty() || fieldId == mirroredField ? nullptr : InlineSlot(fieldId, kind);
    if (!slot) return SetScalarValue(fieldId, value, kind, notifyMode);
    T& stored = *static_cast<T*>(slot);
    TPellucine* database = mDatabase;
    if (notifyMode == ENotifyMode::Always || stored != value) {
      // Flags are bytes, which may alias anything: storing only when the bit
      // is new keeps the caller's values in registers.
      if (!IsModified()) MarkModified();
      stored = value;
      if (notifyMode != ENotifyMode::Never && !mHandlers.empty()) {
        if (database) database->SetModified(true);  // what the handlers see
        NotifyFieldChanged(fieldId, nullptr);
      }
    }
    // `this` may be gone now if a handler dropped the last reference.
    if (database) database->SetModified(true);
    return true;
  }
  [[gnu::noinline]] void SetStateValueBySetter(const TStateValue& v);
  // Out of line, so that the value's address is not taken on the fast path.
  template <typename T>
  [[gnu::noinline]] bool SetScalarValue(int32_t fieldId, T value, int32_t kind, ENotifyMode notifyMode) {
    return StoreValue(fieldId, &value, kind, notifyMode);
  }
  // SetValue of every kind through the field's descriptor or slot; a text
  // given as `takeFrom` (the same string as `value`) is moved in, not copied.
  bool StoreValue(int32_t fieldId, const void* value, int32_t kind, ENotifyMode notifyMode,
                  TCompactString* takeFrom = nullptr);
  // Destroys the values of an object that is being emptied and lets go of
  // its type group.
  void Retire();
  // Destroys every value (inline and external) and frees the external
  // block; the type group must be alive.
  void DestroyValues();
  void RemoveHandlerEntry(size_t index, bool releaseScriptReference);
  // Called by a handler that is going away.
  void ForgetHandler(TEventHandlerInterface* handler);
  // The slot of a held inline field of exactly this kind, from the group's
  // flat table; null when the descriptor path must answer.
  void* InlineSlot(int32_t fieldId, int32_t kind) const {
    if (!mTypeGroup) return nullptr;
    const uint32_t offset = mTypeGroup->GetInlineSlot(fieldId) ^ TTypeGroup::KindBits(kind);
    if (offset > TTypeGroup::kSlotOffsetMask) return nullptr;  // another kind, or no slot
    return InlineBlock() + offset;
  }
  // GetValue with a fast path for the common case of a held inline field.
  void* Slot(int32_t fieldId, int32_t kind) const {
    if (void* slot = InlineSlot(fieldId, kind)) return slot;
    return GetValue(fieldId, kind);  // external fields, and logs why there is no slot
  }
  size_t InlineCapacity() const { return mAllocationSize - mNameRoom - InlineOffset(); }
  // The header fields SetLoadedHeader sets besides the name.
  void SetLoadedIds(int32_t objectId, int32_t order, int32_t lastModified);
  // The name room: the last mNameRoom bytes of the allocation.
  char* NameRoom() { return reinterpret_cast<char*>(this) + mAllocationSize - mNameRoom; }

  // Ordered without holes, to a whole number of block alignments (112
  // bytes): the inline block starts right after the head.
  TLink mIdLink;
  TLink mParentLink;
  int32_t mOrder = -1;
  std::atomic<int32_t> mRefCount{1};
  int32_t mScriptReference = 0;
  uint32_t mAllocationSize = 0;
  TPellucine* mDatabase = nullptr;
  TCompactString mName;
  uint8_t* mExternal = nullptr;
  std::vector<THandlerEntry> mHandlers;
  TTypeGroup* mTypeGroup = nullptr;
  int16_t mParentField = -1;
  uint16_t mLastModifiedLow = 0xFFFF;
  uint8_t mLastModifiedHigh = 0xFF;
  uint8_t mFlags = 0;
  uint16_t mNameRoom = 0;
  // The inline block follows, at InlineOffset() from the object's start,
  // then the name room.
};

constexpr size_t TPellucineObject::InlineOffset() {
  return (sizeof(TPellucineObject) + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}

// A list of objects that holds one reference per non-null element.
class TPellucineObjectList {
 public:
  TPellucineObjectList() = default;
  TPellucineObjectList(const TPellucineObjectList& other) { Assign(other); }
  TPellucineObjectList& operator=(const TPellucineObjectList& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~TPellucineObjectList() { Clear(); }

  // Null is ignored.
  void Add(TPellucineObject* object);
  // Null is appended only when allowed (positions kept aligned with a field).
  void AddNullable(TPellucineObject* object, bool allowNull);
  void Insert(size_t position, TPellucineObject* object);
  size_t Erase(size_t position);
  void RemoveLast();
  void Clear();
  void Assign(const TPellucineObjectList& other);
  void Assign(const std::vector<TPellucineObject*>& objects);

  TPellucineObject* At(size_t position) const { return mObjects[position].Get(); }
  size_t Size() const { return mObjects.size(); }
  bool IsEmpty() const { return mObjects.empty(); }

  // Walks the objects as plain pointers; the list keeps the references.
  class TIterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TPellucineObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = TPellucineObject* const*;
    using reference = TPellucineObject*;
    TIterator() = default;
    explicit TIterator(const TRefPtr<TPellucineObject>* at) : mAt(at) {}
    TPellucineObject* operator*() const { return mAt->Get(); }
    TIterator& operator++() {
      ++mAt;
      return *this;
    }
    TIterator operator++(int) { return TIterator(mAt++); }
    bool operator==(const TIterator& other) const { return mAt == other.mAt; }

   private:
    const TRefPtr<TPellucineObject>* mAt = nullptr;
  };
  TIterator begin() const { return TIterator(mObjects.data()); }
  TIterator end() const { return TIterator(mObjects.data() + mObjects.size()); }

  // Unstable sorts: ascending order number, name (byte order, empty first),
  // ascending object id. Nulls sort last.
  void SortByOrder();
  void SortByName();
  void SortById();

 private:
  std::vector<TRefPtr<TPellucineObject>> mObjects;
};
