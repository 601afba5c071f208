/*
 * Routes what game scripts ask of the engine, such as handler registration, hooks, tweens,
 * controller axes, pause flags and store clients, to whatever currently serves it. ScriptShell()
 * picks the form: the service entered in GetServices(), or the neutral one when that entry is
 * null. The game-control form stores no pointer to the control; it asks GetGameControl() again
 * inside each method that needs one, so a control that appears or goes away is noticed at the next
 * call. Pause flags, frame times and some of the hooks bypass the control and go to process-wide
 * state.
 */
#include "game/services/ScriptShellService.h"

#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "game/GameControl.h"
#include "game/GameController.h"
#include "game/GameTimers.h"
#include "game/MainLoopState.h"
#include "game/MasterControl.h"
#include "game/StoreClients.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/interaction/InteractionState.h"
#include "scene/text/RunningText.h"
#include "sound/movie/MovieSettings.h"

namespace {

// Overrides nothing, so the defaults of TScriptShellService are the whole neutral behaviour. A
// method added to that base needs a default body there, or this class can no longer be
// instantiated.
class TNeutralScriptShell final : public TScriptShellService {};

// The game control's form: every call reaches the one game control, or
// nothing while there is none.
class TGameControlScriptShell final : public TScriptShellService {
 public:
  // Without a control the registration is dropped, not queued; a script must register again once a
  // control exists. The other Add methods follow the same pattern.
  void AddMainLoopHandler(const std::string& name) override {
    if (TGameControl* control = GetGameControl()) control->RegisterMainLoopHandler(name);
  }
  // False either means that no control exists or is the control's own answer; callers cannot tell
  // the two apart.
  bool RemoveMainLoopHandler(const std::string& name) override {
    TGameControl* control = GetGameControl();
    return control && control->UnregisterMainLoopHandler(name);
  }
  void AddMouseHandler(const std::u16string& name, const std::vector<int32_t>& codes) override {
    if (TGameControl* control = GetGameControl()) control->RegisterMouseEventHandler(name, codes);
  }
  bool RemoveMouseHandler(const std::u16string& name) override {
    TGameControl* control = GetGameControl();
    return control && control->UnregisterMouseEventHandler(name);
  }
  void AddKeyHandler(const std::u16string& name) override {
    if (TGameControl* control = GetGameControl()) control->RegisterKeyEventHandler(name);
  }
  bool RemoveKeyHandler(const std::u16string& name) override {
    TGameControl* control = GetGameControl();
    return control && control->UnregisterKeyEventHandler(name);
  }
  void AddEngineEventHandler(const std::u16string& name) override {
    if (TGameControl* control = GetGameControl()) control->RegisterEngineEventHandler(name);
  }
  bool RemoveEngineEventHandler(const std::u16string& name) override {
    TGameControl* control = GetGameControl();
    return control && control->UnregisterEngineEventHandler(name);
  }
  void AddActionAreaHandler(const std::string& name) override {
    if (TGameControl* control = GetGameControl()) control->RegisterActionAreaHandler(name);
  }
  bool RemoveActionAreaHandler(const std::string& name) override {
    TGameControl* control = GetGameControl();
    return control && control->UnregisterActionAreaHandler(name);
  }
  // Most hooks go to free setter functions and take effect without a game control. The action-text
  // hook and the character animation index hook are the two exceptions.
  void SetScriptHook(EScriptHook hook, const std::u16string& name) override {
    switch (hook) {
      case EScriptHook::kAnimationStarted:
        SetAnimationStartedHook(name);
        return;
      case EScriptHook::kAnimationStopped:
        SetAnimationStoppedHook(name);
        return;
      case EScriptHook::kTextStarted:
        SetTextStartedHook(name);
        return;
      case EScriptHook::kTextStopped:
        SetTextStoppedHook(name);
        return;
      case EScriptHook::kSetTextPosition:
        SetTextPositionHook(name);
        return;
      case EScriptHook::kGetActionText:
        // This hook lives in the control's command state, so a name set while there is no control
        // is lost.
        if (TGameControl* control = GetGameControl()) control->GetCommandState().SetActionTextHook(name);
        return;
      case EScriptHook::kGetCharacterAnimationIndex:
        // Kept for the characters, which do not ask for it yet.
        mCharacterAnimationIndexHook = name;
        return;
      case EScriptHook::kTextRender:
        SetTextRenderHook(name);
        return;
      case EScriptHook::kTextText:
        SetTextTextHook(name);
        return;
    }
  }
  void AddObjectTween(const ObjectTween& entry) override {
    if (TGameControl* control = GetGameControl()) control->AddObjectTween(entry);
  }
  void AddVariableTween(const TTween& tween, const std::string& name) override {
    if (TGameControl* control = GetGameControl()) control->AddVariableTween(tween, name);
  }
  void SetAxisMouseMove(TPoint position, int32_t threshold, int32_t acceleration) override {
    TGameControl* control = GetGameControl();
    // Two steps can be missing, the control and its controller. The conditional folds both into
    // one null test, and the axis setting is then ignored.
    if (TGameController* controller = control ? control->GetGameController() : nullptr) {
      controller->SetMouseMoveAxis(position, threshold, acceleration);
    }
  }
  void SetAxisCharacterMove(TPoint position, int32_t threshold) override {
    TGameControl* control = GetGameControl();
    if (TGameController* controller = control ? control->GetGameController() : nullptr) {
      controller->SetCharacterMoveAxis(position, threshold);
    }
  }
  TGameController* GetGameController() override {
    TGameControl* control = GetGameControl();
    return control ? control->GetGameController() : nullptr;
  }
  TGameClientSDK* GetGameClients() override {
    TGameControl* control = GetGameControl();
    return control ? control->GetGameClientSDK() : nullptr;
  }
  // (-1, -1) is the answer without a control, so a caller must be ready for negative coordinates.
  TPoint GetCursorPosition() override {
    TGameControl* control = GetGameControl();
    return control ? control->GetMousePosition() : TPoint(-1, -1);
  }
  bool ReplaceGame(const std::u16string& path, bool start) override {
    TGameControl* control = GetGameControl();
    return control && control->ChangeGame(path, start);
  }
  // The flags are process-wide: they hold with or without a game control.
  void SetPauseFlag(EScriptPauseFlag flag, bool on) override {
    // There is no default branch: a value outside the listed flags changes nothing.
    switch (flag) {
      case EScriptPauseFlag::kMoviePauseAllowed:
        MovieSettings().pauseAllowed = on;
        return;
      case EScriptPauseFlag::kPauseOnFocusLost:
        MainLoopState().pauseOnFocusLost = on;
        return;
      case EScriptPauseFlag::kPauseMainLoops:
        // Script main loops and the engine update are paused by separate flags; setting one leaves
        // the other as it was.
        EnginePause().mainLoops = on;
        return;
      case EScriptPauseFlag::kPauseEngineUpdate:
        EnginePause().engineUpdate = on;
        return;
    }
  }
  TScriptFrameTimes GetFrameTimes() override {
    const TMainLoopState& state = MainLoopState();
    // The result is a pair of int32 values in the order last frame, average frame. The braces fill
    // TScriptFrameTimes by position, so reordering its members would swap them silently.
    return {static_cast<int32_t>(state.lastFrameMs), static_cast<int32_t>(state.averageFrameMs)};
  }
  // Null without a control, and also when the client holder has no Steam wrapper to give. Scripts'
  // callers have to test the pointer before use.
  TScriptSteamClient* SteamClient() override {
    TGameClientSDK* clients = StoreClients();
    return clients ? clients->GetSteam() : nullptr;
  }
  TScriptGalaxyClient* GalaxyClient() override {
    TGameClientSDK* clients = StoreClients();
    return clients ? clients->GetGalaxy() : nullptr;
  }

 private:
  static TGameClientSDK* StoreClients() {
    TGameControl* control = GetGameControl();
    return control ? control->GetGameClientSDK() : nullptr;
  }

  // Belongs to the shell object rather than to a game control, so the name outlasts the control
  // that was current when it was set.
  std::u16string mCharacterAnimationIndexHook;
};

}  // namespace

TScriptShellService& NeutralScriptShell() { return TProcessWide<TNeutralScriptShell>::Instance(); }

// The services entry is read on each call, so a shell entered or removed later counts from the
// next call on. The reference is best fetched anew rather than kept.
TScriptShellService& ScriptShell() {
  TScriptShellService* shell = GetServices().scriptShell;
  return shell ? *shell : NeutralScriptShell();
}

// Returns the object whether or not a game control exists, because its methods test for that
// themselves. Fetching it does not make it current: ScriptShell() follows the services entry
// alone.
TScriptShellService& GameControlScriptShell() { return TProcessWide<TGameControlScriptShell>::Instance(); }
