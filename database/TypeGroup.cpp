/*
 * Builds and queries the schema of one table, and keeps the map from a field id to the group and
 * position that hold it. A rebuild runs ResetForVersion and then AddField for the fields, which
 * filters by version, places each accepted field in the inline or external block and records it in
 * the map. Look-ups go through the map, or through mInlineSlots, a group's own cache of kind and
 * offset. The map lists its attached groups so that it can drop cached slots that no longer hold,
 * and each side unhooks itself from the other when destroyed.
 */
#include "database/TypeGroup.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "foundation/Log.h"
#include "foundation/ProjectFileWriter.h"
#include "foundation/XmlNames.h"

namespace {

// True when `version` lies in [first, end); -1 as a bound is open.
bool InRange(int32_t version, int32_t first, int32_t end) {
  // An open first bound needs no test of its own, since any version from 0 up is already >= -1.
  // The end is exclusive: version 5 is outside [3, 5).
  return version >= first && (version < end || end == -1);
}

uint32_t AlignUp(uint32_t offset, int32_t alignment) {
  const uint32_t a = static_cast<uint32_t>(alignment > 0 ? alignment : 1);
  // Rounds up to a multiple of the alignment: offset 13 with alignment 8 gives 20 / 8 * 8 = 16.
  // Alignments of zero or less count as 1, which also avoids a division by zero.
  return (offset + a - 1) / a * a;
}

}  // namespace

TTypeGroup::TTypeGroup(TPellucine* database, int32_t nameId, int32_t groupId, int32_t firstVersion,
                       int32_t endVersion)
    : TTypeGroup(database, nameId, groupId, 2, firstVersion, endVersion, -1, -1) {}

TTypeGroup::TTypeGroup(TPellucine* database, int32_t nameId, int32_t groupId, int32_t storageClass,
                       int32_t firstVersion, int32_t endVersion, int32_t firstSaveVersion,
                       int32_t endSaveVersion)
    : mGroupId(static_cast<uint32_t>(groupId)),
      mStorageClass(static_cast<uint32_t>(storageClass)),
      mNameId(static_cast<uint32_t>(nameId)),
      mFirstVersion(firstVersion),
      mEndVersion(endVersion),
      mFirstSaveVersion(firstSaveVersion),
      mEndSaveVersion(endSaveVersion) {
  // mInlineSlots has no initialiser, and SetDatabase leaves it alone when the database is null, so
  // it must be filled here before anyone reads a slot.
  DropInlineSlots();
  SetDatabase(database);
}

TTypeGroup::~TTypeGroup() {
  // The map keeps a raw pointer to the group and would otherwise call into a destroyed object at
  // its next Reset or Assign.
  if (mFieldMap) mFieldMap->Detach(*this);
}

void TTypeGroup::SetDatabase(TPellucine* database) {
  TFieldMap* map = database ? &database->GetFieldMap() : nullptr;
  // With the same map the cached slots stay valid. A different map knows none of this group's
  // fields, so FindField finds nothing until they are added again.
  if (map != mFieldMap) {
    if (mFieldMap) mFieldMap->Detach(*this);
    DropInlineSlots();
    if (map) map->Attach(*this);
  }
  mDatabase = database;
  mFieldMap = map;
}

void TTypeGroup::ResetForVersion(int32_t buildVersion, int32_t currentVersion) {
  DropInlineSlots();
  mDescriptors.clear();
  // These are raw pointers into mDescriptors and must go together with it. mSmallestObjectBlock is
  // deliberately not reset, because objects made before the rebuild keep their shorter blocks.
  mStoredFields.clear();
  mBuildVersion = buildVersion;
  mCurrentVersion = currentVersion;
  mInlineSize = 0;
  mExternalSize = 0;
  mShuffled = 0;
  mInitialBlock.clear();
  mConstructedSlots.clear();
  mOwningSlots.clear();
  mLinkSlots.clear();
}

void TTypeGroup::AddField(const TFieldDescriptor& descriptor) {
  int32_t first;
  int32_t end;
  switch (descriptor.GetStorageClass()) {
    case 0:
      first = descriptor.GetFirstVersion();
      end = descriptor.GetEndVersion();
      break;
    case 1:
      first = descriptor.GetFirstSaveVersion();
      end = descriptor.GetEndSaveVersion();
      break;
    default: {
      const int32_t f1 = descriptor.GetFirstVersion(), f2 = descriptor.GetFirstSaveVersion();
      const int32_t e1 = descriptor.GetEndVersion(), e2 = descriptor.GetEndSaveVersion();
      first = (f1 == -1 || f2 == -1) ? -1 : std::max(f1, f2);
      end = (e1 == -1 || e2 == -1) ? -1 : std::max(e1, e2);
      break;
    }
  }
  const bool inBuild = InRange(mBuildVersion, first, end);
  const bool inCurrent = InRange(mCurrentVersion, first, end);
  if (!inBuild && !inCurrent) return;

  const int32_t id = descriptor.GetId();
  bool mapped = false;
  if (mFieldMap) {
    // The position is the index the descriptor gets from the push_back at the end, so nothing may
    // be added or returned in between. Assign also has to run before SetInlineSlot, since it may
    // drop this group's slot for the id.
    mapped = mFieldMap->Assign(id, *this, static_cast<int32_t>(mDescriptors.size()));
    if (!mapped) PEL_LOG_ERROR(u"TTypeGroup::AddField: field id %d is outside the field map", id);
  }

  // Slots are aligned for their value type, so the inline layout still
  // depends only on the fields of the current version and their order.
  const int32_t kind = descriptor.GetKind();
  auto placed = std::make_unique<TFieldDescriptor>(descriptor);
  if (inCurrent) {
    mInlineSize = AlignUp(mInlineSize, FieldValueAlignment(kind));
    // A field that the build version lacks still takes its inline place, with the last argument
    // false. For example, an inline size of 5 with alignment 4 and value size 4 gives offset 8 and
    // a new size of 12.
    placed->SetPlacement(static_cast<int32_t>(mInlineSize), FieldValueSize(kind), false, inBuild);
    mInlineSize += static_cast<uint32_t>(FieldValueSize(kind));
    AddInlineValue(kind, static_cast<uint32_t>(placed->GetOffset()));
    if (mapped) SetInlineSlot(id, kind, placed->GetOffset());
  } else {
    mExternalSize = AlignUp(mExternalSize, FieldValueAlignment(kind));
    placed->SetPlacement(static_cast<int32_t>(mExternalSize), FieldValueSize(kind), true, true);
    mExternalSize += static_cast<uint32_t>(FieldValueSize(kind));
  }
  // A field whose id the map refused is still added and has its space; GetFields and GetLinkTable
  // see it, but FindField does not.
  mDescriptors.push_back(std::move(placed));
}

void TTypeGroup::AddInlineValue(int32_t kind, uint32_t offset) {
  // Whole max_align_t units, zeroed, so that every slot is aligned for its
  // value and the padding between slots is defined.
  constexpr size_t kUnit = sizeof(std::max_align_t);
  const size_t oldUnits = mInitialBlock.size();
  // Relies on AddField having already raised mInlineSize past the new value. With 16-byte units, a
  // size of 20 needs (20 + 15) / 16 = 2 units. Growing may move the block, so pointers from
  // GetInitialBlock do not survive an added field.
  mInitialBlock.resize((mInlineSize + kUnit - 1) / kUnit);
  // Value-initialised units may leave the padding of their long double
  // member undefined: the new bytes are zeroed whole.
  if (mInitialBlock.size() > oldUnits)
    std::memset(reinterpret_cast<uint8_t*>(mInitialBlock.data() + oldUnits), 0,
                (mInitialBlock.size() - oldUnits) * kUnit);
  const TOwnedSlot slot{offset, offset + static_cast<uint32_t>(FieldValueSize(kind)), kind};
  // Plain values are copied from the block, and so are the values whose
  // zero bytes are their initial value; the others are constructed in every
  // new object (their bytes stay zero here).
  if (FieldValueIsTriviallyCopyable(kind))
    InitFieldValue(kind, reinterpret_cast<uint8_t*>(mInitialBlock.data()) + offset);
  else if (!FieldValueStartsAsZeroBytes(kind))
    mConstructedSlots.push_back(slot);
  // A slot goes into one of these two lists at most, so a value is not listed twice for
  // destruction. It may be in mConstructedSlots as well.
  if (FieldValueOwnsMemory(kind))
    mOwningSlots.push_back(slot);
  else if (IsLinkFieldKind(kind))
    mLinkSlots.push_back(slot);
}

void TTypeGroup::SetInlineSlot(int32_t fieldId, int32_t kind, int32_t offset) {
  // The cast turns a negative id into a huge one, so this single test rejects both ends of the
  // range.
  if (static_cast<uint32_t>(fieldId) >= mInlineSlots.size()) return;
  const int32_t size = FieldValueSize(kind);
  // The kind must stay below 0x80 to differ from kNoSlot, the offset must fit in 24 bits, and the
  // value must end within the smallest object block so far. The sum is made in 64 bits so that it
  // cannot wrap.
  const bool fits = size > 0 && kind >= 0 && kind < 0x80 && offset >= 0 &&
                    static_cast<uint32_t>(offset) <= kSlotOffsetMask &&
                    static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) <= mSmallestObjectBlock;
  // Kind 5 at offset 16 is stored as 0x05000010. A field that does not fit gets kNoSlot, which
  // sends callers to the descriptor instead.
  mInlineSlots[static_cast<size_t>(fieldId)] = fits ? KindBits(kind) | static_cast<uint32_t>(offset) : kNoSlot;
}

void TTypeGroup::ShrinkObjectBlock(uint32_t size) {
  mSmallestObjectBlock = size;
  for (uint32_t& slot : mInlineSlots) {
    if (slot == kNoSlot) continue;
    const int32_t kind = static_cast<int32_t>(SlotKind(slot));
    const uint64_t end = uint64_t{SlotOffset(slot)} + static_cast<uint64_t>(FieldValueSize(kind));
    // A value at offset 16 with size 8 ends at 24: a block of 24 bytes keeps its slot, one of 20
    // withdraws it. Later, larger objects do not bring it back; only adding the field again sets a
    // slot.
    if (end > size) slot = kNoSlot;
  }
}

void TTypeGroup::WarnInvalidField(int32_t fieldId) const {
  // Tested first so that the two name look-ups are skipped when nothing would be logged.
  if (gLogLevel < 1) return;
  const std::u16string field = GetXMLNameW(fieldId);
  const std::u16string table = GetXMLNameW(static_cast<int32_t>(mNameId));
  LogMessage(1, u"Tried to access invalid field. Field %s (id: %d) does not exist in table %s (id: %d).",
             field.c_str(), fieldId, table.c_str(), static_cast<int32_t>(mNameId));
}

const TFieldDescriptor& TTypeGroup::GetFieldDescriptor(int32_t fieldId) const {
  // Static, so the returned reference stays valid. A reference to one of the group's own
  // descriptors ends with the next ResetForVersion.
  static const TFieldDescriptor kEmpty;
  if (const TFieldDescriptor* d = FindField(fieldId)) return *d;
  WarnInvalidField(fieldId);
  return kEmpty;
}

int32_t TTypeGroup::GetFieldKind(int32_t fieldId, bool warn) const {
  if (const TFieldDescriptor* d = FindField(fieldId)) return d->GetKind();
  if (warn) WarnInvalidField(fieldId);
  return -1;
}

int32_t TTypeGroup::GetLinkTable(int32_t fieldId) const {
  // Reads the descriptors directly, so it works without a field map and logs nothing for an
  // unknown id.
  for (const auto& d : mDescriptors)
    if (d->GetId() == fieldId) return d->GetLinkTable();
  return -2;
}

void TTypeGroup::CollectStoredFields(bool savegame, bool linksOnly, bool withoutExternal) {
  // Cleared before the storage class test, so a group that is not stored for this kind of data
  // ends with an empty list. The list copies the order of mDescriptors at this moment; after
  // ShuffleFields it must be collected again to show the new order.
  mStoredFields.clear();
  if (!IsStorageClass(savegame)) return;
  for (const auto& d : mDescriptors) {
    if (linksOnly && !IsLinkFieldKind(d->GetKind())) continue;
    if (!d->IsStorageClass(savegame) || !d->IsPresent()) continue;
    if (withoutExternal && d->IsExternal()) continue;
    mStoredFields.push_back(d.get());
  }
}

bool TTypeGroup::IsStoredBy(const TProjectFileWriter& writer) const {
  const bool savegame = writer.IsSavegame();
  if (!IsStorageClass(savegame)) return false;
  // Savegames and project files have separate version ranges, and only the one for the writer's
  // kind of data is consulted.
  return savegame ? writer.IsVersionInRange(mFirstSaveVersion, mEndSaveVersion)
                  : writer.IsVersionInRange(mFirstVersion, mEndVersion);
}

bool TTypeGroup::GetDescription(TPellucineObject* object, std::u16string& text) const {
  // Without a callback the text is left as the caller passed it.
  if (!mDescriptionCallback) return false;
  mDescriptionCallback(object, text);
  return true;
}

void TTypeGroup::ShuffleFields(int32_t seed) {
  if (mShuffled) return;
  const int64_t n = static_cast<int64_t>(mDescriptors.size());
  if (n >= 2) {
    for (int64_t i = 0; i < n; ++i) {
      // Since r is below n - 1, j is at most n - 1; a negative sum gives a j that fails the i < j
      // test. With ids 10, 11, 12, 13 and seed 0, positions 0 and 2 swap, then 1 and 3, giving 12,
      // 13, 10, 11.
      const int64_t r = (static_cast<int64_t>(mDescriptors[static_cast<size_t>(i)]->GetId()) + seed) % (n - 1);
      const int64_t j = r + 1;
      if (i < j && j < n) {
        std::swap(mDescriptors[static_cast<size_t>(i)], mDescriptors[static_cast<size_t>(j)]);
        // FindField compares the id at the mapped position, so both moved fields need their new
        // positions or they would no longer be found. Offsets travel with the descriptors, which
        // is why the inline slots stay valid.
        if (mFieldMap)
          for (int64_t k : {i, j})
            mFieldMap->SetPosition(mDescriptors[static_cast<size_t>(k)]->GetId(), *this, static_cast<int32_t>(k));
      }
    }
  }
  mShuffled = 1;
}

// ---- field map ----------------------------------------------------------------

TFieldMap::~TFieldMap() {
  // Groups may outlive the map. Clearing their pointer keeps their destructors from calling Detach
  // on it.
  for (TTypeGroup* group : mGroups) {
    group->DropInlineSlots();
    group->mFieldMap = nullptr;
  }
}

void TFieldMap::Reset(int32_t count) {
  if (count < 0) count = 0;
  if (count != mSize) mEntries.assign(static_cast<size_t>(count), {});
  // With an unchanged count the old group ids and positions remain in the entries, and only this
  // flag marks them as unused.
  for (TFieldMapEntry& e : mEntries) e.present = 0;
  mSize = count;
  // Needed because GetInlineSlot reads the cache without asking the map, and would go on answering
  // for ids just cleared.
  for (TTypeGroup* group : mGroups) group->DropInlineSlots();
}

bool TFieldMap::Assign(int32_t fieldId, TTypeGroup& group, int32_t position) {
  if (!IsValidId(fieldId)) return false;
  TFieldMapEntry& e = mEntries[static_cast<size_t>(fieldId)];
  // Taken over (or added again): whoever held it answers through the map.
  if (e.present)
    for (TTypeGroup* other : mGroups) other->DropInlineSlot(fieldId);
  // An id has one holder, the last group to assign it. An earlier holder's FindField then fails on
  // the group id, even though its descriptor is still in its list.
  e.groupId = static_cast<int32_t>(group.GetGroupId());
  e.position = position;
  e.present = 1;
  return true;
}

void TFieldMap::SetPosition(int32_t fieldId, const TTypeGroup& group, int32_t position) {
  if (!IsValidId(fieldId)) return;
  TFieldMapEntry& e = mEntries[static_cast<size_t>(fieldId)];
  // The id may have passed to another group since, whose position must not be overwritten when
  // this one reorders its fields.
  if (e.groupId == static_cast<int32_t>(group.GetGroupId())) e.position = position;
}

void TFieldMap::Attach(TTypeGroup& group) { mGroups.push_back(&group); }

void TFieldMap::Detach(TTypeGroup& group) {
  // Does nothing for a group that is not in the list, and keeps the order of the others.
  mGroups.erase(std::remove(mGroups.begin(), mGroups.end(), &group), mGroups.end());
}
