// TCompactString: the data layer's small text (object names, string and path
// field values, sprite names). UTF-8 bytes on the heap plus their size, two
// words when empty, no capacity reserve. Empty means data null and size 0;
// otherwise size counts the bytes including the terminating NUL. Converts to
// and from the engine's wide text at every use.
//
// A string may instead hold bytes its owner keeps for it (Borrow: an
// object's name in the object's own block). Such bytes are never freed, and
// never leave the string: a copy or a move out of it copies them into a
// block of its own, so only the string they were lent to ever points there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TCompactString {
 public:
  TCompactString() = default;
  TCompactString(const TCompactString& other) { InitCopy(other); }
  TCompactString(TCompactString&& other) noexcept { Move(other); }
  explicit TCompactString(const char* utf8) { SetCStr(utf8); }
  explicit TCompactString(const std::u16string& text) { InitFromWide(text); }
  explicit TCompactString(const char16_t* text) { InitFromWideCStr(text); }
  TCompactString(const char* first, const char* last) { SetRange(first, last); }
  ~TCompactString() { Clear(); }

  TCompactString& operator=(const TCompactString& other) {
    if (this != &other) AssignCopy(other);
    return *this;
  }
  TCompactString& operator=(TCompactString&& other) noexcept {
    if (this != &other) Move(other);
    return *this;
  }

  // Named initialisers; each starts from the empty state.
  void InitEmpty() { Clear(); }
  void InitCopy(const TCompactString& other) { Assign(other.mData, static_cast<int32_t>(other.GetSize())); }
  void InitFromCStr(const char* utf8) { SetCStr(utf8); }
  // Keeps embedded NUL characters inside the size.
  void InitFromWide(const std::u16string& text);
  // Ends at the first NUL character.
  void InitFromWideCopy(const std::u16string& text);
  void InitFromWideCStr(const char16_t* text);
  void InitFromRange(const char* first, const char* last) { SetRange(first, last); }

  // n counts the bytes to copy including the NUL; a null pointer, a leading
  // NUL or n <= 0 leaves the string empty.
  void Assign(const char* data, int32_t n);
  // Null or "" leaves the string empty.
  void SetCStr(const char* utf8);
  void SetWide(const std::u16string& text);
  // [first, last): a NUL is appended unless the range ends with one.
  void SetRange(const char* first, const char* last);
  void AssignCopy(const TCompactString& other);
  // Takes other's block and leaves other empty (lent bytes are copied).
  void Move(TCompactString& other) noexcept;
  // Points at n bytes the caller keeps alive and unchanged for as long as
  // this string holds them; n counts the bytes including the NUL, which
  // data[n - 1] must be. Empty (as Assign) for a null pointer, a leading NUL
  // or n <= 0.
  void Borrow(const char* data, int32_t n) {
    Clear();
    if (!data || data[0] == 0 || n <= 0) return;
    mData = const_cast<char*>(data);
    mSize = static_cast<size_t>(n) | kBorrowed;
  }
  bool IsBorrowed() const { return (mSize & kBorrowed) != 0; }
  // An uninitialised block of n bytes for a reader to fill (n = 0: empty).
  // Returns the block.
  char* Allocate(size_t n);
  void Clear() noexcept;

  size_t GetSize() const { return mSize & ~kBorrowed; }
  bool IsSet() const { return mSize != 0; }
  const char* CStr() const { return mData ? mData : ""; }

  // -1, 0, 1; empty sorts first; bytes compare as signed values.
  static int32_t Compare(const TCompactString& a, const TCompactString& b);
  // As Compare, with A-Z lowered.
  static int32_t CompareNoCase(const TCompactString& a, const TCompactString& b);
  static bool Equals(const TCompactString& a, const TCompactString& b);
  static bool NotEquals(const TCompactString& a, const TCompactString& b) { return !Equals(a, b); }
  // An empty string equals only a null pointer (not "").
  bool EqualsCStr(const char* utf8) const;
  // An empty string does not equal the empty wide string.
  bool EqualsWide(const std::u16string& text) const;
  bool EqualsWideCStr(const char16_t* text) const;

  std::u16string ToWString() const;
  std::u16string GetWString() const { return ToWString(); }
  std::u16string GetText() const { return ToWString(); }
  std::u16string ToNormalizedPath() const;
  // Style 1: "\" becomes "/"; other styles return the text unchanged.
  std::u16string ToPathWString(int32_t style) const;
  std::u16string ToLowerWString() const;
  // All size bytes: the text followed by its NUL.
  std::string ToStdString() const;
  bool ToDouble(double& out) const;

  bool operator==(const TCompactString& other) const { return Equals(*this, other); }

 private:
  void Take(char* block, size_t size);

  // In mSize: the bytes are lent (see Borrow).
  static constexpr size_t kBorrowed = size_t(1) << (sizeof(size_t) * 8 - 1);

  char* mData = nullptr;
  size_t mSize = 0;
};
