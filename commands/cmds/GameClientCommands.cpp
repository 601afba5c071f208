/*
 * Lets Lua scripts sign in to a store client and read or change achievements and stats. In each
 * command, Run copies the script's arguments into members and calls Execute, whose store callbacks
 * read those members, so Execute relies on Run having filled them. AskStores decides which
 * callbacks run and yields one answer, and PushAnswer turns that answer into the Lua result. The
 * Describe functions declare the same arguments as syntax and help text, so their order and flag
 * names have to match what Run reads.
 */
#include "commands/cmds/GameClientCommands.h"

#include <type_traits>

#include "commands/cmds/internal/CommandArguments.h"
#include "commands/framework/ArgSyntax.h"
#include "game/StoreClients.h"
#include "game/services/ScriptShellService.h"

namespace {

// The neutral answer, then Steam's when it is active, then Galaxy's when it
// is active: with both clients both are asked and Galaxy's answer wins.
template <typename T, typename SteamCall, typename GalaxyCall>
T AskStores(T neutral, SteamCall steamCall, GalaxyCall galaxyCall) {
  // A callback's answer overwrites this value and is not merged with it: if Steam returns true and
  // Galaxy then returns false, the script gets false although Steam accepted the call. T comes
  // from this argument, so passing false gives a bool answer and passing 0 an int one.
  T answer = neutral;
  TGameClientSDK* clients = ScriptShell().GetGameClients();
  if (!clients) return answer;
  // The null test has to come before IsActive, since && stops at a missing wrapper. No else links
  // this line to the next, so a change such as a new stat value reaches both stores when both are
  // active.
  if (TSteamSDK* steam = clients->GetSteam(); steam && steam->IsActive()) answer = steamCall(*steam);
  if (TGalaxySDK* galaxy = clients->GetGalaxy(); galaxy && galaxy->IsActive()) answer = galaxyCall(*galaxy);
  return answer;
}

// The branch is picked at compile time from the answer's type. Scripts depend on it because Lua
// counts the number 0 as true: a false answer sent through SetInt would let "if
// getGameClientAchievement(...)" pass.
template <typename T>
bool PushAnswer(lua_State* L, T answer) {
  if constexpr (std::is_same_v<T, bool>) {
    CommandResult().SetBool(answer);
  } else {
    CommandResult().SetInt(answer);
  }
  // The result has to be set before it is pushed. The return value is true even for a false or -1
  // answer, so a store's refusal reaches the script only as the pushed value.
  PushResult(L);
  return true;
}

// Adds the argument that the achievement and stat commands read as Argument(0). It has to be
// called before other arguments are added, as DescribeSetGameClientStat does, or the described
// positions shift.
void DescribeApiName(TArgSyntax& syntax) {
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"apiName", u"The API name given in the Steam or GOG Galaxy account of the game.");
}

constexpr char16_t kClientsNote[] =
    u"Only works if the Steam or GOG Galaxy client library was loaded and an account for the game exists.";

}  // namespace

bool CmdInitGameClient::Run(lua_State* L) {
  mClientId = command_args::String(Argument(0));
  mClientSecret = command_args::String(Argument(1));
  return Execute(L);
}

bool CmdInitGameClient::Execute(lua_State* L) {
  // Steam takes no credentials here, so its callback returns the neutral false. Only Galaxy's Init
  // can make the answer true.
  return PushAnswer(L, AskStores(
                           false, [](TSteamSDK&) { return false; },
                           [this](TGalaxySDK& galaxy) { return galaxy.Init(mClientId, mClientSecret); }));
}

bool CmdGetGameClientAchievement::Run(lua_State* L) {
  mName = command_args::String(Argument(0));
  return Execute(L);
}

bool CmdGetGameClientAchievement::Execute(lua_State* L) {
  // Both stores are asked with the same mName, so an achievement needs the same API name in each
  // of them.
  return PushAnswer(L, AskStores(
                           false, [this](TSteamSDK& steam) { return steam.GetAchievement(mName); },
                           [this](TGalaxySDK& galaxy) { return galaxy.GetAchievement(mName); }));
}

bool CmdSetGameClientAchievement::Run(lua_State* L) {
  mName = command_args::String(Argument(0));
  // The flag is looked up by the long name that DescribeSetGameClientAchievement registers.
  // Without it mClear becomes false, so a plain call sets the achievement, and an earlier clear
  // does not carry over to a later Run.
  mClear = command_args::Bool(Flag(u"clear"), false);
  return Execute(L);
}

bool CmdSetGameClientAchievement::Execute(lua_State* L) {
  return PushAnswer(
      L, AskStores(
             false,
             [this](TSteamSDK& steam) { return mClear ? steam.ClearAchievement(mName) : steam.SetAchievement(mName); },
             [this](TGalaxySDK& galaxy) {
               return mClear ? galaxy.ClearAchievement(mName) : galaxy.SetAchievement(mName);
             }));
}

bool CmdGetGameClientStat::Run(lua_State* L) {
  mName = command_args::String(Argument(0));
  return Execute(L);
}

bool CmdGetGameClientStat::Execute(lua_State* L) {
  // 0 without a client; a client that cannot read the stat answers -1.
  return PushAnswer(L, AskStores(
                           0, [this](TSteamSDK& steam) { return steam.GetStat(mName); },
                           [this](TGalaxySDK& galaxy) { return galaxy.GetStat(mName); }));
}

bool CmdSetGameClientStat::Run(lua_State* L) {
  mName = command_args::String(Argument(0));
  // The fallback is 0, so a value that is not given is stored as 0 and not refused.
  mValue = command_args::Int(Argument(1), 0);
  return Execute(L);
}

bool CmdSetGameClientStat::Execute(lua_State* L) {
  // The stat is given mValue as it is, not increased by it. A script that counts has to read the
  // stat first and add to it, as the example in DescribeSetGameClientStat shows.
  return PushAnswer(L, AskStores(
                           false, [this](TSteamSDK& steam) { return steam.SetStat(mName, mValue); },
                           [this](TGalaxySDK& galaxy) { return galaxy.SetStat(mName, mValue); }));
}

bool CmdResetGameClientStats::Run(lua_State* L) {
  // Achievements are kept unless the script asks otherwise. The value reaches only the Steam
  // callback; the Galaxy one captures nothing.
  mResetAchievements = command_args::Bool(Argument(0), false);
  return Execute(L);
}

bool CmdResetGameClientStats::Execute(lua_State* L) {
  // Galaxy resets its achievements with the stats, always.
  return PushAnswer(L, AskStores(
                           false, [this](TSteamSDK& steam) { return steam.ResetStats(mResetAchievements); },
                           [](TGalaxySDK& galaxy) { return galaxy.ResetStats(); }));
}

void DescribeInitGameClient(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Init the gog galaxy client with the given values.");
  syntax.SetSecondDescription(u"Only works for the GOG Galaxy client, when its library was loaded.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"clientID", u"The client id of the game's GOG Galaxy account.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"clientSecret", u"The client secret of the game's GOG Galaxy account.");
  syntax.AddReturnValue(u"success", u"True if the client was initialised, false if the operation failed.");
  syntax.AddExample(u"", u"initGameClient('12345678901234567', 'a1b2c3d4e5f6')");
  syntax.SetGroup(u"initGameClient", u"PelPlayerCmds");
}

void DescribeGetGameClientAchievement(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Gets current state of an achievement.");
  syntax.SetSecondDescription(kClientsNote);
  DescribeApiName(syntax);
  syntax.AddReturnValue(u"achievement", u"True if the achievement is done, false if not or the operation failed.");
  syntax.AddExample(u"", u"if getGameClientAchievement('FOUND_KEY') then end");
  syntax.SetGroup(u"getGameClientAchievement", u"PelPlayerCmds");
}

void DescribeSetGameClientAchievement(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Sets an achievement to done.");
  syntax.SetSecondDescription(kClientsNote);
  DescribeApiName(syntax);
  syntax.AddFlag(u"clr", u"clear", TArgVariant::kBool, false);
  syntax.SetFlagDoc(u"clear", u"If true the achievement is cleared instead of set.", u"", u"false");
  syntax.AddReturnValue(u"success", u"True if the achievement was stored, false if the operation failed.");
  syntax.AddExample(u"",
                    u"setGameClientAchievement('FOUND_KEY')\n"
                    u"setGameClientAchievement('FOUND_KEY', {flags=1, clear=true})");
  syntax.SetGroup(u"setGameClientAchievement", u"PelPlayerCmds");
}

void DescribeGetGameClientStat(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Returns the requested game client stat.");
  syntax.SetSecondDescription(kClientsNote);
  DescribeApiName(syntax);
  syntax.AddReturnValue(u"stat", u"The value of the stat, -1 if the operation failed.");
  syntax.AddExample(u"", u"local looks = getGameClientStat('BOAT_LOOKS')");
  syntax.SetGroup(u"getGameClientStat", u"PelPlayerCmds");
}

void DescribeSetGameClientStat(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Sets the specified steam/gog galaxy stat to the given value.");
  syntax.SetSecondDescription(kClientsNote);
  DescribeApiName(syntax);
  syntax.AddArgument(TArgVariant::kInt, true);
  syntax.AddArgumentDoc(u"value", u"The new value of the stat.");
  syntax.AddReturnValue(u"success", u"True if the stat was stored, false if the operation failed.");
  syntax.AddExample(u"", u"setGameClientStat('BOAT_LOOKS', getGameClientStat('BOAT_LOOKS') + 1)");
  syntax.SetGroup(u"setGameClientStat", u"PelPlayerCmds");
}

void DescribeResetGameClientStats(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Resets all game clients stats.");
  syntax.SetSecondDescription(kClientsNote);
  // The false marks the argument as optional, which fits the fallback of false in Run.
  syntax.AddArgument(TArgVariant::kBool, false);
  syntax.AddArgumentDoc(u"resetAchievements",
                        u"If true the achievements are cleared too (on GOG Galaxy they always are). Default value "
                        u"is false.");
  syntax.AddReturnValue(u"success", u"True if the stats were reset, false if the operation failed.");
  syntax.AddExample(u"", u"resetGameClientStats(true)");
  syntax.SetGroup(u"resetGameClientStats", u"PelPlayerCmds");
}
