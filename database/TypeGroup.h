// The schema of one table: its fields in definition order, where each field's
// value lives inside an object, the table's storage class and versions, and
// the callbacks the table's definition installs.
//
// A group is rebuilt for two versions at once: the build version (of the data
// about to be read) and the database's current version. Fields of the current
// version are stored inline in every object, in the same order and at the
// same offsets whatever the build version; fields that only the older build
// version has live in a separate external block that the upgrade reads and
// that is freed afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "database/FieldDescriptor.h"
#include "database/internal/FieldMap.h"

class TPellucine;
class TPellucineObject;
class TProjectFileWriter;
struct TStateValue;

class TTypeGroup {
 public:
  using TObjectCallback = void (*)(TPellucineObject* object);
  using TDescriptionCallback = void (*)(TPellucineObject* object, std::u16string& text);

  // Storage class 2, savegame versions -1/-1.
  TTypeGroup(TPellucine* database, int32_t nameId, int32_t groupId, int32_t firstVersion,
             int32_t endVersion);
  TTypeGroup(TPellucine* database, int32_t nameId, int32_t groupId, int32_t storageClass,
             int32_t firstVersion, int32_t endVersion, int32_t firstSaveVersion,
             int32_t endSaveVersion);
  ~TTypeGroup();
  TTypeGroup(const TTypeGroup&) = delete;
  TTypeGroup& operator=(const TTypeGroup&) = delete;

  // Used when the database is created after its Game group.
  void SetDatabase(TPellucine* database);
  TPellucine* GetDatabase() const { return mDatabase; }

  // Starts a rebuild: no fields, both sizes 0, not shuffled.
  void ResetForVersion(int32_t buildVersion, int32_t currentVersion);
  // Adds a copy of the descriptor when the build or the current version has
  // the field; records it in the database's field map.
  void AddField(const TFieldDescriptor& descriptor);

  // The group's descriptor of the id, or the empty descriptor with a warning.
  const TFieldDescriptor& GetFieldDescriptor(int32_t fieldId) const;
  // The kind, or -1 (with the warning when `warn` is set).
  int32_t GetFieldKind(int32_t fieldId, bool warn) const;
  // Null when the group does not hold the field; never logs.
  const TFieldDescriptor* FindField(int32_t fieldId) const {
    if (!mFieldMap) return nullptr;
    const TFieldMapEntry* e = mFieldMap->Find(fieldId);
    if (!e || !e->present || e->groupId != static_cast<int32_t>(mGroupId) || e->position < 0 ||
        static_cast<size_t>(e->position) >= mDescriptors.size())
      return nullptr;
    // A stale entry (map not cleared before a rebuild) must not hand out
    // another field's descriptor.
    const TFieldDescriptor* d = mDescriptors[static_cast<size_t>(e->position)].get();
    return d->GetId() == fieldId ? d : nullptr;
  }
  // Where the value of a held inline field lives, in one load: the kind in
  // the top byte, the offset into the object's inline block below it, so
  // that slot ^ (kind << kSlotKindShift) is the offset exactly when the kind
  // matches. kNoSlot sends the caller down the descriptor path: the field
  // is not held, is external, or is placed beyond the block of some object
  // of this group.
  static constexpr uint32_t kSlotKindShift = 24;
  static constexpr uint32_t kSlotOffsetMask = (1u << kSlotKindShift) - 1;
  static constexpr uint32_t kNoSlot = 0xFFu << kSlotKindShift;
  static constexpr uint32_t SlotKind(uint32_t slot) { return slot >> kSlotKindShift; }
  static constexpr uint32_t SlotOffset(uint32_t slot) { return slot & kSlotOffsetMask; }
  // Kinds are below 0x80, and kNoSlot has the top bit set, so no kind
  // matches it.
  static constexpr uint32_t KindBits(int32_t kind) { return (static_cast<uint32_t>(kind) & 0x7F) << kSlotKindShift; }
  uint32_t GetInlineSlot(int32_t fieldId) const {
    return static_cast<uint32_t>(fieldId) < mInlineSlots.size() ? mInlineSlots[static_cast<size_t>(fieldId)]
                                                                : kNoSlot;
  }
  // An object of this group was made with an inline block of `size` bytes;
  // slots that end beyond the smallest such block are withdrawn.
  void NoteObjectBlock(uint32_t size) {
    if (size < mSmallestObjectBlock) ShrinkObjectBlock(size);
  }
  // Linear scan; -2 when the group has no such field.
  int32_t GetLinkTable(int32_t fieldId) const;

  const std::vector<std::unique_ptr<TFieldDescriptor>>& GetFields() const { return mDescriptors; }
  const std::vector<const TFieldDescriptor*>& GetStoredFields() const { return mStoredFields; }
  // Rebuilds the stored-field list: the present fields the writers and
  // readers handle for the given kind of data.
  void CollectStoredFields(bool savegame, bool linksOnly, bool withoutExternal);

  bool IsStorageClass(bool savegame) const {
    return mStorageClass == 2 || mStorageClass == (savegame ? 1u : 0u);
  }
  bool IsStoredBy(const TProjectFileWriter& writer) const;

  uint32_t GetInlineSize() const { return mInlineSize; }
  // The inline block of a new object, GetInlineSize() bytes: every inline
  // field of a trivially copyable kind at its initial value, made by
  // InitFieldValue as the fields are added; padding and the slots of the
  // other kinds are zero, which for link lists is their empty value. A new
  // object copies it, then constructs the values of GetConstructedSlots in
  // place.
  const void* GetInitialBlock() const { return mInitialBlock.data(); }
  // Inline fields whose values need destroying, in the order they were
  // added: kinds that own memory (destroyed always), and link fields (whose
  // records leave the link index with them, which only matters while the
  // database is not clearing). Fields of other kinds end without any work.
  struct TOwnedSlot {
    uint32_t offset;
    uint32_t end;  // offset + value size: an older, shorter block may lack the field
    int32_t kind;
  };
  const std::vector<TOwnedSlot>& GetOwningSlots() const { return mOwningSlots; }
  // Inline fields whose kind has a constructor that the block's zero bytes
  // do not stand for (strings, lists other than link lists, sprites), in the
  // order they were added.
  const std::vector<TOwnedSlot>& GetConstructedSlots() const { return mConstructedSlots; }
  const std::vector<TOwnedSlot>& GetLinkSlots() const { return mLinkSlots; }
  uint32_t GetExternalSize() const { return mExternalSize; }
  uint32_t GetStorageClass() const { return mStorageClass; }
  // The name id of the element of the group's objects.
  uint32_t GetObjectElementId() const { return mNameId; }
  uint32_t GetGroupId() const { return mGroupId; }
  int32_t GetFirstVersion() const { return mFirstVersion; }
  int32_t GetEndVersion() const { return mEndVersion; }
  int32_t GetFirstSaveVersion() const { return mFirstSaveVersion; }
  int32_t GetEndSaveVersion() const { return mEndSaveVersion; }
  int32_t GetBuildVersion() const { return mBuildVersion; }
  int32_t GetCurrentVersion() const { return mCurrentVersion; }
  bool IsShuffled() const { return mShuffled != 0; }

  void SetNewObjectCallback(TObjectCallback callback) { mNewObjectCallback = callback; }
  // `values`: the values the callback sets, in its order, when setting them
  // is all it does (readers may then write them into new objects
  // themselves); empty otherwise.
  void SetStateCallback(TObjectCallback callback, std::span<const TStateValue> values = {}) {
    mStateCallback = callback;
    mStateValues = values;
  }
  std::span<const TStateValue> GetStateValues() const { return mStateValues; }
  void SetDescriptionCallback(TDescriptionCallback callback) { mDescriptionCallback = callback; }
  void RunNewObjectCallback(TPellucineObject* object) const {
    if (mNewObjectCallback) mNewObjectCallback(object);
  }
  void RunStateCallback(TPellucineObject* object) const {
    if (mStateCallback) mStateCallback(object);
  }
  // False when no description callback is installed.
  bool GetDescription(TPellucineObject* object, std::u16string& text) const;

  // Reorders the descriptors once per rebuild, deterministically from the
  // seed; writers that walk the stored fields then emit them in that order.
  void ShuffleFields(int32_t seed);

 private:
  friend class TFieldMap;

  void WarnInvalidField(int32_t fieldId) const;
  void SetInlineSlot(int32_t fieldId, int32_t kind, int32_t offset);
  void ShrinkObjectBlock(uint32_t size);
  // Adds an inline field placed at `offset` to the initial block and the
  // destroy lists.
  void AddInlineValue(int32_t kind, uint32_t offset);
  // The field map took the id away, or cleared every id.
  void DropInlineSlot(int32_t fieldId) {
    if (static_cast<uint32_t>(fieldId) < mInlineSlots.size()) mInlineSlots[static_cast<size_t>(fieldId)] = kNoSlot;
  }
  void DropInlineSlots() { mInlineSlots.fill(kNoSlot); }

  std::vector<std::unique_ptr<TFieldDescriptor>> mDescriptors;
  std::vector<const TFieldDescriptor*> mStoredFields;
  uint32_t mInlineSize = 0;
  uint32_t mExternalSize = 0;
  int32_t mBuildVersion = 0;
  int32_t mCurrentVersion = 0;
  uint32_t mGroupId = 0;
  uint32_t mStorageClass = 2;
  uint32_t mNameId = 0;
  int32_t mFirstVersion = -1;
  int32_t mEndVersion = -1;
  int32_t mFirstSaveVersion = -1;
  int32_t mEndSaveVersion = -1;
  TObjectCallback mNewObjectCallback = nullptr;
  TObjectCallback mStateCallback = nullptr;
  std::span<const TStateValue> mStateValues;
  TDescriptionCallback mDescriptionCallback = nullptr;
  TPellucine* mDatabase = nullptr;
  TFieldMap* mFieldMap = nullptr;  // the database's; null without a database
  uint8_t mShuffled = 0;
  // Smallest inline block of an object made for this group so far (objects
  // made before a rebuild keep their block).
  uint32_t mSmallestObjectBlock = UINT32_MAX;
  // Kept in step with the inline layout by AddField and ResetForVersion.
  std::vector<std::max_align_t> mInitialBlock;
  std::vector<TOwnedSlot> mConstructedSlots;
  std::vector<TOwnedSlot> mOwningSlots;
  std::vector<TOwnedSlot> mLinkSlots;
  // By field id; ids beyond the game's dictionary take the descriptor path.
  std::array<uint32_t, TFieldMap::kGameFieldCount> mInlineSlots;
};
