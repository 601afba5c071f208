// The game's running texts (TRunningTexts): the current speech text and
// GameCurrentText, background texts, object captions with their entity's
// RText, stopping, skipping, the per-frame update and DrawTexts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/PellucineObject.h"
#include "foundation/VectorMath.h"
#include "media/fonts/CFont.h"
#include "scene/services/ScriptRuntimeService.h"
#include "scene/text/RunningTexts.h"
#include "tests/scene/TextTestSupport.h"

namespace {

using text_test::TRecordingSpeaker;

// Notes, for every text the render hooks see, whether lines were kept on
// screen while it was drawn.
class TKeepOnScreenProbe final : public TScriptRuntimeService {
 public:
  void ObjectIncRef(TScriptObject*) override {}
  void ObjectDecRef(TScriptObject*) override {}
  void CallObject(TScriptObject*) override {}
  void UpdateBehaviour(TScriptObject*, int32_t) override {}
  // DrawTexts reaches this hook once for each text drawn, which makes it the place to see the
  // order and the state of each one.
  bool RunTextRenderHooks(const TPelObjRef& activeText, const std::vector<std::u16string>&,
                          const std::vector<int32_t>&, TPoint, int32_t, float) override {
    // The flag has to be read here, during the drawing, because DrawTexts sets it for each text
    // and puts the old value back before it returns.
    drawn.push_back(activeText.GetString(fid::TextCurrentText) + (GetKeepTextOnScreen() ? u" kept" : u" free"));
    return true;
  }
  // Collected over several DrawTexts calls, in drawing order.
  std::vector<std::u16string> drawn;
};

// Drives TRunningTexts with two speakers, the hero and a guard, and checks three views of it
// against each other: its own lists, the game's link to the current text, and the active text
// objects in the database. Speech texts, background texts and captions go in through their own
// calls; Update runs their clocks, and SkipText, StopText or a new text ends them. The texts hold
// pointers to the speakers, so the running texts must be destroyed first.
class TextListTest : public text_test::TextFixture {
 protected:
  void SetUp() override {
    world.hero.SetInt(fid::CharacterState, 2, ENotifyMode::Never);
    guard.SetInt(fid::CharacterState, 2, ENotifyMode::Never);
    // Fixes the computed time at 130 ms a character, which the clock test counts on.
    SetGame(fid::GameTextSpeed, 100);
  }
  TPelObjRef CurrentLink() const { return world.gameObject.GetLinkedObject(fid::GameCurrentText); }
  // Counts the objects in the game itself, so an ended text whose active object was left behind
  // shows up even when the lists look right.
  size_t ActiveTextCount() {
    TPellucineObjectList all;
    world.Game().GetAllObjects(eActiveTexts, all, false);
    return all.Size();
  }

  TRecordingSpeaker hero{world.hero, seams.log};
  TPelObjRef guard = world.Game().CreateObject(eCharacters, TPelObjRef(), -1, false);
  // Built from the guard, which therefore has to be declared above it: members are initialised in
  // the order of declaration.
  TRecordingSpeaker other{guard, seams.log};
  TRunningTexts texts{world.Game()};  // before the speakers go
};

TEST_F(TextListTest, TheSpeechTextBecomesTheGamesCurrentTextAndEndsTheOneBefore) {
  const TPelObjRef first = MakeText(u"first<p>");
  const TPelObjRef second = MakeText(u"second<p>");
  const TPelObjRef aside = MakeText(u"aside<p>");
  // Accepted because the hero is not speaking yet; the speech text that follows has to end it.
  ASSERT_NE(texts.AddBackgroundText(aside, &hero, 0, TPelObjRef(), TPoint()), nullptr);
  TGText* shown = texts.ShowSpeechText(first, &hero, 2, TPelObjRef(), TPoint());
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(texts.GetBackgroundTexts().empty());  // the speaker's background text ended
  EXPECT_EQ(CurrentLink(), shown->GetTextObject());
  EXPECT_TRUE(texts.IsTextActive(first));
  EXPECT_TRUE(texts.IsCharacterSpeaking(world.hero));
  EXPECT_FALSE(texts.IsCharacterSpeaking(guard));
  // A background text of a speaking character is refused.
  EXPECT_EQ(texts.AddBackgroundText(aside, &hero, 0, TPelObjRef(), TPoint()), nullptr);
  // The same text is accepted for the guard, who is silent: the refusal depends on the speaker,
  // not on the text.
  EXPECT_NE(texts.AddBackgroundText(aside, &other, 0, TPelObjRef(), TPoint()), nullptr);

  // Ends the first speech text, so its pointer from above is not used again after this.
  TGText* next = texts.ShowSpeechText(second, &hero, 2, TPelObjRef(), TPoint());
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(texts.IsTextActive(first));
  EXPECT_TRUE(texts.IsTextActive(second));
  EXPECT_EQ(ActiveTextCount(), 2u);  // the second and the door's aside

  // A text that ends at once is not kept.
  EXPECT_EQ(texts.ShowSpeechText(MakeText(u""), &hero, 2, TPelObjRef(), TPoint()), nullptr);
  // The attempt has still ended the text before it: "second" is gone and the game's link is empty,
  // which leaves the guard's aside as the one active text.
  EXPECT_EQ(texts.GetCurrentText(), nullptr);
  EXPECT_TRUE(CurrentLink().IsEmpty());
  EXPECT_EQ(ActiveTextCount(), 1u);
}

TEST_F(TextListTest, SkippingFollowsTheCursorRuleAndDeletesTheEndedText) {
  ASSERT_NE(texts.ShowSpeechText(MakeText(u"one<p>two<p>"), &hero, 2, TPelObjRef(), TPoint()), nullptr);
  // While the cursor is hidden a skip is ignored, so "one" must stay.
  world.gameObject.SetBool(fid::GameHideCursor, true, ENotifyMode::Never);
  texts.SkipText();
  EXPECT_EQ(texts.GetCurrentText()->GetTextObject().GetString(fid::TextCurrentText), u"one");
  // This setting overrides the hidden cursor, so the next skip moves on to "two".
  world.gameObject.SetBool(fid::GameAlwaysAllowSkipText, true, ENotifyMode::Never);
  texts.SkipText();
  EXPECT_EQ(texts.GetCurrentText()->GetTextObject().GetString(fid::TextCurrentText), u"two");
  // The skip past the last part removes the text at once: no current text, no link, no active
  // object.
  texts.SkipText();
  EXPECT_EQ(texts.GetCurrentText(), nullptr);
  EXPECT_TRUE(CurrentLink().IsEmpty());
  EXPECT_EQ(ActiveTextCount(), 0u);
}

TEST_F(TextListTest, TheUpdateEndsTextsByTheirClockAndStopTextEndsThemAtOnce) {
  const TPelObjRef timed = MakeText(u"abc");  // 390 ms
  ASSERT_NE(texts.ShowSpeechText(timed, &hero, 2, TPelObjRef(), TPoint()), nullptr);
  // Six characters, so 780 ms, twice the time of the speech text.
  const TPelObjRef aside = MakeText(u"abcdef");
  ASSERT_NE(texts.AddBackgroundText(aside, &other, 0, TPelObjRef(), TPoint()), nullptr);
  texts.Update(389);
  EXPECT_TRUE(texts.IsTextActive(timed));
  // 389 + 1 = 390 ms. The speech text is removed within the update itself, unlike the background
  // text below.
  texts.Update(1);
  EXPECT_EQ(texts.GetCurrentText(), nullptr);
  EXPECT_TRUE(CurrentLink().IsEmpty());
  // The background text has now run 389 + 1 + 390 = 780 ms, exactly its time.
  texts.Update(390);
  ASSERT_EQ(texts.GetBackgroundTexts().size(), 1u);  // ended, deleted by the next DrawTexts
  // An ended text that is still in the list must not count as speaking, or its character would be
  // refused a new background text until the next drawing.
  EXPECT_FALSE(texts.IsCharacterSpeaking(guard));
  texts.DrawTexts(TMatrix3());
  EXPECT_TRUE(texts.GetBackgroundTexts().empty());

  const TPelObjRef stopped = MakeText(u"stop me<p>");
  ASSERT_NE(texts.ShowSpeechText(stopped, &hero, 2, TPelObjRef(), TPoint()), nullptr);
  // The same text runs twice, as speech and in the background, to show that one StopText ends
  // both.
  ASSERT_NE(texts.AddBackgroundText(stopped, &other, 0, TPelObjRef(), TPoint()), nullptr);
  texts.StopText(stopped);
  EXPECT_EQ(texts.GetCurrentText(), nullptr);
  // Empty without a DrawTexts in between, so stopping does not leave the text for the next drawing
  // as the clock does.
  EXPECT_TRUE(texts.GetBackgroundTexts().empty());
  EXPECT_EQ(ActiveTextCount(), 0u);
}

TEST_F(TextListTest, ACaptionIsShownByItsOwnersEntityAndReplacedByTheNextOne) {
  InstallRecordCallbacks(GetRegistry());
  const TEntity door = GetRegistry().CreateEntity();
  // The caption belongs to the door object, and the door's entity gets an RText that points to it.
  TGText* first = texts.AddObjectText(MakeText(u"a door"), world.door, 0, TPelObjRef(), TPoint(3, 4), door);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetRegistry().Get<RText>(door).text, first);
  EXPECT_EQ(first->GetRenderEntity(), door);
  EXPECT_EQ(*first->GetTextObject().GetPoint(fid::TextPosition), TPoint(3, 4));
  EXPECT_EQ(first->GetTextObject().GetInt(fid::TextTimeToWait), -1);  // no speech: until removed

  TGText* second = texts.AddObjectText(MakeText(u"the door"), world.door, 0, TPelObjRef(), TPoint(), door);
  // One caption for each owner: the second takes the place of the first instead of joining it.
  ASSERT_EQ(texts.GetObjectTexts().size(), 1u);
  // The entity must point to the new caption, since the first one is no longer in the list.
  EXPECT_EQ(GetRegistry().Get<RText>(door).text, second);
  texts.RemoveObjectText(world.door);
  EXPECT_TRUE(texts.GetObjectTexts().empty());
  // The component has to go together with the caption, or the entity would keep a pointer to a
  // removed text.
  EXPECT_FALSE(GetRegistry().Has<RText>(door));
}

TEST_F(TextListTest, DrawTextsKeepsTextsOnScreenByTheirSpeakersMatrix) {
  TKeepOnScreenProbe probe;
  // Puts the probe in as script runtime for the rest of the test. The probe is declared first, so
  // it is still there when the scope ends.
  TServicesScope scripts([&](TServices& s) { s.scriptRuntime = &probe; });
  world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
  world.hero.SetLink(fid::CharacterScene, world.street, false);
  guard.SetLink(fid::CharacterScene, world.street, false);
  ASSERT_NE(texts.AddBackgroundText(MakeText(u"free<p>"), nullptr, 0, TPelObjRef(), TPoint()), nullptr);
  ASSERT_NE(texts.ShowSpeechText(MakeText(u"hero<p>"), &hero, 2, TPelObjRef(), TPoint()), nullptr);
  // With matrix 0 the hero's text is drawn free; with 2, set further down, it is kept.
  world.hero.SetInt(fid::CharacterMatrixId, 0, ENotifyMode::Never);
  // The opposite of what the hero's matrix asks for, so the hero's text shows that the speaker
  // decides and not the value set before. The second round turns both around.
  SetKeepTextOnScreen(true);
  texts.DrawTexts(TMatrix3());
  // The caller's value is back after the drawing, whatever the last text needed.
  EXPECT_TRUE(GetKeepTextOnScreen());
  world.hero.SetInt(fid::CharacterMatrixId, 2, ENotifyMode::Never);
  SetKeepTextOnScreen(false);
  texts.DrawTexts(TMatrix3());
  EXPECT_FALSE(GetKeepTextOnScreen());
  // Two texts in each of two rounds, the background text before the speech text. The one without a
  // speaker is kept both times, even when the flag was false before the call.
  EXPECT_EQ(probe.drawn, (std::vector<std::u16string>{u"free kept", u"hero free", u"free kept", u"hero kept"}));
}

}  // namespace
