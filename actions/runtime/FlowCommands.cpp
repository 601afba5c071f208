// The flow, value, condition and script commands: pauses, jumps, ending and
// calling actions, the If commands, Values and Conditions of the game data,
// and the commands that run Lua text. Each handler is a row of the table at
// the end of this file.
#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionPartInterpreter.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "actions/runtime/internal/RunLog.h"
#include "database/Conditions.h"
#include "database/FieldIds.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/TextConvert.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptCommandService.h"

namespace {

// ---- shared pieces ----

// Comparison operators of IfValue (0 equal, 1 not equal, 2 less or equal,
// 3 less, 4 greater or equal, 5 greater); any other operator holds.
bool Compare(int32_t op, int32_t value, int32_t operand) {
  switch (op) {
    case 0: return value == operand;
    case 1: return value != operand;
    case 2: return value <= operand;
    case 3: return value < operand;
    case 4: return value >= operand;
    case 5: return value > operand;
    default: return true;
  }
}

int32_t ValueOf(const TPelObjRef& value) { return value.GetInt(fid::ValueInt); }

// The operand of a value command: the AltLink Value, or AltInt.
int32_t Operand(const TActionPartCall& c) {
  const TPelObjRef value = c.AltLink();
  return value.IsEmpty() ? c.AltInt() : ValueOf(value);
}

bool SameObject(const TPelObjRef& a, const TPelObjRef& b) { return a.GetIdLink().IsEqual(b.GetIdLink()); }

// The character in Link, or the game's current character.
TPelObjRef CharacterOrCurrent(const TActionPartCall& c, const TPelObjRef& link) {
  return link.IsEmpty() ? c.Game().GetLinkedObject(fid::GameCurrentCharacter) : link;
}

void NoOperation(TActionPartCall&) {}

// ---- flow ----

void MakePause(TActionPartCall& c) {
  if (c.Skip()) return;
  TPellucineObject& active = c.ActiveAction();
  TGAction& action = c.Action();
  if (!action.IsTimerStarted()) {
    // The frame that starts the timer does not count.
    active.SetBool(fid::ActionTimerStarted, true, ENotifyMode::IfChanged);
    action.SetPauseElapsed(0);
    c.Wait();
    return;
  }
  const int64_t elapsed = std::min<int64_t>(INT32_MAX, int64_t{action.GetPauseElapsed()} + c.FrameTime());
  action.SetPauseElapsed(static_cast<int32_t>(elapsed));
  const TPartFields& part = c.Fields();
  const TPellucineObject* value = part.LinkedObject();
  int64_t duration = value ? value->GetInt(fid::ValueInt) : part.Int();
  const int32_t unit = part.AltInt();
  if (unit == 1) duration *= 1000;
  if (unit == 2) duration *= 60000;
  if (elapsed > duration) {
    active.SetBool(fid::ActionTimerStarted, false, ENotifyMode::IfChanged);
    return;
  }
  c.Wait();
}

void Goto(TActionPartCall& c) {
  const int64_t target = c.Int() == 0 ? int64_t{c.Position()} + c.AltInt() : int64_t{c.AltInt()} - 1;
  if (target < 0 || target >= c.PartCount()) {
    c.JumpTo(-1);  // ends the action
    return;
  }
  c.JumpTo(static_cast<int32_t>(target));
  c.ActiveAction().SetInt(fid::ActionContinueWaitForEndIfElse, 0, ENotifyMode::IfChanged);
}

void ExitAction(TActionPartCall& c) {
  const TRunNames names(c.Action());
  PEL_ACTION_TRACE(u"Current action stopped: \"%s\" (active id: %d, data id: %d)", names.activeName.c_str(),
                   names.activeId, names.actionId);
  c.Action().SetFinished(true);
  c.Wait();  // stays on this part
}

void CallExitAction(TActionPartCall& c) {
  const TPelObjRef target = c.Link();
  if (c.Int() != 0) {
    StopAction(target, true);
    return;
  }
  const bool now = c.Skip() || c.Game().GetBool(fid::GameExecuteCalledActionImmediately);
  TGAction* called = StartAction(target);
  if (now && called) ExecuteActionParts(called, c.FrameTime(), c.Skip(), c.Record());
}

// A skipped cutscene runs what it called, still running, to its end too.
void CallExitActionCatchUp(TPellucineObject& part, TGAction&, int32_t frameTimeMs, TSkipRecord* record) {
  if (part.GetInt(fid::ActionPartInt) != 0) return;
  const TPelObjRef target = TPelObjRef::FromPointer(part.GetLinkedObject(fid::ActionPartLink));
  if (TGAction* called = RunningActions().FindFirstUnfinished(target))
    ExecuteActionParts(called, frameTimeMs, true, record);
}

// ---- values ----

void IfValue(TActionPartCall& c) { c.Holds(Compare(c.Int(), ValueOf(c.Link()), Operand(c))); }

// Sums, differences and products wrap round at the int range; a quotient
// without an integer result (by zero, or INT_MIN by -1) leaves the value.
bool Arithmetic(int32_t operation, int32_t value, int32_t operand, int32_t& result) {
  const uint32_t a = static_cast<uint32_t>(value);
  const uint32_t b = static_cast<uint32_t>(operand);
  switch (operation) {
    case 0: result = operand; return true;
    case 1: result = static_cast<int32_t>(a + b); return true;
    case 2: result = static_cast<int32_t>(a - b); return true;
    case 3: result = static_cast<int32_t>(a * b); return true;
    case 4:
      if (operand == 0 || (value == INT32_MIN && operand == -1)) return false;
      result = value / operand;
      return true;
    default: result = value; return true;
  }
}

void SetValue(TActionPartCall& c) {
  TPelObjRef value = c.Link();
  const TPelObjRef& action = c.Action().GetAction();
  if (value.IsEmpty()) {
    PEL_LOG_WARNING(u"Value '%s' in 'Set value' action part of action '%s' (data id: %d) cannot be set because it "
                    u"is empty",
                    value.GetName().ToWString().c_str(), action.GetName().ToWString().c_str(),
                    action.GetIdLink().objectId);
    return;
  }
  const int32_t current = ValueOf(value);
  const int32_t operand = Operand(c);
  int32_t result = current;
  if (!Arithmetic(c.Int(), current, operand, result)) {
    PEL_LOG_WARNING(u"Value '%s' in 'Set value' action part of action '%s' (data id: %d) keeps %d: dividing it by %d "
                    u"has no integer result",
                    value.GetName().ToWString().c_str(), action.GetName().ToWString().c_str(),
                    action.GetIdLink().objectId, current, operand);
    return;
  }
  value.SetInt(fid::ValueInt, result, ENotifyMode::IfChanged);
}

// A reversed range draws from AltInt..Int (never a modulo of zero or a
// negative one).
void SetRandomValue(TActionPartCall& c) { SetRandomValueInt(c.Link(), c.Int(), c.AltInt()); }

// Modes of the waiting commands: 0 waits for a change from the value stored
// when the wait began; the others compare with a target (`Compare`'s
// operators, one higher); any other mode is done at once.
bool WaitIsOver(TActionPartCall& c, int32_t mode, int32_t current, int32_t target, int32_t lastMode) {
  if (mode == 0) {
    const bool changed = current != c.ActiveAction().GetInt(fid::ActionSavedValue);
    if (changed) c.SetStarted(false);
    return changed;
  }
  return mode < 1 || mode > lastMode || Compare(mode - 1, current, target);
}

void WaitOn(TActionPartCall& c, int32_t current, int32_t target, int32_t lastMode) {
  const int32_t mode = c.Int();
  if (!c.IsStarted() && mode == 0) {
    c.ActiveAction().SetInt(fid::ActionSavedValue, current, ENotifyMode::IfChanged);
    c.SetStarted(true);
  }
  if (c.Skip()) {
    c.SetStarted(false);
    return;
  }
  if (!WaitIsOver(c, mode, current, target, lastMode)) c.Wait();
}

// Modes 1..6: value = operand, !=, <=, <, >=, >.
void WaitonValueChanged(TActionPartCall& c) { WaitOn(c, ValueOf(c.Link()), Operand(c), 6); }

void TweenValue(TActionPartCall& c) {
  const TPelObjRef value = c.Link();
  if (value.IsEmpty()) return;
  const TPelObjRef target = c.AltLink();
  TActionTween tween;
  tween.fromX = value.GetFloat(fid::ValueFloat);
  tween.toX = target.IsEmpty() ? c.Int() : target.GetFloat(fid::ValueFloat);
  tween.durationMs = c.AltInt();
  ActionShell().AddObjectTween(value, fid::ValueFloat, tween);
}

// ---- conditions ----

void IfCondition(TActionPartCall& c) { c.Holds(EvaluateCondition(c.Link()) == (c.Int() == 0)); }

void SetCondition(TActionPartCall& c) {
  const TPelObjRef condition = c.Link();
  const int32_t how = c.Int();
  const bool value = how == 0 ? true : how == 2 ? !condition.GetBool(fid::ConditionValue) : false;
  SetConditionValue(condition, value);
}

// Modes 1 and 2: the condition holds, does not hold (as values 1 and 0
// compared equal and unequal with 1).
void WaitonConditionChanged(TActionPartCall& c) { WaitOn(c, EvaluateCondition(c.Link()) ? 1 : 0, 1, 2); }

// ---- other Ifs ----

void IfCharacter(TActionPartCall& c) {
  c.Holds(SameObject(c.Link(), c.Game().GetLinkedObject(fid::GameCurrentCharacter)));
}

void IfCharacterOnScene(TActionPartCall& c) {
  const TPelObjRef character = CharacterOrCurrent(c, c.Link());
  const TPelObjRef link = c.AltLink();
  const TPelObjRef scene = link.IsEmpty() ? c.Game().GetLinkedObject(fid::GameCurrentScene) : link;
  c.Holds(SameObject(character.GetLinkedObject(fid::CharacterScene), scene));
}

// No wrap-around at 360.
void IfCharacterIsAlignedTo(TActionPartCall& c) {
  const int64_t direction = CharacterOrCurrent(c, c.Link()).GetInt(fid::CharacterDirection);
  const int64_t target = c.Int();
  const int64_t tolerance = c.AltInt2();
  switch (c.AltInt()) {
    case 0: c.Holds(target - tolerance <= direction && direction <= target + tolerance); return;
    case 1: c.Holds(target <= direction && direction <= target + tolerance); return;
    default: return;
  }
}

void IfCharacterHasItem(TActionPartCall& c) {
  c.Holds(HasCharacterItem(CharacterOrCurrent(c, c.Link()), c.AltLink()));
}

void IfLanguage(TActionPartCall& c) { c.Holds(c.Link().GetIdLink().objectId == GetCurrentTextLanguageId()); }

void IfCommand(TActionPartCall& c) {
  c.Holds(SameObject(c.Link(), c.Game().GetLinkedObject(fid::GameActiveCommand)));
}

// The object under the cursor (the game control mirrors it in
// GameCurrentObject): 0 there is one, 1 there is none, 2 a scene object, 3
// an item, 4 a character; any other test holds.
void IfCurrentObject(TActionPartCall& c) {
  const TPelObjRef object = c.Game().GetLinkedObject(fid::GameCurrentObject);
  const int32_t table = object.GetIdLink().tableIndex;
  const bool isObject = !object.IsEmpty() && table == eObjects;
  switch (c.Int()) {
    case 0: c.Holds(!object.IsEmpty()); return;
    case 1: c.Holds(object.IsEmpty()); return;
    case 2: c.Holds(isObject && !object.GetBool(fid::ObjectIsItem)); return;
    case 3: c.Holds(isObject && object.GetBool(fid::ObjectIsItem)); return;
    case 4: c.Holds(!object.IsEmpty() && table == eCharacters); return;
    default: return;
  }
}

// 0 the savegame selected in the current scene, 1 the one under the mouse,
// 2 any savegame file, 3 slot AltInt; any other Int holds.
void IfSavegameExists(TActionPartCall& c) {
  constexpr std::array<int32_t, 3> kWhich = {-1, -2, -3};
  const int32_t which = c.Int();
  if (which >= 0 && which < 3) {
    c.Holds(ActionShell().SavegameExists(kWhich[static_cast<size_t>(which)]));
  } else if (which == 3) {
    c.Holds(ActionShell().SavegameExists(c.AltInt()));
  }
}

// The bookmark (autosave) slot AltInt, 0..99, as LoadSaveBookmark writes it.
constexpr int32_t kBookmarkSlots = 100;
void IfBookmarkExists(TActionPartCall& c) {
  const int32_t slot = c.AltInt();
  c.Holds(slot >= 0 && slot < kBookmarkSlots && ActionShell().SavegameExists(slot));
}

// ---- scripts ----

std::string ScriptText(const std::u16string& text) {
  std::u16string lines = text;
  const std::u16string br = u"<br/>";
  for (size_t at = lines.find(br); at != std::u16string::npos; at = lines.find(br, at + 1))
    lines.replace(at, br.size(), u"\n");
  return ToUtf8(lines);
}

// The ActiveAction is the Lua global "currentAction" while a part's script
// runs, and the null object afterwards.
class TScriptContext {
 public:
  explicit TScriptContext(const TActionPartCall& c) { LuaHost().SetGlobalObject(kName, c.ActiveActionRef()); }
  ~TScriptContext() { LuaHost().SetGlobalObject(kName, TPelObjRef()); }
  TScriptContext(const TScriptContext&) = delete;
  TScriptContext& operator=(const TScriptContext&) = delete;

 private:
  static constexpr const char* kName = "currentAction";
};

// Errors are reported by the script host.
void RunChunk(const TActionPartCall& c, const std::string& code, const TLink& chunk) {
  const TScriptContext context(c);
  static_cast<void>(LuaHost().RunLuaStringNamed(code, LinkToTextUtf8(chunk)));
}

void CallScript(TActionPartCall& c) {
  const TPelObjRef script = c.Link();
  if (script.IsEmpty()) return;
  RunChunk(c, ScriptText(script.GetString(fid::ScriptScript)), script.GetIdLink());
}

void ExecuteScript(TActionPartCall& c) { RunChunk(c, ScriptText(c.String()), c.Part().GetIdLink()); }

// A chunk that fails or gives no boolean is logged and the If holds: the
// branch is entered.
void IfLua(TActionPartCall& c) {
  const std::u16string text = c.String();
  bool value = false;
  bool answered = false;
  {
    const TScriptContext context(c);
    TLuaHostService& lua = LuaHost();
    // The result is popped whatever it is, so that nothing stays on the stack.
    if (lua.RunLuaStringKeepResult(ScriptText(text), LinkToTextUtf8(c.Part().GetIdLink())))
      answered = lua.PopBooleanResult(value);
  }
  if (!answered) {
    PEL_LOG_ERROR(u"Action part '%s' must return a boolean", text.c_str());
    value = true;
  }
  c.Holds(value);
}

constexpr TActionPartHandlerEntry kFlowCommands[] = {
    {acmd::Else, NoOperation, nullptr},
    {acmd::Endif, NoOperation, nullptr},
    {acmd::CommentAp, NoOperation, nullptr},
    {acmd::MakePause, MakePause, nullptr},
    {acmd::Goto, Goto, nullptr},
    {acmd::ExitAction, ExitAction, nullptr},
    {acmd::CallExitAction, CallExitAction, CallExitActionCatchUp},
    {acmd::IfValue, IfValue, nullptr},
    {acmd::SetValue, SetValue, nullptr},
    {acmd::SetRandomValue, SetRandomValue, nullptr},
    {acmd::WaitonValueChanged, WaitonValueChanged, nullptr},
    {acmd::TweenValue, TweenValue, nullptr},
    {acmd::IfCondition, IfCondition, nullptr},
    {acmd::SetCondition, SetCondition, nullptr},
    {acmd::WaitonConditionChanged, WaitonConditionChanged, nullptr},
    {acmd::IfCharacter, IfCharacter, nullptr},
    {acmd::IfCharacterOnScene, IfCharacterOnScene, nullptr},
    {acmd::IfCharacterIsAlignedTo, IfCharacterIsAlignedTo, nullptr},
    {acmd::IfCharacterHasItem, IfCharacterHasItem, nullptr},
    {acmd::IfLanguage, IfLanguage, nullptr},
    {acmd::IfCommand, IfCommand, nullptr},
    {acmd::IfCurrentObject, IfCurrentObject, nullptr},
    {acmd::IfSavegameExists, IfSavegameExists, nullptr},
    {acmd::IfBookmarkExists, IfBookmarkExists, nullptr},
    {acmd::CallScript, CallScript, nullptr},
    {acmd::ExecuteScript, ExecuteScript, nullptr},
    {acmd::IfLua, IfLua, nullptr},
};

}  // namespace

std::span<const TActionPartHandlerEntry> FlowCommandHandlers() { return kFlowCommands; }
