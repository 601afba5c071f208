/*
 * Starts and stops actions and animations for scripts, and describes the four commands to the
 * syntax checker. In each command Run copies the arguments into members and hands over to Execute,
 * which works from those members alone. The start commands push one object as their result, the
 * stop commands push none. The describing functions declare the arguments in the order in which
 * Run reads them by index, so the two have to change together.
 */
#include "commands/cmds/ActionCommands.h"

#include "actions/runtime/AnimationEffectCommands.h"
#include "actions/runtime/RunningActions.h"
#include "commands/framework/ArgSyntax.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"

namespace {

// Turns a missing argument into the empty reference, so that the callers need no null test of
// their own.
TPelObjRef ObjectArgument(const TArgVariant* value) { return value ? value->GetObjectPtr() : TPelObjRef(); }

// The syntax the four commands share: one mandatory object, its help, and
// the two ways of naming it (a path text and a getObject result).
void DescribeObjectCommand(TArgSyntax& syntax, const char16_t* description, const char16_t* argument,
                           const char16_t* help, const char16_t* command, const char16_t* path) {
  syntax.SetDescription(description);
  syntax.AddArgument(TArgVariant::kObject, true);
  syntax.AddArgumentDoc(argument, help);
  // One copy of the name serves both examples and the group, so they cannot differ. For
  // startAction the first example becomes
  // startAction("Scenes[Street].SceneObjects[Door].ObjectActions[Use]").
  const std::u16string name(command);
  syntax.AddExample(u"", name + u"(\"" + path + u"\")");
  syntax.AddExample(u"", u"local object = getObject(\"" + std::u16string(path) + u"\")\n" + name + u"(object)");
  syntax.SetGroup(name, u"PelPlayerCmds");
}

constexpr const char16_t* kActionPath = u"Scenes[Street].SceneObjects[Door].ObjectActions[Use]";
constexpr const char16_t* kAnimationPath = u"Scenes[Street].SceneObjects[Door].ObjectAnimations[Open]";

}  // namespace

bool CmdStartAction::Run(lua_State* L) {
  mAction = ObjectArgument(Argument(0));
  return Execute(L);
}

// The run's ActiveAction, or the empty object when nothing runs.
bool CmdStartAction::Execute(lua_State* L) {
  // The pointer is null when no run came about. The script still gets exactly one value then, the
  // empty object, and can test it.
  const TGAction* running = StartAction(mAction);
  CommandResult().SetObjectPtr(running ? running->GetActiveAction() : TPelObjRef());
  PushResult(L);
  return true;
}

bool CmdStopAction::Run(lua_State* L) {
  mAction = ObjectArgument(Argument(0));
  return Execute(L);
}

// Matches ActiveActions only: an Action data object stops nothing.
bool CmdStopAction::Execute(lua_State*) {
  // An empty reference names no run, so it ends here without reaching the running-action list.
  if (!mAction.IsEmpty()) StopAction(mAction, false);
  return true;
}

bool CmdStartAnimation::Run(lua_State* L) {
  mAnimation = ObjectArgument(Argument(0));
  const TArgVariant* reverse = Argument(1);
  // Assigned in every Run, also when the argument is left out, so the flag cannot keep a value
  // from before; a missing argument means forward play.
  mReverse = reverse && reverse->GetBool();
  return Execute(L);
}

// A started animation, or the one that runs already: its ActiveAnimation.
bool CmdStartAnimation::Execute(lua_State* L) {
  const TGAnimation* animation = StartAnimation(mAnimation, mReverse);
  // A null answer can mean that the animation is already running, so the running ones are searched
  // before giving up. The empty reference is not looked up, and the script then gets the empty
  // object.
  if (!animation && !mAnimation.IsEmpty()) animation = FindRunningAnimation(mAnimation);
  CommandResult().SetObjectPtr(animation ? animation->GetActiveObject() : TPelObjRef());
  PushResult(L);
  return true;
}

bool CmdStopAnimation::Run(lua_State* L) {
  mAnimation = ObjectArgument(Argument(0));
  return Execute(L);
}

bool CmdStopAnimation::Execute(lua_State*) {
  StopAnimation(mAnimation);
  return true;
}

void DescribeStartAction(TArgSyntax& syntax) {
  DescribeObjectCommand(syntax,
                        u"Starts an action. If the action is already running a new active action for the action data "
                        u"object is started.",
                        u"action", u"Pellucine object which specifies an action.", u"startAction", kActionPath);
  syntax.AddReturnValue(u"pellucineObject", u"The pellucine object representing the active action.");
}

void DescribeStopAction(TArgSyntax& syntax) {
  DescribeObjectCommand(syntax,
                        u"Stops a running action. If the action is not found (because it is not running) nothing "
                        u"happens.",
                        u"action", u"Pellucine object which specifies an action.", u"stopAction", kActionPath);
}

void DescribeStartAnimation(TArgSyntax& syntax) {
  DescribeObjectCommand(syntax,
                        u"Starts an animation. If the animation is already running the existing animation is "
                        u"returned.",
                        u"animation", u"Pellucine object which specifies an animation.", u"startAnimation",
                        kAnimationPath);
  // Follows the object added by the shared helper, which makes it Argument(1) in
  // CmdStartAnimation::Run. The false marks it as optional, and Run accepts its absence.
  syntax.AddArgument(TArgVariant::kBool, false);
  syntax.AddArgumentDoc(u"reverse", u"If true the animation is played in reverse order. Default value is false.");
  syntax.AddReturnValue(u"pellucineObject", u"The pellucine object representing the active animation.");
}

void DescribeStopAnimation(TArgSyntax& syntax) {
  DescribeObjectCommand(syntax,
                        u"Stops a running animation. If the animation is preloaded but not active or not active at "
                        u"all then nothing happens.",
                        u"animation", u"Pellucine object which specifies an animation.", u"stopAnimation",
                        kAnimationPath);
}
