/*
 * Checks the sprite's description (name, path, position, transparency, pause, mirroring) and the
 * picture size and alpha bit it also carries, which comparisons ignore. A helper builds a
 * filled-in sprite, and the tests then change single properties to see what copying, comparing and
 * clearing take into account. The second half sends the description out as a Lua table text and
 * reads it back, with missing keys, odd value types and malformed texts among the input.
 */
#include "foundation/Sprite.h"

#include <gtest/gtest.h>

#include "foundation/SpriteLuaText.h"

#include <vector>

namespace {

TSprite MakeSprite() {
  TSprite s;
  s.SetName(TCompactString("frame"));
  s.SetPath(TCompactString("pics\\a.png"));
  s.SetPosition(TPoint(3, 4));
  s.SetPause(7);
  return s;
}

}  // namespace

TEST(Sprite, DefaultsAndSize) {
  TSprite s;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.GetName().IsSet());
  EXPECT_EQ(s.GetPosition(), TPoint(0, 0));
  EXPECT_EQ(s.GetTransparency(), 2);
  EXPECT_EQ(s.GetPause(), -1);
  EXPECT_EQ(s.GetTransparentColor(), 0);
}

TEST(Sprite, CopyLeavesPictureSizeBehind) {
  TSprite loaded = MakeSprite();
  loaded.SetSize(640, 480);
  loaded.SetAlpha(true);
  TSprite copy(loaded);
  EXPECT_EQ(copy.GetWidth(), 0);
  EXPECT_EQ(copy.GetHeight(), 0);
  // Holds although the copy's size is 0 by 0 and the original's is 640 by 480, because Equals
  // leaves the size out.
  EXPECT_TRUE(copy.Equals(loaded));
  EXPECT_STREQ(copy.GetPathUtf8().CStr(), "pics\\a.png");

  TSprite target;
  target.SetSize(5, 6);
  target = loaded;
  EXPECT_EQ(target.GetWidth(), 5);  // assignment keeps the target's own size
  EXPECT_TRUE(target.Equals(loaded));

  std::vector<TSprite> list(3, loaded);
  // Growing the capacity relocates the three elements, so the loop below compares relocated
  // sprites, not the ones first built.
  list.reserve(100);  // moves keep the description
  for (const TSprite& e : list) EXPECT_TRUE(e.Equals(loaded));
}

TEST(Sprite, EqualsTable) {
  struct Case {
    const char* what;
    void (*change)(TSprite&);
    bool equal;
  };
  const Case cases[] = {
      {"size", [](TSprite& s) { s.SetSize(1, 1); }, true},
      {"alpha bit", [](TSprite& s) { s.SetAlpha(true); }, true},
      {"mirrored bit", [](TSprite& s) { s.SetMirrored(true); }, false},
      {"colour without colour key", [](TSprite& s) { s.SetTransparency(0, 5); }, true},
      {"pause", [](TSprite& s) { s.SetPause(3); }, false},
      {"name", [](TSprite& s) { s.SetName(TCompactString("x")); }, false},
      {"path", [](TSprite& s) { s.SetPath(TCompactString("pics/a.png")); }, false},
      {"position", [](TSprite& s) { s.SetPosition(TPoint(3, 5)); }, false},
  };
  for (const Case& c : cases) {
    TSprite a = MakeSprite();
    TSprite b = MakeSprite();
    // The colour counts only in colour key mode. Both sprites go to mode 0 first, so the colour
    // row compares two sprites without a key. Rows that expect a difference keep the default mode
    // 2.
    if (c.equal) a.SetTransparency(0, 0);
    if (c.equal) b.SetTransparency(0, 0);
    c.change(b);
    EXPECT_EQ(a.Equals(b), c.equal) << c.what;
  }
  TSprite keyA = MakeSprite();
  TSprite keyB = MakeSprite();
  keyA.SetColorKey(0x00FF00);
  keyB.SetColorKey(0x0000FF);
  EXPECT_FALSE(keyA.Equals(keyB));
  // Mode 0 keeps the stored colour, so a later colour key still differs.
  keyB.SetTransparency(0, 0x00FF00);
  EXPECT_EQ(keyB.GetTransparentColor(), 0x0000FF);
}

TEST(Sprite, PathForms) {
  TSprite s;
  s.SetPath(TCompactString("a/b\\c"));
  EXPECT_EQ(s.GetPath(), u"a\\b\\c");
  EXPECT_STREQ(s.GetPathUtf8().CStr(), "a/b\\c");
  // One path has three forms: GetPath turns separators into backslashes, GetPathUtf8 returns the
  // text as it was set, and the Lua text uses forward slashes.
  EXPECT_NE(s.ToLuaString().find(u"path='a/b/c'"), std::u16string::npos);

  TSprite other;
  other.SetPath(TCompactString("a\\b/c"));
  // Differs treats both kinds of slash as the same, unlike Equals, for which pics\a.png and
  // pics/a.png are different paths.
  EXPECT_FALSE(s.Differs(other));
  other.SetTransparency(0, 0);
  EXPECT_TRUE(s.Differs(other));
}

TEST(Sprite, LuaText) {
  EXPECT_EQ(TSprite().ToLuaString(),
            u"{path='',position={x=0,y=0},transparency=eTransparencyAlpha,transpcolor=0,pause=-1}");
  TSprite s;
  // 7 is no known mode; it is accepted here and written out under the undefined name.
  s.SetTransparency(7, 0);
  EXPECT_NE(s.ToLuaString().find(u"transparency=eTransparencyUndefined"), std::u16string::npos);
  s.SetColorKey(0xFF00FF);
  s.SetPosition(TPoint(-2, 9));
  EXPECT_EQ(s.ToLuaString(),
            u"{path='',position={x=-2,y=9},transparency=eTransparencyColorKey,transpcolor=16711935,"
            u"pause=-1}");
}

TEST(Sprite, ClearAndMirror) {
  TSprite s = MakeSprite();
  s.SetSize(10, 20);
  s.SetAlpha(true);
  s.SetMirrored(true);
  s.SetMirrored(false);
  EXPECT_TRUE(s.HasAlpha());  // the alpha bit is not the mirror's
  s.Clear();
  EXPECT_TRUE(s.IsEmpty());
  // Clear resets the description but not the picture size, and IsEmpty does not look at the size
  // either.
  EXPECT_EQ(s.GetWidth(), 10);
  EXPECT_EQ(s.GetHeight(), 20);
  EXPECT_TRUE(s.Equals(TSprite()));
}

TEST(Sprite, MatchesTransparency) {
  TSprite pattern;
  TSprite s;
  s.SetTransparency(0, 0);
  // A pattern with mode -1 accepts a sprite of mode 0. With a colour key in the pattern, the
  // colour has to agree too, so 4 against 5 fails below.
  pattern.SetTransparency(-1, 0);
  EXPECT_TRUE(s.MatchesTransparency(pattern));
  pattern.SetColorKey(4);
  s.SetColorKey(4);
  EXPECT_TRUE(s.MatchesTransparency(pattern));
  s.SetColorKey(5);
  EXPECT_FALSE(s.MatchesTransparency(pattern));
  pattern.SetTransparency(2, 0);
  EXPECT_FALSE(s.MatchesTransparency(pattern));
}

TEST(Sprite, LuaTextRoundTripKeepsAwkwardPaths) {
  // The paths hold quotes, closing long brackets, control characters and multi-byte UTF-8, which
  // the writer must escape or pass through intact. They use forward slashes only, since a
  // backslash would come back as a slash.
  const char* paths[] = {"pics/it's]]here.png", "a/b'c/[[x]]/d\"e.png", "t\x01tab\there\nline",
                         "\xC3\xA4/\xE2\x82\xAC.png", ""};
  for (const char* path : paths) {
    TSprite s;
    s.SetPath(TCompactString(path));
    s.SetPosition(TPoint(-7, 12));
    s.SetColorKey(0xFF00FF);
    s.SetPause(33);
    TSprite back;
    ASSERT_TRUE(back.FromLuaText(s.ToLuaString())) << path;
    // An empty path may come back as an unset string, so unset is compared as empty text.
    EXPECT_STREQ(back.GetPathUtf8().IsSet() ? back.GetPathUtf8().CStr() : "", path);
    EXPECT_TRUE(back.Equals(s)) << path;
  }
}

// The reader takes a table of literal values, with an optional return, semicolon and comments
// around it. Calls, concatenation, parentheses, functions and variable lookups make it fail, as
// does a path that is missing or not a string.
TEST(Sprite, LuaTextReadsLiteralsOnly) {
  struct Case {
    const char16_t* text;
    bool read;
  };
  const Case cases[] = {
      {u"{path=os.execute('touch /tmp/x')}", false},
      {u"{path='a'..'b'}", false},
      {u"{path=('x')}", false},
      {u"{path='a'} os.exit()", false},
      {u"{path=function() return 'a' end}", false},
      {u"{path=x.y}", false},
      {u"{path='a',position={x=1,y=2}}", true},
      {u"return {path='a'};  -- a comment", true},
      {u"{path=[==[a]]b]==], --[[ long\ncomment ]] pause=3}", true},
      {u"{transparency=1}", false},  // no path
      {u"{path=5}", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    TSprite s;
    EXPECT_EQ(s.FromLuaText(c.text), c.read) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (!c.read) {
      EXPECT_TRUE(s.IsEmpty());
    }
  }
  // The nested tables are never closed, so the text is malformed however deep the reader goes; it
  // has to answer with false.
  std::u16string deep = u"{path='a',position=";
  for (int i = 0; i < 1000; ++i) deep += u"{";
  EXPECT_FALSE(TSprite().FromLuaText(deep));
}

TEST(Sprite, LuaTextKeysAsTheSpriteTableReaderTakesThem) {
  TSprite s;
  s.SetColorKey(0x123456);
  ASSERT_TRUE(s.FromLuaText(u"{path='p.png'}"));
  EXPECT_EQ(s.GetPosition(), TPoint(0, 0));
  // A missing transparency key reads as -1, not as the default 2 of a new sprite. The position and
  // pause fall back to (0, 0) and -1.
  EXPECT_EQ(s.GetTransparency(), -1);
  EXPECT_EQ(s.GetTransparentColor(), 0x123456);  // kept: not a colour key now
  EXPECT_EQ(s.GetPause(), -1);

  ASSERT_TRUE(s.FromLuaText(
      u"{path=\"q\\065\\x42\\u{20AC}\", position={x=1.9, y='-3'}, transparency=2.5, "
      u"transpcolor=-2, pause=70000}"));
  EXPECT_STREQ(s.GetPathUtf8().CStr(), "qAB\xE2\x82\xAC");
  EXPECT_EQ(s.GetPosition(), TPoint(1, -3));
  EXPECT_EQ(s.GetTransparency(), 0);  // not an exact integer
  // The pause is stored in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
  EXPECT_EQ(s.GetPause(), static_cast<int16_t>(70000));

  ASSERT_TRUE(s.FromLuaText(u"{path='r',position={x=4},transparency=eTransparencyColorKey,transpcolor=0x10}"));
  EXPECT_EQ(s.GetPosition(), TPoint(4, 0));
  EXPECT_EQ(s.GetTransparency(), 1);
  EXPECT_EQ(s.GetTransparentColor(), 16);
  // A mode name the reader does not know gives -1 and does not make the read fail.
  ASSERT_TRUE(s.FromLuaText(u"{path='r',transparency=eSomethingElse}"));
  EXPECT_EQ(s.GetTransparency(), -1);
  // A surrogate code point could not be written back.
  EXPECT_FALSE(TSprite().FromLuaText(u"{path='a\\u{DFAF}b'}"));
  EXPECT_FALSE(TSprite().FromLuaText(u"{path='a\\u{D800}'}"));
}

TEST(Sprite, LuaTextErrorOffsetStaysWithinTheText) {
  // Texts that end inside a quoted value, the last one in a backslash.
  for (const std::string text : {"{path='a\\", "{path=\"ab\\", "{path='", "{path='\\x4"}) {
    TLuaTextValue table;
    // Larger than any of the texts, so a failure that left the offset unset would break the bound
    // check below.
    size_t offset = 12345;
    EXPECT_FALSE(ParseLuaTableText(text, {}, table, offset)) << text;
    EXPECT_LE(offset, text.size()) << text;
  }
}
