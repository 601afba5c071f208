// The event and hook commands: createEvent (pushes an SDL input event as if
// it came from the mouse, the keyboard or a controller, or feeds controller
// axis values to the cursor and character steering), registerEventHandler
// and unregisterEventHandler (the Lua functions the engine calls for its
// events) and registerHookFunction (the functions that adjust the engine's
// texts, action text and direction animations). The commands only store
// names or push events, through the game control's script seam
// (game/services/ScriptShellService.h).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/framework/Command.h"
#include "foundation/Geometry.h"

class CmdCreateEvent final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mEvent = 0;
  TPoint mAxisPosition{0, 0};
  int32_t mThreshold = 0;
  int32_t mAcceleration = 0;
};

class CmdRegisterEventHandler final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mEvent = 0;
  std::u16string mName;
  std::vector<int32_t> mCodes;
};

class CmdUnregisterEventHandler final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mEvent = 0;
  std::u16string mName;
};

class CmdRegisterHookFunction final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mHook = 0;
  std::u16string mName;
};

void DescribeCreateEvent(TArgSyntax& syntax);
void DescribeRegisterEventHandler(TArgSyntax& syntax);
void DescribeUnregisterEventHandler(TArgSyntax& syntax);
void DescribeRegisterHookFunction(TArgSyntax& syntax);
