// Choosing a dialog part: the game's dialog action built from it (spoken
// choice, answer, copied parts, continuation), started, and the dialog
// stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/dialog/DialogAction.h"
#include "foundation/TextConvert.h"
#include "tests/actions/DialogTestSupport.h"

namespace {

// Chooses parts of a shown dialog list and checks what the game's dialog action then holds. The
// tests build dialogs below the hero, show one in the list, choose a part and read the action back
// through the world's game object. DialogActionParts flattens the action's parts into strings, so
// that one comparison covers content and order, while Continuation looks just at the final part.
// The log that the fixture's owner writes to tells whether the dialog was stopped.
class DialogActionTest : public TDialogTest {
 protected:
  TPelObjRef DialogAction() const { return world.gameObject.GetLinkedObject(fid::GameDialogAction); }
  // One line per part of the dialog action: command, the names of Link and
  // AltLink, and Int.
  std::vector<std::string> DialogActionParts() const {
    // GetLinksOrdered keeps the link order, so the strings also prove the sequence of the parts.
    // An unset link adds an empty name but keeps its separators: a SetValue part with Int 1 and no
    // links reads as the command number, three spaces and 1.
    TPellucineObjectList parts;
    DialogAction().GetLinksOrdered(fid::ActionActionParts, parts);
    std::vector<std::string> lines;
    for (size_t i = 0; i < parts.Size(); ++i) {
      const TPelObjRef part = TPelObjRef::FromPointer(parts.At(i));
      lines.push_back(std::to_string(part.GetInt(fid::ActionPartCommand)) + " " +
                      ToUtf8(part.GetLinkedObject(fid::ActionPartLink).GetName().ToWString()) + " " +
                      ToUtf8(part.GetLinkedObject(fid::ActionPartAltLink).GetName().ToWString()) + " " +
                      std::to_string(part.GetInt(fid::ActionPartInt)));
    }
    return lines;
  }
  // The Texts object of a part's field, named for the listing.
  TPelObjRef NamedText(const TPelObjRef& part, int32_t field, const std::u16string& words) {
    // Name and words are made equal because the listing prints object names; a spoken line can
    // then be recognised by its text.
    TPelObjRef text = part.GetLinkedObject(field);
    text.SetName(words);
    SetWords(text, words);
    return text;
  }
  // The Link name of the dialog action's last part when it starts a dialog.
  std::u16string Continuation() const {
    TPellucineObjectList parts;
    DialogAction().GetLinksOrdered(fid::ActionActionParts, parts);
    // An empty action has no last part, and Size() - 1 would not be a valid index. An empty result
    // thus means either no parts or a last part with another command.
    if (parts.Size() == 0) return u"";
    const TPelObjRef last = TPelObjRef::FromPointer(parts.At(parts.Size() - 1));
    if (last.GetInt(fid::ActionPartCommand) != acmd::StartDialog) return u"";
    return last.GetLinkedObject(fid::ActionPartLink).GetName().ToWString();
  }
};

// Expected order: the chosen words spoken by the list's character, the answer spoken by the
// dialog's owner, the parts of the part's own action, those of the linked action, and last the
// start of the next dialog.
TEST_F(DialogActionTest, ChoosingAPartBuildsTheDialogActionInOrderStartsItAndStopsTheDialog) {
  // The list is shown for the sidekick; the dialog belongs to the hero.
  TPelObjRef sidekick = Create(eCharacters, u"Sidekick", world.gameObject, fid::GameCharacterLinks);
  GiveLook(sidekick);
  // The list's character differs from the dialog's owner here, so the AltLink names show which of
  // the two speaks each line.
  owner.character = sidekick;
  TPelObjRef dialog = MakeDialog(u"Talk", world.hero, fid::CharacterDialogs);
  TPelObjRef ask = AddDialogPart(dialog, u"ask");
  NamedText(ask, fid::DialogPartText, u"Anything new?");
  NamedText(ask, fid::DialogPartAnswerText, u"Not much.");
  const TPelObjRef action = MakeAction(u"ask action", {{.command = acmd::SetValue, .i = 1},
                                                       {.command = acmd::MakePause, .i = 2}});
  const TPelObjRef linked = MakeAction(u"linked", {{.command = acmd::SetCondition, .i = 3}});
  ask.SetLink(fid::DialogPartAction, action, false);
  ask.SetLink(fid::DialogPartLinkedAction, linked, false);
  ask.SetBool(fid::DialogPartRemove, true, ENotifyMode::Never);
  TPelObjRef next = Create(eDialogs, u"Follow-up", ask, fid::DialogPartNextDialog);
  // The follow-up needs an available part, since a next dialog without one is passed over in
  // favour of the return level.
  AddDialogPart(next, u"more");
  TPelObjRef bye = AddDialogPart(dialog, u"bye");

  list.Show(dialog);
  Choose(ask);
  const std::string show = std::to_string(acmd::ShowText) + " ";
  EXPECT_EQ(DialogActionParts(), (std::vector<std::string>{
                                     show + "Anything new? Sidekick 0",
                                     show + "Not much. Hero 0",
                                     std::to_string(acmd::SetValue) + "   1",
                                     std::to_string(acmd::MakePause) + "   2",
                                     std::to_string(acmd::SetCondition) + "   3",
                                     std::to_string(acmd::StartDialog) + " Follow-up  0",
                                 }));
  // Copies, under the game's dialog action; the sources keep their parts.
  EXPECT_EQ(DialogAction().GetParent(), world.gameObject);
  TPellucineObjectList copied;
  DialogAction().GetLinksOrdered(fid::ActionActionParts, copied);
  TPellucineObjectList original;
  action.GetLinksOrdered(fid::ActionActionParts, original);
  ASSERT_EQ(original.Size(), 2u);
  // Index 2 is the first part after the two ShowText parts, so it corresponds to the source
  // action's part 0. A different object with the dialog action as parent shows it was copied, not
  // moved or shared.
  EXPECT_NE(copied.At(2), original.At(0));
  EXPECT_EQ(copied.At(2)->GetParentLink(), DialogAction().GetIdLink());
  EXPECT_FALSE(ask.GetBool(fid::DialogPartAvailable));  // removed once chosen
  EXPECT_TRUE(RunningActions().IsActionRunning(DialogAction()));
  EXPECT_TRUE(seams.log.Contains("owner.StopDialog"));
  EXPECT_FALSE(list.IsShown());

  // The next choice reuses the action: its parts are replaced, the alternative
  // text is spoken and a part without answer gets none.
  const TPelObjRef first = DialogAction();
  list.Show(dialog);
  // Choosing "ask" made it unavailable, which leaves "bye" as the one part on show.
  ASSERT_EQ(ShownParts(), (std::vector<std::u16string>{u"bye"}));
  NamedText(bye, fid::DialogPartAltText, u"Goodbye then.");
  bye.SetBool(fid::DialogPartUseAltText, true, ENotifyMode::Never);
  // Return level 2 ends the dialog, so no StartDialog part may follow the spoken line.
  bye.SetInt(fid::DialogPartReturn, 2, ENotifyMode::Never);
  Choose(bye);
  EXPECT_EQ(DialogAction(), first);
  EXPECT_EQ(DialogActionParts(), (std::vector<std::string>{show + "Goodbye then. Sidekick 0"}));
  EXPECT_TRUE(bye.GetBool(fid::DialogPartAvailable));
}

// The action's ShowText part links back to the chosen part, which marks the action as supplying
// its own texts. Its two parts are then copied alone, although the chosen part has an answer.
TEST_F(DialogActionTest, APartWhoseActionNamesItAlreadyGetsNoTextsAndNoContinuation) {
  TPelObjRef dialog = MakeDialog(u"Talk", world.hero, fid::CharacterDialogs);
  TPelObjRef ask = AddDialogPart(dialog, u"ask");
  NamedText(ask, fid::DialogPartAnswerText, u"Not much.");
  // A second part keeps the dialog from being exhausted, so the missing continuation can't be put
  // down to that.
  AddDialogPart(dialog, u"bye");
  ask.SetLink(fid::DialogPartAction,
              MakeAction(u"own texts", {{.command = acmd::ShowText, .i = 7, .link = ask},
                                        {.command = acmd::MakePause, .i = 8}}),
              false);
  list.Show(dialog);
  Choose(ask);
  EXPECT_EQ(DialogActionParts(), (std::vector<std::string>{std::to_string(acmd::ShowText) + " ask  7",
                                                          std::to_string(acmd::MakePause) + "   8"}));
}

// Two levels up means from a dialog to the part that holds it and on to that part's dialog: Sub,
// "into", Top. From Top the same steps pass the hero and reach no dialog, so nothing continues.
TEST_F(DialogActionTest, TheDialogContinuesWithTheNextDialogOrByTheReturnLevel) {
  // "Top" belongs to the hero; "Sub" is the next dialog of Top's part "into".
  const struct {
    const char* row;
    bool inSub;     // the chosen part is in Sub (else in Top)
    int32_t back;   // its DialogPartReturn
    bool remove;    // it is removed once chosen
    bool sibling;   // its dialog has another available part
    int next;       // its next dialog: 0 none, 1 with an available part, 2 without
    const char16_t* continuation;
  } rows[] = {
      {"0: the same dialog", true, 0, false, true, 0, u"Sub"},
      {"0: the chosen part stays available", true, 0, false, false, 0, u"Sub"},
      {"0 on an exhausted dialog: two levels up", true, 0, true, false, 0, u"Top"},
      {"1: two levels up", true, 1, false, true, 0, u"Top"},
      {"2: the dialog ends", true, 2, false, true, 0, u""},
      {"1 at the top: no dialog two levels up", false, 1, false, true, 0, u""},
      {"0 on an exhausted top dialog", false, 0, true, false, 0, u""},
      {"a next dialog with a part", false, 2, false, true, 1, u"Next"},
      {"a next dialog without one goes by the return", false, 0, false, true, 2, u"Top"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    TPelObjRef top = MakeDialog(u"Top", world.hero, fid::CharacterDialogs);
    TPelObjRef into = AddDialogPart(top, u"into");
    // When the choice is made in Top, "into" would count as another available part and Top could
    // not become exhausted; hiding it leaves that to the row's sibling flag.
    if (!row.inSub) into.SetBool(fid::DialogPartAvailable, false, ENotifyMode::Never);
    TPelObjRef sub = Create(eDialogs, u"Sub", into, fid::DialogPartNextDialog);
    TPelObjRef shown = row.inSub ? sub : top;
    TPelObjRef chosen = AddDialogPart(shown, u"chosen");
    chosen.SetInt(fid::DialogPartReturn, row.back, ENotifyMode::Never);
    chosen.SetBool(fid::DialogPartRemove, row.remove, ENotifyMode::Never);
    if (row.sibling) AddDialogPart(shown, u"other");
    if (row.next != 0) {
      TPelObjRef next = Create(eDialogs, u"Next", chosen, fid::DialogPartNextDialog);
      // With next == 2 the sole part is unavailable, so Next exists but has nothing to show. The
      // last row then falls back to return level 0 and, thanks to the sibling, to Top.
      AddDialogPart(next, u"more").SetBool(fid::DialogPartAvailable, row.next == 1, ENotifyMode::Never);
    }
    list.Show(shown);
    Choose(chosen);
    EXPECT_EQ(Continuation(), row.continuation);
  }
}

// The line's rectangle is read before the deletion, and the list is not shown again, so the click
// lands where the deleted part was drawn. No dialog action may be created and the dialog stays
// open.
TEST_F(DialogActionTest, APartDeletedWhileShownChoosesNothing) {
  TPelObjRef dialog = MakeDialog(u"Talk", world.hero, fid::CharacterDialogs);
  TPelObjRef ask = AddDialogPart(dialog, u"ask");
  list.Show(dialog);
  const TRect line = list.GetLineRects()[0];
  TPelObjRef doomed = ask;
  doomed.DeleteObject();
  list.UpdateHover(TPoint(line.x + 1, line.y + 1));
  list.Click();
  EXPECT_TRUE(DialogAction().IsEmpty());
  EXPECT_FALSE(seams.log.Contains("owner.StopDialog"));
}

// The search climbs through parts and dialogs alike: Sub, "ask", Talk, then the hero. A dialog
// without a parent yields an empty reference.
TEST_F(DialogActionTest, TheOwnerIsTheDialogsFirstCharacterAncestor) {
  TPelObjRef dialog = MakeDialog(u"Talk", world.hero, fid::CharacterDialogs);
  TPelObjRef part = AddDialogPart(dialog, u"ask");
  TPelObjRef sub = Create(eDialogs, u"Sub", part, fid::DialogPartNextDialog);
  EXPECT_EQ(FindDialogOwner(sub), world.hero);
  EXPECT_EQ(FindDialogOwner(dialog), world.hero);
  EXPECT_TRUE(FindDialogOwner(MakeDialog(u"Loose", TPelObjRef(), -1)).IsEmpty());
}

}  // namespace
