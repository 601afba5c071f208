// The game control's dialog: StartDialog and StopDialog with GameDialog, the
// mouse codes the choice list takes while a dialog is shown, the active
// cursor over a choice, and a choice played through the running actions up
// to the next dialog's choices.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/RunningActions.h"
#include "game/MainLoopState.h"
#include "database/ActionPartCommands.h"
#include "database/Texts.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "media/fonts/FontManager.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/support/BlockFont.h"

namespace {

using game_control_test::GameControlTest;

// Follows a dialog through the game control, from StartDialog filling the choice list, through
// hovering and clicking, to the running actions that play the choice and open the next dialog. The
// fixture builds the hero, the fonts and two linked dialogs in the control's database; tests then
// aim the mouse with OnPart and read the result from ShownParts, the game object's links and the
// call log. Command handlers that capture nothing reach that log through this pointer, which is
// set at the end of SetUp and cleared first in TearDown.
TCallLog* gPlayed = nullptr;

class DialogGameControlTest : public GameControlTest {
 protected:
  // The hero's dialog "Talk": "Hello" (answered, leading to "More"),
  // "Later" and "Never"; the list's area is two lines high, without space
  // between the parts.
  void SetUp() override {
    // The base comes first: the control, its database and the services used below are its work.
    GameControlTest::SetUp();
    control->SetFontManager(std::make_unique<TFontManager>());
    control->UpdateResolution();
    TPellucine& database = *control->GetGame();
    hero = Create(eCharacters, u"Hero", Game(), fid::GameCharacterLinks);
    const TPelObjRef font = MakeBlockFont(database);
    hero.SetLink(fid::CharacterInactiveDialogFont, font, false);
    hero.SetLink(fid::CharacterActiveDialogFont, font, false);
    // Three one-line parts without spacing need three lines, and two fit. That leaves one line to
    // scroll, which the wheel test relies on.
    hero.SetRect(fid::CharacterDialogArea, TRect(0, 400, 300, 2 * kBlockLine), ENotifyMode::Never);
    hero.SetInt(fid::CharacterDialogVerticalSpace, 0, ENotifyMode::Never);
    Game().SetLink(fid::GameCurrentCharacter, hero, false);
    talk = Create(eDialogs, u"Talk", hero, fid::CharacterDialogs);
    hello = Part(talk, u"Hello");
    Words(hello.GetLinkedObject(fid::DialogPartAnswerText), u"Hi there");
    // Linked from "Hello" alone, so choosing "Later" or "Never" leads to no further dialog.
    more = Create(eDialogs, u"More", hello, fid::DialogPartNextDialog);
    Part(more, u"Bye");
    Part(talk, u"Later");
    Part(talk, u"Never");
    gPlayed = &services.log;
  }
  void TearDown() override {
    gPlayed = nullptr;
    RunningActions().ClearRunningActions();  // while the game's database is there
    GameControlTest::TearDown();
  }

  TPelObjRef Game() { return control->GetGameObject(); }
  // An empty parent with field -1 makes an object that hangs on no other, as the cursor test does
  // for its cursors and button.
  TPelObjRef Create(int32_t table, const std::u16string& name, const TPelObjRef& parent, int32_t field) {
    TPelObjRef object = control->GetGame()->CreateObject(table, parent, field, false);
    object.SetName(name);
    return object;
  }
  // A Texts object named after its words.
  static void Words(TPelObjRef text, const std::u16string& words) {
    // The name matters as well as the text: the ShowText handler below logs the name, so the
    // expected calls can be written with the spoken words.
    text.SetName(words);
    GetOrAddTextEntryForLanguage(text.Get(), GetCurrentTextLanguageId()).text = TCompactString(words);
  }
  TPelObjRef Part(const TPelObjRef& dialog, const std::u16string& words) {
    TPelObjRef part = Create(eDialogParts, words, dialog, fid::DialogDialogParts);
    // The choice list is read through its available parts, so a part has to be marked before the
    // dialog starts.
    part.SetBool(fid::DialogPartAvailable, true, ENotifyMode::Never);
    Words(part.GetLinkedObject(fid::DialogPartText), words);
    return part;
  }
  DialogChoiceList& Choices() { return control->GetDialogChoices(); }
  // Inside the first line of the shown part with this index.
  TPoint OnPart(int32_t index) {
    const std::vector<int32_t>& parts = Choices().GetLineParts();
    for (size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == index) return TPoint(Choices().GetLineRects()[i].x + 1, Choices().GetLineRects()[i].y + 1);
    ADD_FAILURE() << "no line of part " << index;
    return TPoint();
  }
  std::vector<std::u16string> ShownParts() {
    std::vector<std::u16string> names;
    for (size_t i = 0; i < Choices().GetAvailableParts().Size(); ++i)
      names.push_back(Choices().GetAvailableParts().At(i)->GetName().ToWString());
    return names;
  }

  // As members these scopes are built before SetUp and destroyed after TearDown, so the running
  // actions cleared there still exist, and handlers can be set in a test body.
  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TActionPartHooks> hooks;
  TProcessWideScope<TRunningActions> running;
  TPelObjRef hero;
  TPelObjRef talk;
  TPelObjRef hello;
  TPelObjRef more;
};

TEST_F(DialogGameControlTest, StartDialogShowsTheChoicesOnceAndStopDialogEndsThem) {
  control->StartDialog(talk);
  EXPECT_EQ(Game().GetLinkedObject(fid::GameDialog), talk);
  EXPECT_EQ(control->GetDialogObject(), talk);
  EXPECT_EQ(ShownParts(), (std::vector<std::u16string>{u"Hello", u"Later", u"Never"}));
  EXPECT_FALSE(control->IsTextAndDialogIdle());
  control->StartDialog(more);  // a dialog runs: nothing changes
  EXPECT_EQ(control->GetDialogObject(), talk);
  EXPECT_TRUE(control->DrawDialog());

  control->StopDialog();
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameDialog).IsEmpty());
  EXPECT_FALSE(Choices().IsShown());
  EXPECT_TRUE(control->IsTextAndDialogIdle());
  EXPECT_FALSE(control->DrawDialog());
  // Stopping with no dialog running does no harm, and the next StartDialog is accepted again.
  control->StopDialog();
  control->StartDialog(more);
  EXPECT_EQ(ShownParts(), (std::vector<std::u16string>{u"Bye"}));
}

// The dialog shows the current character's dialog cursor; after it, the
// active command's cursor is back.
TEST_F(DialogGameControlTest, ADialogShowsTheDialogCursorAndItsEndTheCommandsCursor) {
  TCursorControl& cursor = *control->GetCursorControl();
  const TPelObjRef talking = Create(eCursors, u"Talking", TPelObjRef(), -1);
  const TPelObjRef walking = Create(eCursors, u"Walking", TPelObjRef(), -1);
  const TPelObjRef walk = Create(eButtons, u"Walk", TPelObjRef(), -1);
  cursor.AddCursor(talking);
  cursor.AddCursor(walking);
  cursor.AddButtonToCursor(walk, walking);
  // The list's current character is separate from the GameCurrentCharacter link made in SetUp, so
  // the hero is entered here too.
  control->GetCharacterList().Add(std::make_unique<game_control_test::TFakeCharacter>(hero, services.log));
  control->GetCharacterList().SetCurrent(control->FindCharacter(hero));
  hero.SetLink(fid::CharacterDialogCursor, talking, false);
  Game().SetLink(fid::GameActiveCommand, walk, false);
  // Only the walking cursor lists this button, so it becomes current and gives the dialog a cursor
  // to replace and restore.
  cursor.SetCursor(walk);
  ASSERT_EQ(cursor.GetCurrentCursor(), walking);

  control->StartDialog(talk);
  EXPECT_EQ(cursor.GetCurrentCursor(), talking);
  control->StopDialog();
  EXPECT_EQ(cursor.GetCurrentCursor(), walking);
}

TEST_F(DialogGameControlTest, WhileADialogIsShownTheListTakesReleasesDoubleClicksAndWheelSteps) {
  const struct {
    int32_t code;
    bool chooses;
  } rows[] = {{kMouseLeftDown, false}, {kMouseLeftUpAfterHold, false}, {kMouseRightUp, false},
              {kMouseMiddleUp, false}, {kMouseLeftUp, true},           {kMouseDoubleClick, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.code);
    // A row that chooses nothing leaves its dialog open, and StartDialog is ignored while one
    // runs. Stopping first gives each row a fresh list.
    control->StopDialog();
    control->StartDialog(talk);
    control->Hover(OnPart(1));
    ASSERT_EQ(Choices().GetHoveredPart(), 1);
    control->Click(row.code);
    EXPECT_EQ(Choices().IsShown(), !row.chooses);
    EXPECT_EQ(RunningActions().IsActionRunning(Game().GetLinkedObject(fid::GameDialogAction)), row.chooses);
    // A choosing row leaves its dialog action running; without this the next row could find it and
    // fail its own check.
    RunningActions().ClearRunningActions();
  }
  // A wheel step down scrolls the two-line area by a line.
  control->StopDialog();
  control->StartDialog(talk);
  ASSERT_TRUE(Choices().IsScrollDownShown());
  // Moves the timer's start back by one interval, so the wheel step counts as due at once and the
  // offset goes from 0 to 1.
  Choices().GetWheelTimer().AddToStart(-int32_t(kDialogWheelInterval));
  control->Click(kMouseWheelDown);
  EXPECT_EQ(Choices().GetScrollOffset(), 1);
  EXPECT_TRUE(Choices().IsShown());
}

TEST_F(DialogGameControlTest, TheCursorIsActiveWhileAChoiceIsUnderTheMouse) {
  control->StartDialog(talk);
  control->Hover(OnPart(0));
  // The cursor's form is checked after a frame has run, not straight after the hover.
  Frame(16);
  EXPECT_TRUE(control->GetCursorControl()->IsCursorActive());
  // The dialog area starts at y = 400, so this point is well above every choice.
  control->Hover(TPoint(5, 5));
  Frame(16);
  EXPECT_FALSE(control->GetCursorControl()->IsCursorActive());
}

TEST_F(DialogGameControlTest, AChoiceSpeaksItsTextAndAnswerAndShowsTheNextChoices) {
  commands->SetHandler(acmd::ShowText, [](TActionPartCall& c) {
    gPlayed->Add("ShowText " + ToUtf8(c.Link().GetName().ToWString()) + " by " +
                 ToUtf8(c.AltLink().GetName().ToWString()));
  });
  // StartDialog is ignored while a dialog runs, so this works because the click has already ended
  // "Talk", as the check after it shows.
  commands->SetHandler(acmd::StartDialog, [](TActionPartCall& c) { GetGameControl()->StartDialog(c.Link()); });
  control->StartDialog(talk);
  control->Hover(OnPart(0));
  // Drops what was logged while the dialog was set up, leaving the calls that follow the click.
  services.log.Clear();
  control->Click(kMouseLeftUp);
  EXPECT_TRUE(Game().GetLinkedObject(fid::GameDialog).IsEmpty());

  // One step plays the whole choice: the hero speaks the part's text, then its answer, and then
  // "More" opens with its single part.
  RunningActions().ExecuteRunningActions(16, false);
  EXPECT_EQ(Calls("ShowText"), (std::vector<std::string>{"ShowText Hello by Hero", "ShowText Hi there by Hero"}));
  EXPECT_EQ(Game().GetLinkedObject(fid::GameDialog), more);
  EXPECT_EQ(ShownParts(), (std::vector<std::u16string>{u"Bye"}));
}

}  // namespace
