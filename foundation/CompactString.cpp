/*
 * Builds, compares and converts heap-held UTF-8 strings whose size includes the terminator. Wide
 * input is turned into UTF-8 first and then goes through Assign or SetCStr, which fill a fresh
 * block and hand it to Take. Clear is the one place that frees a block, and it consults the lent
 * flag kept in the top bit of the size, so pointer and size have to change together. Conversions
 * back to wide text start from ToWString.
 */
#include "foundation/CompactString.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"

namespace {

// One byte more than asked for, always NUL: a block filled by a reader, or
// assigned without its terminator, still reads as a terminated C string.
char* AllocateBlock(size_t n) {
  char* p = static_cast<char*>(std::malloc(n + 1));
  if (!p) throw std::bad_alloc();
  p[n] = 0;
  return p;
}

// Lowers ASCII letters alone ('A', 65, becomes 97); the bytes of multi-byte UTF-8 characters pass
// through unchanged, so accented capitals stay distinct.
int LowerByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

template <bool kNoCase>
int32_t CompareBytes(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Read as signed, a byte such as 0xC3 is -61 and sorts before 'a' at 97.
    int ca = static_cast<signed char>(*a);
    int cb = static_cast<signed char>(*b);
    if (kNoCase) {
      ca = static_cast<signed char>(LowerByte(static_cast<unsigned char>(*a)));
      cb = static_cast<signed char>(LowerByte(static_cast<unsigned char>(*b)));
    }
    // The shorter text sorts first, even before bytes of 0x80 and above.
    if (ca == 0 || cb == 0) return ca == cb ? 0 : (ca == 0 ? -1 : 1);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

}  // namespace

void TCompactString::InitFromWide(const std::u16string& text) {
  const std::string utf8 = ToUtf8(text);
  // Assign takes an int32_t count that includes the NUL, so at most 2147483646 bytes of text fit;
  // longer text leaves the string empty.
  if (utf8.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    Clear();
    return;
  }
  Assign(utf8.c_str(), static_cast<int32_t>(utf8.size() + 1));
}

void TCompactString::InitFromWideCopy(const std::u16string& text) { SetCStr(ToUtf8(text).c_str()); }

void TCompactString::InitFromWideCStr(const char16_t* text) {
  std::string utf8;
  AssignUtf16AsUtf8(utf8, text);
  SetCStr(utf8.c_str());
}

// The new block is filled before the old one is freed, so a source inside
// this string's own block stays valid.
void TCompactString::Take(char* block, size_t size) {
  Clear();
  mData = block;
  mSize = size;
}

void TCompactString::Assign(const char* data, int32_t n) {
  if (!data || data[0] == 0 || n <= 0) {
    Clear();
    return;
  }
  char* block = AllocateBlock(static_cast<size_t>(n));
  std::memcpy(block, data, static_cast<size_t>(n));
  Take(block, static_cast<size_t>(n));
}

void TCompactString::SetCStr(const char* utf8) {
  if (!utf8 || utf8[0] == 0) {
    Clear();
    return;
  }
  const size_t n = std::strlen(utf8) + 1;
  char* block = AllocateBlock(n);
  std::memcpy(block, utf8, n);
  Take(block, n);
}

void TCompactString::SetWide(const std::u16string& text) { SetCStr(ToUtf8(text).c_str()); }

void TCompactString::SetRange(const char* first, const char* last) {
  if (!first || !last || last - first < 1) {
    Clear();
    return;
  }
  const size_t n = static_cast<size_t>(last - first);
  // For "abc" without a NUL, n is 3 and size 4; with its NUL in the range, both are 4 and no
  // second one is counted.
  const size_t size = last[-1] == 0 ? n : n + 1;
  char* block = AllocateBlock(size);
  std::memcpy(block, first, n);
  block[size - 1] = 0;
  Take(block, size);
}

void TCompactString::AssignCopy(const TCompactString& other) {
  if (&other == this) return;
  // GetSize strips the lent flag, which would otherwise corrupt the count; Assign then copies, so
  // the result owns its block even when the source was lent.
  if (other.mData) Assign(other.mData, static_cast<int32_t>(other.GetSize()));
  else Clear();
}

void TCompactString::Move(TCompactString& other) noexcept {
  if (&other == this) return;
  if (other.IsBorrowed()) {
    Assign(other.mData, static_cast<int32_t>(other.GetSize()));
    other.Clear();
    return;
  }
  Clear();
  mData = other.mData;
  mSize = other.mSize;
  // Without this reset both strings would free the same block.
  other.mData = nullptr;
  other.mSize = 0;
}

char* TCompactString::Allocate(size_t n) {
  // The old content goes before the new block exists, so if allocation throws, the string is left
  // empty and consistent.
  Clear();
  if (n == 0) return nullptr;
  mData = AllocateBlock(n);
  mSize = n;
  return mData;
}

void TCompactString::Clear() noexcept {
  // Must run before mSize is zeroed, because the lent flag lives there.
  if (!IsBorrowed()) std::free(mData);
  mData = nullptr;
  mSize = 0;
}

int32_t TCompactString::Compare(const TCompactString& a, const TCompactString& b) {
  // Reached with at least one side empty: two empties give 0, otherwise the empty side is the
  // smaller.
  if (!a.mData || !b.mData) return a.mData == b.mData ? 0 : (a.mData ? 1 : -1);
  return CompareBytes<false>(a.mData, b.mData);
}

int32_t TCompactString::CompareNoCase(const TCompactString& a, const TCompactString& b) {
  if (!a.mData || !b.mData) return a.mData == b.mData ? 0 : (a.mData ? 1 : -1);
  return CompareBytes<true>(a.mData, b.mData);
}

bool TCompactString::Equals(const TCompactString& a, const TCompactString& b) {
  if (!a.mData || !b.mData) return a.mData == b.mData;
  // strcmp stops at the first NUL, so the size test is what separates "ab" (3 bytes) from a longer
  // text with a NUL after "ab".
  return a.GetSize() == b.GetSize() && std::strcmp(a.mData, b.mData) == 0;
}

bool TCompactString::EqualsCStr(const char* utf8) const {
  if (!mData || !utf8) return !mData && !utf8;
  return std::strcmp(mData, utf8) == 0;
}

bool TCompactString::EqualsWide(const std::u16string& text) const {
  const std::string utf8 = ToUtf8(text);
  // The size test comes first and keeps memcmp inside the block; embedded NULs are compared like
  // other bytes.
  return mData && GetSize() == utf8.size() + 1 && std::memcmp(mData, utf8.data(), utf8.size()) == 0;
}

bool TCompactString::EqualsWideCStr(const char16_t* text) const {
  if (!mData || !text) return false;
  std::string utf8;
  AssignUtf16AsUtf8(utf8, text);
  return std::strcmp(mData, utf8.c_str()) == 0;
}

std::u16string TCompactString::ToWString() const { return MakeWideFromUtf8(mData); }

std::u16string TCompactString::ToNormalizedPath() const {
  std::u16string path = ToWString();
  NormalizePath(path);
  return path;
}

std::u16string TCompactString::ToPathWString(int32_t style) const { return ToPathFormat(ToWString(), style); }

std::u16string TCompactString::ToLowerWString() const {
  std::u16string text = ToWString();
  MakeLower(text);
  return text;
}

std::string TCompactString::ToStdString() const {
  if (!mData) return {};
  return std::string(mData, GetSize());
}

bool TCompactString::ToDouble(double& out) const {
  if (!mData) return false;
  // The leading :: selects the free function; a plain name would find this member instead.
  return ::ToDouble(ToWString(), out);
}
