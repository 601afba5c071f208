// TSyncer: one function reads and writes a stored record. A record type
// gets one Sync function that names each field once, in the order it is
// written; the same function runs over a reader (which fills the fields) and
// over a writer (which writes them), so the two directions cannot drift
// apart. A JSON reader and writer implement it (foundation/JsonSync.h).
//
//   void SyncTrack(TSyncer& s, TTrack& t) {
//     s.Sync("p", t.Position);
//     if (s.Has("tag")) s.Sync("tag", t.Tag);  // an optional field
//     if (s.IsLoading()) t.Elapsed = 0;        // what only loading does
//   }
//
// Readers never trust their input: a missing key, or a value of another kind
// than the field, reads as the field's absent value (0, false, empty, or the
// fallback given); numbers are clamped into the field's range. Has answers
// true on a writer, so fields behind an optional-field test are written.
//
// Version: the version of the stored form being read or written (the
// writer's is the current one); a field that came with version N is synced
// behind `if (s.Since(N))`.
//
// TSyncDirection is the part every syncer shares, keyed or not: which way
// it runs and the version of the stored form. A syncer of another kind of
// store derives from it and adds the fields of that store (the savegame's
// syncer of database fields, game/SavegameState.h), so every sync function
// asks the same IsLoading and Since.
//
// One syncer serves one record tree on one thread; it is not shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What a reader finds under a key.
enum class ESyncKind : uint8_t {
  Absent,
  Integer,  // a number that is an integer within int32
  Number,   // any other number
  Bool,
  String,
  List,
  Record,
  Other,  // null, or a kind the format has and fields do not
};

// A named number of a record of numbers kept in their stored order.
struct TSyncNamedNumber {
  std::string name;
  float value = 0;
};

class TSyncDirection {
 public:
  explicit TSyncDirection(int32_t version = 0) : mVersion(version) {}
  virtual ~TSyncDirection() = default;
  TSyncDirection(const TSyncDirection&) = delete;
  TSyncDirection& operator=(const TSyncDirection&) = delete;

  virtual bool IsLoading() const = 0;
  bool IsSaving() const { return !IsLoading(); }
  int32_t Version() const { return mVersion; }
  bool Since(int32_t version) const { return mVersion >= version; }

 private:
  int32_t mVersion;
};

class TSyncer : public TSyncDirection {
 public:
  explicit TSyncer(int32_t version = 0) : TSyncDirection(version) {}

  // Loading: the kind of the current record's value under `key`. Saving:
  // Absent (a writer has nothing to look at).
  virtual ESyncKind KindOf(const char* key) const = 0;
  // Loading: whether the key is there at all. Saving: true.
  bool Has(const char* key) const { return IsSaving() || KindOf(key) != ESyncKind::Absent; }

  // The scalar fields. An int32 reads any number (saturated), else
  // `fallback`; a float any number (clamped to the float range); a bool only
  // true; a string only a string.
  void Sync(const char* key, int32_t& value, int32_t fallback = 0) { SyncInt(key, value, fallback); }
  virtual void Sync(const char* key, float& value) = 0;
  virtual void Sync(const char* key, double& value) = 0;
  virtual void Sync(const char* key, bool& value) = 0;
  virtual void Sync(const char* key, std::string& value) = 0;
  // A list of numbers (an element that is not a number reads as 0).
  virtual void Sync(const char* key, std::vector<float>& values) = 0;
  // A record of named numbers, every member in stored order (duplicates
  // kept); reading anything but a record gives none.
  virtual void Sync(const char* key, std::vector<TSyncNamedNumber>& members) = 0;

  // A list of records (use SyncList below). BeginList answers the count of
  // elements (loading: 0 without a list) or takes `count` (saving); each
  // element is entered with BeginItem, which answers false for an element
  // that is not a record (loading; skip it), and left with EndItem.
  virtual size_t BeginList(const char* key, size_t count) = 0;
  virtual bool BeginItem(size_t index) = 0;
  virtual void EndItem() = 0;
  virtual void EndList() = 0;

 protected:
  virtual void SyncInt(const char* key, int32_t& value, int32_t fallback) = 0;
};

namespace sync_detail {
template <typename T>
struct TItem {
  static T Make() { return T(); }
  static T& Get(T& item) { return item; }
};
template <typename T>
struct TItem<std::unique_ptr<T>> {
  static std::unique_ptr<T> Make() { return std::make_unique<T>(); }
  static T& Get(std::unique_ptr<T>& item) { return *item; }
};
}  // namespace sync_detail

// Syncs a list of records with `syncItem(element)` per element (the pointee
// for lists of std::unique_ptr). Loading replaces the list's elements with
// default-made ones filled by `syncItem`, skipping elements that are not
// records.
template <typename T, typename F>
void SyncList(TSyncer& s, const char* key, std::vector<T>& items, F&& syncItem) {
  using Item = sync_detail::TItem<T>;
  const size_t count = s.BeginList(key, items.size());
  if (s.IsLoading()) items.clear();
  for (size_t i = 0; i < count; ++i) {
    if (!s.BeginItem(i)) continue;
    if (s.IsLoading()) {
      items.push_back(Item::Make());
      syncItem(Item::Get(items.back()));
    } else {
      syncItem(Item::Get(items[i]));
    }
    s.EndItem();
  }
  s.EndList();
}
