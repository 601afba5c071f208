/*
 * Implements the database object: one pool block holding the header, the inline field values laid
 * out by the type group and spare room for a loaded name, plus an optional heap block for external
 * fields. Create builds the values in place, getters hand out references or copies of them, and
 * StoreValue compares, stores, marks object and database modified and then tells the attached
 * handlers. Objects and handlers point at one another, so attaching, detaching and destroying have
 * to update both sides, before a script reference is dropped. The object lists at the end hold
 * counted references and let go of them once the list is consistent again.
 */
#include "database/PellucineObject.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "database/BlockPool.h"
#include "database/FieldIds.h"
#include "database/EventHandler.h"
#include "database/Pellucine.h"
#include "database/ScriptHooks.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "foundation/XmlNames.h"

namespace {


constexpr size_t kBlockAlignment = TPellucineObject::kBlockAlignment;
// Field values are constructed in place inside the object's block. A value type that needed more
// alignment than the block offers would be misplaced, so the build stops here instead.
static_assert(alignof(TSprite) <= kBlockAlignment && alignof(TBoolList) <= kBlockAlignment &&
              alignof(TSpriteList) <= kBlockAlignment);

// A function-local static is built on first use, so code that runs during static initialization
// elsewhere can already ask for it.
TCompactString& DefaultName() {
  static TCompactString name;
  return name;
}

// The plain number kinds inline, everything else through the kind table.
bool ValueDiffers(int32_t kind, const void* slot, const void* value) {
  // StoreValue asks this before it writes: an equal value needs no copy and no mark on the object.
  switch (kind) {
    case eFieldInt: return *static_cast<const int32_t*>(slot) != *static_cast<const int32_t*>(value);
    case eFieldBool: return *static_cast<const bool*>(slot) != *static_cast<const bool*>(value);
    // A NaN differs from everything; -0.0 equals 0.0.
    case eFieldFloat: return *static_cast<const float*>(slot) != *static_cast<const float*>(value);
    default: return FieldValueDiffers(kind, slot, value) != 0;
  }
}

// The caller has already matched the kinds; the casts here rely on slot and value both being of
// this kind.
void CopyValue(int32_t kind, void* slot, const void* value) {
  switch (kind) {
    case eFieldInt: *static_cast<int32_t*>(slot) = *static_cast<const int32_t*>(value); break;
    case eFieldBool: *static_cast<bool*>(slot) = *static_cast<const bool*>(value); break;
    case eFieldFloat: std::memcpy(slot, value, sizeof(float)); break;  // bit for bit
    default: CopyFieldValue(kind, slot, value); break;
  }
}

}  // namespace

// ---- event handlers -----------------------------------------------------------

void TAttachedObjects::Add(TPellucineObject* object) {
  // Two objects fit in mInline without a heap allocation; the third moves them all to a vector,
  // which stays in use until TakeAll. Adding A, B and C gives inline A, then inline A and B, then
  // mMore = {A, B, C} with both inline slots null. Duplicates are not looked for, so AttachHandler
  // adds an object just for a new entry.
  if (!mMore) {
    if (!mInline[0]) {
      mInline[0] = object;
      return;
    }
    if (!mInline[1]) {
      mInline[1] = object;
      return;
    }
    mMore = std::make_unique<std::vector<TPellucineObject*>>(std::begin(mInline), std::end(mInline));
    mInline[0] = mInline[1] = nullptr;
  }
  mMore->push_back(object);
}

// Keeps the inline pair packed: when the first goes, the second moves forward, so a null
// mInline[0] means that both slots are free. An object that is not listed is ignored.
void TAttachedObjects::Remove(TPellucineObject* object) {
  if (!mMore) {
    if (mInline[1] == object) {
      mInline[1] = nullptr;
    } else if (mInline[0] == object) {
      mInline[0] = mInline[1];
      mInline[1] = nullptr;
    }
    return;
  }
  std::vector<TPellucineObject*>& list = *mMore;
  // The test comes before the decrement, so the unsigned index ends at 0 without wrapping. The
  // last entry fills the gap, which moves one pointer but does not keep the order: removing B from
  // {A, B, C, D} leaves {A, D, C}.
  for (size_t i = list.size(); i-- > 0;) {
    if (list[i] == object) {
      list[i] = list.back();
      list.pop_back();
      return;
    }
  }
}

// Hands over the whole list and leaves this one empty and back on its inline slots, so the caller
// walks a list that nothing else can change meanwhile.
std::vector<TPellucineObject*> TAttachedObjects::TakeAll() {
  std::vector<TPellucineObject*> all;
  if (mMore) {
    all.swap(*mMore);
    mMore.reset();
    return all;
  }
  for (TPellucineObject*& object : mInline) {
    if (object) all.push_back(object);
    object = nullptr;
  }
  return all;
}

// An object that still listed this handler would call through a dangling pointer at its next
// change.
TEventHandlerInterface::~TEventHandlerInterface() { DetachFromAllObjects(); }

void TEventHandlerInterface::DetachFromAllObjects() {
  if (mAttachedTo.size() == 0) return;
  for (TPellucineObject* object : mAttachedTo.TakeAll()) object->ForgetHandler(this);
}

// ---- creation and lifetime ----------------------------------------------------

inline TPellucineObject::TPellucineObject(int32_t objectId, int32_t order, int32_t tableIndex,
                                          TPellucine* database, TTypeGroup* group, bool initFields)
    : mIdLink(objectId, tableIndex), mOrder(order), mDatabase(database), mTypeGroup(group) {
  // A bare object stops here, with neither a default name nor an external block.
  if (!initFields) return;
  // An unset default leaves the name as it is made: unset.
  if (DefaultName().IsSet() && !GetRuntimeModeSwitch()) mName = DefaultName();
  // These are raw bytes; Create builds the values in them once the inline block is filled.
  if (group && group->GetExternalSize() > 0) mExternal = static_cast<uint8_t*>(::operator new(group->GetExternalSize()));
}

// One allocation covers header, inline values and name room. initialBlock, when given, stands in
// for the group's own initial block and must supply GetInlineSize() bytes. A nameRoom above
// kMostNameRoom is dropped to 0 rather than clamped; SetLoadedHeader then finds no room and lets
// mName store the text itself.
TPellucineObject* TPellucineObject::Create(int32_t objectId, int32_t order, int32_t tableIndex,
                                           TPellucine* database, TTypeGroup* group, size_t nameRoom,
                                           const void* initialBlock) {
  if (nameRoom > kMostNameRoom) nameRoom = 0;
  const size_t size = InlineOffset() + (group ? group->GetInlineSize() : 0) + nameRoom;
  void* memory = ObjectBlockPool().Allocate(tableIndex, size);
  TPellucineObject* object;
  // The constructor can throw, for instance when the external block cannot be allocated. The pool
  // block has to go back before the exception travels on.
  try {
    object = new (memory) TPellucineObject(objectId, order, tableIndex, database, group, true);
  } catch (...) {
    ObjectBlockPool().Free(memory, size);
    throw;
  }
  object->mAllocationSize = static_cast<uint32_t>(size);
  object->mNameRoom = static_cast<uint16_t>(nameRoom);
  if (group) {
    group->NoteObjectBlock(group->GetInlineSize());
    if (group->GetInlineSize() > 0) {
      // The raw copy has to come first: it sets the plain numbers, and the kinds that need
      // construction are then built over their copied bytes. Assigning to those slots would be
      // wrong, as no live value exists there yet.
      std::memcpy(object->InlineBlock(), initialBlock ? initialBlock : group->GetInitialBlock(),
                  group->GetInlineSize());
      // The commonest kinds here, in place; the rest through the kind table.
      for (const TTypeGroup::TOwnedSlot& slot : group->GetConstructedSlots()) {
        void* value = object->InlineBlock() + slot.offset;
        switch (slot.kind) {
          case eFieldPointList: new (value) TPointList(); break;
          case eFieldString:
          case eFieldPath: new (value) TCompactString(); break;
          default: InitFieldValue(slot.kind, value); break;
        }
      }
    }
    // External fields lie in a block of their own whose bytes are still raw. No initial block was
    // copied into it, so all of them go through InitFieldValue, plain numbers included.
    if (object->mExternal)
      for (const auto& d : group->GetFields())
        if (d->IsExternal()) InitFieldValue(d->GetKind(), object->GetFieldAddress(*d));
  }
  return object;
}

// Makes a special object that belongs to no table: all its ids are -1. The group is used for the
// size of the block but is not handed to the constructor, so the object has no type group, no
// field values are built and the destructor has none to destroy. With any set, IsSameAs matches it
// to other "any" objects.
TPellucineObject* TPellucineObject::CreateBare(bool any, TPellucine* database, TTypeGroup* group) {
  const size_t size = InlineOffset() + (group ? group->GetInlineSize() : 0);
  void* memory = ObjectBlockPool().Allocate(-1, size);
  auto* object = new (memory) TPellucineObject(-1, -1, -1, database, nullptr, false);
  object->mAllocationSize = static_cast<uint32_t>(size);
  if (any) object->mFlags = kFlagAny;
  return object;
}

void TPellucineObject::Release() {
  // fetch_sub returns the former count, so 1 means that the last reference has just gone. The
  // acquire-release order makes writes done by threads that released earlier visible to the one
  // that destroys the object.
  if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// A destroying delete receives the object while it is still alive. The size must be read before
// the destructor ends the object's lifetime, and the pool needs it because blocks differ by group
// and by name room.
void TPellucineObject::operator delete(TPellucineObject* object, std::destroying_delete_t) {
  const size_t size = object->mAllocationSize;
  object->~TPellucineObject();
  ObjectBlockPool().Free(object, size);
}

// Bulk destruction for objects whose last reference is the caller's. The reference count is not
// looked at, so an object held elsewhere as well must not be passed. Blocks go back to the pool 64
// at a time: 150 objects make batches of 64, 64 and 22.
void TPellucineObject::DestroyOnlyHeld(TPellucineObject* const* objects, size_t count, const TTypeGroup* group) {
  constexpr size_t kAhead = 4;
  constexpr size_t kBatch = 64;
  void* blocks[kBatch];
  size_t sizes[kBatch];
  size_t batched = 0;
  for (size_t i = 0; i < count; ++i) {
    // Fetches an object four places ahead while this one is destroyed. The bound keeps the
    // look-ahead inside the array, and a null group turns it off.
    if (group && i + kAhead < count) PrefetchForEmpty(objects[i + kAhead], *group);
    TPellucineObject* object = objects[i];
    // The values go as Retire lets them go; the destructor, finding the
    // object emptied, then asks nothing of the database.
    if (object->mTypeGroup) {
      // DestroyValues works through mTypeGroup, so the group can be cleared only after it.
      object->DestroyValues();
      object->mTypeGroup = nullptr;
    }
    object->mIdLink = TLink();
    // The size is read while the object still exists, as in operator delete.
    sizes[batched] = object->mAllocationSize;
    blocks[batched] = object;
    // Called by hand: a delete would return the block at once and leave nothing to batch.
    object->~TPellucineObject();
    if (++batched == kBatch) {
      ObjectBlockPool().FreeBlocks(blocks, sizes, batched);
      batched = 0;
    }
  }
  // Returns the rest, which is a batch of zero when count is a multiple of 64.
  ObjectBlockPool().FreeBlocks(blocks, sizes, batched);
}

TPellucineObject::~TPellucineObject() {
  // The script reference is looked up by the id link, so it goes first, while the link still names
  // this object.
  if (mScriptReference != 0) ReleaseObjectLuaRef(mIdLink, mScriptReference);
  // An object may outlive its database (a handle kept it); it then leaves
  // the dead database's structures alone. Emptied objects have no values
  // left and no type group (see Retire).
  // An emptied object (most die so, after a table's clear) asks nothing of
  // its database, alive or not.
  const bool listed = mIdLink.objectId != -1 && mIdLink.tableIndex != -1;
  // mDatabase may be stale here. IsAlive gets it as a plain pointer, and the database is not
  // called before the answer is yes.
  const bool databaseAlive = (listed || mTypeGroup) && mDatabase && TPellucine::IsAlive(mDatabase);
  if (databaseAlive && !mDatabase->IsClearing() && listed) mDatabase->ForgetReferencesTo(*this);
  // Once a database has gone, its type groups cannot be followed either, so the values are left
  // alone. An object made without a database has no such tie and destroys its values as usual.
  if (mTypeGroup && (databaseAlive || !mDatabase)) DestroyValues();
  // DestroyValues frees this block itself. It is still here when the values were not destroyed,
  // and then its raw memory alone is given back.
  if (mExternal) {
    ::operator delete(mExternal);
    mExternal = nullptr;
  }
  if (mHandlers.empty()) return;
  std::vector<THandlerEntry> handlers;
  handlers.swap(mHandlers);
  for (const THandlerEntry& e : handlers) {
    // The object has to leave the handler's list before the script reference drops: if that was
    // the last one, the handler's destructor walks the list and would come back to this
    // half-destroyed object.
    e.handler->mAttachedTo.Remove(this);
    if (e.scriptOwned) CallObjectDecRef(e.handler);
  }
}

// Needs mTypeGroup. Capacity is the room this object's own block has, which can be less than the
// group's layout asks for after a schema rebuild. Link slots that end beyond it are not touched:
// with a capacity of 96, a slot ending at 96 is handled and one ending at 104 is skipped.
void TPellucineObject::DestroyValues() {
  uint8_t* block = InlineBlock();
  const size_t capacity = InlineCapacity();
  DestroyOwningFieldValues(*mTypeGroup, block, capacity, this);
  // Link values own nothing; their records go only while the database stays.
  if (mDatabase && !mDatabase->IsClearing())
    for (const TTypeGroup::TOwnedSlot& s : mTypeGroup->GetLinkSlots())
      if (s.end <= capacity) DestroyFieldValue(s.kind, block + s.offset, this);
  FreeExternalFields();
}

// Gives the object a fresh external block with initial values. Earlier external values are not
// carried over.
void TPellucineObject::AllocExternalFields() {
  // A block still held would otherwise be lost with everything in it.
  FreeExternalFields();
  if (!mTypeGroup || mTypeGroup->GetExternalSize() == 0) return;
  // mExternal must be set before the loop, as GetFieldAddress finds the external slots through it.
  mExternal = static_cast<uint8_t*>(::operator new(mTypeGroup->GetExternalSize()));
  for (const auto& d : mTypeGroup->GetFields())
    if (d->IsExternal()) InitFieldValue(d->GetKind(), GetFieldAddress(*d));
}

// Finds the values through the group's present descriptors, so these must still be the ones that
// laid out the block. Without a type group the bytes are freed and no value is destroyed. A second
// call finds a null pointer and does nothing.
void TPellucineObject::FreeExternalFields() {
  if (!mExternal) return;
  if (mTypeGroup)
    for (const auto& d : mTypeGroup->GetFields())
      if (d->IsExternal()) DestroyFieldValue(d->GetKind(), GetFieldAddress(*d), this);
  ::operator delete(mExternal);
  mExternal = nullptr;
}

void TPellucineObject::SetLoadedIds(int32_t objectId, int32_t order, int32_t lastModified) {
  mIdLink.objectId = objectId;
  mOrder = order;
  SetLastModified(lastModified);
}

// Unlike SetName, the SetLoadedHeader forms mark nothing as modified and do not touch the table's
// name index. A loader that uses them has to see to the index itself.
void TPellucineObject::SetLoadedHeader(int32_t objectId, int32_t order, int32_t lastModified,
                                       const TCompactString& name) {
  SetLoadedIds(objectId, order, lastModified);
  mName = name;
}

void TPellucineObject::SetLoadedHeader(int32_t objectId, int32_t order, int32_t lastModified,
                                       TCompactString&& name) {
  SetLoadedIds(objectId, order, lastModified);
  mName = std::move(name);
}

// Here n includes the closing NUL. "Hero" comes with n = 5: with a name room of 5 or more the
// bytes are copied into the object's block and mName points at them, with a room of 4 they go
// through Assign. Borrowing works because the room is part of the object's own block and so
// outlives mName.
void TPellucineObject::SetLoadedHeader(int32_t objectId, int32_t order, int32_t lastModified, const char* name,
                                       int32_t n) {
  SetLoadedIds(objectId, order, lastModified);
  // Bytes that end in their NUL are held as they are; others take
  // Assign's way (which ends them).
  if (name && n > 0 && static_cast<size_t>(n) <= mNameRoom && name[n - 1] == 0) {
    char* room = NameRoom();
    std::memcpy(room, name, static_cast<size_t>(n));
    mName.Borrow(room, n);
  } else {
    mName.Assign(name, n);
  }
}

// One default name serves all databases in the process. It reaches objects created afterwards;
// existing ones keep their names.
void TPellucineObject::SetDefaultName(const TCompactString& name) { DefaultName() = name; }
const TCompactString& TPellucineObject::GetDefaultName() { return DefaultName(); }

// ---- generic access -----------------------------------------------------------

void* TPellucineObject::GetValue(int32_t fieldId, int32_t kind) const {
  // GetFieldDescriptor returns a reference even for a field the group lacks, so the kind and an
  // offset other than -1 decide whether the slot can be used. The kind must match exactly: asking
  // for a string in a path field yields null and a log line.
  if (mTypeGroup) {
    const TFieldDescriptor& d = mTypeGroup->GetFieldDescriptor(fieldId);
    if (d.GetKind() == kind && d.GetOffset() != -1) {
      void* slot = GetFieldAddress(d);
      if (!slot) PEL_LOG_WARNING(u"TDataGroup::GetValue: empty field");
      return slot;
    }
  }
  // The name is looked up just when the message will be written, which keeps the failing case
  // cheap with logging off.
  if (gLogLevel >= 1) {
    const std::u16string name = GetXMLNameW(fieldId);
    LogMessage(1, u"TDataGroup::GetValue: Cannot find field in object: %s", name.c_str());
  }
  return nullptr;
}

// Writes the other half of the ValueInt and ValueFloat pair directly, without a comparison or a
// notification, so mirroring cannot run back into StoreValue. A group without the partner field,
// or with another kind there, is left as it is. The caller has checked mTypeGroup.
void TPellucineObject::MirrorNumber(int32_t targetField, int32_t kind, const void* value) {
  const TFieldDescriptor* d = mTypeGroup->FindField(targetField);
  if (!d || d->GetKind() != kind) return;
  CopyFieldValue(kind, GetFieldAddress(*d), value);
}

// Returns false when nothing could be stored, and true when the field now holds the value, even if
// it did before. takeFrom, when given, is the same string as value; it is moved from when a store
// happens and keeps its text otherwise.
bool TPellucineObject::StoreValue(int32_t fieldId, const void* value, int32_t kind, ENotifyMode notifyMode,
                                  TCompactString* takeFrom) {
  if (IsEmpty() || !value) return false;
  if (kind == eFieldLinkList) ReleaseObjectLuaRefs(mIdLink, fieldId);
  if (!mTypeGroup) return false;
  // A held inline field answers from the group's slot table; the rest (and
  // the warning for a field the group lacks) from the descriptor.
  const uint32_t inlineSlot = mTypeGroup->GetInlineSlot(fieldId);
  const TFieldDescriptor* d = nullptr;
  int32_t fieldKind;
  if (inlineSlot != TTypeGroup::kNoSlot) {
    fieldKind = static_cast<int32_t>(TTypeGroup::SlotKind(inlineSlot));
  } else {
    d = mTypeGroup->FindField(fieldId);
    if (!d) d = &mTypeGroup->GetFieldDescriptor(fieldId);
    fieldKind = d->GetKind();
  }
  // String and path fields share one storage type, so each accepts the other's kind. Any other
  // mismatch would write the wrong type into the slot.
  if (fieldKind != kind && !(IsStringFieldKind(fieldKind) && IsStringFieldKind(kind))) return false;

  // ValueInt and ValueFloat are kept in step: storing the integer 7 sets the float to 7.0, and
  // storing the float -2.7 sets the integer to -2. Integers above 2^24 may be rounded, so 16777217
  // is mirrored as 16777216. This happens before the comparison below, hence for equal values too.
  if (fieldId == fid::ValueInt && kind == eFieldInt) {
    const float mirrored = static_cast<float>(*static_cast<const int32_t*>(value));
    MirrorNumber(fid::ValueFloat, eFieldFloat, &mirrored);
  } else if (fieldId == fid::ValueFloat && kind == eFieldFloat) {
    // Truncation toward zero; NaN and out-of-range values give INT32_MIN
    // instead of undefined behaviour.
    const int32_t mirrored = pel_geometry::TruncToInt32(*static_cast<const float*>(value));
    MirrorNumber(fid::ValueInt, eFieldInt, &mirrored);
  }

  // d stays null exactly when the inline slot table has answered.
  void* slot = d ? GetFieldAddress(*d) : InlineBlock() + TTypeGroup::SlotOffset(inlineSlot);
  if (!slot) {
    PEL_LOG_WARNING(u"TDataGroup::GetValue: empty field");
    return false;
  }
  // Held in a local because the last SetModified runs after the handlers, when the member may no
  // longer be readable.
  TPellucine* database = mDatabase;
  // Always stores and notifies even for an equal value, Never stores a changed value silently, and
  // otherwise a change is stored and notified. An equal value leaves the object's own mark alone,
  // though the database is still marked below. A float field that holds NaN counts as changed at
  // each store. The value is in place before the handlers run, so they read the new one.
  if (notifyMode == ENotifyMode::Always || ValueDiffers(fieldKind, slot, value)) {
    if (database) database->SetModified(true);
    MarkModified();
    if (takeFrom && IsStringFieldKind(fieldKind))
      static_cast<TCompactString*>(slot)->Move(*takeFrom);
    else
      CopyValue(fieldKind, slot, value);
    if (notifyMode != ENotifyMode::Never && !mHandlers.empty()) NotifyFieldChanged(fieldId, nullptr);
  }
  // `this` may be gone now if a handler dropped the last reference.
  if (database) database->SetModified(true);
  return true;
}

// A link, when given, is resolved once for all handlers. OnFieldChanged receives the resolved
// object, or null when there is no link or it leads nowhere; script-owned handlers receive this
// object instead.
void TPellucineObject::NotifyFieldChanged(int32_t fieldId, const TLink* link) {
  if (mHandlers.empty()) return;
  TPellucineObject* resolved = nullptr;
  if (link && !link->IsEmpty() && mDatabase && !IsEmpty()) resolved = mDatabase->GetObject(*link);

  // Walk the list as it stood when the notification began; a handler that
  // was detached (or destroyed) meanwhile is skipped. The object stays alive
  // until the walk is over.
  const TRefPtr<TPellucineObject> keepAlive(this);
  // Up to eight handlers are copied to the stack; from the ninth on the copy lives in the vector,
  // and snapshot points at whichever is in use.
  constexpr size_t kInline = 8;
  TEventHandlerInterface* inlineSnapshot[kInline];
  std::vector<TEventHandlerInterface*> heapSnapshot;
  TEventHandlerInterface** snapshot = inlineSnapshot;
  const size_t count = mHandlers.size();
  if (count > kInline) {
    heapSnapshot.resize(count);
    snapshot = heapSnapshot.data();
  }
  for (size_t i = 0; i < count; ++i) snapshot[i] = mHandlers[i].handler;

  for (size_t i = 0; i < count; ++i) {
    TEventHandlerInterface* handler = snapshot[i];
    // A handler pointer from the snapshot may be dead, so it is merely compared until the live
    // list confirms it. If A's callback detaches B out of A, B and C, B is skipped and C is still
    // called. Handlers attached during the walk wait for the next change. The iterator is not used
    // after the call, which may have altered mHandlers.
    auto it = std::find_if(mHandlers.begin(), mHandlers.end(),
                           [handler](const THandlerEntry& e) { return e.handler == handler; });
    if (it == mHandlers.end()) continue;
    if (it->scriptOwned)
      CallProtectedFieldChanged(handler, fieldId, this);
    else
      handler->OnFieldChanged(fieldId, resolved);
  }
}

bool TPellucineObject::HasHandler(const TEventHandlerInterface* handler) const {
  return std::any_of(mHandlers.begin(), mHandlers.end(),
                     [handler](const THandlerEntry& e) { return e.handler == handler; });
}

// An object lists a handler at most once. Attaching it again moves it to the end, so that it is
// notified last, and takes over the new scriptOwned value.
void TPellucineObject::AttachHandler(TEventHandlerInterface* handler, bool scriptOwned) {
  if (!handler) return;
  // The new reference is taken before an old one is dropped, so re-attaching
  // a script object never lets its count touch zero.
  if (scriptOwned) CallObjectIncRef(handler);
  auto it = std::find_if(mHandlers.begin(), mHandlers.end(),
                         [handler](const THandlerEntry& e) { return e.handler == handler; });
  if (it != mHandlers.end()) {
    const bool wasScriptOwned = it->scriptOwned != 0;
    // The handler's own list already names this object, so mAttachedTo is left alone on this path.
    mHandlers.erase(it);
    mHandlers.push_back({handler, static_cast<uint8_t>(scriptOwned ? 1 : 0)});
    // Each script-owned entry accounts for one reference. Re-attaching as script-owned goes up and
    // down by one, changing from script-owned to plain gives one back, and the reverse keeps the
    // one taken above.
    if (wasScriptOwned) CallObjectDecRef(handler);
    return;
  }
  mHandlers.push_back({handler, static_cast<uint8_t>(scriptOwned ? 1 : 0)});
  handler->mAttachedTo.Add(this);
}

// Undoes AttachHandler for plain handlers as well; one that is not attached is ignored.
void TPellucineObject::DetachScriptObject(TEventHandlerInterface* handler) {
  auto it = std::find_if(mHandlers.begin(), mHandlers.end(),
                         [handler](const THandlerEntry& e) { return e.handler == handler; });
  if (it == mHandlers.end()) return;
  // Read before erase invalidates the iterator. Both lists are updated before the reference drops,
  // so a handler destroyed by that no longer finds this object.
  const bool scriptOwned = it->scriptOwned != 0;
  mHandlers.erase(it);
  handler->mAttachedTo.Remove(this);
  if (scriptOwned) CallObjectDecRef(handler);  // may destroy the handler
}

// The object's half of DetachFromAllObjects. The handler has emptied its own list by then, so
// mAttachedTo is not touched, and no script reference is given back here.
void TPellucineObject::ForgetHandler(TEventHandlerInterface* handler) {
  mHandlers.erase(std::remove_if(mHandlers.begin(), mHandlers.end(),
                                 [handler](const THandlerEntry& e) { return e.handler == handler; }),
                  mHandlers.end());
}

// ---- identity and state ---------------------------------------------------------

bool TPellucineObject::IsSameAs(const TPellucineObject& other) const {
  // Identity goes by id link, not by address or content. An "any" object equals another "any" and
  // an empty one another empty one; "any" against an ordinary object is false.
  if (IsAnyObject() && other.IsAnyObject()) return true;
  if (IsEmpty() && other.IsEmpty()) return true;
  return !IsAnyObject() && !other.IsAnyObject() && mIdLink.IsEqual(other.mIdLink);
}

// Joins 16 low and 8 high bits into a signed 24-bit number, extending the sign from bit 23. A
// stored 0xFFFFFF becomes 0xFFFFFFFF, which is -1, while 0x012345 comes back unchanged.
int32_t TPellucineObject::GetLastModified() const {
  uint32_t v = static_cast<uint32_t>(mLastModifiedLow) | (static_cast<uint32_t>(mLastModifiedHigh) << 16);
  if (v & 0x800000u) v |= 0xFF000000u;
  return static_cast<int32_t>(v);
}

// Keeps the low 24 bits, so the range is -8388608 to 8388607. A revision of 8388608 would read
// back as -8388608.
void TPellucineObject::SetLastModified(int32_t revision) {
  if (IsEmpty()) return;
  const uint32_t v = static_cast<uint32_t>(revision);
  mLastModifiedLow = static_cast<uint16_t>(v & 0xFFFFu);
  mLastModifiedHigh = static_cast<uint8_t>((v >> 16) & 0xFFu);
}

// An object without a database has no revision to take and keeps its old stamp.
void TPellucineObject::TouchLastModified() {
  if (!IsEmpty() && mDatabase) SetLastModified(mDatabase->GetRevision());
}

// Comparing first spares the copy when the name stays the same. The other overload does the actual
// work.
bool TPellucineObject::SetName(const TCompactString& name) {
  if (IsEmpty() || TCompactString::Equals(name, mName)) return false;
  return SetName(TCompactString(name));
}

bool TPellucineObject::SetName(TCompactString&& name) {
  if (IsEmpty()) return false;
  if (TCompactString::Equals(name, mName)) return false;
  // The table's name index finds the object under its old name.
  TTable* table = mDatabase ? mDatabase->GetTableByIndex(mIdLink.tableIndex) : nullptr;
  int32_t position = -1;
  // The lookup has to run before mName changes. A position of -1 tells UpdateNameIndex that the
  // index had no entry for the object.
  if (table && !table->FindNamePosition(mName, mIdLink, position)) position = -1;
  mName = std::move(name);
  if (mDatabase) mDatabase->SetModified(true);
  MarkModified();
  // The index reads the new name from the object, so this follows the assignment to mName.
  if (table) table->UpdateNameIndex(this, position);
  if (mDatabase) mDatabase->SetModified(true);
  return true;
}

// Climbs the parent links and puts each owner's name in front. For C inside B inside A, a count of
// 1 gives "B: C" and 2 gives "A: B: C"; 0 gives the plain name. It stops early at a missing owner
// or one without ids, and count also ends the climb should parents form a circle.
std::u16string TPellucineObject::GetNameWithParents(int32_t count) const {
  std::u16string text = mName.ToWString();
  const TPellucineObject* current = this;
  for (int32_t i = 0; i < count && mDatabase && !IsEmpty(); ++i) {
    const TPellucineObject* owner = mDatabase->GetObject(current->mParentLink);
    if (!owner || owner->GetObjectId() == -1 || owner->GetTableIndex() == -1) break;
    text = owner->GetName().ToWString() + u": " + text;
    current = owner;
  }
  return text;
}

int32_t TPellucineObject::GetFieldKind(int32_t fieldId) const {
  if (IsEmpty() || !mTypeGroup) return -1;
  return mTypeGroup->GetFieldKind(fieldId, true);
}

// Without an object or group the answer is -2, not the -1 that GetFieldKind gives.
int32_t TPellucineObject::GetLinkTable(int32_t fieldId) const {
  if (IsEmpty() || !mTypeGroup) return -2;
  return mTypeGroup->GetLinkTable(fieldId);
}

// The name room is taken off, so the result does not depend on whether space for a loaded name was
// reserved. Inline slots are part of the allocation already; the loop adds what
// FieldValueMemorySize reports for each field.
int64_t TPellucineObject::MemorySize() const {
  int64_t size = mAllocationSize - mNameRoom;
  if (mTypeGroup)
    for (const auto& d : mTypeGroup->GetFields())
      size += FieldValueMemorySize(d->GetKind(), GetFieldAddress(*d), mDatabase);
  return size;
}

// An object linked twice counts twice, and a link that resolves to nothing adds nothing.
int64_t TPellucineObject::SumLinkedMemorySize(int32_t fieldId) const {
  if (IsEmpty() || !mDatabase) return 0;
  int64_t sum = 0;
  for (const TLinkValue& v : AsLinkListValue(Slot(fieldId, eFieldLinkList)))
    if (const TPellucineObject* o = mDatabase->GetObject(v.link)) sum += o->MemorySize();
  return sum;
}

// ---- typed getters --------------------------------------------------------------

std::u16string TPellucineObject::GetString(int32_t fieldId) const {
  return IsEmpty() ? std::u16string() : AsStringValue(Slot(fieldId, eFieldString)).ToWString();
}

// The reference points into the object, or at a shared empty string. It must not be kept beyond
// the object's life or a change of the field.
const TCompactString& TPellucineObject::GetStringRef(int32_t fieldId) const {
  static const TCompactString kEmpty;
  if (IsEmpty() || !mTypeGroup) return kEmpty;
  // Asking for the slot by the field's real kind lets a path field be read as text too, which
  // GetValue's exact match would refuse.
  int32_t kind = mTypeGroup->GetFieldDescriptor(fieldId).GetKind();
  if (!IsStringFieldKind(kind)) kind = eFieldString;  // never read another kind as text
  void* slot = Slot(fieldId, kind);
  return kind == eFieldPath ? AsPathValue(slot) : AsStringValue(slot);
}

// The path is normalized on reading; GetStringRef returns the same field's text as it is stored.
std::u16string TPellucineObject::GetPath(int32_t fieldId) const {
  return IsEmpty() ? std::u16string() : AsPathValue(Slot(fieldId, eFieldPath)).ToNormalizedPath();
}

// The result is not null: an empty object answers with a shared zero point. Otherwise it points at
// the stored value, so a later SetPoint shows through it.
const TPoint* TPellucineObject::GetPoint(int32_t fieldId) const {
  static const TPoint kZero;
  return IsEmpty() ? &kZero : &AsPointValue(Slot(fieldId, eFieldPoint));
}

const TRect* TPellucineObject::GetRect(int32_t fieldId) const {
  static const TRect kZero;
  return IsEmpty() ? &kZero : &AsRectValue(Slot(fieldId, eFieldRect));
}

const TSprite* TPellucineObject::GetSprite(int32_t fieldId) const {
  static const TSprite kDefault;
  return IsEmpty() ? &kDefault : &AsSpriteValue(Slot(fieldId, eFieldSprite));
}

namespace {

template <typename L>
int32_t CopyList(const L& stored, L& out) {
  // out may be the stored list itself, in which case there is nothing to copy. Otherwise its
  // former content is replaced, not added to.
  if (&stored != &out) out = stored;
  return static_cast<int32_t>(stored.size());
}

}  // namespace

// The count is in bits, not in size(), so this list does not go through CopyList.
int64_t TPellucineObject::GetBoolList(int32_t fieldId, TBoolList& out) const {
  if (IsEmpty()) return 0;
  const TBoolList& stored = AsBoolListValue(Slot(fieldId, eFieldBoolList));
  if (&stored != &out) out = stored;
  return static_cast<int64_t>(stored.GetBitCount());
}

// Like the other copying list getters, this returns 0 for an empty object without touching out, so
// entries from earlier use may still be in it.
int32_t TPellucineObject::GetIntList(int32_t fieldId, TIntList& out) const {
  return IsEmpty() ? 0 : CopyList(AsIntListValue(Slot(fieldId, eFieldIntList)), out);
}

int32_t TPellucineObject::GetFloatList(int32_t fieldId, TFloatList& out) const {
  return IsEmpty() ? 0 : CopyList(AsFloatListValue(Slot(fieldId, eFieldFloatList)), out);
}

int32_t TPellucineObject::GetPointList(int32_t fieldId, TPointList& out) const {
  return IsEmpty() ? 0 : CopyList(AsPointListValue(Slot(fieldId, eFieldPointList)), out);
}

int32_t TPellucineObject::GetRectList(int32_t fieldId, TRectList& out) const {
  return IsEmpty() ? 0 : CopyList(AsRectListValue(Slot(fieldId, eFieldRectList)), out);
}

bool TPellucineObject::IsPointListEmpty(int32_t fieldId) const {
  return IsEmpty() ? true : AsPointListValue(Slot(fieldId, eFieldPointList)).empty();
}

int32_t TPellucineObject::GetStringList(int32_t fieldId, TStringList& out) const {
  return IsEmpty() ? 0 : CopyList(AsStringListValue(Slot(fieldId, eFieldStringList)), out);
}

int32_t TPellucineObject::GetPathList(int32_t fieldId, TStringList& out) const {
  return IsEmpty() ? 0 : CopyList(AsPathListValue(Slot(fieldId, eFieldPathList)), out);
}

// Null for an empty object, so callers must check, whereas GetTextLanguagesRef falls back to a
// shared empty list.
const TStringList* TPellucineObject::GetPathListRef(int32_t fieldId) const {
  return IsEmpty() ? nullptr : &AsPathListValue(Slot(fieldId, eFieldPathList));
}

int32_t TPellucineObject::GetSpriteList(int32_t fieldId, TSpriteList& out) const {
  return IsEmpty() ? 0 : CopyList(AsSpriteListValue(Slot(fieldId, eFieldSpriteList)), out);
}

const TSpriteList* TPellucineObject::GetSpriteListRef(int32_t fieldId) const {
  return IsEmpty() ? nullptr : &AsSpriteListValue(Slot(fieldId, eFieldSpriteList));
}

int32_t TPellucineObject::GetTextLanguages(int32_t fieldId, TTextLanguageList& out) const {
  return IsEmpty() ? 0 : CopyList(AsTextLanguageListValue(Slot(fieldId, eFieldTextLanguageList)), out);
}

const TTextLanguageList& TPellucineObject::GetTextLanguagesRef(int32_t fieldId) const {
  static const TTextLanguageList kEmpty;
  return IsEmpty() ? kEmpty : AsTextLanguageListValue(Slot(fieldId, eFieldTextLanguageList));
}

// Looks the field up with FindField, so a field the group lacks counts 0 without a log message.
// Kinds outside the switch, such as plain numbers, count 0 as well.
int32_t TPellucineObject::GetListCount(int32_t fieldId) const {
  if (IsEmpty() || !mTypeGroup) return 0;
  const TFieldDescriptor* d = mTypeGroup->FindField(fieldId);
  if (!d) return 0;
  const void* slot = GetFieldAddress(*d);
  if (!slot) return 0;
  // The null pointer passed in merely carries the list type to the generic lambda and is not
  // dereferenced. The slot is cast to that type, with launder because the list was constructed in
  // raw bytes.
  auto count = [slot](auto* typed) {
    return static_cast<int32_t>(std::launder(static_cast<decltype(typed)>(slot))->size());
  };
  switch (d->GetKind()) {
    case eFieldRectList: return count(static_cast<const TRectList*>(nullptr));
    case eFieldSpriteList: return count(static_cast<const TSpriteList*>(nullptr));
    case eFieldPointList: return count(static_cast<const TPointList*>(nullptr));
    case eFieldStringList: return count(static_cast<const TStringList*>(nullptr));
    case eFieldIntList: return count(static_cast<const TIntList*>(nullptr));
    case eFieldFloatList: return count(static_cast<const TFloatList*>(nullptr));
    case eFieldLinkList: return count(static_cast<const TLinkList*>(nullptr));
    default: return 0;
  }
}

// ---- typed setters --------------------------------------------------------------

bool TPellucineObject::SetString(int32_t fieldId, const std::u16string& value, ENotifyMode notifyMode) {
  const TCompactString text(value);
  return SetValue(fieldId, &text, eFieldString, notifyMode);
}
bool TPellucineObject::SetString(int32_t fieldId, const TCompactString& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldString, notifyMode);
}
// The string is passed twice, as the value to compare and as the source to move from. If the field
// already holds this text and the mode is not Always, the caller's string keeps its content.
bool TPellucineObject::SetString(int32_t fieldId, TCompactString&& value, ENotifyMode notifyMode) {
  return StoreValue(fieldId, &value, eFieldString, notifyMode, &value);
}
bool TPellucineObject::SetPath(int32_t fieldId, const std::u16string& value, ENotifyMode notifyMode) {
  const TCompactString text(value);
  return SetValue(fieldId, &text, eFieldPath, notifyMode);
}
// Points and rects are plain values compared member by member: they take
// the typed setters' path (the state callbacks set several per object).
bool TPellucineObject::SetPoint(int32_t fieldId, const TPoint& value, ENotifyMode notifyMode) {
  return SetScalar(fieldId, value, eFieldPoint, -1, notifyMode);
}
bool TPellucineObject::SetRect(int32_t fieldId, const TRect& value, ENotifyMode notifyMode) {
  return SetScalar(fieldId, value, eFieldRect, -1, notifyMode);
}
bool TPellucineObject::SetSprite(int32_t fieldId, const TSprite& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldSprite, notifyMode);
}
bool TPellucineObject::SetBoolList(int32_t fieldId, const TBoolList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldBoolList, notifyMode);
}
bool TPellucineObject::SetIntList(int32_t fieldId, const TIntList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldIntList, notifyMode);
}
bool TPellucineObject::SetFloatList(int32_t fieldId, const TFloatList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldFloatList, notifyMode);
}
bool TPellucineObject::SetPointList(int32_t fieldId, const TPointList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldPointList, notifyMode);
}
bool TPellucineObject::SetRectList(int32_t fieldId, const TRectList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldRectList, notifyMode);
}
bool TPellucineObject::SetStringList(int32_t fieldId, const TStringList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldStringList, notifyMode);
}
bool TPellucineObject::SetPathList(int32_t fieldId, const TStringList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldPathList, notifyMode);
}
bool TPellucineObject::SetSpriteList(int32_t fieldId, const TSpriteList& value, ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldSpriteList, notifyMode);
}
bool TPellucineObject::SetTextLanguages(int32_t fieldId, const TTextLanguageList& value,
                                        ENotifyMode notifyMode) {
  return SetValue(fieldId, &value, eFieldTextLanguageList, notifyMode);
}

// ---- object lists ---------------------------------------------------------------

void TPellucineObjectList::Add(TPellucineObject* object) {
  // Nulls are dropped silently, so the size may grow by less than the number of calls.
  if (object) mObjects.emplace_back(object);
}

// With allowNull a null entry is kept, so code that walks such a list, like the sorts below, has
// to expect nulls.
void TPellucineObjectList::AddNullable(TPellucineObject* object, bool allowNull) {
  if (object || allowNull) mObjects.emplace_back(object);
}

void TPellucineObjectList::Insert(size_t position, TPellucineObject* object) {
  if (!object) return;
  // A position past the end appends: position 10 in a list of three puts the object at index 3.
  if (position > mObjects.size()) position = mObjects.size();
  mObjects.emplace(mObjects.begin() + static_cast<std::ptrdiff_t>(position), object);
}

// A removed object is let go only once the list is whole again: its last
// release may run code that looks at the list.
size_t TPellucineObjectList::Erase(size_t position) {
  // The returned position is where the next entry now stands, so a loop goes on without advancing:
  // erasing 1 from {A, B, C} returns 1, which now holds C. A position out of range comes back
  // unchanged.
  if (position >= mObjects.size()) return position;
  const TRefPtr<TPellucineObject> removed = std::move(mObjects[position]);
  mObjects.erase(mObjects.begin() + static_cast<std::ptrdiff_t>(position));
  return position;
}

void TPellucineObjectList::RemoveLast() {
  if (mObjects.empty()) return;
  const TRefPtr<TPellucineObject> removed = std::move(mObjects.back());
  mObjects.pop_back();
}

void TPellucineObjectList::Clear() {
  // mObjects is already empty when the first reference is released, at the end of this scope.
  std::vector<TRefPtr<TPellucineObject>> removed;
  removed.swap(mObjects);
}

// The new references are taken before the old ones go: the two may share
// objects.
void TPellucineObjectList::Assign(const TPellucineObjectList& other) {
  // After the swap, copy holds the old references and drops them on return. Assigning a list to
  // itself works as well.
  std::vector<TRefPtr<TPellucineObject>> copy = other.mObjects;
  mObjects.swap(copy);
}

void TPellucineObjectList::Assign(const std::vector<TPellucineObject*>& objects) {
  // Null pointers in the input are kept as null entries, unlike in Add.
  std::vector<TRefPtr<TPellucineObject>> copy(objects.begin(), objects.end());
  mObjects.swap(copy);
}

namespace {

// std::sort is not stable, so objects that compare equal may end up in any order among themselves.
// less must be a strict ordering, false for equal objects.
template <typename Less>
void SortNullsLast(std::vector<TRefPtr<TPellucineObject>>& objects, Less less) {
  std::sort(objects.begin(), objects.end(),
            [&less](const TRefPtr<TPellucineObject>& a, const TRefPtr<TPellucineObject>& b) {
              // True just when a is set and b is null, which moves nulls to the end. Two nulls
              // give false, as a strict ordering requires.
              if (!a || !b) return a && !b;
              return less(*a, *b);
            });
}

}  // namespace

void TPellucineObjectList::SortByOrder() {
  SortNullsLast(mObjects, [](const TPellucineObject& a, const TPellucineObject& b) {
    return a.GetOrder() < b.GetOrder();
  });
}

void TPellucineObjectList::SortByName() {
  SortNullsLast(mObjects, [](const TPellucineObject& a, const TPellucineObject& b) {
    return TCompactString::Compare(a.GetName(), b.GetName()) < 0;
  });
}

// Ids are compared without their table, so in a mixed list objects from different tables can count
// as equal.
void TPellucineObjectList::SortById() {
  SortNullsLast(mObjects, [](const TPellucineObject& a, const TPellucineObject& b) {
    return a.GetObjectId() < b.GetObjectId();
  });
}
