// References between data objects: TLink names an object, TLinkValue is what a
// link field (or one entry of a link list) stores.
#pragma once

#include <cstdint>

struct TLink {
  int32_t objectId = -1;
  int32_t tableIndex = -1;  // 0..43, -1 for the Game table

  constexpr TLink() = default;
  constexpr TLink(int32_t id, int32_t table) : objectId(id), tableIndex(table) {}

  static constexpr TLink Empty() { return TLink(); }

  constexpr bool IsEmpty() const { return objectId == -1 && tableIndex == -1; }
  constexpr bool IsEqual(const TLink& o) const {
    return objectId == o.objectId && tableIndex == o.tableIndex;
  }
  constexpr bool IsDifferent(const TLink& o) const { return !IsEqual(o); }

  // One int32: id * 128 + (table & 127); table 127 unpacks to -1. Computed in
  // unsigned arithmetic so that large ids wrap instead of overflowing.
  constexpr int32_t Pack() const {
    return static_cast<int32_t>(static_cast<uint32_t>(objectId) * 128u +
                                (static_cast<uint32_t>(tableIndex) & 127u));
  }
  static constexpr TLink Unpack(int32_t packed) {
    int32_t table = packed & 127;
    return TLink(packed >> 7, table == 127 ? -1 : table);
  }

  constexpr bool operator==(const TLink& o) const { return IsEqual(o); }
  constexpr bool operator!=(const TLink& o) const { return !IsEqual(o); }
};

struct TLinkValue {
  enum : uint8_t {
    kChild = 1,  // the holder owns the target ("parentLink")
    kAny = 2,    // stands for any object at all ("LinkAny")
  };

  TLink link;
  int16_t fieldId = -1;  // key of the link-table record
  uint8_t flags = 0;

  constexpr TLinkValue() = default;
  constexpr TLinkValue(const TLink& target, int16_t field, uint8_t valueFlags)
      : link(target), fieldId(field), flags(valueFlags) {}

  static constexpr TLinkValue Empty() { return TLinkValue(); }
  static constexpr TLinkValue Any() { return TLinkValue(TLink(), -1, kAny); }
  // The value a link field stores for `target`; the any bit is never set here.
  static constexpr TLinkValue ForField(const TLink& target, int32_t field, bool child) {
    return TLinkValue(target, static_cast<int16_t>(field), child ? kChild : 0);
  }

  constexpr bool IsChild() const { return (flags & kChild) != 0; }
  constexpr bool IsAny() const { return (flags & kAny) != 0; }
  constexpr bool IsEmpty() const { return link.IsEmpty(); }

  // Any-values equal only each other; two empty links are equal whatever
  // their field ids; otherwise link, field id and child bit must agree.
  constexpr bool Equals(const TLinkValue& o) const {
    if (IsAny() || o.IsAny()) return IsAny() && o.IsAny();
    if (link.IsEmpty() && o.link.IsEmpty()) return true;
    return link.IsEqual(o.link) && fieldId == o.fieldId && IsChild() == o.IsChild();
  }
};

static_assert(sizeof(TLink) == 8);
static_assert(sizeof(TLinkValue) == 12);
