/*
 * Checks a string that holds UTF-8 text as one block with a size that normally counts the closing
 * NUL, so "abc" has size 4. An unset string has size 0 and still reads as "". The block is either
 * the string's own or lent to it by Borrow, and the tests follow both kinds through assignment,
 * copy, move and swap. The lent cases matter most, since the lender's bytes may change or go away
 * after the string has been copied.
 */
#include "foundation/CompactString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// A null pointer, "" and an empty wide text all lead to the same unset state of size 0, not to a
// one-byte block holding a NUL.
TEST(CompactString, EmptyForms) {
  TCompactString s;
  EXPECT_FALSE(s.IsSet());
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_STREQ(s.CStr(), "");
  s.SetCStr("");
  EXPECT_EQ(s.GetSize(), 0u);
  s.SetCStr(nullptr);
  EXPECT_EQ(s.GetSize(), 0u);
  s.SetWide(u"");
  EXPECT_EQ(s.GetSize(), 0u);
  s.SetCStr("abc");
  EXPECT_EQ(s.GetSize(), 4u);
  s.Assign("\0x", 2);  // a leading NUL empties the string
  EXPECT_FALSE(s.IsSet());
}

// A range without a closing NUL gets one (two bytes give size 3), while a range that ends in one
// is not given a second. A range of just a NUL gives a set string of size 1, unlike Assign, where
// a leading NUL leaves the string unset.
TEST(CompactString, Ranges) {
  const char ab[] = {'a', 'b', '\0'};
  TCompactString unterminated(ab, ab + 2);
  EXPECT_EQ(unterminated.GetSize(), 3u);
  EXPECT_STREQ(unterminated.CStr(), "ab");
  TCompactString terminated(ab, ab + 3);
  EXPECT_EQ(terminated.GetSize(), 3u);
  EXPECT_STREQ(terminated.CStr(), "ab");
  TCompactString nul(ab + 2, ab + 3);
  EXPECT_EQ(nul.GetSize(), 1u);
  EXPECT_TRUE(nul.IsSet());
  EXPECT_STREQ(nul.CStr(), "");
  TCompactString none(ab, ab);
  EXPECT_FALSE(none.IsSet());
}

TEST(CompactString, WideForms) {
  // The explicit length 3 is needed: built from the bare literal, the text would end at the
  // embedded NUL. Kept whole it takes 3 bytes plus the closing NUL, size 4; cut at the NUL it is
  // "a" plus NUL, size 2.
  const std::u16string withNul(u"a\0b", 3);
  TCompactString kept(withNul);  // the size keeps the embedded NUL
  EXPECT_EQ(kept.GetSize(), 4u);
  TCompactString cut;
  cut.InitFromWideCopy(withNul);  // the text ends at the NUL
  EXPECT_EQ(cut.GetSize(), 2u);
  TCompactString fromC(u"\u00e9t\u00e9");
  EXPECT_STREQ(fromC.CStr(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(fromC.ToWString(), u"\u00e9t\u00e9");
  EXPECT_EQ(fromC.GetText(), u"\u00e9t\u00e9");
  EXPECT_EQ(TCompactString().ToWString(), u"");
}

// As a signed byte 0xC3 is -61, below 'z' at 122, so accented text sorts before ASCII letters. A
// prefix has to be decided by length: comparing its closing 0 with -61 would put "a" after the
// longer text.
TEST(CompactString, CompareUsesSignedBytes) {
  const TCompactString empty, a("a"), ab("ab"), eacute("\xC3\xA9"), z("z"), upper("AB");
  EXPECT_EQ(TCompactString::Compare(empty, a), -1);
  EXPECT_EQ(TCompactString::Compare(a, empty), 1);
  EXPECT_EQ(TCompactString::Compare(empty, TCompactString()), 0);
  EXPECT_EQ(TCompactString::Compare(a, ab), -1);
  EXPECT_EQ(TCompactString::Compare(ab, a), 1);
  EXPECT_EQ(TCompactString::Compare(eacute, z), -1);  // 0xC3 is negative
  // A prefix sorts first even when the longer text continues with a high byte.
  EXPECT_EQ(TCompactString::Compare(a, TCompactString("a\xC3\xA9")), -1);
  EXPECT_EQ(TCompactString::Compare(ab, ab), 0);
  EXPECT_EQ(TCompactString::CompareNoCase(upper, ab), 0);
  EXPECT_EQ(TCompactString::Compare(upper, ab), -1);
}

// An unset string equals a null pointer and another unset string but not "", so callers must not
// use a comparison with "" as the test for emptiness.
TEST(CompactString, Equality) {
  const TCompactString empty, abc("abc");
  EXPECT_FALSE(empty.EqualsCStr(""));
  EXPECT_TRUE(empty.EqualsCStr(nullptr));
  EXPECT_FALSE(abc.EqualsCStr(nullptr));
  EXPECT_TRUE(abc.EqualsCStr("abc"));
  EXPECT_FALSE(empty.EqualsWide(u""));
  EXPECT_TRUE(abc.EqualsWide(u"abc"));
  EXPECT_FALSE(abc.EqualsWide(u"ab"));
  EXPECT_FALSE(empty.EqualsWideCStr(u""));
  EXPECT_TRUE(abc.EqualsWideCStr(u"abc"));
  EXPECT_TRUE(TCompactString::Equals(empty, TCompactString()));
  EXPECT_FALSE(TCompactString::Equals(empty, abc));
  EXPECT_TRUE(TCompactString::NotEquals(abc, TCompactString("abd")));
  EXPECT_TRUE(abc == TCompactString("abc"));
}

TEST(CompactString, Conversions) {
  const TCompactString path("a\\b\\c");
  EXPECT_EQ(path.ToPathWString(1), u"a/b/c");
  EXPECT_EQ(path.ToPathWString(0), u"a\\b\\c");
  EXPECT_EQ(TCompactString("a//b/c").ToNormalizedPath(), u"a\\b\\c");
  EXPECT_EQ(TCompactString("MiX").ToLowerWString(), u"mix");
  // The standard string takes over the full size, closing NUL included: "abc" gives 4 characters,
  // the last being '\0'. An unset string gives an empty one.
  const std::string std = TCompactString("abc").ToStdString();
  ASSERT_EQ(std.size(), 4u);
  EXPECT_EQ(std[3], '\0');
  EXPECT_TRUE(TCompactString().ToStdString().empty());
  double d = -1;
  EXPECT_FALSE(TCompactString().ToDouble(d));
  EXPECT_TRUE(TCompactString("2.5").ToDouble(d));
  EXPECT_DOUBLE_EQ(d, 2.5);
}

TEST(CompactString, CopyMoveAndAllocate) {
  TCompactString a("text");
  TCompactString copy(a);
  EXPECT_NE(copy.CStr(), a.CStr());  // deep copy
  EXPECT_STREQ(copy.CStr(), "text");
  copy = copy;  // self-assignment keeps the text
  EXPECT_STREQ(copy.CStr(), "text");
  copy.AssignCopy(TCompactString());
  EXPECT_FALSE(copy.IsSet());

  TCompactString moved;
  moved.Move(a);
  EXPECT_STREQ(moved.CStr(), "text");
  EXPECT_EQ(a.GetSize(), 0u);
  EXPECT_FALSE(a.IsSet());
  TCompactString other(std::move(moved));
  EXPECT_FALSE(moved.IsSet());
  EXPECT_STREQ(other.CStr(), "text");

  // Assigning from the string's own block is safe.
  other.SetCStr(other.CStr() + 2);
  EXPECT_STREQ(other.CStr(), "xt");

  // Allocate hands out a block for the caller to fill, and its size includes the NUL, so "hi"
  // needs 3 bytes and the copy must bring the terminator along. A size of 0 returns null and
  // leaves the string unset.
  char* block = other.Allocate(3);
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "hi", 3);
  EXPECT_EQ(other.GetSize(), 3u);
  EXPECT_STREQ(other.CStr(), "hi");
  EXPECT_EQ(other.Allocate(0), nullptr);
  EXPECT_FALSE(other.IsSet());

  // Bytes assigned without their NUL still read as a terminated text.
  TCompactString raw;
  // The size stays at the 3 bytes given and does not count the terminator here, so it equals the
  // text length instead of being one more.
  raw.Assign("abcdef", 3);
  EXPECT_EQ(raw.GetSize(), 3u);
  EXPECT_EQ(std::strlen(raw.CStr()), 3u);
}

}  // namespace

// Lent bytes stay with the string they were lent to: every way out of it
// copies them, and nothing frees them. The lender's bytes sit inside a
// block (freeing them would fail), and are overwritten after each step, so
// a copy that still points at them shows.
TEST(CompactString, LentBytesAreNeverFreedAndNeverLeaveTheString) {
  using TStep = void (*)(TCompactString & lent, TCompactString & out);
  enum class ELentAfter { Kept, Empty, Old };  // the lent string after the step
  const struct {
    const char* what;
    TStep step;
    ELentAfter lentAfter;
    bool constructs = false;  // makes `out` anew in its storage
  } cases[] = {
      {"copy construction", [](TCompactString& lent, TCompactString& out) { new (&out) TCompactString(lent); },
       ELentAfter::Kept, true},
      {"copy assignment", [](TCompactString& lent, TCompactString& out) { out = lent; }, ELentAfter::Kept},
      {"move construction",
       [](TCompactString& lent, TCompactString& out) { new (&out) TCompactString(std::move(lent)); }, ELentAfter::Empty,
       true},
      {"move assignment", [](TCompactString& lent, TCompactString& out) { out = std::move(lent); }, ELentAfter::Empty},
      {"Move", [](TCompactString& lent, TCompactString& out) { out.Move(lent); }, ELentAfter::Empty},
      {"swap", [](TCompactString& lent, TCompactString& out) { std::swap(lent, out); }, ELentAfter::Old},
      {"InitCopy", [](TCompactString& lent, TCompactString& out) { out.InitCopy(lent); }, ELentAfter::Kept},
      {"AssignCopy", [](TCompactString& lent, TCompactString& out) { out.AssignCopy(lent); }, ELentAfter::Kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = std::make_unique<char[]>(32);
    char* bytes = block.get() + 8;
    std::memcpy(bytes, "name\0", 5);
    // Raw storage lets the construction cases build the object in place; its lifetime is therefore
    // run by hand, down to the destructor call at the end of the loop.
    alignas(TCompactString) unsigned char storage[sizeof(TCompactString)];
    // The earlier text gives the assignments something to replace, and the swap something to hand
    // back to the lent string.
    auto* out = new (storage) TCompactString(TCompactString("old"));
    TCompactString lent;
    lent.Borrow(bytes, 5);
    ASSERT_TRUE(lent.IsBorrowed());
    EXPECT_EQ(lent.GetSize(), 5u);
    EXPECT_EQ(lent, TCompactString("name"));
    EXPECT_EQ(lent.ToStdString(), std::string("name", 5));
    // Constructing over a live object would lose the block of "old", so it is destroyed first; the
    // assignment cases need it alive.
    if (c.constructs) out->~TCompactString();
    c.step(lent, *out);
    // Overwrites the four letters and leaves the NUL in place, so a copy still pointing here would
    // read "XXXX" and not run past the text.
    std::memset(bytes, 'X', 4);
    EXPECT_STREQ(out->CStr(), "name");
    EXPECT_EQ(out->GetSize(), 5u);
    EXPECT_FALSE(out->IsBorrowed());
    EXPECT_NE(out->CStr(), bytes);
    switch (c.lentAfter) {
      case ELentAfter::Kept:
        // Compares addresses, not text: the source must still point at the lender's bytes, which
        // by now hold "XXXX".
        EXPECT_EQ(lent.CStr(), bytes);
        break;
      case ELentAfter::Empty:
        EXPECT_FALSE(lent.IsSet());
        break;
      case ELentAfter::Old:
        EXPECT_STREQ(lent.CStr(), "old");
        break;
    }
    out->~TCompactString();
    lent.Clear();  // frees nothing it was lent
    EXPECT_FALSE(lent.IsBorrowed());
  }
}

// Borrow treats a leading NUL, a null pointer and a length of 0 as empty, and drops the earlier
// text "x" as well. From the second byte on, the 3 bytes are 'a', 'b' and the literal's own NUL,
// which makes a valid loan.
TEST(CompactString, LentBytesFollowAssignsEmptyRules) {
  const char bytes[] = "\0ab";
  TCompactString s("x");
  s.Borrow(bytes, 3);  // a leading NUL: empty
  EXPECT_FALSE(s.IsSet());
  s.Borrow(nullptr, 3);
  EXPECT_FALSE(s.IsSet());
  s.Borrow(bytes + 1, 0);
  EXPECT_FALSE(s.IsSet());
  s.Borrow(bytes + 1, 3);
  EXPECT_TRUE(s.IsBorrowed());
  EXPECT_STREQ(s.CStr(), "ab");
  s.SetCStr("own");  // replaced: owned again
  EXPECT_FALSE(s.IsBorrowed());
  EXPECT_EQ(s.GetSize(), 4u);
}
