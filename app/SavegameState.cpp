/*
 * Carries the game control's state to and from the Game object's fields and the other data
 * objects. SyncSavegameState runs the steps in a fixed order for both directions. When saving, a
 * step gathers a local value from the control and Sync writes it to a field; when loading, Sync
 * overwrites the local and the step hands it back to the control. Event handlers take a further
 * turn through one text, which WriteEventHandlerText builds and ReadEventHandlerText parses, so
 * the separators and field positions of these two must change together.
 */
#include "app/SavegameState.h"

#include <cstdio>
#include <cstdlib>

#include "actions/runtime/RunningActions.h"
#include "app/GameControl.h"
#include "app/services/AppServices.h"
#include "app/Tween.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/Pellucine.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/Format.h"
#include "foundation/TextConvert.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/LuaHostService.h"
#include "scene/text/RunningText.h"

namespace {
// The first savegame versions that carry a kind of state.
constexpr int32_t kEventHandlersSince = 166;

std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  // Empty pieces between separators are kept; none follows a final one.
  std::vector<std::u16string> parts;
  size_t start = 0;
  // "a,,b," gives "a", "" and "b": the last start equals the size and ends the loop. The writer
  // closes each tween with '|', so this keeps an empty record from following the last one.
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      parts.emplace_back(text.substr(start));
      break;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::u16string Join(const std::vector<std::string>& names) {
  std::u16string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += u',';
    out += FromUtf8(names[i]);
  }
  return out;
}

// Reads leading digits and stops at the first other character, so "12ab" gives 12 and text without
// digits gives 0.
int32_t DecimalOf(const std::u16string& text) {
  int64_t value = 0;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) i = 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Capping at every digit keeps the 64-bit value from overflowing on long input: "99999999999"
    // gives 2147483647, and with a minus sign -2147483647.
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

double NumberOf(const std::u16string& text) { return std::strtod(ToUtf8(text).c_str(), nullptr); }

// A number as C's "%g" writes it (3000, 0.5, 1e+06).
std::u16string G(double value) {
  // "%g" keeps six significant digits, so 1234567 is stored as 1.23457e+06 and read back as
  // 1234570.
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return FromUtf8(text);
}

// The inverse of EasingFunctionByNumber, found by trying each number; the lowest match wins, and
// an easing without a number is stored as 0.
int32_t EasingNumberOf(EasingFunction easing) {
  for (int32_t n = 0; n < kEasingCount; ++n) {
    if (EasingFunctionByNumber(n) == easing) return n;
  }
  return 0;
}

// "(table,id)": -1 the Game object, (-1,-1) nothing.
TPelObjRef ResolveReference(const std::u16string& text, TPellucine& database) {
  int table = 0, id = 0;
  if (std::sscanf(ToUtf8(text).c_str(), "(%d,%d)", &table, &id) != 2) return TPelObjRef();
  if (table == -1 && id == -1) return TPelObjRef();
  if (table == -1) return TPelObjRef::FromPointer(database.GetGameObject());
  // The text has the table first, TLink the object id first: "(5,12)" becomes TLink(12, 5).
  return TPelObjRef::FromPointer(database.GetObject(TLink(id, table)));
}

// Plain names only; the rest of the list as it is read.
void TakeNames(const std::u16string& value, std::vector<std::string>& list) {
  list.clear();
  for (const std::u16string& part : Split(value, u',')) {
    std::string name = ToUtf8(part);
    if (name.empty() || IsPlainLuaName(name)) list.push_back(std::move(name));
  }
}

// A name that is refused leaves the hook as it was, rather than clearing it.
void TakeHook(const std::u16string& value, std::u16string& hook) {
  if (IsPlainLuaName(ToUtf8(value))) hook = value;
}

void TakeTweens(const std::u16string& value, TPellucine& database, std::vector<ObjectTween>& tweens) {
  tweens.clear();
  for (const std::u16string& record : Split(value, u'|')) {
    // Field order: reference, field id, x from, x to, duration, easing, elapsed, y from, y to.
    // "(4,12)#7#0#100#500#2#250#0#50" moves x from 0 to 100 and y from 0 to 50, over a duration of
    // 500 with 250 elapsed.
    const std::vector<std::u16string> f = Split(record, u'#');
    if (f.size() < 9) continue;
    ObjectTween tween;
    tween.target = ResolveReference(f[0], database);
    if (tween.target.IsEmpty()) continue;
    tween.fieldId = DecimalOf(f[1]);
    const EasingFunction easing = EasingFunctionByNumber(DecimalOf(f[5]));
    // Duration, easing and elapsed are stored once, from the x tween, and given to both axes,
    // which keeps them in step.
    const double duration = NumberOf(f[4]);
    tween.x.Init(NumberOf(f[2]), NumberOf(f[3]), duration, easing, false, false);
    tween.y.Init(NumberOf(f[7]), NumberOf(f[8]), duration, easing, false, false);
    const double elapsed = NumberOf(f[6]);
    tween.x.SetElapsed(elapsed);
    tween.y.SetElapsed(elapsed);
    tweens.push_back(std::move(tween));
  }
}
}  // namespace

TEventHandlerRecord::TEventHandlerRecord() = default;
TEventHandlerRecord::~TEventHandlerRecord() = default;

bool IsPlainLuaName(std::string_view name) {
  // partStart is true where a new part must begin, so a digit or separator there is refused and
  // the name may not end there. "ui.onClick" passes; "ui..x", "ui.", "2x" and the empty name fail.
  bool partStart = true;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (c == '.' || c == ':') {
      if (partStart) return false;
      partStart = true;
    } else if (letter || (digit && !partStart)) {
      partStart = false;
    } else {
      return false;
    }
  }
  return !partStart;
}

// When loading, only the caller's variable changes; the caller must still hand the value to the
// game control.
void TSavegameSync::Sync(TPelObjRef& object, int32_t fieldId, std::u16string& value) const {
  if (mLoading) value = object.GetString(fieldId);
  else object.SetString(fieldId, value, ENotifyMode::Never);
}

void TSavegameSync::Sync(TPelObjRef& object, int32_t fieldId, TPoint& value) const {
  if (mLoading) value = *object.GetPoint(fieldId);
  else object.SetPoint(fieldId, value, ENotifyMode::Never);
}

void TSavegameSync::Sync(TPelObjRef& object, int32_t fieldId, TPelObjRef& value) const {
  if (mLoading) value = object.GetLinkedObject(fieldId);
  else object.SetLink(fieldId, value, false);
}

std::u16string WriteEventHandlerText(const TEventHandlerRecord& record) {
  std::u16string text = u"mainLoop:" + Join(record.mainLoop) + u";mouseEvent:";
  // mouse[i] and mouseCodes[i] belong together: the handler "onMouse" with codes 1 and 2 is
  // written as "onMouse|1|2".
  for (size_t i = 0; i < record.mouse.size(); ++i) {
    if (i > 0) text += u',';
    text += FromUtf8(record.mouse[i]) + u'|';
    if (i < record.mouseCodes.size()) {
      for (size_t c = 0; c < record.mouseCodes[i].size(); ++c) {
        if (c > 0) text += u'|';
        text += FormatString(u"%d", record.mouseCodes[i][c]);
      }
    }
  }
  text += u";keyEvent:" + Join(record.key) + u";engineEvent:" + Join(record.engine) + u";actionArea:" +
          Join(record.actionArea) + u";animationStarted:" + record.animationStarted + u";animationStopped:" +
          record.animationStopped + u";textStarted:" + record.textStarted + u";textStopped:" + record.textStopped +
          u";objtweens:";
  for (const ObjectTween& tween : record.tweens) {
    // Leaving out looping tweens here means that a loaded objtweens piece restores none of them.
    if (tween.x.IsLooping()) continue;
    const TLink& link = tween.target.GetIdLink();
    text += FormatString(u"(%d,%d)#%d#", link.tableIndex, link.objectId, tween.fieldId) + G(tween.x.GetFrom()) +
            u'#' + G(tween.x.GetTo()) + u'#' + G(tween.x.GetDuration()) +
            FormatString(u"#%d#", EasingNumberOf(tween.x.GetEasing())) + G(tween.x.GetElapsed()) + u'#' +
            G(tween.y.GetFrom()) + u'#' + G(tween.y.GetTo()) + u'|';
  }
  return text;
}

void ReadEventHandlerText(const std::u16string& text, TPellucine& database, TEventHandlerRecord& record) {
  for (const std::u16string& piece : Split(text, u';')) {
    const std::vector<std::u16string> parts = Split(piece, u':');
    // The writer puts out empty pieces too. "keyEvent:" splits into one part, as nothing follows
    // the final separator, so it is skipped and the record keeps the handlers it had.
    if (parts.size() != 2 || parts[1].empty()) continue;
    const std::u16string& event = parts[0];
    const std::u16string& value = parts[1];
    if (event == u"mainLoop") TakeNames(value, record.mainLoop);
    else if (event == u"keyEvent") TakeNames(value, record.key);
    else if (event == u"engineEvent") TakeNames(value, record.engine);
    else if (event == u"actionArea") TakeNames(value, record.actionArea);
    else if (event == u"animationStarted") TakeHook(value, record.animationStarted);
    else if (event == u"animationStopped") TakeHook(value, record.animationStopped);
    else if (event == u"textStarted") TakeHook(value, record.textStarted);
    else if (event == u"textStopped") TakeHook(value, record.textStopped);
    else if (event == u"objtweens") TakeTweens(value, database, record.tweens);
    else if (event == u"mouseEvent") {
      record.mouse.clear();
      record.mouseCodes.clear();
      record.mouseRead = true;
      for (const std::u16string& handler : Split(value, u',')) {
        const std::vector<std::u16string> fields = Split(handler, u'|');
        // Both checks come before the two push_back calls, so a handler is taken with its codes or
        // not at all and the two lists keep matching indexes.
        if (fields.size() < 2) continue;
        std::vector<int32_t> codes;
        for (size_t i = 1; i < fields.size(); ++i) codes.push_back(DecimalOf(fields[i]));
        std::string name = ToUtf8(fields[0]);
        if (!IsPlainLuaName(name)) continue;
        record.mouse.push_back(std::move(name));
        record.mouseCodes.push_back(std::move(codes));
      }
    }
  }
}

void SyncShellState(TSavegameSync& s, TGameControl& control) {
  TPelObjRef game = control.GetGameObject();
  // The savegame's name is made only when saving; loading has no use for it in the control.
  if (s.IsSaving()) {
    std::u16string name = control.MakeSavegameName();
    s.Sync(game, fid::GameSaveGameName, name);
  }
  TPelObjRef scene = control.GetSceneControl().GetSceneObject();
  s.Sync(game, fid::GameCurrentScene, scene);
  // Scroll is stored in whole units, so a position of 12.7 comes back as 12.
  TPoint scroll(static_cast<int32_t>(control.GetScrollX()), static_cast<int32_t>(control.GetScrollY()));
  s.Sync(game, fid::GameScrollPosition, scroll);
  TPelObjRef dialog = control.GetDialogObject();
  s.Sync(game, fid::GameDialog, dialog);
  // The three locals now hold the loaded fields instead of the control's values, and only here do
  // they reach the control.
  if (s.IsLoading()) {
    control.SetScrollPosition(static_cast<float>(scroll.x), static_cast<float>(scroll.y));
    control.ApplySavedScene(scene, dialog);
  }
}

// Saving makes each running part write itself into its data objects, so it must come before the
// database is written. Loading rebuilds texts, actions, animations and characters from those
// objects, so the savegame's data must already be in the database.
void SyncRunTimeState(TSavegameSync& s, TGameControl& control) {
  TPellucine& database = *control.GetDatabase();
  if (s.IsSaving()) {
    control.ForEachRunningText([](TGText& text) { text.PrepareForSave(); });
    RunningActions().PrepareRunningActionsForSave();
    PrepareRunningAnimationsForSave(database);
    for (const auto& character : control.GetCharacters()) character->WritePosition();
    return;
  }
  control.RestoreTexts();
  RunningActions().LoadRunningActions(database);
  LoadRunningAnimations(database);
  for (const auto& character : control.GetCharacters()) character->RestoreFromData();
}

void SyncEventHandlers(TSavegameSync& s, TGameControl& control) {
  if (!s.Since(kEventHandlersSince)) return;
  TPelObjRef game = control.GetGameObject();
  TEventHandlerRecord record;
  // Collected when loading as well: the text is read over the current handlers, so a piece that is
  // missing or empty leaves the current ones in the record that ApplyEventHandlers gets.
  control.CollectEventHandlers(record);
  std::u16string text;
  if (s.IsSaving()) text = WriteEventHandlerText(record);
  s.Sync(game, fid::GameRegisteredEventHandlers, text);
  if (s.IsLoading()) {
    ReadEventHandlerText(text, *control.GetDatabase(), record);
    control.ApplyEventHandlers(std::move(record));
  }
}

// Without a Lua host both directions do nothing, and the rest of the state is still synced.
void SyncScriptState(TSavegameSync& s, TGameControl& control) {
  TLuaHostService* lua = AppServices().lua;
  if (!lua) return;
  if (s.IsSaving()) lua->SaveScriptVariables(*control.GetGame());
  else lua->RestoreScriptVariables(*control.GetGame());
}

void SyncSavegameState(TSavegameSync& s, TGameControl& control) {
  SyncRunTimeState(s, control);
  // The handlers before the Lua state they name.
  SyncEventHandlers(s, control);
  SyncScriptState(s, control);
  // The shell state comes last, so on loading the saved scene, dialog and scroll position are
  // applied after the texts, actions, characters and scripts are restored.
  SyncShellState(s, control);
}
