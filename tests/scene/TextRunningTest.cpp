// Running texts (TGText, THText): placement beside the speaker inside the
// visible area, the hooks, the speaker's talk animation, menus, the render
// entity's RText and the savegame form.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/VectorMath.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/internal/ProjectBinaryWriter.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/scene/TextTestSupport.h"

namespace {

using text_test::Narrow;
using text_test::TRecordingSpeaker;

// Every letter of the bitmap font is 10 x 12 pixels, no spacing: a line of
// n letters measures 10n x 12.
class TextRunningTest : public text_test::TextFixture {
 protected:
  void SetUp() override {
    // The fixture builds a font whose metrics can be worked out by hand. Letter i takes the
    // 10-pixel column at x = 10i, so the order of the rectangles has to match the order of the
    // alphabet string. A blank is not in that alphabet and gets its width from FontSpaceWidth.
    font = world.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
    const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    TRectList rects;
    for (size_t i = 0; i < alphabet.size(); ++i) rects.emplace_back(int32_t(i) * 10, 0, 10, 12);
    font.SetRectList(fid::FontLetters, rects, ENotifyMode::Always);
    font.SetString(fid::FontAlphabet, alphabet, ENotifyMode::Always);
    font.SetInt(fid::FontSpaceWidth, 10, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);
    font.SetInt(fid::VerticalLetterSpacing, 0, ENotifyMode::Always);
    // Spoken passes no font of its own, so its texts are measured through this link. Placed hands
    // the font over directly.
    world.hero.SetLink(fid::CharacterFont, font, false);
    host.fonts = &fonts;
    host.speakers.push_back(&speaker);
    // Placement and panning read the view from this entity's scroll record, so the host has to
    // know the entity before a test places a text.
    scene = GetRegistry().CreateEntity();
    GetRegistry().Emplace<RSceneScroll>(scene, RSceneScroll{0.0f, 0.0f, 640, 480, TRect(), 1280, 960, false});
    host.sceneEntity = scene;
    world.hero.SetInt(fid::CharacterState, 2, ENotifyMode::Never);
    // The speaker's scene and the game's current scene have to agree, otherwise Render neither
    // draws nor places a speaker's text.
    world.hero.SetLink(fid::CharacterScene, world.street, false);
    world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
    // Without these callbacks, removing an RText record would leave its text still pointing at the
    // entity, which the caption test checks.
    InstallRecordCallbacks(GetRegistry());
  }
  // Tests change the view through this reference between two calls, and the next UpdatePosition or
  // ComputeSpeakerPan works with the new values.
  RSceneScroll& Scroll() { return GetRegistry().Get<RSceneScroll>(scene); }

  // A speech text of the hero (foreground unless `background`).
  std::unique_ptr<THText> Spoken(const std::u16string& words, bool background = false,
                                 const std::u16string& speech = std::u16string()) {
    const TPelObjRef text = MakeText(words, speech);
    // The null argument is the position: a spoken text starts unplaced and gets its place from
    // UpdatePosition or Render.
    return std::make_unique<THText>(NewActiveText(text), text, &speaker, world.hero, 2, TPelObjRef(), nullptr,
                                    background, true);
  }
  // A text without speaker at a position, owned by `owner`.
  std::unique_ptr<THText> Placed(const std::u16string& words, const TPelObjRef& owner, TPoint position,
                                 bool speechAllowed = true) {
    const TPelObjRef text = MakeText(words);
    // With a null speaker and an explicit position the text starts where it is told. It is linked
    // to its owner object but drives no talk animation.
    return std::make_unique<THText>(NewActiveText(text), text, nullptr, owner, 0, font, &position, true,
                                    speechAllowed);
  }
  // The speaker's calls in the shared log, in order.
  std::vector<std::string> SpeakerCalls() const {
    // The log also holds hook, Lua and sound entries. Filtering by prefix lets a test compare the
    // speaker's calls as a whole list, which pins their order and shows that no further call was
    // made.
    std::vector<std::string> calls;
    for (const std::string& call : seams.log.Calls())
      if (call.rfind("speaker.", 0) == 0) calls.push_back(call);
    return calls;
  }
  static TPoint Position(const TGText& text) { return *text.GetTextObject().GetPoint(fid::TextPosition); }
  static std::string Current(const TGText& text) { return Narrow(text.GetTextObject().GetString(fid::TextCurrentText)); }

  TFontManager fonts;
  TPelObjRef font;
  // The speaker is built from the world and log of the base class, which exist before the members
  // here. Texts are locals of a test body, so they are destroyed before the speaker they point to.
  TRecordingSpeaker speaker{world.hero, seams.log};
  TEntity scene = kNoEntity;
};

TEST_F(TextRunningTest, TheTextStandsAboveOrBesideItsSpeakerInsideTheVisibleArea) {
  struct TCase {
    const char* what;
    TRect box;
    const char16_t* words;
    int32_t viewWidth;
    float scrollX;
    TPoint expected;  // TextPosition: the block's horizontal centre and top
  };
  // Worked through: "abcde" is 50 wide, so above the box (300, 200, 40, 100) its centre is 300 +
  // 20 and its top 200 - 12 = 188. With the box top at 5 there is no room for 12 pixels, so the
  // text goes beside it: right of the last column, 139 + 25 = 164, or left of it, 560 - 25 = 535.
  // Scrolled by 200, the view covers 200 to 839, which limits the centre to 225 at the left and
  // 814 at the right.
  const TCase cases[] = {
      {"room above: centred over the box", TRect(300, 200, 40, 100), u"abcde", 640, 0.0f, TPoint(320, 188)},
      {"near the top, more room right", TRect(100, 5, 40, 100), u"abcde", 640, 0.0f, TPoint(164, 5)},
      {"near the top, more room left", TRect(560, 5, 40, 100), u"abcde", 640, 0.0f, TPoint(535, 5)},
      {"near the top, a tie goes right", TRect(300, 5, 40, 100), u"abcde", 640, 0.0f, TPoint(364, 5)},
      {"wider than the area: at its left edge", TRect(90, 200, 20, 50), u"abcdefghijklmno", 100, 0.0f,
       TPoint(75, 188)},
      {"scrolled: kept inside the visible part", TRect(190, 200, 40, 100), u"abcde", 640, 200.0f, TPoint(225, 188)},
      {"scrolled: pulled in from the right", TRect(820, 200, 40, 100), u"abcde", 640, 200.0f, TPoint(814, 188)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // All three inputs are set again for each case, so nothing carries over from the case before.
    speaker.box = c.box;
    Scroll().viewWidth = c.viewWidth;
    Scroll().scrollX = c.scrollX;
    // A new text per case starts without a computed position, so the check below speaks for this
    // UpdatePosition call.
    std::unique_ptr<THText> text = Spoken(c.words);
    // The fifteen letters measure 150 pixels in a view of 100 and still stay on one line. The
    // "wider than the area" case depends on that.
    ASSERT_EQ(text->GetLines().size(), 1u);
    text->UpdatePosition();
    EXPECT_TRUE(text->IsPositionComputed());
    EXPECT_EQ(Position(*text), c.expected);
    EXPECT_FALSE(text->IsPositionSetByScript());  // the engine's own writes are silent
  }
}

TEST_F(TextRunningTest, AScriptWriteOfTheTextPositionTurnsKeepOnScreenOff) {
  std::unique_ptr<THText> text = Placed(u"caption", world.door, TPoint(5, 6));
  EXPECT_EQ(Position(*text), TPoint(5, 6));
  EXPECT_FALSE(text->IsPositionSetByScript());
  // The copied reference writes to the same ActiveText. The point differs from (5, 6), so
  // IfChanged has a change to report, and that notification is what marks the position as set by a
  // script.
  TPelObjRef(text->GetTextObject()).SetPoint(fid::TextPosition, TPoint(40, 50), ENotifyMode::IfChanged);
  EXPECT_TRUE(text->IsPositionSetByScript());
}

TEST_F(TextRunningTest, ThePositionHookMayPlaceTheText) {
  speaker.box = TRect(300, 200, 40, 100);
  SetTextPositionHook(u"placeText");
  // Two answers are set apart here: hookAnswer says whether the Lua call succeeds, hookResults
  // what the function returns. A successful call that returns false still leaves the placing to
  // the engine.
  seams.lua.hookAnswer = true;
  seams.lua.hookResults.resize(1);
  seams.lua.hookResults[0].SetBool(false);
  std::unique_ptr<THText> text = Spoken(u"abcde");
  text->UpdatePosition();
  EXPECT_EQ(Position(*text), TPoint(320, 188));  // false: the engine places it
  EXPECT_TRUE(seams.log.Contains("hook TextPositionHook"));
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunction placeText 1"));

  seams.lua.hookResults[0].SetBool(true);
  // The recording Lua runs no script, so the test writes the point in its place. (1, 2) is far
  // from the engine's (320, 188), so finding it again after UpdatePosition proves that the engine
  // did not place the text.
  TPelObjRef(text->GetTextObject()).SetPoint(fid::TextPosition, TPoint(1, 2), ENotifyMode::Never);
  text->UpdatePosition();
  EXPECT_EQ(Position(*text), TPoint(1, 2));  // true: what the script wrote stays
}

// An idle speaker's text is placed once per part; a busy speaker's (and a
// text without speaker) every frame.
TEST_F(TextRunningTest, AnIdleSpeakersTextIsPlacedOncePerPart) {
  // The hook serves as a counter here: a placement asks it first and so leaves one line in the
  // log.
  SetTextPositionHook(u"placeText");
  speaker.box = TRect(300, 200, 40, 100);
  std::unique_ptr<THText> text = Spoken(u"abc<p>def<p>");
  // The count covers the whole log, so the expected numbers add up: 1 for the first part, 1 more
  // after Skip, then 3 for three frames of walking, 5 in total.
  auto placements = [&] {
    int count = 0;
    for (const std::string& call : seams.log.Calls()) count += call == "hook TextPositionHook";
    return count;
  };
  for (int frame = 0; frame < 3; ++frame) text->Render(TMatrix3(), 1.0f);
  EXPECT_EQ(placements(), 1);
  // Skip moves on to "def". The new part may have another size, so the placement of the first part
  // no longer counts.
  text->Skip();
  for (int frame = 0; frame < 3; ++frame) text->Render(TMatrix3(), 1.0f);
  EXPECT_EQ(placements(), 2);
  world.hero.SetInt(fid::CharacterState, 3, ENotifyMode::Never);  // walking
  for (int frame = 0; frame < 3; ++frame) text->Render(TMatrix3(), 1.0f);
  EXPECT_EQ(placements(), 5);
  // On another scene the text is not drawn (nor placed), its clock goes on.
  world.hero.SetLink(fid::CharacterScene, world.menu, false);
  // The hero still walks, which would cause a placement in this frame too. The count stays at 5
  // because the scene check comes first.
  text->Render(TMatrix3(), 1.0f);
  EXPECT_EQ(placements(), 5);
}

TEST_F(TextRunningTest, TheTextHookRewritesEveryPartAndTheNewPartIsWrappedAgain) {
  SetTextTextHook(u"rewrite");
  seams.lua.hookAnswer = true;
  seams.lua.hookResults.resize(1);
  seams.lua.hookResults[0].SetString(u"Rewritten<br/>words");
  // The hook has to be installed before this line, since the constructor already shows the first
  // part and runs the hook on it.
  std::unique_ptr<THText> text = Spoken(u"first<p>second");
  EXPECT_EQ(Current(*text), "Rewritten<br/>words");
  // The stored text keeps its <br/> tag while the wrapped lines are split at it. At 10 pixels a
  // letter, nine and five letters give the widths 90 and 50.
  EXPECT_EQ(text->GetLines(), (std::vector<std::u16string>{u"Rewritten", u"words"}));
  EXPECT_EQ(text->GetLineWidths(), (std::vector<int32_t>{90, 50}));
  EXPECT_TRUE(seams.log.Contains("scripts.RunTextTextHooks " + std::to_string(text->GetTextObject().GetIdLink().objectId)));
  // A failing hook leaves the part as it is.
  seams.lua.hookAnswer = false;
  // hookResults still holds the rewritten words, so "second" shows that the results of a failed
  // call are ignored.
  text->Skip();
  EXPECT_EQ(Current(*text), "second");
  EXPECT_EQ(text->GetLines(), (std::vector<std::u16string>{u"second"}));
}

TEST_F(TextRunningTest, StartedAndStoppedHooksAndTheRunningTextList) {
  SetTextStartedHook(u"onStart");
  SetTextStoppedHook(u"onStop");
  std::unique_ptr<THText> text = Spoken(u"abc");
  // The id is taken while the object exists, because a reference to a deleted object answers -1,
  // as checked further down.
  const std::string id = std::to_string(text->GetTextObject().GetIdLink().objectId);
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunctionWithObject onStart " + id));
  EXPECT_EQ(RunningTextList().texts, (std::vector<TGText*>{text.get()}));
  EXPECT_EQ(GetTextStartedHook(), u"onStart");
  EXPECT_EQ(GetTextStoppedHook(), u"onStop");
  // The text has a single part, so skipping it ends the text: it turns inactive and the stopped
  // hook runs at once, before the text is deleted.
  text->Skip();
  EXPECT_FALSE(text->GetTextObject().GetBool(fid::TextActive));
  EXPECT_TRUE(seams.log.Contains("lua.CallLuaFunctionWithObject onStop " + id));
  // Deleting a stopped text calls no hook again, leaves the list and
  // deletes its ActiveText.
  seams.log.Clear();
  TPelObjRef active = text->GetTextObject();
  text.reset();
  EXPECT_FALSE(seams.log.Contains("lua.CallLuaFunctionWithObject onStop " + id));
  EXPECT_TRUE(RunningTextList().texts.empty());
  EXPECT_EQ(active.GetIdLink().objectId, -1);

  // A text deleted while it runs calls the stopped hook.
  std::unique_ptr<THText> running = Spoken(u"abc<p>def");
  // Clearing drops the entries of the construction, so the first line left comes from the
  // deletion. The second part has not been shown yet, so the text still counts as running.
  seams.log.Clear();
  running.reset();
  EXPECT_EQ(seams.log.Calls().front(), "hook TextStoppedHook");
}

TEST_F(TextRunningTest, AForegroundTextStopsTheWalkAndStartsTheTalkAnimation) {
  world.hero.SetInt(fid::CharacterState, 3, ENotifyMode::Never);  // walking
  std::unique_ptr<THText> text = Spoken(u"abc");
  // Walking has to stop before talking starts. The 0 is the number of lip sync keys and the -1 the
  // sound id, as this text has no speech.
  EXPECT_EQ(SpeakerCalls(), (std::vector<std::string>{"speaker.StopWalking", "speaker.StartTalkAnimation 0 -1"}));
  EXPECT_TRUE(text->IsSpokenBy(world.hero));
  EXPECT_EQ(text->GetTextObject().GetLinkedObject(fid::TextOwner), world.hero);
  seams.log.Clear();
  text->Skip();
  EXPECT_EQ(SpeakerCalls(), (std::vector<std::string>{"speaker.StopTalkAnimation"}));
  // A finished text lets go of its speaker on both sides, the pointer and the TextOwner link in
  // the database, so it no longer counts as spoken by the hero.
  EXPECT_EQ(text->GetCharacter(), nullptr);
  EXPECT_TRUE(text->GetTextObject().GetLinkedObject(fid::TextOwner).IsEmpty());
}

TEST_F(TextRunningTest, ABackgroundTextLeavesAWalkingSpriteCharacterAlone) {
  world.hero.SetInt(fid::CharacterState, 3, ENotifyMode::Never);
  std::unique_ptr<THText> sprite = Spoken(u"abc", true);
  EXPECT_TRUE(SpeakerCalls().empty());
  // The first text is deleted before the log is cleared, so whatever its deletion logs cannot mix
  // with the calls of the skeleton case.
  sprite.reset();
  seams.log.Clear();
  speaker.skeleton = true;  // a skeleton character talks but keeps walking
  std::unique_ptr<THText> skeleton = Spoken(u"abc", true);
  EXPECT_EQ(SpeakerCalls(), (std::vector<std::string>{"speaker.StartTalkAnimation 0 -1"}));
}

TEST_F(TextRunningTest, TheSpeechIsPannedByTheSpeakersPlaceInTheView) {
  world.gameObject.SetInt(fid::SpeakerSoundPanFactor, 80, ENotifyMode::Never);
  Scroll().scrollX = 100.0f;
  const std::unique_ptr<THText> probe = Spoken(u"abc");
  // The view starts at 100 and is 640 wide, so its middle is 420 and half its width 320. The pan
  // is (x - 420) / 320 * 80: for 260 that is -0.5 * 80 = -40. For 0 the formula gives -105, which
  // is limited to -80.
  const std::pair<int32_t, int32_t> cases[] = {{100, -80}, {420, 0}, {740, 80}, {0, -80}, {2000, 80}, {260, -40}};
  for (const auto& [x, pan] : cases) {
    speaker.position = TPoint(x, 300);
    EXPECT_EQ(probe->ComputeSpeakerPan(speaker), pan) << x;
  }
  // A view without width (no scene laid out yet) pans to the middle.
  Scroll().viewWidth = 0;
  EXPECT_EQ(probe->ComputeSpeakerPan(speaker), 0);
  Scroll().viewWidth = 640;
  // The speech starts at that pan.
  sound.startId = 3;
  // The speaker has to stand at the right edge before the text is made, because the constructor
  // starts the speech and computes the pan for it.
  speaker.position = TPoint(740, 300);
  // Nothing decodes this file: TSpeechSound logs the call and answers startId, so a few bytes of
  // plain text are enough.
  TTestTempDir temp;
  { std::ofstream(temp / "pan.ogg") << "sound"; }
  std::unique_ptr<THText> text = Spoken(u"abc", false, temp.Wide("pan.ogg"));
  // The log line also holds the temporary path, the object id and the volume, so the test looks
  // for its start and for the balance part instead of comparing the whole line.
  bool started = false;
  for (const std::string& call : seams.log.Calls())
    started = started || (call.rfind("sound.PlaySoundFile", 0) == 0 && call.find(" balance 80 kind 2") != std::string::npos);
  EXPECT_TRUE(started);
  EXPECT_TRUE(seams.log.Contains("speaker.StartTalkAnimation 0 3"));
}

TEST_F(TextRunningTest, MenusSuspendTheTextsAndTheSpeakersTalkAgainAfterwards) {
  SetGame(fid::GameTextSpeed, 100);
  // At text speed 100 the pause counts as written, so "abc" lasts 1000 ms. 400 pass before the
  // menu and 600 after it, while the 5000 in between must not count.
  std::unique_ptr<THText> text = Spoken(u"abc<p1s>def");
  text->Update(400);
  SuspendAllTexts();
  EXPECT_TRUE(text->IsSuspended());
  text->Update(5000);
  EXPECT_EQ(text->GetPartClock(), 400);
  EXPECT_EQ(Current(*text), "abc");
  seams.log.Clear();
  ResumeAllTexts();
  EXPECT_FALSE(text->IsSuspended());
  EXPECT_EQ(SpeakerCalls(), (std::vector<std::string>{"speaker.StartTalkAnimation 0 -1"}));
  text->Update(600);
  EXPECT_EQ(Current(*text), "def");

  seams.log.Clear();
  // The hero is on the street, so a restart for the menu scene passes him over.
  RestartTalkAnimationsOnScene(world.menu);
  EXPECT_TRUE(SpeakerCalls().empty());
  RestartTalkAnimationsOnScene(world.street);
  EXPECT_EQ(SpeakerCalls(), (std::vector<std::string>{"speaker.StartTalkAnimation 0 -1"}));
}

TEST_F(TextRunningTest, AStoppedCaptionTakesItsRecordOffTheEntity) {
  const TEntity owner = GetRegistry().CreateEntity();
  const TEntity other = GetRegistry().CreateEntity();
  std::unique_ptr<THText> caption = Placed(u"door", world.door, TPoint(10, 10), false);
  std::unique_ptr<THText> second = Placed(u"lamp", world.lamp, TPoint(10, 10), false);
  EXPECT_EQ(caption->GetTextObject().GetInt(fid::TextTimeToWait), -1);  // until removed
  // The link runs both ways: the record names the text and the text remembers the entity. A stop
  // may remove the record only where both agree.
  GetRegistry().Emplace<RText>(owner, RText{caption.get()});
  caption->SetRenderEntity(owner);
  GetRegistry().Emplace<RText>(other, RText{second.get()});
  caption->SetRenderEntity(other);  // a stale entity that shows another text
  second->SetRenderEntity(other);
  // The entity remembered by the caption shows the lamp text, so Stop leaves that record alone but
  // still forgets the entity.
  caption->Stop();
  EXPECT_TRUE(GetRegistry().Has<RText>(other));
  EXPECT_EQ(caption->GetRenderEntity(), kNoEntity);

  caption->SetRenderEntity(owner);
  // A second Stop on a stopped text still cleans up: this time the record on the remembered entity
  // names the caption and is removed.
  caption->Stop();
  EXPECT_FALSE(GetRegistry().Has<RText>(owner));
  // The record's destroy callback made the text forget its entity.
  GetRegistry().Remove<RText>(other);
  EXPECT_EQ(second->GetRenderEntity(), kNoEntity);
}

TEST_F(TextRunningTest, ObjectTextsTakeTheObjectOutputMode) {
  SetGame(fid::GameTextOutput, TSText::kTextOnly);
  SetGame(fid::GameObjectTextOutput, TSText::kSpeechOnly);
  // Both texts are made without a speaker, so the output mode follows from the owner alone. The
  // door takes the object mode, speech only, and shows nothing; the hero takes the general mode.
  std::unique_ptr<THText> object = Placed(u"door text", world.door, TPoint());
  std::unique_ptr<THText> character = Placed(u"hero text", world.hero, TPoint());
  EXPECT_EQ(Current(*object), "");
  EXPECT_EQ(Current(*character), "hero text");
}

// A speech text in its second part, written with the savegame form and read
// back, shows the same part with the time it had left; its speech sound is
// not started again.
TEST_F(TextRunningTest, ASavegameKeepsThePartAndItsRemainingTime) {
  SetGame(fid::GameTextSpeed, 100);
  speaker.box = TRect(300, 200, 40, 100);
  std::unique_ptr<THText> text = Spoken(u"First<p2s>Second<p3s>Third");
  // The first part lasts 2000 ms, so this step ends exactly at "Second". The next one uses up 1200
  // of its 3000 ms.
  text->Update(2000);
  ASSERT_EQ(Current(*text), "Second");
  text->Update(1200);
  // This comes before the writing so that the saved object carries the elapsed time along with the
  // part.
  text->PrepareForSave();
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(world.Game(), nullptr, true, image));

  // The loading game has the same project data (the font, then the text).
  TTestWorld back;
  // The objects are created in the same order as in the saving game so that they get the same ids.
  // The assertion below guards this, since the saved ActiveText finds its Text by id.
  back.Game().CreateObject(eFonts, TPelObjRef(), -1, false);
  const TPelObjRef part = back.Game().CreateObject(eDialogParts, back.dialog, fid::DialogDialogParts, false);
  const TPelObjRef line = back.Game().CreateObject(eTexts, part, fid::DialogPartText, false);
  ASSERT_EQ(line.GetIdLink(), text->GetText().GetIdLink());
  ASSERT_TRUE(ReadBinaryProjectFromMemory(back.Game(), image.GetData(), image.GetSize(), true, 2, nullptr, nullptr));
  // Parents and links are settled once everything is read, before the test follows any of them.
  back.Game().ApplyPendingParents();
  back.Game().SortLinks();
  TTable* table = nullptr;
  ASSERT_TRUE(back.Game().GetTable(eActiveTexts, table));
  ASSERT_EQ(table->GetObjectCount(), 1);
  const TPelObjRef active = TPelObjRef::FromPointer(table->GetObjects().front());
  EXPECT_EQ(Narrow(active.GetString(fid::TextCurrentText)), "Second");
  EXPECT_EQ(active.GetInt(fid::TextTimeToWait), 3000);
  EXPECT_EQ(active.GetInt(fid::TextTimeElapsed), 1200);

  TRecordingSpeaker backSpeaker{back.hero, seams.log};
  // The host finds speakers by their object, and the loaded text is linked to the hero of the
  // second world, so it needs a speaker made for that hero.
  host.speakers = {&backSpeaker};
  seams.log.Clear();
  // The saved link leads back to the Text. The restored text is declared after its world and
  // speaker, so it is destroyed before them.
  THText restored(active, active.GetLinkedObject(fid::TextSavedObject));
  restored.RestoreFromSavegame();
  EXPECT_EQ(restored.GetCharacter(), &backSpeaker);
  EXPECT_EQ(restored.GetPartClock(), 1200);
  EXPECT_EQ(restored.GetLines(), (std::vector<std::u16string>{u"Second"}));
  EXPECT_TRUE(RunningTextList().texts.size() == 1);  // only the first text is listed
  // 1200 + 1799 = 2999, one short of the 3000 the part lasts. The next millisecond reaches the
  // limit and brings up "Third".
  restored.Update(1799);
  EXPECT_EQ(Narrow(active.GetString(fid::TextCurrentText)), "Second");
  restored.Update(1);
  EXPECT_EQ(Narrow(active.GetString(fid::TextCurrentText)), "Third");
  for (const std::string& call : seams.log.Calls()) EXPECT_EQ(call.rfind("sound.PlaySoundFile", 0), std::string::npos);
}

// Without a game control the texts find no fonts, characters or scene: a
// speaker's text is not placed and nothing is drawn.
TEST_F(TextRunningTest, WithoutAHostTheTextIsNeitherPlacedNorDrawn) {
  // With no shell registered, SceneShell() still returns an object to call, one that answers null
  // or kNoEntity, so the texts have to cope with those answers.
  TServicesScope none([](TServices& s) { s.sceneShell = nullptr; });
  EXPECT_EQ(SceneShell().GetFontManager(), nullptr);
  EXPECT_EQ(SceneShell().FindCharacterOrCurrent(world.hero), nullptr);
  EXPECT_EQ(SceneShell().GetCurrentSceneEntity(), kNoEntity);
  speaker.box = TRect(300, 200, 40, 100);
  std::unique_ptr<THText> text = Spoken(u"abcde");
  // No font manager means no measuring and therefore no lines. The text stays active all the same,
  // so its part can still run.
  EXPECT_TRUE(text->GetLines().empty());
  text->UpdatePosition();
  EXPECT_FALSE(text->IsPositionComputed());
  text->Render(TMatrix3(), 1.0f);
  EXPECT_TRUE(text->GetTextObject().GetBool(fid::TextActive));
}

}  // namespace
