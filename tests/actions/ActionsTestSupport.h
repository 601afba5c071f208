// The fixture of the action tests: the test world, the recording seams (with
// a recording game control for the actions), a fresh running-action list,
// hook maps and command table, and helpers that make actions from a list of
// part descriptions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/ProcessWide.h"
#include "scene/text/RunningTexts.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/TestWorld.h"

// Records, as "shell.<call> ...", what the actions ask of the game control.
class TRecordingActionShell final : public TActionShellService {
 public:
  // Keeps a reference to the log, so the log must outlive this shell. In TActionsTest it is the
  // log of `seams`, which is declared before `shell` for that reason.
  explicit TRecordingActionShell(TCallLog& log) : mLog(log) {}

  // The interface, item, animation and savegame commands: `displayed` are
  // the displayed interfaces; the savegame calls are logged as
  // "shell.SaveSavegame <slot>" (`onSave` runs first, to look at the game as
  // it is saved; answering `saveWritten`), "shell.LoadSavegame <slot>" (answering true),
  // "shell.DeleteSavegame <slot>", the others by name.
  std::vector<THInterface*> GetDisplayedInterfaces() override { return displayed; }
  void SaveCurrentObject() override { mLog.Add("shell.SaveCurrentObject"); }
  void ExecuteSavedObject() override { mLog.Add("shell.ExecuteSavedObject"); }
  TResult<void> SaveSavegame(int32_t slot) override {
    // An empty callback is skipped. The callback also runs when the save is going to fail, and
    // because `saveWritten` is read only afterwards, a callback may still change the answer.
    if (onSave) onSave(slot);
    mLog.Add("shell.SaveSavegame " + std::to_string(slot));
    // The attempt is already in the log at this point, so a test sees the call even when the
    // action gets the WriteFailed error.
    if (!saveWritten) return TError(EErrorCode::WriteFailed, u"The savegame could not be written.");
    return Success();
  }
  TResult<void> LoadSavegame(int32_t slot) override {
    mLog.Add("shell.LoadSavegame " + std::to_string(slot));
    return Success();
  }
  void DeleteSavegame(int32_t slot) override { mLog.Add("shell.DeleteSavegame " + std::to_string(slot)); }
  void RequestQuit() override { mLog.Add("shell.RequestQuit"); }
  std::vector<THInterface*> displayed;
  std::function<void(int32_t)> onSave;
  bool saveWritten = true;  // what SaveSavegame answers

  // The asked slot only goes into the log; the answer is the same `savegameExists` for whatever
  // slot is asked.
  bool SavegameExists(int32_t which) override {
    mLog.Add("shell.SavegameExists " + std::to_string(which));
    return savegameExists;
  }
  void FinishAllWalks() override { mLog.Add("shell.FinishAllWalks"); }
  void FinishScrolling() override { mLog.Add("shell.FinishScrolling"); }
  void ResetCommandState() override { mLog.Add("shell.ResetCommandState"); }
  void ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene) override {
    // Character 5 and scene 9 give "shell.ChangeCharacter 5 fade 9" with a fade and
    // "shell.ChangeCharacter 5 9" without one.
    mLog.Add("shell.ChangeCharacter " + std::to_string(character.GetIdLink().objectId) + (fade ? " fade " : " ") +
             std::to_string(scene.GetIdLink().objectId));
  }
  void ResetPendingRequest() override { mLog.Add("shell.ResetPendingRequest"); }
  void AddObjectTween(const TPelObjRef& object, int32_t fieldId, const TActionTween& tween) override {
    // Only the x values and the duration are logged, so a test of vertical movement needs a shell
    // that keeps the whole tween. The x values are printed with six decimals, a start of 30 as
    // "30.000000".
    mLog.Add("shell.AddObjectTween " + std::to_string(object.GetIdLink().objectId) + " " + std::to_string(fieldId) +
             " " + std::to_string(tween.fromX) + " " + std::to_string(tween.toX) + " " +
             std::to_string(tween.durationMs));
  }

  // What the run-time characters ask.
  bool IsSpeechTextRunning(const TPelObjRef&) override { return speechRunning; }
  void ScrollToCharacter(const TPelObjRef& character) override {
    mLog.Add("shell.ScrollToCharacter " + std::to_string(character.GetIdLink().objectId));
  }
  void ChangeSceneWithCharacter(const TPelObjRef& scene, const TPelObjRef& character, TPoint position,
                                int32_t direction) override {
    mLog.Add("shell.ChangeSceneWithCharacter " + Id(scene) + " " + Id(character) + " " + At(position) + " " +
             std::to_string(direction));
  }
  void MoveCharacterToScene(const TPelObjRef& scene, const TPelObjRef& character, TPoint position) override {
    mLog.Add("shell.MoveCharacterToScene " + Id(scene) + " " + Id(character) + " " + At(position));
  }
  THInterface* FindLoadedInterface(const TPelObjRef& interface) override {
    mLog.Add("shell.FindLoadedInterface " + Id(interface));
    // No interface counts as loaded here, whatever `displayed` holds, so commands take the path
    // for an interface that is not loaded.
    return nullptr;
  }
  void RefreshDisplayedInterfaces() override { mLog.Add("shell.RefreshDisplayedInterfaces"); }
  void LayoutInterfaces() override { mLog.Add("shell.LayoutInterfaces"); }
  void ActionAreaEvent(bool entered, const TPelObjRef& area, const TPelObjRef& character) override {
    mLog.Add(std::string("shell.ActionAreaEvent ") + (entered ? "entered " : "left ") + Id(area) + " " +
             Id(character));
  }

  // Logged, then handed on as the game control's shell does: to the scene
  // shell's interaction state, when a test gives it one.
  void ExecuteDestinationCommandAtObject(const TPelObjRef& object, const TPelObjRef& character) override {
    // Logged before the base call, so that entries caused by the interaction state come after this
    // one.
    mLog.Add("shell.ExecuteDestinationCommandAtObject " + Id(object) + " " + Id(character));
    TActionShellService::ExecuteDestinationCommandAtObject(object, character);
  }
  void ExecuteDestinationCommandAtEntity(int32_t entity) override {
    mLog.Add("shell.ExecuteDestinationCommandAtEntity " + std::to_string(entity));
    TActionShellService::ExecuteDestinationCommandAtEntity(entity);
  }
  void SetDestinationCommand(int32_t event) override {
    mLog.Add("shell.SetDestinationCommand " + std::to_string(event));
    TActionShellService::SetDestinationCommand(event);
  }
  TSize GetResolution() override { return resolution; }

  bool savegameExists = false;
  bool speechRunning = false;
  TSize resolution{640, 480};

  // ---- the scene, character, text, dialog, sound and video commands ----
  // The run-time characters by object, `currentCharacter` for any other;
  // the texts go to `texts` when a test gives one, else they answer
  // `textActive` and `speaking`; a started dialog is `dialog` until stopped.
  TGCharacter* FindCharacterOrCurrent(const TPelObjRef& character) override {
    // The first matching pair wins, so a second pair for the same object has no effect. With no
    // match and no `currentCharacter` the answer is null.
    for (const auto& [object, runtime] : characters) {
      if (object == character) return runtime;
    }
    return currentCharacter;
  }
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                            int32_t direction) override {
    mLog.Add("shell.SetCharacterToObject " + Id(character) + " " + Id(object) + (fade ? " fade " : " ") +
             std::to_string(direction));
    // Runs after the entry is logged, so whatever the callback adds to the log follows the scene
    // change that caused it.
    if (onSceneChange) onSceneChange();
  }
  void PlaceCharacterAtObject(const TPelObjRef& character, const TPelObjRef& object, int32_t direction) override {
    mLog.Add("shell.PlaceCharacterAtObject " + Id(character) + " " + Id(object) + " " + std::to_string(direction));
  }
  void PlaceCharacterAtPosition(const TPelObjRef& character, const TPelObjRef& scene, TPoint position,
                                int32_t direction) override {
    mLog.Add("shell.PlaceCharacterAtPosition " + Id(character) + " " + Id(scene) + " " + At(position) + " " +
             std::to_string(direction));
  }
  // A plain switch: showing a text or starting a dialog does not clear it. A test that wants the
  // actions to wait sets it to false itself.
  bool IsTextAndDialogIdle() override { return textAndDialogIdle; }
  void ShowSpeechText(const TPelObjRef& text, const TPelObjRef& speaker, int32_t alignment, const TPelObjRef& font,
                      TPoint position) override {
    mLog.Add("shell.ShowSpeechText " + Text(text, speaker, alignment, font, position));
    // The text list gets no run-time speaker, so the speaker's id is found only in the log entry.
    if (texts) texts->ShowSpeechText(text, nullptr, alignment, font, position);
  }
  void AddBackgroundText(const TPelObjRef& text, const TPelObjRef& speaker, int32_t alignment, const TPelObjRef& font,
                         TPoint position) override {
    // Logged only, also when `texts` is set: unlike a speech text, a background text does not
    // reach the running texts.
    mLog.Add("shell.AddBackgroundText " + Text(text, speaker, alignment, font, position));
  }
  // Not logged, unlike the calls around it. Once `texts` is set, `textActive` no longer counts.
  bool IsTextActive(const TPelObjRef& text) override { return texts ? texts->IsTextActive(text) : textActive; }
  void StopText(const TPelObjRef& text) override {
    mLog.Add("shell.StopText " + Id(text));
    if (texts) texts->StopText(text);
  }
  void RemoveObjectText(const TPelObjRef& owner) override { mLog.Add("shell.RemoveObjectText " + Id(owner)); }
  void SkipText() override {
    mLog.Add("shell.SkipText");
    if (texts) texts->SkipText();
  }
  bool IsCharacterSpeaking(const TPelObjRef& character) override {
    mLog.Add("shell.IsCharacterSpeaking " + Id(character));
    // The same answer for whichever character is asked, and it does not follow `texts`: a test
    // sets `speaking` itself.
    return speaking;
  }
  void StartDialog(const TPelObjRef& shown) override {
    mLog.Add("shell.StartDialog " + Id(shown));
    // A dialog that is already running stays. Starting 5 and then 7 logs both calls but leaves
    // `dialog` at 5 until StopDialog empties it.
    if (dialog.IsEmpty()) dialog = shown;
  }
  void StopDialog() override {
    mLog.Add("shell.StopDialog");
    dialog = TPelObjRef();
  }
  bool IsVideoPlaying() override { return videoPlaying; }
  bool PlayVideo(const std::u16string& path, bool flag, int32_t mode) override {
    // The path is narrowed one character at a time, so the entry is readable only for plain ASCII
    // paths.
    mLog.Add("shell.PlayVideo " + std::string(path.begin(), path.end()) + (flag ? " flag " : " ") +
             std::to_string(mode));
    // Nothing in this shell clears the flag again; a test ends the video by setting `videoPlaying`
    // to false.
    videoPlaying = true;
    return true;
  }
  int32_t FindSoundId(const std::u16string& path) override {
    // Paths are compared exactly, including upper and lower case, and the first match wins. A path
    // that is not in the list gives -1.
    for (const auto& [playing, id] : soundIds) {
      if (playing == path) return id;
    }
    return -1;
  }
  void FadeBus(const TPelObjRef& bus, bool changeRunning, int32_t first, int32_t second) override {
    mLog.Add("shell.FadeBus " + Id(bus) + (changeRunning ? " change " : " start ") + std::to_string(first) + " " +
             std::to_string(second));
  }

  // The run-time characters are not owned. They must stay alive for as long as a command may look
  // them up here.
  std::vector<std::pair<TPelObjRef, TGCharacter*>> characters;
  TGCharacter* currentCharacter = nullptr;
  std::function<void()> onSceneChange;  // after SetCharacterToObject
  bool textAndDialogIdle = true;
  TRunningTexts* texts = nullptr;
  bool textActive = false;
  bool speaking = false;
  TPelObjRef dialog;
  bool videoPlaying = false;
  std::vector<std::pair<std::u16string, int32_t>> soundIds;  // path, sound id

 private:
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }
  static std::string At(TPoint point) { return std::to_string(point.x) + "," + std::to_string(point.y); }
  // The shared tail of the text entries: text 12 by speaker 5, alignment 1, font 7 at (10, 20)
  // becomes "12 by 5 align 1 font 7 at 10,20".
  static std::string Text(const TPelObjRef& text, const TPelObjRef& speaker, int32_t alignment, const TPelObjRef& font,
                          TPoint position) {
    return Id(text) + " by " + Id(speaker) + " align " + std::to_string(alignment) + " font " + Id(font) + " at " +
           At(position);
  }
  TCallLog& mLog;
};

// One part: its command and fields.
struct TPartSpec {
  // The defaults let a test name only the fields it needs, as in {.command = c, .link = door}; the
  // rest stay 0, empty or enabled. Designated initializers must follow the order of declaration,
  // so moving a member breaks the tests that use it.
  int32_t command = 0;
  int32_t i = 0;
  int32_t altInt = 0;
  int32_t altInt2 = 0;
  TPelObjRef link{};
  TPelObjRef altLink{};
  bool disabled = false;
  std::u16string string{};
};

// A test builds actions as objects of the test world's database, runs them frame by frame, and
// then reads the outcome from the database fields and the call log. The members set up the
// services and the process-wide state, so their order of declaration matters.
class TActionsTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so `trace` is already in place when the flags are
  // written. The assignment also clears the other trace bits.
  TActionsTest() { TraceFlags().bits = TTraceFlags::kAction; }

  TPellucineGame& Game() { return world.Game(); }

  // The parent and its field decide where the object hangs: an action under the game's
  // GameActions, for example, or a value under a scene's SceneValues.
  TPelObjRef Create(int32_t table, const std::u16string& name, const TPelObjRef& parent, int32_t field) {
    TPelObjRef object = Game().CreateObject(table, parent, field, false);
    object.SetName(name);
    return object;
  }
  TPelObjRef AddPart(TPelObjRef& action, const TPartSpec& spec) {
    TPelObjRef part = Create(eActionParts, u"", action, fid::ActionActionParts);
    // The fields are written without notification, so setting up a part does not show up as a
    // change to a listener. Each field of the description is written, also when it has its
    // default.
    part.SetInt(fid::ActionPartCommand, spec.command, ENotifyMode::Never);
    part.SetInt(fid::ActionPartInt, spec.i, ENotifyMode::Never);
    part.SetInt(fid::ActionPartAltInt, spec.altInt, ENotifyMode::Never);
    part.SetInt(fid::ActionPartAltInt2, spec.altInt2, ENotifyMode::Never);
    part.SetLink(fid::ActionPartLink, spec.link, false);
    part.SetLink(fid::ActionPartAltLink, spec.altLink, false);
    part.SetBool(fid::ActionPartDisabled, spec.disabled, ENotifyMode::Never);
    part.SetString(fid::ActionPartString, spec.string, ENotifyMode::Never);
    // Returned so that a test can set what TPartSpec has no member for, such as the path of a
    // light map part.
    return part;
  }
  // Only creates the action and adds its parts in the order given; it does not start it. An empty
  // list is allowed, and parts can then be added with AddPart.
  TPelObjRef MakeAction(const std::u16string& name, std::initializer_list<TPartSpec> parts) {
    TPelObjRef action = Create(eActions, name, world.gameObject, fid::GameActions);
    for (const TPartSpec& spec : parts) AddPart(action, spec);
    return action;
  }
  TPelObjRef MakeValue(const std::u16string& name, int32_t value) {
    TPelObjRef object = Create(eValues, name, world.street, fid::SceneValues);
    object.SetInt(fid::ValueInt, value, ENotifyMode::Never);
    return object;
  }
  TPelObjRef MakeCondition(const std::u16string& name, bool value) {
    TPelObjRef object = Create(eConditions, name, world.street, fid::SceneConditions);
    object.SetBool(fid::ConditionIsVariable, true, ENotifyMode::Never);
    object.SetBool(fid::ConditionValue, value, ENotifyMode::Never);
    return object;
  }

  // Reads the position from the active action object, not from the design object that MakeAction
  // returned. The action must still exist, so do not ask for one that Frame may have removed as
  // finished.
  static int32_t Index(const TGAction* action) {
    return action->GetActiveAction().GetInt(fid::ActionActionPartIndex);
  }
  // One frame of the game control: the pass, then the clean-up.
  int32_t Frame(int32_t dt) {
    // The count is taken before the clean-up, so removing the finished actions does not change
    // what is returned.
    const int32_t visited = RunningActions().ExecuteRunningActions(dt, false);
    RunningActions().RemoveFinishedActions();
    return visited;
  }

  // Declared first and so destroyed last: the members below may still refer to its objects while
  // they are torn down.
  TTestWorld world;
  TRecordingSceneSeams seams;
  // Shares the log of the seams, so scene calls and shell calls stand in one list and their order
  // can be checked.
  TRecordingActionShell shell{seams.log};
  // Must come after `shell`, whose address it puts into the services. A test can open another
  // scope in its body to use a different shell.
  TServicesScope shellScope{[this](TServices& s) { s.actionShell = &shell; }};
  TProcessWideScope<TTraceFlags> trace;
  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TActionPartHooks> hooks;
  TProcessWideScope<TRunningActions> running;  // last: its runs go before the world
};
