// The text, dialog, sound and video commands, each a part list run on the
// test world with the recording game control and sound interface; the
// speech waits also with the running texts themselves. Last, every command
// id of the scene, character, text and sound families has its handler.
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "database/ActionPartCommands.h"
#include "database/Modes.h"
#include "database/Texts.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "tests/actions/ActionsTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Drives the commands through started actions and reads the result from the recorded calls, from
// the data fields, and from a marker that counts how often a list got past the tested command.
// Waits depend on flags of the recording shell and sound objects, such as textActive, speaking,
// playing and videoPlaying, which a test flips between frames. Normal play goes through Frame,
// while skip mode calls ExecuteActionParts directly on a started run. One test connects real
// running texts to the shell to measure a wait in time, and the last one feeds extreme field
// values to a table of command ids.
class TextSoundCommandsTest : public TActionsTest {
 protected:
  // Parts without a link act on the current character and the current scene, so both are set here.
  // The text speed of 100 is the basis of the frame count in the speech test.
  TextSoundCommandsTest() : marker(MakeValue(u"marker", 0)) {
    world.gameObject.SetLink(fid::GameCurrentCharacter, world.hero, false);
    world.gameObject.SetLink(fid::GameCurrentScene, world.street, false);
    world.gameObject.SetInt(fid::GameTextSpeed, 100, ENotifyMode::Never);
  }

  // Adds 1 on each run, so a test with several actions can tell from the count which of them got
  // through.
  TPartSpec Mark() { return {.command = acmd::SetValue, .i = 1, .altInt = 1, .link = marker}; }
  int32_t Marks() const { return marker.GetInt(fid::ValueInt); }
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }
  bool Logged(const std::string& call) const { return seams.log.Contains(call); }
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> calls;
    for (const std::string& call : seams.log.Calls()) {
      // Compares the beginning of the line and not a whole call name, so a prefix such as
      // "sound.SetSoundProperties" would also pick up the calls that end in ByName.
      if (call.starts_with(prefix)) calls.push_back(call);
    }
    return calls;
  }
  // A Text with these words in the current language.
  TPelObjRef MakeText(const std::u16string& words) {
    TPelObjRef text = Create(eTexts, u"Line", TPelObjRef(), -1);
    // One entry with just its words set; its other fields keep their defaults.
    TTextLanguageList entries(1);
    entries[0].text = TCompactString(words);
    text.SetTextLanguages(fid::TextTextLanguages, entries, ENotifyMode::Never);
    return text;
  }
  // The action with the path set on every part.
  TPelObjRef WithPath(TPelObjRef action, const std::u16string& path) {
    TPellucineObjectList parts;
    // Returns the same action after changing its parts, so the call can be wrapped around
    // MakeAction inside StartAction. Commands that use no path get one too.
    action.GetLinksOrdered(fid::ActionActionParts, parts);
    for (size_t i = 0; i < parts.Size(); ++i)
      TPelObjRef::FromPointer(parts.At(i)).SetPath(fid::ActionPartPath, path, ENotifyMode::Never);
    return action;
  }
  // The flag is set while a part waits for something it has begun. It is read through the run, so
  // the run must not have been removed yet.
  static bool Started(const TGAction* run) { return run->GetActiveAction().GetBool(fid::ActionActionPartStarted); }

  TPelObjRef marker;
  // Built by calling a member function during construction. That works because MakeText uses the
  // base class, which is complete by then. The 11 characters matter for the timing below.
  TPelObjRef text = MakeText(u"Hello there");
};

// ---- texts ----

TEST_F(TextSoundCommandsTest, ASpeechTextWaitsUntilItEndsAndTheActionGoesOn) {
  // The process-wide objects are declared before the running texts. Locals are destroyed in
  // reverse order, so they outlive the texts.
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningTextList> runningTexts;
  TProcessWideScope<TTextHookNames> textHooks;
  TRunningTexts texts(Game());
  // From here on the recording shell works with real running texts, so the wait depends on elapsed
  // time and not on the textActive flag.
  shell.texts = &texts;
  world.gameObject.SetInt(fid::GameTextAlignment, 2, ENotifyMode::Never);
  StartAction(MakeAction(u"speak", {{.command = acmd::ShowText, .link = text}, Mark()}));
  int32_t frames = 0;
  // The limit of 500 turns a wait that never ends into a failed check instead of a test that
  // hangs.
  for (; Marks() == 0 && frames < 500; ++frames) {
    // The texts are updated before the actions, so a text that runs out in this step is noticed by
    // the waiting part in the same pass.
    texts.Update(16);
    Frame(16);
  }
  // An exact list of one call: the part must not show its text again in the frames it waits. The
  // alignment 2 comes from the game's field, and without a font link the font is -1.
  EXPECT_EQ(Calls("shell.ShowSpeechText"),
            std::vector<std::string>{"shell.ShowSpeechText " + Id(text) + " by " + Id(world.hero) +
                                     " align 2 font -1 at 0,0"});
  // 11 characters of 130 ms at speed 100: 1430 ms, 90 frames of 16 ms.
  EXPECT_GE(frames, 89) << "the part waited for the text";
  // The range leaves room for the frames at both ends, as the first update runs before the text
  // has been shown.
  EXPECT_LE(frames, 92);
  EXPECT_FALSE(texts.IsTextActive(text));

  // Skipped: the part ends in the frame after the skip.
  const TPelObjRef longer = MakeText(u"A line that would take many seconds to read through to its end");
  TGAction* run = StartAction(MakeAction(u"skipped", {{.command = acmd::ShowText, .link = longer}, Mark()}));
  // The first pair of calls shows the text and the second finds it still running, so the action is
  // in its wait when the skip comes.
  texts.Update(16);
  Frame(16);
  texts.Update(16);
  Frame(16);
  EXPECT_TRUE(Started(run));
  EXPECT_EQ(Marks(), 1);
  StartAction(MakeAction(u"skip", {{.command = acmd::SkipCurrentText}}));
  texts.Update(16);
  Frame(16);  // the speaker waits, then the skip ends the text
  EXPECT_TRUE(Logged("shell.SkipText"));
  // The speaking action ran before the skipping one in this frame and still saw an active text, so
  // its marker has to wait for the next frame.
  EXPECT_EQ(Marks(), 1);
  texts.Update(16);
  Frame(16);
  EXPECT_EQ(Marks(), 2);
  EXPECT_EQ(Calls("shell.ShowSpeechText").size(), 2u) << "each text shown once";
}

TEST_F(TextSoundCommandsTest, ShowTextOfAnEmptyTextGoesOnAtOnceAndBackgroundTextsNeverWait) {
  // The shell reports no active text, so the speech part sees its text as over at once and the
  // whole list runs in one frame.
  shell.textActive = false;
  StartAction(MakeAction(u"texts", {{.command = acmd::ShowText, .link = text, .altLink = world.dialog},
                                    {.command = acmd::ShowText, .i = 1, .link = text},
                                    {.command = acmd::ShowTextXy, .i = 10, .altInt = 20, .altInt2 = 1, .link = text,
                                     .altLink = world.door},
                                    Mark()}));
  // Written after StartAction and still effective, because the fields are read when the part runs
  // in Frame. The two values differ so that the recorded lines show which field was used.
  world.gameObject.SetInt(fid::GameTextAlignment, 0, ENotifyMode::Never);
  world.gameObject.SetInt(fid::GameSpeakerTextAlignment, 1, ENotifyMode::Never);
  Frame(16);
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(Calls("shell.ShowSpeechText").size(), 1u);
  // A text with the hero as speaker takes GameTextAlignment, 0. The text at a position has no
  // speaker, shown as -1, and takes GameSpeakerTextAlignment, 1, with its font from altLink.
  EXPECT_EQ(Calls("shell.AddBackgroundText"),
            (std::vector<std::string>{"shell.AddBackgroundText " + Id(text) + " by " + Id(world.hero) +
                                          " align 0 font -1 at 0,0",
                                      "shell.AddBackgroundText " + Id(text) + " by -1 align 1 font " +
                                          Id(world.door) + " at 10,20"}));
}

TEST_F(TextSoundCommandsTest, ASkippedCutsceneStopsItsTextsAndSounds) {
  // Keeps the speech part waiting, so the skip starts with the sound and both background texts
  // already begun and the last text still showing.
  shell.textActive = true;
  const TPelObjRef aside = MakeText(u"aside");
  const TPelObjRef xy = MakeText(u"xy");
  TGAction* run = StartAction(WithPath(MakeAction(u"cutscene", {{.command = acmd::PlaySound},
                                                                 {.command = acmd::ShowText, .i = 1, .link = aside},
                                                                 {.command = acmd::ShowTextXy, .altInt2 = 1, .link = xy},
                                                                 {.command = acmd::ShowText, .link = text},
                                                                 Mark()}),
                                       u"door.ogg"));
  Frame(16);
  EXPECT_TRUE(Started(run));
  EXPECT_EQ(Marks(), 0);
  // Drops the calls of the first frame, so that the checks for nothing shown cover the skip alone.
  seams.log.Clear();
  seams.sound.playing = true;  // the door still sounds
  TSkipRecord record;
  ExecuteActionParts(run, 0, true, &record);
  // The skip also deals with parts the action had already passed: the two background texts are
  // stopped along with the one being waited for, in the order of the parts.
  EXPECT_EQ(Calls("shell.StopText"), (std::vector<std::string>{"shell.StopText " + Id(aside),
                                                               "shell.StopText " + Id(xy),
                                                               "shell.StopText " + Id(text)}));
  EXPECT_TRUE(Logged("sound.StopSoundByName door.ogg"));
  EXPECT_EQ(Marks(), 1);
  EXPECT_TRUE(Calls("shell.ShowSpeechText").empty()) << "nothing shown while skipping";
  EXPECT_TRUE(Calls("shell.AddBackgroundText").empty());
}

TEST_F(TextSoundCommandsTest, ObjectTextsTakeTheirFontAndAlignment) {
  const TPelObjRef named = Create(eFonts, u"Named", TPelObjRef(), -1);
  const TPelObjRef objectFont = Create(eFonts, u"Object font", TPelObjRef(), -1);
  // The fallback for parts that name no font. The loop names one by path, so this link matters
  // again only when it is cleared below.
  world.gameObject.SetLink(fid::GameObjectFont, objectFont, false);
  const struct {
    int32_t alignment;
    int32_t code;
    bool valid;
  } kCases[] = {{0, 0, true}, {1, 2, true}, {2, 1, true}, {3, 0, false}, {-1, 0, false}};
  for (const auto& c : kCases) {
    seams.log.Clear();
    seams.commands.resolved = named;
    TLogCapture log(1);
    const TPelObjRef action = MakeAction(
        u"caption", {{.command = acmd::ShowObjectText, .i = 4, .altInt = 5, .altInt2 = c.alignment, .link = text,
                      .altLink = world.door, .string = u"Fonts.Named"}});
    StartAction(action);
    Frame(16);
    EXPECT_TRUE(Logged("commands.ResolveObjectPath Fonts.Named"));
    EXPECT_EQ(Calls("shell.AddObjectText"),
              std::vector<std::string>{"shell.AddObjectText " + Id(text) + " owner " + Id(world.door) + " align " +
                                       std::to_string(c.code) + " at 4,5"})
        << c.alignment;
    // Compared with the negated flag, so the check also fails when a valid alignment causes the
    // message.
    EXPECT_EQ(log.Contains("Invalid alignment for text in 'Display object text' action part of action 'caption' (data "
                           "id: " + Id(action) + ")."),
              !c.valid)
        << c.alignment;
  }
  // No font anywhere: a warning, and the text is still handed over.
  seams.commands.resolved = TPelObjRef();
  // With the resolver answering empty and the game's link cleared, no source for a font is left.
  world.gameObject.ClearLink(fid::GameObjectFont, false);
  TLogCapture log(1);
  seams.log.Clear();
  StartAction(MakeAction(u"unseen", {{.command = acmd::ShowObjectText, .link = text, .altLink = world.door}}));
  Frame(16);
  EXPECT_TRUE(log.Contains("No object font set. The text in 'Display object text' action part of action 'unseen'"));
  EXPECT_FALSE(Logged("commands.ResolveObjectPath ")) << "no path to resolve";
  EXPECT_EQ(Calls("shell.AddObjectText").size(), 1u);
}

// A mode outside 0 to 2 leaves the field as it was. It is set to 1 before each case, so a result
// of 1 for the values 3, -1 and the ends of the int range means nothing was written.
TEST_F(TextSoundCommandsTest, SetTextOutputTakesOnlyItsThreeModes) {
  const struct {
    int32_t mode;
    int32_t result;
  } kCases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {-1, 1}, {INT_MAX, 1}, {INT_MIN, 1}};
  for (const auto& c : kCases) {
    world.gameObject.SetInt(fid::GameTextOutput, 1, ENotifyMode::Never);
    StartAction(MakeAction(u"output", {{.command = acmd::SetTextOutput, .i = c.mode}}));
    Frame(16);
    EXPECT_EQ(world.gameObject.GetInt(fid::GameTextOutput), c.result) << c.mode;
  }
}

TEST_F(TextSoundCommandsTest, TextSpeedSkippingHidingAndWaitingForASpeaker) {
  const TPelObjRef speed = MakeValue(u"speed", 150);
  StartAction(MakeAction(u"speed", {{.command = acmd::SetTextSpeed, .i = 80}}));
  Frame(16);
  EXPECT_EQ(world.gameObject.GetInt(fid::GameTextSpeed), 80);
  // A linked value object takes precedence over the number in the part, so the speed becomes 150
  // although i says 80.
  StartAction(MakeAction(u"value", {{.command = acmd::SetTextSpeed, .i = 80, .link = speed},
                                    {.command = acmd::HideObjectText, .link = world.door},
                                    {.command = acmd::SkipCurrentText}}));
  Frame(16);
  EXPECT_EQ(world.gameObject.GetInt(fid::GameTextSpeed), 150);
  EXPECT_EQ(Calls("shell."), (std::vector<std::string>{"shell.RemoveObjectText " + Id(world.door), "shell.SkipText"}));

  // The wait asks the shell whether the character speaks, and without a link it asks about the
  // hero. Two frames show that the part keeps waiting and does not just lose one frame.
  shell.speaking = true;
  TGAction* run = StartAction(MakeAction(u"listen", {{.command = acmd::WaitonCharacterText}, Mark()}));
  Frame(16);
  Frame(16);
  EXPECT_EQ(Marks(), 0);
  EXPECT_TRUE(Logged("shell.IsCharacterSpeaking " + Id(world.hero)));
  TSkipRecord record;
  // The shell still reports a speaker, so it is skip mode that ends the wait.
  ExecuteActionParts(run, 0, true, &record);
  EXPECT_EQ(Marks(), 1) << "not in skip mode";
}

// ---- dialogs ----

TEST_F(TextSoundCommandsTest, AStopDialogBeforeAStartDialogInOneCallLeavesNoDialogRunning) {
  // Starts a dialog in the normal way first, so that the next action has one to stop.
  StartAction(MakeAction(u"talk", {{.command = acmd::StartDialog, .link = world.dialog}}));
  Frame(16);
  EXPECT_EQ(shell.dialog, world.dialog);
  StartAction(MakeAction(u"stop and start",
                         {{.command = acmd::StopDialog}, {.command = acmd::StartDialog, .link = world.dialog}}));
  Frame(16);
  // The stop is remembered for the rest of the call that runs the parts, and a start in the same
  // call is ignored. One recorded start in total confirms that the second was not asked for.
  EXPECT_TRUE(shell.dialog.IsEmpty());
  EXPECT_EQ(Calls("shell.StartDialog").size(), 1u) << "only the first action's";
  // The memory lasts one call: after a wait the dialog starts.
  StartAction(MakeAction(u"later", {{.command = acmd::StopDialog},
                                    {.command = acmd::MakePause, .i = 0},
                                    {.command = acmd::StartDialog, .link = world.dialog}}));
  Frame(16);
  // Even a pause of 0 ends the call, so the start falls into the next frame, where the stop is no
  // longer remembered.
  EXPECT_TRUE(shell.dialog.IsEmpty());
  Frame(16);
  EXPECT_EQ(shell.dialog, world.dialog);
}

// ---- sounds ----

TEST_F(TextSoundCommandsTest, PlaySoundWaitsWhileItsFilePlaysWithItsIdKept) {
  // The id the recording sound returns for the next sound. An unusual number makes it recognisable
  // in the saved value of the action.
  seams.sound.nextSoundId = 7;
  seams.sound.playing = true;
  TGAction* run = StartAction(WithPath(
      MakeAction(u"play", {{.command = acmd::PlaySound, .i = 80, .altInt = -10, .altInt2 = 1, .link = world.door},
                           Mark()}),
      u"sounds\\door.ogg"));
  Frame(16);
  // i is the volume, altInt the balance and altInt2 the wait flag; the link names the object the
  // sound belongs to.
  EXPECT_TRUE(Logged("sound.PlaySoundFile sounds\\door.ogg " + Id(world.door) + " 80 -10 kind 1"));
  EXPECT_EQ(run->GetActiveAction().GetInt(fid::ActionSavedValue), 7);
  Frame(16);
  // The wait asks by file name and not by the saved id, so the name has to stay the same while the
  // sound plays.
  EXPECT_TRUE(Logged("sound.IsSoundPlayingByName sounds\\door.ogg"));
  EXPECT_EQ(Marks(), 0);
  seams.sound.playing = false;
  Frame(16);
  EXPECT_EQ(Marks(), 1);
  EXPECT_EQ(Calls("sound.PlaySoundFile").size(), 1u);

  // No wait without AltInt2 1, nor when the sound does not start; nothing
  // while skipping.
  const struct {
    int32_t wait;
    int32_t id;
  } kCases[] = {{0, 3}, {2, 3}, {1, -1}};
  for (const auto& c : kCases) {
    seams.sound.nextSoundId = c.id;
    // The interface reports a playing sound in every case, so a part that did wait would hold back
    // its marker.
    seams.sound.playing = true;
    StartAction(WithPath(MakeAction(u"no wait", {{.command = acmd::PlaySound, .altInt2 = c.wait}, Mark()}), u"a.ogg"));
    // Read after StartAction, which does not run the parts yet; the marker moves in the frame that
    // follows.
    const int32_t before = Marks();
    Frame(16);
    EXPECT_EQ(Marks(), before + 1) << c.wait << " " << c.id;
  }
  seams.log.Clear();
  TGAction* skipped = StartAction(WithPath(
      MakeAction(u"skipped", {{.command = acmd::PlaySound, .altInt2 = 1}, {.command = acmd::PlayLoopedSound}}),
      u"b.ogg"));
  TSkipRecord record;
  ExecuteActionParts(skipped, 0, true, &record);
  EXPECT_TRUE(Calls("sound.PlaySoundFile").empty());
}

TEST_F(TextSoundCommandsTest, LoopedStoppedAndAwaitedSounds) {
  StartAction(WithPath(MakeAction(u"loop", {{.command = acmd::PlayLoopedSound, .i = 60, .link = world.lamp}}),
                       u"hum.ogg"));
  StartAction(WithPath(MakeAction(u"stop", {{.command = acmd::StopSound}}), u"hum.ogg"));
  // Both actions run in this one frame. The looped sound passes its volume 60, has balance 0
  // because altInt is unset, and needs no wait.
  Frame(16);
  EXPECT_TRUE(Logged("sound.PlaySoundFile hum.ogg " + Id(world.lamp) + " 60 0 loop kind 1"));
  EXPECT_TRUE(Logged("sound.StopSoundByName hum.ogg"));
  seams.sound.playing = true;
  TGAction* run = StartAction(WithPath(MakeAction(u"wait", {{.command = acmd::WaitonSound}, Mark()}), u"hum.ogg"));
  Frame(16);
  EXPECT_EQ(Marks(), 0);
  // The sound still plays according to the interface, so the marker moves because of skip mode.
  TSkipRecord record;
  ExecuteActionParts(run, 0, true, &record);
  EXPECT_EQ(Marks(), 1);
}

// The command writes path, volume and balance to a scene and starts the music just when that scene
// is the current one. In skip mode it writes the fields and notes the scene in the record, and
// nothing is played.
TEST_F(TextSoundCommandsTest, SetMusicStartsTheCurrentScenesMusicAndASkipRecordsTheScene) {
  StartAction(WithPath(MakeAction(u"music", {{.command = acmd::SetMusic, .i = 40, .altInt = 5, .altInt2 = 800}}),
                       u"street.ogg"));
  StartAction(WithPath(MakeAction(u"menu music", {{.command = acmd::SetMusic, .i = 30, .link = world.menu}}),
                       u"menu.ogg"));
  Frame(16);
  // The part has no link, so it means the current scene, the street. The menu below is named by
  // its link and gets its fields without a start.
  EXPECT_EQ(world.street.GetPath(fid::SceneBackgroundMusic), u"street.ogg");
  EXPECT_EQ(world.street.GetInt(fid::SceneMusicVolume), 40);
  EXPECT_EQ(world.street.GetInt(fid::SceneMusicBalance), 5);
  EXPECT_EQ(world.menu.GetPath(fid::SceneBackgroundMusic), u"menu.ogg");
  EXPECT_EQ(Calls("sound.PlaySoundFile"), std::vector<std::string>{"sound.PlaySoundFile street.ogg -1 40 5 loop kind 0"})
      << "only the current scene's music starts";

  seams.log.Clear();
  // Both parts carry the same path. The first changes the scene's music and puts the scene in the
  // record; the second finds the path already there, so it adds no second entry but still writes
  // its volume.
  TGAction* run = StartAction(WithPath(
      MakeAction(u"skipped", {{.command = acmd::SetMusic, .i = 20}, {.command = acmd::SetMusic, .i = 25}}),
      u"night.ogg"));
  TSkipRecord record;
  ExecuteActionParts(run, 0, true, &record);
  EXPECT_EQ(record.scenes, std::vector<TPelObjRef>{world.street}) << "once, for the first change";
  EXPECT_EQ(world.street.GetPath(fid::SceneBackgroundMusic), u"night.ogg");
  EXPECT_EQ(world.street.GetInt(fid::SceneMusicVolume), 25) << "the volume is written also without a new path";
  EXPECT_TRUE(Calls("sound.PlaySoundFile").empty());
}

// Operation 1 adds, 2 subtracts and 0 sets, and the result is kept within 0 to 100: 90 + 30 stops
// at 100 and 10 - 30 at 0. Another operation, such as 7, leaves the volume at 50 but still applies
// it, while an unknown category applies nothing. Subtracting INT_MIN from 50 must end at 100, so
// the sum may not be formed in a plain int.
TEST_F(TextSoundCommandsTest, SetVolumeChangesOneCategoryWithinZeroToHundred) {
  TRecordingSound& sound = seams.sound;
  const struct {
    int32_t category, operation, amount, volume;
    const char* set;  // music sound speech movie global; null: nothing set
  } kCases[] = {
      {1, 1, 30, 90, "100 -1 -1 -1 -1"}, {2, 2, 30, 10, "-1 -1 0 -1 -1"}, {0, 0, 55, 10, "-1 55 -1 -1 -1"},
      {3, 2, 5, 50, "-1 -1 -1 45 -1"},   {4, 7, 5, 50, "-1 -1 -1 -1 50"}, {0, 0, -5, 50, "-1 0 -1 -1 -1"},
      {1, 1, INT_MAX, 50, "100 -1 -1 -1 -1"}, {2, 2, INT_MIN, 50, "-1 -1 100 -1 -1"},
      {5, 0, 10, 50, nullptr},           {-1, 0, 10, 50, nullptr},
  };
  for (const auto& c : kCases) {
    // The starting volumes go through the same recorded interface, so logging is off while they
    // are set.
    sound.logVolumes = false;
    sound.SetVolumes(c.volume, c.volume, c.volume, c.volume, c.volume);
    sound.logVolumes = true;
    seams.log.Clear();
    StartAction(MakeAction(u"volume", {{.command = acmd::SetVolume, .i = c.category, .altInt = c.operation,
                                        .altInt2 = c.amount}}));
    Frame(16);
    // In the recorded line -1 stands for a category that is left alone, so the comparison also
    // proves that the others were not touched.
    EXPECT_EQ(Calls("sound.ApplyVolumes"),
              c.set ? std::vector<std::string>{std::string("sound.ApplyVolumes ") + c.set} : std::vector<std::string>{})
        << c.category << " " << c.operation << " " << c.amount << " at " << c.volume;
  }
}

TEST_F(TextSoundCommandsTest, SoundSettingsAndFadesGoToThePlayingSound) {
  TRecordingSound& sound = seams.sound;
  // A balance that no part below sets. When it turns up in a recorded line, it was read from the
  // sound and kept.
  sound.balance = -20;
  // Makes this path the music of the current scene. The calls for it then carry kind 0 and loop,
  // and those for the other files kind 1.
  world.street.SetPath(fid::SceneBackgroundMusic, u"street.ogg", ENotifyMode::Never);
  // Two of the three paths have a sound id; quiet.ogg is left out on purpose, to show which calls
  // need one.
  shell.soundIds = {{u"street.ogg", 4}, {u"door.ogg", 9}};
  TGAction* skipped = nullptr;
  for (const char16_t* path : {u"street.ogg", u"door.ogg", u"quiet.ogg"}) {
    StartAction(WithPath(MakeAction(u"settings", {{.command = acmd::ChangeSoundSettings, .i = 70, .altInt = 15}}),
                         path));
    StartAction(WithPath(MakeAction(u"fade", {{.command = acmd::FadeSound, .i = -12, .altInt = 500}}), path));
    Frame(16);
    // A skipped fade makes no fade call. It sets the volume 33 at once and passes the current
    // balance of -20 along with it.
    skipped = StartAction(WithPath(MakeAction(u"skipped fade", {{.command = acmd::FadeSound, .i = 33}}), path));
    TSkipRecord record;
    ExecuteActionParts(skipped, 0, true, &record);
    RunningActions().RemoveFinishedActions();
  }
  // The settings go by file, also to a sound without an id; the fades need
  // the id.
  EXPECT_EQ(Calls("sound."), (std::vector<std::string>{"sound.SetSoundPropertiesByName street.ogg 70 15 kind 0 loop",
                                                       "sound.FadeSoundVolume 4 500 -12 relative",
                                                       "sound.SetSoundProperties 4 33 -20 kind 0 loop",
                                                       "sound.SetSoundPropertiesByName door.ogg 70 15 kind 1",
                                                       "sound.FadeSoundVolume 9 500 -12 relative",
                                                       "sound.SetSoundProperties 9 33 -20 kind 1",
                                                       "sound.SetSoundPropertiesByName quiet.ogg 70 15 kind 1"}))
      << "no fade for a path without a sound id";
  seams.log.Clear();
  // The door has an id, and its loop flag is carried over, so changing the volume does not end the
  // loop. The file with no id is passed without the flag although the interface still says
  // looping.
  sound.looping = true;  // the door sound loops
  StartAction(WithPath(MakeAction(u"settings", {{.command = acmd::ChangeSoundSettings, .i = 70}}), u"door.ogg"));
  // The path as the sound interface keeps it.
  StartAction(
      WithPath(MakeAction(u"settings", {{.command = acmd::ChangeSoundSettings, .i = 20}}), u"sounds/birds.ogg"));
  Frame(16);
  // The slash in the second path has become a backslash, so the name passed on matches the one the
  // sound was started under.
  EXPECT_EQ(Calls("sound."), (std::vector<std::string>{"sound.SetSoundPropertiesByName door.ogg 70 0 kind 1 loop",
                                                       "sound.SetSoundPropertiesByName sounds\\birds.ogg 20 0 kind 1"}));
}

// The bus is stored on the character: altLink names one, otherwise it is the hero. The third part
// has no bus and must not clear the guard's.
TEST_F(TextSoundCommandsTest, OutputBusesAndBusFades) {
  const TPelObjRef bus = Create(eAudioBusses, u"Voices", TPelObjRef(), -1);
  const TPelObjRef guard = Create(eCharacters, u"Guard", world.gameObject, fid::GameCharacterLinks);
  StartAction(MakeAction(u"buses", {{.command = acmd::SetOutputBus, .link = bus},
                                    {.command = acmd::SetOutputBus, .link = bus, .altLink = guard},
                                    {.command = acmd::SetOutputBus, .altLink = guard},
                                    {.command = acmd::FadeBus, .i = 0, .altInt = 300, .altInt2 = -6, .link = bus},
                                    {.command = acmd::FadeBus, .i = 1, .altInt = 100, .altInt2 = 0, .link = bus},
                                    {.command = acmd::FadeBus, .i = 1}}));
  Frame(16);
  EXPECT_EQ(world.hero.GetLinkedObject(fid::CharacterAudioBus), bus);
  EXPECT_EQ(guard.GetLinkedObject(fid::CharacterAudioBus), bus) << "an empty bus changes nothing";
  // With i 0 the call says start and with i 1 change; the value from altInt2 comes before the time
  // from altInt. The last part has no bus and leaves no line, so there are two.
  EXPECT_EQ(Calls("shell.FadeBus"), (std::vector<std::string>{"shell.FadeBus " + Id(bus) + " start -6 300",
                                                              "shell.FadeBus " + Id(bus) + " change 0 100"}));
}

// ---- video ----

TEST_F(TextSoundCommandsTest, PlayVideoWaitsForTheVideoAndChoosesItsMode) {
  // Mode 2 is passed on as it is. Mode 0 looks at the next part: a scene or character change after
  // the video gives 3, and another command or the end of the list gives 1.
  const struct {
    int32_t mode;
    int32_t next;  // the next part's command; -1: none
    int32_t played;
  } kCases[] = {{2, acmd::ChangeScene, 2},     {0, acmd::ChangeScene, 3}, {0, acmd::ChangeCharacter, 3},
                {0, acmd::ShowScene, 3},       {0, acmd::ShowCharacter, 3}, {0, acmd::SetValue, 1},
                {0, -1, 1}};
  for (const auto& c : kCases) {
    seams.log.Clear();
    // Starting a video sets this flag in the recording shell, and the next case would then wait
    // for the old video instead of starting its own.
    shell.videoPlaying = false;
    const TPelObjRef action =
        c.next < 0 ? MakeAction(u"video", {{.command = acmd::PlayVideo, .i = 1, .altInt = c.mode}})
                   : MakeAction(u"video", {{.command = acmd::PlayVideo, .altInt = c.mode},
                                           {.command = c.next, .link = world.hero}});
    TGAction* run = StartAction(WithPath(action, u"intro.ogv"));
    // Runs without the clean-up, so that run can be asked below whether it is waiting.
    RunningActions().ExecuteRunningActions(16, false);
    EXPECT_EQ(Calls("shell.PlayVideo"), std::vector<std::string>{"shell.PlayVideo intro.ogv" +
                                                                 std::string(c.next < 0 ? " flag " : " ") +
                                                                 std::to_string(c.played)})
        << c.mode << " " << c.next;
    EXPECT_TRUE(Started(run));
    // The action is still waiting for its video. It is stopped and removed so that it does not run
    // on into the next case.
    RunningActions().StopAction(action, true);
    RunningActions().RemoveFinishedActions();
  }
  // A video that plays already is waited for first; the part then waits for
  // its own.
  seams.log.Clear();
  // The shell is busy before the part begins, so two frames pass without a call. The part starts
  // its own video when the flag falls and then waits for the flag a second time.
  shell.videoPlaying = true;
  StartAction(WithPath(MakeAction(u"second", {{.command = acmd::PlayVideo}, Mark()}), u"second.ogv"));
  Frame(16);
  Frame(16);
  EXPECT_TRUE(Calls("shell.PlayVideo").empty());
  shell.videoPlaying = false;
  Frame(16);
  EXPECT_EQ(Calls("shell.PlayVideo").size(), 1u);
  EXPECT_EQ(Marks(), 0);
  // Starting the second video set the flag again, so it is cleared once more to end the wait.
  shell.videoPlaying = false;  // it ended
  Frame(16);
  EXPECT_EQ(Marks(), 1);
  // Nothing while skipping.
  TGAction* skipped = StartAction(WithPath(MakeAction(u"skipped", {{.command = acmd::PlayVideo}, Mark()}), u"x.ogv"));
  TSkipRecord record;
  ExecuteActionParts(skipped, 0, true, &record);
  // The marker went from 1 to 2 in the skip, and the number of video calls stayed at one.
  EXPECT_EQ(Marks(), 2);
  EXPECT_EQ(Calls("shell.PlayVideo").size(), 1u);
}

// ---- every id ----

TEST_F(TextSoundCommandsTest, EveryCommandOfTheSceneCharacterTextAndSoundFamiliesHasAHandler) {
  // The size of the array follows from the list. A command added to one of these families is
  // checked here only after its id has been added.
  constexpr std::array kIds = {
      // scenes and characters
      acmd::ChangeScene, acmd::ShowScene, acmd::ChangeCharacter, acmd::ShowCharacter, acmd::SetCharacterToObject,
      acmd::SetCharacterToPosition, acmd::PreloadUnloadCharacter, acmd::CharacterGoto, acmd::CharacterGotoP,
      acmd::CharacterGotoXy, acmd::CharacterGotoXyp, acmd::WaitonCharacter, acmd::AlignCharacter, acmd::StopCharacter,
      acmd::FollowCharacter, acmd::StopFollow, acmd::SetScrollcharacter, acmd::ScrollScene, acmd::ScrollSceneXy,
      acmd::SetHorizontalScrollableArea, acmd::SetVerticalScrollableArea, acmd::ChangeWaysystem, acmd::HideCharacter,
      acmd::SetCharacterspeed, acmd::SetCharacteranimIndex, acmd::ChangeOutfit, acmd::ChangeCommentset,
      acmd::ChangeWalkingsound, acmd::ChangeFont,
      // texts, dialogs, sounds and videos
      acmd::ShowText, acmd::ShowTextXy, acmd::ShowObjectText, acmd::HideObjectText, acmd::SkipCurrentText,
      acmd::SetTextOutput, acmd::SetTextSpeed, acmd::WaitonCharacterText, acmd::StartDialog, acmd::StopDialog,
      acmd::PlaySound, acmd::PlayLoopedSound, acmd::StopSound, acmd::WaitonSound, acmd::SetMusic,
      acmd::ChangeSoundSettings, acmd::SetVolume, acmd::FadeSound, acmd::SetOutputBus, acmd::FadeBus,
      acmd::PlayVideo};
  // Empty fields, the ends of the int range and links to objects of other
  // tables than the command expects.
  const TPartSpec kFields[] = {
      {},
      {.i = INT_MIN, .altInt = INT_MIN, .altInt2 = INT_MIN, .link = world.hero, .altLink = world.door},
      {.i = INT_MAX, .altInt = INT_MAX, .altInt2 = INT_MAX, .link = world.door, .altLink = world.hero},
      {.i = -1, .altInt = 1, .altInt2 = 1, .link = world.street, .altLink = world.street, .string = u"?"},
  };
  // Opened before the loop, so one check at the end covers the messages of all the runs.
  TLogCapture log(0);
  for (const int32_t id : kIds) {
    // Stops the test when the id is unknown, because the next line dereferences the result.
    ASSERT_NE(ActionPartCommands().Find(id), nullptr);
    EXPECT_NE(ActionPartCommands().Find(id)->handler, nullptr) << id;
    // In both modes: no plugin is asked and nothing breaks.
    for (TPartSpec fields : kFields) {
      // The loop variable is a copy, so the id can be set here without changing the table. Four
      // field sets in two modes make eight runs for each id.
      fields.command = id;
      for (bool skip : {false, true}) {
        TGAction* run = StartAction(MakeAction(u"one part", {fields}));
        TSkipRecord record;
        ExecuteActionParts(run, 16, skip, &record);
        // A part may have begun a wait, for a video or a pause in the text for example, so the
        // action is stopped first and then removed. Without this the actions would pile up from
        // one id to the next.
        RunningActions().StopAction(run->GetAction(), true);
        RunningActions().RemoveFinishedActions();
      }
    }
  }
  EXPECT_FALSE(log.Contains("no plugin registered action part"));
}

}  // namespace
