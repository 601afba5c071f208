// The script event-handler registry and its text form: registration without
// duplicates, removal, the writer's ten pieces, and the reader's handling
// of every piece, of object tweens and of malformed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ScriptEventHandlers.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/TextConvert.h"

namespace {

// Checks the way handlers and tweens travel between a TScriptEventHandlers, a list of ObjectTween
// entries and one UTF-16 string. WriteEventHandlerText puts both containers into pieces parted by
// semicolons, each a name, a colon and its entries; ReadEventHandlerText parses such a string back
// and finds the tween targets through the game it is given. The fixture keeps one game, one
// registry and one tween list, so a read in a test meets what earlier steps left there. That shows
// which pieces replace state and which leave it alone.
constexpr char16_t kEmptyText[] =
    u"mainLoop:;mouseEvent:;keyEvent:;engineEvent:;actionArea:;animationStarted:;animationStopped:;"
    u"textStarted:;textStopped:;objtweens:";

class ScriptEventHandlersTest : public ::testing::Test {
 protected:
  TPelObjRef NewObject(int32_t table) { return game.CreateObject(table, TPelObjRef(), -1, false); }
  // Both channels share duration, easing and loop flag, but x runs from 10 to 70 and y from -5 to
  // 2.5. The distinct numbers, one negative and one fractional, let a swapped or badly formatted
  // field show up in the written record.
  ObjectTween Tween(const TPelObjRef& target, double duration, int32_t easing, bool loop) {
    ObjectTween entry;
    entry.target = target;
    entry.fieldId = fid::ObjectPosition;
    entry.x.Init(10, 70, duration, EasingFunctionByNumber(easing), loop, false);
    entry.y.Init(-5, 2.5, duration, EasingFunctionByNumber(easing), loop, false);
    return entry;
  }
  void Read(std::u16string_view text) { ReadEventHandlerText(text, game, handlers, tweens); }

  // Declared first and so destroyed last: the tweens below refer to objects of this game.
  TPellucineGame game;
  TScriptEventHandlers handlers;
  std::vector<ObjectTween> tweens;
};

// An empty piece does not clear its list. All that is registered before the read, the hook and the
// tween included, is still there afterwards, so the text of an empty registry read into a filled
// one changes nothing.
TEST_F(ScriptEventHandlersTest, AnEmptyRegistryWritesEveryPieceAndReadsBackToNothing) {
  EXPECT_EQ(WriteEventHandlerText(handlers, tweens), kEmptyText);
  handlers.RegisterMainLoop("tick");
  handlers.RegisterMouse(u"onMouse", {3});
  handlers.textStarted = u"said";
  tweens.push_back(Tween(NewObject(eObjects), 100, 3, false));
  Read(kEmptyText);
  EXPECT_EQ(handlers.mainLoop, std::vector<std::string>{"tick"});
  ASSERT_EQ(handlers.mouse.size(), 1u);
  EXPECT_EQ(handlers.textStarted, u"said");
  EXPECT_EQ(tweens.size(), 1u);
}

TEST_F(ScriptEventHandlersTest, EveryListAndHookIsWrittenInItsPiece) {
  handlers.RegisterMainLoop("tick");
  handlers.RegisterMainLoop("t\xC3\xB6ne");  // UTF-8 of "töne"
  handlers.RegisterMouse(u"onMouse", {3, 4});
  // The writer sets a bar after the name and joins the codes with bars, so two codes give
  // "onMouse|3|4" and none gives "bare|", with the bar left at the end.
  handlers.RegisterMouse(u"bare", {});
  handlers.RegisterKey(u"onKey");
  handlers.RegisterEngine(u"onEngine");
  handlers.RegisterActionArea("onArea");
  handlers.animationStarted = u"a1";
  handlers.animationStopped = u"a2";
  handlers.textStarted = u"t1";
  handlers.textStopped = u"t2";
  EXPECT_EQ(WriteEventHandlerText(handlers, tweens),
            u"mainLoop:tick,t\u00F6ne;mouseEvent:onMouse|3|4,bare|;keyEvent:onKey;engineEvent:onEngine;"
            u"actionArea:onArea;animationStarted:a1;animationStopped:a2;textStarted:t1;textStopped:t2;objtweens:");
}

TEST_F(ScriptEventHandlersTest, ARoundTripRestoresHandlersAndHooks) {
  handlers.RegisterMainLoop("t\xC3\xB6ne");
  handlers.RegisterMouse(u"name", {3, 4});
  handlers.RegisterMouse(u"noCodes", {});
  handlers.RegisterKey(u"k1");
  handlers.RegisterKey(u"k2");
  handlers.RegisterEngine(u"e");
  handlers.RegisterActionArea("area");
  handlers.animationStopped = u"stopped";
  const std::u16string text = WriteEventHandlerText(handlers, tweens);

  // A second, empty registry, so whatever it holds after the read can only have come from the
  // text.
  TScriptEventHandlers restored;
  ReadEventHandlerText(text, game, restored, tweens);
  EXPECT_EQ(restored.mainLoop, std::vector<std::string>{"t\xC3\xB6ne"});
  ASSERT_EQ(restored.mouse.size(), 1u);  // the one without codes does not come back
  EXPECT_EQ(restored.mouse[0].name, u"name");
  EXPECT_EQ(restored.mouse[0].codes, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(restored.key, (std::vector<std::u16string>{u"k1", u"k2"}));
  EXPECT_EQ(restored.engine, std::vector<std::string>{"e"});
  EXPECT_EQ(restored.actionArea, std::vector<std::string>{"area"});
  EXPECT_EQ(restored.animationStopped, u"stopped");
  // The hook was never set, so its piece is written empty and the restored hook stays empty.
  EXPECT_EQ(restored.animationStarted, u"");
}

TEST_F(ScriptEventHandlersTest, APieceReplacesItsListAsIs) {
  handlers.RegisterMainLoop("c");
  handlers.RegisterEngine(u"keep");
  // Only the list named in the text is touched: "c" makes way for "a" and "b", while the engine
  // list has no piece here and keeps its entry.
  Read(u"mainLoop:a,b");
  EXPECT_EQ(handlers.mainLoop, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(handlers.engine, std::vector<std::string>{"keep"});
  // No duplicate test, empty names kept, a final separator ends the list.
  Read(u"mainLoop:a,,a,;keyEvent:x");
  // "a,,a," gives three names, not four: the last comma closes the second "a" and opens nothing.
  // RegisterMainLoop would have refused that second "a"; the reader fills the list without this
  // test.
  EXPECT_EQ(handlers.mainLoop, (std::vector<std::string>{"a", "", "a"}));
  EXPECT_EQ(handlers.key, std::vector<std::u16string>{u"x"});
}

TEST_F(ScriptEventHandlersTest, MalformedPiecesAreSkipped) {
  handlers.RegisterMainLoop("c");
  handlers.RegisterKey(u"k");
  // The pieces fail in turn for a second colon, a name in the wrong case, no colon, no content, no
  // name and an unknown name. Only the mouse piece is used, and the bad ones before it do not stop
  // the reader.
  Read(u"mainLoop:a:b;mainloop:x;keyEvent;;:y;unknown:z;mouseEvent:m|7x|-2|q,|5");
  EXPECT_EQ(handlers.mainLoop, std::vector<std::string>{"c"});
  EXPECT_EQ(handlers.key, std::vector<std::u16string>{u"k"});
  ASSERT_EQ(handlers.mouse.size(), 2u);
  // Codes are read as far as their digits go: "7x" gives 7, and "q", with no digits, gives 0
  // instead of dropping the entry.
  EXPECT_EQ(handlers.mouse[0].codes, (std::vector<int32_t>{7, -2, 0}));
  // The entry after the comma is "|5": an empty name does not disqualify a mouse handler that has
  // a code.
  EXPECT_EQ(handlers.mouse[1].name, u"");
  EXPECT_EQ(handlers.mouse[1].codes, std::vector<int32_t>{5});
  Read(u"mouseEvent:big|99999999999999999999");
  ASSERT_EQ(handlers.mouse.size(), 1u);
  // A number too large for int32_t stops at the upper limit and does not wrap. The single entry
  // also shows that the piece replaced the two read before.
  EXPECT_EQ(handlers.mouse[0].codes, std::vector<int32_t>{INT32_MAX});
}

TEST_F(ScriptEventHandlersTest, RegistrationKeepsTheFirstAndRemovalTheRest) {
  handlers.RegisterMouse(u"m", {3});
  // The name alone decides what is a duplicate. The codes 4 and 5 are neither merged into the
  // first entry nor put in its place.
  handlers.RegisterMouse(u"m", {4, 5});
  ASSERT_EQ(handlers.mouse.size(), 1u);
  EXPECT_EQ(handlers.mouse[0].codes, std::vector<int32_t>{3});
  // The engine list holds std::string while the name arrives as UTF-16, so the duplicate test and
  // the removal below only work if both convert a non-ASCII name alike.
  handlers.RegisterEngine(u"\u00E9v");
  handlers.RegisterEngine(u"\u00E9v");
  handlers.RegisterMainLoop("a");
  handlers.RegisterMainLoop("b");
  handlers.RegisterMainLoop("a");
  EXPECT_EQ(handlers.engine.size(), 1u);
  EXPECT_EQ(handlers.mainLoop, (std::vector<std::string>{"a", "b"}));

  // Removal answers whether an entry was there, so a second removal of the same name gives false.
  EXPECT_FALSE(handlers.UnregisterKey(u"none"));
  EXPECT_FALSE(handlers.UnregisterMouse(u"none"));
  EXPECT_FALSE(handlers.UnregisterActionArea("none"));
  EXPECT_TRUE(handlers.UnregisterEngine(u"\u00E9v"));
  EXPECT_FALSE(handlers.UnregisterEngine(u"\u00E9v"));
  EXPECT_TRUE(handlers.UnregisterMouse(u"m"));
  EXPECT_TRUE(handlers.UnregisterMainLoop("a"));
  EXPECT_EQ(handlers.mainLoop, std::vector<std::string>{"b"});
  EXPECT_TRUE(handlers.engine.empty());
  EXPECT_TRUE(handlers.mouse.empty());
}

TEST_F(ScriptEventHandlersTest, AnObjectTweenResumesWithItsTimeLeft) {
  TPelObjRef target = NewObject(eObjects);
  tweens.push_back(Tween(target, 3000, 9, false));
  tweens.back().x.Update(1000.0f);
  tweens.back().y.Update(1000.0f);
  tweens.push_back(Tween(target, 500, 0, true));  // looping: not saved
  const std::u16string text = WriteEventHandlerText(handlers, tweens);
  const TLink& link = target.GetIdLink();
  // A record is the target's table and object, the field, x from and to, duration, easing number,
  // elapsed time, then y from and to. Duration, easing and elapsed time stand once for both
  // channels.
  const std::string expected = "objtweens:(" + std::to_string(link.tableIndex) + "," +
                               std::to_string(link.objectId) + ")#" + std::to_string(fid::ObjectPosition) +
                               "#10#70#3000#9#1000#-5#2.5|";
  // The tweens form the last piece, so matching the end of the text also proves that no record
  // follows for the looping tween.
  EXPECT_TRUE(ToUtf8(text).ends_with(expected)) << ToUtf8(text);

  tweens.clear();
  Read(text);
  ASSERT_EQ(tweens.size(), 1u);
  const ObjectTween& entry = tweens[0];
  EXPECT_EQ(entry.target, target);
  EXPECT_EQ(entry.fieldId, fid::ObjectPosition);
  // 3000 less the 1000 already elapsed leaves 2000. Only the difference is checked, so the reader
  // may restore the elapsed time or shorten the duration.
  EXPECT_EQ(entry.x.GetDuration() - entry.x.GetElapsed(), 2000.0);
  EXPECT_EQ(entry.y.GetDuration() - entry.y.GetElapsed(), 2000.0);
  EXPECT_EQ(entry.x.GetEasing(), EasingFunctionByNumber(9));
  EXPECT_EQ(entry.y.GetEasing(), EasingFunctionByNumber(9));
  EXPECT_EQ(entry.y.GetFrom(), -5.0);
  EXPECT_EQ(entry.y.GetTo(), 2.5);
  EXPECT_FALSE(entry.x.IsLooping());
}

TEST_F(ScriptEventHandlersTest, TweenRecordsThatNameNothingOrLackFieldsAreSkipped) {
  TPelObjRef target = NewObject(eObjects);
  const TLink& link = target.GetIdLink();
  const std::u16string ref =
      FromUtf8("(" + std::to_string(link.tableIndex) + "," + std::to_string(link.objectId) + ")");
  // This entry is gone after the read: the result holds two tweens, not three, because the piece
  // replaces the list.
  tweens.push_back(Tween(target, 10, 0, false));
  Read(u"objtweens:" + ref + u"#1#0#1#100#40#0#0#1|" +  // easing 40: linear in-out
       ref + u"#1#0#1#100#3#0#0|" +                      // eight fields
       u"(-1,-1)#1#0#1#100#3#0#0#1|" +                   // the empty object
       u"(" + FromUtf8(std::to_string(link.tableIndex)) + u",999999)#1#0#1#100#3#0#0#1|" +
       u"garbage|" + u"(-1,0)#5#0#1#0#3#0#0#1|");  // the Game object; duration 0 becomes 1
  // Of six records the first and the last survive. A bad record costs only itself, and reading
  // goes on after the next bar.
  ASSERT_EQ(tweens.size(), 2u);
  EXPECT_EQ(tweens[0].target, target);
  EXPECT_EQ(tweens[0].x.GetEasing(), EasingFunctionByNumber(kEasingDefault));
  EXPECT_EQ(tweens[1].target, game.GetGame());
  EXPECT_EQ(tweens[1].x.GetDuration(), 1.0);
}

TEST_F(ScriptEventHandlersTest, EasingNumbersNameTheirCurves) {
  // The step curve has one function for its three numbers.
  for (int32_t number = 0; number < kEasingCount; ++number) {
    // Looking up a number from a function finds the first match, so a tween written with
    // easeNoneInOut comes back as easeNoneIn, which is the same curve.
    const int32_t expected = number >= easeNoneIn && number <= easeNoneInOut ? easeNoneIn : number;
    EXPECT_EQ(EasingNumberOf(EasingFunctionByNumber(number)), expected);
  }
  EXPECT_EQ(EasingNumberOf(nullptr), 0);
}

}  // namespace
