// The game control's methods that hand a call to one of its parts: the
// timers, the input, the characters, the interfaces, the scroll and the
// script event handlers.
#include "game/CharacterList.h"
#include "game/GameControl.h"
#include "game/Tween.h"
#include "game/GameInput.h"
#include "game/GameScroll.h"
#include "game/GameTimers.h"
#include "game/InterfaceList.h"
#include "game/SceneControl.h"
#include "game/ScriptEventHandlers.h"

// ---- tweens and timers ----
void TGameControl::AddFunctionTween(const TTween& tween, int32_t reference) {
  mTimers->AddFunctionTween(tween, reference);
}
void TGameControl::AddObjectTween(const ObjectTween& entry) { mTimers->AddObjectTween(entry); }
void TGameControl::AddVariableTween(const TTween& tween, const std::string& name) {
  mTimers->AddVariableTween(tween, name);
}
void TGameControl::AddDelayedScript(double delay, const std::string& code) { mTimers->AddDelayedScript(delay, code); }
void TGameControl::AddDelayedLuaCall(double delay, int32_t reference) { mTimers->AddDelayedLuaCall(delay, reference); }
void TGameControl::AddDelayedObjectCall(double delay, TScriptObject* object) {
  mTimers->AddDelayedObjectCall(delay, object);
}

// ---- input ----
void TGameControl::ActionAreaEvent(bool entered, const TPelObjRef& area, const TPelObjRef& character) {
  mInput->ActionAreaEvent(entered, area, character);
}
void TGameControl::MouseMoveHandler(int32_t code, TPoint position) { mInput->MouseMoveHandler(code, position); }
void TGameControl::KeyEventHandler(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers,
                                   bool flag) {
  mInput->KeyEventHandler(kind, text, code, modifiers, flag);
}
void TGameControl::OnControllerAxis(int32_t axis, int32_t value, int32_t instance) {
  mInput->OnControllerAxis(axis, value, instance);
}
void TGameControl::OnControllerButtonDown(const SDL_ControllerButtonEvent& event, int32_t instance) {
  mInput->OnControllerButtonDown(event, instance);
}
void TGameControl::OnControllerButtonUp(const SDL_ControllerButtonEvent& event, int32_t instance) {
  mInput->OnControllerButtonUp(event, instance);
}
void TGameControl::VideoControllerEvent(int32_t kind, int32_t instance) {
  KeyEventHandler(kind, std::u16string(), 0, instance, false);
}
// While a dialog is shown the choice list takes the hover, the left
// releases and the wheel steps.
void TGameControl::Hover(TPoint position) { mInput->Hover(position); }
void TGameControl::Click(int32_t mouseCode) { mInput->Click(mouseCode); }
void TGameControl::Holding() { mInput->Holding(); }
// The hover position, also the replayed hover's.
void TGameControl::SetHoverPosition(TPoint position) {
  mHoverPosition = position;
  mHoverMousePosition = position;
}

// ---- characters ----
TShellCharacter* TGameControl::GetCurrentCharacter() const { return mCharacters->GetCurrent(); }
const std::vector<std::unique_ptr<TShellCharacter>>& TGameControl::GetCharacters() const {
  return mCharacters->GetAll();
}
// The character of a handle through the index; the current character for
// an empty handle or an id the index does not hold.
TShellCharacter* TGameControl::GetCharacterOrCurrent(const TPelObjRef& character) const {
  return mCharacters->FindOrCurrent(character);
}
TShellCharacter* TGameControl::FindCharacterOrCurrent(const TPelObjRef& character) const {
  return mCharacters->FindOrCurrent(character);
}
// Null for an empty handle or an unknown id.
TShellCharacter* TGameControl::FindCharacter(const TPelObjRef& character) const { return mCharacters->Find(character); }
// On a scene that is no menu, the per-frame update of every character.
void TGameControl::UpdateCharacters(int32_t dt) { mCharacters->Update(GetCurrentScene(), dt); }
// The normalised CharacterWalkingSound of every character on the current
// scene whose sound is set.
void TGameControl::CollectWalkingSounds(std::vector<std::u16string>& out) const {
  mCharacters->CollectWalkingSounds(GetCurrentScene(), out);
}

// ---- interfaces ----
std::vector<THInterface*> TGameControl::GetInterfaces() const { return mInterfaces->GetAll(); }
std::vector<THInterface*> TGameControl::GetActiveInterfaces() const { return mInterfaces->GetDisplayed(); }
THInterface* TGameControl::FindDisplayedInterface(const TPelObjRef& object) const {
  return mInterfaces->FindDisplayed(object);
}

// ---- scrolling ----
void TGameControl::SetScrollPosition(float x, float y) { mScroll->SetScrollPosition(x, y); }
void TGameControl::ScrollToCharacter(TShellCharacter* character) { mScroll->ScrollToCharacter(character); }
void TGameControl::UpdateScroll(int32_t dt) { mScroll->UpdateScroll(dt); }
void TGameControl::EdgeScroll(int32_t dt) { mScroll->EdgeScroll(dt); }
void TGameControl::JumpToScrollPoint() { mScroll->JumpToScrollPoint(); }
void TGameControl::CenterOnCurrentCharacter(const TGScene* scene) { mScroll->CenterOnCurrentCharacter(scene); }

// ---- script event handlers ----
void TGameControl::RegisterMainLoopHandler(const std::string& name) { mEventHandlers->RegisterMainLoop(name); }
void TGameControl::RegisterActionAreaHandler(const std::string& name) { mEventHandlers->RegisterActionArea(name); }
void TGameControl::RegisterMouseEventHandler(const std::u16string& name, const std::vector<int32_t>& codes) {
  mEventHandlers->RegisterMouse(name, codes);
}
void TGameControl::RegisterKeyEventHandler(const std::u16string& name) { mEventHandlers->RegisterKey(name); }
void TGameControl::RegisterEngineEventHandler(const std::u16string& name) { mEventHandlers->RegisterEngine(name); }
bool TGameControl::UnregisterMainLoopHandler(const std::string& name) {
  return mEventHandlers->UnregisterMainLoop(name);
}
bool TGameControl::UnregisterActionAreaHandler(const std::string& name) {
  return mEventHandlers->UnregisterActionArea(name);
}
bool TGameControl::UnregisterMouseEventHandler(const std::u16string& name) {
  return mEventHandlers->UnregisterMouse(name);
}
bool TGameControl::UnregisterKeyEventHandler(const std::u16string& name) { return mEventHandlers->UnregisterKey(name); }
bool TGameControl::UnregisterEngineEventHandler(const std::u16string& name) {
  return mEventHandlers->UnregisterEngine(name);
}

// ---- the rest ----
TGScene* TGameControl::GetCurrentScene() const { return mSceneControl->GetScene(); }
