// The game-client commands: initGameClient (signs the GOG Galaxy client in
// with the credentials the game's script passes), get/set achievement,
// get/set integer stat and resetGameClientStats over the store-client
// wrappers of the game control (game/StoreClients.h), reached through the
// script-shell seam. Each command asks the Steam wrapper when it is active,
// then the Galaxy wrapper when it is active, and answers the last answer;
// with neither it answers false (0 for a stat). A client's failure comes
// back as false (-1 for a stat), never as a script error.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "commands/framework/Command.h"

class CmdInitGameClient final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mClientId;
  std::u16string mClientSecret;
};

class CmdGetGameClientAchievement final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mName;
};

class CmdSetGameClientAchievement final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mName;
  bool mClear = false;
};

class CmdGetGameClientStat final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mName;
};

class CmdSetGameClientStat final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mName;
  int32_t mValue = 0;
};

class CmdResetGameClientStats final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  bool mResetAchievements = false;
};

void DescribeInitGameClient(TArgSyntax& syntax);
void DescribeGetGameClientAchievement(TArgSyntax& syntax);
void DescribeSetGameClientAchievement(TArgSyntax& syntax);
void DescribeGetGameClientStat(TArgSyntax& syntax);
void DescribeSetGameClientStat(TArgSyntax& syntax);
void DescribeResetGameClientStats(TArgSyntax& syntax);
