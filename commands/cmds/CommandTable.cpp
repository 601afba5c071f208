#include "commands/cmds/CommandTable.h"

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
    NotBuilt<"registerEventHandler">(),
    NotBuilt<"unregisterEventHandler">(),
    NotBuilt<"registerHookFunction">(),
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
    NotBuilt<"startObjectTween">(),
    NotBuilt<"startTween">(),
    NotBuilt<"shaderCompile">(),
    NotBuilt<"shaderUniform">(),
    NotBuilt<"shaderSetOptions">(),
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
    NotBuilt<"createEvent">(),
};

}  // namespace

std::span<const TCommandRow> ScriptCommandRows() { return kRows; }
