// The action and animation commands: startAction and startAnimation start a
// game's action or animation (or find the run that is going) and answer the
// run's own object (its ActiveAction or ActiveAnimation); stopAction stops
// the run whose ActiveAction it is given, stopAnimation the animation. They
// hand their work to the running-action list (actions/runtime/
// RunningActions.h) and the animation starter of the action parts
// (actions/runtime/AnimationEffectCommands.h).
//
// Main thread only.
#pragma once

#include "commands/framework/Command.h"
#include "database/ObjRef.h"

class CmdStartAction final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPelObjRef mAction;
};

class CmdStopAction final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPelObjRef mAction;
};

class CmdStartAnimation final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPelObjRef mAnimation;
  bool mReverse = false;
};

class CmdStopAnimation final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPelObjRef mAnimation;
};

void DescribeStartAction(TArgSyntax& syntax);
void DescribeStopAction(TArgSyntax& syntax);
void DescribeStartAnimation(TArgSyntax& syntax);
void DescribeStopAnimation(TArgSyntax& syntax);
