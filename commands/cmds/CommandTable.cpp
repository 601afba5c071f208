/*
 * Builds the constant table that ties each Lua command name to the function Lua calls and to the
 * function that describes its arguments. Every row comes from Built, which takes the command class
 * and the name as template arguments and the descriptor as an ordinary one. ScriptCommandRows then
 * lends the finished table to the script start without copying it.
 */
#include "commands/cmds/CommandTable.h"

#include "commands/cmds/ActionCommands.h"
#include "commands/cmds/EventCommands.h"
#include "commands/cmds/GameClientCommands.h"
#include "commands/cmds/HapticCommands.h"
#include "commands/cmds/ShaderCommands.h"
#include "commands/cmds/SoundCommands.h"
#include "commands/cmds/TweenCommands.h"
#include "commands/cmds/UtilityCommands.h"
#include "commands/cmds/WindowCommands.h"
#include "commands/framework/Command.h"

namespace {

// The name is a template argument, so that one literal feeds both the row and the entry function
// and the two cannot drift apart. The object behind a template argument lives as long as the
// program, which keeps the name pointer in the row valid.
template <typename TCmd, TCommandName kName>
constexpr TCommandRow Built(TCommandDescriptor describe) {
  // Each pair of class and name makes an entry function of its own. Built<CmdStopSound,
  // "stopSound">(DescribeStopSound) gives the row {"stopSound", LuaCommandEntry<CmdStopSound,
  // "stopSound">, DescribeStopSound}.
  return {kName.text, LuaCommandEntry<TCmd, kName>, describe};
}

// The compiler checks that a row's class and descriptor exist, but not that they belong together:
// all descriptors have the same type, so a row with another command's descriptor would still
// compile. Compare all three parts when adding or copying a row. A duplicate name is not rejected
// here either. The names are what game scripts call, so renaming one breaks the scripts that use
// it.
constexpr TCommandRow kRows[] = {
    Built<CmdStartAction, "startAction">(DescribeStartAction),
    Built<CmdStopAction, "stopAction">(DescribeStopAction),
    Built<CmdStartAnimation, "startAnimation">(DescribeStartAnimation),
    Built<CmdStopAnimation, "stopAnimation">(DescribeStopAnimation),
    Built<CmdGetVolume, "getVolume">(DescribeGetVolume),
    Built<CmdSetVolume, "setVolume">(DescribeSetVolume),
    Built<CmdGetCursorPos, "getCursorPos">(DescribeGetCursorPos),
    Built<CmdSetCursorPos, "setCursorPos">(DescribeSetCursorPos),
    Built<CmdCreateScreenshot, "createScreenshot">(DescribeCreateScreenshot),
    Built<CmdRegisterEventHandler, "registerEventHandler">(DescribeRegisterEventHandler),
    Built<CmdUnregisterEventHandler, "unregisterEventHandler">(DescribeUnregisterEventHandler),
    Built<CmdRegisterHookFunction, "registerHookFunction">(DescribeRegisterHookFunction),
    Built<CmdInitGameClient, "initGameClient">(DescribeInitGameClient),
    Built<CmdGetGameClientStat, "getGameClientStat">(DescribeGetGameClientStat),
    Built<CmdSetGameClientStat, "setGameClientStat">(DescribeSetGameClientStat),
    Built<CmdResetGameClientStats, "resetGameClientStats">(DescribeResetGameClientStats),
    Built<CmdGetGameClientAchievement, "getGameClientAchievement">(DescribeGetGameClientAchievement),
    Built<CmdSetGameClientAchievement, "setGameClientAchievement">(DescribeSetGameClientAchievement),
    Built<CmdStartDefaultBrowser, "startDefaultBrowser">(DescribeStartDefaultBrowser),
    Built<CmdGetProperty, "getProperty">(DescribeGetProperty),
    Built<CmdStartSound, "startSound">(DescribeStartSound),
    Built<CmdStopSound, "stopSound">(DescribeStopSound),
    Built<CmdGetSoundId, "getSoundId">(DescribeGetSoundId),
    Built<CmdGetSoundProperty, "getSoundProperty">(DescribeGetSoundProperty),
    Built<CmdSetSoundProperty, "setSoundProperty">(DescribeSetSoundProperty),
    Built<CmdToggleSoundPause, "toggleSoundPause">(DescribeToggleSoundPause),
    Built<CmdSetWindowTitle, "setWindowTitle">(DescribeSetWindowTitle),
    Built<CmdGetWindowBrightness, "getWindowBrightness">(DescribeGetWindowBrightness),
    Built<CmdSetWindowBrightness, "setWindowBrightness">(DescribeSetWindowBrightness),
    Built<CmdReplaceGame, "replaceGame">(DescribeReplaceGame),
    Built<CmdStartObjectTween, "startObjectTween">(DescribeStartObjectTween),
    Built<CmdStartTween, "startTween">(DescribeStartTween),
    Built<CmdShaderCompile, "shaderCompile">(DescribeShaderCompile),
    Built<CmdShaderUniform, "shaderUniform">(DescribeShaderUniform),
    Built<CmdShaderSetOptions, "shaderSetOptions">(DescribeShaderSetOptions),
    Built<CmdIsPointInsidePolygon, "isPointInsidePolygon">(DescribeIsPointInsidePolygon),
    Built<CmdToggleWindowMode, "toggleWindowMode">(DescribeToggleWindowMode),
    Built<CmdGetWindowMode, "getWindowMode">(DescribeGetWindowMode),
    Built<CmdSetWindowSize, "setWindowSize">(DescribeSetWindowSize),
    Built<CmdStartHapticRumble, "startHapticRumble">(DescribeStartHapticRumble),
    Built<CmdStopHapticRumble, "stopHapticRumble">(DescribeStopHapticRumble),
    Built<CmdStartHapticEffect, "startHapticEffect">(DescribeStartHapticEffect),
    Built<CmdStopHapticEffect, "stopHapticEffect">(DescribeStopHapticEffect),
    Built<CmdCreateHapticEffectConstant, "createHapticEffectConstant">(DescribeCreateHapticEffectConstant),
    Built<CmdCreateHapticEffectPeriodic, "createHapticEffectPeriodic">(DescribeCreateHapticEffectPeriodic),
    Built<CmdCreateHapticEffectCondition, "createHapticEffectCondition">(DescribeCreateHapticEffectCondition),
    Built<CmdCreateHapticEffectRamp, "createHapticEffectRamp">(DescribeCreateHapticEffectRamp),
    Built<CmdCreateHapticEffectLeftRight, "createHapticEffectLeftRight">(DescribeCreateHapticEffectLeftRight),
    Built<CmdCreateEvent, "createEvent">(DescribeCreateEvent),
};

}  // namespace

// The span takes its length from the array, so a new row needs no count to be updated. The array
// has static storage and is constant, so a caller may keep the span for as long as it likes.
std::span<const TCommandRow> ScriptCommandRows() { return kRows; }
