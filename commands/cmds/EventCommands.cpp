/*
 * Lets scripts create input events and register or remove Lua functions for events and hooks. Each
 * command's Run turns the event or hook name into its index in a name table, stops with a warning
 * when the name is not accepted, stores the other arguments in members and calls Execute. Execute
 * switches on that index, or adds it to an enum value, so the order of each table is part of the
 * logic. Created events go to SDL's queue or, for two controller names, straight to the script
 * shell; handlers are passed to the shell by function name.
 */
#include "commands/cmds/EventCommands.h"

#include <SDL.h>

#include <array>
#include <string_view>

#include "commands/cmds/internal/CommandArguments.h"
#include "commands/framework/ArgSyntax.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "game/ScriptEventHandlers.h"
#include "game/services/ScriptShellService.h"

namespace {

// The names createEvent accepts, by their code (the row index).
enum ECreatedEvent : int32_t {
  // The values count up from 0 and have to match the rows of kCreatedEvents. The mouse buttons
  // must also stay first and in the order left, middle, right, because CmdCreateEvent::Execute
  // works out the button number by comparing codes.
  kMouseLeftDown,
  kMouseLeftUp,
  kMouseMiddleDown,
  kMouseMiddleUp,
  kMouseRightDown,
  kMouseRightUp,
  kWheelDown,
  kWheelUp,
  kKeyDown,
  kKeyUp,
  kControllerKeyDown,
  kControllerKeyUp,
  kControllerAxis,
  kControllerAxisMouseMove,
  kControllerAxisCharacterMove,
};
// The position of a name is its ECreatedEvent code: eEvtMouseWheelUp stands at index 7, which is
// kWheelUp. A new name needs its row and its enum value at the same place, and the array size
// raised with them.
constexpr std::array<std::u16string_view, 15> kCreatedEvents = {
    u"eEvtMouseLeftButtonDown",   u"eEvtMouseLeftButtonUp",  u"eEvtMouseMiddleButtonDown",
    u"eEvtMouseMiddleButtonUp",   u"eEvtMouseRightButtonDown", u"eEvtMouseRightButtonUp",
    u"eEvtMouseWheelDown",        u"eEvtMouseWheelUp",       u"eEvtKeyDown",
    u"eEvtKeyUp",                 u"eEvtControllerKeyDown",  u"eEvtControllerKeyUp",
    u"eEvtControllerAxis",        u"eEvtControllerAxisMouseMove", u"eEvtControllerAxisCharacterMove",
};

// registerEventHandler's names by their event kind.
constexpr std::array<std::u16string_view, 9> kHandlerEvents = {
    u"animationStarted", u"animationStopped", u"textStarted", u"textStopped", u"mainLoop",
    u"mouseEvent",       u"keyEvent",         u"engineEvent", u"actionArea",
};
// Pins the first and the last kind to the ends of the table, so an enum that grows or shrinks
// between them stops the build. Two kinds swapped in the middle would pass, so that order has to
// be kept by hand.
static_assert(kEventAnimationStarted == 0 && kEventActionArea == 8);

// registerHookFunction's names, in the order of EScriptHook from its fifth.
constexpr std::array<std::u16string_view, 5> kHooks = {
    u"setTextPosition", u"getActionText", u"getCharacterAnimationIndex", u"textRender", u"textText",
};

// Every mouse, gesture and touch event code (eEvtMouseMove 1 to
// eEvtTouchMove 18).
constexpr int32_t kLastMouseCode = 18;

using command_args::IndexOf;

}  // namespace

// An unknown name ends the command with false before anything is sent. The optional arguments are
// copied only when given; otherwise the members stay as they are.
bool CmdCreateEvent::Run(lua_State* L) {
  const std::u16string& name = command_args::String(Argument(0));
  mEvent = IndexOf(kCreatedEvents, name);
  if (mEvent < 0) {
    PEL_LOG_WARNING(u"Unsupported event '%s'.", name.c_str());
    return false;
  }
  if (const TArgVariant* position = Argument(1)) mAxisPosition = position->GetPoint();
  // The last two numbers change meaning with the event. For keys they are the key code and the
  // modifiers, for controller buttons and the plain controller axis they are the button or axis
  // number and the controller's id. Only the two axis movement events use them as threshold and
  // acceleration.
  if (const TArgVariant* threshold = Argument(2)) mThreshold = threshold->GetInt();
  if (const TArgVariant* acceleration = Argument(3)) mAcceleration = acceleration->GetInt();
  return Execute(L);
}

bool CmdCreateEvent::Execute(lua_State* L) {
  // Zeroed first, because each case below sets only the fields it needs; the others, such as the
  // mouse position of a button event, go out as 0.
  SDL_Event event{};
  // Stays true for the two axis movement events, which push nothing to SDL and have no failure to
  // report here.
  bool pushed = true;
  switch (mEvent) {
    case kControllerAxisMouseMove:
      ScriptShell().SetAxisMouseMove(mAxisPosition, mThreshold, mAcceleration);
      break;
    case kControllerAxisCharacterMove:
      // Character movement takes no acceleration, so a fourth script argument has no effect for
      // this event.
      ScriptShell().SetAxisCharacterMove(mAxisPosition, mThreshold);
      break;
    default: {
      switch (mEvent) {
        case kMouseLeftDown:
        case kMouseMiddleDown:
        case kMouseRightDown:
        case kMouseLeftUp:
        case kMouseMiddleUp:
        case kMouseRightUp: {
          const bool down = mEvent == kMouseLeftDown || mEvent == kMouseMiddleDown || mEvent == kMouseRightDown;
          event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
          // SDL counts left as 1, middle as 2 and right as 3. The codes come in pairs of down and
          // up: 0 and 1 give 1, 2 and 3 give 2, 4 and 5 give 3. For kMouseMiddleDown, code 2, the
          // first test fails, the second holds, and the button is 2.
          event.button.button = static_cast<Uint8>(mEvent <= kMouseLeftUp ? 1 : (mEvent <= kMouseMiddleUp ? 2 : 3));
          event.button.clicks = 1;
          break;
        }
        case kWheelDown:
        case kWheelUp:
          event.type = SDL_MOUSEWHEEL;
          // SDL reports a turn away from the user as positive y, so up is 1 and down is -1, one
          // step for each call.
          event.wheel.y = mEvent == kWheelUp ? 1 : -1;
          break;
        case kKeyDown:
        case kKeyUp:
          event.type = mEvent == kKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
          // Only the key symbol and the modifiers are filled in. The scancode stays 0, so a
          // receiver has to recognise the key by its symbol.
          event.key.keysym.sym = mThreshold;
          event.key.keysym.mod = static_cast<Uint16>(mAcceleration & 0xFFFF);
          break;
        case kControllerKeyDown:
        case kControllerKeyUp:
          event.type = mEvent == kControllerKeyDown ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
          event.cbutton.which = mAcceleration;
          // The field holds 8 bits, so only the low byte of the number survives: 257 would become
          // button 1.
          event.cbutton.button = static_cast<Uint8>(mThreshold & 0xFF);
          break;
        case kControllerAxis:
          event.type = SDL_CONTROLLERAXISMOTION;
          event.caxis.which = mAcceleration;
          event.caxis.axis = static_cast<Uint8>(mThreshold & 0xFF);
          // The axis value travels in the x of the point, and y is not used. The low 16 bits are
          // read as a signed number, so -32768 to 32767 pass unchanged, while 40000 would wrap to
          // -25536.
          event.caxis.value = static_cast<Sint16>(mAxisPosition.x & 0xFFFF);
          break;
        default:
          break;
      }
      // SDL answers 1 when pushed, 0 when a filter dropped it, < 0 on failure.
      if (SDL_PushEvent(&event) < 0) {
        // Only a negative answer counts as failure. An event that a filter dropped still reports
        // true to the script.
        pushed = false;
        // The level is tested first, so SDL's error text is fetched only when the message will be
        // logged.
        if (gLogLevel.load(std::memory_order_relaxed) > 0) {
          LogMessageUtf8(1, u"Event can't be pushed: %s", SDL_GetError());
        }
      }
      break;
    }
  }
  // A failed push is an answer for the script and not a failure of the command: the script
  // receives false, while Execute itself returns true.
  CommandResult().SetBool(pushed);
  PushResult(L);
  return true;
}

bool CmdRegisterEventHandler::Run(lua_State* L) {
  const std::u16string& name = command_args::String(Argument(0));
  mEvent = IndexOf(kHandlerEvents, name);
  if (mEvent < 0) {
    PEL_LOG_WARNING(u"Unsupported event '%s'.", name.c_str());
    return false;
  }
  mName = command_args::String(Argument(1));
  if (const TArgVariant* flags = Argument(2)) {
    // The test is for the presence of the argument and not its content, so even an empty list is
    // refused for an event other than mouseEvent. The syntax cannot express this dependence
    // between two arguments, which is why it is checked here.
    if (mEvent != kEventMouse) {
      PEL_LOG_WARNING(u"The parameter \"eventFlags\" cannot be specified for the event '%s'.", name.c_str());
      return false;
    }
    mCodes = flags->GetIntList();
  } else {
    // Without a list the handler is to hear all the mouse codes, 1 to 18. The list is filled for
    // the other events too, but only the mouse case of Execute reads it.
    for (int32_t code = 1; code <= kLastMouseCode; ++code) mCodes.push_back(code);
  }
  return Execute(L);
}

// The four animation and text events are set as script hooks, and the remaining five are added as
// handlers. Only those five can be taken back by unregisterEventHandler. The main loop and action
// area handlers take their names in UTF-8, the others in UTF-16.
bool CmdRegisterEventHandler::Execute(lua_State*) {
  TScriptShellService& shell = ScriptShell();
  switch (mEvent) {
    case kEventAnimationStarted:
      shell.SetScriptHook(EScriptHook::kAnimationStarted, mName);
      break;
    case kEventAnimationStopped:
      shell.SetScriptHook(EScriptHook::kAnimationStopped, mName);
      break;
    case kEventTextStarted:
      shell.SetScriptHook(EScriptHook::kTextStarted, mName);
      break;
    case kEventTextStopped:
      shell.SetScriptHook(EScriptHook::kTextStopped, mName);
      break;
    case kEventMainLoop:
      shell.AddMainLoopHandler(ToUtf8(mName));
      break;
    case kEventMouse:
      shell.AddMouseHandler(mName, mCodes);
      break;
    case kEventKey:
      shell.AddKeyHandler(mName);
      break;
    case kEventEngine:
      shell.AddEngineEventHandler(mName);
      break;
    case kEventActionArea:
      shell.AddActionAreaHandler(ToUtf8(mName));
      break;
    default:
      break;
  }
  return true;
}

bool CmdUnregisterEventHandler::Run(lua_State* L) {
  const std::u16string& name = command_args::String(Argument(0));
  mEvent = IndexOf(kHandlerEvents, name);
  // One comparison refuses two cases: -1 for an unknown name, and the indices below mainLoop,
  // whose events are hooks and have no removal. textStopped, at index 3, is refused, while
  // mainLoop, at 4, passes. This relies on the hook events staying in front of it in
  // kHandlerEvents.
  if (mEvent < kEventMainLoop) {
    PEL_LOG_WARNING(u"Unsupported event '%s'.", name.c_str());
    return false;
  }
  mName = command_args::String(Argument(1));
  return Execute(L);
}

// Mirrors the handler cases of CmdRegisterEventHandler::Execute, including which names are
// converted to UTF-8, so that a name is looked up in the form in which it was added. The command
// succeeds whether or not a handler was removed.
bool CmdUnregisterEventHandler::Execute(lua_State*) {
  TScriptShellService& shell = ScriptShell();
  switch (mEvent) {
    case kEventMainLoop:
      static_cast<void>(shell.RemoveMainLoopHandler(ToUtf8(mName)));  // an unlisted name changes nothing
      break;
    case kEventMouse:
      static_cast<void>(shell.RemoveMouseHandler(mName));
      break;
    case kEventKey:
      static_cast<void>(shell.RemoveKeyHandler(mName));
      break;
    case kEventEngine:
      static_cast<void>(shell.RemoveEngineEventHandler(mName));
      break;
    case kEventActionArea:
      static_cast<void>(shell.RemoveActionAreaHandler(ToUtf8(mName)));
      break;
    default:
      break;
  }
  return true;
}

bool CmdRegisterHookFunction::Run(lua_State* L) {
  const std::u16string& name = command_args::String(Argument(0));
  mHook = IndexOf(kHooks, name);
  if (mHook < 0) {
    PEL_LOG_WARNING(u"Unsupported hook '%s'.", name.c_str());
    return false;
  }
  mName = command_args::String(Argument(1));
  return Execute(L);
}

bool CmdRegisterHookFunction::Execute(lua_State*) {
  // The table index is added to the first of these hooks: setTextPosition, index 0, gives
  // kSetTextPosition itself, and textRender, index 3, gives the value three further on. The five
  // enum values therefore have to be consecutive and in the order of kHooks, and nothing here
  // checks that at compile time.
  ScriptShell().SetScriptHook(static_cast<EScriptHook>(static_cast<int32_t>(EScriptHook::kSetTextPosition) + mHook),
                              mName);
  return true;
}

// The arguments are declared in the order of the indices that CmdCreateEvent::Run reads, 0 to 3.
// Which event names pass is decided by kCreatedEvents and not by the help text, so a new name has
// to be added there first.
void DescribeCreateEvent(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(u"Create the requested event.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"event",
                        u"The event to create: eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp, "
                        u"eEvtMouseMiddleButtonDown, eEvtMouseMiddleButtonUp, eEvtMouseRightButtonDown, "
                        u"eEvtMouseRightButtonUp, eEvtMouseWheelDown, eEvtMouseWheelUp, "
                        u"eEvtControllerAxisMouseMove or eEvtControllerAxisCharacterMove.");
  syntax.AddArgument(TArgVariant::kPoint, false);
  syntax.AddArgumentDoc(u"controllerAxisPos", u"The axis position for controller events.");
  syntax.AddArgument(TArgVariant::kInt, false);
  syntax.AddArgumentDoc(u"controllerAxisThreshold", u"The axis threshold for controller events.");
  syntax.AddArgument(TArgVariant::kInt, false);
  syntax.AddArgumentDoc(u"controllerAxisMouseAcceleration", u"The mouse acceleration for controller events.");
  syntax.AddReturnValue(u"success", u"True if the value was set successfully, false if the operation failed.");
  // In this example 19 arrives as the threshold and 9 as the acceleration of the mouse movement,
  // while the character movement gives only its threshold, 25.
  syntax.AddExample(u"Steering with a game controller",
                    u"function onKeyEvent(eventType, character, keycode, modifiers)\n"
                    u"  if eventType == eEvtControllerKeyDown and keycode == 0 then\n"
                    u"    createEvent('eEvtMouseLeftButtonDown')\n"
                    u"  elseif eventType == eEvtControllerKeyUp and keycode == 0 then\n"
                    u"    createEvent('eEvtMouseLeftButtonUp')\n"
                    u"  elseif eventType == eEvtControllerAxis then\n"
                    u"    createEvent('eEvtControllerAxisMouseMove', {x=rightX, y=rightY}, 19, 9)\n"
                    u"    createEvent('eEvtControllerAxisCharacterMove', {x=leftX, y=leftY}, 25)\n"
                    u"  end\n"
                    u"  return false\n"
                    u"end\n"
                    u"registerEventHandler('keyEvent', 'onKeyEvent')");
  syntax.SetGroup(u"createEvent", u"PelPlayerCmds");
}

void DescribeRegisterEventHandler(TArgSyntax& syntax) {
  syntax.SetVersion(u"3.6");
  syntax.SetDescription(u"Registers an event handler function for a specific event.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"event",
                        u"mainLoop, mouseEvent, keyEvent, animationStarted, animationStopped, textStarted or "
                        u"textStopped.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"eventHandler",
                        u"The name of the Lua function. mainLoop: no arguments. mouseEvent: the event and the "
                        u"mouse position. keyEvent: the event type, the character, the key code, the modifiers "
                        u"and whether the key repeats; true ends the handling of the key. animationStarted, "
                        u"animationStopped, textStarted, textStopped: the animation or text object.");
  // Optional, and Run treats its absence as all mouse codes. A list given with another event
  // passes this syntax and is refused only in Run.
  syntax.AddArgument(TArgVariant::kIntList, false);
  syntax.AddArgumentDoc(u"eventFlags",
                        u"Only for mouseEvent: the mouse events to react to (all when left out).");
  syntax.AddExample(u"A main loop handler",
                    u"function onMainLoop()\n  -- every frame\nend\nregisterEventHandler('mainLoop', 'onMainLoop')");
  syntax.AddExample(u"A mouse wheel handler",
                    u"function onMouseEvent(event, position)\n  if event == eEvtMouseWheelUp then end\nend\n"
                    u"registerEventHandler('mouseEvent', 'onMouseEvent', {eEvtMouseMove, eEvtMouseLeftButtonDown, "
                    u"eEvtMouseLeftButtonDoubleClick, eEvtMouseLeftButtonUp, eEvtMouseLeftButtonHold, "
                    u"eEvtMouseLeftButtonHolding, eEvtMouseRightButtonDown, eEvtMouseRightButtonDoubleClick, "
                    u"eEvtMouseRightButtonUp, eEvtMouseMiddleButtonDown, eEvtMouseMiddleButtonUp, "
                    u"eEvtMouseWheelUp, eEvtMouseWheelDown})");
  syntax.AddExample(u"A key handler that keeps the Escape key from the engine",
                    u"function onKeyEvent(eventType, character, keycode, modifiers)\n"
                    u"  return keycode == 27\nend\nregisterEventHandler('keyEvent', 'onKeyEvent')");
  syntax.SetGroup(u"registerEventHandler", u"PelPlayerCmds");
}

// Both arguments are mandatory, because a handler is found by its event and its function name
// together.
void DescribeUnregisterEventHandler(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Unregisters an event handler function for a specific event.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"event", u"mainLoop or mouseEvent.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"eventHandler", u"The name of the Lua function.");
  syntax.AddExample(u"", u"registerEventHandler('mainLoop', 'onMainLoop')\n"
                         u"unregisterEventHandler('mainLoop', 'onMainLoop')");
  syntax.SetGroup(u"unregisterEventHandler", u"PelPlayerCmds");
}

// The hook function is given as the text of its name and handed on in that form, so the two String
// arguments here match Argument(0) and Argument(1) in Run.
void DescribeRegisterHookFunction(TArgSyntax& syntax) {
  syntax.SetDescription(u"Registers a hook function for a specific operation.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"hook", u"setTextPosition, getActionText or getCharacterAnimationIndex.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"hookFunction",
                        u"The name of the Lua function. setTextPosition: the text object; true when the function "
                        u"placed the text. getActionText: the mouse position; the action text. "
                        u"getCharacterAnimationIndex: the character, the animation type and the direction; the "
                        u"index of the animation, -1 for the engine's choice.");
  syntax.AddExample(u"Texts of one character 10 pixels lower",
                    u"function placeText(text)\n  return false\nend\n"
                    u"registerHookFunction('setTextPosition', 'placeText')");
  syntax.AddExample(u"The name of the object under the cursor",
                    u"function actionText(position)\n  return ''\nend\n"
                    u"registerHookFunction('getActionText', 'actionText')");
  syntax.SetGroup(u"registerHookFunction", u"PelPlayerCmds");
}
