#include "database/Pellucine.h"

#include <algorithm>
#include <tuple>

#include "database/PellucineObject.h"
#include "database/TypeGroup.h"

namespace {

int32_t gInstanceCounter = 1;
int32_t gLiveDatabases = 0;
bool gRuntimeModeSwitch = false;

auto RecordKey(const TLinkRecord& r) {
  return std::make_tuple(r.to.tableIndex, r.to.objectId, r.from.tableIndex, r.from.objectId,
                         r.fieldId);
}
bool RecordLess(const TLinkRecord& a, const TLinkRecord& b) { return RecordKey(a) < RecordKey(b); }
bool TargetLess(const TLink& a, const TLink& b) {
  return std::make_tuple(a.tableIndex, a.objectId) < std::make_tuple(b.tableIndex, b.objectId);
}

}  // namespace

void SetRuntimeModeSwitch(bool on) { gRuntimeModeSwitch = on; }
bool GetRuntimeModeSwitch() { return gRuntimeModeSwitch; }

int32_t TPellucine::GetLiveDatabaseCount() { return gLiveDatabases; }

TPellucine::TPellucine(TTypeGroup* gameTypeGroup, int32_t dataVersion)
    : mDataVersion(dataVersion), mGameTypeGroup(gameTypeGroup) {
  ++gLiveDatabases;
  mInstanceNumber = gInstanceCounter++;
  if (mGameTypeGroup) mGameTypeGroup->SetDatabase(this);
}

TPellucine::~TPellucine() {
  --gLiveDatabases;
  mDestroying = true;
  mClearing = true;  // stays set: dying objects do no link-table work
  if (mGameObject) {
    mGameObject->Release();
    mGameObject = nullptr;
  }
  delete mGameTypeGroup;
}

TPellucineObject* TPellucine::CreateGameObject() {
  if (!mGameObject) mGameObject = TPellucineObject::Create(1, 1, -1, this, mGameTypeGroup);
  return mGameObject;
}

TPellucineObject* TPellucine::GetObject(const TLink& link) const {
  if (mGameObject && link.IsEqual(mGameObject->GetIdLink())) return mGameObject;
  return nullptr;
}

void TPellucine::AddLink(const TLink& from, const TLink& to, int32_t fieldId, bool keepSorted) {
  if (gRuntimeModeSwitch) return;
  const TLinkRecord record{from, to, fieldId};
  if (!keepSorted || mLinkTable.empty()) {
    mLinkTable.push_back(record);
    return;
  }
  auto it = std::lower_bound(mLinkTable.begin(), mLinkTable.end(), record, RecordLess);
  if (it != mLinkTable.end() && !RecordLess(record, *it)) return;  // already recorded
  mLinkTable.insert(it, record);
}

bool TPellucine::RemoveLink(const TLink& from, const TLink& to, int32_t fieldId) {
  if (gRuntimeModeSwitch) return true;
  const TLinkRecord record{from, to, fieldId};
  size_t sorted = mLinkTable.size();
  if (mSortedLinkCount >= 0 && static_cast<size_t>(mSortedLinkCount) < sorted)
    sorted = static_cast<size_t>(mSortedLinkCount);
  auto end = mLinkTable.begin() + static_cast<std::ptrdiff_t>(sorted);
  auto it = std::lower_bound(mLinkTable.begin(), end, record, RecordLess);
  if (it == end || RecordLess(record, *it)) return false;
  mLinkTable.erase(it);
  if (mSortedLinkCount > 0) --mSortedLinkCount;
  return true;
}

void TPellucine::GetReferrers(const TLink& to, std::vector<TLinkRecord>& out) const {
  auto it = std::lower_bound(mLinkTable.begin(), mLinkTable.end(), to,
                             [](const TLinkRecord& r, const TLink& target) {
                               return TargetLess(r.to, target);
                             });
  for (; it != mLinkTable.end() && it->to.IsEqual(to); ++it) out.push_back(*it);
}

void TPellucine::SortLinkTable() { std::sort(mLinkTable.begin(), mLinkTable.end(), RecordLess); }

void TPellucine::ForgetReferencesTo(TPellucineObject&) {
  // Holders are reached through their tables, which this database does not
  // hold yet; their link values stay and resolve to nothing.
}

void TPellucine::ObjectRenamed(TPellucineObject&, const TCompactString&) {}
