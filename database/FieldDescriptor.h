// One field of a table's schema: its id, kind, the versions that have it and,
// once a type group has placed it, where its value lives inside an object.
#pragma once

#include <cstdint>

class TFieldDescriptor {
 public:
  TFieldDescriptor() = default;

  // Project data only, no link target.
  void Init(int32_t id, int32_t kind, int32_t firstVersion, int32_t endVersion) {
    InitFull(id, kind, 0, firstVersion, endVersion, -1, -1, -2);
  }
  void InitLink(int32_t id, int32_t kind, int32_t linkTable, int32_t firstVersion,
                int32_t endVersion) {
    InitFull(id, kind, 0, firstVersion, endVersion, -1, -1, linkTable);
  }
  // Placement (offset, external, present) is left to TTypeGroup::AddField.
  void InitFull(int32_t id, int32_t kind, int32_t storageClass, int32_t firstVersion,
                int32_t endVersion, int32_t firstSaveVersion, int32_t endSaveVersion,
                int32_t linkTable) {
    mId = id;
    mKind = kind;
    mStorageClass = storageClass;
    mFirstVersion = firstVersion;
    mEndVersion = endVersion;
    mFirstSaveVersion = firstSaveVersion;
    mEndSaveVersion = endSaveVersion;
    mLinkTable = linkTable;
  }

  // Class 1 is savegame data, 0 project data, 2 both.
  bool IsStorageClass(bool savegame) const {
    return mStorageClass == 2 || mStorageClass == (savegame ? 1 : 0);
  }

  int32_t GetId() const { return mId; }
  int32_t GetLinkTable() const { return mLinkTable; }
  int32_t GetKind() const { return mKind; }
  int32_t GetFirstVersion() const { return mFirstVersion; }
  int32_t GetEndVersion() const { return mEndVersion; }
  int32_t GetFirstSaveVersion() const { return mFirstSaveVersion; }
  int32_t GetEndSaveVersion() const { return mEndSaveVersion; }
  int32_t GetStorageClass() const { return mStorageClass; }
  int32_t GetOffset() const { return mOffset; }
  // Bytes of the value's slot (set with the placement).
  uint32_t GetValueSize() const { return mValueSize; }
  bool IsExternal() const { return mExternal != 0; }
  bool IsPresent() const { return mPresent != 0; }

  void SetPlacement(int32_t offset, int32_t valueSize, bool external, bool present) {
    mOffset = offset;
    mValueSize = static_cast<uint16_t>(valueSize);
    mExternal = external ? 1 : 0;
    mPresent = present ? 1 : 0;
  }

  bool operator==(const TFieldDescriptor& o) const { return mId == o.mId && mKind == o.mKind; }
  bool operator!=(const TFieldDescriptor& o) const { return !(*this == o); }

 private:
  int32_t mId = -1;
  int32_t mLinkTable = -2;  // -2: no link field, or links into any table
  int32_t mKind = -1;
  int32_t mFirstVersion = 0;
  int32_t mEndVersion = 0;
  int32_t mFirstSaveVersion = -1;
  int32_t mEndSaveVersion = -1;
  int32_t mStorageClass = 0;
  int32_t mOffset = -1;  // -1: no storage
  uint8_t mExternal = 0;
  uint8_t mPresent = 0;
  uint16_t mValueSize = 0;
};
