#include "commands/cmds/CommandTable.h"

#include "commands/cmds/EventCommands.h"
#include "commands/cmds/ShaderCommands.h"
#include "commands/cmds/TweenCommands.h"
#include "commands/framework/Command.h"

namespace {

// The class behind a command that is not built yet (never run: there is no
// syntax for it).
class TCommandNotBuilt final : public TCommand {
 public:
  bool Run(lua_State*) override { return false; }
  bool Execute(lua_State*) override { return false; }
};

template <TCommandName kName>
constexpr TCommandRow NotBuilt() {
  return {kName.text, LuaCommandEntry<TCommandNotBuilt, kName>, nullptr};
}

template <typename TCmd, TCommandName kName>
constexpr TCommandRow Built(TCommandDescriptor describe) {
  return {kName.text, LuaCommandEntry<TCmd, kName>, describe};
}

constexpr TCommandRow kRows[] = {
    NotBuilt<"startAction">(),
    NotBuilt<"stopAction">(),
    NotBuilt<"startAnimation">(),
    NotBuilt<"stopAnimation">(),
    NotBuilt<"getVolume">(),
    NotBuilt<"setVolume">(),
    NotBuilt<"getCursorPos">(),
    NotBuilt<"setCursorPos">(),
    NotBuilt<"createScreenshot">(),
    Built<CmdRegisterEventHandler, "registerEventHandler">(DescribeRegisterEventHandler),
    Built<CmdUnregisterEventHandler, "unregisterEventHandler">(DescribeUnregisterEventHandler),
    Built<CmdRegisterHookFunction, "registerHookFunction">(DescribeRegisterHookFunction),
    NotBuilt<"initGameClient">(),
    NotBuilt<"getGameClientStat">(),
    NotBuilt<"setGameClientStat">(),
    NotBuilt<"resetGameClientStats">(),
    NotBuilt<"getGameClientAchievement">(),
    NotBuilt<"setGameClientAchievement">(),
    NotBuilt<"startDefaultBrowser">(),
    NotBuilt<"getProperty">(),
    NotBuilt<"startSound">(),
    NotBuilt<"stopSound">(),
    NotBuilt<"getSoundId">(),
    NotBuilt<"getSoundProperty">(),
    NotBuilt<"setSoundProperty">(),
    NotBuilt<"toggleSoundPause">(),
    NotBuilt<"setWindowTitle">(),
    NotBuilt<"getWindowBrightness">(),
    NotBuilt<"setWindowBrightness">(),
    NotBuilt<"replaceGame">(),
    Built<CmdStartObjectTween, "startObjectTween">(DescribeStartObjectTween),
    Built<CmdStartTween, "startTween">(DescribeStartTween),
    Built<CmdShaderCompile, "shaderCompile">(DescribeShaderCompile),
    Built<CmdShaderUniform, "shaderUniform">(DescribeShaderUniform),
    Built<CmdShaderSetOptions, "shaderSetOptions">(DescribeShaderSetOptions),
    NotBuilt<"isPointInsidePolygon">(),
    NotBuilt<"toggleWindowMode">(),
    NotBuilt<"getWindowMode">(),
    NotBuilt<"setWindowSize">(),
    NotBuilt<"startHapticRumble">(),
    NotBuilt<"stopHapticRumble">(),
    NotBuilt<"startHapticEffect">(),
    NotBuilt<"stopHapticEffect">(),
    NotBuilt<"createHapticEffectConstant">(),
    NotBuilt<"createHapticEffectPeriodic">(),
    NotBuilt<"createHapticEffectCondition">(),
    NotBuilt<"createHapticEffectRamp">(),
    NotBuilt<"createHapticEffectLeftRight">(),
    Built<CmdCreateEvent, "createEvent">(DescribeCreateEvent),
};

}  // namespace

std::span<const TCommandRow> ScriptCommandRows() { return kRows; }
