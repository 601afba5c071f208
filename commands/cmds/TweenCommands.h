// The tween commands: startTween moves a Lua variable (a global, or a
// member reached through nested tables, "t.v") and startObjectTween an int,
// float or point field of a data object, from one value to another over a
// time along an easing curve (ids 0 to 32), once, in a loop or back and
// forth. The game control's tween lists (game/services/ScriptShellService.h)
// advance them every frame; a new tween of the same variable, or of the same
// object and field, replaces the running one.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "commands/framework/Command.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class CmdStartTween final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  float mDuration = 0;
  float mFrom = 0;
  float mTo = 0;
  int32_t mEasing = 0;
  std::string mName;
  bool mLoop = false;
  bool mPingPong = false;
};

class CmdStartObjectTween final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  float mDuration = 0;
  float mFromNumber = 0;
  float mToNumber = 0;
  TPoint mFromPoint{0, 0};
  TPoint mToPoint{0, 0};
  bool mPointForm = false;
  int32_t mEasing = 0;
  TPelObjRef mTarget;
  int32_t mFieldId = 0;
  bool mLoop = false;
  bool mPingPong = false;
};

void DescribeStartTween(TArgSyntax& syntax);
void DescribeStartObjectTween(TArgSyntax& syntax);

// The object method `to` (obj:to(duration, targets [, easing [, loop [,
// pingPong]]])): one object-field tween per target, from the field's value
// now (int and float fields from a number, point fields from {x=, y=}); a
// field of another kind is left alone. "PelObjTo: object is empty" and
// "PelObjTo: field %s not found" are raised as they are; an entry of
// another form is logged and skipped. Filled into the `objectTo` start hook.
int PelObjTo(lua_State* L);
