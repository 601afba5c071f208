// The Game object's field changes: each watched field turns into its call
// on the game control (the recording scene shell), the current scene's
// scroll record, the languages of texts and speech or the sound buses; the
// handler listens on the Game object as the game control does, so the
// writes' notify modes take part.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/ProcessWide.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/scene/GameObjectFields.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

namespace {

// Hands every change of the Game object to the table, as the game control
// does, and notes the fields it heard.
class TGameListener final : public TEventHandlerInterface {
 public:
  // The listener attaches itself on construction, so from then on every notifying write to the
  // Game object passes through the handler under test.
  explicit TGameListener(TPelObjRef game) : mGame(std::move(game)) { mGame.AttachScriptObject(this, false); }
  void OnFieldChanged(int32_t fieldId, TPellucineObject*) override {
    // The field is noted before the handler runs. A notifying write made inside the handler would
    // therefore appear after the field that caused it.
    heard.push_back(fieldId);
    if (OnGameObjectFieldChanged(mGame, fieldId)) handled.push_back(fieldId);
  }
  std::vector<int32_t> heard;
  std::vector<int32_t> handled;

 private:
  TPelObjRef mGame;
};

// Gives an object's id as decimal text, the form in which the recorded calls name objects.
std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }

class GameObjectFields : public ::testing::Test {
 protected:
  // Building the world and the seams may already log calls; each test starts from an empty log.
  void SetUp() override { seams.log.Clear(); }
  // Keeps only the calls to the game control and the sound, so the expected lists need not name
  // what other seams record.
  std::vector<std::string> Shell() const {
    std::vector<std::string> calls;
    for (const std::string& call : seams.log.Calls()) {
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // test for the prefix.
      if (call.rfind("shell.", 0) == 0 || call.rfind("sound.", 0) == 0) calls.push_back(call);
    }
    return calls;
  }
  // What one write gives, the log cleared before.
  std::vector<std::string> After(const std::function<void()>& write) {
    // Clearing first ties the result to this one write, so the steps of a test can follow each
    // other without their calls adding up.
    seams.log.Clear();
    write();
    return Shell();
  }

  TProcessWideScope<ERegistry> registry;
  TRecordingSceneSeams seams;
  TTestWorld world;
  TPelObjRef& game = world.gameObject;
  // Declared last, the listener is made once the world's Game object exists and is destroyed
  // before the world.
  TGameListener listener{world.gameObject};
};

// The cases run in the order of the table and share one Game object, so later ones build on
// earlier ones: the quake force 5 written while no quake runs is the 5 in both StartEarthquake
// calls, and the picked item is the one linked just before. Moving or removing a case can change
// what another expects.
TEST_F(GameObjectFields, EachWatchedFieldMakesItsCall) {
  TPelObjRef cursor = world.Game().CreateObject(eCursors, TPelObjRef(), -1, false);
  const TPelObjRef& key = world.items[0];
  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> calls;
  } cases[] = {
      {"scroll speed 250 is 0.25 pixels a millisecond",
       [&] { game.SetInt(fid::GameScrollSpeed, 250, ENotifyMode::Always); },
       {"shell.SetScrollSpeed 0.250000"}},
      {"hold time", [&] { game.SetInt(fid::GameHoldTime, 700, ENotifyMode::Always); }, {"shell.SetHoldTime 700"}},
      {"current character: fade on, no scene",
       [&] {
         // The link is emptied silently, so the next write starts from no character and is the
         // only one to reach the game control.
         game.ClearLink(fid::GameCurrentCharacter, false);
         game.SetLink(fid::GameCurrentCharacter, world.hero, true);
       },
       {"shell.ChangeCharacter " + Id(world.hero) + " fade -1"}},
      {"current scene: fade on, value 0",
       [&] { game.SetLink(fid::GameCurrentScene, world.menu, true); },
       {"shell.ChangeScene " + Id(world.menu) + " fade 0"}},
      {"current scene emptied: nothing", [&] { game.ClearLink(fid::GameCurrentScene, true); }, {}},
      {"hide interfaces", [&] { game.SetBool(fid::GameHideInterfaces, true, ENotifyMode::Always); },
       {"shell.LayoutInterfaces 0 all"}},
      {"saved object", [&] { game.SetLink(fid::GameSavedObject, world.door, true); }, {"shell.SyncSavedObject"}},
      {"scroll character",
       [&] {
         // As with the current character, the silent clearing adds no call of its own. The case
         // after this one empties the link with a notification, and that does give a call, with
         // -1.
         game.ClearLink(fid::GameScrollCharacter, false);
         game.SetLink(fid::GameScrollCharacter, world.hero, true);
       },
       {"shell.SetScrollCharacter " + Id(world.hero)}},
      {"scroll character emptied: the current one", [&] { game.ClearLink(fid::GameScrollCharacter, true); },
       {"shell.SetScrollCharacter -1"}},
      {"quake force while no quake runs", [&] { game.SetInt(fid::GameQuakeForce, 5, ENotifyMode::Always); },
       {"shell.StopEarthquake"}},
      {"quake on with speed 0", [&] {
         // The speed is written silently, so that the switch below makes the only call; it passes
         // on the stored force 5 and this speed 0.
         game.SetInt(fid::GameQuakeSpeed, 0, ENotifyMode::Never);
         game.SetBool(fid::GameQuake, true, ENotifyMode::Always);
       },
       {"shell.StartEarthquake 5 0"}},
      {"quake speed while it runs", [&] { game.SetInt(fid::GameQuakeSpeed, 20, ENotifyMode::Always); },
       {"shell.StartEarthquake 5 20"}},
      {"quake off", [&] { game.SetBool(fid::GameQuake, false, ENotifyMode::Always); }, {"shell.StopEarthquake"}},
      {"used item", [&] { game.SetLink(fid::GameUsedItem, key, true); }, {"shell.SetUsedItem " + Id(key)}},
      {"used item picked", [&] { game.SetBool(fid::GameUsedItemPicked, true, ENotifyMode::Always); },
       {"shell.SetUsedItem " + Id(key) + " picked"}},
      {"wait cursor", [&] { game.SetLink(fid::GameWaitCursor, cursor, true); }, {"shell.SetWaitCursor " + Id(cursor)}},
      {"speech bus", [&] { game.NotifyFieldChanged(fid::GameDefaultSpeechBus, nullptr); },
       {"sound.RebindMixers"}},
      {"sound bus", [&] { game.NotifyFieldChanged(fid::GameDefaultSoundBus, nullptr); },
       {"sound.RebindMixers"}},
      {"walk sound bus", [&] { game.NotifyFieldChanged(fid::GameWalksoundBus, nullptr); },
       {"sound.RebindMixers"}},
      {"music bus", [&] { game.NotifyFieldChanged(fid::GameDefaultMusicBus, nullptr); },
       {"sound.RebindMixers"}},
      {"a field nobody watches", [&] { game.SetInt(fid::GameFadeDelay, 300, ENotifyMode::Always); }, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(After(c.write), c.calls) << c.what;
  // The handler is called directly here, without a write, to check its answer: false for a field
  // it does not watch and true for one it does.
  EXPECT_FALSE(OnGameObjectFieldChanged(game, fid::GameFadeDelay));
  EXPECT_TRUE(OnGameObjectFieldChanged(game, fid::GameHoldTime));
}

TEST_F(GameObjectFields, TheScrollPositionGoesToTheShownScenesRecordAndTheGameControl) {
  EXPECT_EQ(After([&] { game.SetPoint(fid::GameScrollPosition, TPoint(30, 40), ENotifyMode::Always); }),
            (std::vector<std::string>{"shell.SetScrollPosition 30.000000,40.000000"}));  // no scene yet

  ERegistry& reg = GetRegistry();
  const TEntity scene = reg.CreateEntity();
  reg.Emplace<RSceneScroll>(scene);
  // The handler finds the scroll record through the scene entity the shell reports, so from here
  // on a scroll position reaches the record as well as the game control.
  seams.shell.sceneEntity = scene;
  // A negative position is passed on as it is: -7 arrives as -7 and is not raised to 0.
  game.SetPoint(fid::GameScrollPosition, TPoint(-7, 120), ENotifyMode::Always);
  EXPECT_EQ(reg.Get<RSceneScroll>(scene).scrollX, -7.0f);
  EXPECT_EQ(reg.Get<RSceneScroll>(scene).scrollY, 120.0f);
  // The log still holds the call of the first write, so this looks for one entry and does not
  // compare the whole list.
  EXPECT_TRUE(seams.log.Contains("shell.SetScrollPosition -7.000000,120.000000"));
}

TEST_F(GameObjectFields, AScrollToAPointSwitchesEdgeScrollingOffUntilTheSceneSetsItAgain) {
  ERegistry& reg = GetRegistry();
  const TEntity scene = reg.CreateEntity();
  // Edge scrolling starts switched on, since otherwise the last check would hold without the
  // handler doing anything.
  reg.Emplace<RSceneScroll>(scene).scrollOnEdges = true;
  seams.shell.sceneEntity = scene;
  // After() clears only the call log; the listener's list is cleared separately, so that it holds
  // just the fields of the next write.
  listener.heard.clear();

  EXPECT_EQ(After([&] { game.SetPoint(fid::GameScrollToPoint, TPoint(100, 0), ENotifyMode::Always); }),
            (std::vector<std::string>{"shell.ResetScrollToPoint"}));
  // The test wrote only the target point, so this flag was set by the handler itself.
  EXPECT_TRUE(game.GetBool(fid::GameScrollTo));
  EXPECT_EQ(listener.heard, (std::vector<int32_t>{fid::GameScrollToPoint}));  // GameScrollTo was silent
  EXPECT_FALSE(reg.Get<RSceneScroll>(scene).scrollOnEdges);
}

// The cursor is visible when no text is current and the hide field is off; either one alone hides
// it. While a scene change runs the handler makes no call at all, neither to show nor to hide.
TEST_F(GameObjectFields, TheCursorShowsWithoutSpeechTextAndUnhiddenButNotDuringASceneChange) {
  TPelObjRef text = world.Game().CreateObject(eActiveTexts, TPelObjRef(), -1, false);
  EXPECT_EQ(After([&] { game.SetLink(fid::GameCurrentText, text, true); }),
            (std::vector<std::string>{"shell.SetCursorVisible false"}));
  EXPECT_EQ(After([&] { game.ClearLink(fid::GameCurrentText, true); }),
            (std::vector<std::string>{"shell.SetCursorVisible true"}));
  EXPECT_EQ(After([&] { game.SetBool(fid::GameHideCursor, true, ENotifyMode::Always); }),
            (std::vector<std::string>{"shell.SetCursorVisible false"}));
  // The hide field is put back silently, so that in the steps below the current text alone decides
  // the visibility.
  game.SetBool(fid::GameHideCursor, false, ENotifyMode::Never);

  // During a scene change the visibility stays as it was; the next change
  // after it applies the rule.
  seams.shell.changingScene = true;
  // The link is stored although no call follows, and it is this text that hides the cursor once
  // the scene change is over.
  EXPECT_EQ(After([&] { game.SetLink(fid::GameCurrentText, text, true); }), std::vector<std::string>{});
  EXPECT_EQ(After([&] { game.SetBool(fid::GameHideCursor, false, ENotifyMode::Always); }),
            std::vector<std::string>{});
  seams.shell.changingScene = false;
  // The field is already false, so IfChanged would raise nothing here; Always notifies anyway and
  // makes the handler apply the rule again.
  EXPECT_EQ(After([&] { game.SetBool(fid::GameHideCursor, false, ENotifyMode::Always); }),
            (std::vector<std::string>{"shell.SetCursorVisible false"}));  // the text still runs
}

// The used item survives a new command only if that command is draggable and the item is picked.
// The steps take both true, then a command that is not draggable, then a draggable one without a
// picked item, and last no command at all.
TEST_F(GameObjectFields, ACommandBecomesItsInterfacesAndTheCursorsAndKeepsOnlyADraggedItem) {
  world.useButton.SetBool(fid::ButtonDraggable, true, ENotifyMode::Never);
  // The handler stores the command in the interface that is the button's parent, so the checks on
  // the inventory depend on this.
  ASSERT_EQ(world.useButton.GetParent(), world.inventory);
  const TPelObjRef& key = world.items[0];
  // The world may start with a command; it is emptied silently so that the first link below starts
  // from none.
  game.ClearLink(fid::GameActiveCommand, false);
  game.SetLink(fid::GameUsedItem, key, false);
  game.SetBool(fid::GameUsedItemPicked, true, ENotifyMode::Never);

  // A draggable command with the item on the cursor keeps the item.
  EXPECT_EQ(After([&] { game.SetLink(fid::GameActiveCommand, world.useButton, true); }),
            (std::vector<std::string>{"shell.SetCursor " + Id(world.useButton)}));
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.useButton);
  // Any other command clears it.
  EXPECT_EQ(After([&] { game.SetLink(fid::GameActiveCommand, world.lookButton, true); }),
            (std::vector<std::string>{"shell.SetCursor " + Id(world.lookButton), "shell.ClearUsedItem"}));
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.lookButton);
  // A draggable command without a picked item clears it too.
  game.SetBool(fid::GameUsedItemPicked, false, ENotifyMode::Never);
  // The same draggable button kept the item at the first step; only the picked flag differs now,
  // and the item is cleared.
  EXPECT_EQ(After([&] { game.SetLink(fid::GameActiveCommand, world.useButton, true); }),
            (std::vector<std::string>{"shell.SetCursor " + Id(world.useButton), "shell.ClearUsedItem"}));
  // No command: only the clearing.
  EXPECT_EQ(After([&] { game.ClearLink(fid::GameActiveCommand, true); }),
            (std::vector<std::string>{"shell.ClearUsedItem"}));
  // An empty link leads to no interface, so the inventory keeps the command it was given last and
  // the cursor gets no call.
  EXPECT_EQ(world.inventory.GetLinkedObject(fid::InterfaceActiveCommand), world.useButton);
}

TEST_F(GameObjectFields, OnlyLanguagesObjectsBecomeTheTextAndSpeechLanguages) {
  // The two language ids are process-wide and lie outside the fixture, so they are remembered here
  // and put back at the end.
  const int32_t textBefore = GetCurrentTextLanguageId();
  const int32_t speechBefore = GetSpeechLanguageId();
  // Two different languages are used, so that an exchange of the text and speech fields would show
  // in the ids.
  TPelObjRef german = world.Game().CreateObject(eLanguages, TPelObjRef(), -1, false);
  TPelObjRef french = world.Game().CreateObject(eLanguages, TPelObjRef(), -1, false);

  game.SetLink(fid::GameStandardLanguage, german, true);
  game.SetLink(fid::GameSpeechLanguage, french, true);
  EXPECT_EQ(GetCurrentTextLanguageId(), german.GetIdLink().objectId);
  EXPECT_EQ(GetSpeechLanguageId(), french.GetIdLink().objectId);
  // Another table's object and an empty link change nothing.
  game.SetLink(fid::GameStandardLanguage, world.street, true);
  game.ClearLink(fid::GameSpeechLanguage, true);
  EXPECT_EQ(GetCurrentTextLanguageId(), german.GetIdLink().objectId);
  EXPECT_EQ(GetSpeechLanguageId(), french.GetIdLink().objectId);

  // Without this, later tests in the same process would run with these languages. The checks above
  // are EXPECTs, which go on after a failure, so these lines are reached even then.
  SetCurrentTextLanguageId(textBefore);
  SetSpeechLanguageId(speechBefore);
}

}  // namespace
